// The GIF writer and its run-length code stream, checked with giflib and
// Pillow as independent decoders.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/error.h"
#include "image/sink.h"
#include "imageops/palette_quantiser.h"
#include "support/test_support.h"
#include "support/writer_support.h"
#include "writers/gif_rle_encoder.h"
#include "writers/writers.h"

using namespace pixtest;

namespace {

struct MemoryReader {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

int readMemory(GifFileType* gif, GifByteType* buf, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const size_t take = std::min(size_t(n), r->bytes->size() - r->at);
    std::memcpy(buf, r->bytes->data() + r->at, take);
    r->at += take;
    return int(take);
}

// giflib's reading of a GIF: screen, palette, control block and the raster
// (rows in stored order).
struct GiflibImage {
    bool ok = false;
    int width = 0, height = 0, colourResolution = 0, background = 0, colourCount = 0;
    std::vector<GifColorType> palette;
    GraphicsControlBlock gcb{};
    bool hasGcb = false, interlaced = false;
    std::vector<uint8_t> raster;
    std::vector<std::string> comments;
};

GiflibImage decodeWithGiflib(const std::vector<uint8_t>& bytes) {
    GiflibImage out;
    MemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readMemory, &error);
    if (!gif) return out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 && gif->SColorMap) {
        out.ok = true;
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        out.colourResolution = gif->SColorResolution;
        out.background = gif->SBackGroundColor;
        out.colourCount = gif->SColorMap->ColorCount;
        out.palette.assign(gif->SColorMap->Colors, gif->SColorMap->Colors + out.colourCount);
        const SavedImage& img = gif->SavedImages[0];
        out.interlaced = img.ImageDesc.Interlace;
        out.raster.assign(img.RasterBits, img.RasterBits + size_t(img.ImageDesc.Width) * size_t(img.ImageDesc.Height));
        out.hasGcb = DGifSavedExtensionToGCB(gif, 0, &out.gcb) == GIF_OK;
        for (int i = 0; i < img.ExtensionBlockCount; ++i)
            if (img.ExtensionBlocks[i].Function == COMMENT_EXT_FUNC_CODE)
                out.comments.emplace_back(reinterpret_cast<char*>(img.ExtensionBlocks[i].Bytes),
                                          size_t(img.ExtensionBlocks[i].ByteCount));
        for (int i = 0; i < gif->ExtensionBlockCount; ++i)
            if (gif->ExtensionBlocks[i].Function == COMMENT_EXT_FUNC_CODE)
                out.comments.emplace_back(reinterpret_cast<char*>(gif->ExtensionBlocks[i].Bytes),
                                          size_t(gif->ExtensionBlocks[i].ByteCount));
    }
    DGifCloseFile(gif, &error);
    return out;
}

uint32_t rgbOf(const GifColorType& c) { return uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue; }

// Screen, global table of 2^tableBits entries and image descriptor of a GIF
// of w x h pixels, up to its code size byte.
void putGifStart(pix::MemorySink& s, int w, int h, int tableBits) {
    s.write("GIF89a", 6);
    s.put16le(uint16_t(w));
    s.put16le(uint16_t(h));
    s.put8(uint8_t(0x80 | (tableBits - 1) << 4 | (tableBits - 1)));
    s.put8(0);
    s.put8(0);
    for (int i = 0; i < (1 << tableBits); ++i) s.write("\x10\x20\x30", 3);
    s.put8(0x2C);
    s.put16le(0);
    s.put16le(0);
    s.put16le(uint16_t(w));
    s.put16le(uint16_t(h));
    s.put8(0);
    s.put8(uint8_t(std::max(tableBits, 2)));
}

// The image data of a GIF with a code stream alone: the pixels go into a 1-row
// image of the given code size through the encoder, and giflib decodes them.
std::vector<uint8_t> gifOfIndexes(const std::vector<uint8_t>& indexes, int codeSize) {
    pix::MemorySink s;
    putGifStart(s, int(indexes.size()), 1, codeSize);
    pix::GifRleEncoder enc(s, std::max(codeSize, 2));
    enc.add(indexes.data(), indexes.size());
    enc.finish();
    s.put8(0x3B);
    return s.bytes();
}

}  // namespace

