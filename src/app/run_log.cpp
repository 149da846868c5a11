/*
 * Appends timestamped lines to a log file that is capped in size, and turns one finished file's
 * outcome into log lines. RunLog::write holds its mutex for the whole append. This makes the size
 * check, the rename to ".1" and the write one step when several threads log at once.
 */
#include "app/run_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "engine/user_folders.h"

namespace pix {

namespace {

std::string localTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    // "%Y-%m-%d %H:%M:%S" gives 19 characters plus the terminator, which fits in 32.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

}  // namespace

std::string runLogPath() { return userStateFolder() + "run.log"; }

void RunLog::write(const std::string& text) {
    std::lock_guard lock(mutex_);
    // An empty path means no log: no folder or file is created.
    if (path_.empty()) return;
    createFoldersFor(path_);
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (!out) return;
    out.seekp(0, std::ios::end);
    // The size is checked before this line is appended, so the line that crosses the limit stays
    // in the old file. For example, with a 1 MiB limit, a file already at 1,048,576 bytes is
    // renamed first.
    if (uint64_t(std::streamoff(out.tellp())) >= limit_) {
        out.close();
        const std::string older = path_ + ".1";
        // The old ".1" is removed first because std::rename is not required to replace an existing
        // target.
        std::remove(older.c_str());
        std::rename(path_.c_str(), older.c_str());
        out.open(path_, std::ios::binary | std::ios::app);
        if (!out) return;
    }
    out << localTimeNow() << ' ' << text << '\n';
}

std::vector<std::string> runLogLines(const RunResult& result, size_t index) {
    const FileOutcome& f = result.files.at(index);
    std::vector<std::string> lines;
    switch (f.status) {
        case FileStatus::Written:
            lines.push_back("  " + f.road + " " + f.input + " -> " + f.output + " (" + std::to_string(f.outputBytes) +
                            " bytes)");
            break;
        case FileStatus::NotWritten: lines.push_back("  skipped " + f.input + ": no output written to " + f.output); break;
        case FileStatus::Skipped: lines.push_back("  skipped " + f.input + ": " + f.message); break;
        case FileStatus::Failed:
            // The failure that ended the run is left out here, because runEndLogLine names it.
            if (result.endingFailure != index) lines.push_back("  failed " + f.input + ": " + f.message);
            break;
        case FileStatus::NotTried: break;
    }
    for (const std::string& w : f.warnings) lines.push_back("  warning " + f.input + ": " + w);
    return lines;
}

}  // namespace pix
