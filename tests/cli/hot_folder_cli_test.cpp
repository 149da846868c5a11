// pixmarsh-cli on a hot folder as people and programs use it: a copier still
// writing a large photo, stop signals during a run, names with control
// characters, failing files and process-once runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "cli/cli_support.h"
#include "support/background_process.h"
#include "support/hot_folder_support.h"
#include "support/test_support.h"
#include "writers/writers.h"

using pixtest::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

std::string cli() { return PIXMARSH_CLI; }

void makeJpeg(const std::string& path, int w, int h, int quality = 90) {
    fs::create_directories(fs::path(path).parent_path());
    pix::Image img = pixtest::photoImage(w, h);
    img.params.jpeg.quality = quality;
    ASSERT_TRUE(pix::saveImage(img, path));
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// `pixmarsh-cli run` with the profile text; stdout and stderr together.
int runCli(const TempDir& dir, const std::string& profile, std::string& out, const std::string& flags = "") {
    pixtest::writeFile(dir / "p.ini", profile);
    return pixtest::run("XDG_STATE_HOME=" + quoted(dir / "state") + " " + cli() + " run --profile " +
                            quoted(dir / "p.ini") + " " + flags + " 2>&1",
                        &out);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A copier still writing a large JPEG into the hot folder while `run` takes
// it with deleteoriginal: the input arrives complete and no output is made
// from the part that had arrived; a later run converts it. With a settle
// time the file is left alone as still changing; without one (run's
// default) the kernel tells that the copier holds it open for writing.
// (A cut file that nobody writes any more is read, found damaged and kept:
// see the engine's hot-folder tests.)
TEST(HotFolderCli, SlowCopyIsNotConvertedHalfDoneNorDeleted) {
    const struct {
        const char* line;
        int settle;
        const char* reason;
    } cases[] = {{"settleseconds=\"2\"\r\n", 2, "still changing"}, {"", 0, "still open for writing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settle);
        TempDir dir;
        makeJpeg(dir / "src/big.jpg", 3000, 2000, 95);
        fs::create_directories(dir / "in");
        const std::string profile = "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                    "\"\r\ndeleteoriginal\r\ngrayscale\r\n" + c.line;
        // The copier has written 40% just now and goes on once the run is over.
        pixtest::GrowingFile copier(dir / "in/big.jpg", pixtest::readFile(dir / "src/big.jpg"));
        copier.writeUpTo(copier.whole().size() * 4 / 10);
        std::string out;
        EXPECT_EQ(runCli(dir, profile, out), 0) << out;
        EXPECT_TRUE(contains(out, "big.jpg: skipped (" + std::string(c.reason))) << out;
        EXPECT_FALSE(pixtest::exists(dir / "out/big.jpg")) << out;
        ASSERT_TRUE(pixtest::exists(dir / "in/big.jpg")) << out;
        EXPECT_EQ(pixtest::readFile(dir / "in/big.jpg"), copier.arrived());
        copier.finish();
        EXPECT_EQ(pixtest::readFile(dir / "in/big.jpg"), copier.whole());

        ASSERT_TRUE(pixtest::waitUntilAtRest({dir / "in/big.jpg"}, c.settle));
        EXPECT_EQ(runCli(dir, profile, out), 0) << out;
        EXPECT_TRUE(contains(out, "1 written")) << out;
        EXPECT_FALSE(pixtest::exists(dir / "in/big.jpg"));
        EXPECT_EQ(pixtest::decodeWithMagick(dir / "out/big.jpg").width, 3000);
    }
}

// Where the kernel cannot tell whether a file is open for writing (files of
// another owner), the warning is printed once for the run on standard
// error, not once per file, and the files at rest are converted.
TEST(HotFolderCli, NoLeasesIsOneWarningPerRun) {
    if (::getuid() != 0 || pixtest::run("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) makeJpeg(dir / ("in/" + std::string(name)), 40, 30);
    fs::create_directories(dir / "out");
    ::chmod((dir / "out").c_str(), 0777);
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                          "\"\r\ngrayscale\r\n");
    std::string out;
    const int status = pixtest::run("setpriv --reuid=65534 --regid=65534 --clear-groups " + cli() +
                                        " run --profile " + quoted(dir / "p.ini") + " 2>&1 >/dev/null",
                                    &out);
    EXPECT_EQ(status, 0) << out;
    const std::string warning = "warning: cannot ask the system whether a file is still open for writing";
    const size_t first = out.find(warning);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(warning, first + 1), std::string::npos) << out;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(pixtest::exists(dir / ("out/" + std::string(name))));
}

// SIGTERM and SIGINT end a run within about a second, also with a FIFO and
// a file still being written in the folder; nothing is lost, and the next
// run finishes the job and removes what the stopped one left behind.
TEST(HotFolderCli, StopSignalsEndARunPromptly) {
    for (const auto& c : clitest::kStopSignals) {
        SCOPED_TRACE(c.signal);
        TempDir dir;
        fs::create_directories(dir / "in");
        ASSERT_EQ(mkfifo((dir / "in/p.jpg").c_str(), 0600), 0);
        std::vector<std::string> paths;
        std::vector<Bytes> inputs;
        for (int i = 0; i < 12; ++i) {
            paths.push_back(dir / ("in/f" + std::to_string(i) + ".jpg"));
            makeJpeg(paths.back(), 1200, 900);
            inputs.push_back(pixtest::readFile(paths.back()));
        }
        const std::string profile = "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                    "\"\r\ndeleteoriginal\r\nresizemethod=\"upsizebypercent\"\r\npercentage=\"150\"\r\n"
                                    "resamplemethod=\"lanczos3\"\r\nquality=\"100\"\r\nsettleseconds=\"1\"\r\n";
        pixtest::writeFile(dir / "p.ini", profile);
        ASSERT_TRUE(pixtest::waitUntilAtRest(paths, 1));
        // A copier has just begun a large photo; it goes on after the run.
        makeJpeg(dir / "src/slow.jpg", 1200, 900);
        pixtest::GrowingFile copier(dir / "in/slow.jpg", pixtest::readFile(dir / "src/slow.jpg"));
        copier.writeUpTo(copier.whole().size() / 4);

        pixtest::BackgroundProcess run("env XDG_STATE_HOME=" + quoted(dir / "state") + " " + cli() +
                                       " run --jobs 2 --profile " + quoted(dir / "p.ini") + " 2>&1");
        // The signal comes once the first file is reported, with most of the
        // large ones still to do.
        ASSERT_TRUE(run.waitForLine(" -> ")) << run.output();
        run.signal(c.signal);
        const int status = run.finish();
        EXPECT_EQ(status, c.status) << run.output();
        EXPECT_TRUE(contains(run.output(), "stopped early by a signal")) << run.output();
        // Every input is either whole where it was or converted.
        size_t converted = 0;
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".jpg";
            if (pixtest::exists(paths[i])) {
                EXPECT_EQ(pixtest::readFile(paths[i]), inputs[i]) << name;
            } else {
                ++converted;
                EXPECT_GT(pixtest::decodeWithMagick(dir / ("out/" + name)).width, 1200) << name;
            }
        }
        EXPECT_GE(converted, 1u);
        EXPECT_LT(converted, inputs.size());
        EXPECT_EQ(pixtest::readFile(dir / "in/slow.jpg"), copier.arrived());
        copier.finish();

        // The next run does the rest; no temporary file remains.
        std::string out;
        runCli(dir, profile, out, "--keep-going");
        for (const auto& e : fs::directory_iterator(dir / "out"))
            EXPECT_FALSE(contains(e.path().filename(), ".pixmarsh-")) << e.path();
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_TRUE(pixtest::exists(dir / ("out/f" + std::to_string(i) + ".jpg"))) << i << out;
        // The copied photo is where it was, whole, or converted from the whole file.
        if (pixtest::exists(dir / "in/slow.jpg"))
            EXPECT_EQ(pixtest::readFile(dir / "in/slow.jpg"), copier.whole());
        else
            EXPECT_GT(pixtest::decodeWithMagick(dir / "out/slow.jpg").width, 1200) << out;
    }
}

// Control characters in file names are escaped in the report, so a name
// cannot forge a line; JSON lines stay one line each.
TEST(HotFolderCli, ControlCharactersInNamesAreEscaped) {
    TempDir dir;
    const std::string evil = "a\n1/1 forged -> nothing (0 bytes, encoded)\r\x1b[2K.jpg";
    fs::create_directories(dir / "in");
    makeJpeg(dir / "in/ok.jpg", 40, 30);
    makeJpeg(dir / "src.jpg", 40, 30);
    // "/" cannot be in a name: build the evil one without it.
    std::string name = evil;
    for (char& ch : name)
        if (ch == '/') ch = '|';
    fs::copy_file(dir / "src.jpg", dir / ("in/" + std::string(name)));
    const std::string profile = "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") + "\"\r\n";
    std::string out;
    ASSERT_EQ(runCli(dir, profile, out), 0) << out;
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 3u) << out;  // two files and the summary
    EXPECT_TRUE(contains(out, "a\\n1|1 forged -> nothing (0 bytes, encoded)\\x0D\\x1B[2K.jpg")) << out;
    EXPECT_FALSE(contains(out, "\r")) << out;
    EXPECT_FALSE(contains(out, "\x1b")) << out;

    ASSERT_EQ(runCli(dir, profile, out, "--json"), 0) << out;
    lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 3u) << out;
    EXPECT_TRUE(contains(out, "a\\n1|1 forged")) << out;
}

