#pragma once
// The loop of `pixmarsh-cli watch`: for each profile a full run every
// `interval` minutes and, between them, small runs of the files that arrive
// in its folder once they rest. Runs of different profiles take turns; while
// nothing is due the process sleeps on the folders' events and the next
// deadline.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_result.h"

namespace pix {

struct WatchHooks {
    // A run of profile number `index`: files nullptr scans its folder, else
    // takes just these; fills result; returns the run's exit status.
    std::function<int(size_t index, const std::vector<std::string>* files, RunResult& result)> run;
    // The profile's interval in minutes; nothing (with why) when it is not valid.
    std::function<std::optional<int>(const std::string& profile, std::string& why)> interval;
    // A timestamped line of the watch: event and detail.
    std::function<void(const std::string& event, const std::string& detail)> line;
    // True once a stop signal came.
    std::function<bool()> stopped;
    // The profile's lines as its runs take them (one-run settings in
    // place); unset: the file's own. Throws when they cannot be read.
    std::function<std::vector<std::string>(const std::string& profile)> lines;
    std::string exeFolder;  // scanned when a profile names no directory
};

// Serves the profiles until a stop signal; returns the exit status (that of
// a run the signal stopped, else 0).
int watchProfiles(const std::vector<std::string>& profiles, const WatchHooks& hooks);

}  // namespace pix
