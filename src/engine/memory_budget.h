#pragma once
// The run-wide memory budget: its limit, and what a file needs by its header.
// A file starts on a worker only when that fits beside what the other files
// hold (file_schedule.h); a file that cannot fit even alone is refused.
#include <cstddef>
#include <cstdint>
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

}  // namespace pix
