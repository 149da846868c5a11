// The processed-files record on its own: what makes a file new again, which
// profile edits keep it, and several processes writing one record at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/file_helpers.h"
#include "engine/processed_record.h"
#include "engine/record_settings.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

ProcessedRecord openRecord(const TempDir& dir, RecordScope scope = RecordScope::Everything) {
    return ProcessedRecord(dir / "state/record.txt", 7, 0, scope, 10);
}

// Waits until the file system's change time has moved past `ns`, so that a
// change made next is told apart by its change time (the kernel's clock for
// it advances in ticks of a few milliseconds).
void waitForChangeTimePast(const TempDir& dir, int64_t ns) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string probe = dir / "tick";
    while (std::chrono::steady_clock::now() < deadline) {
        pixtest::writeFile(probe, "t");
        if (fileStamp(probe).changedNs > ns) return;
    }
    FAIL() << "the change time never moved";
}

void setModified(const std::string& path, int64_t ns) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1000000000), long(ns % 1000000000)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

// A recorded file stays known until anything about it changes; another file
// put in its place with the same size and modification time (cp -p, mv, a
// restore from a backup) is new.
TEST(ProcessedRecord, AnotherFileWithTheSameTimesIsNew) {
    const struct {
        const char* what;
        std::function<void(const TempDir&, const std::string&)> replace;
        bool stillKnown;
    } cases[] = {
        {"left alone", [](const TempDir&, const std::string&) {}, true},
        {"read again", [](const TempDir&, const std::string& f) { pixtest::readFile(f); }, true},
        {"cp -p of other bytes over it",
         [](const TempDir& d, const std::string& f) {
             ASSERT_EQ(pixtest::run("cp -p " + (d / "other.jpg") + " " + f), 0);
         },
         false},
        {"mv of other bytes over it",
         [](const TempDir& d, const std::string& f) { fs::rename(d / "other.jpg", f); }, false},
        {"rewritten with its old modification time",
         [](const TempDir&, const std::string& f) {
             const int64_t was = fileStamp(f).modifiedNs;
             pixtest::writeFile(f, "BBBB");
             setModified(f, was);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir / "hot");
        const std::string file = dir / "hot/a.jpg";
        pixtest::writeFile(file, "AAAA");
        pixtest::writeFile(dir / "other.jpg", "BBBB");
        setModified(dir / "other.jpg", fileStamp(file).modifiedNs);
        {
            ProcessedRecord record = openRecord(dir);
            record.addProcessed(file);
            EXPECT_EQ(record.lookUp(file), Known::Processed);
        }
        waitForChangeTimePast(dir, fileStamp(file).changedNs);
        c.replace(dir, file);
        ASSERT_EQ(fileStamp(file).size, 4);
        EXPECT_EQ(openRecord(dir).lookUp(file), c.stillKnown ? Known::Processed : Known::No);
    }
}

// What each kind of line says, and what a record without process-once sees.
TEST(ProcessedRecord, KindsAndScopes) {
    TempDir dir;
    for (const char* n : {"p.jpg", "i.jpg", "f.jpg", "new.jpg"}) pixtest::writeFile(dir / n, n);
    {
        ProcessedRecord record = openRecord(dir);
        record.addProcessed(dir / "p.jpg");
        record.addInPlace(dir / "i.jpg");
        record.addFailed(dir / "f.jpg", fileStamp(dir / "f.jpg"));
    }
    ProcessedRecord all = openRecord(dir);
    EXPECT_EQ(all.lookUp(dir / "p.jpg"), Known::Processed);
    EXPECT_EQ(all.lookUp(dir / "i.jpg"), Known::InPlace);
    EXPECT_EQ(all.lookUp(dir / "f.jpg"), Known::Failed);
    EXPECT_EQ(all.lookUp(dir / "new.jpg"), Known::No);
    // Paths spelled with "." parts and doubled separators name the same entry.
    EXPECT_EQ(all.lookUp(dir.path() + "./p.jpg"), Known::Processed);
    EXPECT_EQ(all.lookUp(dir.path() + "/p.jpg"), Known::Processed);

    ProcessedRecord inPlaceOnly = openRecord(dir, RecordScope::InPlaceOnly);
    EXPECT_EQ(inPlaceOnly.lookUp(dir / "p.jpg"), Known::No);
    EXPECT_EQ(inPlaceOnly.lookUp(dir / "i.jpg"), Known::InPlace);
    EXPECT_EQ(inPlaceOnly.lookUp(dir / "f.jpg"), Known::No);
    // Without process-once only in-place outputs are written down.
    inPlaceOnly.addProcessed(dir / "new.jpg");
    inPlaceOnly.addFailed(dir / "new.jpg", fileStamp(dir / "new.jpg"));
    EXPECT_EQ(openRecord(dir).lookUp(dir / "new.jpg"), Known::No);

    // A later line replaces an earlier one; another settings hash starts afresh.
    all.addProcessed(dir / "f.jpg");
    EXPECT_EQ(openRecord(dir).lookUp(dir / "f.jpg"), Known::Processed);
    EXPECT_EQ(ProcessedRecord(dir / "state/record.txt", 8, 0, RecordScope::Everything, 1).lookUp(dir / "p.jpg"),
              Known::No);
    EXPECT_EQ(openRecord(dir).lookUp(dir / "p.jpg"), Known::No);
}

// A record written by an earlier version (format 1, the whole profile text's
// hash, no device and inode) is taken over: its files stay known.
TEST(ProcessedRecord, EarlierFormatIsTakenOver) {
    TempDir dir;
    pixtest::writeFile(dir / "a.jpg", "AAAA");
    pixtest::writeFile(dir / "b.jpg", "BBBB");
    const FileStamp a = fileStamp(dir / "a.jpg");
    fs::create_directories(dir / "state");
    const std::string line = std::to_string(a.size) + " " + std::to_string(a.modifiedNs) + " " +
                             std::to_string(a.changedNs) + "\t" + (dir / "a.jpg") + "\n";
    pixtest::writeFile(dir / "state/record.txt", "pixmarsh processed record 1 00000000000000e3\n" + line);
    ProcessedRecord record(dir / "state/record.txt", 7, 0xe3, RecordScope::Everything, 1);
    EXPECT_EQ(record.lookUp(dir / "a.jpg"), Known::Processed);
    EXPECT_EQ(record.lookUp(dir / "b.jpg"), Known::No);
    EXPECT_EQ(openRecord(dir).lookUp(dir / "a.jpg"), Known::Processed);
    // Of another profile text: not taken over.
    pixtest::writeFile(dir / "state/record.txt", "pixmarsh processed record 1 00000000000000e4\n" + line);
    EXPECT_EQ(ProcessedRecord(dir / "state/record.txt", 7, 0xe3, RecordScope::Everything, 1).lookUp(dir / "a.jpg"),
              Known::No);
}

// Editing a key that only decides when and which files a run takes keeps
// the record; a key that changes outputs, even by its absence, does not.
TEST(ProcessedRecord, OnlyOutputKeysChangeTheSettingsHash) {
    const std::vector<std::string> base = {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce",
                                           "interval=\"1\""};
    const struct {
        const char* what;
        std::vector<std::string> lines;
        bool same;
    } cases[] = {
        {"interval edited", {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"30\""}, true},
        {"neutral keys added",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "settleseconds=\"9\"",
          "keepgoing", "recursive", "searchfor=\"*.jpg\""},
         true},
        {"memory budget added",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "memorylimit=\"900\""},
         true},
        {"leave to replace originals added",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "replaceoriginals"},
         true},
        {"instant pickup switched off",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "instant=false"},
         true},
        {"process-once removed", {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "interval=\"1\""}, true},
        {"lines reordered, a comment and a blank line",
         {"; my profile", "interval=\"1\"", "", "processonce", "quality=\"80\"", "brightness=\"20\"", "directory=\"/hot\""},
         true},
        {"a later duplicate line that valueOf never answers",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "quality=\"10\""},
         true},
        {"quality edited", {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"81\"", "processonce", "interval=\"1\""}, false},
        {"brightness removed", {"directory=\"/hot\"", "quality=\"80\"", "processonce", "interval=\"1\""}, false},
        {"an empty suffix added",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "suffix="},
         false},
        {"folder moved", {"directory=\"/hot2\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\""}, false},
        {"delete added",
         {"directory=\"/hot\"", "brightness=\"20\"", "quality=\"80\"", "processonce", "interval=\"1\"", "deleteoriginal"},
         false},
    };
    const uint64_t baseHash = outputSettingsHash(pixtest::profileOf(base));
    for (const auto& c : cases)
        EXPECT_EQ(outputSettingsHash(pixtest::profileOf(c.lines)) == baseHash, c.same) << c.what;
}

