/*
 * Picks which file of a run starts next and tracks the memory the started files hold. Files are
 * weighed in order_, largest first, and start falls back to the earliest unstarted file after
 * kExactChecks weighings; begin and finish keep held_, holding_, waiting_ and the cursors, which
 * only move forward. Each started file must later reach finish, or its memory stays held.
 */
#include "engine/file_schedule.h"

#include <algorithm>
#include <numeric>

namespace pix {

namespace {

// How many candidates a start weighs exactly when memory is short; beyond
// them it takes the earliest file not started, which weighs nothing.
constexpr int kExactChecks = 16;

}  // namespace

FileSchedule::FileSchedule(std::vector<uint64_t> needs, const std::vector<uint64_t>& pixels, uint64_t limit)
    : needs_(std::move(needs)), limit_(limit), order_(needs_.size()), started_(needs_.size()), finished_(needs_.size()) {
    std::iota(order_.begin(), order_.end(), size_t(0));
    // pixels needs at least as many entries as needs; stable_sort keeps equal sizes in job order.
    std::stable_sort(order_.begin(), order_.end(), [&](size_t a, size_t b) { return pixels[a] > pixels[b]; });
    for (size_t i = 0; i < needs_.size(); ++i)
        if (!refused(i)) waiting_.insert(needs_[i]);
}

// For every earlier file k not started: need(k) plus what the files after k
// hold, j's need included, stays within the limit.
bool FileSchedule::earlierFilesFitBeside(size_t j) const {
    // held_ covers what the later files hold, and the largest waiting need covers any k, so when
    // this sum fits every k does.
    if (waiting_.empty() || held_ + needs_[j] + *waiting_.rbegin() <= limit_) return true;
    uint64_t after = needs_[j];
    auto h = holding_.rbegin();
    // Example: limit 100, nothing held, file 0 needs 60 and file 1 needs 50; for j = 1, k = 0
    // gives 60 + 50 = 110 > 100, so file 1 waits.
    for (size_t k = j; k-- > firstUnstarted_;) {
        for (; h != holding_.rend() && *h > k; ++h) after += needs_[*h];
        if (!started_[k] && !refused(k) && needs_[k] + after > limit_) return false;
    }
    return true;
}

bool FileSchedule::mayStart(size_t j) const {
    if (refused(j)) return true;
    if (held_ != 0 && held_ + needs_[j] > limit_) return false;
    return j == firstUnstarted_ || earlierFilesFitBeside(j);
}

void FileSchedule::begin(size_t j) {
    started_[j] = true;
    if (!refused(j)) {
        held_ += needs_[j];
        holding_.insert(j);
        // Erases one copy only, since equal needs share the multiset.
        waiting_.erase(waiting_.find(needs_[j]));
    }
    while (firstUnstarted_ < started_.size() && started_[firstUnstarted_]) ++firstUnstarted_;
    while (orderStart_ < order_.size() && started_[order_[orderStart_]]) ++orderStart_;
}

std::optional<size_t> FileSchedule::start(size_t below, bool earliestOnly) {
    below = std::min(below, needs_.size());
    if (earliestOnly) {
        const size_t e = finishedBelow_;
        if (e >= below || started_[e] || !mayStart(e)) return std::nullopt;
        begin(e);
        return e;
    }
    int exact = 0;
    for (size_t p = orderStart_; p < order_.size() && exact < kExactChecks; ++p) {
        const size_t j = order_[p];
        if (started_[j] || j >= below) continue;
        // A plain misfit is skipped before it counts as an exact check.
        if (!refused(j) && held_ != 0 && held_ + needs_[j] > limit_) continue;
        if (j != firstUnstarted_ && !refused(j)) ++exact;
        if (mayStart(j)) {
            begin(j);
            return j;
        }
    }
    const size_t e = firstUnstarted_;
    if (e >= below || !mayStart(e)) return std::nullopt;
    begin(e);
    return e;
}

void FileSchedule::finish(size_t i) {
    finished_[i] = true;
    // A refused file is never in holding_ and never added to held_.
    if (holding_.erase(i)) held_ -= needs_[i];
    while (finishedBelow_ < finished_.size() && finished_[finishedBelow_]) ++finishedBelow_;
}

}  // namespace pix
