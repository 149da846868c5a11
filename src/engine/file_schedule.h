#pragma once
// The order in which the files of a run start on its workers, and the memory
// they hold. Files start largest first by the pixels their headers state, so
// the long ones do not finish last, while their outputs still take their
// places in job order: a finished file waits for the files before it. Two
// rules keep such a run from ever standing still:
//  - a worker whose file waits starts only files before that file, so the
//    earliest unfinished file never waits for another;
//  - a file starts ahead of an earlier file only when every earlier file not
//    yet started still fits beside what all the files after it hold, this
//    one included. Waiting files keep their memory, and so the earliest
//    unfinished file always fits beside what is held.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace pix {

class FileSchedule {
public:
    // needs[i]: the memory file i holds at its peak; a file needing more than
    // the whole limit is refused: it starts whenever it is taken and holds
    // nothing. pixels[i]: its size, largest first; equal sizes keep job order.
    FileSchedule(std::vector<uint64_t> needs, const std::vector<uint64_t>& pixels, uint64_t limit);

    // Starts the largest file before `below` that may start now and returns
    // it; nothing when none may. With earliestOnly only the earliest
    // unfinished file is taken, and only when it is not started yet.
    std::optional<size_t> start(size_t below, bool earliestOnly);
    // File i is finished: what it held is free.
    void finish(size_t i);

    bool refused(size_t i) const { return needs_[i] > limit_; }
    // What file i holds while it works.
    uint64_t holds(size_t i) const { return refused(i) ? 0 : needs_[i]; }
    bool finished(size_t i) const { return finished_[i]; }
    // Every file before this one is finished.
    size_t finishedBelow() const { return finishedBelow_; }
    // The earliest file not started (the number of files when all are).
    size_t firstUnstarted() const { return firstUnstarted_; }
    uint64_t held() const { return held_; }

private:
    bool mayStart(size_t j) const;
    bool earlierFilesFitBeside(size_t j) const;
    void begin(size_t j);

    const std::vector<uint64_t> needs_;
    const uint64_t limit_;
    std::vector<size_t> order_;  // the files, largest first
    std::vector<bool> started_, finished_;
    std::set<size_t> holding_;  // the files started and not finished (refused ones left out)
    std::multiset<uint64_t> waiting_;  // the needs of the files not started, refused ones left out
    uint64_t held_ = 0;
    size_t orderStart_ = 0;  // every file of order_ before this one is started
    size_t firstUnstarted_ = 0;
    size_t finishedBelow_ = 0;
};

}  // namespace pix
