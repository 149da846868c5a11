#pragma once
// The keys that take one word of a list, the words each takes, compared the
// way the engine compares them, and what a run does with any other word.
#include <span>
#include <string>
#include <vector>

#include "profile/engine_profile.h"

namespace pix {

// How the engine compares a value with the words of its list.
enum class WordMatch {
    TrimFold,  // ends trimmed, ASCII letters folded
    Fold,      // ASCII letters folded, spaces kept
    Trim,      // ends trimmed, letter case kept
    Exact,     // compared whole
};

struct ListKeySpec {
    Key key;
    WordMatch match;
    std::vector<const char*> words;
    // What a run does with a value that is none of the words.
    std::string (*otherwise)(const std::string& value, const EngineProfile& profile);
};

std::span<const ListKeySpec> listKeys();
// The key's row; nullptr for a key that is not a list key.
const ListKeySpec* listKeySpec(Key key);
// True when the engine reads value as one of the key's words.
bool takesWord(const ListKeySpec& listKey, const std::string& value);
// The words joined with ", ".
std::string wordsText(const ListKeySpec& listKey);

}  // namespace pix
