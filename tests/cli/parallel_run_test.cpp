// The batch run on several workers, through pixmarsh-cli: the same files and
// the same report as on one, and the failure rules held whatever the timing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "cli/cli_support.h"
#include "support/test_support.h"

using clitest::cli;
using clitest::shellQuoted;
using pixtest::TempDir;

namespace {

// The report without its timing (the summary's seconds).
std::string withoutSeconds(const std::string& report) {
    std::string out;
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(at, end - at);
        const size_t seconds = line.find("\"seconds\":");
        if (seconds != std::string::npos) line.erase(seconds, line.find(',', seconds) - seconds);
        out += line + "\n";
        at = end + 1;
    }
    return out;
}

}  // namespace

TEST(ParallelRun, OneAndFourWorkersWriteTheSameBytesForEveryWriterAndRoad) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    // Every reader, and sizes that do not divide evenly among workers.
    const char* inputs[] = {"a.jpg", "b.png", "c.bmp", "d.gif", "e.tif", "f.jp2", "g.jpg", "h.png", "i.jpg"};
    int n = 0;
    for (const char* name : inputs) clitest::makePhoto(dir / "in/" + name, 61 + 7 * n, 47 + 5 * n), ++n;
    // A JPEG far smaller than its re-encoding at quality 100: favour size keeps it.
    ASSERT_EQ(pixtest::run("convert " + (dir / "in/a.jpg") + " -quality 5 " + (dir / "in/tiny-q.jpg")), 0);

    struct Road {
        const char* name;
        std::vector<std::string> lines;
    };
    const std::vector<Road> roads = {
        {"jpg", {"imageformat=\"jpg\"", "quality=\"85\"", "resizemethod=\"1/2x\"", "resamplemethod=\"lanczos3\""}},
        {"progressive", {"imageformat=\"jpg\"", "progressivejpeg", "grayscale"}},
        {"jp2", {"imageformat=\"jpg2000\"", "quality=\"60\""}},
        {"bmp4", {"imageformat=\"bmp\"", "colordepth=\"4\""}},
        {"pcx", {"imageformat=\"pcx\"", "brightness=\"20\""}},
        {"png8", {"imageformat=\"png\"", "colordepth=\"8\"", "textcaption=\"caption\""}},
        {"gif", {"imageformat=\"gif\"", "resizemethod=\"2x\"", "resamplemethod=\"bspline\""}},
        {"g4", {"imageformat=\"tiffg4\"", "colordepth=\"1\""}},
        {"lzw", {"imageformat=\"tiff\"", "orientation=\"90\"", "contrast=\"30\""}},
        {"packbits", {"imageformat=\"tiffpackbit\"", "negative"}},
        {"copied", {}},
        {"favour", {"imageformat=\"jpg\"", "quality=\"100\"", "favorfilesize"}},
    };
    std::set<std::string> roadsSeen;
    for (const Road& road : roads) {
        std::map<std::string, std::vector<uint8_t>> files[2];
        std::string reports[2];
        for (int i = 0; i < 2; ++i) {
            const std::string out = dir / "out" + std::to_string(i) + "/" + road.name + "/";
            std::vector<std::string> lines = road.lines;
            lines.push_back("directory=\"" + (dir / "in") + "\"");
            lines.push_back("savein=\"" + out + "\"");
            clitest::writeProfile(dir / "p.ini", lines);
            const clitest::Outcome o =
                clitest::runSplit(cli() + " run --json --profile " + (dir / "p.ini") + (i ? " --jobs 4" : " --jobs 1"));
            EXPECT_EQ(o.status, 0) << road.name << o.err;
            files[i] = clitest::folderBytes(out);
            reports[i] = withoutSeconds(o.out);
            for (const char* r : {"\"encoded\"", "\"copied\"", "\"kept input\""})
                if (o.out.find("\"road\":" + std::string(r)) != std::string::npos) roadsSeen.insert(r);
        }
        EXPECT_EQ(files[0].size(), std::size(inputs) + 1) << road.name;
        EXPECT_TRUE(files[0] == files[1]) << road.name;
        // The report is the same too, in job order, apart from the output folder.
        std::string four = reports[1];
        for (size_t at; (at = four.find("/out1/")) != std::string::npos;) four.replace(at, 6, "/out0/");
        EXPECT_EQ(reports[0], four) << road.name;
    }
    EXPECT_EQ(roadsSeen, (std::set<std::string>{"\"encoded\"", "\"copied\"", "\"kept input\""}));
}

