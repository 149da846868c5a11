// The batch run end to end on real files: names, folders, roads, redating,
// deletion and the data-safety rules.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "engine/batch_engine.h"
#include "engine/file_helpers.h"
#include "image/error.h"
#include "support/test_support.h"
#include "writers/writers.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Writes a synthetic photo as a JPEG at the given quality, creating its parent folders first so
// nested inputs such as in/a/b/p.jpg can be made. A failed save ends only this helper, since
// ASSERT_TRUE returns from the function it is in.
void makeJpeg(const std::string& path, int w = 64, int h = 48, int quality = 90) {
    fs::create_directories(fs::path(path).parent_path());
    Image img = pixtest::photoImage(w, h);
    img.params.jpeg.quality = quality;
    ASSERT_TRUE(saveImage(img, path));
}

// What a run reported, gathered from its result.
struct Recorder {
    // outputs and roads are filled together, one entry each per written file, so roads[i] is the
    // road taken to produce outputs[i].
    std::vector<std::string> outputs, skipped, notWritten, roads;
    std::string error;  // the failure that ended the run; "" when none did
};

// Runs the batch over files with the given profile lines; returns what it reported.
Recorder runWith(const std::vector<std::string>& lines, const std::vector<std::string>& files) {
    // A new engine per call, so its profile and job list come from these lines and files alone.
    BatchEngine engine;
    engine.profile().setLines(lines);
    engine.jobFiles() = files;
    const RunResult result = engine.runBatch();
    Recorder r;
    // Only Written, Skipped and NotWritten outcomes are gathered here; a Failed or NotTried file
    // shows up only through the ending failure's message.
    for (const FileOutcome& f : result.files) {
        if (f.status == FileStatus::Written) r.outputs.push_back(f.output), r.roads.push_back(f.road);
        if (f.status == FileStatus::Skipped) r.skipped.push_back(f.input);
        if (f.status == FileStatus::NotWritten) r.notWritten.push_back(f.input);
    }
    // endingFailure is an optional index into result.files; its message becomes error, and without
    // one error stays "".
    if (result.endingFailure) r.error = result.files[*result.endingFailure].message;
    return r;
}

// Lists every name under dir, subfolders included, that looks like a temporary output file: a name
// starting with "temp_" or containing ".pixmarsh-". Tests expect this to come back empty.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // rfind with position 0 can only match at the start, so this is a prefix test.
        if (name.rfind("temp_", 0) == 0 || name.find(".pixmarsh-") != std::string::npos) found.push_back(name);
    }
    return found;
}

}  // namespace

