/*
 * Implements the form model's profile save and load on top of the control table. A save walks the
 * keys in profile-key order and skips keys that have no control. It turns each control's text or
 * check state into a line according to the control's WindowLine. A load stores the lines as the
 * form line list and sets each control back from them. Checks are read by exact line matches or
 * through EngineProfile, and values are read through formValue over that stored list. Both a save
 * and a load replace form.lines.
 */
#include "profile/form_model.h"

#include <algorithm>

#include "profile/engine_profile.h"
#include "profile/form_controls.h"
#include "profile/profile_file.h"
#include "profile/text.h"

namespace pix {

namespace {

// The text a control's line carries on save.
std::string savedText(const FormControl& c, const std::string& text) {
    // A colour is rewritten as six hexadecimal digits whatever form it was typed in.
    if (c.kind == ControlKind::Colour) return colourHex6(hexColour(text));
    // Only rows with blankSaved are affected. For example, a blank resampling method is saved as
    // "none".
    if (c.blankSaved && !isNonBlank(text)) return c.blankSaved;
    // Replaces a form value with the engine's word. For example, "rotateleft90" is saved as
    // "left90".
    for (const ListItem& item : c.items)
        if (item.saved && text == item.value) return item.saved;
    return text;
}

// Shows a loaded value in the control.
void showLoaded(FormModel& f, const FormControl& c, const std::string& value) {
    // Undoes savedText's word mapping, so a loaded "left90" is shown as "rotateleft90".
    switch (c.kind) {
        case ControlKind::Colour: f.setText(c.key, colourHex6(hexColour(value))); return;
        case ControlKind::Font:  // a face the list lacks keeps the current selection
            // Compares names with letter case ignored, and selects the list's own spelling of the
            // name.
            for (const std::string& name : f.fontNames)
                if (equalsNoCase(name, value)) {
                    f.setText(c.key, name);
                    break;
                }
            return;
        default:
            for (const ListItem& item : c.items)
                if (item.saved && value == item.saved) {
                    f.setText(c.key, item.value);
                    return;
                }
            f.setText(c.key, value);
    }
}

// For example, key "width" with text 640 gives width="640".
std::string valueLine(const char* key, const std::string& text) { return std::string(key) + "=\"" + text + "\""; }

std::string pairLine(const char* key, bool on) { return std::string(key) + (on ? "=true" : "=false"); }

}  // namespace

// values_ has one slot for every profile key, so text(key) is valid for keys without a control
// too. A check box's initial "true" is stored as that text, which makes it checked.
FormModel::FormModel() : values_(profileKeys().size()) {
    for (const FormControl& c : formControls()) setText(c.key, c.initial);
}

std::vector<std::string> profileLines(const FormModel& f) {
    std::vector<std::string> out;
    for (const KeySpec& entry : profileKeys()) {
        const FormControl* c = controlFor(entry.key);
        if (!c) continue;
        // The folder and mask joined, quoted, stand before the directory line.
        if (entry.key == Key::Directory) out.push_back("\"" + f.text(Key::Directory) + f.text(Key::SearchFor) + "\"");
        switch (c->line) {
            case WindowLine::Flag:
                // A Flag line is the bare key name, and it is written only when the box is
                // checked.
                if (f.checked(entry.key)) out.push_back(entry.name);
                break;
            case WindowLine::Pair: out.push_back(pairLine(entry.name, f.checked(entry.key))); break;
            case WindowLine::FalsePair:
                // Writes only key=false. When the box is checked the key is left out, so the
                // engine's default applies.
                if (!f.checked(entry.key)) out.push_back(pairLine(entry.name, false));
                break;
            case WindowLine::Always: out.push_back(valueLine(entry.name, savedText(*c, f.text(entry.key)))); break;
            case WindowLine::NonBlank: {
                const std::string text = savedText(*c, f.text(entry.key));
                if (isNonBlank(text)) out.push_back(valueLine(entry.name, text));
                break;
            }
        }
    }
    return out;
}

void saveProfile(FormModel& form, const std::string& path) {
    form.lines = profileLines(form);
    writeProfileFile(path, form.lines);
}

// The first line that starts with the key wins, compared with letter case ignored. The quotes are
// stripped from its value part.
std::string formValue(const FormModel& form, const std::string& key, const std::string& def) {
    for (const std::string& line : form.lines)
        if (startsWithNoCase(line, key)) return removeQuotes(valuePart(line));
    return def;
}

bool hasFlag(const std::vector<std::string>& lines, const std::string& flag) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return equalsNoCase(l, flag); });
}

// For example, "250" gives 100, "-7" gives -7, and "abc" leaves the bar at current.
int trackPositionFor(const std::string& editText, int current) {
    int32_t v = 0;
    if (!tryNumber(editText, v)) return current;
    return std::clamp<int32_t>(v, -100, 100);
}

void applyProfileLines(FormModel& f, const std::vector<std::string>& lines) {
    f.lines = lines;
    // A box whose key the engine reads as a word shows what the engine reads.
    EngineProfile read;
    // Parses the lines as the engine would, so that FalsePair boxes show the engine's reading of
    // the key.
    read.setLines(lines);
    for (const FormControl& c : formControls()) {
        const char* name = keyName(c.key);
        switch (c.line) {
            // A box is checked only when a line equals the bare key name, letter case ignored.
            case WindowLine::Flag: f.setChecked(c.key, hasFlag(f.lines, name)); break;
            // Only the exact line key=true checks the box. An absent key or any other value leaves
            // it unchecked.
            case WindowLine::Pair: f.setChecked(c.key, hasFlag(f.lines, pairLine(name, true))); break;
            // The box stays checked unless the engine reads "false", so a profile without the key
            // shows it checked.
            case WindowLine::FalsePair: f.setChecked(c.key, read.word(c.key) != "false"); break;
            case WindowLine::Always:
            // An absent key shows the control's missing value.
            case WindowLine::NonBlank: showLoaded(f, c, formValue(f, name, c.missing)); break;
        }
    }
}

void loadProfile(FormModel& form, const std::string& path) {
    // Cleared before the read, so a read that throws leaves the list empty and every control as it
    // was.
    form.lines.clear();
    std::vector<std::string> lines;
    readProfileFile(path, lines);  // throws for an unreadable file: list empty, controls unchanged
    applyProfileLines(form, lines);
}

}  // namespace pix
