/*
 * Tags profile lines with where they came from, reads `--set KEY=VALUE` arguments against the key
 * table, and merges those settings into the lines. A run's lines pass through numberedLines, then
 * withSettings with settings that parseKeySetting produced, then lineTexts to drop the origins
 * again. settingLine renders a setting in the window's three line shapes, and withSettings puts
 * its result where the key's old lines stood.
 */
#include "profile/profile_lines.h"

#include "profile/key_help.h"
#include "profile/text.h"

namespace pix {

std::vector<ProfileLine> numberedLines(const std::string& file, const std::vector<std::string>& lines) {
    std::vector<ProfileLine> out;
    out.reserve(lines.size());
    // Origins count from 1: the third line of "a.prf" gets "a.prf:3".
    for (size_t i = 0; i < lines.size(); ++i) out.push_back({lines[i], file + ":" + std::to_string(i + 1)});
    return out;
}

std::vector<std::string> lineTexts(const std::vector<ProfileLine>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const ProfileLine& l : lines) out.push_back(l.text);
    return out;
}

// Names match case-insensitively and the value is everything after the first "=", so
// "TextCaption=a=b" gives textcaption with value "a=b". Flag values are stored lower-cased,
// turning "TRUE" into the "true" that settingLine tests for.
bool parseKeySetting(const std::string& text, KeySetting& out, std::string& problem) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        problem = "--set needs KEY=VALUE, not '" + text + "'";
        return false;
    }
    const std::string name = text.substr(0, eq);
    for (const KeySpec& entry : profileKeys()) {
        if (!equalsNoCase(name, entry.name)) continue;
        out.key = entry.key;
        out.value = text.substr(eq + 1);
        if (lineShape(entry.key) == LineShape::Flag) {
            if (!equalsNoCase(out.value, "true") && !equalsNoCase(out.value, "false")) {
                problem = "--set " + name + " is a flag: true or false, not '" + out.value + "'";
                return false;
            }
            out.value = lowerAscii(out.value);
        }
        return true;
    }
    problem = "--set names no profile key: '" + name + "'";
    return false;
}

// A Value key is quoted, so textcaption with value Hi gives textcaption="Hi"; a Pair key stays
// unquoted.
std::string settingLine(const KeySetting& setting) {
    const std::string name = keyName(setting.key);
    switch (lineShape(setting.key)) {
        case LineShape::Flag: return setting.value == "true" ? name : "";
        case LineShape::Pair: return name + "=" + setting.value;
        case LineShape::Value: break;
    }
    return name + "=\"" + setting.value + "\"";
}

std::vector<ProfileLine> withSettings(std::vector<ProfileLine> lines, const std::vector<KeySetting>& settings) {
    for (const KeySetting& setting : settings) {
        const char* name = keyName(setting.key);
        size_t at = lines.size();
        // Walking down from the end keeps erase from shifting indices not yet visited, and leaves
        // at on the lowest removed index. Matching is by prefix, so lines of other keys whose
        // names begin with this name go too. A later setting for the same key removes the line an
        // earlier one inserted.
        for (size_t i = lines.size(); i-- > 0;) {
            // The engine reads a line without its quotes, by its first letters.
            if (!startsWithNoCase(removeQuotes(lines[i].text), name)) continue;
            lines.erase(lines.begin() + long(i));
            at = i;
        }
        const std::string text = settingLine(setting);
        // A false flag yields no text, so its key's lines are only removed. With no match, at is
        // the size and the line is appended.
        if (!text.empty()) lines.insert(lines.begin() + long(std::min(at, lines.size())), {text, "--set"});
    }
    return lines;
}

}  // namespace pix
