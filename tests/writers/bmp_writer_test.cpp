// The BMP writer: headers, palettes, bottom-up rows and the RLE8/RLE4 walk,
// checked with a strict run-length decoder, ImageMagick and Pillow.
#include <gtest/gtest.h>

#include <random>

#include "image/error.h"
#include "support/test_support.h"
#include "support/writer_support.h"
#include "writers/bmp_rle.h"
#include "writers/writers.h"

using namespace pixtest;

namespace {

// Assembles the little-endian 32-bit value whose lowest byte is at offset at; BMP header fields
// are stored this way.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Same as le32 for a 16-bit field, such as the bits-per-pixel count at offset 28.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A strict decoder of one coded row: fails on anything but exact runs and
// absolute pieces of at least three pixels padded to 16 bits, within the row.
bool decodeRleRow(const std::vector<uint8_t>& code, size_t& at, int w, bool four, std::vector<uint8_t>& row) {
    // The row is rebuilt from empty, so a reused buffer from a previous call cannot leak pixels
    // into the comparison.
    row.clear();
    // Every command is a pair of bytes; running out of pairs before an end-of-line falls through
    // to the failing return at the end.
    while (at + 1 < code.size()) {
        const uint8_t a = code[at], b = code[at + 1];
        at += 2;
        // An encoded run of a pixels. In RLE4 the byte holds two indexes that alternate, high
        // nibble first, so a run of 3 with byte 0x12 gives 1, 2, 1.
        if (a > 0) {
            for (int i = 0; i < a; ++i) row.push_back(four ? (i % 2 ? b & 15 : b >> 4) : b);
        } else if (b == 0) {
            // End of line: accepted only when exactly w pixels were produced.
            return int(row.size()) == w;
        } else if (b < 3) {
            return false;  // delta and end of bitmap do not belong inside a row
        } else {
            // An absolute piece of b pixels takes b bytes in RLE8 or (b+1)/2 bytes in RLE4, so 5
            // four-bit pixels take 3 bytes.
            const size_t bytes = four ? (b + 1) / 2 : b;
            // The piece and its pad byte, when its byte count is odd, must both fit in the code.
            if (at + bytes + (bytes & 1) > code.size()) return false;
            for (int i = 0; i < b; ++i) row.push_back(four ? (i % 2 ? code[at + i / 2] & 15 : code[at + i / 2] >> 4) : code[at + i]);
            // An odd RLE4 piece leaves the low nibble of its last byte unused, and this decoder
            // demands it be zero.
            if (four && (b & 1) && (code[at + bytes - 1] & 15) != 0) return false;
            at += bytes;
            if (bytes & 1) {
                // The pad that brings an odd piece to a 16-bit boundary must be a zero byte.
                if (code[at] != 0) return false;
                ++at;
            }
        }
        // Rejects a row as soon as it grows past w, instead of waiting for the end-of-line.
        if (int(row.size()) > w) return false;
    }
    return false;
}

// Encodes one row and appends the 0,0 end-of-line pair, so expected byte lists and decodeRleRow
// see a whole coded row.
std::vector<uint8_t> coded(const std::vector<uint8_t>& row, bool four) {
    std::vector<uint8_t> out;
    if (four) pix::bmpRle4Row(row.data(), int(row.size()), out);
    else pix::bmpRle8Row(row.data(), int(row.size()), out);
    out.insert(out.end(), {0, 0});
    return out;
}

}  // namespace

// Runs are capped at 255 pixels, so 300 equal pixels become 255 + 45. In RLE4 the byte 0x55
// repeats index 5 in both nibbles.
TEST(BmpRle, RowOf300EqualPixels) {
    EXPECT_EQ(coded(std::vector<uint8_t>(300, 5), true), (std::vector<uint8_t>{255, 0x55, 45, 0x55, 0, 0}));
    EXPECT_EQ(coded(std::vector<uint8_t>(300, 5), false), (std::vector<uint8_t>{255, 5, 45, 5, 0, 0}));
}

