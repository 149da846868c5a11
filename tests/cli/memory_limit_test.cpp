// The run's memory budget through pixmarsh-cli: a file whose header declares
// more than the whole budget fails and is kept; the others are converted.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "support/attack_files.h"
#include "support/test_support.h"

using clitest::cli;
using pixtest::TempDir;

// Each way sets the budget to 200 MiB: by option, by profile line, or by both. In the last case
// the option's 200 must win over the profile's 5000, since with 5000 the expected message could
// not name 200.
TEST(MemoryLimit, AFileBeyondTheWholeBudgetFailsAndIsKept) {
    const struct {
        const char* how;
        const char* option;
        const char* profileLine;
    } ways[] = {
        {"option", " --memory-limit 200", nullptr},
        {"profile", "", "memorylimit=\"200\""},
        {"option over profile", " --memory-limit 200", "memorylimit=\"5000\""},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        // a.png's header declares 16384 x 16384, which the expected message puts at 800 MiB,
        // beyond the 200 MiB budget; b.jpg is small enough to convert.
        ASSERT_TRUE(attack::save(dir / "in/a.png", attack::pngZeroRows(16384)));
        clitest::makePhoto(dir / "in/b.jpg", 64, 48);
        // deleteoriginal removes an input once it is converted, so a kept a.png and a gone b.jpg
        // tell the failure apart from the success.
        std::vector<std::string> lines = {"imageformat=\"png\"", "deleteoriginal",
                                          "directory=\"" + (dir / "in") + "\"", "savein=\"" + (dir / "out/") + "\""};
        if (way.profileLine) lines.push_back(way.profileLine);
        clitest::writeProfile(dir / "p.ini", lines);
        // --keep-going lets b.jpg be converted after a.png fails, and the run still ends with
        // status 1 because of that failure.
        const clitest::Outcome o =
            clitest::runSplit(cli() + " run --keep-going --jobs 2 --profile " + (dir / "p.ini") + way.option);
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_NE(o.err.find(dir / "in/a.png" +
                             ": image of 16384 x 16384 needs 800 MiB, more than the memory limit of 200 MiB"),
                  std::string::npos)
            << o.err;
        EXPECT_TRUE(pixtest::exists(dir / "in/a.png"));
        EXPECT_FALSE(pixtest::exists(dir / "out/a.png"));
        EXPECT_TRUE(pixtest::exists(dir / "out/b.png"));
        EXPECT_FALSE(pixtest::exists(dir / "in/b.jpg"));
    }
}

TEST(MemoryLimit, TheOptionWantsAPositiveNumberOfMiB) {
    // Zero, a negative, a word and a number with a unit suffix are each refused with status 2 and
    // the same message.
    for (const char* bad : {"0", "-5", "lots", "12MB"}) {
        const clitest::Outcome o = clitest::runSplit(cli() + " run --memory-limit " + bad);
        EXPECT_EQ(o.status, 2) << bad;
        EXPECT_NE(o.err.find("--memory-limit needs a number of MiB"), std::string::npos) << o.err;
    }
}
