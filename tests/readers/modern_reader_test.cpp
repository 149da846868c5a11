// The HEIF, AVIF, WebP and JPEG XL readers against the decodes of each
// library's own command-line tool (tests/data/*_ref.png), their metadata,
// the warnings of files with more than one picture, and the choice of reader
// by a file's content.
#include <gtest/gtest.h>
#include <png.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/library_readers_support.h"
#include "image/error.h"
#include "support/reader_compare_support.h"

using namespace pixtest;

namespace {

// A reference PNG's samples as stored (16-bit ones unscaled), with its
// channel count.
struct RawPng {
    int width = 0, height = 0, channels = 0, depth = 0;
    std::vector<uint32_t> samples;
};

struct PngBytes {
    std::vector<uint8_t> data;
    size_t pos = 0;
};

void readFromBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (n > src->data.size() - src->pos) png_error(png, "unexpected end of file");
    std::copy_n(src->data.begin() + std::ptrdiff_t(src->pos), n, out);
    src->pos += n;
}

// Fills out from the PNG in src; false when libpng refused it. Holds only
// plain values beside the jump buffer.
bool decodeRawPng(PngBytes& src, png_structp png, png_infop info, RawPng& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &src, readFromBytes);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    out.channels = png_get_channels(png, info);
    out.depth = png_get_bit_depth(png, info);
    return true;
}

