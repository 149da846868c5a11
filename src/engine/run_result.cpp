/*
 * Keeps a run's totals in step with its outcomes. count adds one file's status, firstFailure finds
 * the earliest failure in job order, and failuresText builds the closing error from both.
 */
#include "engine/run_result.h"

namespace pix {

void RunResult::count(size_t index) {
    // at() throws on an index past the outcomes.
    const FileOutcome& f = files.at(index);
    switch (f.status) {
        case FileStatus::Written:
            ++totals.written;
            // A size left at -1 adds nothing, so a written file with an unknown size leaves the
            // byte totals unchanged.
            if (f.inputBytes > 0) totals.bytesIn += f.inputBytes;
            if (f.outputBytes > 0) totals.bytesOut += f.outputBytes;
            break;
        case FileStatus::NotWritten:
        case FileStatus::Skipped: ++totals.skipped; break;
        case FileStatus::Failed: ++totals.failed; break;
        case FileStatus::NotTried: ++totals.notTried; break;
    }
}

const FileOutcome* RunResult::firstFailure() const {
    for (const FileOutcome& f : files)
        if (f.status == FileStatus::Failed) return &f;
    return nullptr;
}

std::string failuresText(const RunResult& result) {
    const FileOutcome* first = result.firstFailure();
    return std::to_string(result.totals.failed) + " file(s) failed; the first: " + (first ? first->message : "");
}

}  // namespace pix
