#pragma once
// Where each file of a run sends its output and the copy of its input,
// decided before any file is processed. Names taken when a file's output
// takes its place are settled then (see FileSink::commit), in job order.
#include <string>

#include "profile/engine_profile.h"

namespace pix {

struct Plan {
    std::string folder, name, output;  // output = folder + name
    std::string copyFolder, copy;      // the moveoriginalto copy, when asked
};

// The output's name and folder and the copy's place for one input.
Plan planFile(const EngineProfile& profile, const std::string& path);

}  // namespace pix
