/*
 * Simulates a file that is copied in pieces, and waits until a set of files has stopped changing.
 * GrowingFile keeps the whole contents and writes them to disk in steps the test chooses.
 * waitUntilAtRest compares the wall clock with the newest modification or status-change time among
 * the files.
 */
#include "support/hot_folder_support.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <stdexcept>

#include "support/background_process.h"

namespace pixtest {

GrowingFile::GrowingFile(std::string path, std::vector<uint8_t> whole)
    : path_(std::move(path)), whole_(std::move(whole)), file_(std::fopen(path_.c_str(), "wb")) {
    if (!file_) throw std::runtime_error("cannot create " + path_);
}

GrowingFile::~GrowingFile() {
    if (file_) std::fclose(file_);
}

void GrowingFile::writeUpTo(size_t end) {
    // Clamped to the full size; an end at or below what is already written does nothing.
    end = std::min(end, whole_.size());
    if (!file_ || end <= written_) return;
    std::fwrite(whole_.data() + written_, 1, end - written_, file_);
    std::fflush(file_);
    written_ = end;
}

void GrowingFile::finish() {
    writeUpTo(whole_.size());
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

namespace {

// For example, 2 s and 5 ns give 2000000005.
int64_t ns(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The newest change of any of the files, on the wall clock a settle time uses.
int64_t lastChangeNs(const std::vector<std::string>& paths) {
    int64_t last = 0;
    for (const std::string& path : paths) {
        struct stat st {};
        // A file that cannot be stat'ed is skipped; if none exist, the result is 0 and the files
        // count as at rest at once.
        if (::stat(path.c_str(), &st) == 0) last = std::max({last, ns(st.st_mtim), ns(st.st_ctim)});
    }
    return last;
}

}  // namespace

bool waitUntilAtRest(const std::vector<std::string>& paths, int seconds) {
    return waitFor([&] {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Uses CLOCK_REALTIME because file times are on that clock, not on the steady clock
        // waitFor uses.
        return ns(now) - lastChangeNs(paths) >= int64_t(seconds) * 1000000000;
    });
}

}  // namespace pixtest
