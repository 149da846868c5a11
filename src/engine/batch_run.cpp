// runBatch: one pass over the job file list. For each file: the pipeline, the
// output's name and folder, the copy to a second folder, the encoding
// settings, one of three write roads, redating and deletion of the input.
#include <memory>
#include <string>

#include "engine/batch_engine.h"
#include "engine/encoding_settings.h"
#include "engine/file_helpers.h"
#include "engine/output_naming.h"
#include "profile/text.h"
#include "writers/writers.h"

namespace pix {

namespace {

// Removes the favour-size temporary file however the road ends.
struct TempFileGuard {
    std::string path;
    ~TempFileGuard() {
        if (!path.empty()) deleteFile(path);
    }
};

bool isDepthValue(const std::string& v) { return v == "1" || v == "4" || v == "8" || v == "24"; }

// Nothing is asked of the pixels: the output may be the input's bytes.
bool nothingAskedOfPixels(const EngineProfile& p) {
    for (const char* key : {"resizemethod", "orientation", "brightness", "contrast", "textcaption"})
        if (!p.valueOf(key, "").empty()) return false;
    return !p.isTrueTrimmed("grayscale") && !p.isTrueTrimmed("negative") &&
           !isDepthValue(trimBlank(p.valueOf("colordepth", "")));
}

}  // namespace

void BatchEngine::runBatch(BatchObserver* observer) {
    image_ = Image();
    try {
        for (size_t i = 0; i < jobFiles_.size(); ++i) {
            if (observer && i > 0 && observer->stopRequested()) break;
            if (observer) observer->fileStarted(i, jobFiles_.size(), jobFiles_[i]);
            processFile(i, observer);
            image_.clear();
        }
    } catch (...) {
        image_ = Image();
        throw;
    }
    image_ = Image();
}

void BatchEngine::processFile(size_t index, BatchObserver* observer) {
    const EngineProfile& p = profile_;
    const std::string& path = jobFiles_[index];
    if (!processImage(index)) {
        if (observer) observer->fileSkipped(path, skipReason_);
        return;
    }
    PathParts parts = splitPath(path);
    const std::string inputExtension = parts.extension;
    const int64_t inputSize = fileSize(path);
    const int64_t inputDate = fileDate(path);

    const std::string moveTo = p.valueOf("moveoriginalto", "");
    if (!moveTo.empty()) {
        const std::string target = sourceDirectoryRule(folderText(moveTo), parts.folder);
        createFolders(target);
        copyFile(path, target + parts.name);
        setFileDate(target + parts.name, inputDate);
    }

    const std::string newname = p.valueOf("newname", "");
    if (isNonBlank(newname)) applyNewName(newname, parts);
    const std::string extension = outputExtension(p.valueOf("imageformat", ""), parts.extension);

    encodingSettingsStep(p, image_.params, lastLoadedDpi_);

    std::string folder = sourceDirectoryRule(folderText(p.valueOf("savein", "")), parts.folder);
    if (!isNonBlank(folder)) folder = parts.folder;
    const std::string name = p.valueOf("prefix", "") + parts.stem + p.valueOf("suffix", "") + extension;
    if (lowerAscii(folder).find("[subfolders]") != std::string::npos)
        folder = expandSubfolders(folder, parts.folder, p.valueOf("directory", "").size());
    if (folder.empty() || folder.back() != '/') folder += '/';
    createFolders(folder);
    const std::string output = folder + name;

    image_.params.iptc.clear();

    // Decided before writing: once written, the output replaces the input's bytes.
    const bool outputIsInput = sameFile(path, output);
    const bool sameExtension = equalsNoCase(extension, inputExtension);
    std::string road = "encoded";
    if (p.isSet("favorfilesize")) {
        TempFileGuard temp{folder + "temp_" + name};
        saveImage(image_, temp.path);
        const int64_t t = fileSize(temp.path);
        if (inputSize != -1 && inputSize < t && sameExtension) {
            copyFile(path, output);
            road = "kept input";
        } else {
            copyFile(temp.path, output);
        }
    } else if (sameExtension && nothingAskedOfPixels(p)) {
        copyFile(path, output);
        road = "copied";
    } else {
        saveImage(image_, output);
    }

    const bool written = fileExists(output);
    if (written && p.isSet("retainoriginaldate")) setFileDate(output, inputDate);
    if (observer) {
        if (written)
            observer->fileWritten(path, output, inputSize, fileSize(output), road);
        else
            observer->fileNotWritten(path, output);
    }
    // The input goes only when an output exists in a place of its own.
    if (p.isSet("deleteoriginal") && written && !outputIsInput && fileExists(path)) deleteFile(path);
}

}  // namespace pix
