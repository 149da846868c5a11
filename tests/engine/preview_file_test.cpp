// The preview converts one file as a run does, into memory: its bytes are the
// bytes the run writes, it writes nothing, and it stops between steps when told.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/batch_engine.h"
#include "engine/preview_file.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Collects every path under the folder, recursively, so that comparing a listing taken before the
// preview with one taken after shows any file or folder the preview created.
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

// previewFile takes a profile rather than an engine, so the profile's lines are loaded here alone.
EngineProfile profileOf(const std::vector<std::string>& lines) {
    EngineProfile p;
    p.setLines(lines);
    return p;
}

}  // namespace

// Each case previews a file and then runs the same profile through a real batch; the preview must
// report the same road, output path and bytes that the run then writes.
TEST(PreviewFile, GivesTheBytesARunWritesAndWritesNothing) {
    const struct {
        const char* input;
        std::vector<std::string> lines;
        const char* road;
    } cases[] = {
        {"in/a.jpg", {"imageformat=jpg", "quality=35", "resizemethod=resizebypixel", "width=40", "height=30",
                      "keepdimensionratio=true", "resamplemethod=Lanczos3"}, "encoded"},
        {"in/a.jpg", {"imageformat=png", "quality=10", "grayscale", "textcaption=Hi", "textsize=9"}, "encoded"},
        {"in/a.jpg", {"imageformat=tiffg4", "colordepth=1", "dpi=200"}, "encoded"},
        {"in/a.jpg", {"imageformat=gif", "orientation=left90", "brightness=20"}, "encoded"},
        {"in/a.jpg", {"suffix=_same"}, "copied"},  // nothing asked of the pixels: the input's bytes
        {"in/a.jpg", {"favorfilesize", "quality=100"}, "kept input"},  // the input of quality 20 is smaller
        {"in/b.bmp", {"imageformat=pcx", "negative"}, "encoded"},
        // The metadata policy edits the copy as the run does.
        {"in/gps.jpg", {"suffix=_same", "metadata=nogps"}, "copied"},
        {"in/gps.jpg", {"suffix=_same", "metadata=strip"}, "copied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + std::string(" ") + c.lines.front());
        TempDir dir;
        fs::create_directories(dir / "in");
        // Inputs other than the GPS photo are made here, saved at JPEG quality 20, so that under
        // favorfilesize with quality=100 the input is smaller and the "kept input" road is taken.
        if (std::string(c.input) == "in/gps.jpg") {
            fs::copy_file(pixtest::dataPath("photo_gps.jpg"), dir / c.input);
        } else {
            Image photo = pixtest::photoImage(96, 64);
            photo.params.jpeg.quality = 20;
            ASSERT_TRUE(saveImage(photo, dir / c.input));
        }
        std::vector<std::string> lines = c.lines;
        // The out/ folder does not exist yet; if the preview wrote anything or created the folder,
        // the listing below would differ from the one taken before.
        lines.push_back("savein=" + dir.path() + "out/");

        const std::set<std::string> before = listing(dir.path());
        const PreviewOutcome preview = previewFile(profileOf(lines), dir / c.input);
        ASSERT_TRUE(preview.converted) << preview.message;
        EXPECT_EQ(listing(dir.path()), before);
        EXPECT_EQ(preview.road, c.road);
        // The preview's original is checked against an independent decoder, so it is the input as
        // read from disk and not the converted result.
        EXPECT_EQ(preview.original.width, pixtest::decodeWithMagick(dir / c.input).width);
        EXPECT_GT(preview.result.width, 2);

        BatchEngine engine;
        engine.profile().setLines(lines);
        engine.jobFiles() = {dir / c.input};
        const RunResult run = engine.runBatch();
        ASSERT_EQ(run.files.size(), 1u);
        ASSERT_EQ(run.files[0].status, FileStatus::Written) << run.files[0].message;
        EXPECT_EQ(run.files[0].output, preview.output);
        EXPECT_EQ(run.files[0].road, preview.road);
        // Reading the run's file at the path the preview reported ties the path and the in-memory
        // bytes together.
        EXPECT_EQ(pixtest::readFile(preview.output), preview.bytes);
    }
}

TEST(PreviewFile, SaysWhyThereIsNoOutput) {
    TempDir dir;
    Image tiny = pixtest::photoImage(2, 2);
    ASSERT_TRUE(saveImage(tiny, dir / "tiny.png"));
    pixtest::writeFile(dir / "notes.txt", std::string("text"));
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {dir / "tiny.png", "image of 2 x 2 pixels is too small"},
        {dir / "notes.txt", "no reader for this file's extension"},
        {dir / "gone.png", "Cannot open file"},
    };
    for (const auto& c : cases) {
        // Each failure must leave converted false, carry its cause in the message (matched as a
        // substring) and give no bytes.
        const PreviewOutcome p = previewFile(profileOf({"imageformat=jpg"}), c.path);
        EXPECT_FALSE(p.converted) << c.path;
        EXPECT_NE(p.message.find(c.message), std::string::npos) << p.message;
        EXPECT_TRUE(p.bytes.empty());
    }
}

TEST(PreviewFile, StopsBetweenStepsWhenCancelled) {
    TempDir dir;
    ASSERT_TRUE(saveImage(pixtest::photoImage(64, 48), dir / "a.png"));
    // The callback answers true on call number stopAt, so cancellation is tried at each of the
    // first three checks; asked equal to stopAt shows the preview stops asking once told to stop.
    for (int stopAt = 1; stopAt <= 3; ++stopAt) {
        int asked = 0;
        const PreviewOutcome p =
            previewFile(profileOf({"imageformat=jpg"}), dir / "a.png", [&] { return ++asked == stopAt; });
        EXPECT_TRUE(p.cancelled);
        EXPECT_FALSE(p.converted);
        EXPECT_EQ(asked, stopAt);
        EXPECT_TRUE(p.bytes.empty());
    }
    int asked = 0;
    // Answering false for the first three calls lets this PNG-to-JPEG conversion finish, and asked
    // ending at 3 shows it checks exactly three times.
    const PreviewOutcome whole = previewFile(profileOf({"imageformat=jpg"}), dir / "a.png", [&] { return ++asked > 3; });
    EXPECT_TRUE(whole.converted);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(asked, 3);
}
