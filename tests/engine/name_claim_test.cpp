// Claiming an output's name without replacing what is there: each way on
// free and taken names, many claimers at once, and the numbered names a
// taken one leads to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "image/name_claim.h"
#include "image/sink.h"
#include "support/test_support.h"

using namespace pix;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {
const struct {
    const char* name;
    ClaimWay way;
} kWays[] = {{"rename without replacing", ClaimWay::RenameNoReplace},
             {"link, then unlink", ClaimWay::LinkThenUnlink},
             {"exclusive placeholder", ClaimWay::ExclusivePlaceholder}};
}  // namespace

// A free name is taken by the file; a name held by a file, a folder or a
// link that leads nowhere is left as it was, and the file stays where it was.
TEST(NameClaim, EachWayTakesFreeNamesAndLeavesTakenOnes) {
    const struct {
        const char* what;
        void (*make)(const std::string& at);  // nullptr: the name is free
    } targets[] = {
        {"free", nullptr},
        {"a file", [](const std::string& at) { pixtest::writeFile(at, std::string("mine")); }},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }},
        {"a dangling link", [](const std::string& at) { fs::create_symlink("nowhere", at); }},
    };
    for (const auto& w : kWays)
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(w.name) + ", " + t.what);
            TempDir dir;
            pixtest::writeFile(dir / ".tmp", std::string("new"));
            if (t.make) t.make(dir / "a.jpg");
            const int err = claimNameBy(w.way, dir / ".tmp", dir / "a.jpg");
            if (!t.make) {
                EXPECT_EQ(err, 0);
                EXPECT_EQ(pixtest::readText(dir / "a.jpg"), "new");
                EXPECT_FALSE(fs::exists(dir / ".tmp"));
                continue;
            }
            EXPECT_EQ(err, EEXIST);
            EXPECT_EQ(pixtest::readText(dir / ".tmp"), "new");
            const fs::file_status st = fs::symlink_status(dir / "a.jpg");
            if (fs::is_symlink(st)) EXPECT_EQ(fs::read_symlink(dir / "a.jpg"), "nowhere");
            else if (fs::is_directory(st)) EXPECT_TRUE(fs::is_empty(dir / "a.jpg"));
            else EXPECT_EQ(pixtest::readText(dir / "a.jpg"), "mine");
        }
}

// Claimers racing for one name: exactly one takes it, by every way.
TEST(NameClaim, OneOfManyClaimersAtOnceTakesTheName) {
    constexpr int kClaimers = 8;
    for (const auto& w : kWays)
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(w.name);
            TempDir dir;
            for (int i = 0; i < kClaimers; ++i) pixtest::writeFile(dir / (".tmp" + std::to_string(i)), std::to_string(i));
            std::atomic<int> ready{0}, taken{0}, refused{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < kClaimers; ++i)
                threads.emplace_back([&, i] {
                    ++ready;
                    while (ready < kClaimers) std::this_thread::yield();
                    const int err = claimNameBy(w.way, dir / (".tmp" + std::to_string(i)), dir / "a.jpg");
                    (err == 0 ? taken : refused) += err == 0 || err == EEXIST;
                });
            for (std::thread& t : threads) t.join();
            ASSERT_EQ(taken, 1);
            ASSERT_EQ(refused, kClaimers - 1);
            // The winner's file is whole, and every loser's is still in its place.
            const std::string winner = pixtest::readText(dir / "a.jpg");
            for (int i = 0; i < kClaimers; ++i)
                ASSERT_EQ(fs::exists(dir / (".tmp" + std::to_string(i))), std::to_string(i) != winner);
        }
}

TEST(NameClaim, NumberedNamesGoBeforeTheExtension) {
    const struct {
        const char* path;
        int n;
        const char* numbered;
    } cases[] = {
        {"/out/a.jpg", 2, "/out/a (2).jpg"},       {"/out/a.b.tif", 3, "/out/a.b (3).tif"},
        {"/out/report", 2, "/out/report (2)"},     {"/out/.hidden", 2, "/out/.hidden (2)"},
        {"/out.d/name", 12, "/out.d/name (12)"},   {"a.jpg", 10, "a (10).jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberedName(c.path, c.n), c.numbered) << c.path;
}

// A file sink that keeps what exists takes the next free number and says
// which; one that does not replaces the file, as a plain write does.
TEST(NameClaim, FileSinkKeepingWhatExistsTakesTheNextFreeName) {
    TempDir dir;
    pixtest::writeFile(dir / "a.jpg", std::string("first"));
    pixtest::writeFile(dir / "a (3).jpg", std::string("third"));
    Placement keep;
    keep.keepExisting = true;
    std::vector<std::string> placed;
    for (const char* text : {"second", "fourth"}) {
        FileSink sink(dir / "a.jpg");
        sink.write(text, std::strlen(text));
        placed.push_back(sink.commit(keep));
    }
    EXPECT_EQ(placed, (std::vector<std::string>{dir / "a (2).jpg", dir / "a (4).jpg"}));
    EXPECT_EQ(pixtest::readText(dir / "a.jpg"), "first");
    EXPECT_EQ(pixtest::readText(dir / "a (2).jpg"), "second");
    EXPECT_EQ(pixtest::readText(dir / "a (3).jpg"), "third");
    EXPECT_EQ(pixtest::readText(dir / "a (4).jpg"), "fourth");

    FileSink plain(dir / "a.jpg");
    plain.write("replaced", 8);
    EXPECT_EQ(plain.commit(), dir / "a.jpg");
    EXPECT_EQ(pixtest::readText(dir / "a.jpg"), "replaced");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "a (2).jpg", "a (3).jpg", "a (4).jpg"}));
}
