#pragma once
// Whether a run's outputs would replace their inputs: the output of a file
// has the input's own folder, name and extension.
#include <optional>
#include <string>
#include <vector>

#include "profile/engine_profile.h"

namespace pix {

// The first of files whose output is the file itself; nothing when none is,
// or when the profile says that outputs may replace their inputs.
std::optional<std::string> firstReplacedOriginal(const EngineProfile& profile, const std::vector<std::string>& files);

// The warning a front end shows for such a run, naming the example file.
std::string replacedOriginalsWarning(const std::string& example);

}  // namespace pix
