#pragma once
// Files in a hot folder as a settle time sees them: one that a copier is
// still writing, at the pace the test sets, and the wait until files are at
// rest.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pixtest {

// A file a slow copier is writing; the test decides when each part arrives.
// Every part is flushed, so the file's size and times change at once.
class GrowingFile {
public:
    GrowingFile(std::string path, std::vector<uint8_t> whole);  // creates the file, empty
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    void writeUpTo(size_t end);  // appends the whole file's bytes up to `end`
    void finish();               // writes the rest and closes the file
    std::vector<uint8_t> arrived() const { return {whole_.begin(), whole_.begin() + long(written_)}; }
    const std::vector<uint8_t>& whole() const { return whole_; }

private:
    std::string path_;
    std::vector<uint8_t> whole_;
    size_t written_ = 0;
    FILE* file_ = nullptr;
};

// Waits until none of the files changed (modification or status change, the
// times a settle time reads) within the last `seconds`; false when that did
// not happen before the hang guard.
bool waitUntilAtRest(const std::vector<std::string>& paths, int seconds);

}  // namespace pixtest