TEST(GifWriter, OneColourImageIsClearRunCodesEoi) {
    pix::Image img = makeImage(4, 2, [](int, int) { return 0xFF0000u; });
    img.params.bitsPerSample = 8;
    const std::vector<uint8_t> bytes = encode(pix::writeGif, img);

    std::vector<uint8_t> expected = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 2, 0, 0xF7, 0, 0};
    expected.insert(expected.end(), {0xFF, 0, 0});  // entry 0 red, the rest black
    expected.resize(expected.size() + 255 * 3, 0);
    expected.insert(expected.end(), {0x21, 0xF9, 0x04, 0x08, 0, 0, 0, 0});  // disposal 2, no transparency
    expected.insert(expected.end(), {0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0});
    // Code size 8; codes Clear 256, 0, 258, 259, 258, EOI 257 in 9 bits each.
    expected.insert(expected.end(), {8, 7, 0x00, 0x01, 0x08, 0x1C, 0x28, 0x30, 0x20, 0});
    expected.push_back(0x3B);  // no comment extension without comments
    EXPECT_EQ(bytes, expected);

    const GiflibImage g = decodeWithGiflib(bytes);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.raster, std::vector<uint8_t>(8, 0));
}

TEST(GifRleEncoder, AnyRunPatternDecodesWithGiflib) {
    std::mt19937 rng(7);
    for (int codeSize = 1; codeSize <= 8; ++codeSize) {
        const int colours = 1 << codeSize;
        for (int pattern = 0; pattern < 4; ++pattern) {
            std::vector<uint8_t> px;
            const size_t total = pattern == 3 ? 60000 : 20000;
            while (px.size() < total) {
                size_t run;
                switch (pattern) {
                    case 0: run = 1; break;                               // noise
                    case 1: run = 1 + rng() % 6; break;                   // short runs
                    case 2: run = 1 + rng() % 700; break;                 // long runs
                    default: run = rng() % 4 == 0 ? 30000 : 1 + rng() % 50;  // huge runs among short ones
                }
                const uint8_t v = uint8_t(rng() % std::min(colours, pattern == 1 ? 3 : 256));
                px.insert(px.end(), std::min(run, total - px.size()), v);
            }
            const GiflibImage g = decodeWithGiflib(gifOfIndexes(px, codeSize));
            ASSERT_TRUE(g.ok) << "code size " << codeSize << " pattern " << pattern;
            EXPECT_EQ(g.raster, px) << "code size " << codeSize << " pattern " << pattern;
        }
    }
}