// Files of mixed sizes start largest first, and under a memory limit that
// holds only a few of them a later file starts only when every earlier one
// still fits beside it: each run ends, with the bytes and the report of one
// worker, however many workers and whatever the timing.
TEST(ParallelRun, MixedSizesUnderATightMemoryLimitGiveTheBytesOfOneWorker) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    for (int i = 0; i < 14; ++i) {
        const int scale = (i * 7) % 11;  // sizes up and down along the job order
        clitest::makePhoto(dir / "in/m" + std::to_string(10 + i) + ".png", 200 + 90 * scale, 150 + 60 * scale);
    }
    std::map<std::string, std::vector<uint8_t>> reference;
    std::string referenceReport;
    for (const char* jobs : {"1", "2", "3", "5"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const std::string out = dir / "out" + jobs + "/";
        clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "imageformat=\"png\"",
                                              "orientation=\"90\"", "savein=\"" + out + "\""});
        const clitest::Outcome o = clitest::runSplit(cli() + " run --json --memory-limit 9 --jobs " + jobs +
                                                     " --profile " + (dir / "p.ini"));
        EXPECT_EQ(o.status, 0) << o.err;
        std::string report = withoutSeconds(o.out);
        for (size_t at; (at = report.find(out)) != std::string::npos;) report.replace(at, out.size(), "OUT/");
        if (reference.empty()) {
            reference = clitest::folderBytes(out);
            referenceReport = report;
            ASSERT_EQ(reference.size(), 14u);
            continue;
        }
        EXPECT_TRUE(clitest::folderBytes(out) == reference);
        EXPECT_EQ(report, referenceReport);
    }
}

// Ten PNG outputs in job order (the --files list); the fourth cannot be put
// in place because a folder holds its name, which is found only when its
// bytes are complete, while other workers have later files in hand. When the
// later files are the larger, they start first and are done long before the
// fourth fails.
struct FailingFourth {
    TempDir dir;
    std::string list = dir / "list";
    explicit FailingFourth(bool laterLarger = false) {
        std::filesystem::create_directories(dir / "in");
        std::string names;
        for (int i = 0; i < 10; ++i) {
            const std::string path = dir / "in/f" + std::to_string(i) + ".jpg";
            if (laterLarger)
                clitest::makePhoto(path, 200 + 60 * i, 150 + 45 * i);
            else  // the later files are quick, so that they are ready before the fourth fails
                clitest::makePhoto(path, i <= 3 ? 900 : 60, i <= 3 ? 700 : 40);
            names += path + "\n";
        }
        pixtest::writeFile(list, names);
        clitest::writeProfile(dir / "p.ini", {"imageformat=\"png\"", "savein=\"" + (dir / "out/") + "\""});
        std::filesystem::create_directories(dir / "out/f3.png/");
    }
    clitest::Outcome run(const std::string& options) const {
        return clitest::runSplit(cli() + " run --profile " + (dir / "p.ini") + " --files " + list + " " + options);
    }
    std::set<std::string> outputs() const {
        std::set<std::string> names;
        for (const auto& [name, bytes] : clitest::folderBytes(dir / "out")) names.insert(name);
        return names;
    }
};

TEST(ParallelRun, TheFirstFailingFileInJobOrderEndsTheRunOnEveryWorkerCount) {
    for (const bool laterLarger : {false, true}) {
        FailingFourth f(laterLarger);
        for (const char* jobs : {"1", "2", "4", "8"}) {
            SCOPED_TRACE(std::string(laterLarger ? "later files larger" : "later files quick") + ", jobs " + jobs);
            std::filesystem::remove_all(f.dir / "out");
            std::filesystem::create_directories(f.dir / "out/f3.png/");
            const clitest::Outcome o = f.run(std::string("--jobs ") + jobs);
            EXPECT_EQ(o.status, 1);
            // The files before it are written; none after it, whatever was in hand.
            EXPECT_EQ(f.outputs(), (std::set<std::string>{"f0.png", "f1.png", "f2.png"}));
            EXPECT_TRUE(clitest::temporaryFiles(f.dir / "out").empty());
            EXPECT_NE(o.out.find("3/10 " + (f.dir / "in/f2.jpg")), std::string::npos) << o.out;
            EXPECT_EQ(o.out.find("5/10"), std::string::npos) << o.out;
            EXPECT_NE(o.err.find("4/10 " + (f.dir / "in/f3.jpg") + ": error"), std::string::npos) << o.err;
            for (int i = 0; i < 10; ++i) EXPECT_TRUE(pixtest::exists(f.dir / "in/f" + std::to_string(i) + ".jpg"));
        }
    }
}

// A broken file whose header states the most pixels starts first and fails
// at once, while the files before it have not started: they are still
// converted, as in job order, and the run ends at it.
TEST(ParallelRun, AFailureThatComesFirstStillLetsTheEarlierFilesBeConverted) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    std::string names;
    for (int i = 0; i < 10; ++i) {
        const std::string path = dir / "in/f" + std::to_string(i) + ".jpg";
        if (i == 5) {
            // A large picture's header with no scan after it.
            clitest::makePhoto(path, 2000, 1500);
            std::vector<uint8_t> b = pixtest::readFile(path);
            const uint8_t sos[] = {0xFF, 0xDA};
            b.erase(std::search(b.begin(), b.end(), std::begin(sos), std::end(sos)), b.end());
            b.insert(b.end(), {0xFF, 0xD9});
            pixtest::writeFile(path, std::string(b.begin(), b.end()));
        } else {
            clitest::makePhoto(path, 60, 40);
        }
        names += path + "\n";
    }
    pixtest::writeFile(dir / "list", names);
    clitest::writeProfile(dir / "p.ini", {"imageformat=\"png\"", "savein=\"" + (dir / "out/") + "\""});
    for (const char* jobs : {"1", "2", "4"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        std::filesystem::remove_all(dir / "out");
        const clitest::Outcome o = clitest::runSplit(cli() + " run --profile " + (dir / "p.ini") + " --files " +
                                                     (dir / "list") + " --jobs " + jobs);
        EXPECT_EQ(o.status, 1);
        std::set<std::string> outputs;
        for (const auto& [name, bytes] : clitest::folderBytes(dir / "out")) outputs.insert(name);
        EXPECT_EQ(outputs, (std::set<std::string>{"f0.png", "f1.png", "f2.png", "f3.png", "f4.png"}));
        EXPECT_NE(o.err.find("6/10 " + (dir / "in/f5.jpg") + ": error"), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("7/10"), std::string::npos) << o.out;
    }
}

