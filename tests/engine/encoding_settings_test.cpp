// The encoding settings the engine derives from a profile.
#include <gtest/gtest.h>

#include "engine/encoding_settings.h"
#include "support/test_support.h"
#include "image/error.h"

using namespace pix;

using pixtest::profileOf;

// An empty profile must yield every format's default, and the third argument, 96, becomes both the
// horizontal and the vertical resolution.
TEST(EncodingSettings, EmptyProfileDefaults) {
    EncodingParams p;
    encodingSettingsStep(profileOf({}), p, 96);
    EXPECT_EQ(p.jpeg.quality, 70);
    EXPECT_EQ(p.jpeg.smoothing, 0);
    EXPECT_FALSE(p.jpeg.progressive);
    EXPECT_DOUBLE_EQ(p.jpeg2000.rate, 0.035);
    EXPECT_EQ(p.png.compressionLevel, 3);
    EXPECT_EQ(p.tiff.compression, kTiffLzw);
    EXPECT_EQ(p.bmp.rle, 1);
    EXPECT_EQ(p.pcx.rle, 1);
    EXPECT_EQ(p.horizontalDpi, 96);
    EXPECT_EQ(p.verticalDpi, 96);
}

TEST(EncodingSettings, PngLevelByQuality) {
    // Each pair is a quality and the level pngLevelFor returns. Levels fall as quality rises, and
    // outside 0 to 100 the value 110 gives -1 while -50 gives 9, as 0 does.
    const std::pair<int, int> cases[] = {{100, 0}, {95, 0}, {90, 1}, {85, 2}, {75, 2}, {65, 4}, {55, 4},
                                         {45, 6},  {35, 6}, {25, 8}, {15, 8}, {10, 9}, {5, 9},  {0, 9},
                                         {110, -1}, {-50, 9}};
    for (auto [q, level] : cases) EXPECT_EQ(pngLevelFor(q), level) << q;
}

TEST(EncodingSettings, TiffCompressionCodes) {
    // Each pair is a profile value and the code tiffCompressionFor returns for it. 5 is also what
    // "jpg" and the empty string give.
    const std::pair<const char*, int> cases[] = {
        {"tiffuncompressed", 0}, {"TIFFPACKBIT", 8}, {"TIFFG3", 3},   {" tiffg3", 5},      {"tiffg4", 4},
        {" tiffg4 ", 4},         {"TIFFG4", 5},      {"tiffhuffman", 1}, {"jpg", 5},       {"", 5},
    };
    for (auto [text, code] : cases) EXPECT_EQ(tiffCompressionFor(text), code) << text;
}

TEST(EncodingSettings, ResolutionAndProgressive) {
    EncodingParams p;
    // A dpi of 0 leaves the fallback 72 in place.
    encodingSettingsStep(profileOf({"dpi=0", "progressivejpeg"}), p, 72);
    EXPECT_EQ(p.horizontalDpi, 72);
    EXPECT_TRUE(p.jpeg.progressive);
    // The same params are reused, so this call must overwrite the first call's values. Quality 100
    // moves the JPEG 2000 rate from 0.035 to 0.05.
    encodingSettingsStep(profileOf({"dpi=\"300\"", "progressivejpeg=TRUE", "quality=100"}), p, 72);
    EXPECT_EQ(p.verticalDpi, 300);
    EXPECT_FALSE(p.jpeg.progressive);
    EXPECT_DOUBLE_EQ(p.jpeg2000.rate, 0.05);
    // An empty dpi value and a non-numeric quality each throw Error.
    EXPECT_THROW(encodingSettingsStep(profileOf({"dpi="}), p, 72), Error);
    EXPECT_THROW(encodingSettingsStep(profileOf({"quality=high"}), p, 72), Error);
}

TEST(EncodingSettings, ColourDepthStep) {
    const struct {
        const char* value;
        int bits, samples;
    } cases[] = {{"1", 1, 1}, {" 4 ", 4, 1}, {"8", 8, 1}, {"24", 8, 3}, {"AsIs", 2, 7}, {"08", 2, 7}};
    for (const auto& c : cases) {
        EncodingParams p;
        // 2 bits and 7 samples act as a marker: the AsIs and 08 rows expect them left untouched,
        // while 24 becomes 8 bits by 3 samples.
        p.bitsPerSample = 2;
        p.samplesPerPixel = 7;
        colourDepthStep(profileOf({std::string("colordepth=") + c.value}), p);
        EXPECT_EQ(p.bitsPerSample, c.bits) << c.value;
        EXPECT_EQ(p.samplesPerPixel, c.samples) << c.value;
    }
}
