#pragma once
// Which profile keys the processed-files record depends on. A record stays
// valid while the keys that decide an output's bytes, name and place keep
// their values; the keys listed in recordNeutralKeys() only decide when and
// which files a run takes, so editing them keeps the record.
#include <cstdint>
#include <span>
#include <string>

#include "engine/stable_hash.h"
#include "profile/engine_profile.h"

namespace pix {

// The keys whose values never change an output: the timer's interval, the
// settle time, going on after failures, process-once itself, the recursive
// scan, the file mask, the memory budget (a file over it is refused, not
// converted otherwise, and is not remembered as a failure) and the window's
// leave to replace originals. Every other key, and every key added later,
// counts as one that changes outputs.
std::span<const Key> recordNeutralKeys();

// A hash of the values the engine reads for every key that changes an output
// (as valueOf answers them), so reordered lines, comments and neutral keys
// leave it alone.
uint64_t outputSettingsHash(const EngineProfile& profile);

// The hash of the whole profile text that records written by earlier versions
// carry; a record with it is taken over as it stands.
uint64_t profileTextHash(const EngineProfile& profile);

}  // namespace pix
