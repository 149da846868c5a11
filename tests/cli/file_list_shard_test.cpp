// Job files from a list instead of the scan, and one job split into shards
// that separate processes run with no coordination.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "cli/cli_support.h"
#include "support/test_support.h"

using clitest::cli;
using clitest::shellQuoted;
using pixtest::TempDir;

namespace {

// Returns only the names of the entries that clitest::folderBytes reports for the folder. Tests
// compare these sets with the outputs they expect.
std::set<std::string> outputNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : clitest::folderBytes(folder)) names.insert(name);
    return names;
}

// Inputs whose names hold spaces, a newline, quotes and a leading dash.
struct NamedFolder {
    // The whole layout lives in this one temporary folder: inputs in in/, the profile in p.ini,
    // and the outputs in out/.
    TempDir dir;
    // "not listed.jpg" is made in in/ but left out of every list in the first test, so its absence
    // from out/ shows that the list replaces the scan. The shard test lists all five names.
    const std::vector<std::string> names = {"plain.jpg", "with space.jpg", "new\nline.jpg", "-dash 'q'.png",
                                            "not listed.jpg"};
    // Each name gets a 30x20 photo, and the profile turns each into a BMP in out/, so "x.jpg" or
    // "x.png" is expected back as "x.bmp".
    NamedFolder() {
        std::filesystem::create_directories(dir / "in");
        for (const std::string& name : names) clitest::makePhoto(dir / "in/" + name, 30, 20);
        clitest::writeProfile(dir / "p.ini", {"imageformat=\"bmp\"", "savein=\"" + (dir / "out/") + "\""});
    }
    // Only builds the command text. The options are appended unchanged, so callers write list
    // paths and shell redirections straight into them.
    std::string run(const std::string& options) const {
        return cli() + " run --quiet --profile " + (dir / "p.ini") + " " + options;
    }
};

}  // namespace

TEST(FileList, NewlineAndNulListsFromAFileOrStandardInput) {
    NamedFolder f;
    // The trailing slash lets each file name be appended directly.
    const std::string in = f.dir / "in/";
    // Newline lists cannot hold the name with a newline; CRLF line ends are taken too.
    pixtest::writeFile(f.dir / "lines", in + "plain.jpg\r\n" + in + "with space.jpg\n\n" + in + "-dash 'q'.png");
    // Appending the char '\0' with + keeps each zero byte inside the std::string. The NUL list
    // holds four names, the one with a newline among them.
    std::string nul = in + "plain.jpg" + '\0' + in + "with space.jpg" + '\0' + in + "new\nline.jpg" + '\0' + in +
                      "-dash 'q'.png" + '\0';
    pixtest::writeFile(f.dir / "nul", nul);
    // The blank line in the newline list yields no file, and "new\nline.jpg" is not in that list,
    // so three outputs are expected; the NUL list gives four.
    const std::set<std::string> fromLines = {"plain.bmp", "with space.bmp", "-dash 'q'.bmp"};
    const std::set<std::string> fromNul = {"plain.bmp", "with space.bmp", "new\nline.bmp", "-dash 'q'.bmp"};
    struct Case {
        std::string options;
        std::set<std::string> outputs;
    };
    // The cases vary the source of the list (a path, or "-" with standard input redirected), the
    // --files=path form, where --null stands relative to --files, and three jobs. Each case must
    // write exactly its set of outputs.
    const Case cases[] = {
        {"--files " + (f.dir / "lines"), fromLines},
        {"--files - < " + (f.dir / "lines"), fromLines},
        {"--files=" + (f.dir / "nul") + " --null", fromNul},
        {"--null --files - < " + (f.dir / "nul"), fromNul},
        {"--files - --jobs 3 < " + (f.dir / "nul") + " --null", fromNul},
    };
    for (const Case& c : cases) {
        // Clearing out/ first keeps outputs from an earlier case from satisfying this case's
        // comparison.
        std::filesystem::remove_all(f.dir / "out");
        const clitest::Outcome o = clitest::runSplit(f.run(c.options));
        EXPECT_EQ(o.status, 0) << c.options << o.err;
        EXPECT_EQ(outputNames(f.dir / "out"), c.outputs) << c.options;
    }
    // A list path that does not exist must give status 2 and an error text naming that path.
    const clitest::Outcome missing = clitest::runSplit(f.run("--files " + (f.dir / "no-list")));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(f.dir / "no-list"), std::string::npos) << missing.err;
}

