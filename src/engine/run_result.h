#pragma once
// What a batch run did: one outcome per job file in job order, the totals,
// and how the run ended. Every report of a run (the command line's lines and
// JSON, the window's result, the run log) is built from this one record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pix {

enum class FileStatus {
    Written,     // the output is in place
    NotWritten,  // no writer took the output's extension: counted as skipped
    Skipped,     // left alone, with the reason; the input is untouched
    Failed,      // an error, with its message; the input is untouched
    NotTried,    // the run ended (a failure or a stop) before this file's turn
};

struct FileOutcome {
    std::string input;
    FileStatus status = FileStatus::NotTried;
    std::string output;         // Written: the output; NotWritten: where it would have gone
    std::string road;           // Written: "encoded", "copied" (unchanged input) or "kept input" (favour size)
    int64_t inputBytes = -1;    // Written and NotWritten: the input's size when it was read
    int64_t outputBytes = -1;   // Written: the output's size
    std::string message;        // Skipped: why; Failed: the error
    std::vector<std::string> warnings;  // after the output was written (an input that could not be deleted)
};

struct RunTotals {
    size_t files = 0;  // job files handed to the workers
    size_t written = 0, skipped = 0, failed = 0, notTried = 0;
    size_t alreadyProcessed = 0;  // left out by the processed-files record before the run
    size_t alreadyInPlace = 0;    // of those, outputs written over their own input
    size_t knownFailures = 0;     // left out: failed before and unchanged since
    int64_t bytesIn = 0, bytesOut = 0;  // of the files written
};

struct RunResult {
    RunTotals totals;
    std::vector<FileOutcome> files;  // one per job file, in job order
    bool stoppedEarly = false;       // a stop request ended the run before its last file
    // The file whose failure ended the run (runs without keepgoing).
    std::optional<size_t> endingFailure;
    // About the run as a whole, each once (a safeguard that could not be used).
    std::vector<std::string> warnings;

    // Adds files[index]'s outcome to the totals.
    void count(size_t index);
    // The first failed file in job order; nullptr when none failed.
    const FileOutcome* firstFailure() const;
};

// The closing error of a run that tried every file though some failed:
// "N file(s) failed; the first: <its message>".
std::string failuresText(const RunResult& result);

}  // namespace pix
