// The form's side of profiles: what saveProfile writes and what loadProfile
// makes of a file, on the plain model of the controls.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/error.h"
#include "profile/form_controls.h"
#include "profile/form_model.h"
#include "profile/profile_file.h"
#include "profile/text.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;

namespace {

// Every text empty and every box unchecked.
FormModel blankForm() {
    FormModel f;
    // The text of each control is set to "", including the check boxes. The next test shows the
    // boxes then read as off: their lines say keepdimensionratio=false and autorotate=false.
    for (const FormControl& c : formControls()) f.setText(c.key, "");
    return f;
}

}  // namespace

// Six lines, and the upright turn's box, off, says so.
TEST(FormSave, BlankFormWritesExactlySevenLines) {
    TempDir dir;
    FormModel f = blankForm();
    saveProfile(f, dir / "p.ini");
    // Even a blank form writes keepdimensionratio and autorotate as off, empty quoted texts for
    // colordepth and textfont, "none" for the resample method and black for the text colour. The
    // folder-and-mask line comes out as a bare "". Lines are joined by CRLF, and the file ends
    // with one.
    EXPECT_EQ(pixtest::readText(dir / "p.ini"),
              "keepdimensionratio=false\r\ncolordepth=\"\"\r\nresamplemethod=\"none\"\r\ntextcolor=\"000000\"\r\n"
              "textfont=\"\"\r\n\"\"\r\nautorotate=false\r\n");
    // saveProfile also keeps the lines it wrote in f.lines.
    EXPECT_EQ(f.lines.size(), 7u);
}

// The upright turn is on unless a line turns it off: a profile saved before
// the box existed keeps it on through a load and a save.
TEST(FormSave, UprightTurnStaysOnUnlessTurnedOff) {
    // The cases cover no line at all, an explicit true and four spellings of false. Together they
    // show that letter case, spaces around '=' and trailing spaces do not change the reading of
    // false.
    const struct {
        std::vector<std::string> lines;
        bool checked;
    } cases[] = {{{}, true}, {{"autorotate=true"}, true}, {{"autorotate=false"}, false}, {{"AUTOROTATE=FALSE"}, false},
                 {{"autorotate = false"}, false}, {{"autorotate=False "}, false}};
    for (const auto& c : cases) {
        FormModel f;
        applyProfileLines(f, c.lines);
        EXPECT_EQ(f.checked(Key::AutoRotate), c.checked) << c.lines.size();
        // Only an unchecked box writes "autorotate=false". A checked box writes nothing, and a
        // later load then falls back to on.
        const auto saved = profileLines(f);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), "autorotate=false"), c.checked ? 0 : 1);
    }
}

TEST(FormSave, FreshFormWritesItsInitialValues) {
    // A newly built form writes its initial values. Numbers are quoted and list values appear as
    // the window names them ("AsIs", "None"). Checked boxes are bare lines, and "*.*" appears both
    // as the folder-and-mask line and as searchfor.
    FormModel f;
    const std::vector<std::string> lines = profileLines(f);
    const std::vector<std::string> expected = {
        "height=\"0\"", "width=\"0\"", "percentage=\"0\"", "keepdimensionratio=true", "treatwidthheight",
        "colordepth=\"AsIs\"", "resamplemethod=\"None\"", "brightness=\"0\"", "contrast=\"0\"",
        "textcolor=\"000000\"", "textfont=\"\"", "textsize=\"2\"", "quality=\"70\"", "smoothing=\"0\"",
        "retainoriginaldate", "dpi=\"72\"", "interval=\"1\"", "\"*.*\"", "searchfor=\"*.*\""};
    EXPECT_EQ(lines, expected);  // the single-space resizemethod is blank and not written
}

TEST(FormSave, FolderAndMaskLineAndOrientation) {
    FormModel f = blankForm();
    f.setText(Key::Directory, "/in/");
    f.setText(Key::SearchFor, "*.jpg");
    f.setText(Key::Orientation, "rotateleft90");
    f.setChecked(Key::AutoRotate, true);  // on: no line of its own after the orientation's
    const auto lines = profileLines(f);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\"/in/*.jpg\""), lines.end());
    EXPECT_EQ(lines.back(), "orientation=\"left90\"");
    // With the folder emptied, the joined line holds the mask alone.
    f.setText(Key::Directory, "");
    EXPECT_NE(std::find_if(profileLines(f).begin(), profileLines(f).end(),
                           [](const std::string& l) { return l == "\"*.jpg\""; }),
              profileLines(f).end());
}

