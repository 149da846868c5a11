#include "engine/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/shared_photo.h"

namespace pix {

namespace {

// A limit file's number; 0 for "max", a missing file or a value that means
// no limit (cgroup v1 writes a number near 2^63).
uint64_t readLimit(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text == "max") return 0;
    try {
        const uint64_t v = std::stoull(text);
        return v >= (uint64_t(1) << 62) ? 0 : v;
    } catch (const std::exception&) {
        return 0;
    }
}

// The least limit set on the cgroup or any of its parents: the mount may
// show the whole tree or (in a container) only the process's own part.
uint64_t leastLimitAlong(const std::string& mount, std::string path, const std::string& file) {
    uint64_t least = 0;
    while (true) {
        const uint64_t v = readLimit(mount + path + "/" + file);
        if (v && (!least || v < least)) least = v;
        if (path.empty() || path == "/") break;
        path = path.substr(0, path.find_last_of('/'));
    }
    return least;
}

}  // namespace

uint64_t cgroupMemoryLimit() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    uint64_t least = 0;
    auto take = [&](uint64_t v) {
        if (v && (!least || v < least)) least = v;
    };
    while (std::getline(in, line)) {
        const size_t a = line.find(':'), b = line.find(':', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
        if (line.compare(0, a, "0") == 0 && controllers.empty())
            take(leastLimitAlong("/sys/fs/cgroup", path, "memory.max"));
        std::stringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');)
            if (c == "memory") take(leastLimitAlong("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
    }
    return least;
}

uint64_t defaultMemoryLimit() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    uint64_t limit = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 4 : 0;
    const uint64_t cgroup = cgroupMemoryLimit() / 2;
    if (cgroup && (!limit || cgroup < limit)) limit = cgroup;
    return std::max(limit, 512 * kMiB);
}

uint64_t bandedMemoryNeeded(const ImageProbe& probe, int32_t tw, int32_t th, bool secondRaster) {
    const uint64_t w = uint64_t(std::max<int64_t>(probe.width, 0));
    const uint64_t pixels = uint64_t(std::max(tw, 0)) * uint64_t(std::max(th, 0));
    const uint64_t resized = 3 * pixels + (probe.alpha ? pixels : 0);
    // Rows of the source: the reader's, the scaler's and those queued for a
    // helper thread; the work rows the vertical lists read are of the
    // resized width.
    const uint64_t queued = std::min<uint64_t>(std::max<uint64_t>(PipedConsumer::kQueueBytes, 4 * 4 * w),
                                               4 * w * uint64_t(std::max<int64_t>(probe.height, 0)));
    const uint64_t rows = 2 * 4 * w + queued + 64 * 4 * uint64_t(std::max(tw, 0));
    return probe.decoderBytes + rows + resized * (secondRaster ? 2 : 1);
}

uint64_t memoryNeeded(const ImageProbe& probe, bool secondRaster) {
    const uint64_t w = uint64_t(std::max<int64_t>(probe.width, 0)), h = uint64_t(std::max<int64_t>(probe.height, 0));
    const uint64_t pixels = w * h, colour = 3 * pixels;
    const uint64_t native = probe.bilevel ? (w + 7) / 8 * h : colour;
    const uint64_t alpha = probe.alpha ? pixels : 0;
    const uint64_t decoding = native + alpha + probe.decoderBytes;
    const uint64_t pipeline = colour + alpha + (probe.bilevel ? native : 0) + (secondRaster ? colour : 0);
    return std::max(decoding, pipeline);
}

std::string msgOverMemoryLimit(const std::string& path, const ImageProbe& probe, uint64_t bytes, uint64_t limit) {
    return path + ": image of " + std::to_string(probe.width) + " x " + std::to_string(probe.height) + " needs " +
           std::to_string((bytes + kMiB - 1) / kMiB) + " MiB, more than the memory limit of " +
           std::to_string(limit / kMiB) + " MiB";
}

}  // namespace pix
