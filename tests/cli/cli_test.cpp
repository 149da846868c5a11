// pixmarsh-cli as a user runs it.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "cli/cli_support.h"
#include "support/background_process.h"
#include "support/test_support.h"
#include "writers/writers.h"

using pixtest::TempDir;

namespace {
// The program under test, whose path comes from the PIXMARSH_CLI macro set when the tests are
// built.
std::string cli() { return PIXMARSH_CLI; }

// A failed save fails the test, but ASSERT_TRUE returns only from this helper, not from the
// calling test.
void makeJpeg(const std::string& path, int w, int h) {
    pix::Image img = pixtest::photoImage(w, h);
    ASSERT_TRUE(pix::saveImage(img, path));
}
}  // namespace

// A 50 x 40 photo is converted and a 2 x 2 one is skipped, so the run still exits 0. The output
// folder is not made beforehand, so the run has to create it.
TEST(Cli, RunPrintsALinePerFileAndASummary) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    makeJpeg(dir / "in/a.jpg", 50, 40);
    makeJpeg(dir / "in/b.jpg", 2, 2);
    // Profiles are CRLF lines of key="value"; a bare key such as grayscale turns a switch on.
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                          "\"\r\nimageformat=\"jpg\"\r\ngrayscale\r\n");
    std::string out;
    EXPECT_EQ(pixtest::run(cli() + " run --profile " + (dir / "p.ini") + " 2>&1", &out), 0);
    // Only "/2 " is matched before the path, not the counter in front of it, so either file may be
    // reported first.
    EXPECT_NE(out.find("/2 " + (dir / "in/a.jpg") + " -> " + (dir / "out/a.jpg")), std::string::npos) << out;
    EXPECT_NE(out.find((dir / "in/b.jpg") + ": skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("2 file(s) found, 1 written, 1 skipped"), std::string::npos) << out;
    EXPECT_TRUE(pixtest::exists(dir / "out/a.jpg"));
}

// A file that is not a JPEG fails, ends the run with status 1, and its error line names the file.
TEST(Cli, ErrorEndsTheRunWithStatusOne) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    pixtest::writeFile(dir / "in/bad.jpg", std::string("not a jpeg"));
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\n");
    std::string out;
    EXPECT_EQ(pixtest::run(cli() + " run --profile " + (dir / "p.ini") + " 2>&1", &out), 1);
    EXPECT_NE(out.find("error: " + (dir / "in/bad.jpg")), std::string::npos) << out;
    // A number the run reads that is none is found before any file: exit 2.
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nbrightness=\"x\"\r\n");
    // bad.jpg is made a real JPEG so only the profile can fail. Status 2 and the "p.ini:2:"
    // prefix, the profile's second line, show the value is checked before any file is read.
    makeJpeg(dir / "in/bad.jpg", 10, 10);
    EXPECT_EQ(pixtest::run(cli() + " run --profile " + (dir / "p.ini") + " 2>&1", &out), 2);
    EXPECT_NE(out.find((dir / "p.ini") + ":2: brightness: 'x' is not a valid integer value"), std::string::npos) << out;
}

TEST(Cli, UsageVersionAndEmptyFolders) {
    std::string out;
    EXPECT_EQ(pixtest::run(cli() + " --version", &out), 0);
    // Only the first line is compared; the libraries are looked for anywhere in the rest of the
    // text.
    EXPECT_EQ(out.substr(0, out.find('\n')), "Version 1.43");
    for (const char* library : {"libjpeg", "libpng", "LIBTIFF", "giflib", "OpenJPEG", "libheif", "libwebp", "libjxl",
                                "FreeType", "fontconfig"})
        EXPECT_NE(out.find(library), std::string::npos) << library;
    // No command and an unknown option are both usage errors with status 2. stderr is thrown away
    // because only the status is checked.
    EXPECT_EQ(pixtest::run(cli() + " 2>/dev/null"), 2);
    EXPECT_EQ(pixtest::run(cli() + " run --bogus 2>/dev/null"), 2);
    EXPECT_EQ(pixtest::run(cli() + " --help", &out), 0);
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "empty") + "\"\r\n");
    // An empty folder is not an error: the run exits 0 and reports a count of zero.
    EXPECT_EQ(pixtest::run(cli() + " run --profile " + (dir / "p.ini") + " 2>&1", &out), 0);
    EXPECT_NE(out.find("0 file(s) found"), std::string::npos) << out;
}

