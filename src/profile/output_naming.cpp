/*
 * Turns an input path and the profile's texts into the output's folder and file name.
 * outputPlaceFor splits the input path, lets newname replace the stem and maybe the extension, and
 * picks the extension from imageformat. It resolves the folder from savein by converting
 * backslashes, applying the "[source directory]" and "[subfolders]" tokens, and falling back to
 * the input's folder. Prefix and suffix are put around the stem last.
 */
#include "profile/output_naming.h"

#include "profile/text.h"

namespace pix {

// Only '/' separates folders. The dot is searched in the name alone, so "a.b/c" has no extension,
// and ".hidden" gives an empty stem with extension ".hidden".
PathParts splitPath(const std::string& path) {
    PathParts p;
    const size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = p.name.find_last_of('.');
    p.extension = dot == std::string::npos ? std::string() : p.name.substr(dot);
    p.stem = dot == std::string::npos ? p.name : p.name.substr(0, dot);
    return p;
}

std::string folderText(const std::string& profileText) {
    std::string t = profileText;
    for (char& c : t)
        if (c == '\\') c = '/';
    return t;
}

std::string sourceDirectoryRule(const std::string& value, const std::string& inputFolder) {
    static constexpr std::string_view kToken = "[source directory]";
    if (!startsWithNoCase(value, kToken)) return value;
    // Skips the token and the one character after it. "[Source Directory]/web/" with input folder
    // "/pics/" gives rest "web/" and returns "/pics/web/".
    const std::string rest = value.size() > kToken.size() + 1 ? value.substr(kToken.size() + 1) : std::string();
    return inputFolder + rest;  // never shortened: a cut path would merge folders
}

std::string expandSubfolders(const std::string& outputFolder, const std::string& inputFolder,
                             size_t directoryLength) {
    // The token is found in a lower-cased copy but cut from the original, so the head keeps its
    // letter case. Text after the token is dropped.
    const size_t at = lowerAscii(outputFolder).find("[subfolders]");
    const std::string head = outputFolder.substr(0, at);
    // Input folder "/in/a/b/" with directory "/in/" (length 4) gives "a/b/". A head "/out/" then
    // yields "/out/a/b/". A length at or past the folder's size gives no tail.
    const std::string tail = directoryLength < inputFolder.size() ? inputFolder.substr(directoryLength) : std::string();
    return head + tail;
}

void applyNewName(const std::string& newname, PathParts& parts) {
    const size_t dot = newname.find_last_of('.');
    const size_t sep = newname.find_last_of("/\\:");
    // A dot counts only after the last '/', '\' or ':'. "v1.2/pic" therefore becomes the whole
    // stem, and the input's extension is kept.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        parts.stem = newname.substr(0, dot);
        parts.extension = newname.substr(dot);
    } else {
        parts.stem = newname;
    }
}

std::string outputExtension(const std::string& imageformat, const std::string& currentExtension) {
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
        {"gif", false, {".gif", nullptr}, ".gif"},   {"webp", false, {".webp", nullptr}, ".webp"},
        {"avif", false, {".avif", nullptr}, ".avif"},
    };
    const std::string f = lowerAscii(trimBlank(imageformat));
    const std::string e = lowerAscii(trimBlank(currentExtension));
    for (const Row& row : kRows) {
        // Only the tiff row matches by containment, so "tiffg4" or "tiffhuffman" map to ".tif".
        // The other formats must match whole.
        const bool match = row.containment ? f.find(row.format) != std::string::npos : f == row.format;
        if (!match) continue;
        for (const char* a : row.accepted)
            if (a && e == a) return currentExtension;
        return row.canonical;
    }
    // An empty or unlisted imageformat keeps the input's extension.
    return currentExtension;
}

OutputPlace outputPlaceFor(const EngineProfile& p, const std::string& input) {
    PathParts parts = splitPath(input);
    const std::string newname = p.valueOf(Key::NewName, "");
    if (isNonBlank(newname)) applyNewName(newname, parts);
    const std::string extension = outputExtension(p.valueOf(Key::ImageFormat, ""), parts.extension);
    std::string folder = sourceDirectoryRule(folderText(p.valueOf(Key::SaveIn, "")), parts.folder);
    // A blank savein, or a blank result from the token rule, puts the output beside the input.
    if (!isNonBlank(folder)) folder = parts.folder;
    if (lowerAscii(folder).find("[subfolders]") != std::string::npos)
        folder = expandSubfolders(folder, parts.folder, p.valueOf(Key::Directory, "").size());
    // The trailing '/' lets the name be appended directly in path().
    if (folder.empty() || folder.back() != '/') folder += '/';
    // Input "/p/cat.JPEG" with imageformat "jpg" and prefix "s_" gives name "s_cat.JPEG".
    return {folder, p.valueOf(Key::Prefix, "") + parts.stem + p.valueOf(Key::Suffix, "") + extension};
}

}  // namespace pix
