// One-run settings (--set) and the profile init writes.
#include <gtest/gtest.h>

#include "profile/engine_profile.h"
#include "profile/form_controls.h"
#include "profile/key_help.h"
#include "profile/profile_template.h"
#include "profile/text.h"

using namespace pix;

namespace {

// Parses one --set text into a KeySetting for the tests below; a text that fails to parse records
// a test failure naming the text and the problem, and the setting is still returned.
KeySetting setting(const std::string& text) {
    KeySetting s{Key::Quality, ""};
    std::string problem;
    EXPECT_TRUE(parseKeySetting(text, s, problem)) << text << ": " << problem;
    return s;
}

std::vector<std::string> texts(const std::vector<ProfileLine>& lines) { return lineTexts(lines); }

}  // namespace

TEST(KeySetting, ParsesKnownKeysOnly) {
    const struct {
        const char* text;
        bool ok;
        const char* lineOrProblem;
    } cases[] = {
        {"quality=85", true, "quality=\"85\""},
        {"Quality=85", true, "quality=\"85\""},
        {"savein=/out/a=b/", true, "savein=\"/out/a=b/\""},
        {"textcaption=", true, "textcaption=\"\""},
        {"keepdimensionratio=false", true, "keepdimensionratio=false"},
        {"negative=true", true, "negative"},
        {"negative=FALSE", true, ""},
        {"minwidth=10", true, "minwidth=\"10\""},
        {"widht=5", false, "--set names no profile key: 'widht'"},
        {"quality", false, "--set needs KEY=VALUE, not 'quality'"},
        {"grayscale=yes", false, "--set grayscale is a flag: true or false, not 'yes'"},
        {"=5", false, "--set names no profile key: ''"},
    };
    for (const auto& c : cases) {
        KeySetting s{Key::Quality, ""};
        std::string problem;
        // A good text is judged by the line it renders and a bad one by its problem message:
        // "Quality=85" renders with the key in lower case, and "negative=FALSE" renders as an
        // empty line.
        EXPECT_EQ(parseKeySetting(c.text, s, problem), c.ok) << c.text;
        EXPECT_EQ(c.ok ? settingLine(s) : problem, c.lineOrProblem) << c.text;
    }
}

TEST(KeySetting, ReplacesEveryLineThatAnswersTheKey) {
    const std::vector<ProfileLine> file = numberedLines(
        "p.ini", {"quality=\"70\"", "negative", "widthx=3", "width=\"5\"", "suffix=\"_s\"", "quality=\"60\""});
    // Setting quality keeps the first quality line's place with the new value and drops the later
    // quality="60"; "widthx=3" stays, since it does not answer quality.
    EXPECT_EQ(texts(withSettings(file, {setting("quality=90")})),
              (std::vector<std::string>{"quality=\"90\"", "negative", "widthx=3", "width=\"5\"", "suffix=\"_s\""}));
    // Here "widthx=3" answers width: it takes width="800" in its place, and the later width="5"
    // goes.
    EXPECT_EQ(texts(withSettings(file, {setting("width=800")})),
              (std::vector<std::string>{"quality=\"70\"", "negative", "width=\"800\"", "suffix=\"_s\"",
                                        "quality=\"60\""}));
    // A flag set false has no line; one set true is the bare key.
    EXPECT_EQ(texts(withSettings(file, {setting("negative=false")})),
              (std::vector<std::string>{"quality=\"70\"", "widthx=3", "width=\"5\"", "suffix=\"_s\"", "quality=\"60\""}));
    // Neither key is in the file, so both lines are added at the end in the order given, and only
    // they take "--set" as their origin.
    const std::vector<ProfileLine> set = withSettings(file, {setting("grayscale=true"), setting("savein=/out/")});
    EXPECT_EQ(set.size(), file.size() + 2);
    EXPECT_EQ(set[set.size() - 2].text, "grayscale");
    EXPECT_EQ(set.back().text, "savein=\"/out/\"");
    EXPECT_EQ(set.back().origin, "--set");
    // Lines from the file keep their file and 1-based line number as origin, so the second line is
    // "p.ini:2".
    EXPECT_EQ(set[1].origin, "p.ini:2");
    // What the engine then reads.
    EngineProfile p;
    // The rewritten lines go through the engine's own reading: quality reads "90" and the false
    // flag, having no line, reads as unset.
    p.setLines(texts(withSettings(file, {setting("quality=90"), setting("negative=false")})));
    EXPECT_EQ(p.valueOf(Key::Quality, ""), "90");
    EXPECT_FALSE(p.isSet(Key::Negative));
}