// Each case makes one input, runs one file through its lines, and checks the output's place, its
// road and, for the copied road, that the bytes are the input's. The table shows that an unchanged
// format copies while any pixel setting encodes, even brightness=0; that colordepth=AsIs copies;
// that an extension change in newname encodes; and that the folder placeholders are matched in any
// letter case and with either kind of slash.
TEST(BatchRun, OutputNamesFoldersAndRoads) {
    const struct {
        const char* input;
        std::vector<std::string> lines;
        const char* output;  // relative to the temp folder
        const char* road;
    } cases[] = {
        {"in/p.JPEG", {"imageformat=jpg", "suffix=_s"}, "in/p_s.JPEG", "copied"},
        {"in/p.jpg", {"grayscale", "prefix=g_"}, "in/g_p.jpg", "encoded"},
        {"in/p.jpg", {"savein=\"[Source Directory]\\done\\\""}, "in/done/p.jpg", "copied"},
        {"in/p.jpg", {"savein=[SOURCE DIRECTORY]/done"}, "in/done/p.jpg", "copied"},
        {"in/p.jpg", {"savein=@/out"}, "out/p.jpg", "copied"},
        {"in/a/b/p.jpg", {"directory=@/in", "savein=@/out/[subfolders]"}, "out/a/b/p.jpg", "copied"},
        {"in/a/b/p.jpg", {"directory=@/in/", "savein=@/out/[SubFolders]"}, "out/a/b/p.jpg", "copied"},
        {"in/p.jpg", {"newname=report.jpeg"}, "in/report.jpeg", "encoded"},
        {"in/p.jpg", {"newname=renamed", "suffix=_x"}, "in/renamed_x.jpg", "copied"},
        {"in/p.jpg", {"colordepth=24", "suffix=_d"}, "in/p_d.jpg", "encoded"},
        {"in/p.jpg", {"colordepth=AsIs", "suffix=_d"}, "in/p_d.jpg", "copied"},
        {"in/p.jpg", {"orientation=Left90", "suffix=_o"}, "in/p_o.jpg", "encoded"},
        {"in/p.jpg", {"brightness=0", "suffix=_b"}, "in/p_b.jpg", "encoded"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string input = dir / c.input;
        makeJpeg(input);
        std::vector<std::string> lines;
        for (std::string l : c.lines) {
            const size_t at = l.find('@');
            // Two characters go, the '@' and the slash after it, because dir.path() already ends
            // in a separator: "savein=@/out" becomes "savein=<temp folder>/out". Only the first
            // '@' in a line is replaced.
            if (at != std::string::npos) l.replace(at, 2, dir.path());
            lines.push_back(l);
        }
        const Recorder r = runWith(lines, {input});
        ASSERT_EQ(r.outputs.size(), 1u) << c.output;
        // fs::equivalent compares the files themselves, so differences of spelling such as a
        // trailing separator in the folder do not matter; both paths must exist.
        EXPECT_TRUE(fs::equivalent(r.outputs[0], dir / c.output)) << r.outputs[0] << " vs " << c.output;
        EXPECT_EQ(r.roads[0], c.road) << c.output;
        if (std::string(c.road) == "copied") {
            EXPECT_EQ(pixtest::readFile(r.outputs[0]), pixtest::readFile(input)) << c.output;
        }
        EXPECT_TRUE(leftovers(dir.path()).empty());
    }
}

// identify prints width, height, horizontal and vertical resolution, interlace and estimated
// quality; "JPEG" interlace is what progressivejpeg produces, and 150 and 50 come from dpi and
// quality.
TEST(BatchRun, EncodedOutputIsAValidJpegWithSettings) {
    TempDir dir;
    makeJpeg(dir / "p.jpg", 200, 120);
    const Recorder r = runWith({"brightness=10", "quality=50", "dpi=150", "suffix=_e", "progressivejpeg"},
                               {dir / "p.jpg"});
    ASSERT_EQ(r.outputs.size(), 1u);
    std::string out;
    ASSERT_EQ(pixtest::run("/usr/bin/identify -format '%w %h %x %y %[interlace] %Q' '" + r.outputs[0] + "'", &out), 0);
    EXPECT_EQ(out, "200 120 150 150 JPEG 50");
}

// Both files are written to the same name, b.jpg after a.jpg, so the file left has b's width of
// 50.
TEST(BatchRun, SameNewNameForEveryFileKeepsTheLast) {
    TempDir dir;
    makeJpeg(dir / "a.jpg", 40, 30);
    makeJpeg(dir / "b.jpg", 50, 30);
    const Recorder r = runWith({"newname=report.jpg"}, {dir / "a.jpg", dir / "b.jpg"});
    ASSERT_EQ(r.outputs.size(), 2u);
    std::string out;
    pixtest::run("/usr/bin/identify -format '%w' '" + (dir / "report.jpg") + "'", &out);
    EXPECT_EQ(out, "50");
}

// small.jpg is saved at quality 20, so re-encoding it at quality 100 gives a larger file and the
// input is kept byte for byte; big.jpg at quality 100 re-encoded at 10 comes out smaller and the
// encoded file is kept.
TEST(BatchRun, FavourSizeKeepsTheSmallerFile) {
    TempDir dir;
    makeJpeg(dir / "small.jpg", 120, 90, 20);
    makeJpeg(dir / "big.jpg", 120, 90, 100);
    Recorder r = runWith({"favorfilesize", "quality=100", "brightness=1", "suffix=_f"}, {dir / "small.jpg"});
    EXPECT_EQ(r.roads.at(0), "kept input");
    EXPECT_EQ(pixtest::readFile(dir / "small_f.jpg"), pixtest::readFile(dir / "small.jpg"));
    r = runWith({"favorfilesize", "quality=10", "suffix=_f"}, {dir / "big.jpg"});
    EXPECT_EQ(r.roads.at(0), "encoded");
    EXPECT_LT(fs::file_size(dir / "big_f.jpg"), fs::file_size(dir / "big.jpg"));
    // A format change keeps the encoded file whatever its size.
    r = runWith({"favorfilesize", "quality=100", "newname=changed.jpeg"}, {dir / "small.jpg"});
    EXPECT_EQ(r.roads.at(0), "encoded");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// With favorfilesize the file would be encoded first to compare sizes; the missing writer for
// ".unknown" must end the run with this exact message and leave no such trial file.
TEST(BatchRun, FavourSizeWithoutWriterEndsTheRunAndLeavesNoTemporaryFile) {
    TempDir dir;
    makeJpeg(dir / "p.jpg");
    EXPECT_EQ(runWith({"favorfilesize", "newname=x.unknown"}, {dir / "p.jpg"}).error,
              "Cannot create file \"" + (dir / "x.unknown") + "\". No writer for its extension");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Here moveoriginalto leaves the input where it was: the test still reads in/p.jpg after the run
// and compares it to the copy under orig. The copy and the output both carry the date the test
// expects from retainoriginaldate.
TEST(BatchRun, CopyOfTheOriginalAndRedating) {
    TempDir dir;
    makeJpeg(dir / "in/p.jpg");
    setFileDate(dir / "in/p.jpg", 1000000001);
    const Recorder r =
        runWith({"moveoriginalto=" + (dir / "orig/"), "retainoriginaldate", "grayscale", "suffix=_r"}, {dir / "in/p.jpg"});
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(pixtest::readFile(dir / "orig/p.jpg"), pixtest::readFile(dir / "in/p.jpg"));
    EXPECT_EQ(fileDate(dir / "orig/p.jpg"), 1000000000);
    EXPECT_EQ(fileDate(dir / "in/p_r.jpg"), 1000000000);
}

// With no change asked for, the output would be the input itself, either as the copy target or as
// the file left after deletion; the run must report that it cannot create the file and leave its
// bytes as they were.
TEST(BatchRun, CopyOntoTheInputItselfFailsWithoutHarm) {
    TempDir dir;
    makeJpeg(dir / "p.jpg");
    const auto before = pixtest::readFile(dir / "p.jpg");
    for (const std::vector<std::string>& lines : {std::vector<std::string>{"moveoriginalto=[Source Directory]\\"},
                                                  std::vector<std::string>{"deleteoriginal"}}) {
        EXPECT_EQ(runWith(lines, {dir / "p.jpg"}).error, "Cannot create file " + (dir / "p.jpg"));
        EXPECT_EQ(pixtest::readFile(dir / "p.jpg"), before);
    }
}

// tiny.jpg is 1 x 1 pixels, too small to convert, so it is skipped and, having no output of its
// own, is not deleted.
TEST(BatchRun, DeletionNeedsAnOutputOfItsOwn) {
    TempDir dir;
    makeJpeg(dir / "a.jpg");
    makeJpeg(dir / "b.jpg");
    makeJpeg(dir / "c.jpg");
    makeJpeg(dir / "tiny.jpg", 1, 1);
    // Normal case: the input goes.
    runWith({"deleteoriginal=false", "suffix=_d"}, {dir / "a.jpg", dir / "tiny.jpg"});
    EXPECT_FALSE(pixtest::exists(dir / "a.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "a_d.jpg"));
    EXPECT_TRUE(pixtest::exists(dir / "tiny.jpg"));  // skipped, not deleted
    // No writer for the output: nothing written, the input stays.
    Recorder r = runWith({"deleteoriginal", "newname=out.xyz"}, {dir / "b.jpg"});
    EXPECT_EQ(r.notWritten.size(), 1u);
    EXPECT_TRUE(pixtest::exists(dir / "b.jpg"));
    EXPECT_FALSE(pixtest::exists(dir / "out.xyz"));
    // The output is the input: encoded in place and kept.
    const auto original = pixtest::readFile(dir / "c.jpg");
    r = runWith({"deleteoriginal", "grayscale"}, {dir / "c.jpg"});
    ASSERT_EQ(r.outputs.size(), 1u);
    ASSERT_TRUE(pixtest::exists(dir / "c.jpg"));
    EXPECT_NE(pixtest::readFile(dir / "c.jpg"), original);
}

// x.jpg.bak has no reader for its last extension and wide.jpg is only 2 pixels high; both are
// skipped, listed in job order, while ok.jpg is written.
TEST(BatchRun, SkipsFilesWithoutReaderOrTooSmall) {
    TempDir dir;
    makeJpeg(dir / "ok.jpg");
    makeJpeg(dir / "wide.jpg", 100, 2);
    pixtest::writeFile(dir / "x.jpg.bak", std::string("not read"));
    const Recorder r = runWith({"suffix=_s"}, {dir / "x.jpg.bak", dir / "wide.jpg", dir / "ok.jpg"});
    EXPECT_EQ(r.skipped, (std::vector<std::string>{dir / "x.jpg.bak", dir / "wide.jpg"}));
    EXPECT_EQ(r.outputs.size(), 1u);
}

// The run stops at broken.jpg: a.jpg before it is written, c.jpg after it is not. A setting that
// fails to parse and an input that does not exist also end the run with an error.
TEST(BatchRun, ErrorsEndTheRunAndNameTheCause) {
    TempDir dir;
    makeJpeg(dir / "a.jpg");
    pixtest::writeFile(dir / "broken.jpg", std::string("\xFF\xD8\xFF\xE0garbage", 11));
    makeJpeg(dir / "c.jpg");
    const std::string error = runWith({"suffix=_s", "grayscale"}, {dir / "a.jpg", dir / "broken.jpg", dir / "c.jpg"}).error;
    EXPECT_NE(error.find(dir / "broken.jpg"), std::string::npos) << error;
    EXPECT_TRUE(pixtest::exists(dir / "a_s.jpg"));
    EXPECT_FALSE(pixtest::exists(dir / "c_s.jpg"));
    EXPECT_EQ(runWith({"brightness=abc"}, {dir / "a.jpg"}).error, "'abc' is not a valid integer value");
    EXPECT_NE(runWith({}, {dir / "vanished.jpg"}).error, "");
}

namespace {
// Limits the size of files this process may write, as a full disk would.
struct FileSizeLimit {
    // The limit in force before, restored by the destructor at the end of each scope.
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process, so the engine sees a failure like a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};
}  // namespace

TEST(BatchRun, FullDiskIsAnErrorAndLeavesNothingBehind) {
    TempDir dir;
    makeJpeg(dir / "p.jpg", 400, 300, 95);
    const auto before = pixtest::readFile(dir / "p.jpg");
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{"grayscale", "quality=100", "suffix=_e", "deleteoriginal"},
          std::vector<std::string>{"suffix=_c", "deleteoriginal"},
          std::vector<std::string>{"favorfilesize", "grayscale", "quality=100", "suffix=_f", "deleteoriginal"},
          std::vector<std::string>{"grayscale", "quality=100", "deleteoriginal"}}) {
        // Each pass gets its own 4096-byte limit, lifted again when limit leaves scope. The passes
        // cover the encoded, copied, favour-size and in-place roads, all with deleteoriginal; the
        // photo is made large enough that even a straight copy needs more than the limit.
        FileSizeLimit limit(4096);
        EXPECT_NE(runWith(lines, {dir / "p.jpg"}).error, "") << lines[1];
    }
    // After all four passes the input is unchanged and the folder holds it alone: no output, no
    // temporary file, and the input was not deleted.
    EXPECT_EQ(pixtest::readFile(dir / "p.jpg"), before);  // nothing lost, also when writing in place
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

namespace {
// The files the observer heard of, in the order it heard them.
struct Heard : BatchObserver {
    // The indexes passed to fileFinished, in order; each call checks that the reported file
    // already has an outcome.
    std::vector<size_t> finished;
    void fileFinished(const RunResult& soFar, size_t index) override {
        finished.push_back(index);
        EXPECT_NE(soFar.files.at(index).status, FileStatus::NotTried);
    }
};
}  // namespace

// A run's result holds one outcome per job file in job order. A failure that
// ends the run leaves the later files not tried, with nothing written for
// them, whatever the number of workers; with keepgoing every file is tried.
TEST(BatchRun, ResultOfARunEndedByAFailureListsTheFilesNotTried) {
    // Runs the four combinations of one or two workers with and without keepgoing; the
    // expectations differ only by keepgoing.
    for (const bool keepGoing : {false, true})
        for (const unsigned jobs : {1u, 2u}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + (keepGoing ? ", keepgoing" : ""));
            TempDir dir;
            // Job order matters: a good file, the broken one, two more good files, then a 2 x 2
            // file that is too small.
            const std::vector<std::string> files = {dir / "a.jpg", dir / "broken.jpg", dir / "c.jpg", dir / "d.jpg",
                                                    dir / "tiny.jpg"};
            makeJpeg(files[0], 64, 48);
            pixtest::writeFile(files[1], std::string("\xFF\xD8\xFF\xE0garbage", 11));
            makeJpeg(files[2], 80, 60);
            makeJpeg(files[3], 40, 30);
            makeJpeg(files[4], 2, 2);
            BatchEngine engine;
            engine.profile().setLines({"suffix=_s", "grayscale"});
            engine.jobFiles() = files;
            engine.options().jobs = jobs;
            engine.options().keepGoing = keepGoing;
            Heard heard;
            const RunResult result = engine.runBatch(&heard);

            ASSERT_EQ(result.files.size(), files.size());
            for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(result.files[i].input, files[i]);
            EXPECT_EQ(result.files[0].status, FileStatus::Written);
            EXPECT_EQ(result.files[0].output, dir / "a_s.jpg");
            EXPECT_EQ(result.files[0].road, "encoded");
            EXPECT_EQ(result.files[0].inputBytes, int64_t(fs::file_size(files[0])));
            EXPECT_EQ(result.files[0].outputBytes, int64_t(fs::file_size(dir / "a_s.jpg")));
            EXPECT_EQ(result.files[1].status, FileStatus::Failed);
            EXPECT_NE(result.files[1].message.find(files[1]), std::string::npos) << result.files[1].message;
            EXPECT_FALSE(result.stoppedEarly);
            const RunTotals& t = result.totals;
            EXPECT_EQ(t.files, files.size());
            EXPECT_EQ(t.failed, 1u);
            // Without keepgoing, even with two workers, c and d must not be written and the
            // observer must hear only indexes 0 and 1: work on later files leaves no output and no
            // report. totals.files still counts all five, three of them NotTried, and tiny.jpg is
            // never reached, so skipped is 0.
            if (!keepGoing) {
                EXPECT_EQ(result.endingFailure, std::optional<size_t>(1));
                for (size_t i = 2; i < files.size(); ++i) {
                    EXPECT_EQ(result.files[i].status, FileStatus::NotTried) << files[i];
                    EXPECT_TRUE(result.files[i].output.empty());
                }
                EXPECT_EQ(t.written, 1u);
                EXPECT_EQ(t.skipped, 0u);
                EXPECT_EQ(t.notTried, 3u);
                EXPECT_FALSE(pixtest::exists(dir / "c_s.jpg"));
                EXPECT_FALSE(pixtest::exists(dir / "d_s.jpg"));
                EXPECT_EQ(heard.finished, (std::vector<size_t>{0, 1}));
            } else {
                EXPECT_FALSE(result.endingFailure);
                EXPECT_EQ(result.files[2].status, FileStatus::Written);
                EXPECT_EQ(result.files[3].status, FileStatus::Written);
                EXPECT_EQ(result.files[4].status, FileStatus::Skipped);
                EXPECT_EQ(result.files[4].message, "image of 2 x 2 pixels is too small");
                EXPECT_EQ(t.written, 3u);
                EXPECT_EQ(t.skipped, 1u);
                EXPECT_EQ(t.notTried, 0u);
                // Worked example of the text: one failure gives "1 file(s) failed; the first: "
                // followed by broken.jpg's message.
                EXPECT_EQ(failuresText(result), "1 file(s) failed; the first: " + result.files[1].message);
                EXPECT_EQ(heard.finished, (std::vector<size_t>{0, 1, 2, 3, 4}));
            }
            // The byte totals add up only written files: without keepgoing that is a.jpg alone,
            // with keepgoing a, c and d.
            int64_t in = 0, out = 0;
            for (const FileOutcome& f : result.files)
                if (f.status == FileStatus::Written) in += f.inputBytes, out += f.outputBytes;
            EXPECT_EQ(t.bytesIn, in);
            EXPECT_EQ(t.bytesOut, out);
            // No profile line here deletes inputs, so all five must still exist, the broken and
            // skipped ones included.
            for (const std::string& f : files) EXPECT_TRUE(pixtest::exists(f)) << f;  // no input was deleted
            EXPECT_TRUE(leftovers(dir.path()).empty());
        }
}

// With more jobs than photos a photo borrows the spare thread: one thread
// decodes while the other resizes. The output is the one of a single thread.
TEST(BatchRun, ASharedPhotoGivesTheBytesOfOneThread) {
    // Both inputs are 4:3, 640 x 480 and 320 x 240, so with the ratio kept each fits 200 x 150
    // exactly; the PNG adds an alpha channel to the threaded path.
    TempDir dir;
    const std::string photo = dir / "in/photo.jpg";
    makeJpeg(photo, 640, 480);
    Image alpha = pixtest::photoImage(320, 240);
    // One alpha byte per pixel, opaque to start.
    alpha.alpha.assign(size_t(320) * 240, 255);
    // Every seventh pixel becomes clear or half-transparent: indexes 0 and 21 get 0 since they are
    // multiples of 3, while 7 and 14 get 90.
    for (size_t i = 0; i < alpha.alpha.size(); i += 7) alpha.alpha[i] = uint8_t(i % 3 == 0 ? 0 : 90);
    const std::string translucent = dir / "in/alpha.png";
    ASSERT_TRUE(saveImage(alpha, translucent));
    for (const std::string& input : {photo, translucent}) {
        SCOPED_TRACE(input);
        std::vector<std::vector<uint8_t>> outputs;
        for (const unsigned jobs : {1u, 2u}) {
            BatchEngine engine;
            engine.profile().setLines({"resizemethod=resizebypixel", "width=200", "height=150",
                                       "keepdimensionratio=true", "resamplemethod=lanczos3", "imageformat=png",
                                       "savein=" + dir.path() + "out" + std::to_string(jobs)});
            engine.jobFiles() = {input};
            engine.options().jobs = jobs;
            const RunResult result = engine.runBatch();
            ASSERT_EQ(result.files.size(), 1u);
            ASSERT_EQ(result.files[0].status, FileStatus::Written) << result.files[0].message;
            outputs.push_back(pixtest::readFile(result.files[0].output));
        }
        // Guards the comparison below, which two empty reads would also pass.
        EXPECT_FALSE(outputs[0].empty());
        EXPECT_TRUE(outputs[0] == outputs[1]);
    }
}
