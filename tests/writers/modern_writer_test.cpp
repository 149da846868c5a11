// The WebP and AVIF writers, their files decoded by dwebp and avifdec (the
// formats' own tools) into PNG, read back by our PNG reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/error.h"
#include "readers/readers.h"
#include "support/test_support.h"
#include "support/writer_support.h"
#include "writers/writers.h"

using namespace pixtest;

namespace {

// A photo-like picture with an alpha plane that runs from clear to opaque.
pix::Image picture(bool alpha) {
    pix::Image img = photoImage(40, 24);
    if (alpha) {
        // The alpha ramp is i·255/(n−1) over the 40×24 = 960 pixels. Pixel 0 gets 0, pixel 959
        // gets 255 and pixel 480 gets 127.
        img.alpha.resize(size_t(img.width) * img.height);
        for (size_t i = 0; i < img.alpha.size(); ++i) img.alpha[i] = uint8_t(i * 255 / (img.alpha.size() - 1));
    }
    return img;
}

// The tool's decode of bytes, read by our PNG reader; an empty image when the
// tool refused the file.
pix::Image decodeWithTool(const std::string& tool, const std::vector<uint8_t>& bytes, const std::string& ext) {
    TempDir dir;
    writeFile(dir / ("in." + ext), bytes);
    // The input name uses ext, but the command hard-codes in.webp or in.avif, so ext must match
    // the tool. Any tool other than "dwebp" is run as avifdec.
    const std::string command = tool == "dwebp" ? "dwebp -quiet '" + (dir / "in.webp") + "' -o '" + (dir / "out.png") + "'"
                                                : "avifdec '" + (dir / "in.avif") + "' '" + (dir / "out.png") + "' > /dev/null";
    pix::Image out;
    // On a non-zero exit the default image is returned, and the caller's width check then fails.
    if (run(command + " 2>/dev/null") != 0) return out;
    const std::vector<uint8_t> png = readFile(dir / "out.png");
    pix::readPng(png.data(), png.size(), out);
    return out;
}

// Worst and mean absolute per-byte difference between two buffers.
struct Difference {
    int worst = 0;
    double mean = 0;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    // 256 exceeds any 8-bit difference, so unequal sizes or empty buffers fail every tolerance in
    // the table.
    if (a.size() != b.size() || a.empty()) return {256, 256};
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Converting both bytes to int before subtracting avoids unsigned wrap-around.
        const int diff = std::abs(int(a[i]) - int(b[i]));
        d.worst = std::max(d.worst, diff);
        total += diff;
    }
    d.mean = total / double(a.size());
    return d;
}

