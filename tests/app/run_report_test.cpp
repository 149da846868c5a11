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

TEST(RunReport, SizesAsAPersonReadsThem) {
    const struct {
        int64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},           {999, "999 B"},           {1000, "1.0 kB"},         {1049, "1.0 kB"},
        {1050, "1.1 kB"},     {15'200'000, "15.2 MB"},  {999'949, "999.9 kB"},    {999'950, "1.0 MB"},
        {1'234'567'890, "1.2 GB"}, {5'000'000'000'000, "5.0 TB"},
    };
    for (const auto& s : sizes) EXPECT_EQ(readableSize(s.bytes).toStdString(), s.text) << s.bytes;

    RunReport report;
    EXPECT_EQ(report.sizesText().toStdString(), "");  // nothing written
    report.written = 15;
    report.bytesIn = 15'200'000;
    report.bytesOut = 1'200'000;
    EXPECT_EQ(report.sizesText().toStdString(), "15.2 MB \u2192 1.2 MB (\u221292 %)");
    report.bytesOut = 16'416'000;
    EXPECT_EQ(report.sizesText().toStdString(), "15.2 MB \u2192 16.4 MB (+8 %)");
    report.bytesOut = report.bytesIn;
    EXPECT_EQ(report.sizesText().toStdString(), "15.2 MB \u2192 15.2 MB (0 %)");
}

// The result box's text: every failed file once with its cause, the files
// not tried and what goes on past them, from the run's own result.
TEST(RunReport, ResultTextTellsEverything) {
    FileOutcome written = outcome("/in/a.jpg", FileStatus::Written, "/out/a.jpg");
    written.inputBytes = 2'500'000;
    written.outputBytes = 500'000;
    RunResult ended = resultOf({written, outcome("/in/bad.jpg", FileStatus::Failed, "", "Cannot open file /in/bad.jpg"),
                                outcome("/in/c.jpg", FileStatus::NotTried), outcome("/in/d.jpg", FileStatus::NotTried)});
    ended.endingFailure = 1;
    RunReport report = runReportOf(RunKind::TestNow, ended);
    EXPECT_EQ(report.notTried, 2u);
    EXPECT_EQ(report.resultText().toStdString(),
              "4 files: 1 written, 0 skipped, 1 failed.\n"
              "Sizes: 2.5 MB \u2192 500.0 kB (\u221280 %)\n\n"
              "Failed:\n"
              "bad.jpg: Cannot open file /in/bad.jpg\n\n"
              "2 files were not tried: the run ends at a failed file. \"Go On After a Failed File\" goes on past it.");

    // A run that went on: each failed file once (a file listed twice fails
    // once in the box), its path not repeated before the cause.
    const RunResult wentOn = resultOf({outcome("/in/x.jpg", FileStatus::Failed, "", "/in/x.jpg: first cause"),
                                       outcome("/in/y.jpg", FileStatus::Failed, "", "second cause"),
                                       outcome("/in/x.jpg", FileStatus::Failed, "", "/in/x.jpg: first cause")});
    report = runReportOf(RunKind::TestNow, wentOn);
    EXPECT_EQ(report.resultText().toStdString(),
              "3 files: 0 written, 0 skipped, 3 failed.\n\nFailed:\nx.jpg: first cause\ny.jpg: second cause");

    // A stop leaves files untried too, with no word of failures.
    RunResult stopped = resultOf({outcome("/in/a.jpg", FileStatus::Skipped, "", "too small"),
                                  outcome("/in/b.jpg", FileStatus::NotTried)});
    stopped.stoppedEarly = true;
    EXPECT_EQ(runReportOf(RunKind::TestNow, stopped).resultText().toStdString(),
              "Stopped after 1 of 2 files: 0 written, 1 skipped, 0 failed.\n\n1 files were not tried.");
}