// Spaces around and inside a caption survive. Quotes inside the prefix are lost, so "say \"hi\""
// loads as "say hi". A suffix of spaces only is not written and loads empty. The orientation comes
// back as the window word.
TEST(FormRoundTrip, TextsSurviveSaveAndLoad) {
    TempDir dir;
    FormModel f;
    f.setText(Key::TextCaption, "  a = b  ");
    f.setText(Key::Prefix, "say \"hi\"");
    f.setText(Key::Suffix, "   ");  // spaces only: not written
    f.setText(Key::TextColor, "80FF00");
    f.setText(Key::Orientation, "rotateright90");
    f.setChecked(Key::Negative, true);
    f.setChecked(Key::KeepDimensionRatio, false);
    saveProfile(f, dir / "p.ini");
    FormModel g;
    // A loaded font is taken only from fontNames, so the loading form needs the list.
    g.fontNames = {"Arial", "DejaVu Sans"};
    loadProfile(g, dir / "p.ini");
    EXPECT_EQ(g.text(Key::TextCaption), "  a = b  ");
    EXPECT_EQ(g.text(Key::Prefix), "say hi");
    EXPECT_EQ(g.text(Key::Suffix), "");
    EXPECT_EQ(g.text(Key::TextColor), "80FF00");
    EXPECT_EQ(g.text(Key::Orientation), "rotateright90");
    EXPECT_TRUE(g.checked(Key::Negative));
    EXPECT_FALSE(g.checked(Key::KeepDimensionRatio));
    // Loading keeps the file's lines in g.lines, equal to those saveProfile kept in f.lines.
    EXPECT_EQ(g.lines, f.lines);
}

// Every control of the table: a value other than its initial one survives a
// save and a load, and the loaded form saves the same lines again.
TEST(FormRoundTrip, EveryControlOfTheTable) {
    TempDir dir;
    FormModel f;
    f.fontNames = {"Arial", "DejaVu Sans"};
    // Each control gets a value other than its initial one, chosen by kind. A box is flipped,
    // numeric kinds take "37", a colour takes "12AB34" and a font takes an installed name. A list
    // takes its last item, or a text naming the key when it has no items.
    for (const FormControl& c : formControls()) {
        switch (c.kind) {
            case ControlKind::Check: f.setChecked(c.key, !f.checked(c.key)); break;
            case ControlKind::Number:
            case ControlKind::TrackedNumber:
            case ControlKind::Spin: f.setText(c.key, "37"); break;
            case ControlKind::Colour: f.setText(c.key, "12AB34"); break;
            case ControlKind::Font: f.setText(c.key, "DejaVu Sans"); break;
            default:  // the last item when the list has one, else a text of its own
                f.setText(c.key, c.items.empty() ? std::string("v ") + keyName(c.key) : c.items.back().value);
        }
    }
    saveProfile(f, dir / "p.ini");
    FormModel g;
    g.fontNames = f.fontNames;
    loadProfile(g, dir / "p.ini");
    for (const FormControl& c : formControls()) {
        EXPECT_EQ(g.text(c.key), f.text(c.key)) << keyName(c.key);
        EXPECT_EQ(g.checked(c.key), f.checked(c.key)) << keyName(c.key);
    }
    // Saving the loaded form gives back exactly the lines f wrote.
    EXPECT_EQ(profileLines(g), f.lines);
    // Every control wrote its line: the checked boxes theirs, the texts theirs.
    for (const FormControl& c : formControls()) {
        const std::string name = keyName(c.key);
        const bool written = std::any_of(f.lines.begin(), f.lines.end(), [&](const std::string& l) {
            return l == name || l.starts_with(name + "=");
        });
        // A Flag line is written only while its box is checked, and a FalsePair line only while it
        // is unchecked. Every other control always writes its line.
        const bool wanted = c.line == WindowLine::Flag        ? f.checked(c.key)
                            : c.line == WindowLine::FalsePair ? !f.checked(c.key)
                                                              : true;
        EXPECT_EQ(written, wanted) << name;
    }
}

