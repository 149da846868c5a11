// The window's account of a run, built from the run's result: the counts,
// the failure it names, the outputs' folder and the run log's closing line.
#include "app/run_report.h"

#include <gtest/gtest.h>

using namespace pix;

namespace {

FileOutcome outcome(const std::string& input, FileStatus status, const std::string& output = "",
                    const std::string& message = "") {
    FileOutcome f;
    f.input = input;
    f.status = status;
    f.output = output;
    f.message = message;
    return f;
}

RunResult resultOf(std::vector<FileOutcome> files, size_t alreadyProcessed = 0) {
    RunResult r;
    r.files = std::move(files);
    r.totals.files = r.files.size();
    r.totals.alreadyProcessed = alreadyProcessed;
    for (size_t i = 0; i < r.files.size(); ++i) r.count(i);
    return r;
}

}  // namespace

TEST(RunReport, CountsAndOutputFolder) {
    RunResult r = resultOf({outcome("/in/a.jpg", FileStatus::Written, "/out/2024/a.jpg"),
                            outcome("/in/b.jpg", FileStatus::Skipped, "", "too small"),
                            outcome("/in/c.jpg", FileStatus::Written, "/out/2023/c.jpg"),
                            outcome("/in/d.jpg", FileStatus::NotWritten, "/elsewhere/d.xyz")},
                           2);
    const RunReport report = runReportOf(RunKind::TestNow, r);
    EXPECT_EQ(report.kind, RunKind::TestNow);
    EXPECT_EQ(report.files, 6u);    // those left out as already processed included
    EXPECT_EQ(report.skipped, 4u);  // and counted as skipped
    EXPECT_EQ(report.written, 2u);
    EXPECT_EQ(report.finished, 4u);
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.outputFolder.toStdString(), "/out/");
    EXPECT_EQ(runEndLogLine(report), "run ended, 6 files: 2 written, 4 skipped, 0 failed");

    r.stoppedEarly = true;
    r.files.push_back(outcome("/in/e.jpg", FileStatus::NotTried));
    r.totals.files = 5;
    EXPECT_EQ(runEndLogLine(runReportOf(RunKind::Timer, r)), "run stopped after 4 of 7 files: 2 written, 4 skipped, 0 failed");
}

TEST(RunReport, TheFailureItNames) {
    // A failure that ended the run: its own message, against its file.
    RunResult ended = resultOf({outcome("/in/a.jpg", FileStatus::Written, "/in/a_s.jpg"),
                                outcome("/in/bad.jpg", FileStatus::Failed, "", "Cannot open file /in/bad.jpg"),
                                outcome("/in/c.jpg", FileStatus::NotTried)});
    ended.endingFailure = 1;
    RunReport report = runReportOf(RunKind::Timer, ended);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.failureText().toStdString(), "bad.jpg: Cannot open file /in/bad.jpg");
    EXPECT_EQ(runEndLogLine(report),
              "run ended, 3 files: 1 written, 0 skipped, 1 failed; failed: bad.jpg: Cannot open file /in/bad.jpg");

    // Failures in a run that went on: their count and the first, against its file.
    const RunResult wentOn = resultOf({outcome("/in/x.jpg", FileStatus::Failed, "", "first cause"),
                                       outcome("/in/y.jpg", FileStatus::Failed, "", "second cause")});
    report = runReportOf(RunKind::Timer, wentOn);
    EXPECT_EQ(report.failureText().toStdString(), "x.jpg: 2 file(s) failed; the first: first cause");

    // What kept a run from starting names no file.
    report = runReportOfError(RunKind::TestNow, "cannot read the profile");
    EXPECT_EQ(report.failureText().toStdString(), "cannot read the profile");
    EXPECT_EQ(runEndLogLine(report), "run ended, 0 files: 0 written, 0 skipped, 0 failed; failed: cannot read the profile");
}
