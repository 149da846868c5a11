#pragma once
// The configuration form's profile logic on a plain model of its controls, so
// that saving and loading profiles works and is tested without a window. The
// model holds one value per control of the control table (form_controls.h);
// the Qt window binds its widgets to it.
#include <cstdint>
#include <string>
#include <vector>

#include "profile/profile_keys.h"

namespace pix {

class FormModel {
public:
    // Every control at the value a fresh window shows.
    FormModel();

    // A control's text as shown: edits, lists (their values, not the names
    // shown for them), spin edits, the colour as six hexadecimal digits
    // (0xBBGGRR), the font's name (empty when none is selected).
    const std::string& text(Key key) const { return values_[size_t(key)]; }
    void setText(Key key, std::string text) { values_[size_t(key)] = std::move(text); }
    // A check box's state.
    bool checked(Key key) const { return values_[size_t(key)] == "true"; }
    void setChecked(Key key, bool on) { values_[size_t(key)] = on ? "true" : ""; }

    // The names a font control may select: the installed faces.
    std::vector<std::string> fontNames;
    // The form line list: the lines of the last save or load, quotes kept.
    std::vector<std::string> lines;

private:
    std::vector<std::string> values_;  // indexed by key; keys without a control stay empty
};

// saveProfile: builds the profile lines from the controls, makes them the
// form line list and writes them to path (the file is rewritten whole).
void saveProfile(FormModel& form, const std::string& path);
// The lines saveProfile writes, in file order.
std::vector<std::string> profileLines(const FormModel& form);

// loadProfile: replaces the form line list with the file's lines (empty when
// no file exists) and sets every control from it. A file that exists but
// cannot be read throws; the list is then empty and no control changes.
void loadProfile(FormModel& form, const std::string& path);
// The same from lines already in memory.
void applyProfileLines(FormModel& form, const std::vector<std::string>& lines);

// formValue: the form's lookup in the form line list (first line beginning
// with the key, value part, quotes removed), or def.
std::string formValue(const FormModel& form, const std::string& key, const std::string& def);
// Flag test: a line equal to the flag text, ASCII letter case ignored.
bool hasFlag(const std::vector<std::string>& lines, const std::string& flag);

// Where a track bar stands for its edit's text: the integer value held to
// -100..100, or the current position when the text is no integer.
int trackPositionFor(const std::string& editText, int current);

}  // namespace pix