// The lists show names for their values: a name chosen must give back its own
// value, and a value typed must never be taken for another item's name.
TEST(FormControls, ListNamesAndValuesAreUnambiguous) {
    // For each list item, itemLabel gives the name shown, and itemValue must turn that name back
    // into the item's value. No label may equal another item's value, or a typed value could be
    // read as a different item. Text outside the list passes through both functions unchanged.
    for (const FormControl& c : formControls()) {
        for (const ListItem& item : c.items) {
            const std::string label = itemLabel(c, item.value);
            EXPECT_EQ(itemValue(c, label), item.value) << keyName(c.key) << " " << label;
            for (const ListItem& other : c.items) {
                if (&other == &item) continue;
                EXPECT_NE(label, other.value) << keyName(c.key) << " " << label;
            }
        }
        EXPECT_EQ(itemValue(c, "typed text"), "typed text");
        EXPECT_EQ(itemLabel(c, "typed text"), "typed text");
    }
    const FormControl& orientation = *controlFor(Key::Orientation);
    EXPECT_EQ(itemLabel(orientation, "rotateleft90"), "Rotate left 90\u00b0");
    // MinWidth has no entry in the control table, so controlFor gives nullptr for it.
    EXPECT_EQ(controlFor(Key::MinWidth), nullptr);  // read by the engine only
}

