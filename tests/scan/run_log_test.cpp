// The run log: lines with the local time, its folder made on the first line,
// bounded by turning a full file into "<name>.1", whole lines from threads.
#include "scan/run_log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/test_support.h"

using pixtest::TempDir;

namespace {

// Reads the whole log file as text.
std::string text(const std::string& path) { return pixtest::readText(path); }

// Every log line ends with a newline, so this count is the number of lines.
size_t countLines(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

TEST(RunLog, LinesCarryTheTimeAndTheFolderIsMade) {
    TempDir dir;
    pix::RunLog log(dir / "state/pixmarsh/run.log");
    pix::RunLogObserver lines(log);
    log.write("timer run started");
    lines.fileWritten("/in/a.jpg", "/out/a.png", 10, 20, "encoded");
    lines.fileSkipped("/in/b.jpg", "too small");
    lines.fileFailed("/in/c.jpg", "Cannot open file /in/c.jpg");
    const std::string got = text(dir / "state/pixmarsh/run.log");
    // Each line is a date and a time of day, then a space, then the body captured in group 1.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*))");
    std::vector<std::string> bodies;
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1) {
        std::smatch m;
        const std::string one = got.substr(at, end - at);
        ASSERT_TRUE(std::regex_match(one, m, line)) << one;
        bodies.push_back(m[1]);
    }
    // Observer lines are indented by two spaces, and the written line reports the second size
    // (20), not 10.
    EXPECT_EQ(bodies, (std::vector<std::string>{"timer run started", "  encoded /in/a.jpg -> /out/a.png (20 bytes)",
                                                "  skipped /in/b.jpg: too small",
                                                "  failed /in/c.jpg: Cannot open file /in/c.jpg"}));
}

TEST(RunLog, StaysBoundedAndKeepsTheNewestLines) {
    TempDir dir;
    const std::string path = dir / "run.log";
    const uint64_t limit = 4096;
    pix::RunLog log(path, limit);
    // 1000 lines of about 48 bytes come to about 48 kB, far past 4096, so the log turns many times
    // and only the last two files remain.
    for (int i = 0; i < 1000; ++i) log.write("line " + std::to_string(i) + std::string(40, '.'));
    const std::string now = text(path), older = text(path + ".1");
    // The margin of 100 allows for the one line that crosses the limit.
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
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            // 4 threads × 200 lines make the 800 lines checked below.
            for (int i = 0; i < 200; ++i) log.write("thread " + std::to_string(t) + " " + std::string(100, 'x'));
        });
    for (std::thread& t : threads) t.join();
    const std::string got = text(dir / "run.log");
    EXPECT_EQ(countLines(got), 800u);
    // Two time fields and then one thread's whole body; a line mixed with another thread's text
    // would fail to match.
    const std::regex whole(R"(\S+ \S+ thread \d x{100})");
    for (size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        ASSERT_TRUE(std::regex_match(got.substr(at, end - at), whole)) << got.substr(at, end - at);
}

TEST(RunLog, AnUnwritablePlaceIsLeftOut) {
    TempDir dir;
    pixtest::writeFile(dir / "file", "x");
    // The parent is a regular file, so the log's folder cannot be made.
    pix::RunLog log(dir / "file/run.log");
    log.write("nothing breaks");  // no exception, no file
    EXPECT_EQ(text(dir / "file"), "x");
}
