#pragma once
// Byte sinks the writers write into. A FileSink writes into a temporary file
// beside its target ("Cannot create file "%s". %s" naming the target when it
// cannot), treats a short write (full disk) as an error, and only commit()
// puts the finished file in the target's place. An unfinished file is removed,
// so a failed write never leaves a truncated output and never destroys a file
// that stood at the target (the input itself, when a profile writes in place).
// A MemorySink serves tests and fuzzing.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pix {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const void* data, size_t n) = 0;
    virtual uint64_t tell() const = 0;
    virtual void seek(uint64_t pos) = 0;
    void put8(uint8_t v) { write(&v, 1); }
    void put16le(uint16_t v) { uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)}; write(b, 2); }
    void put32le(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        write(b, 4);
    }
    void write(const std::vector<uint8_t>& v) { if (!v.empty()) write(v.data(), v.size()); }
};

class MemorySink : public ByteSink {
public:
    void write(const void* data, size_t n) override;
    uint64_t tell() const override { return pos_; }
    void seek(uint64_t pos) override { pos_ = pos; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t pos_ = 0;
};

// Runs after a file's bytes are complete and before they replace the target;
// it throws to abandon the file (the target is then left as it was).
using CommitCheck = std::function<void()>;

// How a finished file takes its place.
struct Placement {
    CommitCheck check;
    // The data reach the disk before the rename, so that deleting the input
    // afterwards cannot lose both.
    bool durable = false;
    // Nothing at the target is replaced: the name is claimed atomically, and
    // when it is taken the first free "name (2).ext", "name (3).ext" ... is.
    bool keepExisting = false;
};

// Temporary files are named ".pixmarsh-HOST~PID~TOKEN~pxw.tmp": the host and
// process that write it, a random 64-bit token in 16 hexadecimal digits and
// a fixed ending, so that no name a user gives a file is taken for one.
struct TempFileOwner {
    std::string host;  // without "/" and "~"
    pid_t pid = 0;
    uint64_t token = 0;
};
std::string temporaryFileName(const TempFileOwner& owner);
// Who wrote a temporary file, read from its name; nothing for other names.
std::optional<TempFileOwner> tempFileOwner(const std::string& name);
// This machine's name as temporary file names hold it.
std::string temporaryFileHost();

// Removes the temporary files in folder that a process of this host wrote
// and left when it ended (a killed run): only regular files of this user
// whose name reads as one and whose process is gone. Returns how many went.
size_t removeOrphanedTempFiles(const std::string& folder);

class FileSink : public ByteSink {
public:
    explicit FileSink(const std::string& path);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(const void* data, size_t n) override;
    uint64_t tell() const override { return pos_; }
    void seek(uint64_t pos) override;
    // Flushes and closes; a failure here is a short write too. Then the check
    // (when given) runs, and the file takes its place as placement says.
    // Returns the path it took: the target's, or with keepExisting a
    // numbered one when the target's name is taken. Without commit the
    // destructor removes the partial file.
    std::string commit(const Placement& placement = {});
    const std::string& path() const { return path_; }

private:
    void flushBuffer();
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    uint64_t pos_ = 0;
    uint64_t bufStart_ = 0;
    std::vector<uint8_t> buf_;
    bool committed_ = false;
};

}  // namespace pix
