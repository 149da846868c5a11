// The event source of a hot folder and the queue of arrived files: what
// counts as an arrival, what waits to rest, and what a run wrote itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "scan/folder_events.h"
#include "scan/hot_folder.h"
#include "support/background_process.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Waits (with a guard against a hang) until the events' descriptor is
// readable, then reads what waits.
FolderEventBatch nextBatch(FolderEvents& events) {
    pollfd p{events.fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 30000), 1) << "no event came";
    return events.read();
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// A file closed after writing and one moved in arrive; a folder that appears
// is watched with recursion (and its files reported), and ignored without.
TEST(FolderEvents, FilesArriveAndNewFoldersAreFollowedWithRecursion) {
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive);
        TempDir dir;
        fs::create_directories(dir / "hot");
        FolderEvents events;
        std::string why;
        ASSERT_EQ(events.watch(dir / "hot", recursive, why), EventSupport::Events) << why;
        pixtest::writeFile(dir / "hot/written.jpg", std::string("x"));
        FolderEventBatch batch = nextBatch(events);
        EXPECT_TRUE(has(batch.files, dir / "hot/written.jpg"));

        pixtest::writeFile(dir / "elsewhere.jpg", std::string("x"));
        fs::rename(dir / "elsewhere.jpg", dir / "hot/moved.jpg");
        pixtest::writeFile(dir / "elsewhere-linked.jpg", std::string("x"));
        batch = nextBatch(events);
        EXPECT_TRUE(has(batch.files, dir / "hot/moved.jpg"));

        // A hard link made in it: the name appears with its content.
        fs::create_hard_link(dir / "elsewhere-linked.jpg", dir / "hot/linked.jpg");
        batch = nextBatch(events);
        EXPECT_TRUE(has(batch.files, dir / "hot/linked.jpg"));

        // A folder moved in with a file in it, then a file written into it.
        fs::create_directories(dir / "album");
        pixtest::writeFile(dir / "album/inside.jpg", std::string("x"));
        fs::rename(dir / "album", dir / "hot/album");
        pixtest::writeFile(dir / "hot/album/later.jpg", std::string("x"));
        pixtest::writeFile(dir / "hot/sentinel.jpg", std::string("x"));
        std::vector<std::string> seen;
        while (!has(seen, dir / "hot/sentinel.jpg")) {
            batch = nextBatch(events);
            seen.insert(seen.end(), batch.files.begin(), batch.files.end());
        }
        EXPECT_EQ(has(seen, dir / "hot/album/inside.jpg"), recursive);
        EXPECT_EQ(has(seen, dir / "hot/album/later.jpg"), recursive);
        EXPECT_FALSE(batch.overflow);
    }
}

// A folder that is not there cannot be watched, and says why.
TEST(FolderEvents, AMissingFolderIsUnavailable) {
    TempDir dir;
    FolderEvents events;
    std::string why;
    EXPECT_EQ(events.watch(dir / "none", false, why), EventSupport::Unavailable);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(events.fd(), -1);
}

// Network and user-space file systems send no events for others' changes.
TEST(FolderEvents, FileSystemsWithoutEvents) {
    const struct {
        long type;
        bool events;
    } cases[] = {{0xEF53, true},  {0x01021994, true}, {0x9123683E, true},    // ext4, tmpfs, btrfs
                 {0x6969, false}, {0xFF534D42, false}, {0xFE534D42, false},  // NFS, CIFS, SMB2
                 {0x517B, false}, {0x65735546, false}, {0x01021997, false}}; // SMB, FUSE, 9p
    for (const auto& c : cases) EXPECT_EQ(fileSystemSendsEvents(c.type), c.events) << std::hex << c.type;
}

// The queue of a hot folder, on a polled listing (as on a file system
// without events): the mask and the image extensions decide what is an
// arrival, a file waits until it has rested, a run's outputs and temporary
// files are no arrivals.
TEST(HotFolder, PolledArrivalsWaitToRestAndOwnOutputsAreNotNews) {
    TempDir dir;
    fs::create_directories(dir / "hot");
    pixtest::writeFile(dir / "hot/before.jpg", std::string("x"));
    HotFolderSetup setup;
    setup.folder = dir / "hot";
    setup.mask = "a*";
    setup.settleSeconds = 2;
    HotFolder hot;
    std::vector<std::string> notes;
    hot.start(setup, notes, true);
    EXPECT_EQ(hot.mode(), HotFolderMode::Poll);
    EXPECT_TRUE(notes.empty());
    pixtest::writeFile(dir / "hot/a1.jpg", std::string("x"));
    // Dated back, as a copy that keeps the original's date is.
    struct timespec old[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "hot/a1.jpg").c_str(), old, 0), 0);
    pixtest::writeFile(dir / "hot/b1.jpg", std::string("x"));       // not the mask
    pixtest::writeFile(dir / "hot/a-notes.txt", std::string("x"));  // no image extension
    pixtest::writeFile(dir / "hot/a-out.jpg", std::string("x"));     // a run's output
    RunResult run;
    run.files.emplace_back();
    run.files.back().status = FileStatus::Written;
    run.files.back().output = dir / "hot/a-out.jpg";
    hot.rememberOutputs(run);

    auto now = HotFolder::Clock::now() + HotFolder::kPollPeriod;
    hot.collect(now, notes);
    EXPECT_EQ(hot.queued(), 1u);
    // Just written: it waits its settle time, however often it is asked.
    EXPECT_TRUE(hot.takeSettled(now + std::chrono::seconds(3)).empty());
    ASSERT_TRUE(hot.nextWake());
    EXPECT_GT(*hot.nextWake(), now);
    // The status change is recent, though the file is dated back: the rest counts from it.
    std::vector<std::string> settled;
    int asked = 0;
    pixtest::waitFor([&] {
        settled = hot.takeSettled(now + std::chrono::hours(1 + asked++));  // its times decide, not this clock
        return !settled.empty();
    });
    EXPECT_EQ(settled, std::vector<std::string>{dir / "hot/a1.jpg"});
    EXPECT_EQ(hot.queued(), 0u);
    // Nothing changed: the next poll finds no arrival.
    hot.collect(now + 2 * HotFolder::kPollPeriod, notes);
    EXPECT_EQ(hot.queued(), 0u);
}

// instant=false, or no folder: nothing is listened to.
TEST(HotFolder, InstantOffListensToNothing) {
    TempDir dir;
    fs::create_directories(dir / "hot");
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "hot") + "\"\r\ninstant=false\r\nsettleseconds=\"3\"\r\n");
    EngineProfile profile;
    profile.loadProfileLines(dir / "p.ini");
    const HotFolderSetup setup = hotFolderSetup(profile, dir.path(), false, 5);
    EXPECT_FALSE(setup.instant);
    EXPECT_EQ(setup.settleSeconds, 3);
    HotFolder hot;
    std::vector<std::string> notes;
    hot.start(setup, notes);
    EXPECT_EQ(hot.mode(), HotFolderMode::Off);
    EXPECT_EQ(hot.fd(), -1);
    EXPECT_FALSE(hot.nextWake());

    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "hot") + "\"\r\n");
    profile.loadProfileLines(dir / "p.ini");
    const HotFolderSetup on = hotFolderSetup(profile, dir.path(), false, 5);
    EXPECT_TRUE(on.instant);
    EXPECT_EQ(on.settleSeconds, 5);
    hot.start(on, notes);
    EXPECT_EQ(hot.mode(), HotFolderMode::Events);
    EXPECT_GE(hot.fd(), 0);
}
