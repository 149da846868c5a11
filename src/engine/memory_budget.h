#pragma once
// The run-wide memory budget: a file starts on a worker only when the memory
// its header declares fits beside what the other workers hold; a file that
// cannot fit even alone is refused.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "readers/readers.h"

namespace pix {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// The limit of the process's memory cgroup in bytes (cgroup v2 memory.max or
// v1 memory.limit_in_bytes, the least along its path), 0 when there is none.
uint64_t cgroupMemoryLimit();

// A quarter of physical memory, or half the cgroup limit when that is
// smaller; at least 512 MiB.
uint64_t defaultMemoryLimit();

// The memory a file needs at its peak: the raster its reader fills with the
// decoder's own buffers, or the pipeline's 24-bit raster (every image is
// widened), the bilevel raster it came from and, when an operation makes a
// new image of it, a second raster.
uint64_t memoryNeeded(const ImageProbe& probe, bool secondRaster);

// The memory a file needs at its peak on the banded road, resized to
// tw x th as it is decoded: the decoder's own buffers, a row or two of the
// source and the resized image (twice when an operation makes a new image).
uint64_t bandedMemoryNeeded(const ImageProbe& probe, int32_t tw, int32_t th, bool secondRaster);

// "<path>: image of W x H needs N MiB, more than the memory limit of M MiB"
std::string msgOverMemoryLimit(const std::string& path, const ImageProbe& probe, uint64_t bytes, uint64_t limit);

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limitBytes) : limit_(limitBytes) {}
    uint64_t limit() const { return limit_; }

    // Files are admitted in the order of their tickets (0, 1, 2 ..., each
    // taken exactly once), so a file never waits for memory that a later file
    // holds while that one waits for it. Waits for the ticket's turn and
    // until bytes fit beside what is held, or nothing is held; false, with
    // nothing held, when bytes exceed the whole limit.
    bool admit(size_t ticket, uint64_t bytes);
    void release(uint64_t bytes);

private:
    const uint64_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t held_ = 0;
    size_t nextTicket_ = 0;
};

}  // namespace pix
