#pragma once
// The check of a profile made before a run touches any file: keys that are
// no key, values a list key does not take, and numbers that do not read as
// numbers. A number that this profile's run reads and that fails the engine's
// number test is an error (the run would fail at its first file); the rest
// are warnings, and the run goes on as it always did.
#include <string>
#include <vector>

#include "profile/engine_profile.h"
#include "profile/profile_lines.h"

namespace pix {

struct ProfileFinding {
    bool error = false;  // the run must not start
    size_t line = 0;     // the line's index in the checked lines
    std::string origin;  // the line's origin ("FILE:N" or "--set")
    std::string message;
    std::string text() const { return origin + ": " + message; }
};

struct ProfileCheckOptions {
    // Whether the run reads `interval` (watch checks its range itself).
    bool readsInterval = false;
    // Whether the run's memory limit comes from elsewhere (--memory-limit)
    // instead of the profile's memorylimit.
    bool memoryLimitGiven = false;
};

std::vector<ProfileFinding> checkProfile(const std::vector<ProfileLine>& lines, const ProfileCheckOptions& options = {});

// True when a run of the profile reads the key with the engine's number test
// (for at least one file that reaches the steps).
bool readsNumber(const EngineProfile& profile, Key key);

// The known key nearest to name (edit distance, letter case ignored).
const char* nearestKey(const std::string& name);

}  // namespace pix