// Processes appending to one record while others start, compact it and
// append again: no line of any of them is lost.
TEST(ProcessedRecord, ConcurrentWritersLoseNothing) {
    TempDir dir;
    constexpr int kWriters = 4, kFiles = 150;
    fs::create_directories(dir / "hot");
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kFiles; ++i)
            pixtest::writeFile(dir / ("hot/" + std::to_string(w) + "_" + std::to_string(i) + ".jpg"), "x");
    openRecord(dir);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        if (pid == 0) {
            int status = 0;
            try {
                // A new start every 25 files, as runs of a timer and shards do,
                // and a compaction of its own in between.
                for (int i = 0; i < kFiles; i += 25) {
                    ProcessedRecord record = openRecord(dir);
                    for (int k = i; k < i + 25; ++k) {
                        const std::string f = dir / ("hot/" + std::to_string(w) + "_" + std::to_string(k) + ".jpg");
                        record.addProcessed(f);
                        if (k % 10 == 5) record.compact();
                    }
                }
            } catch (...) {
                status = 2;
            }
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ProcessedRecord record = openRecord(dir);
    size_t known = 0;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kFiles; ++i)
            known += record.lookUp(dir / ("hot/" + std::to_string(w) + "_" + std::to_string(i) + ".jpg")) ==
                     Known::Processed;
    EXPECT_EQ(known, size_t(kWriters * kFiles));
    EXPECT_EQ(record.size(), size_t(kWriters * kFiles));
}

