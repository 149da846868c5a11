// The file helpers a run's safety rests on: one normal form of a path, one
// look at a file that tells what it is, whether it changed and which file it is.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/file_helpers.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

// normalPath drops empty and "." parts, resolves ".." (which stays at the root when already
// there), drops a trailing slash, and joins a relative path to the working directory.
TEST(FileHelpers, NormalPath) {
    // The relative cases expect the process's working directory, read at run time.
    const std::string cwd = fs::current_path().string();
    const struct {
        const char* path;
        std::string expected;
    } cases[] = {
        {"/a/b/c.jpg", "/a/b/c.jpg"},
        {"/a//b/./c.jpg", "/a/b/c.jpg"},
        {"/a/b/../c.jpg", "/a/c.jpg"},
        {"/../a.jpg", "/a.jpg"},
        {"/a/b/", "/a/b"},
        {"c.jpg", cwd + "/c.jpg"},
        {"./x/../c.jpg", cwd + "/c.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalPath(c.path), c.expected) << c.path;
}

TEST(FileHelpers, OneLookTellsKindDateAndIdentity) {
    TempDir dir;
    pixtest::writeFile(dir / "a.jpg", "12345");
    fs::create_directory(dir / "sub");
    // Both links must stamp as the same file as a.jpg, so the stamp follows the symlink to its
    // target.
    fs::create_hard_link(dir / "a.jpg", dir / "hard.jpg");
    fs::create_symlink(dir / "a.jpg", dir / "soft.jpg");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // b.jpg has the same bytes and size as a.jpg but is a separate file, so sameFileAs must say
    // no.
    pixtest::writeFile(dir / "b.jpg", "12345");

    const FileStamp a = fileStamp(dir / "a.jpg");
    EXPECT_EQ(a.kind, FileKind::Regular);
    EXPECT_EQ(a.size, 5);
    EXPECT_EQ(fileStamp(dir / "sub").kind, FileKind::Folder);
    EXPECT_EQ(fileStamp(dir / "fifo").kind, FileKind::Other);
    const FileStamp missing = fileStamp(dir / "none.jpg");
    EXPECT_EQ(missing.kind, FileKind::Missing);
    EXPECT_EQ(missing.size, -1);

    EXPECT_TRUE(a.sameFileAs(fileStamp(dir / "hard.jpg")));
    EXPECT_TRUE(a.sameFileAs(fileStamp(dir / "soft.jpg")));
    EXPECT_FALSE(a.sameFileAs(fileStamp(dir / "b.jpg")));
    // Two missing paths never count as the same file.
    EXPECT_FALSE(missing.sameFileAs(fileStamp(dir / "other-missing.jpg")));

    // The date as the file system's whole seconds, two-second steps, also
    // before 1970; -1 for nothing.
    EXPECT_EQ(fileDate(missing), -1);
    const struct {
        time_t seconds;
        long nanoseconds;
        int64_t date;
    } dates[] = {{1000000001, 999999999, 1000000000}, {1000000000, 0, 1000000000}, {-3, 500000000, -4}, {-4, 0, -4}};
    for (const auto& d : dates) {
        // UTIME_OMIT keeps the access time, so only the modification time is set.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {d.seconds, d.nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.jpg").c_str(), times, 0), 0);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "a.jpg").c_str(), &st), 0);
        EXPECT_EQ(fileDate(fileStamp(dir / "a.jpg")), d.date) << d.seconds;
        // The date must equal stat's whole-second mtime with its lowest bit cleared, which also
        // rounds odd negative seconds down.
        EXPECT_EQ(fileDate(fileStamp(dir / "a.jpg")), int64_t(st.st_mtime) & ~int64_t(1)) << d.seconds;
    }
}
