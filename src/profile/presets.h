#pragma once
// Presets: named profiles that say how pictures are converted. Which files a
// run takes and when (the folder, the mask, recursion, the interval) are the
// form's, not a preset's: a preset holds no lines for them, and loading one
// keeps what the form shows for them. The presets shipped with the program
// are declared here as values of keys of the key table.
#include <span>
#include <string>
#include <vector>

#include "profile/form_model.h"
#include "profile/profile_keys.h"

namespace pix {

struct PresetValue {
    Key key;
    const char* value;  // a check box's "true"; a list's value as the form holds it
};

struct ShippedPreset {
    const char* name;  // also its file name, before ".ini"
    std::span<const PresetValue> values;
};

std::span<const ShippedPreset> shippedPresets();

// The keys that say which files a run takes and when.
bool isSourceKey(Key key);

// The lines of a shipped preset's file: a fresh form given its values, saved
// as the window saves; a key the form has no control for is a key="value" line.
std::vector<std::string> presetFileLines(const ShippedPreset& preset);
// A profile's lines without those of the source keys.
std::vector<std::string> withoutSourceLines(const std::vector<std::string>& lines);
// Shows a preset's lines in the form; the source keys keep their values.
void applyPresetLines(FormModel& form, const std::vector<std::string>& lines);

}  // namespace pix
