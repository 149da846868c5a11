// The run-wide memory budget: what a header declares, and the default limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/memory_budget.h"
#include "support/attack_files.h"
#include "support/test_support.h"

using pix::kMiB;

TEST(MemoryBudget, ProbesReadWhatTheReadersWillHold) {
    pixtest::TempDir dir;
    const struct {
        const char* name;
        attack::Bytes bytes;
        int64_t w, h;
        bool bilevel;
        uint64_t need;  // with no second raster
    } cases[] = {
        // Widened to 24 bits beside the bilevel raster it came from.
        {"zero.png", attack::pngZeroRows(16384), 16384, 16384, true, 16384ull * 16384 * 3 + 2048ull * 16384},
        // The decoder holds one strip of 256 rows besides.
        {"strips.tif", attack::tiffSharedStrips(16384), 16384, 16384, false, 16384ull * 16384 * 3 + 16384 * 256},
        {"eol.bmp", attack::bmpEndOfLines(32768, 8192), 32768, 8192, false, 32768ull * 8192 * 3},
        {"noclear.gif", attack::gifWithoutClearCodes(512), 512, 512, false, 512ull * 512 * 3},
        // The library's 32-bit samples of three components beside the raster.
        {"low.j2k", attack::j2kLowRate(9000, 64), 9000, 9000, false, 9000ull * 9000 * (12 + 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(attack::save(dir / c.name, c.bytes));
        pix::ImageProbe probe;
        ASSERT_TRUE(pix::probeImage(dir / c.name, probe));
        EXPECT_EQ(probe.width, c.w);
        EXPECT_EQ(probe.height, c.h);
        EXPECT_EQ(probe.bilevel, c.bilevel);
        EXPECT_EQ(pix::memoryNeeded(probe, false), c.need);
    }
    // Photos of every reader: the probe gives the size the reader reads.
    for (const char* name : {"p.jpg", "p.png", "p.gif", "p.tif", "p.bmp", "p.pcx", "p.jp2"}) {
        SCOPED_TRACE(name);
        pixtest::savePhotoImage(dir / name, 61, 47);
        pix::ImageProbe probe;
        ASSERT_TRUE(pix::probeImage(dir / name, probe));
        pix::Image img;
        ASSERT_TRUE(pix::loadImage(dir / name, img));
        EXPECT_EQ(probe.width, img.width);
        EXPECT_EQ(probe.height, img.height);
        EXPECT_EQ(probe.bilevel, img.layout == pix::Layout::Bilevel);
        EXPECT_GE(pix::memoryNeeded(probe, false), 61u * 47u * 3u);
        EXPECT_GE(pix::memoryNeeded(probe, true), 2u * 61u * 47u * 3u);
    }
    pix::ImageProbe probe;
    ASSERT_TRUE(attack::makeSparse(dir / "sparse.jpg", uint64_t(1) << 30));
    EXPECT_FALSE(pix::probeImage(dir / "sparse.jpg", probe));
}

// A reader that hands its rows out in order holds, when resizing, the
// resized image and a few rows, whatever the size of the input.
TEST(MemoryBudget, TheBandedRoadCountsTheResizedImage) {
    pixtest::TempDir dir;
    const struct {
        const char* name;
        bool rowsInOrder;
    } cases[] = {{"p.jpg", true}, {"p.png", true}, {"p.gif", true}, {"p.tif", true},
                 {"p.bmp", true}, {"p.pcx", true}, {"p.jp2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pixtest::savePhotoImage(dir / c.name, 61, 47);
        pix::ImageProbe probe;
        ASSERT_TRUE(pix::probeImage(dir / c.name, probe));
        EXPECT_EQ(probe.rowsInOrder, c.rowsInOrder);
    }
    pix::ImageProbe giant;
    giant.width = 30000;
    giant.height = 20000;
    giant.rowsInOrder = true;
    const uint64_t banded = pix::bandedMemoryNeeded(giant, 900, 600, true);
    EXPECT_GE(banded, 2u * 900u * 600u * 3u);
    EXPECT_LT(banded, 8 * kMiB);
    EXPECT_GT(pix::memoryNeeded(giant, true), 3000 * kMiB);
}

TEST(MemoryBudget, TheDefaultIsAQuarterOfMemoryOrHalfTheCgroupLimitAtLeast512MiB) {
    const uint64_t limit = pix::defaultMemoryLimit();
    EXPECT_GE(limit, 512 * kMiB);
    const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    uint64_t expected = physical / 4;
    if (const uint64_t cgroup = pix::cgroupMemoryLimit(); cgroup && cgroup / 2 < expected) expected = cgroup / 2;
    EXPECT_EQ(limit, std::max(expected, 512 * kMiB));
}
