#include "profile/profile_template.h"

#include "profile/key_help.h"

namespace pix {

namespace {

// The commented line of a key: its line as the window would write it with
// the shown value; a flag is shown on (uncommenting it turns it on).
std::string commentedLine(const KeySpec& entry) {
    const KeyHelp& help = keyHelp(entry.key);
    if (lineShape(entry.key) == LineShape::Flag) return std::string("#") + entry.name;
    return "#" + settingLine({entry.key, help.shown});
}

}  // namespace

std::vector<std::string> profileTemplate(const std::vector<KeySetting>& settings) {
    std::vector<std::string> lines = {
        "# A Pixmarsh profile, written by pixmarsh-cli init.",
        "# Every key is listed below on a line of its own, commented out with \"#\" and",
        "# showing the value a run takes while the line stays commented. Remove the \"#\"",
        "# to set a key: key=\"value\", or the key alone for a flag. Check it with",
        "# pixmarsh-cli run, which warns about unknown keys and values before any file.",
    };
    for (const KeySpec& entry : profileKeys()) {
        lines.push_back("");
        lines.push_back("# " + std::string(entry.name) + ": " + keyHelp(entry.key).explanation);
        std::string line = commentedLine(entry);
        for (const KeySetting& s : settings)
            if (s.key == entry.key) line = settingLine(s).empty() ? commentedLine(entry) : settingLine(s);
        lines.push_back(line);
    }
    return lines;
}

}  // namespace pix