// --keep-going: a failing file is reported and left alone, the others are
// done, and the run still ends with status 1.
TEST(HotFolderCli, KeepGoingDoesTheRestAndStillFails) {
    for (const bool keepGoing : {false, true}) {
        SCOPED_TRACE(keepGoing);
        TempDir dir;
        makeJpeg(dir / "in/a.jpg", 40, 30);
        makeJpeg(dir / "in/b.jpg", 40, 30);
        makeJpeg(dir / "in/c.jpg", 40, 30);
        const Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 'x', 'y', 'z'};
        pixtest::writeFile(dir / "in/broken.jpg", broken);
        std::string out;
        const std::string profile =
            "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") + "\"\r\ndeleteoriginal\r\ngrayscale\r\n";
        EXPECT_EQ(runCli(dir, profile, out, keepGoing ? "--keep-going" : ""), 1) << out;
        EXPECT_EQ(pixtest::readFile(dir / "in/broken.jpg"), broken);
        size_t outputs = 0, inputsLeft = 0;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
            outputs += pixtest::exists(dir / ("out/" + std::string(n)));
            inputsLeft += pixtest::exists(dir / ("in/" + std::string(n)));
        }
        EXPECT_EQ(outputs + inputsLeft, 3u) << out;  // nothing lost
        if (keepGoing) {
            EXPECT_EQ(outputs, 3u) << out;
            EXPECT_TRUE(contains(out, "1 file(s) failed")) << out;
        }
    }
}

// --once: the second run leaves out what the first did.
TEST(HotFolderCli, OnceLeavesOutWhatWasDone) {
    TempDir dir;
    makeJpeg(dir / "in/a.jpg", 40, 30);
    const std::string profile = "directory=\"" + (dir / "in") + "\"\r\nsuffix=\"_s\"\r\n";
    std::string out;
    ASSERT_EQ(runCli(dir, profile, out, "--once"), 0) << out;
    EXPECT_TRUE(contains(out, "1 written")) << out;
    ASSERT_EQ(runCli(dir, profile, out, "--once"), 0) << out;
    EXPECT_TRUE(contains(out, "2 left out as already processed")) << out;
    // Without --once both are taken again (in name order a.jpg first, whose
    // output then replaces a_s.jpg before its turn).
    ASSERT_EQ(runCli(dir, profile, out), 0) << out;
    EXPECT_TRUE(contains(out, "2 file(s) found")) << out;
    EXPECT_FALSE(contains(out, "left out")) << out;
}
