/*
 * Tells whether a run would write each output over its own input: every file is planned with the
 * profile, and its output path is compared with the input after both are normalised. The profile's
 * replaceoriginals key turns the check off.
 */
#include "scan/in_place.h"

#include "engine/file_helpers.h"
#include "engine/run_plan.h"

namespace pix {

std::optional<std::string> firstReplacedOriginal(const EngineProfile& profile, const std::vector<std::string>& files) {
    if (profile.isSet(Key::ReplaceOriginals)) return std::nullopt;
    for (const std::string& file : files)
        if (normalPath(planFile(profile, file).output) == normalPath(file)) return file;
    return std::nullopt;
}

std::string replacedOriginalsWarning(const std::string& example) {
    return "this run writes its outputs over their originals (" + example +
           " is replaced by its own output); set savein, prefix or suffix to keep the originals, or add the line "
           "replaceoriginals to the profile if that is what you want";
}

}  // namespace pix