// Every colour depth, with and without an alpha plane: header fields, palette
// and pixels as giflib reads them.
TEST(GifWriter, DepthsAndTransparencyDecodeWithGiflib) {
    struct Case {
        int bits, samples, colours, tableBits;
    };
    const Case cases[] = {
        {1, 1, 2, 1}, {4, 1, 10, 4}, {8, 1, 200, 8}, {8, 3, 200, 8},  // colordepth 1, 4, 8, 24
        {2, 1, 3, 2}, {16, 1, 50, 8},                                  // depths an input may carry
    };
    for (const Case& c : cases)
        for (bool alpha : {false, true}) {
            SCOPED_TRACE("bits " + std::to_string(c.bits) + " samples " + std::to_string(c.samples) +
                         (alpha ? " alpha" : ""));
            pix::Image img = withDepth(blockImage(97, 41, c.bits == 1 ? 2 : c.colours), c.bits, c.samples);
            if (c.bits == 1)  // red and yellow: red is the darker and becomes black
                img = withDepth(makeImage(97, 41, [](int x, int y) { return (x + y) % 3 ? 0xFF0000u : 0xFFFF00u; }), 1, 1);
            if (alpha) {
                img.alpha.assign(size_t(img.width) * img.height, 255);
                for (size_t i = 0; i < img.alpha.size(); i += 7) img.alpha[i] = uint8_t(i % 200);
            }
            const std::vector<uint8_t> bytes = encode(pix::writeGif, img);
            const GiflibImage g = decodeWithGiflib(bytes);
            ASSERT_TRUE(g.ok);
            // One bit leaves no room for a transparent entry, so two bits carry it.
            const int tableBits = c.bits == 1 && alpha ? 2 : c.tableBits;
            EXPECT_EQ(g.colourCount, 1 << tableBits);
            EXPECT_EQ(g.colourResolution, tableBits);
            ASSERT_TRUE(g.hasGcb);
            EXPECT_EQ(g.gcb.DisposalMode, 2);
            const int transparentIndex = (1 << tableBits) - 1;
            if (alpha) {
                EXPECT_EQ(g.gcb.TransparentColor, transparentIndex);
                EXPECT_EQ(rgbOf(g.palette[size_t(transparentIndex)]), 0u);
            } else {
                EXPECT_EQ(g.gcb.TransparentColor, NO_TRANSPARENT_COLOR);
            }
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    const size_t i = size_t(y) * img.width + x;
                    const uint8_t index = g.raster[i];
                    if (alpha && img.alpha[i] != 255) {
                        ASSERT_EQ(index, transparentIndex);
                        continue;
                    }
                    ASSERT_NE(int(index), alpha ? transparentIndex : -1);
                    const uint32_t want =
                        c.bits == 1 ? (pixelAt(img, x, y) == 0xFF0000u ? 0x000000u : 0xFFFFFFu) : pixelAt(img, x, y);
                    ASSERT_EQ(rgbOf(g.palette[index]), want) << x << "," << y;
                }
        }
}

TEST(GifWriter, PhotoAt256ColoursWithAlphaKeepsLastEntryTransparent) {
    pix::Image img = withDepth(photoImage(160, 120), 8, 1);
    img.alpha.assign(size_t(img.width) * img.height, 255);
    img.alpha[5] = 0;
    const GiflibImage g = decodeWithGiflib(encode(pix::writeGif, img));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.colourCount, 256);
    EXPECT_EQ(g.gcb.TransparentColor, 255);
    EXPECT_EQ(g.raster[5], 255);
    for (size_t i = 0; i < g.raster.size(); ++i) {
        if (i == 5) continue;
        ASSERT_LT(g.raster[i], 255) << i;
    }
}

TEST(GifWriter, InterlacedRowsAndCommentsReadBackInOtherDecoders) {
    PIXTEST_NEEDS_TOOLS("convert", "python3-PIL");
    TempDir dir;
    pix::Image img = withDepth(blockImage(30, 37, 12), 4, 1);
    img.params.gif.interlaced = true;
    img.params.gif.comments = {"first", std::string(300, 'x')};
    const std::vector<uint8_t> bytes = encode(pix::writeGif, img);
    const GiflibImage g = decodeWithGiflib(bytes);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.interlaced);
    ASSERT_FALSE(g.comments.empty());
    EXPECT_EQ(g.comments[0], "first");

    writeFile(dir / "i.gif", bytes);
    const PillowImage pil = decodeWithPillow(dir / "i.gif");
    ASSERT_TRUE(pil.ok) << pil.error;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* q = &pil.rgba[(size_t(y) * img.width + x) * 4];
            ASSERT_EQ(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2], pixelAt(img, x, y)) << x << "," << y;
        }
    const Rgb8 magick = decodeWithMagick(dir / "i.gif");
    ASSERT_EQ(magick.width, img.width);
    EXPECT_EQ(magick.rgb[3 * (36 * 30 + 29)], uint8_t(pixelAt(img, 29, 36) >> 16));
}

TEST(GifWriter, FullDiskIsAnError) {
    const pix::Image img = withDepth(photoImage(200, 200), 8, 1);
    FullDiskSink sink(1000);
    EXPECT_THROW(pix::writeGif(img, sink), pix::Error);
}

