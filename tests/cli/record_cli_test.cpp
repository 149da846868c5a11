// The processed-files record through pixmarsh-cli: one record whatever the
// spelling of the profile's path, a run that stops before touching a file
// when the record cannot be kept, and the summary's counts of what the
// record left out.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "engine/processed_record.h"
#include "support/test_support.h"

using clitest::shellQuoted;
using pixtest::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `pixmarsh-cli run` from dir with the state folder dir/state.
clitest::Outcome runIn(const TempDir& dir, const std::string& profileSpelling, const std::string& flags = "") {
    return clitest::runSplit("cd " + shellQuoted(dir.path()) + " && XDG_STATE_HOME=" + shellQuoted(dir / "state") + " " +
                             clitest::cli() + " run --profile " + shellQuoted(profileSpelling) + " " + flags);
}

}  // namespace

// An in-place brightness with process-once, run through "p.ini", "./p.ini",
// the absolute path and a link: one record, so the photo brightens once.
TEST(RecordCli, ProfileSpellingsShareOneRecord) {
    TempDir dir;
    fs::create_directories(dir / "hot");
    clitest::makePhoto(dir / "hot/b.jpg", 64, 48);
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "hot") + "\"", "brightness=\"20\"", "processonce"});
    fs::create_symlink(dir / "p.ini", dir / "link.ini");
    clitest::Outcome o = runIn(dir, "p.ini");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_TRUE(contains(o.out, "1 written")) << o.out;
    const Bytes once = pixtest::readFile(dir / "hot/b.jpg");
    for (const std::string& spelling : {std::string("./p.ini"), dir / "p.ini", std::string("link.ini")}) {
        o = runIn(dir, spelling);
        EXPECT_EQ(o.status, 0) << spelling << o.out << o.err;
        EXPECT_TRUE(contains(o.out, "0 written")) << spelling << o.out;
        EXPECT_TRUE(contains(o.out, ", 1 left out as already converted in place")) << spelling << o.out;
        EXPECT_FALSE(contains(o.out, "left out as already processed")) << spelling << o.out;
        EXPECT_EQ(pixtest::readFile(dir / "hot/b.jpg"), once) << spelling;
    }
}

// A record that cannot be kept stops a run that needs it with exit 1 and a
// message naming the state folder, before any file is touched. A run that
// needs no record (no process-once, nothing written in place) goes on.
TEST(RecordCli, UnusableRecordStopsTheRunBeforeAnyFile) {
    const struct {
        const char* what;
        bool fileAsStateFolder;  // else a folder where the record file should be
        std::vector<std::string> lines;
        bool stops;
    } cases[] = {
        {"state folder is a file, process-once", true, {"savein=\"@out/\"", "grayscale", "deleteoriginal", "processonce"}, true},
        {"state folder is a file, in place", true, {"brightness=\"20\""}, true},
        {"record is a folder, in place with process-once", false, {"brightness=\"20\"", "processonce"}, true},
        {"state folder is a file, writing elsewhere", true, {"savein=\"@out/\"", "grayscale"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "hot");
        clitest::makePhoto(dir / "hot/a.jpg", 40, 30);
        clitest::makePhoto(dir / "hot/b.jpg", 40, 30);
        const auto before = clitest::folderBytes(dir / "hot");
        std::vector<std::string> lines = {"directory=\"" + (dir / "hot") + "\""};
        for (std::string line : c.lines) {
            if (const size_t at = line.find('@'); at != std::string::npos) line.replace(at, 1, dir / "");
            lines.push_back(line);
        }
        clitest::writeProfile(dir / "p.ini", lines);
        const std::string stateFolder = dir / "state/pixmarsh/";
        if (c.fileAsStateFolder) {
            pixtest::writeFile(dir / "state", "not a folder");
        } else {
            fs::create_directories(pix::processedRecordPath(stateFolder, dir / "p.ini"));
        }
        const clitest::Outcome o = runIn(dir, "p.ini");
        if (c.stops) {
            EXPECT_EQ(o.status, 1) << o.out << o.err;
            EXPECT_TRUE(contains(o.err, "processed-files record in " + stateFolder)) << o.err;
            EXPECT_EQ(clitest::folderBytes(dir / "hot"), before);
            EXPECT_FALSE(fs::exists(dir / "out"));
        } else {
            EXPECT_EQ(o.status, 0) << o.out << o.err;
            EXPECT_TRUE(contains(o.out, "2 written")) << o.out;
        }
    }
}

// A full disk under the state folder: a run that cannot start its record,
// or cannot set aside room for the lines of its files, stops before it
// converts a photo.
TEST(RecordCli, FullStateDiskStopsTheRun) {
    TempDir dir;
    fs::create_directories(dir / "state");
    const pixtest::TinyDisk disk(dir / "state");
    if (!disk.mounted()) GTEST_SKIP() << "needs a small tmpfs (root)";
    fs::create_directories(dir / "hot");
    clitest::makePhoto(dir / "hot/a.jpg", 40, 30);
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "hot") + "\"", "brightness=\"20\"", "processonce"});
    const std::string fill = "dd if=/dev/zero of=" + shellQuoted(dir / "state/fill") + " bs=1k 2>/dev/null";
    auto stops = [&](const char* what) {
        SCOPED_TRACE(what);
        const auto before = clitest::folderBytes(dir / "hot");
        const clitest::Outcome o = runIn(dir, "p.ini");
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_TRUE(contains(o.err, "processed-files record in " + (dir / "state/pixmarsh/"))) << o.err;
        EXPECT_EQ(clitest::folderBytes(dir / "hot"), before);
    };
    pixtest::run(fill);
    stops("no record yet");

    fs::remove(dir / "state/fill");
    clitest::Outcome o = runIn(dir, "p.ini");
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    pixtest::run(fill);
    for (int i = 0; i < 40; ++i) clitest::makePhoto(dir / ("hot/n" + std::to_string(i) + ".jpg"), 8, 8);
    stops("no room for the new lines");
}

// A broken photo fails once; later process-once runs count it as a known
// failure without a line of its own, in the text summary and in JSON, until
// it changes. Summaries without such files stay as they were.
TEST(RecordCli, KnownFailuresAreCountedNotRepeated) {
    TempDir dir;
    fs::create_directories(dir / "hot");
    clitest::makePhoto(dir / "hot/good.jpg", 40, 30);
    pixtest::writeFile(dir / "hot/broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'x'});
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "hot") + "\"", "savein=\"" + (dir / "out/") + "\"",
                                          "processonce", "keepgoing"});
    clitest::Outcome o = runIn(dir, "p.ini");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(contains(o.out + o.err, "broken.jpg")) << o.out << o.err;
    EXPECT_FALSE(contains(o.out, "known failure")) << o.out;

    o = runIn(dir, "p.ini");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_FALSE(contains(o.out + o.err, "broken.jpg")) << o.out << o.err;
    EXPECT_TRUE(contains(o.out, ", 1 left out as already processed, 1 known failure;")) << o.out;

    o = runIn(dir, "p.ini", "--json");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(clitest::jsonFields(o.out, {"alreadyProcessed", "knownFailures"}),
              "alreadyProcessed=1\tknownFailures=1\n");

    pixtest::writeFile(dir / "hot/broken.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 'y', 'z'});
    o = runIn(dir, "p.ini");
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_TRUE(contains(o.out + o.err, "broken.jpg")) << o.out << o.err;
}
