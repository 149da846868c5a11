// The TIFF reader against ImageMagick's decode of files made by ImageMagick,
// Pillow and libtiff's tools: first page, layouts, recorded tags and the
// resolution rule.
#include <gtest/gtest.h>

#include "image/error.h"
#include "support/library_readers_support.h"

using namespace pixtest;

namespace {

// One fixture and what the reader must report for it; tol is the largest per-channel difference
// from ImageMagick's decode that expectPixelsNear accepts, and alpha says whether an alpha plane
// is expected and compared.
struct TiffCase {
    const char* file;
    pix::Layout layout;
    int bits, samples;
    int tol;
    bool alpha = false;
};

// Bilevel is expected only for the 1-bit files without a palette; palette, gray, deep, float, CMYK
// and L*a*b*-free colour files all come out as Bgr24 with the file's own bits and samples recorded
// in params.
const TiffCase kCases[] = {
    {"tiff_rgb_lzw.tif", pix::Layout::Bgr24, 8, 3, 0},
    {"tiff_g4_miniswhite.tif", pix::Layout::Bilevel, 1, 1, 0},
    {"tiff_1bit_minisblack.tif", pix::Layout::Bilevel, 1, 1, 0},  // tags 258 and 277 absent
    {"tiff_gray8_packbits.tif", pix::Layout::Bgr24, 8, 1, 0},
    {"tiff_palette4.tif", pix::Layout::Bgr24, 4, 1, 0},
    {"tiff_palette1.tif", pix::Layout::Bgr24, 1, 1, 0},  // one bit, but a palette: 24-bit
    {"tiff_rgb16_zip.tif", pix::Layout::Bgr24, 16, 3, 1},
    {"tiff_rgb_planar.tif", pix::Layout::Bgr24, 8, 3, 0},
    {"tiff_rgb_tiled.tif", pix::Layout::Bgr24, 8, 3, 0},
    {"tiff_bilevel_tiled.tif", pix::Layout::Bilevel, 1, 1, 0},
    {"tiff_cmyk.tif", pix::Layout::Bgr24, 8, 4, 1},
    {"tiff_ycbcr_jpeg.tif", pix::Layout::Bgr24, 8, 3, 3},  // two YCbCr-to-RGB conversions
    {"tiff_rgba.tif", pix::Layout::Bgr24, 8, 4, 0, true},  // unassociated alpha: an alpha plane
    {"tiff_two_pages.tif", pix::Layout::Bgr24, 8, 3, 0},
    // Associated alpha is un-premultiplied; deep samples scale by their full range.
    {"tiff_rgba16_assoc.tif", pix::Layout::Bgr24, 16, 4, 0, true},
    {"tiff_rgba8_assoc_tiled.tif", pix::Layout::Bgr24, 8, 4, 0, true},
    {"tiff_rgba16_assoc_planar.tif", pix::Layout::Bgr24, 16, 4, 0, true},
    {"tiff_rgba16_unassoc.tif", pix::Layout::Bgr24, 16, 4, 0, true},
    {"tiff_graya8_assoc.tif", pix::Layout::Bgr24, 8, 2, 0, true},
    {"tiff_gray12.tif", pix::Layout::Bgr24, 12, 1, 0},
    {"tiff_gray12_tiled.tif", pix::Layout::Bgr24, 12, 1, 0},
    {"tiff_gray16.tif", pix::Layout::Bgr24, 16, 1, 0},
    {"tiff_gray32.tif", pix::Layout::Bgr24, 32, 1, 0},
    {"tiff_rgb32.tif", pix::Layout::Bgr24, 32, 3, 0},
    {"tiff_rgb_float.tif", pix::Layout::Bgr24, 32, 3, 0},
    {"tiff_cmyk16.tif", pix::Layout::Bgr24, 16, 4, 2},
    {"tiff_cmyk_jpeg.tif", pix::Layout::Bgr24, 8, 4, 2},
};

TEST(TiffReader, EveryVariantMatchesImageMagick) {
    PIXTEST_NEEDS_TOOLS("convert");
    for (const TiffCase& c : kCases) {
        SCOPED_TRACE(c.file);
        pix::Image img = readFixture(pix::readTiff, c.file);
        EXPECT_EQ(img.layout, c.layout);
        EXPECT_EQ(img.params.bitsPerSample, c.bits);
        EXPECT_EQ(img.params.samplesPerPixel, c.samples);
        expectPixelsNear(img, decodeWithMagick(dataPath(c.file)), c.tol, c.file);
        // ASSERT rather than EXPECT: when the alpha plane is missing or unexpected, comparing
        // img.alpha makes no sense, so the whole test stops there, remaining cases included.
        ASSERT_EQ(img.hasAlpha(), c.alpha);
        if (c.alpha) {
            EXPECT_EQ(img.alpha, alphaWithMagick(dataPath(c.file)));
        }
        EXPECT_FALSE(img.dataEndedEarly);
    }
}

TEST(TiffReader, BilevelPagesKeepTheirBitsWhiteSet) {
    // Pillow: white where x * y % 5 == 0 (min-is-black).
    pix::Image img = readFixture(pix::readTiff, "tiff_1bit_minisblack.tif");
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) EXPECT_EQ(img.bit(x, y), (x * y) % 5 == 0) << x << "," << y;
    // min-is-white: the black rectangle 2,1 - 6,4 on white.
    pix::Image g4 = readFixture(pix::readTiff, "tiff_g4_miniswhite.tif");
    for (int y = 0; y < g4.height; ++y)
        for (int x = 0; x < g4.width; ++x)
            EXPECT_EQ(g4.bit(x, y), !(x >= 2 && x <= 6 && y >= 1 && y <= 4)) << x << "," << y;
    // Padding bits of each row stay clear.
    EXPECT_EQ(g4.row(0)[1] & 0x07, 0);
}