// Each key must have a "# name: help" line and, at the start of a later line, a commented-out line
// for that key.
TEST(ProfileTemplate, ListsEveryKeyCommentedWithItsHelp) {
    const std::vector<std::string> lines = profileTemplate();
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    for (const KeySpec& entry : profileKeys()) {
        const KeyHelp& help = keyHelp(entry.key);
        EXPECT_EQ(help.key, entry.key) << entry.name;
        EXPECT_NE(std::string(help.explanation), "") << entry.name;
        EXPECT_NE(all.find("# " + std::string(entry.name) + ": " + help.explanation + "\n"), std::string::npos)
            << entry.name;
        EXPECT_NE(all.find("\n#" + std::string(entry.name)), std::string::npos) << entry.name;
    }
    // The commented-out lines show defaults in each key's shape: a quoted value for quality, the
    // bare key for a flag.
    EXPECT_NE(all.find("\n#quality=\"70\"\n"), std::string::npos);
    EXPECT_NE(all.find("\n#negative\n"), std::string::npos);
    // Every line is a comment or empty: a run of it takes every default.
    EngineProfile p;
    p.setLines(lines);
    // A key the engine never sees returns the fallback, so "absent" here proves no line of the
    // template sets any key.
    for (const KeySpec& entry : profileKeys()) EXPECT_EQ(p.valueOf(entry.key, "absent"), "absent") << entry.name;
}

// A setting passed in replaces that key's commented-out line: it stands just below the key's help
// line, and no "#directory" line is left.
TEST(ProfileTemplate, SettingsStandUncommentedInTheirPlace) {
    const std::vector<std::string> lines =
        profileTemplate({setting("directory=/in/"), setting("savein=/out/"), setting("grayscale=true")});
    EngineProfile p;
    p.setLines(lines);
    EXPECT_EQ(p.valueOf(Key::Directory, ""), "/in/");
    EXPECT_EQ(p.valueOf(Key::SaveIn, ""), "/out/");
    EXPECT_TRUE(p.isTrueTrimmed(Key::Grayscale));
    EXPECT_EQ(p.valueOf(Key::Quality, "absent"), "absent");
    // Gives the index of the line, or lines.size() when it is missing, because std::find then
    // returns end.
    const auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_EQ(at("directory=\"/in/\""), at("# directory: " + std::string(keyHelp(Key::Directory).explanation)) + 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "#directory=\"\""), 0);
}

// Only keys with a form control are compared; the others are skipped by the continue below.
TEST(KeyHelp, LineShapesAgreeWithTheWindowsLines) {
    for (const KeySpec& entry : profileKeys()) {
        const FormControl* c = controlFor(entry.key);
        if (!c) continue;
        // Flag controls map to Flag, Pair and FalsePair controls both map to Pair, and every other
        // control kind maps to Value.
        const LineShape want = c->line == WindowLine::Flag   ? LineShape::Flag
                               : c->line == WindowLine::Pair || c->line == WindowLine::FalsePair ? LineShape::Pair
                                                             : LineShape::Value;
        EXPECT_EQ(lineShape(entry.key), want) << entry.name;
    }
    // ReplaceOriginals is checked on its own, whatever the loop did with it.
    EXPECT_EQ(lineShape(Key::ReplaceOriginals), LineShape::Flag);
}
