// The PNG writer: colour types per depth, the transparent palette, chunks and
// libpng errors, checked with libpng's own reader, pngcheck and Pillow.
#include <png.h>
#include <gtest/gtest.h>

#include "image/error.h"
#include "support/test_support.h"
#include "support/writer_support.h"
#include "writers/writers.h"

using namespace pixtest;

namespace {

// PNG stores integers big-endian.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// libpng's simplified reader: every pixel as RGBA.
std::vector<uint8_t> readRgba(const std::vector<uint8_t>& bytes, int& w, int& h) {
    // The simplified read API needs a zeroed png_image with its version set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On any failure an empty vector is returned and w and h stay as the caller set them. The
    // callers set them to 0, so their size checks fail.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so the format must be set before this line. At RGBA it
    // gives 4 bytes per pixel.
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed stride. There is no background and no colour
    // map.
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
    w = int(image.width);
    h = int(image.height);
    return px;
}

// The bytes of a chunk's data, empty when the file has no such chunk.
std::vector<uint8_t> chunk(const std::vector<uint8_t>& b, const char* type) {
    // The walk starts after the 8-byte signature. Each chunk takes 4 length bytes, 4 type bytes,
    // the data and a 4-byte CRC, so the next chunk is 12 + len on. The first chunk of the given
    // type wins.
    size_t at = 8;
    while (at + 12 <= b.size()) {
        const uint32_t len = be32(b, at);
        if (std::equal(type, type + 4, b.begin() + long(at) + 4))
            return std::vector<uint8_t>(b.begin() + long(at) + 8, b.begin() + long(at) + 8 + len);
        at += 12 + len;
    }
    return {};
}

std::string pngcheck(const std::string& path) {
    std::string out;
    const int rc = run("pngcheck -vt '" + path + "' 2>&1", &out);
    // A non-zero exit is marked with a "FAILED: " prefix in front of pngcheck's output.
    return rc == 0 ? out : "FAILED: " + out;
}

}  // namespace

