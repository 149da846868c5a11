// Scan-and-runs over a hot folder: links to folders outside it, and the
// process-once record over several runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "scan/folder_scan.h"
#include "scan/scan_run.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

void makeJpeg(const std::string& path, int w = 48, int h = 40) { pixtest::savePhotoImage(path, w, h); }

// Every file and link under folder, relative to it, sorted; links are not followed.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory() || e.is_symlink()) out.push_back(e.path().lexically_relative(folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// One scan-and-run of the profile text in dir/default.ini.
RunTotals scanRun(const TempDir& dir, const std::string& profile, bool recursive) {
    pixtest::writeFile(dir / "default.ini", profile);
    BatchEngine engine;
    engine.options().processedRecord = dir / "state/processed.txt";
    return scanAndRun(engine, dir / "default.ini", dir.path(), recursive).totals;
}

}  // namespace

// With recursion and deletion, a link to another photo folder is neither
// entered nor deleted through; a link to a file is processed and only the
// link goes.
TEST(HotFolderScan, LinksToFoldersAreNotFollowed) {
    TempDir dir;
    makeJpeg(dir / "photos/keep.jpg");
    makeJpeg(dir / "photos/deeper/keep2.jpg");
    makeJpeg(dir / "photos/linked.jpg");
    makeJpeg(dir / "hot/own.jpg");
    fs::create_directory_symlink(dir / "photos", dir / "hot/album");
    fs::create_symlink(dir / "photos/linked.jpg", dir / "hot/single.jpg");
    const Bytes keep = pixtest::readFile(dir / "photos/keep.jpg");
    const Bytes linked = pixtest::readFile(dir / "photos/linked.jpg");

    std::vector<std::string> found = scanFolder(dir / "hot", "*.*", true);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{dir / "hot/own.jpg", dir / "hot/single.jpg"}));

    const RunTotals counts = scanRun(
        dir, "directory=\"" + (dir / "hot") + "\"\r\nrecursive\r\ndeleteoriginal\r\nsavein=\"" + (dir / "out/") + "\"\r\n",
        true);
    EXPECT_EQ(counts.written, 2u);
    EXPECT_EQ(filesUnder(dir / "photos"), (std::vector<std::string>{"deeper/keep2.jpg", "keep.jpg", "linked.jpg"}));
    EXPECT_EQ(pixtest::readFile(dir / "photos/keep.jpg"), keep);
    EXPECT_EQ(pixtest::readFile(dir / "photos/linked.jpg"), linked);
    EXPECT_EQ(filesUnder(dir / "hot"), (std::vector<std::string>{"album"}));
    EXPECT_EQ(filesUnder(dir / "out"), (std::vector<std::string>{"own.jpg", "single.jpg"}));
    EXPECT_EQ(pixtest::readFile(dir / "out/single.jpg"), linked);
}

