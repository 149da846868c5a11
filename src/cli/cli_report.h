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

    // The file's line (or JSON object) and its warnings, as each file finishes.
    void fileFinished(const RunResult& soFar, size_t index) override;
    bool stopRequested() override { return stop_(); }

    // The summary of a run that ended normally, was stopped, or failed;
    // printed once per report, whichever thread asks first. The note follows
    // the ending in the lines (advice such as how to go on past a failure).
    void printSummary(const RunTotals& totals, const std::string& ending, const std::string& note = "");
    // Every failed file of the run with its cause, each once, as an error.
    void printFailures(const RunResult& result);
    // An error that kept the run from starting.
    void printError(const std::string& message);
    void warning(const std::string& message);

    // The summary of a run whose files in hand are being abandoned, from the
    // run's totals as the last finished file left them; gives up when the
    // report stays busy longer than `wait` (an output nobody reads), so that
    // the process still ends.
    void printAbandonedSummary(const std::string& ending, std::chrono::milliseconds wait);

private:
    void fileLine(size_t index, size_t count, const FileOutcome& file, const char* status,
                  const std::string& message);
    void errorLine(const std::string& message);

    ReportStyle style_;
    std::function<bool()> stop_;
    std::FILE* out_;
    std::FILE* err_;
    // The engine calls from the thread that runs the batch; a summary may
    // come from the thread that abandons a stopped run.
    mutable std::recursive_timed_mutex mutex_;
    RunTotals finished_;  // the run's totals at its last finished file
    bool summaryPrinted_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace pix