TEST(ParallelRun, KeepGoingTriesEveryFileOnEveryWorkerCount) {
    FailingFourth f;
    for (const char* jobs : {"1", "4"}) {
        std::filesystem::remove_all(f.dir / "out");
        std::filesystem::create_directories(f.dir / "out/f3.png/");
        const clitest::Outcome o = f.run(std::string("--keep-going --jobs ") + jobs);
        EXPECT_EQ(o.status, 1) << jobs;
        std::set<std::string> expected;
        for (int i = 0; i < 10; ++i)
            if (i != 3) expected.insert("f" + std::to_string(i) + ".png");
        EXPECT_EQ(f.outputs(), expected) << jobs;
        EXPECT_TRUE(clitest::temporaryFiles(f.dir / "out").empty()) << jobs;
        EXPECT_NE(o.out.find("10 file(s) found, 9 written, 0 skipped, 1 failed"), std::string::npos) << o.out;
    }
}

namespace {

// The JFIF segment of a JPEG: density unit and horizontal density.
struct Jfif {
    int unit = -1, xDensity = -1;
};
Jfif jfifOf(const std::vector<uint8_t>& b) {
    if (b.size() < 18 || std::string(b.begin() + 6, b.begin() + 11) != std::string("JFIF\0", 5)) return {};
    return {b[13], b[14] << 8 | b[15]};
}
void setJfif(const std::string& path, int unit, int density) {
    std::vector<uint8_t> b = pixtest::readFile(path);
    ASSERT_NE(jfifOf(b).unit, -1) << path;
    b[13] = uint8_t(unit);
    b[14] = b[16] = uint8_t(density >> 8);
    b[15] = b[17] = uint8_t(density);
    pixtest::writeFile(path, std::string(b.begin(), b.end()));
}

}  // namespace

// A JPEG whose JFIF unit is none of 0, 1 and 2 states no resolution: it gets
// the default, never the resolution of the file read before it on its worker.
TEST(ParallelRun, AResolutionNeverReachesTheNextFile) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    const struct {
        const char* name;
        int unit, density;  // unit -1: the file as written
    } inputs[] = {
        {"a.jpg", 1, 72}, {"b.jpg", 3, 200}, {"c.jpg", 2, 40}, {"d.jpg", 7, 96},  {"e.png", -1, 0},
        {"f.jpg", 3, 150}, {"g.jpg", 1, 600}, {"h.bmp", -1, 0}, {"i.jpg", 255, 1}, {"j.jpg", 0, 1},
    };
    int n = 0;
    for (const auto& in : inputs) {
        clitest::makePhoto(dir / "in/" + in.name, 40 + 3 * n, 30 + 2 * n), ++n;
        if (in.unit >= 0) setJfif(dir / "in/" + in.name, in.unit, in.density);
    }
    std::map<std::string, std::vector<uint8_t>> files[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = dir / "out" + std::to_string(i) + "/";
        // A colour depth of 24 changes no pixel but encodes every file anew.
        clitest::writeProfile(dir / "p.ini", {"imageformat=\"jpg\"", "colordepth=\"24\"", "directory=\"" + (dir / "in") + "\"",
                                              "savein=\"" + out + "\""});
        const clitest::Outcome o = clitest::runSplit(cli() + " run --profile " + (dir / "p.ini") + " --jobs " +
                                                     std::to_string(i + 1));
        ASSERT_EQ(o.status, 0) << o.err;
        files[i] = clitest::folderBytes(out);
    }
    ASSERT_EQ(files[0].size(), std::size(inputs));
    EXPECT_TRUE(files[0] == files[1]);
    const std::map<std::string, int> expectedDpi = {{"a.jpg", 72}, {"b.jpg", 300}, {"c.jpg", 101}, {"d.jpg", 300},
                                                    {"f.jpg", 300}, {"g.jpg", 600}, {"i.jpg", 300}, {"j.jpg", 300}};
    for (const auto& [name, dpi] : expectedDpi) {
        const Jfif jfif = jfifOf(files[0][name]);
        EXPECT_EQ(jfif.unit, 1) << name;
        EXPECT_EQ(jfif.xDensity, dpi) << name;
    }
}