// Outputs saved inside a recursive hot folder, or beside their inputs with a
// suffix, are not taken again as inputs by process-once runs; without it the
// file count grows every run.
TEST(HotFolderScan, ProcessOnceStopsFeedback) {
    const struct {
        const char* what;
        const char* lines;
        std::vector<std::string> afterEveryRun;
    } cases[] = {
        {"saved in a subfolder", "savein=\"[Source Directory]/done/\"\r\nsuffix=\"_s\"\r\n", {"a.jpg", "done/a_s.jpg"}},
        {"suffix beside the input", "suffix=\"_s\"\r\n", {"a.jpg", "a_s.jpg"}},
        {"subfolders of the hot folder itself", "savein=\"@hot/[subfolders]\"\r\nsuffix=\"_s\"\r\n", {"a.jpg", "a_s.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool once : {false, true}) {
            TempDir dir;
            makeJpeg(dir / "hot/a.jpg");
            std::string lines = c.lines;
            if (lines.find('@') != std::string::npos) lines.replace(lines.find('@'), 1, dir.path());
            const std::string profile = "directory=\"" + (dir / "hot") + "\"\r\nrecursive\r\n" + lines +
                                        (once ? "processonce\r\n" : "");
            for (int run = 0; run < 3; ++run) {
                const RunTotals counts = scanRun(dir, profile, true);
                if (once) {
                    EXPECT_EQ(filesUnder(dir / "hot"), c.afterEveryRun) << "run " << run;
                    EXPECT_EQ(counts.written, run == 0 ? 1u : 0u) << "run " << run;
                }
            }
            if (!once) {
                EXPECT_GT(filesUnder(dir / "hot").size(), c.afterEveryRun.size());
            }
        }
    }
}

// Brightness applied in place happens once per profile: runs two and three
// leave the file alone, an edited profile makes it eligible again, and a
// damaged record only means processing again.
TEST(HotFolderScan, ProcessOnceInPlaceAppliesOnceUntilTheProfileChanges) {
    TempDir dir;
    makeJpeg(dir / "hot/b.jpg", 64, 48);
    const std::string profile = "directory=\"" + (dir / "hot") + "\"\r\nbrightness=\"20\"\r\nprocessonce\r\n";
    std::vector<Bytes> states = {pixtest::readFile(dir / "hot/b.jpg")};
    auto runAndKeep = [&](const std::string& text) {
        const RunTotals counts = scanRun(dir, text, false);
        states.push_back(pixtest::readFile(dir / "hot/b.jpg"));
        return counts;
    };
    EXPECT_EQ(runAndKeep(profile).written, 1u);
    EXPECT_EQ(runAndKeep(profile).alreadyProcessed, 1u);
    EXPECT_EQ(runAndKeep(profile).alreadyProcessed, 1u);
    EXPECT_NE(states[1], states[0]);
    EXPECT_EQ(states[2], states[1]);
    EXPECT_EQ(states[3], states[1]);
    // The mean brightness rose once, not three times.
    auto mean = [&](const std::string& path) {
        const pixtest::Rgb8 img = pixtest::decodeWithMagick(path);
        double sum = 0;
        for (uint8_t v : img.rgb) sum += v;
        return sum / double(img.rgb.size());
    };
    const double once = mean(dir / "hot/b.jpg");

    // An edited profile: processed again.
    EXPECT_EQ(runAndKeep(profile + "quality=\"90\"\r\n").written, 1u);
    EXPECT_NE(states[4], states[3]);
    EXPECT_GT(mean(dir / "hot/b.jpg"), once);
    // A damaged or lost record: processed again, the file still there and whole.
    for (const std::string& damage : {std::string("garbage\n\x01\x02"), std::string()}) {
        if (damage.empty())
            fs::remove(dir / "state/processed.txt");
        else
            pixtest::writeFile(dir / "state/processed.txt", damage);
        EXPECT_EQ(runAndKeep(profile).written, 1u);
        EXPECT_NE(states.back(), states[states.size() - 2]);
        EXPECT_EQ(pixtest::decodeWithMagick(dir / "hot/b.jpg").width, 64);
        EXPECT_EQ(runAndKeep(profile).alreadyProcessed, 1u);
    }
}

// A file changed since it was processed is taken again.
TEST(HotFolderScan, ProcessOnceTakesAChangedFileAgain) {
    TempDir dir;
    makeJpeg(dir / "hot/c.jpg", 40, 30);
    const std::string profile = "directory=\"" + (dir / "hot") + "\"\r\nsavein=\"" + (dir / "out/") + "\"\r\nprocessonce\r\n";
    EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
    EXPECT_EQ(scanRun(dir, profile, false).alreadyProcessed, 1u);
    makeJpeg(dir / "hot/c.jpg", 50, 30);
    EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
    EXPECT_EQ(pixtest::decodeWithMagick(dir / "out/c.jpg").width, 50);
    // The same bytes with another modification time count as changed too.
    EXPECT_EQ(scanRun(dir, profile, false).alreadyProcessed, 1u);
    setFileDate(dir / "hot/c.jpg", 1000000000);
    EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
}

namespace {

double meanLevel(const std::string& path) {
    const pixtest::Rgb8 img = pixtest::decodeWithMagick(path);
    double sum = 0;
    for (uint8_t v : img.rgb) sum += v;
    return sum / double(img.rgb.size());
}

}  // namespace

// Without process-once an output written over its own input is still
// recorded, so the timer's next runs leave it out instead of brightening it
// again; a file changed since is converted again. A profile that writes
// elsewhere keeps no record and converts every time, as before.
TEST(HotFolderScan, InPlaceOutputIsConvertedOnceWithoutProcessOnce) {
    TempDir dir;
    makeJpeg(dir / "hot/b.jpg", 64, 48);
    const std::string profile = "directory=\"" + (dir / "hot") + "\"\r\nbrightness=\"20\"\r\n";
    const double original = meanLevel(dir / "hot/b.jpg");
    EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
    const Bytes once = pixtest::readFile(dir / "hot/b.jpg");
    const double brighter = meanLevel(dir / "hot/b.jpg");
    EXPECT_GT(brighter, original + 10);
    for (int run = 1; run < 3; ++run) {
        const RunTotals counts = scanRun(dir, profile, false);
        EXPECT_EQ(counts.written, 0u) << "run " << run;
        EXPECT_EQ(counts.alreadyInPlace, 1u) << "run " << run;
        EXPECT_EQ(counts.alreadyProcessed, 1u) << "run " << run;
        EXPECT_EQ(pixtest::readFile(dir / "hot/b.jpg"), once) << "run " << run;
    }
    makeJpeg(dir / "hot/b.jpg", 64, 48);
    EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
    EXPECT_NEAR(meanLevel(dir / "hot/b.jpg"), brighter, 1.0);

    TempDir other;
    makeJpeg(other / "hot/c.jpg");
    const std::string elsewhere = "directory=\"" + (other / "hot") + "\"\r\nsavein=\"" + (other / "out/") + "\"\r\n";
    EXPECT_EQ(scanRun(other, elsewhere, false).written, 1u);
    EXPECT_EQ(scanRun(other, elsewhere, false).written, 1u);
    EXPECT_FALSE(fs::exists(other / "state"));
}

// Editing when or which files a run takes keeps the record; editing how an
// output is made starts it afresh.
TEST(HotFolderScan, OnlyOutputEditsStartTheRecordAfresh) {
    const struct {
        const char* added;
        bool leftOut;
    } cases[] = {
        {"interval=\"5\"\r\n", true},  {"settleseconds=\"0\"\r\n", true}, {"keepgoing\r\n", true},
        {"; a note\r\n", true},        {"quality=\"60\"\r\n", false},     {"grayscale\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        TempDir dir;
        makeJpeg(dir / "hot/a.jpg");
        const std::string profile =
            "directory=\"" + (dir / "hot") + "\"\r\nsavein=\"" + (dir / "out/") + "\"\r\nprocessonce\r\ninterval=\"1\"\r\n";
        EXPECT_EQ(scanRun(dir, profile, false).written, 1u);
        const RunTotals counts = scanRun(dir, profile + c.added, false);
        EXPECT_EQ(counts.alreadyProcessed, c.leftOut ? 1u : 0u);
        EXPECT_EQ(counts.written, c.leftOut ? 0u : 1u);
    }
}

// A file that failed to read is not tried and reported again by every
// process-once run: it is counted as a known failure until it changes.
TEST(HotFolderScan, KnownFailureIsNotRetriedUntilItChanges) {
    TempDir dir;
    makeJpeg(dir / "hot/good.jpg");
    pixtest::writeFile(dir / "hot/broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'x'});
    const std::string profile = "directory=\"" + (dir / "hot") + "\"\r\nsavein=\"" + (dir / "out/") +
                                "\"\r\nprocessonce\r\nkeepgoing\r\n";
    pixtest::writeFile(dir / "default.ini", profile);
    auto run = [&] {
        BatchEngine engine;
        engine.options().processedRecord = dir / "state/processed.txt";
        return scanAndRun(engine, dir / "default.ini", dir.path(), false);
    };
    auto failed = [](const RunResult& r) {
        std::vector<std::string> out;
        for (const FileOutcome& f : r.files)
            if (f.status == FileStatus::Failed) out.push_back(f.input);
        return out;
    };
    EXPECT_EQ(failed(run()), std::vector<std::string>{dir / "hot/broken.jpg"});
    for (int again = 0; again < 2; ++again) {
        const RunResult r = run();
        EXPECT_TRUE(failed(r).empty());
        EXPECT_EQ(r.totals.knownFailures, 1u);
        EXPECT_EQ(r.totals.alreadyProcessed, 1u);  // good.jpg
    }
    // Changed (still broken): tried and reported again.
    pixtest::writeFile(dir / "hot/broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'y', 'z'});
    EXPECT_EQ(failed(run()).size(), 1u);
    // Mended: converted.
    makeJpeg(dir / "hot/broken.jpg");
    EXPECT_EQ(run().totals.written, 1u);
    EXPECT_TRUE(fs::exists(dir / "out/broken.jpg"));
}
