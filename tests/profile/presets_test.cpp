// The shipped presets and the rule that a preset never says which files a run
// takes or when.
#include <gtest/gtest.h>

#include "profile/form_controls.h"
#include "profile/presets.h"
#include "profile/profile_check.h"
#include "profile/profile_lines.h"

using namespace pix;

namespace {

// Each line is labelled "preset:N", counting from 1, so a finding names the preset line it came
// from.
std::vector<ProfileLine> asProfileLines(const std::vector<std::string>& lines) {
    std::vector<ProfileLine> out;
    for (size_t i = 0; i < lines.size(); ++i) out.push_back({lines[i], "preset:" + std::to_string(i + 1)});
    return out;
}

}  // namespace

// Each of the three presets must raise no finding and hold no source line. Applied over a form, it
// must leave the folder, mask, recursion and interval already set there, while each declared value
// appears in its control.
TEST(Presets, ShippedPresetsAreCleanProfilesTheFormShowsAsDeclared) {
    ASSERT_EQ(shippedPresets().size(), 3u);
    for (const ShippedPreset& preset : shippedPresets()) {
        SCOPED_TRACE(preset.name);
        const std::vector<std::string> lines = presetFileLines(preset);
        for (const ProfileFinding& f : checkProfile(asProfileLines(lines))) ADD_FAILURE() << f.text();
        // withoutSourceLines returning the lines unchanged shows the preset holds no source line.
        EXPECT_EQ(withoutSourceLines(lines), lines);

        FormModel form;
        form.setText(Key::Directory, "/photos/");
        form.setText(Key::SearchFor, "*.png");
        form.setChecked(Key::Recursive, true);
        form.setText(Key::Interval, "15");
        applyPresetLines(form, lines);
        for (const PresetValue& v : preset.values) {
            ASSERT_FALSE(isSourceKey(v.key)) << keyName(v.key);
            ASSERT_TRUE(controlFor(v.key)) << keyName(v.key) << ": a preset sets only what the window shows";
            EXPECT_EQ(form.text(v.key), v.value) << keyName(v.key);
        }
        EXPECT_EQ(form.text(Key::Directory), "/photos/");
        EXPECT_EQ(form.text(Key::SearchFor), "*.png");
        EXPECT_TRUE(form.checked(Key::Recursive));
        EXPECT_EQ(form.text(Key::Interval), "15");
    }
}

// Source lines are the folder-and-mask line, directory, searchfor, Recursive in any letter case,
// and interval. "directoryx" is kept, because here only whole table keys count, not prefixes.
TEST(Presets, SourceLinesAreLeftOut) {
    const std::vector<std::string> lines = {
        "resizemethod=\"1/2x\"", "\"/photos/*.jpg\"", "directory=\"/photos/\"", "searchfor=\"*.jpg\"", "Recursive",
        "interval=\"5\"",        "imageformat=\"png\"", "directoryx=\"kept: no key of the table\""};
    EXPECT_EQ(withoutSourceLines(lines),
              (std::vector<std::string>{"resizemethod=\"1/2x\"", "imageformat=\"png\"",
                                        "directoryx=\"kept: no key of the table\""}));
}

TEST(Presets, LoadingOneResetsWhatItDoesNotHold) {
    FormModel form;
    form.setText(Key::TextCaption, "left over");
    form.setChecked(Key::Negative, true);
    // Controls the preset does not mention go back to their defaults: the caption is emptied and
    // negative is unchecked.
    applyPresetLines(form, {"imageformat=\"png\""});
    EXPECT_EQ(form.text(Key::TextCaption), "");
    EXPECT_FALSE(form.checked(Key::Negative));
    EXPECT_EQ(form.text(Key::ImageFormat), "png");
}