// Each widget has a name of its own, which the window and its tooltips use.
TEST(FormControls, WidgetNamesAreUnique) {
    std::vector<std::string> names;
    // Each control adds its widgetName, plus its companion's name when it has one. After sorting,
    // adjacent_find reaches the end only when no two names are equal.
    for (const FormControl& c : formControls()) {
        names.push_back(widgetName(c));
        if (c.companion.name) names.push_back(c.companion.name);
        EXPECT_TRUE(c.tooltip && *c.tooltip) << widgetName(c);
        // Each control needs a non-empty tooltip, and a companion has a tooltip exactly when its
        // kind is not None.
        EXPECT_EQ(c.companion.kind == CompanionKind::None, c.companion.tooltip == nullptr) << widgetName(c);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(FormLoad, MissingKeysTakeFormDefaults) {
    FormModel f;
    f.fontNames = {"Arial"};
    f.setText(Key::TextFont, "");
    // With no lines, each control takes its load default, which can differ from the constructor's
    // values. Interval becomes 60 rather than 1, text size 12 rather than 2, and colour depth
    // "asis" rather than "AsIs". keepdimensionratio and retainoriginaldate go off. An empty font
    // takes the first installed name.
    applyProfileLines(f, {});
    EXPECT_EQ(f.text(Key::Quality), "70");
    EXPECT_EQ(f.text(Key::Interval), "60");
    EXPECT_EQ(f.text(Key::TextSize), "12");
    EXPECT_EQ(f.text(Key::ColorDepth), "asis");
    EXPECT_EQ(f.text(Key::ResampleMethod), "None");
    EXPECT_EQ(f.text(Key::SearchFor), "*.*");
    EXPECT_EQ(f.text(Key::Dpi), "72");
    EXPECT_EQ(f.text(Key::TextFont), "Arial");
    EXPECT_EQ(f.text(Key::TextColor), "000000");
    EXPECT_FALSE(f.checked(Key::KeepDimensionRatio));
    EXPECT_FALSE(f.checked(Key::RetainOriginalDate));
}

// negative is a bare flag: only the key itself, in any letter case, checks it, so a trailing space
// or any value leaves it off. keepdimensionratio reads its value as an unquoted true in any letter
// case, so the quoted "true" stays off.
TEST(FormLoad, FlagTestsAreExactButIgnoreCase) {
    struct Case {
        const char* line;
        bool negative;
        bool keep;
    } cases[] = {
        {"Negative", true, false},
        {"negative ", false, false},
        {"negative=true", false, false},
        {"keepdimensionratio=\"true\"", false, false},
        {"KEEPDIMENSIONRATIO=TRUE", false, true},
    };
    for (const Case& c : cases) {
        FormModel f;
        applyProfileLines(f, {c.line});
        EXPECT_EQ(f.checked(Key::Negative), c.negative) << c.line;
        EXPECT_EQ(f.checked(Key::KeepDimensionRatio), c.keep) << c.line;
    }
}

TEST(FormLoad, LookupRules) {
    FormModel f;
    // formValue also matches by prefix and takes the first match. So "widthx" answers width, and
    // the first quality wins. The line "\"dpi=3\"" begins with a quote and answers nothing.
    f.lines = {"widthx=\"5\"", "width=\"9\"", "quality=\"80\"", "quality=\"90\"", "smoothing=", "\"dpi=3\""};
    EXPECT_EQ(formValue(f, "width", "0"), "5");      // prefix match wins
    EXPECT_EQ(formValue(f, "quality", "70"), "80");  // first of two
    EXPECT_EQ(formValue(f, "smoothing", "0"), "");   // empty stays empty
    EXPECT_EQ(formValue(f, "dpi", "72"), "72");      // the quoted line never matches
    const std::string caption(1100, 'c');
    f.lines = {"textcaption=\"" + caption + "\""};
    // The caption loses its quotes and is cut to 1023 characters.
    EXPECT_EQ(formValue(f, "textcaption", ""), caption.substr(0, 1023));
}

TEST(FormLoad, TrackBarsFollowTheEdits) {
    FormModel f;
    applyProfileLines(f, {"brightness=\"-37\"", "contrast=\"250\""});
    // An edit's number sets the track position. 250 is held at 100, -37 is kept, and text that is
    // no number gives the fallback, here 12.
    EXPECT_EQ(trackPositionFor(f.text(Key::Brightness), 0), -37);
    EXPECT_EQ(trackPositionFor(f.text(Key::Contrast), 0), 100);
    EXPECT_EQ(trackPositionFor("abc", 12), 12);
}

TEST(FormLoad, FontSelectionNeedsAnInstalledName) {
    FormModel f;
    f.fontNames = {"Arial", "DejaVu Sans"};
    f.setText(Key::TextFont, "Arial");
    // The name is matched against fontNames in any letter case and stored in the installed
    // spelling. An unknown name leaves the current font in place.
    applyProfileLines(f, {"textfont=\"dejavu sans\""});
    EXPECT_EQ(f.text(Key::TextFont), "DejaVu Sans");
    applyProfileLines(f, {"textfont=\"No Such Font\""});
    EXPECT_EQ(f.text(Key::TextFont), "DejaVu Sans");
}

TEST(FormLoad, LineEndsAndMissingFile) {
    TempDir dir;
    // LF, a lone CR and CRLF each end a line.
    pixtest::writeFile(dir / "lf.ini", std::string("quality=\"85\"\nnegative\rprefix=\"x\""));
    FormModel f;
    loadProfile(f, dir / "lf.ini");
    EXPECT_EQ(f.text(Key::Quality), "85");
    EXPECT_TRUE(f.checked(Key::Negative));
    EXPECT_EQ(f.text(Key::Prefix), "x");
    // A missing file empties the lines and sends each control back to its load default: negative
    // off, quality 70.
    loadProfile(f, dir / "none.ini");
    EXPECT_TRUE(f.lines.empty());
    EXPECT_FALSE(f.checked(Key::Negative));
    EXPECT_EQ(f.text(Key::Quality), "70");
}

TEST(FormSave, UnwritableFileRaisesAndKeepsTheNewLines) {
    FormModel f;
    // The lines are built into f.lines before the write, so they remain even though the write
    // raises Error.
    EXPECT_THROW(saveProfile(f, "/nonexistent-folder/p.ini"), Error);
    EXPECT_FALSE(f.lines.empty());
}

TEST(ProfileText, SplitRules) {
    // Each of CRLF, CR and LF ends a line. A blank line between two ends is kept as "", but a
    // final line end adds no empty line.
    EXPECT_EQ(splitProfileText("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(splitProfileText("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
    // The string holds a NUL byte after "b", and everything from that byte on is dropped.
    EXPECT_EQ(splitProfileText(std::string("a\r\nb\0c\r\nd", 10)), (std::vector<std::string>{"a", "b"}));
}

TEST(HexColour, ReadingAndWriting) {
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {" 0x00ff80", 0x00FF80}, {"12G4", 0x12}, {"", 0}, {"FFFFFF", 0xFFFFFF}, {"$ff", 0xFF},
        {"0000FF", 0xFF},        {"zz", 0},      {"1 2\t3", 0x123},
    };
    // hexColour skips spaces and tabs, even between digits, and takes "0x" or "$" before the
    // digits. It stops at the first non-hex character, so "12G4" gives 0x12, and empty or non-hex
    // text gives 0.
    for (const Case& c : cases) EXPECT_EQ(hexColour(c.text), c.value) << c.text;
    // colourHex6 writes six upper-case digits padded with zeros; 0x12345678 gives "123456".
    EXPECT_EQ(colourHex6(0), "000000");
    EXPECT_EQ(colourHex6(0xFF), "0000FF");
    EXPECT_EQ(colourHex6(0xFF0000), "FF0000");
    EXPECT_EQ(colourHex6(0x12345678), "123456");
}
