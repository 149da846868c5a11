// The folder scan, the extension filter and the scan-and-run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "profile/form_model.h"
#include "scan/folder_scan.h"
#include "scan/scan_run.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {
// Creates any missing parent folders first, so tests can name nested paths directly; the one-byte
// content is enough, since the scan only looks at names and layout.
void touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    pixtest::writeFile(path, std::string("x"));
}
}  // namespace

// These pairs show that masks match without regard to case ("*.jpg" takes "a.JPG"), "*.*" takes a
// name with no dot, "*" takes a leading-dot name, "?" needs exactly one character and a mask must
// cover the whole name.
TEST(Wildcard, Matching) {
    const struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},   {"*.jpg", "a.JPG", true},  {"*.jpg", "a.jpg.txt", false}, {"a?c.*", "abc.x", true},
        {"a?c.*", "ac.x", false}, {"*", ".hidden", true},    {"*.j*g", "x.jpeg", true},      {"p*q*r", "pqqr", true},
        {"P*.TIF", "photo.tif", true}, {"*.png", "png", false},
    };
    // The mask and name are streamed into the failure message so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(wildcardMatch(c.mask, c.name), c.match) << c.mask << " " << c.name;
}

TEST(FolderScan, BreadthFirstWithMaskAndHiddenFiles) {
    TempDir dir;
    touch(dir / "top/a.jpg");
    touch(dir / "top/.hidden.jpg");
    touch(dir / "top/skip.txt");
    touch(dir / "top/sub1/b.JPG");
    touch(dir / "top/sub1/deeper/c.jpg");
    touch(dir / "top/zz.nomatch/d.jpg");
    // Of the six files, only skip.txt fails the mask, leaving five. The hidden file is taken, and
    // "zz.nomatch" is a folder, so its own name is never tested against the mask.
    const auto found = scanFolder(dir / "top", "*.jpg", true);
    ASSERT_EQ(found.size(), 5u);
    // Top folder first (any order), then the subfolders' files, then one level deeper.
    std::set<std::string> top(found.begin(), found.begin() + 2);
    EXPECT_EQ(top, (std::set<std::string>{dir / "top/a.jpg", dir / "top/.hidden.jpg"}));
    std::set<std::string> level1(found.begin() + 2, found.begin() + 4);
    EXPECT_EQ(level1, (std::set<std::string>{dir / "top/sub1/b.JPG", dir / "top/zz.nomatch/d.jpg"}));
    EXPECT_EQ(found[4], dir / "top/sub1/deeper/c.jpg");
    // A trailing slash gives the same list, and without recursion only the two top files remain.
    EXPECT_EQ(scanFolder(dir / "top/", "*.jpg", false), scanFolder(dir / "top", "*.jpg", false));
    EXPECT_EQ(scanFolder(dir / "top", "*.jpg", false).size(), 2u);
    // An empty or absent folder yields an empty list instead of an error.
    EXPECT_TRUE(scanFolder("", "*.*", true).empty());
    EXPECT_TRUE(scanFolder(dir / "missing", "*.*", true).empty());
}

TEST(FolderScan, FolderNamesWithABackslashAreEntered) {
    // The profile's folder may be written with "\\"; a folder found on disk
    // whose name holds one is still entered under its own name.
    TempDir dir;
    // Two different folders: one whose single name holds a backslash, and a nested "back/slash".
    touch(dir / "top/back\\slash/a.jpg");
    touch(dir / "top/back/slash/b.jpg");
    std::string top = dir.path();
    // Since top + "top" must name the folder, the path ends in a separator; this turns that
    // separator into a backslash.
    top.back() = '\\';
    const auto found = scanFolder(top + "top", "*.jpg", true);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
              (std::set<std::string>{dir / "top/back\\slash/a.jpg", dir / "top/back/slash/b.jpg"}));
}

TEST(FolderScan, LinksBackUpDoNotLoop) {
    TempDir dir;
    touch(dir / "top/a.jpg");
    fs::create_directories(dir / "top/sub");
    // A scan that followed this link would come back to top forever; the result lists a.jpg
    // exactly once.
    fs::create_directory_symlink(dir / "top", dir / "top/sub/up");
    const auto found = scanFolder(dir / "top", "*.*", true);
    EXPECT_EQ(found, (std::vector<std::string>{dir / "top/a.jpg"}));
}

TEST(ExtensionFilter, SubstringRule) {
    const std::vector<std::string> in = {"/x/photo.JPG", "/x/photo.jpg.txt", "/x/pics.png/readme.txt", "/x/a.j2k",
                                         "/x/b.jp2",     "/x/c.Tiff",        "/x/d.pcx",               "/x/e.jpe"};
    // Paths pass when an image extension appears anywhere in them, not only at the end, so
    // "photo.jpg.txt" and "pics.png/readme.txt" are kept. "a.j2k" and "d.pcx" are dropped, and
    // input order is preserved.
    EXPECT_EQ(filterImagePaths(in), (std::vector<std::string>{"/x/photo.JPG", "/x/photo.jpg.txt",
                                                              "/x/pics.png/readme.txt", "/x/b.jp2", "/x/c.Tiff",
                                                              "/x/e.jpe"}));
}

TEST(ExtensionFilter, PhoneAndBrowserFormats) {
    const std::vector<std::string> in = {"/x/a.HEIC", "/x/b.heif", "/x/c.hif", "/x/d.avif",
                                         "/x/e.WebP", "/x/f.jxl",  "/x/g.jxr", "/x/h.webm"};
    // Of these, only ".jxr" and ".webm" are dropped.
    EXPECT_EQ(filterImagePaths(in), (std::vector<std::string>{"/x/a.HEIC", "/x/b.heif", "/x/c.hif", "/x/d.avif",
                                                              "/x/e.WebP", "/x/f.jxl"}));
}

namespace {
// Counts fileFinished calls, to tell whether the batch ran at all.
struct CountingObserver : BatchObserver {
    size_t finished = 0;
    void fileFinished(const RunResult&, size_t) override { ++finished; }
};
}  // namespace

TEST(ScanRun, RunsTheBatchOnlyWhenImagesWereFound) {
    TempDir dir;
    touch(dir / "in/readme.txt");
    FormModel form;
    form.setText(Key::Directory, dir / "in");
    form.setText(Key::SearchFor, "*.*");
    saveProfile(form, dir / "default.ini");
    BatchEngine engine;
    CountingObserver obs;
    // "*.*" matches readme.txt, but the image filter removes it, so nothing runs and no callback
    // fires.
    EXPECT_TRUE(scanAndRun(engine, dir / "default.ini", dir.path(), false, &obs).files.empty());
    EXPECT_EQ(obs.finished, 0u);
    touch(dir / "in/tiny.jpg");  // not a real image: the reader's error ends the run
    const RunResult result = scanAndRun(engine, dir / "default.ini", dir.path(), false, &obs);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].status, FileStatus::Failed);
    // endingFailure holds index 0, the failing file that ended the run.
    EXPECT_EQ(result.endingFailure, std::optional<size_t>(0));
    EXPECT_EQ(obs.finished, 1u);
}