TEST(Shards, ThreeProcessesAtOnceWriteWhatOneRunWrites) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in/sub");
    // Inputs with i divisible by 3 go to in/sub and every fourth is a PNG; sizes grow with i. For
    // example, i=0 is in/sub/p0.png at 40x30 and i=5 is in/p5.jpg at 45x35.
    for (int i = 0; i < 24; ++i)
        clitest::makePhoto(dir / (i % 3 ? "in/" : "in/sub/") + "p" + std::to_string(i) + (i % 4 ? ".jpg" : ".png"),
                           40 + i, 30 + i);
    // Both runs share these settings: a recursive scan of in/, JPEG output doubled with lanczos3,
    // and subfolders kept under the named output folder. Only the output folder differs, so the
    // results can be compared byte for byte.
    auto profile = [&](const std::string& out) {
        clitest::writeProfile(dir / (out + ".ini"),
                              {"directory=\"" + (dir / "in") + "\"", "recursive", "imageformat=\"jpg\"",
                               "resizemethod=\"2x\"", "resamplemethod=\"lanczos3\"",
                               "savein=\"" + (dir / out) + "/[subfolders]\""});
        return dir / (out + ".ini");
    };
    // The unsharded run gives the reference set of 24 outputs.
    ASSERT_EQ(clitest::runSplit(cli() + " run --profile " + profile("single")).status, 0);
    const auto single = clitest::folderBytes(dir / "single");
    ASSERT_EQ(single.size(), 24u);

    const std::string p = profile("sharded");
    std::string both;
    for (int k = 0; k < 3; ++k)
        both += cli() + " run --json --jobs 2 --profile " + p + " --shard " + std::to_string(k) + "/3 > " +
                (dir / "shard" + std::to_string(k)) + " & ";
    ASSERT_EQ(pixtest::run(both + "wait"), 0);
    // Together, the shards must leave the same names and bytes as the single run.
    EXPECT_TRUE(clitest::folderBytes(dir / "sharded") == single);

    // Every input in exactly one shard, and in the shard an independent
    // FNV-1a of its path names: the same on every machine.
    std::map<std::string, int> shardOf;
    for (int k = 0; k < 3; ++k) {
        // Only the "input" field is kept. Lines starting with input=" lose that 7-character prefix
        // and the closing quote, so input="/t/in/p1.jpg" gives /t/in/p1.jpg.
        const std::string fields = clitest::jsonFields(pixtest::readText(dir / "shard" + std::to_string(k)), {"input"});
        for (size_t at = 0; at < fields.size();) {
            const size_t end = fields.find('\n', at);
            const std::string line = fields.substr(at, end - at);
            at = end + 1;
            if (line.rfind("input=\"", 0) != 0) continue;
            const std::string path = line.substr(7, line.size() - 8);
            // A path that appears in two shard outputs means two processes took the same input.
            EXPECT_EQ(shardOf.count(path), 0u) << path << " done twice";
            shardOf[path] = k;
        }
    }
    // With the duplicate check above, 24 distinct paths means each input was taken exactly once.
    EXPECT_EQ(shardOf.size(), 24u);
    // The script hashes the bytes of each path argument and prints the hash modulo 3, one line per
    // path, in argument order.
    const std::string fnv =
        "import sys\n"
        "for p in sys.argv[1:]:\n"
        "    h = 0xcbf29ce484222325\n"
        "    for b in p.encode():\n"
        "        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff\n"
        "    print(h % 3)\n";
    pixtest::writeFile(dir / "fnv.py", fnv);
    std::string args, expected;
    // The sorted order of the map is used both for the arguments and for the expected lines, so
    // line i of the script output is compared with the shard of the i-th path. The paths are
    // shell-quoted because they pass through the shell.
    for (const auto& [path, k] : shardOf) args += " " + shellQuoted(path), expected += std::to_string(k) + "\n";
    std::string computed;
    EXPECT_EQ(pixtest::run("python3 " + (dir / "fnv.py") + args, &computed), 0);
    EXPECT_EQ(computed, expected);
    std::set<int> used;
    for (const auto& [path, k] : shardOf) used.insert(k);
    // All three shard numbers must occur, which rules out a split that leaves a shard empty.
    EXPECT_EQ(used.size(), 3u);
}

