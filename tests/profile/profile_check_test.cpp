// The profile check: what it finds in a profile's lines, and that it finds
// nothing in the profiles the window and init write.
#include <gtest/gtest.h>

#include "profile/form_model.h"
#include "profile/key_help.h"
#include "profile/profile_check.h"
#include "profile/profile_template.h"

using namespace pix;

namespace {

// The findings as "E|W origin: message" lines.
std::vector<std::string> findings(const std::vector<std::string>& lines, ProfileCheckOptions options = {}) {
    // numberedLines gives each line an origin of "p.ini:N". Each finding is then prefixed "E " for
    // an error or "W " for a warning.
    std::vector<std::string> out;
    for (const ProfileFinding& f : checkProfile(numberedLines("p.ini", lines), options))
        out.push_back(std::string(f.error ? "E " : "W ") + f.text());
    return out;
}

}  // namespace

// Blank lines, lines led by # or ;, and the quoted folder-and-mask line raise nothing. An unknown
// key gets the nearest key as a hint, and a key that extends a known one is read as that key.
// Letter case is no fault, but a leading space hides the line. Only a key's first line counts; a
// later duplicate is warned about, and its value is never judged. List values are trimmed, yet
// orientation and textalignment still need exact letter case.
TEST(ProfileCheck, TableOfCases) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> want;
    } cases[] = {
        {"a clean profile", {"quality=\"85\"", "imageformat=\"png\"", "negative", "keepdimensionratio=true"}, {}},
        {"blank lines, comments and the folder-and-mask line", {"", "# widht=5", "; x", "\"/in/*.jpg\""}, {}},
        {"a typing slip names the nearest key",
         {"widht=\"5\""},
         {"W p.ini:1: unknown key 'widht', ignored; did you mean 'width'?"}},
        {"a key with more letters is read as the key", {"widthx=3"},
         {"W p.ini:1: 'widthx' is no key; a run reads this line as 'width', the key it begins with"}},
        {"letter case is no mistake", {"Quality=60", "NEGATIVE"}, {}},
        {"a leading space hides the line", {" quality=60"}, {"W p.ini:1: the line begins with a space, so no key reads it"}},
        {"a second line for a key",
         {"quality=\"60\"", "suffix=\"_s\"", "quality=\"90\""},
         {"W p.ini:3: a second line for 'quality', ignored: the line at p.ini:1 sets it"}},
        {"a format the list lacks keeps the input's format",
         {"imageformat=\"jxl\""},
         {"W p.ini:1: imageformat: 'jxl' is not a value it takes (jpg, jpg2000, bmp, gif, png, pcx, tiff, tiffg3, "
          "tiffg4, tiffhuffman, tiffpackbit, tiffuncompressed, webp, avif); the output keeps the input's format"}},
        {"any TIFF word still gives TIFF", {"imageformat=\"tiffzip\""},
         {"W p.ini:1: imageformat: 'tiffzip' is not a value it takes (jpg, jpg2000, bmp, gif, png, pcx, tiff, tiffg3, "
          "tiffg4, tiffhuffman, tiffpackbit, tiffuncompressed, webp, avif); the output is a TIFF file with LZW "
          "compression"}},
        {"WebP output is a list word", {"imageformat=\"webp\""}, {}},
        {"AVIF output is a list word", {"imageformat=\" AVIF \""}, {}},
        {"list words as the engine compares them",
         {"imageformat=\" PNG \"", "resamplemethod=\" Lanczos3\"", "colordepth=\" 8 \"", "resizemethod=\"2X\"",
          "orientation=\" left90 \"", "textalignment=\"bottomright\""},
         {}},
        {"the window's own list words", {"colordepth=\"AsIs\"", "resamplemethod=\"None\""}, {}},
        {"an empty list value is the key's default", {"colordepth=\"\"", "textalignment=\"\""}, {}},
        {"a turn in other letter case does nothing", {"orientation=\"Left90\""},
         {"W p.ini:1: orientation: 'Left90' is not a value it takes (left90, right90, rotate180, flipdown, flipleft); "
          "the picture is not turned (but re-encoded)"}},
        {"a method with a space matches none; keepdimensionratio=false still resizes",
         {"resizemethod=\"2x \"", "keepdimensionratio=false"},
         {"W p.ini:1: resizemethod: '2x ' is not a value it takes (1/4x, 1/3x, 1/2x, 3/4x, 2x, 3x, 4x, "
          "downsizebypixel, upsizebypixel, resizebypixel, downsizebypercent, upsizebypercent); the picture is "
          "resized to exactly width x height (keepdimensionratio=false)"}},
        {"a depth the steps lack", {"colordepth=\"16\""},
         {"W p.ini:1: colordepth: '16' is not a value it takes (1, 4, 8, 24, asis); the output keeps the input's depth"}},
        {"a place that is no placement word", {"textcaption=\"x\"", "textalignment=\"TopLeft\""},
         {"W p.ini:2: textalignment: 'TopLeft' is not a value it takes (topleft, topcenter, topright, bottomleft, "
          "bottomcenter, bottomright); the caption goes to the top left, moved by any of the words center, right or "
          "bottom in the value"}},
        {"arrivals are turned off by false alone", {"instant=\"no\""},
         {"W p.ini:1: instant: 'no' is not a value it takes (true, false); files that arrive are still converted "
          "as they rest (only false turns that off)"}},
        {"the upright turn is turned off by false alone", {"autorotate=no"},
         {"W p.ini:1: autorotate: 'no' is not a value it takes (true, false); pictures are still turned upright as "
          "their orientation tag says (only false turns that off)"}},
        {"the photo keys take their words in any letter case", {"autorotate= FALSE", "colorprofile=Keep", "metadata=NoGPS"},
         {}},
        {"a colour profile word of another program", {"colorprofile=adobergb"},
         {"W p.ini:1: colorprofile: 'adobergb' is not a value it takes (srgb, keep); pictures with a colour profile "
          "are converted to sRGB"}},
        {"a metadata word of another program", {"metadata=none"},
         {"W p.ini:1: metadata: 'none' is not a value it takes (keep, nogps, strip); the input's metadata is carried "
          "into the output"}},
        {"a number every run reads", {"quality=\"high\""}, {"E p.ini:1: quality: 'high' is not a valid integer value"}},
        {"an empty quality is read too", {"quality="}, {"E p.ini:1: quality: '' is not a valid integer value"}},
        {"a flag line where a number goes", {"smoothing"}, {"E p.ini:1: smoothing: 'true' is not a valid integer value"}},
        {"dpi 0 means the input's own", {"dpi=\"0\""}, {}},
        {"a trailing space fails the number test", {"dpi=\"300 \""},
         {"E p.ini:1: dpi: '300 ' is not a valid integer value"}},
        {"hexadecimal and signs are numbers", {"brightness=\"$10\"", "contrast=\"-5\"", "quality=\" 0x50\""}, {}},
        {"a caption size without a caption is never read",
         {"textsize=\"big\""},
         {"W p.ini:1: textsize: 'big' is not a valid integer value; harmless: a run of this profile does not read "
          "textsize"}},
        {"a caption size with a caption", {"textcaption=\"hi\"", "textsize=\"big\""},
         {"E p.ini:2: textsize: 'big' is not a valid integer value"}},
        {"an empty brightness is read all the same", {"brightness=\"\""},
         {"E p.ini:1: brightness: '' is not a valid integer value"}},
        {"an empty caption size without a caption", {"textsize=\"\""},
         {"W p.ini:1: textsize: '' is not a valid integer value; harmless: a run of this profile does not read "
          "textsize"}},
        {"the number is judged on the line that answers", {"quality=\"80\"", "quality=\"high\""},
         {"W p.ini:2: a second line for 'quality', ignored: the line at p.ini:1 sets it"}},
        {"interval is read by watch and the timer, not by run", {"interval=\"soon\""},
         {"W p.ini:1: interval: 'soon' is not a valid integer value; harmless: a run of this profile does not read "
          "interval"}},
        {"findings come in line order", {"quality=\"x\"", "widht=1"},
         {"E p.ini:1: quality: 'x' is not a valid integer value",
          "W p.ini:2: unknown key 'widht', ignored; did you mean 'width'?"}},
    };
    // Number faults are errors when a run reads the key. That includes quality, dpi and brightness
    // when empty, and smoothing given as a bare flag, which reads as 'true'. They are harmless
    // warnings when the run never reads the key: textsize without a caption, and interval always.
    // With the option set, as for watch, interval is not judged at all.
    for (const auto& c : cases) EXPECT_EQ(findings(c.lines), c.want) << c.what;
    // watch judges the interval itself (its range too).
    EXPECT_EQ(findings({"interval=\"soon\""}, {true}), std::vector<std::string>{});
}