// A photo needs the box-splitting (16 colours) or neural (256) quantiser:
// every pixel must come back as the palette colour the quantiser gives it.
TEST(GifWriter, PhotoPixelsAreTheQuantisersColours) {
    for (int bits : {4, 8})
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (alpha ? " bits, alpha" : " bits"));
            pix::Image img = withDepth(photoImage(120, 90), bits, 1);
            if (alpha) img.alpha.assign(size_t(img.width) * img.height, 255);
            const pix::PaletteQuantiser q(img, alpha ? (1 << bits) - 1 : 1 << bits);
            const GiflibImage g = decodeWithGiflib(encode(pix::writeGif, img));
            ASSERT_TRUE(g.ok);
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    const uint32_t c = pixelAt(img, x, y);
                    const int want = q.lookup(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
                    const pix::RgbColour e = q.palette()[size_t(want)];
                    ASSERT_EQ(rgbOf(g.palette[g.raster[size_t(y) * img.width + x]]),
                              uint32_t(e.r) << 16 | uint32_t(e.g) << 8 | e.b);
                }
        }
}

// The code stream byte for byte against the reference streams of
// tests/data/make_gif_rle_streams.py, a second implementation of the
// encoder's rules in Python. The streams are long enough to fill and clear
// the table many times in every mode (single pixels, short, long and huge
// runs), so the moment of each Clear, the code widths and the packing are
// pinned.
namespace {

struct StreamCase {
    const char* name;
    int codeSize;  // the code size byte: 2 for 1-bit pixels
    const char* kind;
    size_t count;
    uint32_t seed;
};

// The script's pixel generator: a 32-bit LCG, values below 2^bits, runs
// whose lengths depend on the kind.
std::vector<uint8_t> referencePixels(const StreamCase& c) {
    const int bits = c.codeSize == 2 ? 1 : c.codeSize;
    const uint32_t mask = (1u << bits) - 1;
    uint32_t state = c.seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const std::string kind = c.kind;
    std::vector<uint8_t> px;
    while (px.size() < c.count) {
        const uint8_t v = uint8_t(next() & mask);
        size_t length = 1;
        if (kind == "short") {
            length = 1 + next() % 12;
        } else if (kind == "long") {
            length = 1 + next() % 3000;
        } else if (kind == "mixed") {
            const uint32_t r = next() % 100;
            length = 1 + (r < 3 ? next() % 20000 : next() % 6);
        } else if (kind == "huge") {
            length = px.empty() ? 8400000 : 1 + next() % 6;
        }
        px.insert(px.end(), length, v);
    }
    px.resize(c.count);
    return px;
}

// A GIF of 1000-pixel rows around a code stream (from after the code size byte).
std::vector<uint8_t> gifAroundStream(const std::vector<uint8_t>& stream, int codeSize, size_t pixels) {
    pix::MemorySink s;
    putGifStart(s, 1000, int(pixels / 1000), codeSize == 2 ? 1 : codeSize);
    s.write(stream.data(), stream.size());
    s.put8(0x3B);
    return s.bytes();
}

}  // namespace

TEST(GifRleEncoder, StreamsEqualTheReferenceBytes) {
    const StreamCase cases[] = {
        {"noise2", 2, "noise", 3000, 1},   {"short2", 2, "short", 20000, 2},  {"long2", 2, "long", 200000, 3},
        {"noise4", 4, "noise", 3000, 4},   {"short4", 4, "short", 30000, 5},  {"mixed4", 4, "mixed", 150000, 6},
        {"noise8", 8, "noise", 3000, 7},   {"short8", 8, "short", 40000, 8},  {"mixed8", 8, "mixed", 200000, 9},
        // A run past the most codes one run may use before the table is full.
        {"huge2", 2, "huge", 8450000, 10}, {"huge8", 8, "huge", 8450000, 11},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> expected = readFile(dataPath(std::string("gif_rle_") + c.name + ".bin"));
        const std::vector<uint8_t> px = referencePixels(c);
        pix::MemorySink s;
        pix::GifRleEncoder enc(s, c.codeSize);
        enc.add(px.data(), px.size());
        enc.finish();
        ASSERT_EQ(s.bytes().size(), expected.size());
        EXPECT_EQ(s.bytes(), expected);
        // The reference itself is a stream of these pixels for giflib.
        const GiflibImage g = decodeWithGiflib(gifAroundStream(expected, c.codeSize, c.count));
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.raster, px);
    }
}