// Three shards at once on one folder whose inputs collide (a.jpg, a.png and
// a.bmp all make a.jpg) and are deleted: no shard replaces another's
// output, so every input leaves an output of its own picture, and the JSON
// lines name the outputs as they were placed.
TEST(Shards, ShardsAtOnceOnCollidingInputsLoseNothing) {
    for (int round = 0; round < 2; ++round) {
        // Each round uses a fresh folder, and SCOPED_TRACE tags any failure with its round number.
        SCOPED_TRACE(round);
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        std::multiset<int> widths;
        // Widths run from 31 to 42, one per input (a.jpg 31, a.png 32, a.bmp 33, b.jpg 34, and so
        // on). The width of an output therefore shows which input it came from.
        int w = 30;
        for (const char* stem : {"a", "b", "c", "d"})
            for (const char* ext : {".jpg", ".png", ".bmp"}) {
                clitest::makePhoto(dir / ("in/" + std::string(stem) + ext), ++w, 20);
                widths.insert(w);
            }
        // With deleteoriginal, in/ is emptied. All outputs go to one flat out/, where the three
        // inputs of each stem all ask for the same name, such as a.jpg.
        clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "in") + "\"", "imageformat=\"jpg\"",
                                              "grayscale", "deleteoriginal", "savein=\"" + (dir / "out/") + "\""});
        std::string all;
        for (int k = 0; k < 3; ++k)
            all += cli() + " run --json --profile " + (dir / "p.ini") + " --shard " + std::to_string(k) + "/3 > " +
                   (dir / "shard" + std::to_string(k)) + " & ";
        ASSERT_EQ(pixtest::run(all + "wait"), 0);
        EXPECT_TRUE(outputNames(dir / "in").empty());
        const std::set<std::string> outputs = outputNames(dir / "out");
        // Twelve files in out/ means each colliding output was placed under a name of its own.
        EXPECT_EQ(outputs.size(), 12u);
        std::multiset<int> found;
        for (const std::string& name : outputs) found.insert(pixtest::decodeWithMagick(dir / ("out/" + name)).width);
        // The multiset of decoded widths must equal the widths that were made: no picture is
        // missing and none appears twice.
        EXPECT_EQ(found, widths);
        std::set<std::string> reported;
        for (int k = 0; k < 3; ++k) {
            std::istringstream fields(
                clitest::jsonFields(pixtest::readText(dir / "shard" + std::to_string(k)), {"output"}));
            for (std::string line; std::getline(fields, line);)
                if (line.rfind("output=\"", 0) == 0) reported.insert(line.substr(8, line.size() - 9));
        }
        std::set<std::string> expected;
        for (const std::string& name : outputs) expected.insert(dir / ("out/" + name));
        // The reported paths from all shards must be exactly the files in out/, that is, where
        // each output was actually placed.
        EXPECT_EQ(reported, expected);
    }
}

TEST(Shards, ShardsOfAFileListTogetherTakeEveryFileOnce) {
    NamedFolder f;
    std::string nul;
    // This list holds all five names, "not listed.jpg" included.
    for (const std::string& name : f.names) nul += (f.dir / "in/") + name + '\0';
    pixtest::writeFile(f.dir / "nul", nul);
    std::multiset<std::string> written;
    // The shards run one after the other, with out/ cleared before each, so a name written by both
    // shards would appear twice in the multiset.
    for (int k = 0; k < 2; ++k) {
        std::filesystem::remove_all(f.dir / "out");
        const clitest::Outcome o =
            clitest::runSplit(f.run("--files " + (f.dir / "nul") + " --null --shard " + std::to_string(k) + "/2"));
        EXPECT_EQ(o.status, 0) << o.err;
        for (const std::string& name : outputNames(f.dir / "out")) written.insert(name);
    }
    // Each output appears exactly once: the two shards split the list with no overlap and no gap.
    EXPECT_EQ(written, (std::multiset<std::string>{"plain.bmp", "with space.bmp", "new\nline.bmp", "-dash 'q'.bmp",
                                                   "not listed.bmp"}));
}
