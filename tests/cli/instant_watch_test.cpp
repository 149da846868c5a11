// `pixmarsh-cli watch` between its full runs: files that arrive are converted
// once they rest, in small runs of just them. Every wait here is for an
// observable event (a log line, a file); the deadlines only guard against a
// hang.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "cli/cli_support.h"
#include "support/background_process.h"
#include "support/test_support.h"

using pixtest::TempDir;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using pixtest::waitFor;

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// pixmarsh-cli watch as a child process, its standard output and error in a file.
class Watch {
public:
    Watch(const TempDir& dir, const std::vector<std::string>& profiles) : log_(dir / "watch.log") {
        fs::remove(log_);  // an earlier watch's lines are not this one's
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
            const int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            std::vector<std::string> args{clitest::cli(), "watch"};
            for (const std::string& p : profiles) args.insert(args.end(), {"--profile", p});
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Watch() { stop(); }
    std::string log() const { return pixtest::exists(log_) ? pixtest::readText(log_) : ""; }
    // Waits until the log holds `part` at least n times.
    bool waitForLine(const std::string& part, size_t n = 1) {
        return waitFor([&] { return countOf(log(), part) >= n; });
    }
    // Waits until every run that started has ended.
    bool waitIdle() {
        return waitFor([&] {
            const std::string text = log();
            return countOf(text, " run starts") == countOf(text, " run ended");
        });
    }
    pid_t pid() const { return pid_; }
    int stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    std::string log_;
    pid_t pid_ = -1;
    int status_ = -1;
};

std::vector<std::string> profileLines(const TempDir& dir, const std::string& in, const std::string& out,
                                      std::vector<std::string> more) {
    std::vector<std::string> lines{"directory=\"" + (dir / in) + "\"", "savein=\"" + (dir / out) + "/\"",
                                   "imageformat=\"png\""};
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// What identifies a written file: a rewrite changes its inode or times.
struct Written {
    ino_t inode;
    int64_t mtimeNs;
    bool operator==(const Written&) const = default;
};
Written writtenStamp(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Puts a finished photo into folder under name by a rename, as a mover does.
void moveIn(const TempDir& dir, const std::string& folder, const std::string& name) {
    const std::string staged = dir / ("stage-" + name);
    clitest::makePhoto(staged, 40, 30);
    fs::rename(staged, dir / (folder + "/" + name));
}

}  // namespace

// A file copied in is converted once it has rested settleseconds, soon after
// (well before the next full run, an hour away), and not before.
TEST(InstantWatch, ACopiedFileIsConvertedOnceItRests) {
    TempDir dir;
    fs::create_directories(dir / "in");
    clitest::writeProfile(dir / "p.ini", profileLines(dir, "in", "out", {"settleseconds=\"1\""}));
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in 60 minute(s)")) << watch.log();
    clitest::makePhoto(dir / "photo.jpg", 40, 30);
    fs::copy_file(dir / "photo.jpg", dir / "in/photo.jpg");
    const auto copied = Clock::now();
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "out/photo.png"); })) << watch.log();
    const double seconds = std::chrono::duration<double>(Clock::now() - copied).count();
    EXPECT_GE(seconds, 0.9);  // it rested first
    // Taken by a small run of the arrival, not by the full run an hour away:
    // what the run says decides, not how long it took.
    ASSERT_TRUE(watch.waitForLine("run ended (ok)\n")) << watch.log();
    EXPECT_EQ(countOf(watch.log(), "run starts for 1 arrived file(s)"), 1u) << watch.log();
    EXPECT_EQ(pixtest::decodeWithMagick(dir / "out/photo.png").width, 40);
    ASSERT_TRUE(watch.waitIdle()) << watch.log();
    EXPECT_EQ(watch.stop(), 0);
}

