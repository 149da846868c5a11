#pragma once
// The engine's copy of a profile (the profile line list) and its lookup.
// Lines are kept as the file holds them, every double quote removed.
#include <string>
#include <vector>

#include "profile/profile_keys.h"

namespace pix {

class EngineProfile {
public:
    // loadProfileLines: replaces the list with the file's lines; a missing
    // file leaves it empty, a file that cannot be read throws.
    void loadProfileLines(const std::string& path);
    void setLines(const std::vector<std::string>& lines);  // the same, from lines in memory
    // valueOf: the first line whose text begins with the key (ASCII
    // letters folded) answers: "true" for a line without "=", else the text
    // after the first "=" (at most 1024 characters). No match: the default.
    std::string valueOf(const std::string& key, const std::string& def) const;
    std::string valueOf(Key key, const std::string& def) const { return valueOf(keyName(key), def); }

    // The value tests of the engine, each on valueOf(key, def).
    bool isSet(const std::string& key) const { return !valueOf(key, "").empty(); }
    bool isNonBlankValue(const std::string& key) const;
    bool isTrueTrimmed(const std::string& key) const;  // trimmed value equals "true"
    // A setting that is one word of a few (autorotate, metadata ...): the
    // trimmed value with ASCII letters lower-cased.
    std::string word(Key key) const;
    int number(const std::string& key, const std::string& def) const;
    bool isSet(Key key) const { return isSet(keyName(key)); }
    bool isNonBlankValue(Key key) const { return isNonBlankValue(keyName(key)); }
    bool isTrueTrimmed(Key key) const { return isTrueTrimmed(keyName(key)); }
    int number(Key key, const std::string& def) const { return number(keyName(key), def); }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace pix
