#include "profile/in_place.h"

#include <filesystem>

#include "profile/engine_profile.h"
#include "profile/text.h"

namespace pix {

namespace {

// The extension an imageformat value gives a file of this extension: the
// current one when the format accepts it or is none the writers know.
std::string extensionFor(const std::string& imageformat, const std::string& current) {
    struct Row {
        const char* format;
        bool containment;
        const char* accepted[2];
        const char* canonical;
    };
    static constexpr Row kRows[] = {
        {"jpg", false, {".jpg", ".jpeg"}, ".jpg"},   {"jpg2000", false, {".jp2", nullptr}, ".jp2"},
        {"tiff", true, {".tif", ".tiff"}, ".tif"},   {"bmp", false, {".bmp", nullptr}, ".bmp"},
        {"pcx", false, {".pcx", nullptr}, ".pcx"},   {"png", false, {".png", nullptr}, ".png"},
        {"gif", false, {".gif", nullptr}, ".gif"},
    };
    const std::string f = lowerAscii(trimBlank(imageformat));
    const std::string e = lowerAscii(trimBlank(current));
    for (const Row& row : kRows) {
        if (!(row.containment ? f.find(row.format) != std::string::npos : f == row.format)) continue;
        for (const char* a : row.accepted)
            if (a && e == a) return current;
        return row.canonical;
    }
    return current;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string normal(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

std::string plannedOutput(const EngineProfile& p, const std::string& input) {
    const std::string inputFolder = folderOf(input);
    const std::string name = input.substr(inputFolder.size());
    const size_t dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

    const std::string newname = p.valueOf(Key::NewName, "");
    if (isNonBlank(newname)) {
        const size_t ndot = newname.find_last_of('.');
        const size_t sep = newname.find_last_of("/\\:");
        if (ndot != std::string::npos && (sep == std::string::npos || ndot > sep)) {
            stem = newname.substr(0, ndot);
            extension = newname.substr(ndot);
        } else {
            stem = newname;
        }
    }
    extension = extensionFor(p.valueOf(Key::ImageFormat, ""), extension);

    std::string folder = p.valueOf(Key::SaveIn, "");
    for (char& c : folder)
        if (c == '\\') c = '/';
    static constexpr std::string_view kToken = "[source directory]";
    if (startsWithNoCase(folder, kToken))
        folder = inputFolder + (folder.size() > kToken.size() + 1 ? folder.substr(kToken.size() + 1) : std::string());
    if (!isNonBlank(folder)) folder = inputFolder;
    const size_t sub = lowerAscii(folder).find("[subfolders]");
    if (sub != std::string::npos) {
        const size_t dirLength = p.valueOf(Key::Directory, "").size();
        folder = folder.substr(0, sub) + (dirLength < inputFolder.size() ? inputFolder.substr(dirLength) : std::string());
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + p.valueOf(Key::Prefix, "") + stem + p.valueOf(Key::Suffix, "") + extension;
}

}  // namespace

std::string plannedOutput(const std::vector<std::string>& lines, const std::string& input) {
    EngineProfile p;
    p.setLines(lines);
    return plannedOutput(p, input);
}

std::optional<std::string> inPlaceExample(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& files) {
    EngineProfile p;
    p.setLines(lines);
    if (p.isSet(Key::ReplaceOriginals)) return std::nullopt;
    for (const std::string& file : files)
        if (normal(plannedOutput(p, file)) == normal(file)) return file;
    return std::nullopt;
}

}  // namespace pix
