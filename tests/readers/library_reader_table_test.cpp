// The load through the extension table for the PNG, GIF, TIFF and JPEG 2000
// rows: every listed extension reaches its reader, and each load starts with
// empty metadata lists.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "support/library_readers_support.h"

using namespace pixtest;

namespace {

TEST(LibraryReaderTable, EveryExtensionReachesItsReader) {
    const struct {
        const char* extensions;
        pix::ReadFn read;
    } rows[] = {
        {"jp2", pix::readJp2},
        {"j2k jpc j2c", pix::readJ2k},
        {"gif", pix::readGif},
        {"tif tiff fax g3n g3f xif", pix::readTiff},
        {"png", pix::readPng},
    };
    for (const auto& row : rows) {
        std::istringstream list(row.extensions);
        // The stream splits the list on whitespace, so "j2k jpc j2c" yields three extensions; the
        // loop ends when extraction fails.
        for (std::string ext; list >> ext;) {
            EXPECT_EQ(pix::findReader("/in/a." + ext), row.read) << ext;
            // The cast to unsigned char keeps toupper defined for bytes above 127; uppercasing
            // checks that the lookup ignores case.
            for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(pix::findReader("/in/A." + ext), row.read) << ext;
        }
    }
    // Only an exact final extension counts: "a.png.bak" ends in "bak" and "tiff2" is no listed
    // extension, so both give nullptr.
    EXPECT_EQ(pix::findReader("/in/a.png.bak"), nullptr);
    EXPECT_EQ(pix::findReader("/in/a.tiff2"), nullptr);
}

TEST(LibraryReaderTable, LoadEmptiesTheMetadataOfThePreviousFile) {
    pix::Image img;
    // The same Image is reused across four formats, so each load must empty all three lists, even
    // ones its own format never fills.
    img.params.exif = {1, 2, 3};
    img.params.iptc.push_back({4});
    img.params.gif.comments.push_back("old");
    for (const char* name : {"png_rgb8.png", "gif_red_yellow.gif", "tiff_rgb_lzw.tif", "jp2_rgb.jp2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(pix::loadImage(dataPath(name), img));
        EXPECT_TRUE(img.params.exif.empty());
        EXPECT_TRUE(img.params.iptc.empty());
        EXPECT_TRUE(img.params.gif.comments.empty());
    }
}

}  // namespace
