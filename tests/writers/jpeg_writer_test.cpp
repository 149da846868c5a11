// The JPEG writer's settings, checked with libjpeg's tools and ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>

#include <jpeglib.h>

#include "image/error.h"
#include "image/sink.h"
#include "readers/readers.h"
#include "support/test_support.h"
#include "support/writer_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;

namespace {
// Runs ImageMagick's identify with the format string and the path each inside single quotes, and
// returns what it printed. The exit status is discarded, so a failed run shows up only when the
// caller compares the returned text.
std::string identify(const std::string& format, const std::string& path) {
    std::string out;
    pixtest::run("/usr/bin/identify -format '" + format + "' '" + path + "'", &out);
    return out;
}
}  // namespace

// One image is saved three times, and each save changes only some settings. The DPI values and the
// clamped quality stay in effect for the later saves.
TEST(JpegWriter, SettingsReachTheFile) {
    PIXTEST_NEEDS_TOOLS("identify");
    TempDir dir;
    Image img = pixtest::photoImage(96, 64);
    img.params.jpeg.quality = 60;
    img.params.horizontalDpi = 150;
    img.params.verticalDpi = 0;  // 0 is written as 300
    img.params.jpeg.progressive = true;
    ASSERT_TRUE(saveImage(img, dir / "a.jpg"));
    // A progressive file reports interlace "JPEG". With no chroma setting the sampling is 2x2 for
    // luma and 1x1 for both chroma components. The vertical DPI of 0 reads back as 300.
    EXPECT_EQ(identify("%Q %x %y %[interlace] %[jpeg:sampling-factor]", dir / "a.jpg"), "60 150 300 JPEG 2x2,1x1,1x1");
    img.params.jpeg.progressive = false;
    img.params.jpeg.chroma = JpegChromaKind::S1x1;
    img.params.jpeg.quality = 250;  // the library holds quality to its range
    ASSERT_TRUE(saveImage(img, dir / "b.jpg"));
    // The quality of 250 comes back as 100, and the file is now baseline ("None").
    EXPECT_EQ(identify("%Q %[interlace] %[jpeg:sampling-factor]", dir / "b.jpg"), "100 None 1x1,1x1,1x1");
    img.params.jpeg.chroma = JpegChromaKind::S2x1;
    ASSERT_TRUE(saveImage(img, dir / "c.jpg"));
    EXPECT_EQ(identify("%[jpeg:sampling-factor]", dir / "c.jpg"), "2x1,1x1,1x1");
}

// djpeg decodes both files and md5sum hashes the PNM output. Equal hash lines mean the two files
// decode to byte-identical pixels.
TEST(JpegWriter, PixelsMatchTheReferenceEncoder) {
    PIXTEST_NEEDS_TOOLS("cjpeg", "djpeg");
    // Same settings as cjpeg's defaults at quality 85: both decode to the same pixels.
    TempDir dir;
    Image img = pixtest::photoImage(120, 80);
    img.params.jpeg.quality = 85;
    img.params.horizontalDpi = img.params.verticalDpi = 72;
    ASSERT_TRUE(saveImage(img, dir / "ours.jpg"));
    // cjpeg is given the same pixels as a PPM file, so only the encoders differ.
    pixtest::writePpm(img, dir / "in.ppm");
    // cjpeg's stderr is discarded, and its exit status must be 0.
    ASSERT_EQ(pixtest::run("cjpeg -quality 85 -outfile '" + (dir / "ref.jpg") + "' '" + (dir / "in.ppm") + "' 2>/dev/null"), 0);
    std::string a, b;
    pixtest::run("djpeg -pnm '" + (dir / "ours.jpg") + "' | md5sum", &a);
    pixtest::run("djpeg -pnm '" + (dir / "ref.jpg") + "' | md5sum", &b);
    EXPECT_EQ(a, b);
}

