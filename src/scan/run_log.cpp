/*
 * Appends timestamped lines to a log file, and turns the run observer's per-file events into
 * indented lines of it. runLogPath names the file in the user state folder. RunLog::write
 * serialises writers with a mutex. When the file has reached limit_ bytes, it becomes the ".1"
 * copy, replacing any earlier one, before the line is appended.
 */
#include "scan/run_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "scan/user_folders.h"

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
    char text[32];
    // The format fills 19 characters, well within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &t);
    return text;
}

}  // namespace

std::string runLogPath() { return userStateFolder() + "run.log"; }

void RunLog::write(const std::string& text) {
    std::lock_guard lock(mutex_);
    // An empty path turns logging off.
    if (path_.empty()) return;
    createFoldersFor(path_);
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    if (!out) return;
    out.seekp(0, std::ios::end);
    // The size is checked before the line is written, so the file can pass limit_ by one line:
    // with a limit of 1000 and 999 bytes present, the line still goes to this file.
    if (uint64_t(std::streamoff(out.tellp())) >= limit_) {
        out.close();
        const std::string older = path_ + ".1";
        // The old copy is removed first, because std::rename need not replace an existing target
        // on every platform.
        std::remove(older.c_str());
        std::rename(path_.c_str(), older.c_str());
        out.open(path_, std::ios::binary | std::ios::app);
        if (!out) return;
    }
    out << localTimeNow() << ' ' << text << '\n';
}

void RunLogObserver::fileSkipped(const std::string& path, const std::string& reason) {
    log_.write("  skipped " + path + ": " + reason);
}

void RunLogObserver::fileWritten(const std::string& input, const std::string& output, int64_t, int64_t outSize,
                                 const std::string& road) {
    log_.write("  " + road + " " + input + " -> " + output + " (" + std::to_string(outSize) + " bytes)");
}

void RunLogObserver::fileNotWritten(const std::string& input, const std::string& output) {
    log_.write("  skipped " + input + ": no output written to " + output);
}

void RunLogObserver::fileFailed(const std::string& path, const std::string& message) {
    log_.write("  failed " + path + ": " + message);
}

void RunLogObserver::fileWarning(const std::string& path, const std::string& message) {
    log_.write("  warning " + path + ": " + message);
}

}  // namespace pix