TEST(BmpRle, PiecesOfOneTwoAndMore) {
    // Literal pieces: one pixel, two pixels, five pixels (odd: padded).
    EXPECT_EQ(coded({1, 2, 2}, false), (std::vector<uint8_t>{1, 1, 2, 2, 0, 0}));
    // Two different pixels in RLE8 go out as two runs of one, since an absolute piece needs at
    // least three. In RLE4 the pair fits one run of 2 with nibbles 0x12.
    EXPECT_EQ(coded({1, 2}, false), (std::vector<uint8_t>{1, 1, 1, 2, 0, 0}));
    EXPECT_EQ(coded({1, 2}, true), (std::vector<uint8_t>{2, 0x12, 0, 0}));
    EXPECT_EQ(coded({1, 2, 3, 4, 5}, false), (std::vector<uint8_t>{0, 5, 1, 2, 3, 4, 5, 0, 0, 0}));
    // Five four-bit pixels pack into 0x12 0x34 0x50, with the spare low nibble zero; 3 bytes is
    // odd, so a pad byte follows.
    EXPECT_EQ(coded({1, 2, 3, 4, 5}, true), (std::vector<uint8_t>{0, 5, 0x12, 0x34, 0x50, 0, 0, 0}));
    // Seven pixels pack into 4 bytes, an even count, so no pad byte precedes the end-of-line.
    EXPECT_EQ(coded({1, 2, 3, 4, 5, 6, 7}, true), (std::vector<uint8_t>{0, 7, 0x12, 0x34, 0x56, 0x70, 0, 0}));
    // A lone pixel is a run of one with its index in the high nibble.
    EXPECT_EQ(coded({7}, true), (std::vector<uint8_t>{1, 0x70, 0, 0}));
}

TEST(BmpRle, LongLiteralStretchesGoOutIn256PixelSteps) {
    // 600 pixels without two equal neighbours: every 256 pending pixels are
    // flushed as an absolute piece of 255 and a run of one; the last 88 form
    // one absolute piece.
    for (bool four : {false, true}) {
        SCOPED_TRACE(four ? "RLE4" : "RLE8");
        std::vector<uint8_t> row(600);
        // Neighbours never match: i%16 steps by 1, and i*7%251 steps by 7 modulo 251, which is
        // never 0. Both stay below 256.
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(four ? i % 16 : i * 7 % 251);
        std::vector<uint8_t> expected;
        // Builds an absolute piece in the layout the encoder must produce: nibble pairs high
        // first, zero low nibble on an odd count, and a zero pad after an odd byte count.
        auto absolute = [&](size_t from, size_t n) {
            expected.insert(expected.end(), {0, uint8_t(n)});
            size_t bytes = n;
            if (four) {
                bytes = (n + 1) / 2;
                for (size_t k = 0; k < bytes; ++k)
                    expected.push_back(uint8_t(row[from + 2 * k] << 4 | (2 * k + 1 < n ? row[from + 2 * k + 1] : 0)));
            } else {
                expected.insert(expected.end(), row.begin() + ptrdiff_t(from), row.begin() + ptrdiff_t(from + n));
            }
            if (bytes & 1) expected.push_back(0);
        };
        // A run of one pixel; in RLE4 the index sits in the high nibble and the low nibble is
        // zero.
        auto single = [&](size_t at) { expected.insert(expected.end(), {1, uint8_t(four ? row[at] << 4 : row[at])}); };
        // 255 + 1 + 255 + 1 + 88 = 600 pixels.
        absolute(0, 255);
        single(255);
        absolute(256, 255);
        single(511);
        absolute(512, 88);
        expected.insert(expected.end(), {0, 0});
        EXPECT_EQ(coded(row, four), expected);
    }
}

