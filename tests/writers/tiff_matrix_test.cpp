// Every depth the engine can ask for (and the 2- and 16-bit depths an input
// leaves with "AsIs") times every TIFF compression, written through the
// writer table and read back by libtiff: tags, strip layout and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <tiffio.h>

#include "imageops/palette_quantiser.h"
#include "imageops/reductions.h"
#include "support/test_support.h"
#include "support/tiff_support.h"
#include "writers/writers.h"

namespace {

using pixtest::TiffData;

// A depth the writer can be asked for: `bits` per sample and `samples` per pixel, with `name` used
// only in the failure trace.
struct Depth {
    const char* name;
    int bits, samples;
};
// "24" is three 8-bit samples; every other entry has one sample, from 1 to 16 bits.
constexpr Depth kDepths[] = {{"1", 1, 1}, {"4", 4, 1}, {"8", 8, 1}, {"24", 8, 3}, {"asis2", 2, 1}, {"asis16", 16, 1}};

struct Compression {
    const char* name;
    uint8_t code;
    uint16_t tag;  // what a bilevel image gets
};
// `code` is what the image parameters ask for, while `tag` is the Compression value expected in
// the file when the image is bilevel. checkCase drops the fax tags 2, 3 and 4 to 1 for every other
// kind, so "g3" on an 8-bit palette expects 1.
constexpr Compression kCompressions[] = {{"none", 0, 1},    {"packbits", 8, 32773}, {"lzw", 5, 5},
                                         {"huffman", 1, 2}, {"g3", 3, 3},           {"g4", 4, 4}};

// A photo-like image and an all-gray one, both with a width that is no
// multiple of 8 and a few hard edges.
pix::Image testImage(bool gray) {
    // Width 203 is no multiple of 8, so packed rows of 1, 2 and 4 bits end in a partly filled
    // byte.
    pix::Image photo = pixtest::photoImage(203, 61);
    if (!gray) return photo;
    return pixtest::makeImage(203, 61, [](int x, int y) {
        // A ramp with a step of 40 every 17 columns, held to 0..255: x 17, y 0 gives 85 + 40 =
        // 125. It is written equally into all three channels.
        const uint32_t v = uint32_t((x * 5 + y * 3 + (x / 17) * 40) & 255);
        return v << 16 | v << 8 | v;
    });
}

bool isCcittTag(uint16_t t) { return t == 2 || t == 3 || t == 4; }

// Saves one image at one depth and compression, then works out the kind the writer should produce.
// It checks the tags through tiffinfo and libtiff, every stored sample, and a grid of libtiff's
// RGBA rendering.
void checkCase(const Depth& depth, const Compression& comp, bool gray) {
    SCOPED_TRACE(std::string("depth ") + depth.name + ", " + comp.name + (gray ? ", gray image" : ", photo"));
    pix::Image img = testImage(gray);
    img.params.bitsPerSample = depth.bits;
    img.params.samplesPerPixel = depth.samples;
    img.params.tiff.compression = comp.code;
    img.params.horizontalDpi = 150;
    img.params.verticalDpi = 150;
    // The copy shows that saving leaves the caller's pixels untouched.
    const pix::Image before = img;

    pixtest::TempDir dir;
    const std::string path = dir / "out.tif";
    ASSERT_TRUE(pix::saveImage(img, path));
    EXPECT_EQ(img.pixels, before.pixels);

    // What the writer should have made of it.
    enum { Bilevel, Gray, Palette, Rgb } kind;
    std::optional<pix::PaletteQuantiser> q;
    if (depth.samples == 1 && depth.bits == 1) {
        kind = Bilevel;
    } else if (depth.samples == 1) {
        // The palette size is 2^bits capped at 256: 4 bits give 16 entries, and 16 bits give
        // min(16, 8) = 8, so 256.
        q.emplace(img, std::min(1 << std::min(depth.bits, 8), 256));
        kind = q->isGray() ? Gray : Palette;
    } else {
        kind = Rgb;
    }
    uint16_t tag = comp.tag;
    if (kind != Bilevel && (isCcittTag(tag))) tag = 1;
    // Bilevel stores 1 bit and RGB 8. A 16-bit palette falls back to 8 bits, while a gray asis16
    // keeps 16.
    const int bits = kind == Bilevel ? 1 : kind == Rgb ? 8 : (kind == Palette && depth.bits == 16) ? 8 : depth.bits;

    // tiffinfo reads the directory without errors and names the compression.
    std::string info;
    EXPECT_EQ(pixtest::run("tiffinfo '" + path + "' 2>&1", &info), 0);
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    // Indexed by tag 0 to 5; the only larger tag in kCompressions is 32773, which tiffinfo names
    // PackBits.
    static const char* const kSchemes[] = {"", "None", "CCITT RLE", "CCITT Group 3", "CCITT Group 4",
                                           "LZW"};
    const std::string scheme = tag <= 5 ? kSchemes[tag] : "PackBits";
    EXPECT_NE(info.find("Compression Scheme: " + scheme + "\n"), std::string::npos) << info;

    const TiffData d = pixtest::readTiff(path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.errors, "");
    EXPECT_EQ(d.width, 203u);
    EXPECT_EQ(d.height, 61u);
    EXPECT_EQ(d.compression, tag);
    EXPECT_EQ(d.bitsPerSample, bits);
    EXPECT_EQ(d.samplesPerPixel, kind == Rgb ? 3 : 1);
    // Bilevel under a fax coder uses 0 (white is zero) and otherwise 1; gray is 1, palette 3, RGB
    // 2.
    const int photometric = kind == Bilevel ? (isCcittTag(tag) ? 0 : 1) : kind == Gray ? 1 : kind == Palette ? 3 : 2;
    EXPECT_EQ(d.photometric, photometric);
    // The horizontal predictor is expected only for RGB with LZW.
    EXPECT_EQ(d.predictor, (kind == Rgb && tag == 5) ? 2 : 1);
    EXPECT_EQ(d.hasFillOrder, isCcittTag(tag));
    if (tag == 3) {
        EXPECT_TRUE(d.hasT4);
        EXPECT_EQ(d.t4Options, 1u);
    }
    if (tag == 4) {
        EXPECT_TRUE(d.hasT6);
    }
    // 203 × 61 × 3 = 37149 bytes at most, so every case fits one strip.
    EXPECT_EQ(d.strips, 1u);
    EXPECT_EQ(d.rowsPerStrip, 61u);
    EXPECT_FLOAT_EQ(d.xres, 150.f);
    EXPECT_TRUE(d.extraSamples.empty());

    // Rows as stored.
    ASSERT_EQ(d.rows.size(), 61u);
    std::optional<pix::BilevelImage> bilevel;
    if (kind == Bilevel) bilevel = pix::bilevelFor(img);
    // Reporting stops after five bad pixels so one broken case cannot flood the log.
    int mismatches = 0;
    for (int y = 0; y < 61 && mismatches < 5; ++y) {
        const std::vector<uint8_t>& row = d.rows[y];
        for (int x = 0; x < 203 && mismatches < 5; ++x) {
            const uint8_t* p = img.row(y) + 3 * x;
            const uint8_t r = p[2], g = p[1], b = p[0];
            unsigned got = 0, want = 0;
            switch (kind) {
                case Bilevel:
                    got = pixtest::packedSample(row, x, 1);
                    // Photometric 0 flips the meaning of a bit, so fax-coded rows hold the
                    // inverted bilevel bit.
                    want = bilevel->bits.bit(x, y) ^ (isCcittTag(tag) ? 1 : 0);
                    break;
                case Rgb:
                    // Stored rows are R, G, B, while the image keeps B, G, R at p[0..2].
                    got = unsigned(row[3 * x]) << 16 | row[3 * x + 1] << 8 | row[3 * x + 2];
                    want = unsigned(r) << 16 | g << 8 | b;
                    break;
                default:
                    if (bits == 16) {
                        // 16-bit samples are little-endian. Times 257 spreads an index over
                        // 0..65535, so 255 becomes 65535.
                        got = row[2 * x] | row[2 * x + 1] << 8;
                        want = unsigned(q->lookup(r, g, b)) * 257;
                    } else {
                        got = pixtest::packedSample(row, x, bits);
                        want = unsigned(q->lookup(r, g, b));
                    }
                    break;
            }
            if (got != want) {
                ADD_FAILURE() << "pixel " << x << "," << y << " stored " << got << ", expected " << want;
                ++mismatches;
            }
        }
    }

    // The rendering libtiff makes of it: colours where the kind fixes them.
    ASSERT_TRUE(d.rgbaOk);
    // Every 7th row and 5th column. Gray images have no colour check here.
    for (int y = 0; y < 61; y += 7)
        for (int x = 0; x < 203; x += 5) {
            const uint8_t* p = img.row(y) + 3 * x;
            const uint32_t px = d.rgba[size_t(y) * 203 + x];
            const unsigned R = TIFFGetR(px), G = TIFFGetG(px), B = TIFFGetB(px);
            if (kind == Rgb) {
                ASSERT_EQ(R << 16 | G << 8 | B, unsigned(p[2]) << 16 | p[1] << 8 | p[0]) << x << "," << y;
            } else if (kind == Bilevel) {
                // A set bilevel bit must render as 255 in red and a clear one as 0.
                ASSERT_EQ(R, bilevel->bits.bit(x, y) ? 255u : 0u) << x << "," << y;
            } else if (kind == Palette) {
                const pix::RgbColour c = q->palette()[size_t(q->lookup(p[2], p[1], p[0]))];
                ASSERT_EQ(R << 16 | G << 8 | B, unsigned(c.r) << 16 | c.g << 8 | c.b) << x << "," << y;
            }
        }
}

// 6 depths × 6 compressions × 2 images gives 72 cases.
TEST(TiffMatrix, EveryDepthWithEveryCompression) {
    PIXTEST_NEEDS_TOOLS("tiffinfo");
    for (const Depth& depth : kDepths)
        for (const Compression& comp : kCompressions)
            for (bool gray : {false, true}) checkCase(depth, comp, gray);
}

}  // namespace
