// The orientation tag as the header probes and the TIFF reader report it,
// for the memory budget and the upright turn.
#include <gtest/gtest.h>

#include "readers/input_file.h"
#include "readers/readers.h"
#include "support/test_support.h"

using namespace pix;

TEST(OrientationProbe, JpegAndTiffHeadersNameTheirTag) {
    for (int tag = 1; tag <= 8; ++tag)
        for (const std::string suffix : {".jpg", ".tif"}) {
            const std::string name = "photo_orient" + std::to_string(tag) + suffix;
            ImageProbe probe;
            ASSERT_TRUE(probeImage(pixtest::dataPath(name), probe)) << name;
            EXPECT_EQ(probe.orientation, tag) << name;
        }
    ImageProbe untagged;
    ASSERT_TRUE(probeImage(pixtest::dataPath("photo_upright.jpg"), untagged));
    EXPECT_EQ(untagged.orientation, 1);
}

// The strip reader keeps the stored order and reports the whole tag; libtiff's
// RGBA interface mirrors tags 2 to 4 itself (and 6 to 8 in part), so less is left.
TEST(OrientationProbe, TiffReaderReportsTheTurnThatRemains) {
    const struct {
        const char* name;
        int remaining;
    } cases[] = {
        {"photo_orient6.tif", 6}, {"photo_orient3.tif", 3}, {"photo_orient3_jpeg.tif", 1},
        {"photo_orient5_jpeg.tif", 5}, {"photo_orient6_jpeg.tif", 7},
    };
    for (const auto& c : cases) {
        Image img;
        ASSERT_TRUE(loadImage(pixtest::dataPath(c.name), img)) << c.name;
        EXPECT_EQ(img.params.orientation, c.remaining) << c.name;
    }
}