TEST(BmpRle, RandomRowsDecodeStrictly) {
    std::mt19937 rng(3);
    for (bool four : {false, true})
        for (int trial = 0; trial < 300; ++trial) {
            // Widths of 1 to 900 pixels cover rows shorter than one piece as well as rows longer
            // than several 255-pixel runs.
            const int w = 1 + int(rng() % 900);
            std::vector<uint8_t> row;
            while (int(row.size()) < w) {
                // One draw in three starts a run of 1 to 300 equal pixels; the rest are single
                // pixels. This mixes long runs, short runs and literal stretches.
                const int run = rng() % 3 == 0 ? 1 + int(rng() % 300) : 1;
                const uint8_t v = uint8_t(rng() % (four ? 16 : 256));
                // The last run is cut so the row is exactly w pixels.
                row.insert(row.end(), std::min<size_t>(run, size_t(w) - row.size()), v);
            }
            const std::vector<uint8_t> code = coded(row, four);
            size_t at = 0;
            std::vector<uint8_t> back;
            ASSERT_TRUE(decodeRleRow(code, at, w, four, back)) << "trial " << trial;
            // The decoder must have used every byte, so the end-of-line pair is the last thing in
            // the code.
            ASSERT_EQ(at, code.size());
            ASSERT_EQ(back, row);
        }
}

