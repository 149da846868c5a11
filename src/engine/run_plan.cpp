#include "engine/run_plan.h"

#include <unordered_map>

#include "engine/file_helpers.h"
#include "engine/output_naming.h"
#include "profile/text.h"

namespace pix {

Plan planFile(const EngineProfile& p, const std::string& path) {
    Plan plan;
    PathParts parts = splitPath(path);
    const std::string moveTo = p.valueOf(Key::MoveOriginalTo, "");
    if (!moveTo.empty()) {
        plan.copyFolder = sourceDirectoryRule(folderText(moveTo), parts.folder);
        plan.copy = plan.copyFolder + parts.name;
    }
    const std::string newname = p.valueOf(Key::NewName, "");
    if (isNonBlank(newname)) applyNewName(newname, parts);
    const std::string extension = outputExtension(p.valueOf(Key::ImageFormat, ""), parts.extension);
    std::string folder = sourceDirectoryRule(folderText(p.valueOf(Key::SaveIn, "")), parts.folder);
    if (!isNonBlank(folder)) folder = parts.folder;
    plan.name = p.valueOf(Key::Prefix, "") + parts.stem + p.valueOf(Key::Suffix, "") + extension;
    if (lowerAscii(folder).find("[subfolders]") != std::string::npos)
        folder = expandSubfolders(folder, parts.folder, p.valueOf(Key::Directory, "").size());
    if (folder.empty() || folder.back() != '/') folder += '/';
    plan.folder = folder;
    plan.output = folder + plan.name;
    return plan;
}

std::vector<Plan> planRun(const EngineProfile& profile, const std::vector<std::string>& inputs) {
    std::vector<Plan> plans;
    plans.reserve(inputs.size());
    for (const std::string& f : inputs) plans.push_back(planFile(profile, f));
    if (profile.isSet(Key::DeleteOriginal)) judgeCollisions(plans, inputs);
    return plans;
}

void judgeCollisions(std::vector<Plan>& plans, const std::vector<std::string>& inputs) {
    std::unordered_map<std::string, size_t> owner;
    for (size_t i = 0; i < inputs.size(); ++i) owner.emplace(normalPath(inputs[i]), i);
    for (size_t i = 0; i < plans.size(); ++i) {
        std::vector<std::string> wanted{normalPath(plans[i].output)};
        if (!plans[i].copy.empty()) wanted.push_back(normalPath(plans[i].copy));
        for (const std::string& key : wanted) {
            const auto it = owner.find(key);
            if (it != owner.end() && it->second != i) {
                plans[i].collidesWith = inputs[it->second];
                break;
            }
        }
        if (plans[i].collidesWith.empty())
            for (const std::string& key : wanted) owner.emplace(key, i);
    }
}

}  // namespace pix