TEST(PngWriter, DepthsAndAlphaDecodeWithLibpngPngcheckAndPillow) {
    PIXTEST_NEEDS_TOOLS("pngcheck", "python3-PIL");
    struct Case {
        const char* name;
        int bits, samples;
        int content;  // 0 colour blocks, 1 gray, 2 photo, 3 two colours
        bool alpha;
        // These are the expected IHDR bit depth and colour type: 0 gray, 2 RGB, 3 palette, 6 RGBA.
        int depth, type;
    };
    const Case cases[] = {
        {"colordepth 1", 1, 1, 3, false, 1, 0},
        {"colordepth 4, colour", 4, 1, 0, false, 8, 3},
        {"colordepth 4, gray", 4, 1, 1, false, 8, 0},
        {"colordepth 8, colour", 8, 1, 0, false, 8, 3},
        {"colordepth 8, gray", 8, 1, 1, false, 8, 0},
        {"colordepth 8, alpha", 8, 1, 0, true, 8, 3},
        {"colordepth 24", 8, 3, 2, false, 8, 2},
        {"colordepth 24, alpha", 8, 3, 2, true, 8, 6},
        {"16-bit gray input", 16, 1, 1, false, 8, 0},
        {"1-bit input with alpha", 1, 1, 3, true, 1, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pix::Image img = c.content == 0   ? blockImage(45, 31, 60)
                         : c.content == 1 ? makeImage(45, 31, [](int x, int y) { return 0x010101u * uint32_t((x * 5 + y) & 255); })
                         : c.content == 2 ? photoImage(45, 31)
                                          : makeImage(45, 31, [](int x, int y) { return (x + y) % 4 ? 0xFF00FFu : 0x0000FFu; });
        img = withDepth(img, c.bits, c.samples);
        if (c.alpha) {
            img.alpha.assign(size_t(img.width) * img.height, 255);
            // Every third pixel gets alpha i mod 256, and the rest stay opaque. A remainder of 255
            // is mapped to 0, so those pixels are never opaque. For example, i = 255 gives alpha
            // 0.
            for (size_t i = 0; i < img.alpha.size(); i += 3) img.alpha[i] = uint8_t(i % 256 == 255 ? 0 : i % 256);
        }
        img.params.png.backgroundColour = {0x11, 0x22, 0x33};
        const std::vector<uint8_t> b = encode(pix::writePng, img);
        ASSERT_GT(b.size(), 33u);
        // After the 8-byte signature and the IHDR length and type, width and height fill bytes
        // 16–23. Bit depth is byte 24, colour type 25 and interlace method 28.
        EXPECT_EQ(b[24], c.depth);
        EXPECT_EQ(b[25], c.type);
        EXPECT_EQ(b[28], 0);  // not interlaced
        const std::vector<uint8_t> phys = chunk(b, "pHYs");
        ASSERT_EQ(phys.size(), 9u);
        // 11811 pixels per metre is 300 dpi (300 / 0.0254 ≈ 11811), the value used when no DPI is
        // given. Unit byte 1 means metres.
        EXPECT_EQ(be32(phys, 0), 11811u);
        EXPECT_EQ(phys[8], 1);
        if (c.type == 3) {
            const std::vector<uint8_t> plte = chunk(b, "PLTE");
            const std::vector<uint8_t> trns = chunk(b, "tRNS");
            if (c.alpha) {
                // Entry 0 is the background colour and fully transparent.
                EXPECT_EQ(plte.size(), 3u * 61);
                EXPECT_EQ(std::vector<uint8_t>(plte.begin(), plte.begin() + 3), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
                EXPECT_EQ(trns, std::vector<uint8_t>{0});
                EXPECT_EQ(chunk(b, "bKGD"), std::vector<uint8_t>{0});
            } else {
                // Without alpha the palette is written at its full 256 entries.
                EXPECT_EQ(plte.size(), 3u * 256);
                EXPECT_TRUE(trns.empty());
            }
        }

        int w = 0, h = 0;
        const std::vector<uint8_t> px = readRgba(b, w, h);
        ASSERT_EQ(w, 45);
        ASSERT_EQ(h, 31);
        const std::string path = dir / "t.png";
        writeFile(path, b);
        const std::string check = pngcheck(path);
        EXPECT_EQ(check.find("FAILED"), std::string::npos) << check;
        EXPECT_NE(check.find("No errors"), std::string::npos) << check;
        const PillowImage pil = decodeWithPillow(path);
        ASSERT_TRUE(pil.ok) << pil.error;
        // Pillow must decode the file to the same RGBA bytes as libpng.
        EXPECT_EQ(pil.rgba, px);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const uint8_t* q = &px[4 * i];
                const uint32_t got = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
                uint32_t want = pixelAt(img, x, y);
                // In the 1-bit case the two colours become black and white.
                if (c.bits == 1) want = want == 0x0000FFu ? 0u : 0xFFFFFFu;  // blue is the darker colour
                // Gray files (type 0) carry no alpha, so the 1-bit case with alpha stays opaque.
                // In palette files any pixel with alpha below 255 becomes the transparent entry 0,
                // while RGBA files keep alpha exactly.
                const bool seeThrough = c.alpha && c.type != 0 && img.alpha[i] != 255;
                if (c.type == 6) {
                    ASSERT_EQ(q[3], img.alpha[i]);
                    ASSERT_EQ(got, want);
                } else if (seeThrough) {
                    ASSERT_EQ(q[3], 0) << x << "," << y;
                } else {
                    ASSERT_EQ(q[3], 255);
                    ASSERT_EQ(got, want) << x << "," << y;
                }
            }
    }
}

TEST(PngWriter, ChunksInterlaceFilterAndText) {
    PIXTEST_NEEDS_TOOLS("pngcheck");
    TempDir dir;
    pix::Image img = withDepth(photoImage(50, 40), 8, 3);
    img.params.png.interlaced = true;
    img.params.png.filter = pix::PngFilterKind::Paeth;
    img.params.png.compressionLevel = 9;
    img.params.horizontalDpi = 72;
    img.params.verticalDpi = 96;
    img.params.png.backgroundColour = {0xFF, 0x80, 0x01};
    img.params.png.textKeys = {"Title", "Author"};
    img.params.png.textValues = {"A photo", "Pixmarsh"};
    const std::vector<uint8_t> b = encode(pix::writePng, img);
    // Interlace method 1 is Adam7.
    EXPECT_EQ(b[28], 1);
    const std::vector<uint8_t> phys = chunk(b, "pHYs");
    // 72 dpi gives 72 / 0.0254 ≈ 2834.6, rounded to 2835. 96 dpi gives ≈ 3779.5, rounded to 3780.
    // Each axis is stored separately.
    EXPECT_EQ(be32(phys, 0), 2835u);
    EXPECT_EQ(be32(phys, 4), 3780u);
    // An RGB background is three 16-bit big-endian samples, with each 8-bit value in the low byte.
    EXPECT_EQ(chunk(b, "bKGD"), (std::vector<uint8_t>{0, 0xFF, 0, 0x80, 0, 0x01}));
    const std::string path = dir / "i.png";
    writeFile(path, b);
    const std::string check = pngcheck(path);
    EXPECT_NE(check.find("No errors"), std::string::npos) << check;
    EXPECT_NE(check.find("keyword: Title"), std::string::npos) << check;
    EXPECT_NE(check.find("Pixmarsh"), std::string::npos) << check;
    EXPECT_NE(check.find("interlaced"), std::string::npos) << check;
    int w = 0, h = 0;
    const std::vector<uint8_t> px = readRgba(b, w, h);
    ASSERT_EQ(w, 50);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const uint8_t* q = &px[4 * (size_t(y) * 50 + x)];
            // The image is lossless RGB, so interlacing and filtering must leave every pixel
            // exact.
            ASSERT_EQ(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2], pixelAt(img, x, y));
        }
}

