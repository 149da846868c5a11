/*
 * Keeps a profile as a list of lines with their double quotes removed and answers lookups by
 * scanning that list in order. Both loaders replace the whole list. Every typed getter goes
 * through valueOf, so the first line that matches wins and later duplicates are never read.
 */
#include "profile/engine_profile.h"

#include "profile/profile_file.h"
#include "profile/text.h"

namespace pix {

void EngineProfile::loadProfileLines(const std::string& path) {
    lines_.clear();
    std::vector<std::string> raw;
    if (!readProfileFile(path, raw)) return;
    setLines(raw);
}

void EngineProfile::setLines(const std::vector<std::string>& lines) {
    lines_.clear();
    lines_.reserve(lines.size());
    for (const std::string& l : lines) lines_.push_back(removeQuotes(l));
}

std::string EngineProfile::valueOf(const std::string& key, const std::string& def) const {
    for (const std::string& line : lines_) {
        // This is a prefix match, so key "size" also answers from a line "sizex=3" if that line
        // comes first.
        if (!startsWithNoCase(line, key)) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return "true";
        return line.substr(eq + 1, 1024);
    }
    return def;
}

bool EngineProfile::isNonBlankValue(const std::string& key) const { return isNonBlank(valueOf(key, "")); }

bool EngineProfile::isTrueTrimmed(const std::string& key) const { return trimBlank(valueOf(key, "")) == "true"; }

std::string EngineProfile::word(Key key) const { return lowerAscii(trimBlank(valueOf(key, ""))); }

// The default is given as text and goes through toNumber just like a found value.
int EngineProfile::number(const std::string& key, const std::string& def) const {
    return toNumber(valueOf(key, def));
}

}  // namespace pix
