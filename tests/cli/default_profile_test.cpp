// pixmarsh-cli without --profile: the per-user default profile, unless a
// default.ini lies beside the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "writers/writers.h"

using pixtest::TempDir;

namespace {

// A profile converting the JPEGs of `in` to PNG with the given suffix.
std::string profileWithSuffix(const std::string& in, const std::string& suffix) {
    return "directory=\"" + in + "\"\r\nimageformat=\"png\"\r\nsuffix=\"" + suffix + "\"\r\n";
}

}  // namespace

TEST(CliDefaultProfile, UserProfileUnlessOneLiesBesideTheProgram) {
    TempDir dir;
    namespace fs = std::filesystem;
    // A copy of the program in a folder of its own, so a default.ini in the
    // build folder cannot interfere.
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "in");
    fs::copy_file(PIXMARSH_CLI, dir / "bin/pixmarsh-cli");
    ASSERT_TRUE(pix::saveImage(pixtest::photoImage(8, 6), dir / "in/p.jpg"));
    const std::string env = "HOME=" + (dir / "home") + " XDG_CONFIG_HOME=" + (dir / "cfg") + " ";
    const std::string cli = env + (dir / "bin/pixmarsh-cli") + " run 2>&1";

    std::string out;
    fs::create_directories(dir / "cfg/pixmarsh");
    pixtest::writeFile(dir / "cfg/pixmarsh/default.ini", profileWithSuffix(dir / "in/", "_user"));
    EXPECT_EQ(pixtest::run(cli, &out), 0) << out;
    EXPECT_TRUE(pixtest::exists(dir / "in/p_user.png")) << out;

    // Without XDG_CONFIG_HOME the profile comes from ~/.config/pixmarsh/.
    fs::create_directories(dir / "home/.config/pixmarsh");
    pixtest::writeFile(dir / "home/.config/pixmarsh/default.ini", profileWithSuffix(dir / "in/", "_home"));
    EXPECT_EQ(pixtest::run("HOME=" + (dir / "home") + " XDG_CONFIG_HOME= " + (dir / "bin/pixmarsh-cli") + " run",
                           &out), 0) << out;
    EXPECT_TRUE(pixtest::exists(dir / "in/p_home.png")) << out;

    // A default.ini beside the program wins over the user's own.
    fs::remove(dir / "in/p_user.png");
    pixtest::writeFile(dir / "bin/default.ini", profileWithSuffix(dir / "in/", "_beside"));
    EXPECT_EQ(pixtest::run(cli, &out), 0) << out;
    EXPECT_TRUE(pixtest::exists(dir / "in/p_beside.png")) << out;
    EXPECT_FALSE(pixtest::exists(dir / "in/p_user.png")) << out;

    // --profile still names any file.
    pixtest::writeFile(dir / "other.ini", profileWithSuffix(dir / "in/", "_other"));
    EXPECT_EQ(pixtest::run(env + (dir / "bin/pixmarsh-cli") + " run --profile " + (dir / "other.ini"), &out), 0);
    EXPECT_TRUE(pixtest::exists(dir / "in/p_other.png")) << out;
}