TEST(BmpWriter, Rle4FileOfTwoColours) {
    // Top row colour A (index 0), bottom row colour B (index 1): the bottom
    // row comes first in the file.
    pix::Image img = withDepth(makeImage(300, 2, [](int, int y) { return y == 0 ? 0x102030u : 0x405060u; }), 4, 1);
    img.params.bmp.rle = 1;
    const std::vector<uint8_t> b = encode(pix::writeBmp, img);
    // 54 is the 14-byte file header plus the 40-byte info header; 64 is 16 palette entries of 4
    // bytes for a 4-bit image.
    ASSERT_GE(b.size(), 54u + 64u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // The file-size field must equal the total bytes written.
    EXPECT_EQ(le32(b, 2), b.size());
    EXPECT_EQ(le32(b, 10), 54u + 64u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(le16(b, 28), 4);
    EXPECT_EQ(le32(b, 30), 2u);  // RLE4
    // The image-size field counts only the coded pixel bytes after offset 118.
    EXPECT_EQ(le32(b, 34), b.size() - 118);
    // Pixels per metre: 300 dots per inch divided by 0.0254 metres per inch is about 11811.
    EXPECT_EQ(le32(b, 38), 11811u);  // 300 dpi
    // Colours used and colours important, at offsets 46 and 50, both give the 16 palette entries.
    EXPECT_EQ(le32(b, 46), 16u);
    EXPECT_EQ(le32(b, 50), 16u);
    // Palette entries are blue, green, red, then a zero byte, so 0x102030 is stored as 30 20 10
    // 00.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 62),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}));
    // Bottom row first: index 1 in runs of 255 and 45, then end-of-line. Then the top row of index
    // 0 the same way, and 0,1 ends the bitmap.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 118, b.end()),
              (std::vector<uint8_t>{255, 0x11, 45, 0x11, 0, 0, 255, 0, 45, 0, 0, 0, 0, 1}));
}

// Every depth, with and without alpha, uncoded and coded: ImageMagick decodes
// every file (its RLE4 reader handles odd absolute pieces), Pillow all but
// RLE4 (Pillow 9.4 misreads odd absolute pieces there).
TEST(BmpWriter, DepthsDecodeInOtherPrograms) {
    // Skips the test unless the ImageMagick convert tool and Pillow are installed.
    PIXTEST_NEEDS_TOOLS("convert", "python3-PIL");
    struct Case {
        // bpp is the bits per pixel expected in the file without alpha; rle is the requested
        // compression.
        int bits, samples, colours, bpp;
        uint8_t rle;
    };
    const Case cases[] = {
        {1, 1, 2, 1, 1},  {4, 1, 13, 4, 0},  {4, 1, 13, 4, 1},  {8, 1, 190, 8, 0},
        {8, 1, 190, 8, 1}, {8, 3, 300, 24, 1}, {16, 1, 40, 8, 1}, {16, 3, 300, 24, 0},
    };
    TempDir dir;
    for (const Case& c : cases)
        for (bool alpha : {false, true}) {
            SCOPED_TRACE("bits " + std::to_string(c.bits) + " samples " + std::to_string(c.samples) + " rle " +
                         std::to_string(c.rle) + (alpha ? " alpha" : ""));
            // The bilevel case gets a blue and red pattern. Above 256 colours a photo is used, and
            // otherwise a block image with the given number of colours.
            pix::Image img = c.bits == 1
                                 ? makeImage(61, 23, [](int x, int y) { return (x * y) % 5 ? 0x0000FFu : 0xFF0000u; })
                                 : c.colours > 256 ? photoImage(61, 23) : blockImage(61, 23, c.colours);
            img = withDepth(img, c.bits, c.samples);
            img.params.bmp.rle = c.rle;
            if (alpha) {
                // Opaque except every fifth pixel, which takes alpha i%250.
                img.alpha.assign(size_t(img.width) * img.height, 255);
                for (size_t i = 0; i < img.alpha.size(); i += 5) img.alpha[i] = uint8_t(i % 250);
            }
            // A 24-bit image with an alpha plane is stored at 32 bits per pixel.
            const int bpp = c.bpp == 24 && alpha ? 32 : c.bpp;
            const std::vector<uint8_t> b = encode(pix::writeBmp, img);
            EXPECT_EQ(le16(b, 28), bpp);
            // Compression is 1 for RLE8 and 2 for RLE4 only when asked for. A request at 1 or 24
            // bits stores 0, so the {8, 3, 300, 24, 1} case is uncoded.
            EXPECT_EQ(le32(b, 30), c.rle && (bpp == 4 || bpp == 8) ? (bpp == 8 ? 1u : 2u) : 0u);
            const std::string path = dir / "t.bmp";
            writeFile(path, b);
            const Rgb8 m = decodeWithMagick(path);
            ASSERT_EQ(m.width, img.width);
            ASSERT_EQ(m.rgb.size(), size_t(img.width) * img.height * 3);
            // Pillow is left out only for RLE4 files, following the comment above the test.
            const bool viaPillow = !(bpp == 4 && c.rle);
            const PillowImage pil = viaPillow ? decodeWithPillow(path) : PillowImage{};
            if (viaPillow) {
                ASSERT_TRUE(pil.ok) << pil.error;
            }
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    // Blue is darker than red, so blue is colour 0 of the bilevel image.
                    const uint32_t want = pixelAt(img, x, y);
                    const size_t i = size_t(y) * img.width + x;
                    // ImageMagick's output is top-down RGB, while the file stores rows bottom-up.
                    const uint32_t got = uint32_t(m.rgb[3 * i]) << 16 | uint32_t(m.rgb[3 * i + 1]) << 8 | m.rgb[3 * i + 2];
                    ASSERT_EQ(got, want) << "ImageMagick " << x << "," << y;
                    if (viaPillow) {
                        const uint8_t* q = &pil.rgba[4 * i];
                        ASSERT_EQ(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2], want) << "Pillow " << x << "," << y;
                    }
                }
            // A 32-bit file has no palette, so pixel bytes start right at offset 54 and bytes 57
            // and 61 are the fourth bytes of the first two pixels.
            if (bpp == 32) {
                // Without BmpAlpha the fourth byte is 255 everywhere.
                EXPECT_EQ(b[54 + 3], 255);
                EXPECT_EQ(b[54 + 7], 255);
            }
        }
}