// No resize method, an empty one or a fraction like 1/2x reads no size. An unknown method reads
// width and height only with keepdimensionratio=false. The bypixel methods take their names in any
// letter case. resizebypixel reads width and height with keepdimensionratio=true, but in the case
// with a maxwidth line it reads the four bounds again. The percent methods read percentage.
TEST(ProfileCheck, ResizeRuleDecidesWhichNumbersAreRead) {
    const struct {
        std::vector<std::string> lines;
        std::vector<Key> read;
    } cases[] = {
        {{}, {}},
        {{"resizemethod=\"1/2x\"", "keepdimensionratio=false"}, {}},
        {{"resizemethod=\"\"", "keepdimensionratio=false"}, {}},
        {{"resizemethod=\"anything\"", "keepdimensionratio=false"}, {Key::Width, Key::Height}},
        {{"resizemethod=\"anything\"", "keepdimensionratio=true"}, {}},
        {{"resizemethod=\"DownSizeByPixel\""}, {Key::Width, Key::Height}},
        {{"resizemethod=\"upsizebypixel\""}, {Key::Width, Key::Height}},
        {{"resizemethod=\"resizebypixel\"", "keepdimensionratio=true"}, {Key::Width, Key::Height}},
        {{"resizemethod=\"resizebypixel\""}, {Key::MinHeight, Key::MinWidth, Key::MaxHeight, Key::MaxWidth}},
        {{"resizemethod=\"resizebypixel\"", "keepdimensionratio=true", "maxwidth=\"800\""},
         {Key::MinHeight, Key::MinWidth, Key::MaxHeight, Key::MaxWidth}},
        {{"resizemethod=\"downsizebypercent\""}, {Key::Percentage}},
        {{"resizemethod=\"upsizebypercent\""}, {Key::Percentage}},
    };
    // These are the seven size keys that some resize rule may read.
    const Key resizeKeys[] = {Key::Width,    Key::Height,   Key::Percentage, Key::MinHeight,
                              Key::MinWidth, Key::MaxHeight, Key::MaxWidth};
    for (const auto& c : cases) {
        EngineProfile p;
        p.setLines(c.lines);
        std::vector<Key> read;
        for (Key k : resizeKeys)
            if (readsNumber(p, k)) read.push_back(k);
        std::vector<Key> want = c.read;
        // Both lists are sorted because readsNumber is asked in resizeKeys order while each case
        // lists its keys in its own order.
        std::sort(read.begin(), read.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(read, want) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

// The window's output must satisfy the check even with non-default words: rotateleft90 is written
// as a word the check accepts, along with topcenter, tiffg4 and the two boxes. The template from
// profileTemplate must raise nothing either.
TEST(ProfileCheck, WhatTheWindowAndInitWriteHasNothingToFind) {
    FormModel form;
    form.setText(Key::Directory, "/in/");
    form.setText(Key::Orientation, "rotateleft90");
    form.setText(Key::TextAlignment, "topcenter");
    form.setText(Key::ImageFormat, "tiffg4");
    form.setChecked(Key::KeepGoing, true);
    form.setChecked(Key::ProcessOnce, true);
    EXPECT_EQ(findings(profileLines(form)), std::vector<std::string>{});
    EXPECT_EQ(findings(profileTemplate()), std::vector<std::string>{});
}

TEST(ProfileCheck, NearestKey) {
    // The hints cover swapped letters, a missing letter, an upper-case slip and a missing final s.
    EXPECT_STREQ(nearestKey("widht"), "width");
    EXPECT_STREQ(nearestKey("Qualty"), "quality");
    EXPECT_STREQ(nearestKey("imageformt"), "imageformat");
    EXPECT_STREQ(nearestKey("savin"), "savein");
    EXPECT_STREQ(nearestKey("replaceoriginal"), "replaceoriginals");
}
