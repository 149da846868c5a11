// A run ended by SIGINT or SIGTERM: the files in hand finish or are
// abandoned, no partial output is left, the summary says the run stopped
// early, and the exit status tells which signal it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "support/test_support.h"

using clitest::cli;
using pixtest::TempDir;

namespace {

// Starts the command in the background, waits until `ready` (a shell test)
// holds, sends the signal and waits for the end; prints "status=N".
std::string signalWhen(const std::string& command, const std::string& ready, const char* signal) {
    return command + " & pid=$!; for i in $(seq 1 3000); do " + ready +
           " && break; sleep 0.02; done; kill -" + signal + " $pid; wait $pid; echo status=$? >&2";
}

}  // namespace

TEST(StopSignal, FilesInHandFinishAndTheRestAreLeft) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    for (int i = 0; i < 16; ++i) clitest::makePhoto(dir / "in/p" + std::to_string(10 + i) + ".jpg", 700, 500);
    auto profile = [&](const std::string& out) {
        clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "imageformat=\"png\"",
                                              "resizemethod=\"2x\"", "resamplemethod=\"lanczos3\"",
                                              "savein=\"" + (dir / out) + "/\""});
        return dir / "p.ini";
    };
    ASSERT_EQ(clitest::runSplit(cli() + " run --profile " + profile("reference")).status, 0);
    const auto reference = clitest::folderBytes(dir / "reference");
    ASSERT_EQ(reference.size(), 16u);

    const struct {
        const char* signal;
        int status;
    } cases[] = {{"INT", 130}, {"TERM", 143}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "out");
        // The signal comes once the first file is reported.
        const clitest::Outcome o = clitest::runSplit(signalWhen(
            cli() + " run --jobs 2 --profile " + profile("out") + " > " + (dir / "report"),
            "grep -q ' -> ' " + (dir / "report"), c.signal));
        const std::string report = pixtest::readText(dir / "report");
        EXPECT_NE(o.err.find("status=" + std::to_string(c.status)), std::string::npos) << c.signal << o.err;
        EXPECT_NE(report.find("stopped early by a signal"), std::string::npos) << report;
        // Every output there is complete: the bytes of an uninterrupted run.
        const auto outputs = clitest::folderBytes(dir / "out");
        EXPECT_GE(outputs.size(), 1u) << c.signal;
        EXPECT_LT(outputs.size(), 16u) << c.signal;
        for (const auto& [name, bytes] : outputs) EXPECT_TRUE(reference.at(name) == bytes) << name;
        EXPECT_TRUE(clitest::temporaryFiles(dir / "out").empty()) << c.signal;
        EXPECT_EQ(clitest::folderBytes(dir / "in").size(), 16u);
    }
}

TEST(StopSignal, AFileTooLongInHandIsAbandonedWithoutItsTemporaryFile) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    clitest::makePhoto(dir / "in/big.jpg", 2000, 1500);
    // A 12-megapixel JPEG 2000: its encoding, with the temporary file open,
    // takes seconds, far longer than the grace a stopped run gives the files
    // in hand.
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "imageformat=\"jpg2000\"",
                                          "quality=\"50\"", "resizemethod=\"2x\"", "savein=\"" + (dir / "out") + "/\""});
    const clitest::Outcome o = clitest::runSplit(
        signalWhen(cli() + " run --json --profile " + (dir / "p.ini") + " > " + (dir / "report"),
                   "ls -a " + (dir / "out") + " 2>/dev/null | grep -q '^.pixmarsh-'", "TERM"));
    EXPECT_NE(o.err.find("status=143"), std::string::npos) << o.err;
    EXPECT_TRUE(clitest::temporaryFiles(dir / "out").empty());
    EXPECT_FALSE(pixtest::exists(dir / "out/big.jp2"));
    const std::string fields = clitest::jsonFields(pixtest::readText(dir / "report"), {"summary", "written", "ending"});
    EXPECT_NE(fields.find("summary=true\twritten=0\tending=\"stopped early by a signal"), std::string::npos) << fields;
    EXPECT_TRUE(pixtest::exists(dir / "in/big.jpg"));
}
