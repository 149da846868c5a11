#pragma once
// Where each file of a run sends its output and the copy of its input,
// decided before any file is processed, so that collisions are judged in
// job order whatever the number of workers.
#include <string>
#include <vector>

#include "profile/engine_profile.h"

namespace pix {

struct Plan {
    std::string folder, name, output;  // output = folder + name
    std::string copyFolder, copy;      // the moveoriginalto copy, when asked
    std::string collidesWith;          // the input whose file this one would overwrite
};

// The output's name and folder and the copy's place for one input.
Plan planFile(const EngineProfile& profile, const std::string& path);

// The plans of a run's files; with deleteoriginal, collisions are judged.
std::vector<Plan> planRun(const EngineProfile& profile, const std::vector<std::string>& inputs);

// With deleteoriginal, a file another input of the run owns (its input, its
// output or its copy) is never overwritten: the later file is left for a
// later run with its input in place.
void judgeCollisions(std::vector<Plan>& plans, const std::vector<std::string>& inputs);

}  // namespace pix
