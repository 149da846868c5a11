// The metadata step on a loaded JPEG's blocks and markers: what changes under
// each policy, and that markers with nothing to change stay byte for byte.
#include <gtest/gtest.h>

#include "engine/picture_policy.h"
#include "image/metadata_edit.h"
#include "readers/readers.h"
#include "support/test_support.h"

using namespace pix;

namespace {

EncodingParams loaded(const std::string& fixture) {
    Image img;
    EXPECT_TRUE(loadImage(pixtest::dataPath(fixture), img));
    return img.params;
}

bool hasGps(const std::vector<uint8_t>& exif) { return editExif(exif, MetadataEdit{.removeGps = true}) != exif; }

}  // namespace

TEST(MetadataStep, EachPolicyOnTheBlocksAndMarkers) {
    const struct {
        const char* fixture;
        std::vector<std::string> lines;
        bool turnedByDecoder;
        int orientation;  // the EXIF block's after the step
        bool gps;
        bool markersAsRead;
    } cases[] = {
        {"photo_gps.jpg", {}, false, 1, true, true},  // nothing to change: the input's markers as they were
        {"photo_gps.jpg", {"metadata=nogps"}, false, 1, false, false},
        {"photo_orient6.jpg", {}, false, 1, false, false},  // turned upright: the tag says so
        {"photo_orient6.jpg", {"autorotate=false"}, false, 6, false, true},
        {"photo_orient6.jpg", {"autorotate=false"}, true, 1, false, false},  // the decoder turned it
    };
    for (const auto& c : cases) {
        EncodingParams p = loaded(c.fixture);
        const std::vector<JpegMarker> read = p.jpeg.markers;
        p.orientationApplied = c.turnedByDecoder;
        metadataStep(pixtest::profileOf(c.lines), p);
        const std::string what = std::string(c.fixture) + " " + (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(exifOrientation(p.exif), c.orientation) << what;
        EXPECT_EQ(hasGps(p.exif), c.gps) << what;
        bool same = p.jpeg.markers.size() == read.size();
        for (size_t i = 0; same && i < read.size(); ++i)
            same = p.jpeg.markers[i].code == read[i].code && p.jpeg.markers[i].data == read[i].data;
        EXPECT_EQ(same, c.markersAsRead) << what;
        // The EXIF segment written is the block the step left.
        for (const JpegMarker& m : p.jpeg.markers) {
            if (m.code == 0xE1 && m.data.size() > 6 && std::string(m.data.begin(), m.data.begin() + 4) == "Exif") {
                EXPECT_EQ(std::vector<uint8_t>(m.data.begin() + 6, m.data.end()), p.exif) << what;
            }
        }
    }
}

TEST(MetadataStep, StripKeepsOnlyAKeptColourProfile) {
    EncodingParams p = loaded("photo_gps.jpg");
    p.iccProfile = pixtest::readFile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    metadataStep(pixtest::profileOf({"metadata=strip"}), p);
    EXPECT_TRUE(p.exif.empty());
    EXPECT_TRUE(p.xmp.empty());
    ASSERT_EQ(p.jpeg.markers.size(), 1u);  // the profile fits one APP2 segment
    EXPECT_EQ(p.jpeg.markers[0].code, 0xE2);
    EXPECT_EQ(std::vector<uint8_t>(p.jpeg.markers[0].data.begin() + 14, p.jpeg.markers[0].data.end()), p.iccProfile);
}