// Three markers go in: COM, APP14 and APP1. Exactly two come back, in their original order, so
// APP14 was dropped and nothing else was added to the list.
TEST(JpegWriter, MarkersAreCarriedOverButNotAdobe) {
    PIXTEST_NEEDS_TOOLS("identify");
    TempDir dir;
    Image img = pixtest::photoImage(16, 16);
    img.params.jpeg.markers.push_back({JPEG_COM, {'h', 'i'}});
    img.params.jpeg.markers.push_back({JPEG_APP0 + 14, {'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0}});
    img.params.jpeg.markers.push_back({JPEG_APP0 + 1, {'E', 'x', 'i', 'f', 0, 0}});
    ASSERT_TRUE(saveImage(img, dir / "m.jpg"));
    Image back;
    ASSERT_TRUE(loadImage(dir / "m.jpg", back));
    ASSERT_EQ(back.params.jpeg.markers.size(), 2u);
    EXPECT_EQ(back.params.jpeg.markers[0].code, JPEG_COM);
    EXPECT_EQ(back.params.jpeg.markers[1].code, JPEG_APP0 + 1);
    // %c prints the COM text, so the comment payload survives as written.
    EXPECT_EQ(identify("%c", dir / "m.jpg"), "hi");
}

TEST(JpegWriter, ShortWriteIsAnError) {
    // A sink that fails after some bytes, as a full disk does.
    struct FullSink : MemorySink {
        void write(const void* d, size_t n) override {
            // The write that would pass byte 1000 throws before any of its bytes are stored. For
            // example, a 200-byte write at offset 900 throws.
            if (tell() + n > 1000) throw Error("Cannot write file \"x\". No space left on device");
            MemorySink::write(d, n);
        }
    } sink;
    Image img = pixtest::photoImage(200, 200);
    try {
        writeJpeg(img, sink);
        // This is reached only if writeJpeg returns normally despite the failing sink.
        FAIL();
    } catch (const Error& e) {
        // The sink's message must survive the trip out through the encoder.
        EXPECT_NE(std::string(e.what()).find("No space left"), std::string::npos);
    }
}

namespace markerorder {

using namespace pixtest;

// Marker codes in file order up to the first scan.
std::vector<int> markers(const std::vector<uint8_t>& b) {
    std::vector<int> out;
    // The scan starts at offset 2, after the 2-byte SOI, so SOI itself never appears in the
    // result.
    size_t at = 2;
    // The scan stops when a byte is not a marker prefix or fewer than 4 bytes remain. This keeps
    // the length read in bounds.
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        out.push_back(b[at + 1]);
        // Entropy-coded data follows SOS (0xDA), so the walk ends there.
        if (b[at + 1] == 0xDA) break;
        // The big-endian segment length counts its own two bytes but not the marker, hence the
        // extra 2. For example, a 16-byte JFIF APP0 segment at offset 2 puts the next marker at
        // 20.
        at += 2 + size_t(b[at + 2] << 8 | b[at + 3]);
    }
    return out;
}

}  // namespace markerorder

TEST(JpegWriter, MarkerOrderOptimisedAndGray) {
    PIXTEST_NEEDS_TOOLS("djpeg", "identify");
    using namespace pixtest;
    using markerorder::markers;
    TempDir dir;
    pix::Image img = photoImage(64, 48);
    pix::EncodingParams& p = img.params;
    p.jpeg.quality = 90;
    p.jpeg.progressive = true;
    p.jpeg.optimalHuffman = true;
    p.jpeg.chroma = pix::JpegChromaKind::S1x1;
    p.horizontalDpi = 72;
    p.verticalDpi = 96;
    p.jpeg.markers = {{JPEG_COM, {'h', 'i'}}, {JPEG_APP0 + 14, {'A', 'd', 'o', 'b', 'e'}}, {JPEG_APP0 + 1, {'x'}}};
    const std::vector<uint8_t> b = encode(pix::writeJpeg, img);
    const std::vector<int> m = markers(b);
    // SOI, JFIF APP0, then the carried markers without APP14, in order.
    ASSERT_GE(m.size(), 4u);
    // The expected order is JFIF APP0 (0xE0), then COM (0xFE) and APP1 (0xE1) in the order they
    // were supplied.
    EXPECT_EQ(m[0], 0xE0);
    EXPECT_EQ(m[1], 0xFE);
    EXPECT_EQ(m[2], 0xE1);
    // 0xEE is APP14, which must not appear.
    EXPECT_EQ(std::count(m.begin(), m.end(), 0xEE), 0);
    // 0xC2 is SOF2, the progressive frame header, and it must appear once.
    EXPECT_EQ(std::count(m.begin(), m.end(), 0xC2), 1);  // progressive frame
    writeFile(dir / "s.jpg", b);
    EXPECT_EQ(identify("%[jpeg:sampling-factor] %x %y %Q %[interlace]", dir / "s.jpg"), "1x1,1x1,1x1 72 96 90 JPEG");
    // A zero exit from djpeg shows that the progressive file with optimised Huffman tables
    // decodes.
    EXPECT_EQ(run("djpeg -fast '" + dir / "s.jpg" + "' > /dev/null 2>&1"), 0);

    // Defaults: baseline, 2x2 sampling, 300 dpi when a resolution is 0.
    pix::Image plain = photoImage(32, 32);
    // Only the horizontal resolution is set to 0, and both axes read back as 300. Quality 80 is
    // the writer's own default.
    plain.params.horizontalDpi = 0;
    writeFile(dir / "d.jpg", encode(pix::writeJpeg, plain));
    EXPECT_EQ(identify("%[jpeg:sampling-factor] %x %y %Q %[interlace]", dir / "d.jpg"), "2x2,1x1,1x1 300 300 80 None");

    // Gray colour space: one component.
    pix::Image gray = photoImage(32, 32);
    gray.params.jpeg.colourSpace = pix::JpegColourSpaceKind::Gray;
    writeFile(dir / "g.jpg", encode(pix::writeJpeg, gray));
    EXPECT_EQ(identify("%[channels]", dir / "g.jpg"), "gray");
}