// Lines of files that are gone or changed drop out when the record is
// compacted. A line cut short (a full disk during a write) is ignored and
// the record is rewritten without it, so the next line is not glued to it.
TEST(ProcessedRecord, CompactionKeepsOnlyCurrentFiles) {
    TempDir dir;
    for (const char* n : {"keep.jpg", "gone.jpg", "changed.jpg", "later.jpg"}) pixtest::writeFile(dir / n, n);
    {
        ProcessedRecord record = openRecord(dir);
        for (const char* n : {"keep.jpg", "gone.jpg", "changed.jpg"}) record.addProcessed(dir / n);
    }
    fs::remove(dir / "gone.jpg");
    pixtest::writeFile(dir / "changed.jpg", "other bytes");
    {
        ProcessedRecord record = openRecord(dir);
        EXPECT_EQ(record.size(), 3u);
        record.compact();
        EXPECT_EQ(record.size(), 1u);
    }
    auto lines = [&] {
        const std::string text = pixtest::readText(dir / "state/record.txt");
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_EQ(lines(), 2);
    pixtest::writeFile(dir / "state/record.txt", pixtest::readText(dir / "state/record.txt") + "p 1 2 3");
    openRecord(dir).addProcessed(dir / "later.jpg");
    ProcessedRecord record = openRecord(dir);
    EXPECT_EQ(record.lookUp(dir / "keep.jpg"), Known::Processed);
    EXPECT_EQ(record.lookUp(dir / "later.jpg"), Known::Processed);
    EXPECT_EQ(lines(), 3);
}

// A record that cannot be used throws a message naming its folder and the
// cause: a file where its folder should be, a folder where it should be.
TEST(ProcessedRecord, UnusableRecordNamesItsFolder) {
    TempDir dir;
    pixtest::writeFile(dir / "state", "a file");
    fs::create_directories(dir / "other/record.txt");
    for (const std::string& path : {dir / "state/record.txt", dir / "other/record.txt"}) {
        try {
            ProcessedRecord(path, 7, 0, RecordScope::Everything, 1);
            ADD_FAILURE() << path << " was opened";
        } catch (const std::exception& e) {
            const std::string folder = path.substr(0, path.rfind('/') + 1);
            EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
        }
    }
}

// "p.ini", "./p.ini", the absolute path and a link to it share one record.
TEST(ProcessedRecord, ProfileSpellingsShareOneRecordFile) {
    TempDir dir;
    pixtest::writeFile(dir / "p.ini", "processonce\r\n");
    fs::create_symlink(dir / "p.ini", dir / "link.ini");
    const fs::path was = fs::current_path();
    fs::current_path(dir.path());
    const std::string expected = processedRecordPath("/state", dir / "p.ini");
    for (const char* spelling : {"p.ini", "./p.ini", "link.ini", "sub/../p.ini"})
        EXPECT_EQ(processedRecordPath("/state", spelling), expected) << spelling;
    EXPECT_NE(processedRecordPath("/state", "q.ini"), expected);
    // A profile not yet written: its spellings still agree.
    EXPECT_EQ(processedRecordPath("/state", "new.ini"), processedRecordPath("/state", dir / "new.ini"));
    fs::current_path(was);
}