// Colours are 0x102030, 0x204060 and 0x306090. Stored as blue, green, red, alpha, that gives 12
// bytes for one row with no row padding.
TEST(BmpWriter, AlphaStoredWhenAsked) {
    pix::Image img = withDepth(makeImage(3, 1, [](int x, int) { return 0x102030u * uint32_t(x + 1); }), 8, 3);
    img.alpha = {0, 128, 255};
    img.params.bmp.alpha = true;
    const std::vector<uint8_t> b = encode(pix::writeBmp, img);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()),
              (std::vector<uint8_t>{0x30, 0x20, 0x10, 0, 0x60, 0x40, 0x20, 128, 0x90, 0x60, 0x30, 255}));
}

TEST(BmpWriter, SmallAndLargeHeaders) {
    PIXTEST_NEEDS_TOOLS("convert", "python3-PIL");
    TempDir dir;
    pix::Image img = withDepth(blockImage(20, 9, 6), 8, 1);
    img.params.bmp.rle = 1;
    for (auto kind : {pix::BmpHeaderKind::Header12, pix::BmpHeaderKind::Header64}) {
        img.params.bmp.headerKind = kind;
        const std::vector<uint8_t> b = encode(pix::writeBmp, img);
        const bool small = kind == pix::BmpHeaderKind::Header12;
        SCOPED_TRACE(small ? "12-byte header" : "64-byte header");
        EXPECT_EQ(le32(b, 14), small ? 12u : 64u);
        // The 12-byte header has 3-byte palette entries, giving 14 + 12 + 768. The 64-byte header
        // has 4-byte entries, giving 14 + 64 + 1024.
        EXPECT_EQ(le32(b, 10), small ? 14u + 12 + 3 * 256 : 14u + 64 + 4 * 256);
        // ImageMagick reads 64-byte headers with 3-byte palette entries, as
        // OS/2 1.x files have them; Pillow reads the 4-byte entries written.
        writeFile(dir / "h.bmp", b);
        std::vector<uint8_t> rgb;
        // Each header kind is read by the decoder that handles it, as the comment above explains.
        if (small) {
            const Rgb8 m = decodeWithMagick(dir / "h.bmp");
            ASSERT_EQ(m.width, 20);
            rgb = m.rgb;
        } else {
            const PillowImage pil = decodeWithPillow(dir / "h.bmp");
            ASSERT_TRUE(pil.ok) << pil.error;
            // Keeps red, green and blue of each RGBA pixel and drops alpha.
            for (size_t i = 0; i < pil.rgba.size(); i += 4) rgb.insert(rgb.end(), &pil.rgba[i], &pil.rgba[i] + 3);
        }
        ASSERT_EQ(rgb.size(), size_t(20 * 9 * 3));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 20; ++x) {
                const size_t i = 3 * (size_t(y) * 20 + x);
                ASSERT_EQ(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2], pixelAt(img, x, y));
            }
    }
}

TEST(BmpWriter, FullDiskLeavesNoFile) {
    TempDir dir;
    const pix::Image img = withDepth(photoImage(300, 200), 8, 3);
    // A 24-bit file of 300 by 200 pixels is far larger than 5000 bytes, so writeBmp must throw
    // rather than return.
    FullDiskSink sink(5000);
    EXPECT_THROW(pix::writeBmp(img, sink), pix::Error);

    // A real full disk: a FileSink on a 64 KiB tmpfs (needs the right to mount).
    const std::string mnt = dir / "tiny";
    const TinyDisk disk(mnt);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string message;
    try {
        pix::saveImage(img, mnt + "/big.bmp");
    } catch (const pix::Error& e) {
        message = e.what();
    }
    std::string listing;
    run("ls -A '" + mnt + "'", &listing);
    // The error message must name the file that could not be written.
    EXPECT_NE(message.find("big.bmp"), std::string::npos) << message;
    // An empty listing shows the partly written file was removed.
    EXPECT_EQ(listing, "");
}
