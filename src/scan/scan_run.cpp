#include "scan/scan_run.h"

#include "profile/text.h"
#include "scan/folder_scan.h"

namespace pix {

ScanRunResult scanAndRun(BatchEngine& engine, const std::string& profilePath, const std::string& exeFolder,
                        bool recursive, SchedulerView& view, BatchObserver* observer) {
    view.runStarting();
    engine.jobFiles().clear();
    engine.profile().loadProfileLines(profilePath);
    view.processPendingEvents();
    const std::string folder = removeQuotes(engine.profile().valueOf(Key::Directory, exeFolder));
    const std::string mask = removeQuotes(engine.profile().valueOf(Key::SearchFor, "*.*"));
    engine.jobFiles() = filterImagePaths(scanFolder(folder, mask, recursive));
    ScanRunResult result;
    result.filesFound = engine.jobFiles().size();
    if (!engine.jobFiles().empty()) engine.runBatch(observer);
    view.runFinished();
    return result;
}

}  // namespace pix
