// The window's in-place test on profile lines, held against the run's own plan.
#include <gtest/gtest.h>

#include "engine/run_plan.h"
#include "profile/in_place.h"

using namespace pix;

using Lines = std::vector<std::string>;

// The profile-side output path is the one the run plans, for every naming rule.
TEST(InPlace, PlannedOutputIsTheRunsPlan) {
    // The profiles cover an empty one, the source folder named in either letter case, a subfolders
    // placeholder beside a directory line, a backslash path, several formats, prefix and suffix,
    // new names with a dot or backslash, blank values, and a save folder that is an input's own
    // folder.
    const Lines profiles[] = {
        {},
        {"savein=\"[Source Directory]/\""},
        {"savein=\"[source directory]/done/\"", "prefix=\"x_\""},
        {"savein=\"/out/[subfolders]\"", "directory=\"/in/\""},
        {"savein=\"C:\\out\""},
        {"imageformat=\"jpg\""},
        {"imageformat=\"png\"", "suffix=\"_s\""},
        {"imageformat=\"tiffg4\""},
        {"imageformat=\"webp\""},
        {"newname=\"report.png\""},
        {"newname=\"v1.2\\final\""},
        {"newname=\"   \"", "savein=\"  \""},
        {"savein=\"/in/a\""},
    };
    // The inputs include a name with two dots and an upper-case extension, one with no extension,
    // and one already ending in png.
    const char* inputs[] = {"/in/a/p.jpg", "/in/a/p.q.JPEG", "/in/b/noext", "/in/a/x.tif", "/in/a/report.png"};
    for (const Lines& lines : profiles) {
        EngineProfile p;
        p.setLines(lines);
        // Both paths must match exactly; on failure the message names the input and the profile's
        // first line, or nothing for the empty profile.
        for (const char* input : inputs)
            EXPECT_EQ(plannedOutput(lines, input), planFile(p, input).output)
                << input << " with " << (lines.empty() ? "" : lines[0]);
    }
}

TEST(InPlace, FirstFileWhoseOutputIsItself) {
    // The list order matters, because the expected answer is the first qualifying file.
    const Lines files = {"/in/a.png", "/in/b.jpg", "/in/c.jpeg"};
    const struct {
        const char* what;
        Lines lines;
        // Nullopt means no file in the list would be written onto itself.
        std::optional<std::string> example;
    } cases[] = {
        {"a fresh profile: the first file", {"directory=\"/in/\""}, "/in/a.png"},
        {"the source folder named", {"savein=\"[Source Directory]/\""}, "/in/a.png"},
        {"the same folder by its path", {"savein=\"/in//\""}, "/in/a.png"},
        {"a format: only files already in it", {"imageformat=\"jpg\""}, "/in/b.jpg"},
        {"a format none has", {"imageformat=\"gif\""}, std::nullopt},
        {"another folder", {"savein=\"[Source Directory]/converted/\""}, std::nullopt},
        {"a prefix", {"prefix=\"small_\""}, std::nullopt},
        {"a suffix", {"suffix=\"_s\""}, std::nullopt},
        {"a new name", {"newname=\"all\""}, std::nullopt},
        {"a new name that is one file's own", {"newname=\"c.jpeg\""}, "/in/c.jpeg"},
        {"the flag", {"replaceoriginals"}, std::nullopt},
        {"the flag among other lines", {"quality=\"70\"", "replaceoriginals", "directory=\"/in/\""}, std::nullopt},
    };
    // With jpg chosen, only b.jpg is expected, so c.jpeg's output is not its own path.
    for (const auto& c : cases) EXPECT_EQ(inPlaceExample(c.lines, files), c.example) << c.what;
    // No lines and no files give nullopt, since there is no file to match.
    EXPECT_EQ(inPlaceExample({}, {}), std::nullopt);
}
