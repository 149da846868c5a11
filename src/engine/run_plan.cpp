#include "engine/run_plan.h"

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

}  // namespace pix