TEST(TiffReader, FirstPageIsTaken) {
    pix::Image img = readFixture(pix::readTiff, "tiff_two_pages.tif");
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 4);
    EXPECT_EQ(img.row(0)[1], 128);  // green
}

// Centimetre units are converted and rounded: 118.11 per cm times 2.54 is 299.999, giving 300;
// 47.3 times 2.54 is 120.14, giving 120.
TEST(TiffReader, ResolutionRoundedFromTheUnit) {
    struct {
        const char* file;
        int x, y;  // as the reader leaves it; 0: none, the load makes it 300
    } cases[] = {
        {"tiff_res_cm.tif", 300, 120},  // 118.11 and 47.3 per cm
        {"tiff_res_inch.tif", 200, 200},
        {"tiff_1bit_minisblack.tif", 200, 200},
        {"tiff_rgb_lzw.tif", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        pix::Image img = readFixture(pix::readTiff, c.file);
        EXPECT_EQ(img.xdpi, c.x);
        EXPECT_EQ(img.ydpi, c.y);
        pix::Image loaded;
        ASSERT_TRUE(pix::loadImage(dataPath(c.file), loaded));
        // The reader leaves 0 when the file states no resolution; loadImage turns that 0 into 300.
        EXPECT_EQ(loaded.params.horizontalDpi, c.x ? c.x : 300);
        EXPECT_EQ(loaded.params.verticalDpi, c.y ? c.y : 300);
    }
}

// A little-endian TIFF of one uncompressed 8-bit gray strip of w x h whose
// data is only `have` bytes long.
std::vector<uint8_t> grayTiff(uint32_t w, uint32_t h, uint32_t have) {
    // "II" marks little-endian, 42 is the TIFF magic, and the first directory starts at offset 8,
    // straight after this header.
    std::vector<uint8_t> d = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) { d.push_back(uint8_t(v)), d.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // 8 header bytes, 2 for the entry count, 8 entries of 12 bytes and 4 for the next-directory
    // offset: 110, so the strip starts right after the directory.
    const uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
    // Width, length, 8 bits per sample, compression 1 (none), photometric 1 (min-is-black), strip
    // offset, all rows in one strip, and a byte count of w * h that the file need not hold.
    const uint32_t tags[8][3] = {{256, 4, w},      {257, 4, h},    {258, 3, 8},       {259, 3, 1},
                                 {262, 3, 1},      {273, 4, dataAt}, {278, 4, h},     {279, 4, w * h}};
    u16(8);
    for (const auto& t : tags) {
        u16(t[0]), u16(t[1]), u32(1);
        // SHORT values (type 3) fill the first two bytes of the four-byte value field, padded with
        // zero.
        if (t[1] == 3) u16(t[2]), u16(0);
        else u32(t[2]);
    }
    // A next-directory offset of 0: the file has one page.
    u32(0);
    // Sample i holds i * 7 truncated to a byte, so any read byte can be predicted from its
    // position.
    for (uint32_t i = 0; i < have; ++i) d.push_back(uint8_t(i * 7));
    return d;
}

TEST(TiffReader, DamagedFilesRaiseOrKeepWhatWasDecoded) {
    // Library messages about the damage must not reach stderr.
    testing::internal::CaptureStderr();
    try {
        // 100000 x 100000 with 16 bytes of data must be refused, and the message must name the
        // declared size.
        readBytes(pix::readTiff, grayTiff(100000, 100000, 16));
        FAIL() << "accepted";
    } catch (const pix::Error& e) {
        EXPECT_NE(std::string(e.what()).find("100000 x 100000"), std::string::npos) << e.what();
    }
    // The complete tiny file reads; its data cut short keeps the rows read.
    pix::Image whole = readBytes(pix::readTiff, grayTiff(4, 3, 12));
    // Gray comes out as Bgr24, 12 bytes per row at width 4; byte 9 of row 2 is pixel 3 there,
    // sample 2 * 4 + 3 = 11, so 77.
    EXPECT_EQ(whole.row(2)[9], uint8_t(11 * 7));
    // With 6 of 12 bytes, either outcome passes: row 0 kept (byte 9 is sample 3, so 21) or an
    // error starting "TIFF: ".
    try {
        pix::Image cut = readBytes(pix::readTiff, grayTiff(4, 3, 6));
        EXPECT_EQ(cut.row(0)[9], uint8_t(3 * 7));
    } catch (const pix::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("TIFF: ", 0), 0u) << e.what();
    }
    // A header without its directory offset, then a directory at offset 8 whose entry count is 0:
    // both must raise pix::Error.
    EXPECT_THROW(readBytes(pix::readTiff, {'I', 'I', 42, 0}), pix::Error);
    EXPECT_THROW(readBytes(pix::readTiff, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}), pix::Error);

    for (const char* name : {"tiff_rgb_lzw.tif", "tiff_g4_miniswhite.tif", "tiff_rgb_tiled.tif"}) {
        const std::vector<uint8_t> full = readFile(dataPath(name));
        // Every third prefix, from empty upward: each must either give a pixel buffer of exactly
        // stride times height or raise an error starting "TIFF: ".
        for (size_t n = 0; n < full.size(); n += 3) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            try {
                pix::Image img = readBytes(pix::readTiff, cut);
                EXPECT_EQ(img.pixels.size(), img.stride() * size_t(img.height));
            } catch (const pix::Error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("TIFF: ", 0), 0u) << e.what();
            }
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