TEST(Cli, WatchEndsOnSigterm) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    // The interval counts minutes, as the "next run in 5 minute(s)" line shows.
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "empty") + "\"\r\ninterval=\"5\"\r\n");
    pixtest::BackgroundProcess watch(cli() + " watch --profile " + (dir / "p.ini") + " 2>&1");
    // Waiting for this line means the first run is over and the watch is idle when SIGTERM
    // arrives. The signal must end the watch with status 0.
    ASSERT_TRUE(watch.waitForLine("next run in 5 minute(s)")) << watch.output();
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.finish(), 0) << watch.output();
}

namespace {
using clitest::runSplit;
using clitest::shellQuoted;

// A folder with a file that is written, one that is skipped (too small) and
// one that fails, and a profile converting it to PNG.
struct MixedFolder {
    // dir is declared before profile, so it is constructed first; profile's initializer reads
    // dir's path.
    TempDir dir;
    std::string profile = dir / "p.ini";
    MixedFolder() {
        std::filesystem::create_directories(dir / "in");
        makeJpeg(dir / "in/good.jpg", 40, 30);
        makeJpeg(dir / "in/tiny.jpg", 2, 2);
        pixtest::writeFile(dir / "in/broken.jpg", std::string("not a jpeg"));
        // writeProfile adds the CRLF line ends that other tests spell out in raw strings.
        clitest::writeProfile(profile, {"directory=\"" + (dir / "in") + "\"", "savein=\"" + (dir / "out/") + "\"",
                                        "imageformat=\"png\""});
    }
    // Only the profile path is shell-quoted; options are pasted as given so one string can carry
    // several words.
    std::string run(const std::string& options) const {
        return cli() + " run --profile " + shellQuoted(profile) + " " + options;
    }
};
}  // namespace

// Four profiles that cannot be read: a missing file, a folder, a path under a regular file, and a
// dangling symlink. Each --profile form must exit 2, name the path on stderr and print nothing on
// stdout.
TEST(Cli, AnExplicitProfileThatCannotBeReadIsAnErrorNamingIt) {
    TempDir dir;
    std::filesystem::create_directories(dir / "a folder.ini");
    pixtest::writeFile(dir / "plain", "x");
    // Nothing may run instead: a default.ini-less program folder would be scanned.
    for (const std::string& profile :
         {dir / "missing.ini", dir / "a folder.ini", dir / "plain/under-a-file.ini", dir / "dangling.ini"}) {
        // The symlink points at a name that is never created, so it stays dangling.
        if (profile == dir / "dangling.ini") std::filesystem::create_symlink(dir / "nowhere", profile);
        for (const std::string& form : {"--profile " + shellQuoted(profile), "--profile=" + shellQuoted(profile)}) {
            const clitest::Outcome o = runSplit(cli() + " run " + form);
            EXPECT_EQ(o.status, 2) << form;
            EXPECT_NE(o.err.find(profile), std::string::npos) << o.err;
            EXPECT_EQ(o.out, "") << form;
        }
    }
    // An empty value and a missing value are usage errors, and watch checks its profile the same
    // way run does.
    EXPECT_EQ(runSplit(cli() + " run --profile=").status, 2);
    EXPECT_EQ(runSplit(cli() + " run --profile").status, 2);
    EXPECT_EQ(runSplit(cli() + " watch --profile " + shellQuoted(dir / "missing.ini")).status, 2);
}

TEST(Cli, ProfileWithEqualsSignRunsTheSameAsWithASpace) {
    MixedFolder f;
    // With broken.jpg gone both runs exit 0 and write only good.png; tiny.jpg is skipped.
    std::filesystem::remove(f.dir / "in/broken.jpg");
    const clitest::Outcome spaced = runSplit(cli() + " run --profile " + shellQuoted(f.profile));
    const auto first = clitest::folderBytes(f.dir / "out");
    // Clearing out/ makes the second run write into an empty folder, so the two snapshots compare
    // whole runs.
    std::filesystem::remove_all(f.dir / "out");
    const clitest::Outcome joined = runSplit(cli() + " run --profile=" + shellQuoted(f.profile));
    EXPECT_EQ(spaced.status, 0);
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(clitest::folderBytes(f.dir / "out"), first);
    // The same lines but for the time the run took.
    const std::regex time(R"(; \d+\.\d\d s)");
    // Only the timing differs, e.g. "; 0.12 s", which the regex removes.
    EXPECT_EQ(std::regex_replace(spaced.out, time, ""), std::regex_replace(joined.out, time, ""));
}

