#pragma once
// The run log: one line per run start and end and per file a run handled,
// each with the local time, appended to a text file in the user's state
// folder. It stays bounded: when the file reaches its limit it becomes
// "<name>.1" (replacing an older one) and a new file starts, so at most twice
// the limit is kept. Writing never fails a run: a log that cannot be written
// is left out.
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/batch_engine.h"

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

// The log's lines for what a run reports, written as the run goes.
class RunLogObserver : public BatchObserver {
public:
    explicit RunLogObserver(RunLog& log) : log_(log) {}
    void fileSkipped(const std::string& path, const std::string& reason) override;
    void fileWritten(const std::string& input, const std::string& output, int64_t inSize, int64_t outSize,
                     const std::string& road) override;
    void fileNotWritten(const std::string& input, const std::string& output) override;
    void fileFailed(const std::string& path, const std::string& message) override;
    void fileWarning(const std::string& path, const std::string& message) override;

private:
    RunLog& log_;
};

}  // namespace pix
