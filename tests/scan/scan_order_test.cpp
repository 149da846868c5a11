// The order a scan takes files in, and the folder it must find.
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/folder_scan.h"
#include "scan/scan_run.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

TEST(FolderScan, NameOrderWithinEachFolderOwnFilesFirst) {
    TempDir dir;
    // Made out of name order, so that creation or hash order shows.
    for (const char* name : {"top/m.jpg", "top/B.jpg", "top/sub2/a.jpg", "top/z.jpg", "top/sub1/y.jpg",
                             "top/sub1/x.jpg", "top/a.jpg", "top/\xc3\xa9.jpg", "top/a b.jpg", "top/sub1/deep/c.jpg"}) {
        fs::create_directories(fs::path(dir / name).parent_path());
        pixtest::writeFile(dir / name, std::string("x"));
    }
    // t ends in "/" so the expected paths are plain concatenations. Each folder's own files come
    // first in byte order, then sub1 and sub2 in name order, then the deeper level.
    const std::string t = dir / "top/";
    // Bytes compared: capitals before small letters, a space before letters,
    // UTF-8 after ASCII.
    EXPECT_EQ(scanFolder(dir / "top", "*.jpg", true),
              (std::vector<std::string>{t + "B.jpg", t + "a b.jpg", t + "a.jpg", t + "m.jpg", t + "z.jpg",
                                        t + "\xc3\xa9.jpg", t + "sub1/x.jpg", t + "sub1/y.jpg", t + "sub2/a.jpg",
                                        t + "sub1/deep/c.jpg"}));
}

TEST(ScanRun, AFolderToScanThatIsNotThereIsAnError) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    pixtest::writeFile(dir / "file", std::string("x"));
    // Each case pairs a profile directory line with the expected exception text.
    const struct {
        std::string line;
        std::string error;  // empty: no error, no files
    } cases[] = {
        {"directory=\"" + (dir / "empty") + "\"", ""},
        {"directory=\"" + (dir / "missing/") + "\"", "the folder to scan is not there: " + (dir / "missing/")},
        {"directory=\"" + (dir / "file") + "\"", "the folder to scan is not there: " + (dir / "file")},
        {"directory=\"\"", "the profile's directory line names no folder to scan"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = {c.line};
        JobSource source;
        // The one-line profile is passed in through profileLines, and the ini path names no file
        // written by this test.
        source.profileLines = &lines;
        BatchEngine engine;
        try {
            EXPECT_TRUE(scanAndRun(engine, dir / "none.ini", dir.path(), false, nullptr, source).files.empty());
            // This is reached only when nothing was thrown, so the case must expect no error.
            EXPECT_EQ(c.error, "") << c.line;
        } catch (const std::exception& e) {
            // The message must match the expected text exactly, path included.
            EXPECT_EQ(e.what(), c.error) << c.line;
        }
    }
    // Given files need no folder.
    const std::vector<std::string> lines = {"directory=\"" + (dir / "missing/") + "\""};
    const std::vector<std::string> none;
    JobSource given;
    given.profileLines = &lines;
    // Giving a file list, even an empty one, means no folder is scanned, so the missing folder
    // does not throw.
    given.files = &none;
    BatchEngine engine;
    EXPECT_NO_THROW(scanAndRun(engine, dir / "none.ini", dir.path(), false, nullptr, given));
}
