// The batch run in a hot folder other people and programs write into: files
// still being written, damaged, colliding, in deep folders, beside a user's
// own files, special files and failing files. Every case checks that no
// user's file is lost: each input either stays as it was or has its output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "image/error.h"
#include "image/sink.h"
#include "readers/readers.h"
#include "support/background_process.h"
#include "support/hot_folder_support.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// A photo-like image of w x h saved by the writer of the path's extension.
void makeImageFile(const std::string& path, int w = 64, int h = 48) { pixtest::savePhotoImage(path, w, h); }

// What a run reported, gathered from its result.
struct Log {
    std::vector<std::string> written, outputs, skipped, reasons, failed, warnings;
    std::vector<std::string> runWarnings;  // about the run as a whole
};

// Runs the batch; the text of the error that ended it, "" when none.
std::string runBatchOn(const std::vector<std::string>& lines, const std::vector<std::string>& files, Log& log,
                       RunOptions options = {}) {
    BatchEngine engine;
    engine.profile().setLines(lines);
    engine.jobFiles() = files;
    engine.options() = options;
    RunResult result;
    try {
        result = engine.runBatch();
    } catch (const std::exception& e) {
        return e.what();
    }
    for (size_t i = 0; i < result.files.size(); ++i) {
        const FileOutcome& f = result.files[i];
        if (f.status == FileStatus::Written) log.written.push_back(f.input), log.outputs.push_back(f.output);
        if (f.status == FileStatus::Skipped) log.skipped.push_back(f.input), log.reasons.push_back(f.message);
        if (f.status == FileStatus::Failed && result.endingFailure != i) log.failed.push_back(f.input + ": " + f.message);
        for (const std::string& w : f.warnings) log.warnings.push_back(f.input + ": " + w);
    }
    log.runWarnings = result.warnings;
    if (result.endingFailure) return result.files[*result.endingFailure].message;
    return result.totals.failed > 0 ? failuresText(result) : "";
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A copier still writing into the hot folder: with a settle time the file is
// left alone; once at rest a later run takes it.
TEST(HotFolder, FileStillBeingWrittenIsLeftForALaterRun) {
    TempDir dir;
    makeImageFile(dir / "src.jpg", 320, 240);
    const std::string input = dir / "in/a.jpg";
    fs::create_directories(dir / "in");
    // The first third has just arrived: well inside the settle time.
    pixtest::GrowingFile copier(input, pixtest::readFile(dir / "src.jpg"));
    copier.writeUpTo(copier.whole().size() / 3);
    const std::vector<std::string> lines = {"deleteoriginal", "savein=" + (dir / "out/"), "settleseconds=1"};
    Log first;
    EXPECT_EQ(runBatchOn(lines, {input}, first), "");
    ASSERT_EQ(first.skipped.size(), 1u);
    EXPECT_TRUE(contains(first.reasons[0], "still changing")) << first.reasons[0];
    EXPECT_TRUE(namesIn(dir / "out").empty());
    EXPECT_EQ(pixtest::readFile(input), copier.arrived());

    // The copier finishes; once the file is at rest for the settle time it is converted.
    copier.finish();
    ASSERT_TRUE(pixtest::waitUntilAtRest({input}, 1));
    Log second;
    EXPECT_EQ(runBatchOn(lines, {input}, second), "");
    ASSERT_EQ(second.written.size(), 1u);
    EXPECT_EQ(pixtest::readFile(dir / "out/a.jpg"), copier.whole());
    EXPECT_FALSE(pixtest::exists(input));
}

// The settle time comes from the profile, else from the front end (5 s for
// watch and timer runs, 0 for run and Test Now); a file just written is
// taken only without one.
TEST(HotFolder, SettleTimeFromProfileOrFrontEnd) {
    const struct {
        const char* line;
        int frontEndDefault;
        bool backdated;  // the writer set an old modification time when done (cp -p, unzip)
        bool taken;
    } cases[] = {
        {"", 0, false, true},                {"", 5, false, false},
        {"settleseconds=0", 5, false, true}, {"settleseconds=3", 0, false, false},
        {"settleseconds=-2", 5, false, true}, {"settleseconds=3", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::to_string(c.frontEndDefault));
        TempDir dir;
        makeImageFile(dir / "a.jpg");
        if (c.backdated) setFileDate(dir / "a.jpg", 1000000000);
        std::vector<std::string> lines = {"suffix=_s"};
        if (*c.line) lines.push_back(c.line);
        RunOptions options;
        options.defaultSettleSeconds = c.frontEndDefault;
        Log log;
        EXPECT_EQ(runBatchOn(lines, {dir / "a.jpg"}, log, options), "");
        EXPECT_EQ(pixtest::exists(dir / "a_s.jpg"), c.taken);
        EXPECT_EQ(log.skipped.size(), c.taken ? 0u : 1u);
        EXPECT_TRUE(pixtest::exists(dir / "a.jpg"));
    }
}

// A downloader that set the file's full size first and fills it later, its
// modification time old: the kernel still knows the file is open for
// writing, and the file is left alone, whatever the settle time; once it is
// closed a run takes it.
TEST(HotFolder, FileOpenForWritingIsNotTakenUntilClosed) {
    const struct {
        const char* what;
        int flags;
    } cases[] = {{"write only", O_WRONLY}, {"read and write", O_RDWR}, {"appending", O_WRONLY | O_APPEND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string input = dir / "in/a.jpg";
        makeImageFile(input, 120, 90);
        setFileDate(input, 1000000000);
        const Bytes whole = pixtest::readFile(input);
        const int fd = ::open(input.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::vector<std::string> lines = {"deleteoriginal", "grayscale", "savein=" + (dir / "out/")};
        Log held;
        EXPECT_EQ(runBatchOn(lines, {input}, held), "");
        ::close(fd);
        ASSERT_EQ(held.skipped, std::vector<std::string>{input});
        EXPECT_EQ(held.reasons[0], "still open for writing by another program; left for a later run");
        EXPECT_TRUE(held.runWarnings.empty()) << held.runWarnings.at(0);
        EXPECT_EQ(pixtest::readFile(input), whole);
        EXPECT_TRUE(namesIn(dir / "out").empty());

        Log closed;
        EXPECT_EQ(runBatchOn(lines, {input}, closed), "");
        EXPECT_EQ(closed.written, std::vector<std::string>{input});
        EXPECT_TRUE(pixtest::exists(dir / "out/a.jpg"));
        EXPECT_FALSE(pixtest::exists(input));
    }
}

// A program opens the input for writing after it was read: the output is
// written, and the input is not deleted under the writer.
TEST(HotFolder, InputOpenedForWritingWhileProcessedIsKept) {
    TempDir dir;
    makeImageFile(dir / "a.jpg", 1600, 1200);
    const Bytes before = pixtest::readFile(dir / "a.jpg");
    fs::create_directories(dir / "out");
    std::atomic<bool> done{false};
    std::atomic<int> fd{-1};
    // The output's temporary file is made once the input has been read: its
    // creation event is the moment to open the input for writing.
    const int events = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(events, 0);
    ASSERT_GE(::inotify_add_watch(events, (dir / "out").c_str(), IN_CREATE), 0);
    std::thread opener([&] {
        alignas(inotify_event) char buf[4096];
        while (!done && fd < 0) {
            pollfd p{events, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;  // the timeout only lets a finished run end the wait
            const ssize_t n = ::read(events, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->len > 0 && std::string(e->name).rfind(".pixmarsh-", 0) == 0 && fd < 0)
                    fd = ::open((dir / "a.jpg").c_str(), O_WRONLY | O_CLOEXEC);
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    });
    Log log;
    const std::string error =
        runBatchOn({"deleteoriginal", "grayscale", "quality=100", "savein=" + (dir / "out/")}, {dir / "a.jpg"}, log);
    done = true;
    opener.join();
    ::close(events);
    ASSERT_GE(fd.load(), 0) << "the temporary file was never seen";
    ::close(fd);
    EXPECT_EQ(error, "");
    EXPECT_EQ(log.written.size(), 1u);
    EXPECT_TRUE(pixtest::exists(dir / "out/a.jpg"));
    EXPECT_EQ(pixtest::readFile(dir / "a.jpg"), before);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_TRUE(contains(log.warnings[0], "opened for writing")) << log.warnings[0];
}

// Where the kernel cannot be asked (here: files of another owner, a process
// without CAP_LEASE), the settle rule alone decides, and the run says so
// once, not once per file.
TEST(HotFolder, WithoutLeasesTheRunWarnsOnceAndTakesFilesAtRest) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) makeImageFile(dir / name);
    fs::create_directories(dir / "out");
    ::chmod((dir / "out").c_str(), 0777);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            _exit(3);
        Log log;
        const std::string error =
            runBatchOn({"grayscale", "savein=" + (dir / "out/")}, {dir / "a.jpg", dir / "b.jpg", dir / "c.jpg"}, log);
        for (const std::string& w : log.runWarnings) std::fprintf(stderr, "run warning: %s\n", w.c_str());
        if (!error.empty() || log.written.size() != 3) _exit(1);
        _exit(log.runWarnings.size() == 1 && contains(log.runWarnings[0], "settle") &&
                      contains(log.runWarnings[0], "Permission denied")
                  ? 0
                  : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: could not change user, 1: files not written, 2: warnings";
    EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// A file cut short (broken, or still being copied) is never deleted and
// never made into an output; the complete file beside it is converted and
// its input deleted. Most readers decode what arrived and the report marks
// the file damaged; the JPEG 2000 library refuses a cut code stream, and a
// TIFF whose directory comes last (as ours) cannot be opened cut: both are
// reported as failures (the run goes on with keepgoing).
TEST(HotFolder, TruncatedInputIsKeptAndReportedDamaged) {
    const struct {
        const char* ext;
        bool damaged;  // else failed
    } cases[] = {{"jpg", true}, {"png", true}, {"bmp", true}, {"pcx", true}, {"gif", true}, {"tif", false}, {"jp2", false}, {"j2k", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        TempDir dir;
        const std::string wholePath = dir / (std::string("whole.") + c.ext);
        makeImageFile(wholePath, 96, 80);
        const Bytes whole = pixtest::readFile(wholePath);
        const std::string cutPath = dir / (std::string("cut.") + c.ext);
        pixtest::writeFile(cutPath, Bytes(whole.begin(), whole.begin() + long(whole.size() * 6 / 10)));
        const Bytes cut = pixtest::readFile(cutPath);
        Log log;
        const std::string error =
            runBatchOn({"deleteoriginal", "grayscale", "keepgoing", "savein=" + (dir / "out/")}, {cutPath, wholePath}, log);
        if (c.damaged) {
            EXPECT_EQ(error, "");
            ASSERT_EQ(log.skipped, std::vector<std::string>{cutPath});
            EXPECT_TRUE(contains(log.reasons[0], "damaged")) << log.reasons[0];
        } else {
            ASSERT_EQ(log.failed.size(), 1u) << error;
            EXPECT_TRUE(contains(log.failed[0], cutPath)) << log.failed[0];
        }
        EXPECT_EQ(pixtest::readFile(cutPath), cut);
        EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{std::string("whole.") + c.ext});
        EXPECT_FALSE(pixtest::exists(wholePath));
    }
}

// A JPEG whose scan data is missing altogether, at a size the file could
// code: gray filler is never taken for the picture.
TEST(HotFolder, JpegWithoutScanDataIsDamaged) {
    TempDir dir;
    makeImageFile(dir / "src.jpg", 64, 48);
    Bytes b = pixtest::readFile(dir / "src.jpg");
    for (size_t i = 2; i + 3 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {
            b.resize(i + 2 + (size_t(b[i + 2]) << 8 | b[i + 3]));
            break;
        }
    pixtest::writeFile(dir / "a.jpg", b);
    Log log;
    const std::string error = runBatchOn({"deleteoriginal", "suffix=_s", "grayscale"}, {dir / "a.jpg"}, log);
    EXPECT_TRUE(log.written.empty());
    EXPECT_EQ(pixtest::readFile(dir / "a.jpg"), b);
    EXPECT_FALSE(pixtest::exists(dir / "a_s.jpg"));
    EXPECT_TRUE(error.empty() ? contains(log.reasons.at(0), "damaged") : contains(error, "too short")) << error;
}

// A JPEG whose decoder warns of corrupt data decodes to its last row: it is
// converted, and with deleteoriginal its input stays, as a damaged file's
// does; the clean file beside it goes. The flag is the load's own: a clean
// file loaded after a corrupt one is clean.
TEST(HotFolder, CorruptJpegIsConvertedAndItsInputKept) {
    const auto markerAt = [](const Bytes& b, uint8_t code) {
        for (size_t i = 2; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == code) return i;
        return b.size();
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> corrupt;
    } cases[] = {
        {"bytes before the frame header",
         [&](Bytes& b) { b.insert(b.begin() + long(markerAt(b, 0xC0)), {0x00, 0x00}); }},
        {"a marker inside the scan",
         [&](Bytes& b) {
             const size_t sos = markerAt(b, 0xDA), start = sos + 2 + (size_t(b[sos + 2]) << 8 | b[sos + 3]);
             const size_t mid = (start + b.size() - 2) / 2;
             b[mid] = 0xFF, b[mid + 1] = 0xD5;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeImageFile(dir / "clean.jpg", 96, 80);
        Bytes b = pixtest::readFile(dir / "clean.jpg");
        ASSERT_LT(markerAt(b, 0xC0), b.size());
        c.corrupt(b);
        pixtest::writeFile(dir / "bad.jpg", b);

        Image img;
        ASSERT_TRUE(loadImage(dir / "bad.jpg", img));
        EXPECT_TRUE(img.dataCorrupt);
        EXPECT_FALSE(img.dataEndedEarly);
        ASSERT_TRUE(loadImage(dir / "clean.jpg", img));
        EXPECT_FALSE(img.dataCorrupt);

        Log log;
        EXPECT_EQ(runBatchOn({"deleteoriginal", "grayscale", "savein=" + (dir / "out/")},
                             {dir / "bad.jpg", dir / "clean.jpg"}, log),
                  "");
        EXPECT_EQ(log.written, (std::vector<std::string>{dir / "bad.jpg", dir / "clean.jpg"}));
        EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"bad.jpg", "clean.jpg"}));
        EXPECT_EQ(pixtest::readFile(dir / "bad.jpg"), b);
        EXPECT_FALSE(pixtest::exists(dir / "clean.jpg"));
        ASSERT_EQ(log.warnings.size(), 1u);
        EXPECT_TRUE(contains(log.warnings[0], dir / "bad.jpg: damaged: the decoder reported corrupt data"))
            << log.warnings[0];
    }
}

// The input changes after it was read and before its output takes its
// place: the output is abandoned and the input kept as the writer left it.
// A JPEG 2000 output keeps its temporary file open while it encodes for a
// good while, long after the input was read.
TEST(HotFolder, InputChangedWhileProcessedKeepsInputAndCommitsNothing) {
    TempDir dir;
    makeImageFile(dir / "a.jpg", 1600, 1200);
    fs::create_directories(dir / "out");
    std::atomic<bool> done{false}, touched{false};
    std::thread toucher([&] {
        // The output's temporary file appears once the input has been read.
        const bool reading = pixtest::waitFor([&] {
            for (const std::string& name : namesIn(dir / "out"))
                if (name.rfind(".pixmarsh-", 0) == 0) return true;
            return done.load();
        });
        if (!reading || done) return;
        FILE* f = std::fopen((dir / "a.jpg").c_str(), "ab");
        std::fputc(0, f);
        std::fclose(f);
        touched = true;
    });
    Log log;
    const std::string error = runBatchOn(
        {"deleteoriginal", "imageformat=jpg2000", "quality=100", "savein=" + (dir / "out/")}, {dir / "a.jpg"}, log);
    done = true;
    toucher.join();
    ASSERT_TRUE(touched) << "the temporary file was never seen";
    EXPECT_EQ(error, "");
    ASSERT_TRUE(pixtest::exists(dir / "a.jpg"));
    EXPECT_TRUE(namesIn(dir / "out").empty());
    ASSERT_EQ(log.reasons.size(), 1u);
    EXPECT_TRUE(contains(log.reasons[0], "changed while it was processed")) << log.reasons[0];
}

// An output written in place of its input is the file that stays: it is not
// deleted and not taken for an input that changed under the run.
TEST(HotFolder, OutputInPlaceOfItsInputStaysWithoutWarnings) {
    TempDir dir;
    makeImageFile(dir / "p.jpg");
    const Bytes before = pixtest::readFile(dir / "p.jpg");
    Log log;
    EXPECT_EQ(runBatchOn({"deleteoriginal", "grayscale"}, {dir / "p.jpg"}, log), "");
    EXPECT_EQ(log.written, std::vector<std::string>{dir / "p.jpg"});
    EXPECT_TRUE(log.warnings.empty()) << log.warnings.at(0);
    ASSERT_TRUE(pixtest::exists(dir / "p.jpg"));
    EXPECT_NE(pixtest::readFile(dir / "p.jpg"), before);
}

// With deleteoriginal no output replaces a file: a name already taken (by
// an earlier output of the run, a later input, a copy, a user's file) gets
// the first free " (2)", " (3)" ... before its extension, in job order for
// any number of workers, and every input goes only with an output of its
// own. The same holds for the moveoriginalto copies.
TEST(HotFolder, CollisionsWithDeletionTakeTheNextFreeName) {
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        std::vector<std::string> lines;  // "@" stands for the temp folder
        // Each file after the run and the input whose picture it holds; a
        // negative index is the user's file that stood there.
        std::vector<std::pair<std::string, int>> files;
    } cases[] = {
        {"two extensions, one output",
         {"in/a.jpg", "in/a.png"},
         {"imageformat=jpg", "savein=@out/"},
         {{"out/a.jpg", 0}, {"out/a (2).jpg", 1}}},
        {"new name",
         {"in/a.jpg", "in/b.jpg", "in/c.jpg"},
         {"newname=report.jpg", "savein=@out/"},
         {{"out/report.jpg", 0}, {"out/report (2).jpg", 1}, {"out/report (3).jpg", 2}}},
        {"output onto a later input",
         {"in/a.png", "in/a.jpg"},
         {"imageformat=jpg", "grayscale"},
         {{"in/a (2).jpg", 0}, {"in/a.jpg", 1}}},
        {"a user's file at the output",
         {"in/a.jpg"},
         {"grayscale", "savein=@out/"},
         {{"out/a.jpg", -1}, {"out/a (2).jpg", 0}}},
        {"copies of two inputs of one name",
         {"in/x/a.jpg", "in/y/a.jpg"},
         {"moveoriginalto=@orig/", "savein=@out/", "suffix=_s", "grayscale"},
         {{"out/a_s.jpg", 0}, {"out/a_s (2).jpg", 1}, {"orig/a.jpg", 0}, {"orig/a (2).jpg", 1}}},
    };
    for (const auto& c : cases)
        for (const unsigned jobs : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
            TempDir dir;
            const Bytes users = {'m', 'i', 'n', 'e'};
            std::vector<std::string> inputs;
            for (const std::string& in : c.inputs) {
                inputs.push_back(dir / in);
                makeImageFile(inputs.back(), 40 + int(inputs.size()) * 8, 30);
            }
            for (const auto& [file, from] : c.files)
                if (from < 0) fs::create_directories(fs::path(dir / file).parent_path()), pixtest::writeFile(dir / file, users);
            std::vector<std::string> lines = {"deleteoriginal"};
            for (std::string l : c.lines) {
                const size_t at = l.find('@');
                if (at != std::string::npos) l.replace(at, 1, dir.path());
                lines.push_back(l);
            }
            RunOptions options;
            options.jobs = jobs;
            Log log;
            EXPECT_EQ(runBatchOn(lines, inputs, log, options), "");
            EXPECT_EQ(log.written, inputs);
            EXPECT_TRUE(log.warnings.empty()) << log.warnings.at(0);
            std::vector<std::string> expected;
            for (const auto& [file, from] : c.files) {
                expected.push_back(file);
                ASSERT_TRUE(pixtest::exists(dir / file)) << file;
                if (from < 0)
                    EXPECT_EQ(pixtest::readFile(dir / file), users) << file;
                else
                    EXPECT_EQ(pixtest::decodeWithMagick(dir / file).width, 48 + 8 * from) << file;
            }
            // Nothing else anywhere: every input that is not its own output went.
            std::vector<std::string> found;
            for (const auto& e : fs::recursive_directory_iterator(dir.path()))
                if (e.is_regular_file()) found.push_back(e.path().string().substr(dir.path().size()));
            std::sort(found.begin(), found.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);
        }
}

// Outputs of one name over two runs that delete their inputs: the second
// run's take new numbers; six inputs in, six outputs out, and each output
// line names the file it wrote.
TEST(HotFolder, CollisionsAcrossRunsLoseNothing) {
    TempDir dir;
    const std::vector<std::string> inputs = {dir / "in/a.jpg", dir / "in/a.png", dir / "in/a.bmp"};
    const std::vector<std::string> lines = {"deleteoriginal", "imageformat=jpg", "savein=" + (dir / "out/")};
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
        for (size_t i = 0; i < inputs.size(); ++i) makeImageFile(inputs[i], 40 + run * 30 + int(i) * 10, 30);
        Log log;
        EXPECT_EQ(runBatchOn(lines, inputs, log), "");
        EXPECT_EQ(log.written, inputs);
        outputs.insert(outputs.end(), log.outputs.begin(), log.outputs.end());
        for (const std::string& in : inputs) EXPECT_FALSE(pixtest::exists(in)) << in;
    }
    const std::vector<std::string> names = {"a.jpg", "a (2).jpg", "a (3).jpg", "a (4).jpg", "a (5).jpg", "a (6).jpg"};
    ASSERT_EQ(outputs.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(outputs[k], dir / ("out/" + names[k]));
        EXPECT_EQ(pixtest::decodeWithMagick(outputs[k]).width, 40 + int(k / 3) * 30 + int(k % 3) * 10) << names[k];
    }
    EXPECT_EQ(namesIn(dir / "out").size(), 6u);
}

// Without deleteoriginal colliding outputs replace each other as before:
// every input stays, the last output remains, and each replacement is a
// warning that names the input whose output it replaced.
TEST(HotFolder, CollisionsWithoutDeletionKeepEveryInputAndWarn) {
    TempDir dir;
    const std::vector<std::string> inputs = {dir / "a.jpg", dir / "a.png", dir / "a.bmp"};
    for (size_t i = 0; i < inputs.size(); ++i) makeImageFile(inputs[i], 40 + int(i) * 10, 30);
    Log log;
    EXPECT_EQ(runBatchOn({"imageformat=jpg", "grayscale", "savein=" + (dir / "out/")}, inputs, log), "");
    EXPECT_EQ(log.written, inputs);
    for (const std::string& in : inputs) EXPECT_TRUE(pixtest::exists(in)) << in;
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(pixtest::decodeWithMagick(dir / "out/a.jpg").width, 60);
    const std::string output = dir / "out/a.jpg";
    EXPECT_EQ(log.warnings, (std::vector<std::string>{
                                inputs[1] + ": its output " + output + " replaced the output of " + inputs[0] +
                                    ", converted earlier in this run",
                                inputs[2] + ": its output " + output + " replaced the output of " + inputs[1] +
                                    ", converted earlier in this run",
                            }));
    // Across runs an output is replaced silently: it is the same input's.
    Log again;
    EXPECT_EQ(runBatchOn({"imageformat=jpg", "grayscale", "savein=" + (dir / "out/")}, {inputs[0]}, again), "");
    EXPECT_TRUE(again.warnings.empty());
}

// Folders built from deep inputs are never cut: two subfolders that differ
// only past the 1024th character keep their own outputs.
TEST(HotFolder, DeepFoldersAreNeverCut) {
    TempDir dir;
    std::string deep = dir / "in";
    while (deep.size() < 1100) deep += "/" + std::string(200, 'd');
    const std::string a = deep + "/a/p.jpg", b = deep + "/b/p.jpg";
    makeImageFile(a, 40, 30);
    makeImageFile(b, 50, 30);
    const struct {
        const char* what;
        std::string savein;
        std::string outA, outB;
    } cases[] = {
        {"subfolders", dir / "out/[subfolders]", dir / "out" + a.substr((dir / "in").size()),
         dir / "out" + b.substr((dir / "in").size())},
        {"source directory", "[Source Directory]/done/", deep + "/a/done/p.jpg", deep + "/b/done/p.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.outA.size(), 1100u);
        Log log;
        EXPECT_EQ(runBatchOn({"directory=" + (dir / "in/"), "savein=" + c.savein, "suffix=", "grayscale"}, {a, b}, log),
                  "");
        ASSERT_EQ(log.outputs, (std::vector<std::string>{c.outA, c.outB}));
        EXPECT_EQ(pixtest::decodeWithMagick(c.outA).width, 40);
        EXPECT_EQ(pixtest::decodeWithMagick(c.outB).width, 50);
    }
}

// A folder name the system cannot use is an error that names the path.
TEST(HotFolder, UnusableBuiltPathIsAnErrorNamingIt) {
    TempDir dir;
    makeImageFile(dir / "p.jpg");
    const std::string tooLong = dir / std::string(300, 'x') + "/";
    Log log;
    const std::string error = runBatchOn({"savein=" + tooLong, "grayscale"}, {dir / "p.jpg"}, log);
    EXPECT_TRUE(contains(error, "Cannot create file \"" + tooLong + "p.jpg\"")) << error;
    EXPECT_TRUE(contains(error, "too long")) << error;
    EXPECT_TRUE(pixtest::exists(dir / "p.jpg"));
}

// Favour size weighs the encoding without a temporary file a user's file
// could be: temp_<name> in the output folder is not touched.
TEST(HotFolder, UsersTempFileIsUntouchedByFavourSize) {
    for (const char* format : {"png", "jpg"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        makeImageFile(dir / "x.png", 48, 40);
        makeImageFile(dir / "x.jpg", 48, 40);
        fs::create_directories(dir / "out");
        const Bytes users = {'m', 'i', 'n', 'e'};
        pixtest::writeFile(dir / (std::string("out/temp_x.") + format), users);
        Log log;
        EXPECT_EQ(runBatchOn({"favorfilesize", "imageformat=" + std::string(format), "grayscale",
                              "savein=" + (dir / "out/")},
                             {dir / (std::string("x.") + format)}, log),
                  "");
        EXPECT_EQ(pixtest::readFile(dir / (std::string("out/temp_x.") + format)), users);
        EXPECT_EQ(namesIn(dir / "out"),
                  (std::vector<std::string>{std::string("temp_x.") + format, std::string("x.") + format}));
    }
}

// Temporary files left by a killed run are removed by a later run in that
// folder; those of a live process, of another host, and a user's files that
// merely look alike stay: old-style names, a folder, a link, another user's.
TEST(HotFolder, OrphanedTemporaryFilesOfDeadProcessesGo) {
    TempDir dir;
    makeImageFile(dir / "in/p.jpg");
    fs::create_directories(dir / "out");
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string host = temporaryFileHost();
    auto named = [](const std::string& h, pid_t pid, uint64_t token) {
        return temporaryFileName(TempFileOwner{h, pid, token});
    };
    const std::string orphan = named(host, dead, 0x0123456789abcdefull);
    const std::string live = named(host, getpid(), 9);
    const std::string otherHost = named("elsewhere", dead, 1);
    const std::string folder = named(host, dead, 2), link = named(host, dead, 3), foreign = named(host, dead, 4);
    const std::vector<std::string> users = {".pixmarsh-" + std::to_string(dead) + "-456.tmp",
                                            ".pixmarsh-" + host + "-" + std::to_string(dead) + "-7.tmp",
                                            ".pixmarsh-notes.tmp", orphan + ".bak", orphan.substr(0, orphan.size() - 8)};
    for (const std::string& n : users) pixtest::writeFile(dir / ("out/" + n), n);
    for (const std::string& n : {orphan, live, otherHost, foreign}) pixtest::writeFile(dir / ("out/" + n), n);
    ASSERT_EQ(chown((dir / ("out/" + foreign)).c_str(), geteuid() + 1000, getegid()), 0);
    fs::create_directory(dir / ("out/" + folder));
    fs::create_symlink(dir / "in/p.jpg", dir / ("out/" + link));
    Log log;
    EXPECT_EQ(runBatchOn({"grayscale", "savein=" + (dir / "out/")}, {dir / "in/p.jpg"}, log), "");
    std::vector<std::string> expected = users;
    expected.insert(expected.end(), {live, otherHost, folder, link, foreign, "p.jpg"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir / "out"), expected);
    for (const std::string& n : users) EXPECT_EQ(pixtest::readText(dir / ("out/" + n)), n);
    EXPECT_EQ(pixtest::readText(dir / ("out/" + live)), live);
}

// The one reader of temporary names reads back what the writer wrote, and
// nothing a user would name a file.
TEST(HotFolder, TemporaryNamesReadBack) {
    const TempFileOwner owner{"host-1.example", 4321, 0xfedcba9876543210ull};
    const std::optional<TempFileOwner> back = tempFileOwner(temporaryFileName(owner));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->host, owner.host);
    EXPECT_EQ(back->pid, owner.pid);
    EXPECT_EQ(back->token, owner.token);
    for (const char* name : {".pixmarsh-123-456.tmp", ".pixmarsh-host-123-456.tmp", ".pixmarsh-~1~0123456789abcdef~pxw.tmp",
                             ".pixmarsh-h~0~0123456789abcdef~pxw.tmp", ".pixmarsh-h~1~0123456789ABCDEF~pxw.tmp",
                             ".pixmarsh-h~1~0123456789abcde~pxw.tmp", ".pixmarsh-h~1~~0123456789abcdef~pxw.tmp"})
        EXPECT_FALSE(tempFileOwner(name).has_value()) << name;
}

namespace {
// Runs the batch in a child process that an alarm ends after `seconds`:
// returns the child's exit status, or -SIGNAL when a signal ended it.
int runInChild(const std::vector<std::string>& lines, const std::vector<std::string>& files, unsigned seconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        Log log;
        const std::string error = runBatchOn(lines, files, log);
        _exit(error.empty() && log.skipped.size() == 2 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
}  // namespace

// Only regular files are read: a FIFO named like an image does not block
// the run, a link to a device is not read; both are skipped with a line and
// the image after them is converted.
TEST(HotFolder, FifoAndDeviceAreSkippedWithoutHanging) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "p.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "z.jpg");
    makeImageFile(dir / "ok.jpg");
    for (const auto& lines : {std::vector<std::string>{"grayscale", "suffix=_s", "deleteoriginal"},
                              std::vector<std::string>{"suffix=_c", "deleteoriginal"},
                              std::vector<std::string>{"favorfilesize", "suffix=_f", "moveoriginalto=" + (dir / "o/")}}) {
        SCOPED_TRACE(lines[0]);
        EXPECT_EQ(runInChild(lines, {dir / "p.jpg", dir / "z.jpg", dir / "ok.jpg"}, 20), 0);
        makeImageFile(dir / "ok.jpg");
    }
    EXPECT_TRUE(fs::is_fifo(dir / "p.jpg"));
    EXPECT_TRUE(fs::is_symlink(dir / "z.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "ok_s.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "ok_c.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "ok_f.jpg"));
    // The skip lines say why.
    Log log;
    runBatchOn({"suffix=_s"}, {dir / "p.jpg", dir / "z.jpg"}, log);
    ASSERT_EQ(log.reasons.size(), 2u);
    EXPECT_EQ(log.reasons[0], "not a regular file");
    EXPECT_EQ(log.reasons[1], "not a regular file");
}

// The load and the copy never wait on a special file, even one that took
// the place of a regular file after the batch run looked at it.
TEST(HotFolder, LoadAndCopyRefuseSpecialFilesWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "p.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "z.jpg");
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        int refused = 0;
        for (const std::string& path : {dir / "p.jpg", dir / "z.jpg"}) {
            try {
                Image img;
                loadImage(path, img);
            } catch (const Error& e) {
                refused += std::string(e.what()) == msgCannotOpen(path);
            }
            try {
                copyFile(path, dir / "copy.jpg");
            } catch (const Error& e) {
                refused += std::string(e.what()) == msgCannotOpen(path);
            }
        }
        _exit(refused == 4 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(pixtest::exists(dir / "copy.jpg"));
}

// A file that fails ends the run by default; with keepgoing it is reported,
// left untouched, and the files after it are done; the run still fails.
TEST(HotFolder, FailingFileWithAndWithoutKeepGoing) {
    const struct {
        const char* what;
        std::vector<std::string> extra;
        bool optionKeepGoing;
        bool laterDone;
    } cases[] = {
        {"default", {}, false, false},
        {"profile flag", {"keepgoing"}, false, true},
        {"front end option", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        makeImageFile(dir / "a.jpg");
        const Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 'g', 'a', 'r', 'b', 'a', 'g', 'e'};
        pixtest::writeFile(dir / "broken.jpg", broken);
        makeImageFile(dir / "c.jpg");
        const Bytes cBefore = pixtest::readFile(dir / "c.jpg");
        std::vector<std::string> lines = {"deleteoriginal", "grayscale", "savein=" + (dir / "out/")};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        RunOptions options;
        options.keepGoing = c.optionKeepGoing;
        options.jobs = 2;
        Log log;
        const std::string error =
            runBatchOn(lines, {dir / "a.jpg", dir / "broken.jpg", dir / "vanished.jpg", dir / "c.jpg"}, log, options);
        EXPECT_TRUE(contains(error, dir / "broken.jpg")) << error;
        EXPECT_EQ(pixtest::readFile(dir / "broken.jpg"), broken);
        EXPECT_TRUE(pixtest::exists(dir / "out/a.jpg"));
        EXPECT_FALSE(pixtest::exists(dir / "a.jpg"));
        if (c.laterDone) {
            EXPECT_TRUE(contains(error, "2 file(s) failed")) << error;
            EXPECT_EQ(log.failed.size(), 2u);
            EXPECT_TRUE(pixtest::exists(dir / "out/c.jpg"));
            EXPECT_FALSE(pixtest::exists(dir / "c.jpg"));
        } else {
            EXPECT_TRUE(log.failed.empty());
            EXPECT_FALSE(pixtest::exists(dir / "out/c.jpg"));
            EXPECT_EQ(pixtest::readFile(dir / "c.jpg"), cBefore);
        }
    }
}

// The copy road names the cause when it cannot create its file, as the
// encode road does.
TEST(HotFolder, CannotCreateFileNamesTheCause) {
    TempDir dir;
    makeImageFile(dir / "p.jpg");
    pixtest::writeFile(dir / "plain", std::string("a file, not a folder"));
    for (const char* extra : {"suffix=_c", "grayscale"}) {
        SCOPED_TRACE(extra);
        Log log;
        const std::string error = runBatchOn({extra, "savein=" + (dir / "plain/")}, {dir / "p.jpg"}, log);
        EXPECT_TRUE(contains(error, "Cannot create file \"" + (dir / "plain/")));
        EXPECT_TRUE(contains(error, "Not a directory")) << error;
    }
}

// A delete that fails is reported; the input stays and its output exists.
TEST(HotFolder, FailedDeleteIsReported) {
    TempDir dir;
    makeImageFile(dir / "in/p.jpg");
    pixtest::writeFile(dir / "in/probe", std::string("x"));
    // A folder whose entries cannot be removed: immutable for root, else read-only.
    const bool immutable = pixtest::run("chattr +i '" + (dir / "in") + "' 2>/dev/null") == 0;
    if (!immutable) chmod((dir / "in").c_str(), 0555);
    if (unlink((dir / "in/probe").c_str()) == 0) GTEST_SKIP() << "cannot make a file undeletable here";
    Log log;
    const std::string error = runBatchOn({"deleteoriginal", "savein=" + (dir / "out/")}, {dir / "in/p.jpg"}, log);
    if (immutable) pixtest::run("chattr -i '" + (dir / "in") + "'");
    chmod((dir / "in").c_str(), 0755);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(pixtest::exists(dir / "in/p.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "out/p.jpg"));
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_TRUE(contains(log.warnings[0], "could not delete the input")) << log.warnings[0];
}