TEST(ModernWriters, OutputsDecodeWithTheFormatsOwnTools) {
    // The whole test is skipped, with the tool names as the message, unless both decoders are
    // present.
    if (const std::string missing = missingTools({"dwebp", "avifdec"}); !missing.empty()) GTEST_SKIP() << missing;
    const struct {
        const char* what;
        pix::WriteFn write;
        const char* tool;
        const char* ext;
        int quality;
        bool alpha;
        int worst;      // pixels: the largest difference allowed
        double mean;    // and the mean
        // This is the largest per-byte difference allowed in the alpha plane. It is read only for
        // rows with alpha.
        int alphaWorst;
    } rows[] = {
        {"WebP quality 100 is lossless", pix::writeWebp, "dwebp", "webp", 100, true, 0, 0, 0},
        {"WebP lossless without alpha", pix::writeWebp, "dwebp", "webp", 100, false, 0, 0, 0},
        {"WebP lossy", pix::writeWebp, "dwebp", "webp", 80, false, 60, 8, 0},
        {"WebP lossy keeps alpha", pix::writeWebp, "dwebp", "webp", 80, true, 60, 8, 2},
        {"AVIF", pix::writeAvif, "avifdec", "avif", 70, false, 60, 8, 0},
        {"AVIF keeps alpha", pix::writeAvif, "avifdec", "avif", 70, true, 60, 8, 8},
        {"AVIF at high quality", pix::writeAvif, "avifdec", "avif", 95, false, 16, 1.5, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        pix::Image img = picture(row.alpha);
        // Both quality fields get the row's value, so the setting applies whichever writer the row
        // uses.
        img.params.webp.quality = row.quality;
        img.params.avif.quality = row.quality;
        const pix::Image decoded = decodeWithTool(row.tool, encode(row.write, img), row.ext);
        ASSERT_EQ(decoded.width, img.width);
        ASSERT_EQ(decoded.height, img.height);
        // The pixel buffers are compared byte for byte. This assumes the PNG reader produces the
        // same layout as the source image, because a size mismatch scores 256.
        const Difference d = compare(decoded.pixels, img.pixels);
        EXPECT_LE(d.worst, row.worst);
        EXPECT_LE(d.mean, row.mean);
        // Alpha must be present exactly when the source had it, so an added or dropped alpha plane
        // fails here.
        ASSERT_EQ(decoded.hasAlpha(), row.alpha);
        if (row.alpha) {
            EXPECT_LE(compare(decoded.alpha, img.alpha).worst, row.alphaWorst);
        }
    }
}

// Lower quality, smaller file: the setting reaches the encoder.
TEST(ModernWriters, QualityReachesTheEncoder) {
    // Each writer is wrapped explicitly in WriteFn so that the braced list has a single element
    // type.
    for (pix::WriteFn write : {pix::WriteFn(pix::writeWebp), pix::WriteFn(pix::writeAvif)}) {
        pix::Image img = picture(false);
        img.params.webp.quality = img.params.avif.quality = 30;
        const size_t low = encode(write, img).size();
        img.params.webp.quality = img.params.avif.quality = 90;
        const size_t high = encode(write, img).size();
        // A smaller file at quality 30 than at 90 shows that the quality value changes the
        // encoder's output.
        EXPECT_LT(low, high);
    }
}

// What the writers embed, read back by our readers and by exiftool.
TEST(ModernWriters, EmbedProfileExifAndXmp) {
    // EXIF bytes are taken from a HEIF fixture by our own reader.
    const std::vector<uint8_t> exif = [] {
        pix::Image jpeg;
        const std::vector<uint8_t> bytes = readFile(dataPath("heif_exif.heic"));
        pix::readHeif(bytes.data(), bytes.size(), jpeg);
        return jpeg.params.exif;
    }();
    ASSERT_FALSE(exif.empty());
    // An ICC profile is taken from a JPEG XL fixture.
    const std::vector<uint8_t> icc = [] {
        pix::Image jxl;
        const std::vector<uint8_t> bytes = readFile(dataPath("jxl_lossy.jxl"));
        pix::readJxl(bytes.data(), bytes.size(), jxl);
        return jxl.params.iccProfile;
    }();
    ASSERT_FALSE(icc.empty());
    const std::string xmpText =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">"
        "Written title</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    const struct {
        pix::WriteFn write;
        pix::ReadFn read;
        const char* ext;
    } rows[] = {{pix::writeWebp, pix::readWebp, "webp"}, {pix::writeAvif, pix::readHeif, "avif"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ext);
        pix::Image img = picture(false);
        img.params.exif = exif;
        img.params.xmp.assign(xmpText.begin(), xmpText.end());
        img.params.iccProfile = icc;
        const std::vector<uint8_t> bytes = encode(row.write, img);
        pix::Image back;
        row.read(bytes.data(), bytes.size(), back);
        // The EXIF, XMP and ICC blocks must each round-trip byte for byte.
        EXPECT_EQ(back.params.exif, exif);
        EXPECT_EQ(back.params.xmp, img.params.xmp);
        EXPECT_EQ(back.params.iccProfile, icc);
        // Without exiftool only this row's external check is skipped. The round-trip checks above
        // have already run.
        if (!missingTools({"exiftool"}).empty()) continue;
        TempDir dir;
        writeFile(dir / (std::string("out.") + row.ext), bytes);
        std::string out;
        run("exiftool -s -Artist -Title '" + (dir / (std::string("out.") + row.ext)) + "'", &out);
        // The Artist tag is expected from the EXIF copied out of the fixture, and the Title from
        // the XMP packet.
        EXPECT_NE(out.find("Heif Fixture"), std::string::npos) << out;
        EXPECT_NE(out.find("Written title"), std::string::npos) << out;
    }
    // Nothing to embed: WebP stays a bare bitstream with no extended header.
    const std::vector<uint8_t> plain = encode(pix::writeWebp, picture(false));
    // The first 12 bytes are the RIFF header ("RIFF", size, "WEBP"), so bytes 12–15 are the first
    // chunk's tag. A tag other than VP8X means the simple file layout.
    EXPECT_NE(std::string(plain.begin() + 12, plain.begin() + 16), "VP8X");
}

TEST(ModernWriters, WebpRefusesSizesBeyondTheFormat) {
    pix::Image img;
    // 16384 pixels is one more than WebP's largest width of 16383.
    img.allocate(16384, 3, pix::Layout::Bgr24);
    EXPECT_THROW(encode(pix::writeWebp, img), pix::Error);
}

}  // namespace
