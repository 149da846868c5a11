/*
 * Keeps the files that arrive in a hot folder between its full runs. start chooses a mode:
 * file-system events through FolderEvents, a periodic comparison of the scanned listing, or off.
 * collect passes each event path or changed listing entry to arrive. arrive filters by mask,
 * extension and recursion, skips outputs the runs wrote themselves by their stamp, and queues each
 * path with a due time settleSeconds ahead. takeSettled hands out files that are due and whose
 * times show no recent change, and nextWake tells the caller when to call again. rememberOutputs
 * is to follow each run so that its own writes are not taken as arrivals.
 */
#include "scan/hot_folder.h"

#include <algorithm>
#include <utility>

#include "profile/output_naming.h"
#include "image/sink.h"
#include "profile/text.h"
#include "scan/folder_scan.h"

namespace pix {

namespace {

// An empty folder text gives "/", so top_ always ends in a slash; start returns before watching in
// that case.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// A path without a slash is its own name; one ending in a slash gives an empty name.
std::string lastName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The folder falls back to exeFolder and the mask to "*.*". A negative settleseconds value is
// raised to 0, while fallbackSettle is taken as given. Any instant word other than "false" keeps
// small runs on.
HotFolderSetup hotFolderSetup(const EngineProfile& profile, const std::string& exeFolder, bool recursive,
                              int fallbackSettle) {
    HotFolderSetup s;
    s.folder = folderText(removeQuotes(profile.valueOf(Key::Directory, exeFolder)));
    s.mask = removeQuotes(profile.valueOf(Key::SearchFor, "*.*"));
    s.recursive = recursive;
    s.settleSeconds =
        profile.isSet(Key::SettleSeconds) ? std::max(0, profile.number(Key::SettleSeconds, "0")) : fallbackSettle;
    s.instant = profile.word(Key::Instant) != "false";
    return s;
}

// The queue, the listing and the watch of a previous start are dropped first; ownOutputs_,
// fullRunWish_ and overflowTold_ are kept. The mode stays Off on every early return.
void HotFolder::start(const HotFolderSetup& setup, std::vector<std::string>& notes, bool poll) {
    setup_ = setup;
    top_ = withSlash(setup.folder);
    queue_.clear();
    listing_.clear();
    events_.close();
    mode_ = HotFolderMode::Off;
    if (!setup.instant || setup.folder.empty()) return;
    std::string why;
    // With poll, events are not tried and no note is given, since the caller asked for polling.
    const EventSupport support = poll ? EventSupport::NoEvents : events_.watch(setup.folder, setup.recursive, why);
    switch (support) {
    case EventSupport::Events: mode_ = HotFolderMode::Events; return;
    case EventSupport::Unavailable:
        notes.push_back("cannot watch " + setup.folder + " for arriving files (" + why +
                        "); only the runs every interval take its files");
        return;
    case EventSupport::LimitReached:
        // Only part of the tree is watched, so the descriptor is closed and the whole listing is
        // polled rather than mixing the two.
        events_.close();
        notes.push_back("cannot watch every folder of " + setup.folder + " (" + why +
                        "); its listing is polled every " + std::to_string(kPollPeriod.count()) + " seconds instead");
        break;
    case EventSupport::NoEvents:
        if (!poll)
            notes.push_back(setup.folder + ": " + why + "; its listing is polled every " +
                            std::to_string(kPollPeriod.count()) + " seconds instead");
        break;
    }
    mode_ = HotFolderMode::Poll;
    // The first listing is taken without queueing: files already there are left to the full runs,
    // and only later changes count as arrivals.
    pollListing(Clock::now(), false);
}

bool HotFolder::wanted(const std::string& path) const {
    const std::string name = lastName(path);
    if (tempFileOwner(name)) return false;  // a run's temporary output
    // Without recursion, a slash past the top folder's length marks a subfolder, e.g. top_ "/in/"
    // and "/in/a/x.jpg" is refused. The mask is matched against the name alone, the extension
    // against the whole path.
    if (!setup_.recursive && path.find('/', top_.size()) != std::string::npos) return false;
    return wildcardMatch(setup_.mask, name) && !filterImagePaths({path}).empty();
}

void HotFolder::arrive(const std::string& path, Clock::time_point now) {
    if (!wanted(path)) return;
    // An output the run wrote is skipped once if its stamp is unchanged. The entry is erased
    // either way, so a later change to that file counts as an arrival.
    if (const auto own = ownOutputs_.find(path); own != ownOutputs_.end()) {
        const bool same = fileStamp(path) == own->second;
        ownOutputs_.erase(own);
        if (same) return;
    }
    const auto due = now + std::chrono::seconds(setup_.settleSeconds);
    // A path already waiting keeps its place but gets a new due time, e.g. settleSeconds 5 and a
    // second event at t=12 move due from 15 to 17.
    const auto waiting = std::find_if(queue_.begin(), queue_.end(), [&](const Waiting& w) { return w.path == path; });
    if (waiting != queue_.end())
        waiting->due = due;  // changed again: its rest starts afresh
    else
        queue_.push_back({path, due});
}

void HotFolder::collect(Clock::time_point now, std::vector<std::string>& notes) {
    // In Poll mode no events are read, and the listing is compared only once nextPoll_ is reached.
    if (mode_ == HotFolderMode::Poll) {
        if (now >= nextPoll_) pollListing(now, true);
        return;
    }
    if (mode_ != HotFolderMode::Events) return;
    const FolderEventBatch batch = events_.read();
    for (const std::string& path : batch.files) arrive(path, now);
    if (batch.overflow) {
        fullRunWish_ = true;
        // overflowTold_ is never reset, so this note is given once for the life of the object.
        if (!overflowTold_)
            notes.push_back("too many file events at once in " + setup_.folder +
                            " (the kernel's queue overflowed); a full run takes the folder instead");
        overflowTold_ = true;
    }
    if (batch.limitReached) {
        // A folder that appeared is not watched: the listing is polled from now on.
        events_.close();
        mode_ = HotFolderMode::Poll;
        fullRunWish_ = true;
        notes.push_back("cannot watch a new folder under " + setup_.folder +
                        " (the kernel's limit of watched folders is reached, fs.inotify.max_user_watches); "
                        "a full run takes the folder and its listing is polled every " +
                        std::to_string(kPollPeriod.count()) + " seconds instead");
        // The listing taken now, without queueing, is the baseline; the full run wished for takes
        // what arrived before it.
        pollListing(now, false);
    }
}

void HotFolder::pollListing(Clock::time_point now, bool queueChanges) {
    std::map<std::string, FileStamp> seen;
    for (const std::string& path : filterImagePaths(scanFolder(setup_.folder, setup_.mask, setup_.recursive))) {
        FileStamp stamp = fileStamp(path);
        const auto before = listing_.find(path);
        // A file is queued when it is new to the listing or its stamp differs. Files gone from
        // disk drop out because seen replaces the listing whole.
        if (queueChanges && (before == listing_.end() || before->second != stamp)) arrive(path, now);
        seen.emplace(path, stamp);
    }
    listing_ = std::move(seen);
    nextPoll_ = now + kPollPeriod;
}

bool HotFolder::takeFullRunWish() { return std::exchange(fullRunWish_, false); }

std::vector<std::string> HotFolder::takeSettled(Clock::time_point now) {
    std::vector<std::string> settled;
    const int64_t settleNs = int64_t(setup_.settleSeconds) * 1000000000;
    std::erase_if(queue_, [&](Waiting& w) {
        if (w.due > now) return false;
        const FileStamp stamp = fileStamp(w.path);
        if (stamp.kind != FileKind::Regular) return true;
        // Its times say when it last changed, also for a writer that sent no event.
        const int64_t age = nowNs() - std::max(stamp.modifiedNs, stamp.changedNs);
        // A file changed less than settleSeconds ago gets a due time for the rest, e.g. settle 5 s
        // and last change 2 s ago give now + 3 s. A negative age, from times in the future, counts
        // as settled.
        if (age >= 0 && age < settleNs) {
            w.due = now + std::chrono::nanoseconds(settleNs - age);
            return false;
        }
        settled.push_back(w.path);
        return true;
    });
    return settled;
}

// The earliest due time of any queued file, or nextPoll_ in Poll mode when that comes sooner.
std::optional<HotFolder::Clock::time_point> HotFolder::nextWake() const {
    std::optional<Clock::time_point> wake;
    for (const Waiting& w : queue_)
        if (!wake || w.due < *wake) wake = w.due;
    if (mode_ == HotFolderMode::Poll && (!wake || nextPoll_ < *wake)) wake = nextPoll_;
    return wake;
}

void HotFolder::rememberOutputs(const RunResult& result) {
    // Nothing is recorded in Off mode, and only written outputs with a path count.
    if (mode_ == HotFolderMode::Off) return;
    for (const FileOutcome& f : result.files) {
        if (f.status != FileStatus::Written || f.output.empty()) continue;
        const FileStamp stamp = fileStamp(f.output);
        // A polled listing takes it as it is now; events of it are recognised by its stamp.
        if (mode_ == HotFolderMode::Poll)
            listing_[f.output] = stamp;
        else
            ownOutputs_[f.output] = stamp;
    }
    // Events lost in an overflow leave entries behind; a bound keeps them from piling up.
    if (ownOutputs_.size() > 100000) ownOutputs_.clear();
}

}  // namespace pix
