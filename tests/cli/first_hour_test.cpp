// pixmarsh-cli as a newcomer meets it: mistakes told before any file is
// touched, a report that tells everything, init and --set.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_support.h"
#include "engine/run_text.h"
#include "profile/profile_keys.h"
#include "support/test_support.h"

using clitest::runSplit;
using clitest::shellQuoted;
using pixtest::TempDir;
namespace fs = std::filesystem;

namespace {

// The path of the program under test comes from the PIXMARSH_CLI build definition.
std::string cli() { return PIXMARSH_CLI; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// This uses the throwing overload of fs::file_size, so a missing file raises
// std::filesystem::filesystem_error.
int64_t sizeOf(const std::string& path) { return int64_t(fs::file_size(path)); }

// A folder of photos and a profile of the given lines (directory first).
struct Job {
    TempDir dir;
    // dir is declared first, so it exists by the time this initializer reads it.
    std::string profile = dir / "p.ini";
    // Each named input is a 40x30 photo in in/. The default makes two JPEGs.
    explicit Job(const std::vector<std::string>& names = {"a.jpg", "b.jpg"}) {
        fs::create_directories(dir / "in");
        for (const std::string& n : names) clitest::makePhoto(dir / ("in/" + n), 40, 30);
    }
    void write(const std::vector<std::string>& lines) const {
        std::vector<std::string> all = {"directory=\"" + (dir / "in/") + "\""};
        all.insert(all.end(), lines.begin(), lines.end());
        clitest::writeProfile(profile, all);
    }
    // Only the profile path is quoted. The options are appended raw so that callers can pass
    // several flags.
    clitest::Outcome run(const std::string& options = "") const {
        return runSplit(cli() + " run --profile " + shellQuoted(profile) + " " + options);
    }
};

}  // namespace

TEST(CliFirstHour, ANumberTheRunReadsStopsItBeforeAnyFile) {
    Job job;
    // This snapshot of the inputs shows at the end that the refused runs changed none of them.
    const auto photos = clitest::folderBytes(job.dir / "in");
    job.write({"savein=\"" + (job.dir / "out/") + "\"", "quality=\"high\""});
    // Both run and watch must refuse the bad value before starting. Each must exit 2, name the
    // file and line, say that no file was touched, and create no out/.
    for (const std::string& command : {std::string("run"), std::string("watch")}) {
        const clitest::Outcome o = runSplit(cli() + " " + command + " --profile " + shellQuoted(job.profile));
        EXPECT_EQ(o.status, 2) << command;
        EXPECT_TRUE(contains(o.err, job.profile + ":3: quality: 'high' is not a valid integer value\n")) << o.err;
        EXPECT_TRUE(contains(o.err, "no file was touched")) << o.err;
        EXPECT_FALSE(fs::exists(job.dir / "out")) << command;
    }
    // The same from the command line: the setting is named as its origin.
    job.write({"savein=\"" + (job.dir / "out/") + "\""});
    // Only the first --set is bad. Its error names "--set:" where a profile error would name
    // file:line, and the run stops before creating out/.
    const clitest::Outcome set = job.run("--set quality=high --set suffix=_s");
    EXPECT_EQ(set.status, 2);
    EXPECT_TRUE(contains(set.err, "--set: quality: 'high' is not a valid integer value\n")) << set.err;
    EXPECT_FALSE(fs::exists(job.dir / "out"));
    EXPECT_EQ(clitest::folderBytes(job.dir / "in"), photos);
}

TEST(CliFirstHour, WarningsNameFileAndLineAndTheRunStaysAsItWas) {
    Job job;
    // This baseline run with a clean profile must print nothing on standard error.
    job.write({"savein=\"" + (job.dir / "clean/") + "\"", "grayscale"});
    const clitest::Outcome clean = job.run();
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    job.write({"savein=\"" + (job.dir / "warned/") + "\"", "grayscale", "widht=\"5\"", "imageformat=\"jxl\"",
               "textsize=\"big\"", " quality=\"5\"", "grayscale"});
    const clitest::Outcome warned = job.run();
    EXPECT_EQ(warned.status, 0) << warned.err;
    const std::string p = job.profile;
    // The format warning is checked in two pieces, so whatever it lists inside the parentheses is
    // left unchecked.
    for (const std::string& w : {p + ":4: unknown key 'widht', ignored; did you mean 'width'?",
                                 p + ":5: imageformat: 'jxl' is not a value it takes (",
                                 std::string("); the output keeps the input's format"),
                                 p + ":6: textsize: 'big' is not a valid integer value; harmless",
                                 p + ":7: the line begins with a space, so no key reads it",
                                 p + ":8: a second line for 'grayscale', ignored: the line at " + p + ":3 sets it"})
        EXPECT_TRUE(contains(warned.err, w)) << w << "\n" << warned.err;
    // The ignored lines must leave the outputs byte for byte as in the clean run.
    EXPECT_EQ(clitest::folderBytes(job.dir / "warned"), clitest::folderBytes(job.dir / "clean"));
    // --quiet keeps only errors.
    EXPECT_EQ(job.run("--quiet").err, "");
}

// A profile naming a missing folder ends with status 1, unlike the status 2 of profile errors, and
// the error names the path.
TEST(CliFirstHour, AFolderToScanThatIsNotThereIsAnError) {
    Job job;
    clitest::writeProfile(job.profile, {"directory=\"" + (job.dir / "photos/") + "\""});
    const clitest::Outcome o = job.run();
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(contains(o.err, "error: the folder to scan is not there: " + (job.dir / "photos/"))) << o.err;
}

TEST(CliFirstHour, NoProfileAnywhereTellsHowToMakeOneAndInitMakesIt) {
    TempDir dir;
    // The program in a folder of its own, with photos beside it: without a
    // profile they were once scanned and converted in place.
    fs::create_directories(dir / "bin");
    fs::copy_file(PIXMARSH_CLI, dir / "bin/pixmarsh-cli");
    clitest::makePhoto(dir / "bin/photo.jpg", 40, 30);
    const auto before = clitest::folderBytes(dir / "bin");
    // HOME and the XDG folders point into the temporary folder, so no real user profile is found,
    // and the default profile path lies under cfg/pixmarsh.
    const std::string env = "HOME=" + shellQuoted(dir / "home") + " XDG_CONFIG_HOME=" + shellQuoted(dir / "cfg") +
                            " XDG_STATE_HOME=" + shellQuoted(dir / "state") + " ";
    const std::string program = env + shellQuoted(dir / "bin/pixmarsh-cli");
    // With no profile, run and watch must both exit 2 with nothing on standard output. The message
    // must name the default profile path and the init command.
    for (const char* command : {" run", " watch"}) {
        const clitest::Outcome none = runSplit(program + command);
        EXPECT_EQ(none.status, 2) << command;
        EXPECT_TRUE(contains(none.err, "no profile to run")) << none.err;
        EXPECT_TRUE(contains(none.err, dir / "cfg/pixmarsh/default.ini")) << none.err;
        EXPECT_TRUE(contains(none.err, "pixmarsh-cli init")) << none.err;
        EXPECT_EQ(none.out, "");
    }
    // bin/ is unchanged, so the photo beside the program was not converted.
    EXPECT_EQ(clitest::folderBytes(dir / "bin"), before);

    // init writes the default profile, then never replaces it.
    const clitest::Outcome made = runSplit(program + " init");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(contains(made.out, dir / "cfg/pixmarsh/default.ini")) << made.out;
    const std::string written = pixtest::readText(dir / "cfg/pixmarsh/default.ini");
    // The written default must hold every known key as a commented line after a CRLF.
    for (const pix::KeySpec& entry : pix::profileKeys())
        EXPECT_TRUE(contains(written, "\r\n#" + std::string(entry.name))) << entry.name;
    // The second init finds this user content and must exit 1 with "already there", leaving the
    // content byte for byte.
    pixtest::writeFile(dir / "cfg/pixmarsh/default.ini", std::string("quality=\"90\"\r\n"));
    const clitest::Outcome again = runSplit(program + " init");
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(contains(again.err, "already there")) << again.err;
    EXPECT_EQ(pixtest::readText(dir / "cfg/pixmarsh/default.ini"), "quality=\"90\"\r\n");

    // The quick start: init with the folder and the output, then run.
    fs::create_directories(dir / "photos");
    clitest::makePhoto(dir / "photos/p.jpg", 40, 30);
    const std::string mine = dir / "mine.ini";
    // init with a path and --set values writes them into the new profile. The run that follows
    // converts photos/p.jpg into converted/.
    EXPECT_EQ(runSplit(program + " init " + shellQuoted(mine) + " --set directory=" + shellQuoted(dir / "photos/") +
                       " --set savein=" + shellQuoted(dir / "converted/"))
                  .status,
              0);
    const clitest::Outcome ran = runSplit(program + " run --profile " + shellQuoted(mine));
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");  // nothing in init's profile to warn about
    EXPECT_TRUE(fs::exists(dir / "converted/p.jpg")) << ran.out;
    // An unknown key in --set makes init fail with status 2, as it does for run.
    EXPECT_EQ(runSplit(program + " init " + shellQuoted(dir / "x.ini") + " --set widht=5").status, 2);
}

TEST(CliFirstHour, OneWarningBeforeARunThatReplacesItsOriginals) {
    // b.jpg is made first, yet the warning must name a.jpg.
    Job job({"b.jpg", "a.jpg"});
    // With neither savein nor suffix set, outputs go back over the inputs.
    job.write({"brightness=\"10\""});
    const clitest::Outcome o = job.run();
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string warning = "warning: this run writes its outputs over their originals (" + (job.dir / "in/a.jpg") +
                                " is replaced by its own output)";
    EXPECT_TRUE(contains(o.err, warning)) << o.err;
    // The first and last "warning:" are at the same place, so there is exactly one warning.
    EXPECT_EQ(o.err.find("warning:"), o.err.rfind("warning:")) << o.err;  // one warning
    // Both replaceoriginals and a suffix must silence the warning.
    job.write({"brightness=\"10\"", "replaceoriginals"});
    EXPECT_EQ(job.run().err, "");
    job.write({"brightness=\"10\"", "suffix=\"_b\""});
    EXPECT_EQ(job.run().err, "");
}

TEST(CliFirstHour, TheReportTellsEverything) {
    // In name order the inputs are a, b, c, d, and b and c cannot be decoded. With one job the run
    // stops at b: a is written, b fails, and c and d are not tried.
    Job job({"d.jpg", "a.jpg"});
    pixtest::writeFile(job.dir / "in/b.jpg", std::string("not a jpeg"));
    pixtest::writeFile(job.dir / "in/c.jpg", std::string("not a jpeg either"));
    job.write({"savein=\"" + (job.dir / "out/") + "\"", "imageformat=\"png\""});

    // Ended by the first failure: files in name order, what was not tried.
    const clitest::Outcome ended = job.run("--jobs 1");
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(contains(ended.out, "1/4 " + (job.dir / "in/a.jpg") + " -> ")) << ended.out;
    EXPECT_TRUE(contains(ended.err, "2/4 " + (job.dir / "in/b.jpg") + ": error: ")) << ended.err;
    EXPECT_TRUE(contains(ended.out, "4 file(s) found, 1 written, 0 skipped, 1 failed, 2 not tried; ")) << ended.out;
    EXPECT_TRUE(contains(ended.out, "ended by an error; 2 file(s) not tried: --keep-going goes on past a failed file"))
        << ended.out;
    EXPECT_TRUE(contains(ended.err, "error: 1 file(s) failed:\n  " + (job.dir / "in/b.jpg") + ": ")) << ended.err;
    // Only three fields are kept, so the summary line reduces to these tab-separated values.
    const std::string json = clitest::jsonFields(job.run("--jobs 1 --json").out, {"summary", "notTried", "ending"});
    EXPECT_TRUE(contains(json, "summary=true\tnotTried=2\tending=\"ended by an error\"")) << json;

    // Going on: every failed file once with its cause; sizes as read.
    fs::remove_all(job.dir / "out");
    // With --keep-going all four are tried: a and d are written, b and c fail, and the status is
    // still 1.
    const clitest::Outcome all = job.run("--keep-going --jobs 2");
    EXPECT_EQ(all.status, 1);
    // The failure list is taken from its header onwards. Finding b.jpg at the same place from both
    // ends means it is listed once.
    const std::string list = all.err.substr(all.err.find("error: 2 file(s) failed:\n"));
    EXPECT_EQ(list.find(job.dir / "in/b.jpg"), list.rfind(job.dir / "in/b.jpg")) << list;
    EXPECT_TRUE(contains(list, "\n  " + (job.dir / "in/b.jpg") + ": ")) << list;
    EXPECT_TRUE(contains(list, "\n  " + (job.dir / "in/c.jpg") + ": ")) << list;
    // The input and output sizes are summed as read from disk, so the summary's size change can be
    // checked against pix::sizeChangeText.
    int64_t in = 0, out = 0;
    for (const char* name : {"a", "d"}) {
        const std::string input = job.dir / ("in/" + std::string(name) + ".jpg");
        const std::string output = job.dir / ("out/" + std::string(name) + ".png");
        in += sizeOf(input);
        out += sizeOf(output);
        // Each written file's line must show both sizes, the percent change and "encoded", all
        // formatted by the engine's own text helpers.
        EXPECT_TRUE(contains(all.out, input + " -> " + output + " (" + pix::sizeText(sizeOf(input)) + " \u2192 " +
                                          pix::sizeText(sizeOf(output)) + ", " +
                                          pix::changePercentText(sizeOf(input), sizeOf(output)) + ", encoded)"))
            << all.out;
    }
    EXPECT_TRUE(contains(all.out, "4 file(s) found, 2 written, 0 skipped, 2 failed; " + pix::sizeChangeText(in, out)))
        << all.out;
    // a.jpg is reported before d.jpg even with two jobs.
    EXPECT_LT(all.out.find("/in/a.jpg ->"), all.out.find("/in/d.jpg ->"));
}

TEST(CliFirstHour, SetChangesOneRunOnly) {
    Job job({"p.jpg"});
    job.write({"savein=\"" + (job.dir / "out/") + "\"", "suffix=\"_profile\"", "grayscale"});
    const std::string text = pixtest::readText(job.profile);
    // Both forms of --set are used, separate and attached with "="; grayscale=false turns off a
    // flag line.
    EXPECT_EQ(job.run("--set suffix=_set --set=grayscale=false").status, 0);
    EXPECT_TRUE(fs::exists(job.dir / "out/p_set.jpg"));
    // The profile text must be unchanged, and the next plain run must use _profile again.
    EXPECT_EQ(pixtest::readText(job.profile), text);
    EXPECT_EQ(job.run().status, 0);
    EXPECT_TRUE(fs::exists(job.dir / "out/p_profile.jpg"));
    // Without grayscale the output is the input's own bytes (nothing asked of the pixels).
    EXPECT_EQ(clitest::folderBytes(job.dir / "out")["p_set.jpg"], clitest::folderBytes(job.dir / "in")["p.jpg"]);
    // An unknown key given to run with --set must exit 2 and name the key.
    const clitest::Outcome unknown = job.run("--set widht=5");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(contains(unknown.err, "--set names no profile key: 'widht'")) << unknown.err;
}

TEST(CliFirstHour, CompletionOffersEveryKeyToSet) {
    const std::string completion =
        pixtest::readText(std::string(PIXMARSH_TEST_DATA) + "/../../packaging/completion/pixmarsh-cli");
    // Each key must stand as its own word in the completion script, bounded by a space on one side
    // and a space, a newline or a quote on the other.
    for (const pix::KeySpec& entry : pix::profileKeys())
        EXPECT_TRUE(contains(completion, " " + std::string(entry.name) + " ") ||
                    contains(completion, " " + std::string(entry.name) + "\n") ||
                    contains(completion, " " + std::string(entry.name) + "'") ||
                    contains(completion, "'" + std::string(entry.name) + " "))
            << entry.name;
}
