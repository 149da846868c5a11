/*
 * Works out one input's places from the profile. A copy path is set only when moveoriginalto is
 * non-empty, built from that folder rule and the input's name. The output's folder, name and path
 * come from outputPlaceFor.
 */
#include "engine/run_plan.h"

#include "profile/output_naming.h"
#include "profile/text.h"

namespace pix {

Plan planFile(const EngineProfile& p, const std::string& path) {
    Plan plan;
    const PathParts parts = splitPath(path);
    const std::string moveTo = p.valueOf(Key::MoveOriginalTo, "");
    if (!moveTo.empty()) {
        plan.copyFolder = sourceDirectoryRule(folderText(moveTo), parts.folder);
        plan.copy = plan.copyFolder + parts.name;
    }
    const OutputPlace place = outputPlaceFor(p, path);
    plan.folder = place.folder;
    plan.name = place.name;
    plan.output = place.path();
    return plan;
}

}  // namespace pix