TEST(PngWriter, LibraryErrorsAreErrorOnCreatingPng) {
    pix::Image img = withDepth(photoImage(20, 20), 8, 3);
    // Levels outside zlib's 0–9 must fail, and the library's error must surface with this fixed
    // message.
    for (int level : {-1, 10, 100}) {
        img.params.png.compressionLevel = level;
        try {
            encode(pix::writePng, img);
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const pix::Error& e) {
            EXPECT_STREQ(e.what(), "Error on creating PNG");
        }
    }
    // A keyword libpng refuses reaches the library's error function.
    img.params.png.compressionLevel = 3;
    // An empty text keyword must be refused and reported with the same message.
    img.params.png.textKeys = {""};
    img.params.png.textValues = {"value"};
    try {
        encode(pix::writePng, img);
        ADD_FAILURE() << "empty keyword accepted";
    } catch (const pix::Error& e) {
        EXPECT_STREQ(e.what(), "Error on creating PNG");
    }
}

TEST(PngWriter, FullDiskIsAnErrorAndLeavesNoFile) {
    const pix::Image img = withDepth(photoImage(300, 300), 8, 3);
    // The sink's "No space left" message must reach the caller unchanged.
    FullDiskSink sink(2000);
    try {
        pix::writePng(img, sink);
        ADD_FAILURE() << "short write accepted";
    } catch (const pix::Error& e) {
        EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos) << e.what();
    }

    TempDir dir;
    const std::string mnt = dir / "tiny";
    const TinyDisk disk(mnt);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    // The multiplicative hash gives high-entropy pixels. Level 0 stores the data uncompressed, so
    // the file carries at least 400 × 400 × 3 = 480,000 pixel bytes.
    pix::Image noisy = withDepth(makeImage(400, 400, [](int x, int y) { return uint32_t(x * 2654435761u ^ y * 40503u); }), 8, 3);
    noisy.params.png.compressionLevel = 0;
    std::string message;
    try {
        // The saveImage error message must name the file.
        pix::saveImage(noisy, mnt + "/big.png");
    } catch (const pix::Error& e) {
        message = e.what();
    }
    std::string listing;
    run("ls -A '" + mnt + "'", &listing);
    EXPECT_NE(message.find("big.png"), std::string::npos) << message;
    // An empty listing from ls -A shows that no partial file was left behind.
    EXPECT_EQ(listing, "");
}