RawPng readRawPng(const std::string& path) {
    PngBytes src{readFile(path)};
    RawPng out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (decodeRawPng(src, png, info, out)) {
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < out.height; ++y)
            for (int i = 0; i < out.width * out.channels; ++i)
                out.samples.push_back(out.depth == 16 ? uint32_t(rows[y][2 * i]) << 8 | rows[y][2 * i + 1]
                                                      : rows[y][i]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// How a reference's samples become the 8-bit values the reader must give.
enum class Deep {
    None,       // 8-bit reference: the same values
    Shifted,    // heif-convert: the file's n-bit samples shifted up to 16 bits
    Sixteen,    // djxl: 16-bit samples of a 16-bit file
};

uint8_t expected8(uint32_t v, Deep deep, int fileBits) {
    if (deep == Deep::None) return uint8_t(v);
    const uint32_t max = (uint32_t(1) << fileBits) - 1;
    const uint32_t sample = deep == Deep::Shifted ? v >> (16 - fileBits) : v;
    return uint8_t((sample * 255 + max / 2) / max);
}

struct DecodeRow {
    const char* file;
    pix::ReadFn read;
    Deep deep;
    int fileBits, samplesPerPixel;
};

TEST(ModernReaders, DecodeAsTheirOwnLibrarysToolDecodes) {
    const DecodeRow rows[] = {
        {"heif_rgb.heic", pix::readHeif, Deep::None, 8, 3},
        {"heif_rgba.heic", pix::readHeif, Deep::None, 8, 4},
        {"heif_10bit.heic", pix::readHeif, Deep::Shifted, 10, 3},
        {"avif_rgb.avif", pix::readHeif, Deep::None, 8, 3},
        {"avif_rgba.avif", pix::readHeif, Deep::None, 8, 4},
        {"avif_10bit.avif", pix::readHeif, Deep::Shifted, 10, 3},
        {"avif_12bit.avif", pix::readHeif, Deep::Shifted, 12, 3},
        // libheif 1.15 states chroma bits for a 4:0:0 file too: it reads as three samples.
        {"avif_gray.avif", pix::readHeif, Deep::None, 8, 3},
        {"webp_lossy.webp", pix::readWebp, Deep::None, 8, 3},
        {"webp_lossy_rgba.webp", pix::readWebp, Deep::None, 8, 4},
        {"webp_lossless_rgba.webp", pix::readWebp, Deep::None, 8, 4},
        {"jxl_lossy.jxl", pix::readJxl, Deep::None, 8, 3},
        {"jxl_lossless_rgba.jxl", pix::readJxl, Deep::None, 8, 4},
        {"jxl_16bit.jxl", pix::readJxl, Deep::Sixteen, 16, 3},
        {"jxl_gray.jxl", pix::readJxl, Deep::None, 8, 1},
        // The decoder turns the picture as the code stream says: 16 x 24.
        {"jxl_orientation6.jxl", pix::readJxl, Deep::None, 8, 3},
    };
    for (const DecodeRow& row : rows) {
        SCOPED_TRACE(row.file);
        const pix::Image img = readFixture(row.read, row.file);
        const std::string stem = std::string(row.file).substr(0, std::string(row.file).find('.'));
        const RawPng ref = readRawPng(dataPath(stem + "_ref.png"));
        ASSERT_EQ(img.width, ref.width);
        ASSERT_EQ(img.height, ref.height);
        EXPECT_EQ(img.params.bitsPerSample, row.fileBits);
        EXPECT_EQ(img.params.samplesPerPixel, row.samplesPerPixel);
        const bool refAlpha = ref.channels == 2 || ref.channels == 4;
        EXPECT_EQ(img.hasAlpha(), refAlpha);
        int worst = 0, worstAlpha = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const uint32_t* s = ref.samples.data() + (size_t(y) * ref.width + x) * ref.channels;
                const bool gray = ref.channels <= 2;
                const uint8_t r = expected8(s[0], row.deep, row.fileBits);
                const uint8_t g = expected8(s[gray ? 0 : 1], row.deep, row.fileBits);
                const uint8_t b = expected8(s[gray ? 0 : 2], row.deep, row.fileBits);
                const uint8_t* p = img.row(y) + 3 * x;
                worst = std::max({worst, std::abs(p[2] - r), std::abs(p[1] - g), std::abs(p[0] - b)});
                if (refAlpha)
                    worstAlpha = std::max(worstAlpha, std::abs(img.alpha[size_t(y) * img.width + x] -
                                                               expected8(s[ref.channels - 1], row.deep, row.fileBits)));
            }
        EXPECT_EQ(worst, 0);
        EXPECT_EQ(worstAlpha, 0);
    }
}

// Rounding, not truncation: a 10-bit sample just below a level's half way
// must go up. The fixture has such samples, or this row shows nothing.
TEST(ModernReaders, DeepSamplesAreRoundedNotCut) {
    const RawPng ref = readRawPng(dataPath("heif_10bit_ref.png"));
    const pix::Image img = readFixture(pix::readHeif, "heif_10bit.heic");
    size_t roundedUp = 0;
    for (size_t i = 0; i < ref.samples.size(); ++i) {
        const uint32_t v10 = ref.samples[i] >> 6;
        const uint8_t got = img.pixels[(i / 3) * 3 + (2 - i % 3)];
        if (got != (v10 * 255) / 1023) ++roundedUp;  // truncation would give this
    }
    EXPECT_GT(roundedUp, ref.samples.size() / 4);
}

// An animation's first frame is the first picture libwebp's own animation
// decoder gives: the same alpha, and the same colour wherever it shows.
TEST(ModernReaders, AnimatedWebpGivesItsFirstPictureAsLibwebpComposesIt) {
    for (const char* file : {"webp_three_frames.webp", "webp_offset_frame.webp"}) {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> bytes = readFile(dataPath(file));
        const WebPData data{bytes.data(), bytes.size()};
        WebPAnimDecoderOptions options;
        ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
        options.color_mode = MODE_BGRA;
        WebPAnimDecoder* anim = WebPAnimDecoderNew(&data, &options);
        ASSERT_NE(anim, nullptr);
        WebPAnimInfo info;
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        ASSERT_TRUE(WebPAnimDecoderGetInfo(anim, &info));
        ASSERT_TRUE(WebPAnimDecoderGetNext(anim, &canvas, &timestamp));
        const pix::Image img = readFixture(pix::readWebp, file);
        ASSERT_EQ(uint32_t(img.width), info.canvas_width);
        ASSERT_EQ(uint32_t(img.height), info.canvas_height);
        int alphaDiffs = 0, colourDiffs = 0, clear = 0;
        for (size_t i = 0; i < size_t(img.width) * img.height; ++i) {
            const uint8_t* c = canvas + 4 * i;
            const uint8_t alpha = img.hasAlpha() ? img.alpha[i] : 255;
            alphaDiffs += alpha != c[3];
            clear += c[3] == 0;
            if (c[3] > 0) colourDiffs += std::memcmp(img.pixels.data() + 3 * i, c, 3) != 0;
        }
        WebPAnimDecoderDelete(anim);
        EXPECT_EQ(alphaDiffs, 0);
        EXPECT_EQ(colourDiffs, 0);
        EXPECT_EQ(img.hasAlpha(), clear > 0);
    }
}

TEST(ModernReaders, KeepTheirMetadataInTheJpegReadersForm) {
    const struct {
        const char* file;
        pix::ReadFn read;
        bool turnedByDecoder;
    } rows[] = {
        {"heif_exif.heic", pix::readHeif, true},
        {"webp_exif.webp", pix::readWebp, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const pix::Image img = readFixture(row.read, row.file);
        const std::vector<uint8_t>& exif = img.params.exif;
        ASSERT_GE(exif.size(), 8u);
        // From the TIFF header on, as the JPEG reader keeps it.
        const std::string head(exif.begin(), exif.begin() + 4);
        EXPECT_TRUE(head == std::string("MM\0*", 4) || head == std::string("II*\0", 4));
        EXPECT_NE(std::string(exif.begin(), exif.end()).find("Heif Fixture"), std::string::npos);
        EXPECT_NE(std::string(img.params.xmp.begin(), img.params.xmp.end()).find("Fixture title"), std::string::npos);
        EXPECT_EQ(img.params.orientationApplied, row.turnedByDecoder);
    }
    // The fixture's source states gamma 1/2.2 (ImageMagick's gAMA), not the
    // sRGB curve: the decoded pixels are described by a profile of their own.
    const pix::Image jxl = readFixture(pix::readJxl, "jxl_lossy.jxl");
    EXPECT_TRUE(jxl.params.orientationApplied);
    ASSERT_GT(jxl.params.iccProfile.size(), 40u);
    EXPECT_EQ(std::string(jxl.params.iccProfile.begin() + 36, jxl.params.iccProfile.begin() + 40), "acsp");
}

// Through the load, as the run reads files: the warning names what was
// dropped, and the picture is the first one.
TEST(ModernReaders, FilesWithMorePicturesWarnThatTheRestIsDropped) {
    const struct {
        const char* file;
        const char* warning;
        uint32_t firstPixel;  // 0xRRGGBB at (0, 0)
    } rows[] = {
        {"webp_three_frames.webp", "animation: first frame of 3 taken; 2 frames dropped", 0},
        {"heif_two_images.heic", "primary image of 2 taken; 1 other image dropped", 0x000080},
        {"jxl_two_frames.jxl", "animation: first frame of 2 taken; 1 frame dropped", 0x000080},
        {"gif_two_frames.gif", "animation: first frame of 2 taken; 1 frame dropped", 0x000080},
        {"tiff_two_pages.tif", "first page of 2 taken; 1 page dropped", 0x008000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        pix::Image img;
        ASSERT_TRUE(pix::loadImage(dataPath(row.file), img));
        EXPECT_EQ(img.warnings, std::vector<std::string>{row.warning});
        if (row.firstPixel) {
            const uint32_t got = rgbAt(img, 0, 0);
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int(got >> shift & 255), int(row.firstPixel >> shift & 255), 3);
        }
    }
    pix::Image img;
    ASSERT_TRUE(pix::loadImage(dataPath("webp_lossy.webp"), img));
    EXPECT_TRUE(img.warnings.empty());
}

TEST(ModernReaders, ContentDecidesWhenItIsPlainlyAnotherFormat) {
    TempDir dir;
    const struct {
        const char* fixture;
        const char* savedAs;
        const char* warning;  // "" for none
    } rows[] = {
        {"webp_lossy.webp", "photo.jpg", "its content is WebP, not JPEG as its extension says; read as WebP"},
        {"png_rgb8.png", "photo.tif", "its content is PNG, not TIFF as its extension says; read as PNG"},
        {"heif_rgb.heic", "photo.png", "its content is HEIF, not PNG as its extension says; read as HEIF"},
        {"jxl_lossy.jxl", "photo.webp", "its content is JPEG XL, not WebP as its extension says; read as JPEG XL"},
        // The same reader takes both: no warning.
        {"avif_rgb.avif", "photo.heic", ""},
        {"jp2_rgb.jp2", "photo.j2k", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.savedAs);
        const std::string path = dir / row.savedAs;
        writeFile(path, readFile(dataPath(row.fixture)));
        pix::Image img;
        ASSERT_TRUE(pix::loadImage(path, img));
        const std::vector<std::string> expected =
            *row.warning ? std::vector<std::string>{row.warning} : std::vector<std::string>{};
        EXPECT_EQ(img.warnings, expected);
        pix::Image direct;
        ASSERT_TRUE(pix::loadImage(dataPath(row.fixture), direct));
        EXPECT_EQ(img.pixels, direct.pixels);
        pix::ImageProbe probe;
        ASSERT_TRUE(pix::probeImage(path, probe));
        EXPECT_EQ(probe.width, direct.width);
    }
    // Content no format knows stays with the extension's reader and its error.
    const std::string damaged = dir / "damaged.jpg";
    writeFile(damaged, std::string("not an image at all, just text"));
    pix::Image img;
    try {
        pix::loadImage(damaged, img);
        ADD_FAILURE() << "no error";
    } catch (const pix::Error& e) {
        EXPECT_NE(std::string(e.what()).find("JPEG"), std::string::npos) << e.what();
    }
}

TEST(ModernReaders, ProbesStateSizeAndAlpha) {
    const struct {
        const char* file;
        int64_t width, height;
        bool alpha;
        bool decoderHoldsMore;  // false: decoded straight into the raster
    } rows[] = {
        {"heif_rgba.heic", 24, 16, true, true},          {"avif_rgb.avif", 24, 16, false, true},
        {"webp_lossy.webp", 24, 16, false, false},       {"webp_lossy_rgba.webp", 24, 16, true, true},
        {"webp_three_frames.webp", 24, 16, true, true},  {"jxl_lossless_rgba.jxl", 24, 16, true, true},
        {"jxl_gray.jxl", 24, 16, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        pix::ImageProbe probe;
        ASSERT_TRUE(pix::probeImage(dataPath(row.file), probe));
        EXPECT_EQ(probe.width, row.width);
        EXPECT_EQ(probe.height, row.height);
        EXPECT_EQ(probe.alpha, row.alpha);
        EXPECT_EQ(probe.decoderBytes > 0, row.decoderHoldsMore);
    }
}

TEST(ModernReaders, DamagedFilesFailWithAnError) {
    const struct {
        const char* file;
        pix::ReadFn read;
    } rows[] = {{"heif_rgb.heic", pix::readHeif},
                {"webp_lossy.webp", pix::readWebp},
                {"jxl_lossy.jxl", pix::readJxl},
                {"avif_rgba.avif", pix::readHeif}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        expectEveryPrefixSafe(row.read, row.file);
        // A cut file fails, says its data end early, or lost nothing of the
        // picture: never a partial picture passed off as whole (a run would
        // write it and could delete the input).
        const std::vector<uint8_t> bytes = readFile(dataPath(row.file));
        pix::Image whole;
        row.read(bytes.data(), bytes.size(), whole);
        for (size_t n = 0; n < bytes.size(); ++n) {
            pix::Image img;
            try {
                row.read(bytes.data(), n, img);
            } catch (const pix::Error&) {
                continue;
            }
            if (img.dataEndedEarly) continue;
            EXPECT_TRUE(img.pixels == whole.pixels && img.alpha == whole.alpha) << "cut at " << n << " of " << bytes.size();
        }
    }
}

}  // namespace
