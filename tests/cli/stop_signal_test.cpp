// A run ended by SIGINT or SIGTERM: the files in hand finish or are
// abandoned, no partial output is left, the summary says the run stopped
// early, and the exit status tells which signal it was.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "support/background_process.h"
#include "support/test_support.h"

using clitest::cli;
using pixtest::BackgroundProcess;
using pixtest::TempDir;

// Files of one size start in job order; growing ones start largest first, so
// that at the signal later files are done while earlier ones never started:
// those are not placed, and every output there is one the report names.
TEST(StopSignal, FilesInHandFinishAndTheRestAreLeft) {
    for (const bool growing : {false, true}) {
        SCOPED_TRACE(growing ? "growing sizes" : "one size");
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        for (int i = 0; i < 16; ++i)
            clitest::makePhoto(dir / "in/p" + std::to_string(10 + i) + ".jpg", growing ? 300 + 40 * i : 700,
                               growing ? 200 + 30 * i : 500);
        auto profile = [&](const std::string& out) {
            clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "imageformat=\"png\"",
                                                  "resizemethod=\"2x\"", "resamplemethod=\"lanczos3\"",
                                                  "savein=\"" + (dir / out) + "/\""});
            return dir / "p.ini";
        };
        ASSERT_EQ(clitest::runSplit(cli() + " run --profile " + profile("reference")).status, 0);
        const auto reference = clitest::folderBytes(dir / "reference");
        ASSERT_EQ(reference.size(), 16u);

        for (const auto& c : clitest::kStopSignals) {
            SCOPED_TRACE(c.signal);
            std::filesystem::remove_all(dir / "out");
            // The signal comes once the first file is reported.
            BackgroundProcess run(cli() + " run --jobs 2 --profile " + profile("out"));
            ASSERT_TRUE(run.waitForLine(" -> ")) << run.output();
            run.signal(c.signal);
            EXPECT_EQ(run.finish(), c.status) << run.output();
            EXPECT_NE(run.output().find("stopped early by a signal"), std::string::npos) << run.output();
            // No temporary file is left, and every output there is complete:
            // the bytes of an uninterrupted run, and named by the report.
            for (const std::string& temporary : clitest::temporaryFiles(dir / "out"))
                ADD_FAILURE() << "left behind: " << temporary << "\n" << run.output();
            const auto outputs = clitest::folderBytes(dir / "out");
            EXPECT_GE(outputs.size(), 1u);
            EXPECT_LT(outputs.size(), 16u);
            for (const auto& [name, bytes] : outputs) {
                const auto same = reference.find(name);
                EXPECT_TRUE(same != reference.end() && same->second == bytes) << name;
                EXPECT_NE(run.output().find(" -> " + (dir / "out/") + name), std::string::npos)
                    << name << " is not in the report:\n" << run.output();
            }
            EXPECT_EQ(clitest::folderBytes(dir / "in").size(), 16u);
        }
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
    BackgroundProcess run(cli() + " run --json --profile " + (dir / "p.ini"));
    // The signal comes once the output's temporary file is there.
    ASSERT_TRUE(pixtest::waitFor([&] { return !clitest::temporaryFiles(dir / "out").empty(); }));
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish(), 143) << run.output();
    EXPECT_TRUE(clitest::temporaryFiles(dir / "out").empty());
    EXPECT_FALSE(pixtest::exists(dir / "out/big.jp2"));
    const std::string fields = clitest::jsonFields(run.output(), {"summary", "written", "ending"});
    EXPECT_NE(fields.find("summary=true\twritten=0\tending=\"stopped early by a signal"), std::string::npos) << fields;
    EXPECT_TRUE(pixtest::exists(dir / "in/big.jpg"));
}