TEST(Cli, FileLinesAndSummaryGoToStandardOutputErrorsToStandardError) {
    MixedFolder f;
    // --keep-going lets the run carry on past broken.jpg, so all three files are reported. One
    // failure still gives status 1.
    const clitest::Outcome o = runSplit(f.run("--keep-going --jobs 2"));
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find((f.dir / "in/good.jpg") + " -> " + (f.dir / "out/good.png")), std::string::npos) << o.out;
    EXPECT_NE(o.out.find((f.dir / "in/tiny.jpg") + ": skipped"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("3 file(s) found, 1 written, 1 skipped, 1 failed"), std::string::npos) << o.out;
    // stdout holds no error text: the failure shows there only as a count in the summary.
    EXPECT_EQ(o.out.find("error"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find((f.dir / "in/broken.jpg") + ": error: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("1 file(s) failed"), std::string::npos) << o.err;
    // The closing count names no file: the last file reported did not fail.
    EXPECT_EQ(o.err.find("good.jpg"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("tiny.jpg"), std::string::npos) << o.err;

    // Without keep-going the failure ends the run; the summary still comes.
    const clitest::Outcome ended = runSplit(f.run("--jobs 2"));
    // Status is still 1, and the summary on stdout gives "ended by an error" as the reason the run
    // stopped.
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find((f.dir / "in/broken.jpg") + ": error: "), std::string::npos) << ended.err;
    EXPECT_NE(ended.out.find("ended by an error"), std::string::npos) << ended.out;
}

TEST(Cli, QuietPrintsOnlyErrors) {
    MixedFolder f;
    // --quiet drops file lines and the summary from stdout. A skip is not an error, so tiny.jpg is
    // absent from stderr too.
    const clitest::Outcome failing = runSplit(f.run("--quiet --keep-going"));
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(failing.out, "");
    EXPECT_NE(failing.err.find("broken.jpg"), std::string::npos) << failing.err;
    EXPECT_EQ(failing.err.find("tiny.jpg"), std::string::npos) << failing.err;
    std::filesystem::remove(f.dir / "in/broken.jpg");
    // With no failure, a quiet run prints nothing at all but still writes its output.
    const clitest::Outcome clean = runSplit(f.run("--quiet"));
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");
    EXPECT_TRUE(pixtest::exists(f.dir / "out/good.png"));
    // --quiet and --json together are refused as a usage error.
    EXPECT_EQ(runSplit(f.run("--quiet --json")).status, 2);
}

TEST(Cli, JsonPrintsOneObjectPerFileAndOneSummary) {
    MixedFolder f;
    // A name that needs escaping in JSON and would break a line of text.
    const std::string odd = f.dir / "in/say \"hi\" \\ tab\there\nnew line é.jpg";
    // A 30 x 20 image is large enough to be written, so two files are written in all.
    makeJpeg(odd, 30, 20);
    const clitest::Outcome o = runSplit(f.run("--json --keep-going --jobs 3"));
    EXPECT_EQ(o.status, 1);
    // jsonFields prints "name missing" for a field an object lacks, so "summary missing" marks a
    // per-file object.
    const std::string fields = clitest::jsonFields(
        o.out, {"input", "output", "inputBytes", "outputBytes", "road", "status", "message", "summary"});
    std::vector<std::string> lines;
    // Splitting relies on every line ending in a newline, as Python's print gives.
    for (size_t at = 0; at < fields.size();) {
        const size_t end = fields.find('\n', at);
        lines.push_back(fields.substr(at, end - at));
        at = end + 1;
    }
    // ASSERT stops here, so lines[4] below is never read past the end.
    ASSERT_EQ(lines.size(), 5u) << o.out;  // four files, one summary
    size_t written = 0, skipped = 0, failed = 0;
    for (size_t i = 0; i < 4; ++i) {
        const std::string& l = lines[i];
        EXPECT_NE(l.find("summary missing"), std::string::npos) << l;
        if (l.find("status=\"written\"") != std::string::npos) {
            ++written;
            EXPECT_NE(l.find("road=\"encoded\""), std::string::npos) << l;
            EXPECT_EQ(l.find("outputBytes=null"), std::string::npos) << l;
            EXPECT_EQ(l.find("inputBytes=null"), std::string::npos) << l;
        } else if (l.find("status=\"skipped\"") != std::string::npos) {
            ++skipped;
            EXPECT_NE(l.find("input=\"" + (f.dir.path() + "in/tiny.jpg") + "\""), std::string::npos) << l;
            // A skip message begins with the image's size, e.g. "image of 2 x 2".
            EXPECT_NE(l.find("message=\"image of 2 x 2"), std::string::npos) << l;
        } else if (l.find("status=\"failed\"") != std::string::npos) {
            ++failed;
            EXPECT_NE(l.find("input=\"" + (f.dir.path() + "in/broken.jpg") + "\""), std::string::npos) << l;
            EXPECT_NE(l.find("output=null"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(skipped, 1u);
    EXPECT_EQ(failed, 1u);
    // The summary object carries none of the per-file fields, only summary=true.
    EXPECT_EQ(lines[4], "input missing\toutput missing\tinputBytes missing\toutputBytes missing\troad missing\t"
                        "status missing\tmessage missing\tsummary=true");
    // The odd name comes back whole from a JSON parser.
    EXPECT_NE(fields.find("input=\"" + (f.dir.path() + "in/say \\\"hi\\\" \\\\ tab\\there\\nnew line \\u00e9.jpg\"")),
              std::string::npos)
        << fields;
    // The output keeps the whole odd name; only the extension changes to png.
    EXPECT_TRUE(pixtest::exists(f.dir.path() + "out/say \"hi\" \\ tab\there\nnew line é.png"));

    // A failure that ends the run: the failing file still has its object, then the summary.
    std::filesystem::remove(odd);
    // One job and no --keep-going: the run stops at broken.jpg. Its object must still appear, and
    // the summary must end with failed=1 and the ending text.
    const clitest::Outcome ended = runSplit(f.run("--json --jobs 1"));
    EXPECT_EQ(ended.status, 1);
    const std::string endedFields =
        clitest::jsonFields(ended.out, {"input", "status", "summary", "failed", "ending"});
    const std::string broken = "input=\"" + (f.dir / "in/broken.jpg") + "\"\tstatus=\"failed\"";
    EXPECT_NE(endedFields.find(broken), std::string::npos) << endedFields;
    EXPECT_NE(endedFields.find("summary=true\tfailed=1\tending=\"ended by an error\"\n"), std::string::npos)
        << endedFields;
    // Every line parses as a JSON object even though the run was cut short.
    EXPECT_EQ(endedFields.find("INVALID"), std::string::npos) << endedFields;
}

// File names in another encoding than UTF-8 (or in none): every --json line
// is strict UTF-8, and a byte that is not UTF-8 comes back exactly from its
// "\udcXX" escape, as Python's surrogateescape reads it.
TEST(Cli, JsonIsUtf8AndGivesBackNamesThatAreNot) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    // Each name carries the kind of byte sequence its label gives.
    const std::vector<std::string> names = {
        "latin-1 caf\xe9.jpg",         "byte \xff.jpg",           "cut \xc3.jpg",
        "surrogate \xed\xa0\x80.jpg",  "overlong \xc0\xaf.jpg",   "beyond \xf4\x90\x80\x80.jpg",
        "valid \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e.jpg",
    };
    for (const std::string& name : names) makeJpeg(dir / "in/" + name, 24, 16);
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                          "\"\r\ngrayscale\r\n");
    // The profile sets no imageformat, so each output keeps its input's name, as the expected
    // pairs below assume.
    const clitest::Outcome o = runSplit(cli() + " run --json --profile " + (dir / "p.ini"));
    ASSERT_EQ(o.status, 0) << o.err;
    // Written to a file so Python reads the raw bytes in binary mode and decodes them strictly
    // itself.
    pixtest::writeFile(dir / "lines", o.out);
    // Strict UTF-8 first, then JSON; the names back to bytes, in hex.
    pixtest::writeFile(dir / "names.py",
                       std::string("import json,sys\n"
                                   "for line in open(sys.argv[1], 'rb').read().splitlines():\n"
                                   "    try:\n"
                                   "        o = json.loads(line.decode('utf-8', 'strict'))\n"
                                   "    except ValueError:\n"
                                   "        print('INVALID'); continue\n"
                                   "    if 'input' in o:\n"
                                   "        b = lambda k: o[k].encode('utf-8', 'surrogateescape').hex()\n"
                                   "        print(b('input') + ' ' + b('output'))\n"));
    std::string decoded;
    ASSERT_EQ(pixtest::run("python3 " + (dir / "names.py") + " " + (dir / "lines"), &decoded), 0);
    // Two lowercase hex digits per byte, the same form Python's bytes.hex() gives, so both sides
    // compare as text.
    const auto hex = [](const std::string& bytes) {
        std::string h;
        char buf[3];
        for (unsigned char c : bytes) std::snprintf(buf, sizeof buf, "%02x", c), h += buf;
        return h;
    };
    // Multisets, because the order of the JSON lines is not fixed while repeated pairs must still
    // count.
    std::multiset<std::string> expected, got;
    for (const std::string& name : names) expected.insert(hex(dir / "in/" + name) + " " + hex(dir / "out/" + name));
    std::istringstream lines(decoded);
    for (std::string line; std::getline(lines, line);) got.insert(line);
    EXPECT_EQ(got, expected) << o.out;
    // The escape of one byte as it stands in the line.
    EXPECT_NE(o.out.find("byte \\udcff.jpg"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("valid \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e.jpg"), std::string::npos) << o.out;
}

// With deleteoriginal a taken output name becomes "name (2).ext": the line
// and the JSON object name the file that was written.
TEST(Cli, ATakenOutputNameShowsInTheLineAndTheJson) {
    // The same check twice: once for the text lines and once for --json.
    for (const char* style : {"", "--json"}) {
        SCOPED_TRACE(style);
        TempDir dir;
        std::filesystem::create_directories(dir / "in");
        std::filesystem::create_directories(dir / "out");
        makeJpeg(dir / "in/a.jpg", 30, 20);
        // A file already holds the output name, and its content "mine" must come through
        // untouched.
        pixtest::writeFile(dir / "out/a.jpg", std::string("mine"));
        pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "in") + "\"\r\nsavein=\"" + (dir / "out/") +
                                              "\"\r\ngrayscale\r\ndeleteoriginal\r\n");
        const clitest::Outcome o = runSplit(cli() + " run " + style + " --profile " + (dir / "p.ini"));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(pixtest::readText(dir / "out/a.jpg"), "mine");
        EXPECT_TRUE(pixtest::exists(dir / "out/a (2).jpg"));
        // An empty style string means the plain-text form.
        if (*style)
            EXPECT_NE(clitest::jsonFields(o.out, {"output"}).find("output=\"" + (dir / "out/a (2).jpg") + "\""),
                      std::string::npos)
                << o.out;
        else
            EXPECT_NE(o.out.find("1/1 " + (dir / "in/a.jpg") + " -> " + (dir / "out/a (2).jpg") + " ("),
                      std::string::npos)
                << o.out;
    }
}

TEST(Cli, HelpDocumentsEveryCommandAndOption) {
    std::string help;
    EXPECT_EQ(pixtest::run(cli() + " --help", &help), 0);
    // The source root lies two levels above the test data folder.
    std::string srcRoot = std::string(PIXMARSH_TEST_DATA) + "/../../";
    const std::string man = pixtest::readText(srcRoot + "packaging/man/pixmarsh-cli.1.in");
    const std::string completion = pixtest::readText(srcRoot + "packaging/completion/pixmarsh-cli");
    const std::string readme = pixtest::readText(srcRoot + "README.md");
    // The commands, and every option the help text names.
    std::vector<std::string> words{"run", "watch", "init"};
    // The regex catches every option spelled in the help text, with a trailing "=" kept where the
    // help joins a value to it.
    const std::regex option("--[a-z][a-z-]*=?");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        words.push_back(it->str());
    // More than fifteen words, so a regex that matched nothing cannot let the loop pass with
    // nothing checked.
    EXPECT_GT(words.size(), 15u) << help;
    for (const std::string& word : words) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
        std::string manWord;  // roff writes a minus as \-
        // For example, --jobs becomes \-\-jobs.
        for (char c : word) manWord += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(manWord), std::string::npos) << "manual page: " << word;
        EXPECT_NE(completion.find(word), std::string::npos) << "completion: " << word;
        EXPECT_NE(readme.find(word), std::string::npos) << "README: " << word;
    }
    // Each option the help names is one the command line takes.
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    pixtest::writeFile(dir / "p.ini", "directory=\"" + (dir / "empty") + "\"\r\n");
    pixtest::writeFile(dir / "list", "");
    const std::string p = " --profile " + (dir / "p.ini");
    // Each accepted option must exit 0 on an empty folder; --files reads an empty list.
    for (const std::string& options : std::vector<std::string>{"--jobs 2", "--keep-going", "--once", "--files " + (dir / "list"),
                                      "--files " + (dir / "list") + " --null", "--shard 1/2", "--quiet", "--json",
                                      "--set quality=80", "--set=negative=true"})
        EXPECT_EQ(pixtest::run(cli() + " run" + p + " " + options + " >/dev/null 2>&1"), 0) << options;
    // Each of these is refused with status 2, among them --null without --files, a misspelled key
    // and a boolean given as yes.
    for (const std::string bad : {"--jobs 0", "--jobs x", "--shard 2/2", "--shard 1", "--null", "--quiet --json",
                                  "--keep-going=yes", "--profile", "--set", "--set quality", "--set widht=5",
                                  "--set negative=yes"})
        EXPECT_EQ(pixtest::run(cli() + " run" + p + " " + bad + " >/dev/null 2>&1"), 2) << bad;
}

TEST(Cli, WatchPrintsATimestampedLinePerRunAndChecksTheInterval) {
    TempDir dir;
    std::filesystem::create_directories(dir / "empty");
    // Out of range, not a number, empty, negative, fractional, or followed by a space: each must
    // exit 2. The message quotes the value and states the range 1 to 86400.
    for (const std::string value : {"0", "86401", "x", "", "-5", "1.5", "2 "}) {
        clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "empty") + "\"", "interval=\"" + value + "\""});
        const clitest::Outcome o = runSplit(cli() + " watch --profile " + (dir / "p.ini"));
        EXPECT_EQ(o.status, 2) << value;
        EXPECT_NE(o.err.find("interval \"" + value + "\""), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("1 to 86400"), std::string::npos) << o.err;
    }
    clitest::writeProfile(dir / "p.ini", {"directory=\"" + (dir / "empty") + "\"", "interval=\"86400\""});
    // Each watch is stopped once its first run has ended: the next is a day away.
    pixtest::BackgroundProcess watch(cli() + " watch --profile " + (dir / "p.ini"));
    ASSERT_TRUE(watch.waitForLine("run ended")) << watch.output();
    watch.signal(SIGINT);
    EXPECT_EQ(watch.finish(), 0);
    // Each line carries a timestamp of the form YYYY-MM-DD HH:MM:SS; exactly one start and one end
    // must appear.
    const std::regex started(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d run starts$)");
    const std::regex ended(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d run ended \(ok\); next run in 86400 minute\(s\)$)");
    std::istringstream lines(watch.output());
    std::string line;
    int starts = 0, ends = 0;
    while (std::getline(lines, line)) {
        starts += std::regex_match(line, started);
        ends += std::regex_match(line, ended);
    }
    EXPECT_EQ(starts, 1) << watch.output();
    EXPECT_EQ(ends, 1) << watch.output();

    // With --json the watch's own lines are JSON objects too.
    pixtest::BackgroundProcess json(cli() + " watch --json --profile " + (dir / "p.ini"));
    // The quotes in the pattern match the JSON-encoded value rather than plain text.
    ASSERT_TRUE(json.waitForLine("\"run ended\"")) << json.output();
    json.signal(SIGTERM);
    EXPECT_EQ(json.finish(), 0);
    const std::string fields = clitest::jsonFields(json.output(), {"watch", "summary"});
    // In order: the watch's start object, the run's summary, then the watch's end object.
    EXPECT_EQ(fields, "watch=\"run starts\"\tsummary missing\nwatch missing\tsummary=true\n"
                      "watch=\"run ended\"\tsummary missing\n")
        << json.output();
}
