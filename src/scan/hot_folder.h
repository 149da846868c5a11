#pragma once
// A hot folder between its full runs: the files that arrive (told by
// file-system events, or found by a light poll of the listing where no
// events come) wait until they rest, then are handed out for a small run of
// just them. What the runs wrote themselves is not taken as an arrival.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/file_helpers.h"
#include "engine/run_result.h"
#include "profile/engine_profile.h"
#include "scan/folder_events.h"

namespace pix {

// What a hot folder listens to, from the profile.
struct HotFolderSetup {
    std::string folder;      // the folder scanned (the profile's directory, or the program's folder)
    std::string mask = "*.*";
    bool recursive = false;
    int settleSeconds = 5;   // how long an arrived file must rest
    bool instant = true;     // the profile's instant key: small runs of arrived files
};

// The setup of the profile's lines; fallbackSettle when it has no settleseconds line.
HotFolderSetup hotFolderSetup(const EngineProfile& profile, const std::string& exeFolder, bool recursive,
                              int fallbackSettle);

enum class HotFolderMode {
    Off,     // instant is off, or the folder cannot be watched: the full runs only
    Events,  // file-system events
    Poll,    // the listing is compared every pollPeriod
};

class HotFolder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPollPeriod{3};

    // Starts listening, dropping what waited. notes gets what the caller says
    // once: a fallback and why. With poll the listing is polled whatever the
    // file system (for file systems that send no events).
    void start(const HotFolderSetup& setup, std::vector<std::string>& notes, bool poll = false);
    HotFolderMode mode() const { return mode_; }
    const HotFolderSetup& setup() const { return setup_; }
    // Readable when events wait; -1 when there is nothing to wait on.
    int fd() const { return events_.fd(); }

    // Reads the waiting events, or polls the listing when its time has come,
    // and queues the files that arrived.
    void collect(Clock::time_point now, std::vector<std::string>& notes);
    // True once after events were lost (the kernel's queue overflowed): a
    // full run is to take what they told.
    bool takeFullRunWish();
    // The queued files that have rested settleSeconds, in arrival order; a
    // file still changing stays queued, one gone or no longer a file is dropped.
    std::vector<std::string> takeSettled(Clock::time_point now);
    // When a queued file's rest or the next poll ends; nothing when neither waits.
    std::optional<Clock::time_point> nextWake() const;
    size_t queued() const { return queue_.size(); }

    // The outputs a run wrote: their arrival is the run's own doing.
    void rememberOutputs(const RunResult& result);

private:
    void arrive(const std::string& path, Clock::time_point now);
    bool wanted(const std::string& path) const;
    void pollListing(Clock::time_point now, bool queueChanges);

    struct Waiting {
        std::string path;
        Clock::time_point due;
    };
    HotFolderSetup setup_;
    std::string top_;  // setup_.folder ending in "/"
    HotFolderMode mode_ = HotFolderMode::Off;
    FolderEvents events_;
    std::vector<Waiting> queue_;
    std::map<std::string, FileStamp> ownOutputs_;
    std::map<std::string, FileStamp> listing_;  // Poll: the files as last seen
    Clock::time_point nextPoll_{};
    bool fullRunWish_ = false;
    bool overflowTold_ = false;
};

}  // namespace pix
