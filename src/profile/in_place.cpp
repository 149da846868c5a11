/*
 * Decides whether a profile would write outputs over their inputs. It builds an EngineProfile from
 * the lines and asks outputPlaceFor for each input's path, as a run does. Paths are compared after
 * lexical normalisation, so "a/./b.jpg" and "a/b.jpg" count as the same file.
 */
#include "profile/in_place.h"

#include <filesystem>

#include "profile/engine_profile.h"
#include "profile/output_naming.h"
#include "profile/text.h"

namespace pix {

namespace {

std::string normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

std::string plannedOutput(const std::vector<std::string>& lines, const std::string& input) {
    EngineProfile p;
    p.setLines(lines);
    return outputPlaceFor(p, input).path();
}

std::optional<std::string> inPlaceExample(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& files) {
    EngineProfile p;
    p.setLines(lines);
    // When the profile has the flag, no file is reported.
    if (p.isSet(Key::ReplaceOriginals)) return std::nullopt;
    for (const std::string& file : files)
        if (normal(outputPlaceFor(p, file).path()) == normal(file)) return file;
    return std::nullopt;
}

}  // namespace pix
