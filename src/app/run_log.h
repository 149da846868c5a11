#pragma once
// The run log: one line per run start and end and per file a run handled,
// each with the local time, appended to a text file in the user's state
// folder. It stays bounded: when the file reaches its limit it becomes
// "<name>.1" (replacing an older one) and a new file starts, so at most twice
// the limit is kept. Writing never fails a run: a log that cannot be written
// is left out. Qt-free, so that its test needs no window.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/run_result.h"

namespace pix {

inline constexpr uint64_t kRunLogLimit = 1024 * 1024;

// userStateFolder() + "run.log".
std::string runLogPath();

class RunLog {
public:
    explicit RunLog(std::string path, uint64_t limit = kRunLogLimit) : path_(std::move(path)), limit_(limit) {}
    const std::string& path() const { return path_; }
    // Appends "YYYY-MM-DD HH:MM:SS text" and a line end; safe from any thread.
    void write(const std::string& text);

private:
    std::string path_;
    uint64_t limit_;
    std::mutex mutex_;
};

// The log's lines for file `index` of a run, once it is finished: its
// outcome, then its warnings. The failure that ended a run has none here:
// the run's closing line names it.
std::vector<std::string> runLogLines(const RunResult& result, size_t index);

}  // namespace pix
