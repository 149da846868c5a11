// The TIFF reader on files as other programs write them: L*a*b* (against
// ImageMagick and Pillow's colour-managed conversion) and layouts no file can
// hold. Alpha, deep, float and CMYK variants are in the reader's table of
// fixtures compared with ImageMagick.
#include <gtest/gtest.h>

#include "image/error.h"
#include "support/library_readers_support.h"
#include "support/reader_compare_support.h"

using namespace pixtest;

namespace {

// LittleCMS's own TIFF converter (tificc, exact transform) for the files
// libtiff's raw2tiff wrote.
Rgb8 labWithTificc(const std::string& path) {
    TempDir dir;
    const std::string out = dir / "tificc.tif";
    run("/usr/bin/tificc -w8 -t1 -c0 '-i*Lab' '" + path + "' '" + out + "' > /dev/null 2>&1");
    return decodeWithMagick(out);
}

TEST(TiffWildReader, LabMatchesLittleCmsImageMagickAndTheSourceColours) {
    // raw2tiff's files hold L*a*b* (D50) computed from this source.
    const Rgb8 source = decodeWithMagick(dataPath("tiff_lab_source.ppm"));
    struct {
        const char* file;
        Rgb8 (*reference)(const std::string&);
        int tol;        // against the reference
        int sourceTol;  // -1: not made from the source; else 8-bit L*a*b* steps allow 3
    } cases[] = {
        // ImageMagick's files state the D65 white. ImageMagick scales a* and b*
        // by 1/257 where the format has 1/256 (a few steps on saturated reds).
        {"tiff_lab8.tif", decodeWithMagick, 3, -1},
        {"tiff_lab16.tif", decodeWithMagick, 6, -1},
        {"tiff_cielab8_raw2tiff.tif", labWithTificc, 2, 3},
        {"tiff_cielab16_raw2tiff.tif", nullptr, 0, 1},
        {"tiff_icclab8_raw2tiff.tif", nullptr, 0, 3},
        {"tiff_itulab8_raw2tiff.tif", nullptr, 0, 3},  // a* = b* = 0 is 0.33 away at 8 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        pix::Image img = readFixture(pix::readTiff, c.file);
        if (c.reference) expectPixelsNear(img, c.reference(dataPath(c.file)), c.tol, c.file);
        if (c.sourceTol >= 0) {
            expectPixelsNear(img, source, c.sourceTol, c.file);
            // L* 100, a* = b* = 0: white, not tinted; L* 0 black.
            EXPECT_EQ(rgbAt(img, 0, 0) & 0xFEFEFE, 0xFEFEFEu) << std::hex << rgbAt(img, 0, 0);
            EXPECT_EQ(rgbAt(img, 11, 7) & 0xFEFEFE, 0u) << std::hex << rgbAt(img, 11, 7);
        }
    }
}

TEST(TiffWildReader, ImpossibleLayoutsAreRefusedBeforeAllocating) {
    const struct {
        const char* file;
        const char* message;  // the start of the error
    } cases[] = {
        // 262 bytes stating 65535 samples per pixel on a row 65535 wide (4.2 GB).
        {"tiff_spp65535.tif", "TIFF: 65535 samples per pixel do not fit the photometric interpretation 2"},
        {"tiff_deflate_too_short.tif", "TIFF: the file is too short for an image of 16384 x 16384"},
        {"tiff_tile_beyond_image.tif", "TIFF: tiles of 65536 x 65536 do not fit an image of 1 x 1"},
        // Fits by size, but the first strip does not decode: refused before a 12 MB strip.
        {"tiff_zstd_not_data.tif", "TIFF: ZSTDDecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readFixture(pix::readTiff, c.file);
            ADD_FAILURE() << "accepted";
        } catch (const pix::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
}

}  // namespace
