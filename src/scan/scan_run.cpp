/*
 * Fills the engine's job list, either from the given files or from a folder scan that keeps only
 * image paths, trims it to one shard, then lets the caller cancel before the batch runs. The
 * profile is loaded first because the folder and mask come from it. The job list is cleared at the
 * start, so a throw or an empty result leaves no files from an earlier run in the engine.
 */
#include "scan/scan_run.h"

#include "engine/file_helpers.h"
#include "profile/output_naming.h"
#include "engine/stable_hash.h"
#include "image/error.h"
#include "profile/text.h"
#include "scan/folder_scan.h"

namespace pix {

// An n of 0 or 1 keeps every path; otherwise, for example, a hash of 10 with n = 3 gives 10 % 3 =
// 1, so the path belongs to shard 1 only.
bool inShard(const std::string& path, uint32_t k, uint32_t n) { return n <= 1 || stableHash(path) % n == k; }

RunResult scanAndRun(BatchEngine& engine, const std::string& profilePath, const std::string& exeFolder,
                     bool recursive, BatchObserver* observer, const JobSource& source) {
    engine.jobFiles().clear();
    if (source.profileLines)
        engine.profile().setLines(*source.profileLines);
    else
        engine.profile().loadProfileLines(profilePath);
    if (source.files) {
        engine.jobFiles() = *source.files;
    } else {
        const std::string folder = removeQuotes(engine.profile().valueOf(Key::Directory, exeFolder));
        const std::string mask = removeQuotes(engine.profile().valueOf(Key::SearchFor, "*.*"));
        if (!isNonBlank(folder)) throw Error("the profile's directory line names no folder to scan");
        if (fileKind(folderText(folder)) != FileKind::Folder) throw Error("the folder to scan is not there: " + folder);
        engine.jobFiles() = filterImagePaths(scanFolder(folder, mask, recursive));
    }
    if (source.shards > 1)
        std::erase_if(engine.jobFiles(), [&](const std::string& f) { return !inShard(f, source.shard, source.shards); });
    // An empty list returns an empty result without calling beforeRun or the engine.
    if (engine.jobFiles().empty()) return {};
    if (source.beforeRun && !source.beforeRun(engine.profile(), engine.jobFiles())) return {};
    return engine.runBatch(observer);
}

}  // namespace pix
