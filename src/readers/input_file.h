#pragma once
// The bytes of an input file for a reader, without copying a large file into
// memory: the file is mapped read-only when a read lease keeps writers away
// while it is read (a file cut short under a mapping would end the process),
// and read into memory only where no lease can be had (another owner, a
// network file system, a writer still has it open).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace pix {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file without blocking (a FIFO or device named like an
    // image is refused, not waited on). Only the size it had when opened is
    // read, so a file still growing cannot make the read endless. False when
    // it cannot be opened or read. Where the file cannot be mapped, at most
    // copyAtMost bytes from its start are read (enough for a header).
    bool open(const std::string& path, size_t copyAtMost = SIZE_MAX);

    const uint8_t* data() const { return mapped_ ? mapped_ : copy_.data(); }
    size_t size() const { return size_; }
    bool isMapped() const { return mapped_ != nullptr; }
    // The reader is done with the bytes [from, to): the mapped pages wholly
    // inside are given back (a later read maps them in again). A copy keeps
    // its bytes.
    void release(size_t from, size_t to);

private:
    int fd_ = -1;
    uint8_t* mapped_ = nullptr;
    size_t size_ = 0;
    size_t released_ = 0;  // bytes from the start given back
    size_t releasedFrom_ = SIZE_MAX;  // bytes from here to the end given back
    size_t page_ = 4096;
    std::vector<uint8_t> copy_;
};

}  // namespace pix
