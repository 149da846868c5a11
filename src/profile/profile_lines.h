#pragma once
// A profile's lines as a run takes them, each with where it came from (the
// file and its line number, or the command line), and the one-run settings
// (`--set KEY=VALUE`) that replace a key's lines.
#include <string>
#include <vector>

#include "profile/profile_keys.h"

namespace pix {

struct ProfileLine {
    std::string text;    // as the file holds it, quotes kept
    std::string origin;  // "FILE:N" (N from 1), or "--set" for a one-run setting
};

std::vector<ProfileLine> numberedLines(const std::string& file, const std::vector<std::string>& lines);
std::vector<std::string> lineTexts(const std::vector<ProfileLine>& lines);

struct KeySetting {
    Key key;
    std::string value;
};

// Reads "KEY=VALUE". False, with the problem, when the key is not a profile
// key, the "=" is missing, or a flag key is given a value other than true or
// false.
bool parseKeySetting(const std::string& text, KeySetting& out, std::string& problem);

// The line a setting stands for, written as the window writes that key: the
// bare key for a flag set to true, key="value" for a value; empty for a flag
// set to false (no line).
std::string settingLine(const KeySetting& setting);

// The lines with every line that answers a setting's key (the key's lines,
// and any line beginning with its letters) replaced by the setting's line,
// at the place of the first one or at the end.
std::vector<ProfileLine> withSettings(std::vector<ProfileLine> lines, const std::vector<KeySetting>& settings);

}  // namespace pix
