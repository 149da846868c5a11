#pragma once
// The command line's account of a run. Per-file lines ("k/N input -> output
// (size, road)" or why it was skipped) and the summary go to standard output,
// warnings and errors to standard error; --quiet keeps only the errors and
// --json writes one JSON object per file and one for the summary instead.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "engine/batch_engine.h"

namespace pix {

enum class ReportStyle { Lines, Quiet, Json };

// A file name as a report line may show it: control characters are escaped
// (\n, \t, \xNN), so that no name can forge a line of the report.
std::string printableName(const std::string& name);
// A JSON string literal, quotes included.
std::string jsonString(const std::string& text);

class CliReport : public BatchObserver {
public:
    CliReport(ReportStyle style, std::function<bool()> stop, std::FILE* out = stdout, std::FILE* err = stderr)
        : style_(style), stop_(std::move(stop)), out_(out), err_(err) {}

    void fileStarted(size_t index, size_t count, const std::string& path) override;
    void fileSkipped(const std::string& path, const std::string& reason) override;
    void fileWritten(const std::string& input, const std::string& output, int64_t inSize, int64_t outSize,
                     const std::string& road) override;
    void fileNotWritten(const std::string& input, const std::string& output) override;
    void fileFailed(const std::string& path, const std::string& message) override;
    void fileWarning(const std::string& path, const std::string& message) override;
    bool stopRequested() override { return stop_(); }

    // The summary of a run that ended normally, was stopped, or failed;
    // printed once per report, whichever thread asks first.
    void printSummary(const RunCounts& counts, const std::string& ending);
    // An error that ended the run (or kept it from starting), shown against
    // the file in hand when there is one.
    void printError(const std::string& message);
    // The closing error of a run that went on after failures: the files were
    // already reported, so it names none.
    void printRunError(const std::string& message);
    void warning(const std::string& message);

    // The summary of a run whose files in hand are being abandoned, from
    // what the report has seen; gives up when the report stays busy longer
    // than `wait` (an output nobody reads), so that the process still ends.
    void printAbandonedSummary(const std::string& ending, std::chrono::milliseconds wait);

    // What the report has seen so far: for the summary of a run that ended
    // by an error or was abandoned, when the engine's own counts are lost.
    RunCounts tally() const;

private:
    void fileLine(const std::string& path, const char* status, const std::string& output, int64_t inSize,
                  int64_t outSize, const std::string& road, const std::string& message);

    void errorLine(const std::string& input, const std::string& message);

    ReportStyle style_;
    std::function<bool()> stop_;
    std::FILE* out_;
    std::FILE* err_;
    // The engine calls from the thread that runs the batch; a summary may
    // come from the thread that abandons a stopped run.
    mutable std::recursive_timed_mutex mutex_;
    std::string current_;
    size_t index_ = 0, count_ = 0;
    size_t written_ = 0, skipped_ = 0, failed_ = 0;
    bool summaryPrinted_ = false;
    int64_t bytesIn_ = 0, bytesOut_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pix
