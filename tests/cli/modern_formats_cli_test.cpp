// A folder of the photos phones and browsers make, run as a user runs it:
// found by the scan, converted, and warned about where a file held more
// than the one picture taken or was not what its name says.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "readers/readers.h"
#include "support/test_support.h"

using pixtest::TempDir;

namespace {

// Each instance has its own temporary folder whose in/ holds six sample files, four stills and two
// animations, plus WebP bytes saved under a .jpg name.
struct ModernFolder {
    TempDir dir;
    ModernFolder() {
        std::filesystem::create_directories(dir / "in");
        for (const char* name : {"heif_rgb.heic", "avif_rgba.avif", "webp_lossy.webp", "jxl_lossy.jxl",
                                 "webp_three_frames.webp", "gif_two_frames.gif"})
            pixtest::writeFile(dir / (std::string("in/") + name), pixtest::readFile(pixtest::dataPath(name)));
        // Its extension says JPEG but its content is WebP, so the run must go by the bytes and
        // warn about the mismatch.
        pixtest::writeFile(dir / "in/named_wrong.jpg", pixtest::readFile(pixtest::dataPath("webp_lossy.webp")));
    }
    // Rewrites the profile, with CRLF line ends, on every call so that one folder can be run to
    // several formats; outputs go to out/.
    clitest::Outcome run(const std::string& format) {
        pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                              "\"\r\nimageformat=\"" + format + "\"\r\n");
        return clitest::runSplit(clitest::cli() + " run --profile " + (dir / "p.ini"));
    }
};

TEST(ModernFormatsCli, AFolderOfThemIsFoundConvertedAndWarnedAbout) {
    ModernFolder f;
    const clitest::Outcome o = f.run("png");
    EXPECT_EQ(o.status, 0) << o.err;
    // All seven are found and written, the misnamed and animated ones included.
    EXPECT_NE(o.out.find("7 file(s) found, 7 written"), std::string::npos) << o.out;
    for (const char* warning :
         {"named_wrong.jpg: its content is WebP, not JPEG as its extension says; read as WebP",
          "webp_three_frames.webp: animation: first frame of 3 taken; 2 frames dropped",
          "gif_two_frames.gif: animation: first frame of 2 taken; 1 frame dropped"})
        EXPECT_NE(o.err.find(warning), std::string::npos) << warning << "\n" << o.err;
    // Only the five stills are read back; each sample is 24 pixels wide.
    for (const char* out : {"heif_rgb.png", "avif_rgba.png", "webp_lossy.png", "jxl_lossy.png", "named_wrong.png"}) {
        pix::Image img;
        ASSERT_TRUE(pix::loadImage(f.dir / (std::string("out/") + out), img)) << out;
        EXPECT_EQ(img.width, 24) << out;
    }
}

TEST(ModernFormatsCli, WebpAndAvifOutputsTakeTheirExtensions) {
    ModernFolder f;
    for (const char* format : {"webp", "avif"}) {
        SCOPED_TRACE(format);
        // Clears the previous format's outputs so the files read below come from this run.
        std::filesystem::remove_all(f.dir / "out");
        const clitest::Outcome o = f.run(format);
        EXPECT_EQ(o.status, 0) << o.err;
        pix::Image img;
        // A still re-encoded to this format reads back with no warning.
        ASSERT_TRUE(pix::loadImage(f.dir / (std::string("out/jxl_lossy.") + format), img));
        EXPECT_TRUE(img.warnings.empty());
        // The RGBA sample's transparency survives the re-encoding.
        ASSERT_TRUE(pix::loadImage(f.dir / (std::string("out/avif_rgba.") + format), img));
        EXPECT_TRUE(img.hasTransparency());
    }
}

}  // namespace
