// Where the per-user settings and records live, and which default profile wins.
#include "engine/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/test_support.h"

using pixtest::TempDir;

namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(UserFolders, BaseFoldersFollowTheEnvironment) {
    struct Case {
        std::optional<std::string> xdg;
        std::string config, state;
    };
    // HOME is /home/u throughout; a value that is empty or relative is ignored.
    const Case cases[] = {
        {std::nullopt, "/home/u/.config/pixmarsh/", "/home/u/.local/state/pixmarsh/"},
        {"", "/home/u/.config/pixmarsh/", "/home/u/.local/state/pixmarsh/"},
        {"rel/dir", "/home/u/.config/pixmarsh/", "/home/u/.local/state/pixmarsh/"},
        {"/x/y", "/x/y/pixmarsh/", "/x/y/pixmarsh/"},
        {"/x/y/", "/x/y/pixmarsh/", "/x/y/pixmarsh/"},
    };
    EnvVar home("HOME", "/home/u");
    for (const Case& c : cases) {
        EnvVar config("XDG_CONFIG_HOME", c.xdg);
        EnvVar state("XDG_STATE_HOME", c.xdg);
        const std::string shown = c.xdg ? "'" + *c.xdg + "'" : "unset";
        EXPECT_EQ(pix::userConfigFolder(), c.config) << shown;
        EXPECT_EQ(pix::userStateFolder(), c.state) << shown;
    }
    {
        // A service may start without HOME: the account's home folder then.
        EnvVar noHome("HOME", std::nullopt);
        EnvVar config("XDG_CONFIG_HOME", std::nullopt);
        const passwd* pw = ::getpwuid(::getuid());
        ASSERT_NE(pw, nullptr);
        std::string accountHome = pw->pw_dir;
        if (accountHome.back() != '/') accountHome += '/';
        EXPECT_EQ(pix::userConfigFolder(), accountHome + ".config/pixmarsh/");
    }
    // Only the variable of each folder counts.
    EnvVar config("XDG_CONFIG_HOME", "/c");
    EnvVar state("XDG_STATE_HOME", "/s");
    EXPECT_EQ(pix::userConfigFolder(), "/c/pixmarsh/");
    EXPECT_EQ(pix::userStateFolder(), "/s/pixmarsh/");
}

TEST(UserFolders, DefaultIniBesideTheExecutableWins) {
    TempDir dir;
    EnvVar config("XDG_CONFIG_HOME", dir / "cfg");
    const std::string exe = dir / "bin/";
    ::mkdir(exe.c_str(), 0755);
    EXPECT_EQ(pix::settingsFolder(exe), dir / "cfg/pixmarsh/");
    EXPECT_EQ(pix::defaultProfilePath(exe), dir / "cfg/pixmarsh/default.ini");
    // Even when the user's own profile exists.
    pix::createFoldersFor(dir / "cfg/pixmarsh/default.ini");
    pixtest::writeFile(dir / "cfg/pixmarsh/default.ini", "quality=\"1\"\r\n");
    pixtest::writeFile(exe + "default.ini", "quality=\"2\"\r\n");
    EXPECT_EQ(pix::defaultProfilePath(exe), exe + "default.ini");
    EXPECT_EQ(pix::defaultProfilePath(dir / "bin"), exe + "default.ini");  // folder given without "/"
    // A folder named default.ini is no profile.
    ::unlink((exe + "default.ini").c_str());
    ::mkdir((exe + "default.ini").c_str(), 0755);
    EXPECT_EQ(pix::defaultProfilePath(exe), dir / "cfg/pixmarsh/default.ini");
}

TEST(UserFolders, FirstSaveCreatesPrivateFolders) {
    TempDir dir;
    const std::string file = dir / "a/b/pixmarsh/default.ini";
    pix::createFoldersFor(file);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a/b/pixmarsh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(pixtest::exists(file));  // only the folders
    // An existing folder keeps its mode.
    ::chmod((dir / "a").c_str(), 0755);
    pix::createFoldersFor(file);
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}
