// Output names, extensions and folders.
#include <gtest/gtest.h>

#include "profile/output_naming.h"

using namespace pix;

// A format keeps the input's extension, in its own letter case, when that extension already
// belongs to the format (".JPEG" for jpg, ".WebP" for webp). Otherwise the format's own extension
// is used, for example jpg2000 with ".jpg" gives ".jp2". Format words are trimmed and compared in
// any letter case. An empty or unlisted format such as "jxl" keeps the input's extension, and an
// empty extension under jpg becomes ".jpg".
TEST(OutputNaming, ExtensionTable) {
    const struct {
        const char* format;
        const char* ext;
        const char* out;
    } cases[] = {
        {"jpg", ".JPEG", ".JPEG"}, {"jpg", ".png", ".jpg"},   {" JPG ", ".jpeg", ".jpeg"}, {"jpg2000", ".jpg", ".jp2"},
        {"tiffg4", ".tiff", ".tiff"}, {"tiffg4", ".bmp", ".tif"}, {"xtiffx", ".TIF", ".TIF"}, {"bmp", ".dib", ".bmp"},
        {"pcx", ".jpg", ".pcx"},   {"png", ".PNG", ".PNG"},   {"gif", ".jpg", ".gif"},     {"", ".jpe", ".jpe"},
        {"jxl", ".jpg", ".jpg"},   {"jpg", "", ".jpg"},     {"webp", ".jpg", ".webp"},   {" AVIF ", ".avif", ".avif"},
        {"avif", ".WEBP", ".avif"}, {"webp", ".WebP", ".WebP"},
    };
    for (const auto& c : cases) EXPECT_EQ(outputExtension(c.format, c.ext), c.out) << c.format << " " << c.ext;
}

TEST(OutputNaming, SplitAndNewName) {
    // The extension begins at the name's last dot, so "p.q.jpg" splits into stem "p.q" and ".jpg".
    PathParts p = splitPath("/in/a/p.q.jpg");
    EXPECT_EQ(p.folder, "/in/a/");
    EXPECT_EQ(p.name, "p.q.jpg");
    EXPECT_EQ(p.extension, ".jpg");
    EXPECT_EQ(p.stem, "p.q");
    applyNewName("report.png", p);
    EXPECT_EQ(p.stem, "report");
    EXPECT_EQ(p.extension, ".png");
    p = splitPath("/in/p.jpg");
    applyNewName("v1.2\\final", p);  // the dot stands before the last separator: no extension
    EXPECT_EQ(p.stem, "v1.2\\final");
    EXPECT_EQ(p.extension, ".jpg");
    p = splitPath("/in/noext");
    EXPECT_EQ(p.extension, "");
    EXPECT_EQ(p.stem, "noext");
}

TEST(OutputNaming, FolderTokens) {
    // The token is replaced in any letter case, but only at the very start: a leading space leaves
    // the text as it is. The Windows-style "\\done\\" comes out as "/in/done/".
    EXPECT_EQ(sourceDirectoryRule(folderText("[Source Directory]\\done\\"), "/in/"), "/in/done/");
    EXPECT_EQ(sourceDirectoryRule("[SOURCE DIRECTORY]/done", "/in/"), "/in/done");
    EXPECT_EQ(sourceDirectoryRule("[source directory]", "/in/"), "/in/");
    EXPECT_EQ(sourceDirectoryRule(" [source directory]/x", "/in/"), " [source directory]/x");
    EXPECT_EQ(sourceDirectoryRule("/out/", "/in/"), "/out/");
    // directory "/in" (no separator): the tail begins with one, doubled separators are harmless
    EXPECT_EQ(expandSubfolders("/out/[subfolders]", "/in/a/b/", 3), "/out//a/b/");
    EXPECT_EQ(expandSubfolders("/out/[SubFolders]/ignored", "/in/a/b/", 4), "/out/a/b/");
    EXPECT_EQ(expandSubfolders("/out/[subfolders]", "/in/", 4), "/out/");
}
