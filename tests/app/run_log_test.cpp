// The run log: lines with the local time, its folder made on the first line,
// bounded by turning a full file into "<name>.1", whole lines from threads;
// the lines of a run's finished files. Qt-free: a GoogleTest program.
#include "app/run_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/test_support.h"

using pixtest::TempDir;

namespace {

std::string text(const std::string& path) { return pixtest::readText(path); }

// Counts newline characters only, so a last line without a trailing newline is not counted:
// "a\nb\n" gives 2.
size_t countLines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(RunLog, LinesCarryTheTimeAndTheFolderIsMade) {
    TempDir dir;
    pix::RunLog log(dir / "state/pixmarsh/run.log");
    log.write("timer run started");
    log.write("run ended, 1 files: 1 written, 0 skipped, 0 failed");
    const std::string got = text(dir / "state/pixmarsh/run.log");
    // Each line must be a date, a time and then the body, which group 1 captures; the time's
    // digits are not checked further.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::vector<std::string> bodies;
    // Walks the newline-terminated lines; a trailing piece with no newline is never matched, so a
    // torn last line would escape this check.
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
        std::smatch m;
        const std::string one = got.substr(at, end - at);
        ASSERT_TRUE(std::regex_match(one, m, line)) << one;
        bodies.push_back(m[1]);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"timer run started",
                                                "run ended, 1 files: 1 written, 0 skipped, 0 failed"}));
}

// Each finished file's outcome gives its line, then its warnings; a file not
// tried gives none, and neither does the failure that ended the run (the
// run's closing line names it).
TEST(RunLog, LinesOfFinishedFiles) {
    using pix::FileStatus;
    pix::RunResult run;
    // Returns a reference into run.files; each reference below is used only before the next add,
    // since emplace_back can move the vector's elements.
    auto add = [&run](const std::string& input, FileStatus status) -> pix::FileOutcome& {
        pix::FileOutcome& f = run.files.emplace_back();
        f.input = input;
        f.status = status;
        return f;
    };
    pix::FileOutcome& a = add("/in/a.jpg", FileStatus::Written);
    a.output = "/out/a.png", a.road = "encoded", a.inputBytes = 10, a.outputBytes = 20;
    pix::FileOutcome& d = add("/in/d.jpg", FileStatus::Written);
    d.output = "/in/d.jpg", d.road = "kept input", d.outputBytes = 7;
    d.warnings = {"could not delete the input: Permission denied"};
    add("/in/b.jpg", FileStatus::Skipped).message = "too small";
    add("/in/e.jpg", FileStatus::NotWritten).output = "/out/e.xyz";
    add("/in/c.jpg", FileStatus::Failed).message = "Cannot open file /in/c.jpg";
    add("/in/f.jpg", FileStatus::Failed).message = "Cannot open file /in/f.jpg";
    add("/in/g.jpg", FileStatus::NotTried);
    // Index 5 is f.jpg, the second Failed file, so its expected entry is empty while c.jpg at
    // index 4 still gets its line.
    run.endingFailure = 5;
    const std::vector<std::vector<std::string>> expected = {
        {"  encoded /in/a.jpg -> /out/a.png (20 bytes)"},
        {"  kept input /in/d.jpg -> /in/d.jpg (7 bytes)",
         "  warning /in/d.jpg: could not delete the input: Permission denied"},
        {"  skipped /in/b.jpg: too small"},
        {"  skipped /in/e.jpg: no output written to /out/e.xyz"},
        {"  failed /in/c.jpg: Cannot open file /in/c.jpg"},
        {},
        {},
    };
    // One call per file index; expected holds seven entries, one for each file added above, with
    // the NotTried g.jpg last.
    for (size_t i = 0; i < run.files.size(); ++i) EXPECT_EQ(pix::runLogLines(run, i), expected[i]) << i;
}

TEST(RunLog, StaysBoundedAndKeepsTheNewestLines) {
    TempDir dir;
    const std::string path = dir / "run.log";
    const uint64_t limit = 4096;
    pix::RunLog log(path, limit);
    // Each line is "line N" plus 40 dots plus the time prefix, about 70 bytes, so 1000 lines turn
    // the 4096-byte file many times and only the last two files remain.
    for (int i = 0; i < 1000; ++i) log.write("line " + std::to_string(i) + std::string(40, '.'));
    const std::string now = text(path), older = text(path + ".1");
    EXPECT_LT(now.size(), limit + 100);
    EXPECT_GE(older.size(), limit);
    EXPECT_LT(older.size(), limit + 100);
    EXPECT_NE(now.find("line 999."), std::string::npos);
    EXPECT_EQ(now.find("line 0."), std::string::npos);
    // The two files hold consecutive lines: nothing lost at the turn.
    const size_t firstNow = std::stoul(now.substr(now.find("line ") + 5));
    EXPECT_NE(older.find("line " + std::to_string(firstNow - 1) + "."), std::string::npos);
}

TEST(RunLog, LinesFromSeveralThreadsStayWhole) {
    TempDir dir;
    pix::RunLog log(dir / "run.log");
    std::vector<std::thread> threads;
    // Four threads of 200 writes each give the 800 lines counted below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i) log.write("thread " + std::to_string(t) + " " + std::string(100, 'x'));
        });
    for (std::thread& t : threads) t.join();
    const std::string got = text(dir / "run.log");
    EXPECT_EQ(countLines(got), 800u);
    // The two leading fields are the date and time; a full run of exactly 100 x's per line shows
    // no write was split or interleaved.
    const std::regex whole(R"(\S+ \S+ thread \d x{100})");
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        ASSERT_TRUE(std::regex_match(got.substr(at, end - at), whole)) << got.substr(at, end - at);
}

TEST(RunLog, AnUnwritablePlaceIsLeftOut) {
    TempDir dir;
    pixtest::writeFile(dir / "file", "x");
    // The path's parent is a plain file, so no folder can be made there.
    pix::RunLog log(dir / "file/run.log");
    log.write("nothing breaks");  // no exception, no file
    // The blocking file keeps its one byte: the log neither threw nor replaced it.
    EXPECT_EQ(text(dir / "file"), "x");
}
