// The order in which a run's files start: largest first, within the memory
// limit, and never into a state where no worker can go on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/file_schedule.h"

using pix::FileSchedule;

namespace {

std::vector<size_t> startAll(FileSchedule& s, size_t n) {
    std::vector<size_t> order;
    while (const auto f = s.start(n, false)) order.push_back(*f);
    return order;
}

}  // namespace

TEST(FileSchedule, LargestFirstAndJobOrderAmongEquals) {
    FileSchedule s({0, 0, 0, 0, 0}, {5, 50, 10, 50, 5}, 100);
    EXPECT_EQ(startAll(s, 5), (std::vector<size_t>{1, 3, 2, 0, 4}));
    // All the same size (one worker's schedule): job order.
    FileSchedule same({0, 0, 0}, {0, 0, 0}, 100);
    EXPECT_EQ(startAll(same, 3), (std::vector<size_t>{0, 1, 2}));
    // Only files before the bound.
    FileSchedule bounded({0, 0, 0, 0}, {1, 2, 3, 4}, 100);
    EXPECT_EQ(bounded.start(2, false), 1u);
    EXPECT_EQ(bounded.start(2, false), 0u);
    EXPECT_EQ(bounded.start(2, false), std::nullopt);
    EXPECT_EQ(bounded.firstUnstarted(), 2u);
}

TEST(FileSchedule, AFileGoesAheadOnlyWhenTheEarlierFilesStillFitBesideIt) {
    // The largest (file 2) would leave no room for file 0: file 0 starts
    // first, then file 1 beside it; file 2 waits for memory.
    FileSchedule s({60, 10, 50}, {1, 1, 100}, 100);
    EXPECT_EQ(s.start(3, false), 0u);
    EXPECT_EQ(s.start(3, false), 1u);
    EXPECT_EQ(s.start(3, false), std::nullopt);
    EXPECT_EQ(s.held(), 70u);
    s.finish(0);
    EXPECT_EQ(s.start(3, false), 2u);
    EXPECT_EQ(s.held(), 60u);

    // A file beyond the whole limit is refused: it starts at once and holds nothing.
    FileSchedule refused({90, 500}, {1, 2}, 100);
    EXPECT_TRUE(refused.refused(1));
    EXPECT_EQ(refused.start(2, false), 1u);
    EXPECT_EQ(refused.start(2, false), 0u);
    EXPECT_EQ(refused.held(), 90u);
    EXPECT_EQ(refused.holds(1), 0u);

    // earliestOnly takes the earliest unfinished file, only when it is not started.
    FileSchedule earliest({0, 0, 0}, {1, 2, 3}, 100);
    EXPECT_EQ(earliest.start(3, false), 2u);
    EXPECT_EQ(earliest.start(3, true), 0u);
    EXPECT_EQ(earliest.start(3, true), std::nullopt);
}

// Runs on a model of a run's workers: a worker whose file is done waits
// until every earlier file is finished, taking earlier files meanwhile
// (only the earliest unfinished one beyond `nesting` files deep). Whatever
// the needs, sizes, workers and timing, some worker can always go on, the
// memory held stays within the limit and files finish in job order.
TEST(FileSchedule, ARunNeverStandsStillAndStaysWithinItsMemory) {
    std::mt19937 random(20261213);
    for (int trial = 0; trial < 3000; ++trial) {
        const size_t n = 1 + random() % 24, workers = 2 + random() % 3, nesting = random() % 3;
        const uint64_t limit = 100;
        std::vector<uint64_t> needs(n), pixels(n);
        for (size_t i = 0; i < n; ++i) {
            needs[i] = random() % 8 == 0 ? 101 + random() % 50 : random() % 101;
            pixels[i] = random() % 4 == 0 ? needs[i] : random() % 1000;
        }
        FileSchedule s(needs, pixels, limit);
        struct Frame {
            size_t file;
            bool worked;
        };
        std::vector<std::vector<Frame>> stacks(workers);
        std::vector<size_t> finished;
        SCOPED_TRACE("trial " + std::to_string(trial));
        while (finished.size() < n) {
            // The workers in a random order; the first that can go on does one step.
            std::vector<size_t> turn(workers);
            for (size_t w = 0; w < workers; ++w) turn[w] = w;
            std::shuffle(turn.begin(), turn.end(), random);
            bool moved = false;
            for (size_t w : turn) {
                std::vector<Frame>& stack = stacks[w];
                std::optional<size_t> started;
                if (stack.empty()) {
                    started = s.start(n, false);
                } else if (!stack.back().worked) {
                    stack.back().worked = true;
                    moved = true;
                } else if (s.finishedBelow() >= stack.back().file) {
                    s.finish(stack.back().file);
                    finished.push_back(stack.back().file);
                    stack.pop_back();
                    moved = true;
                } else {
                    started = s.start(stack.back().file, stack.size() > nesting);
                }
                if (started) {
                    stack.push_back({*started, false});
                    moved = true;
                }
                ASSERT_LE(s.held(), limit);
                if (moved) break;
            }
            ASSERT_TRUE(moved) << "no worker can go on with " << finished.size() << " of " << n << " files finished";
        }
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(finished[i], i);
        EXPECT_EQ(s.held(), 0u);
    }
}
