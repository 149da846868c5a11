#pragma once
// The configuration window's controls, each described once: the key it edits,
// the frame it sits in, its label, kind, range or items, its values and its
// tooltip. The form model, the window's widget builder, its tooltips and the
// profile save and load all read this table; a new key shown in the window is
// one row here.
#include <optional>
#include <span>
#include <string>

#include "profile/profile_keys.h"

namespace pix {

// The frames of the form, in the order they are built.
enum class FormGroup { Resizing, Manipulation, Captioning, Saving };
const char* groupTitle(FormGroup group);

enum class ControlKind {
    Check,          // a check box; the label is its text
    Number,         // an integer edit, held to its range when it has one
    TrackedNumber,  // a track bar over -100..100 beside a number edit; each follows the other
    Spin,           // a spin box over its range; its text may also be blank
    List,           // an editable list: the items are suggestions, any typed text is kept
    Text,           // a line edit
    Folder,         // a path edit for a folder to read, with a picker of existing folders
    OutputFolder,   // a list with a path edit for a folder to write to, with a picker that can make one
    Colour,         // the colour list; the value is six hexadecimal digits, 0xBBGGRR
    Font,           // the installed font faces; the value is the selected name
};

// What the window's save writes for a control's key.
enum class WindowLine {
    NonBlank,  // key="text" when the text is not blank
    Always,    // key="text" whatever the text
    Flag,      // the bare key when the box is checked
    Pair,      // key=true or key=false
    FalsePair, // key=false when the box is unchecked; nothing when checked (the engine's default)
};

// An item of a list: the value the profile holds and the name shown for it
// (the value itself when the label is null). The empty value stays empty: it
// is the list's "nothing chosen". A label is never a value the engine would
// read in another way (the engine folds the letter case of formats, so "PNG"
// would be one): formats name their extension.
struct ListItem {
    const char* value;
    const char* label = nullptr;
    // The word the profile holds for this value, when it differs from the
    // value the form shows and takes (orientation: left90 for rotateleft90).
    const char* saved = nullptr;
};

// A widget that shares a control's row and serves it.
enum class CompanionKind {
    None,
    TrackBar,       // the track bar of a TrackedNumber, before the edit
    FolderButton,   // opens the folder picker of a Folder or OutputFolder
    TestNowButton,  // runs the profile now
};

struct Companion {
    CompanionKind kind = CompanionKind::None;
    const char* name = nullptr;  // its object name
    const char* text = nullptr;  // a button's text
    const char* tooltip = nullptr;
};

struct FormControl {
    Key key;
    FormGroup group;
    const char* label;  // the row's label; a check box's own text
    ControlKind kind;
    WindowLine line;
    // The value a fresh window shows, and the value a load shows when the
    // profile lacks the key (each engine step keeps its own default). For a
    // check box: checked when "true".
    const char* initial = "";
    const char* missing = "";
    std::optional<int> min = std::nullopt, max = std::nullopt;
    std::span<const ListItem> items = {};
    const char* tooltip = nullptr;
    Companion companion = {};
    // The row it sits in: its own, or the previous control's (whose label the
    // row keeps; check boxes alone in a row share it without stretching).
    bool joinsPrevious = false;
    // The text saved for a blank one (Always lines only).
    const char* blankSaved = nullptr;
    // The widget's object name when it is not the key's name.
    const char* widgetName = nullptr;
};

// Every control, in the order the window shows them (and tabs through them).
std::span<const FormControl> formControls();
// The control editing the key; null for keys the window does not show.
const FormControl* controlFor(Key key);
inline const char* widgetName(const FormControl& c) { return c.widgetName ? c.widgetName : keyName(c.key); }

// A list's shown name for a value (matched exactly), or the value itself.
std::string itemLabel(const FormControl& c, const std::string& value);
// The value of a shown name (matched exactly), or the text itself: a typed
// keyword passes as typed.
std::string itemValue(const FormControl& c, const std::string& text);

}  // namespace pix
