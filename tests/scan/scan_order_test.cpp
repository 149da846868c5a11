// The order a scan takes files in, the folder it must find, and whether a
// run's outputs replace their inputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/folder_scan.h"
#include "scan/in_place.h"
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
        source.profileLines = &lines;
        BatchEngine engine;
        try {
            EXPECT_TRUE(scanAndRun(engine, dir / "none.ini", dir.path(), false, nullptr, source).files.empty());
            EXPECT_EQ(c.error, "") << c.line;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.error) << c.line;
        }
    }
    // Given files need no folder.
    const std::vector<std::string> lines = {"directory=\"" + (dir / "missing/") + "\""};
    const std::vector<std::string> none;
    JobSource given;
    given.profileLines = &lines;
    given.files = &none;
    BatchEngine engine;
    EXPECT_NO_THROW(scanAndRun(engine, dir / "none.ini", dir.path(), false, nullptr, given));
}

TEST(InPlace, OutputsThatReplaceTheirInputs) {
    const std::vector<std::string> files = {"/in/a.png", "/in/b.jpg", "/in/c.JPG"};
    const struct {
        std::vector<std::string> lines;
        const char* example;  // nullptr: none replaced
    } cases[] = {
        {{}, "/in/a.png"},
        {{"imageformat=\"jpg\""}, "/in/b.jpg"},
        {{"imageformat=\" JPG \""}, "/in/b.jpg"},
        {{"imageformat=\"gif\""}, nullptr},
        {{"savein=\"/out/\""}, nullptr},
        {{"savein=\"/in/\""}, "/in/a.png"},
        {{"savein=\"/in\""}, "/in/a.png"},
        {{"savein=\"/in/./x/../\""}, "/in/a.png"},
        {{"savein=\"[Source Directory]\\\""}, "/in/a.png"},
        {{"savein=\"[Source Directory]\\done\\\""}, nullptr},
        {{"suffix=\"_s\""}, nullptr},
        {{"prefix=\" \""}, nullptr},
        {{"newname=\"x\""}, nullptr},
        {{"newname=\"c\""}, "/in/c.JPG"},
        {{"newname=\"b.jpg\""}, "/in/b.jpg"},
        {{"replaceoriginals"}, nullptr},
        {{"imageformat=\"jpg\"", "replaceoriginals=false"}, nullptr},  // any value sets it, as for every flag
    };
    for (const auto& c : cases) {
        EngineProfile p;
        p.setLines(c.lines);
        const std::optional<std::string> found = firstReplacedOriginal(p, files);
        EXPECT_EQ(found, c.example ? std::optional<std::string>(c.example) : std::nullopt)
            << (c.lines.empty() ? "no lines" : c.lines[0]);
    }
}