// A file written piece by piece, its writer closing and opening it again
// between pieces (each close is an event), is taken only when it is whole.
TEST(InstantWatch, ASlowlyWrittenFileIsTakenOnlyWhenComplete) {
    TempDir dir;
    fs::create_directories(dir / "in");
    clitest::makePhoto(dir / "big.jpg", 900, 700);
    const std::vector<uint8_t> whole = pixtest::readFile(dir / "big.jpg");
    // The pieces come in a few milliseconds; a settle time far longer than
    // that keeps the half-written file from being taken on any machine.
    clitest::writeProfile(dir / "p.ini", profileLines(dir, "in", "out", {"settleseconds=\"3\""}));
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in")) << watch.log();
    const size_t pieces = 8;
    for (size_t i = 0; i < pieces; ++i) {
        FILE* f = std::fopen((dir / "in/big.jpg").c_str(), i == 0 ? "wb" : "ab");
        const size_t from = whole.size() * i / pieces, to = whole.size() * (i + 1) / pieces;
        std::fwrite(whole.data() + from, 1, to - from, f);
        std::fclose(f);
        EXPECT_FALSE(pixtest::exists(dir / "out/big.png")) << "taken after piece " << i;
    }
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "out/big.png"); })) << watch.log();
    ASSERT_TRUE(watch.waitForLine("run ended (ok)\n")) << watch.log();
    EXPECT_EQ(pixtest::decodeWithMagick(dir / "out/big.png").width, 900);
    const std::string log = watch.log();
    EXPECT_EQ(countOf(log, "big.jpg ->"), 1u) << log;
    EXPECT_EQ(countOf(log, "skipped:"), 0u) << log;
    EXPECT_EQ(countOf(log, "damaged"), 0u) << log;
}

// A new file makes a small run of itself: the outputs of earlier files are
// not written again.
TEST(InstantWatch, ANewFileLeavesEarlierOutputsAlone) {
    TempDir dir;
    fs::create_directories(dir / "in");
    for (const char* name : {"a.jpg", "b.jpg"}) clitest::makePhoto(dir / ("in/" + std::string(name)), 40, 30);
    clitest::writeProfile(dir / "p.ini", profileLines(dir, "in", "out", {"settleseconds=\"0\""}));
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in")) << watch.log();
    const Written a = writtenStamp(dir / "out/a.png"), b = writtenStamp(dir / "out/b.png");
    moveIn(dir, "in", "c.jpg");
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "out/c.png"); })) << watch.log();
    ASSERT_TRUE(watch.waitForLine("run ended (ok)\n")) << watch.log();
    EXPECT_EQ(writtenStamp(dir / "out/a.png"), a);
    EXPECT_EQ(writtenStamp(dir / "out/b.png"), b);
    EXPECT_EQ(countOf(watch.log(), "a.jpg ->"), 1u) << watch.log();
    EXPECT_EQ(countOf(watch.log(), "run starts for 1 arrived file(s)"), 1u) << watch.log();
}

// Outputs written into the watched folder itself are the run's own: they do
// not come back as arrivals (no output of an output, no endless loop).
TEST(InstantWatch, OutputsInTheWatchedFolderAreNotTakenAgain) {
    TempDir dir;
    fs::create_directories(dir / "in");
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "prefix=\"small_\"",
                                          "resizemethod=\"downsizebypercent\"", "percentage=\"50\"",
                                          "settleseconds=\"0\""});
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in")) << watch.log();
    moveIn(dir, "in", "one.jpg");
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "in/small_one.jpg"); })) << watch.log();
    // A later arrival shows that every event before it was handled.
    moveIn(dir, "in", "two.jpg");
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "in/small_two.jpg"); })) << watch.log();
    ASSERT_TRUE(watch.waitForLine("run ended (ok)\n", 2)) << watch.log();
    EXPECT_FALSE(pixtest::exists(dir / "in/small_small_one.jpg")) << watch.log();
    EXPECT_EQ(countOf(watch.log(), "arrived file(s)"), 2u) << watch.log();
}

// With recursion, folders made after the watch started are followed: a file
// written into one later, and a folder moved in with files already in it.
TEST(InstantWatch, FoldersMadeLaterAreFollowed) {
    TempDir dir;
    fs::create_directories(dir / "in");
    clitest::writeProfile(dir / "p.ini", profileLines(dir, "in", "out", {"recursive", "settleseconds=\"0\""}));
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in")) << watch.log();
    fs::create_directories(dir / "in/day1/deeper");
    moveIn(dir, "in/day1/deeper", "late.jpg");
    fs::create_directories(dir / "album/inner");
    clitest::makePhoto(dir / "album/x.jpg", 40, 30);
    clitest::makePhoto(dir / "album/inner/y.jpg", 40, 30);
    fs::rename(dir / "album", dir / "in/album");
    for (const char* out : {"out/late.png", "out/x.png", "out/y.png"})
        EXPECT_TRUE(waitFor([&] { return pixtest::exists(dir / out); })) << out << watch.log();
    // And a file put into the moved-in folder afterwards.
    moveIn(dir, "in/album/inner", "z.jpg");
    EXPECT_TRUE(waitFor([&] { return pixtest::exists(dir / "out/z.png"); })) << watch.log();
}

