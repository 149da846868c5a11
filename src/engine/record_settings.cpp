#include "engine/record_settings.h"

#include <algorithm>

namespace pix {

namespace {

constexpr Key kNeutral[] = {Key::Interval,  Key::SettleSeconds, Key::KeepGoing,   Key::ProcessOnce,
                            Key::Recursive, Key::SearchFor,     Key::MemoryLimit, Key::ReplaceOriginals,
                            Key::Instant};

// Stands for "no line answers": a value can never hold it, since lines are text.
constexpr char kAbsent[] = "\x01";

}  // namespace

std::span<const Key> recordNeutralKeys() { return kNeutral; }

uint64_t outputSettingsHash(const EngineProfile& profile) {
    std::string text;
    for (const KeySpec& entry : profileKeys()) {
        if (std::find(std::begin(kNeutral), std::end(kNeutral), entry.key) != std::end(kNeutral)) continue;
        // Keys the profile does not hold add nothing, so a key that a later
        // version adds to the table does not start every record afresh.
        const std::string value = profile.valueOf(entry.name, kAbsent);
        if (value == kAbsent) continue;
        text += entry.name;
        text += '\0';
        text += value;
        text += '\n';
    }
    return stableHash(text);
}

uint64_t profileTextHash(const EngineProfile& profile) {
    std::string text;
    for (const std::string& line : profile.lines()) text += line + "\n";
    return stableHash(text);
}

}  // namespace pix