// 300 files moved in at once are each converted exactly once.
TEST(InstantWatch, ManyFilesMovedInAtOnceAreEachConvertedOnce) {
    TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "stage");
    const int count = 300;
    clitest::makePhoto(dir / "model.jpg", 24, 16);
    for (int i = 0; i < count; ++i) fs::copy_file(dir / "model.jpg", dir / ("stage/f" + std::to_string(i) + ".jpg"));
    clitest::writeProfile(dir / "p.ini", profileLines(dir, "in", "out", {"settleseconds=\"0\""}));
    Watch watch(dir, {dir / "p.ini"});
    ASSERT_TRUE(watch.waitForLine("next run in")) << watch.log();
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".jpg";
        fs::rename(dir / ("stage/" + name), dir / ("in/" + name));
    }
    // Counted while the watch writes: its temporary files come and go.
    ASSERT_TRUE(waitFor([&] { return clitest::finishedOutputCount(dir / "out") == size_t(count); })) << watch.log();
    // The events come in order: once this one's output is there, every
    // earlier event has been handled.
    moveIn(dir, "in", "last.jpg");
    ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "out/last.png"); })) << watch.log();
    ASSERT_TRUE(watch.waitIdle()) << watch.log();
    EXPECT_EQ(watch.stop(), 0);
    const std::string log = watch.log();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(countOf(log, "/f" + std::to_string(i) + ".jpg ->"), 1u) << i;
    EXPECT_EQ(clitest::folderBytes(dir / "out").size(), size_t(count) + 1);
    EXPECT_TRUE(clitest::temporaryFiles(dir / "out").empty());
}

// instant=false leaves the full runs only; a watch with two profiles serves
// each with its own folder. The profiles take turns in order, so when the
// second one's arrival is converted the first one's has been looked at.
TEST(InstantWatch, TwoProfilesAndInstantOff) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    clitest::makePhoto(dir / "a/first.jpg", 40, 30);
    clitest::makePhoto(dir / "b/first.jpg", 40, 30);
    for (const bool instant : {true, false}) {
        SCOPED_TRACE(instant ? "instant" : "instant=false");
        fs::remove_all(dir / "outa");
        fs::remove_all(dir / "outb");
        std::vector<std::string> a = profileLines(dir, "a", "outa", {"settleseconds=\"0\""});
        if (!instant) a.push_back("instant=false");
        clitest::writeProfile(dir / "a.ini", a);
        clitest::writeProfile(dir / "b.ini", profileLines(dir, "b", "outb", {"settleseconds=\"0\""}));
        Watch watch(dir, {dir / "a.ini", dir / "b.ini"});
        ASSERT_TRUE(watch.waitForLine("next run in 60 minute(s)", 2)) << watch.log();
        // Each profile's full run took its own folder.
        EXPECT_TRUE(pixtest::exists(dir / "outa/first.png"));
        EXPECT_TRUE(pixtest::exists(dir / "outb/first.png"));
        EXPECT_EQ(countOf(watch.log(), "[" + (dir / "a.ini") + "]"), 2u) << watch.log();
        moveIn(dir, "a", "later.jpg");
        moveIn(dir, "b", "later.jpg");
        ASSERT_TRUE(waitFor([&] { return pixtest::exists(dir / "outb/later.png"); })) << watch.log();
        if (instant)
            EXPECT_TRUE(waitFor([&] { return pixtest::exists(dir / "outa/later.png"); })) << watch.log();
        else
            EXPECT_FALSE(pixtest::exists(dir / "outa/later.png")) << watch.log();
        ASSERT_TRUE(watch.waitIdle()) << watch.log();
        EXPECT_EQ(watch.stop(), 0) << watch.log();
        fs::remove(dir / "a/later.jpg");
        fs::remove(dir / "b/later.jpg");
    }
    // run takes one profile.
    const clitest::Outcome two = clitest::runSplit(clitest::cli() + " run --profile " + (dir / "a.ini") +
                                                   " --profile " + (dir / "b.ini"));
    EXPECT_EQ(two.status, 2);
    EXPECT_NE(two.err.find("one --profile"), std::string::npos) << two.err;
}
