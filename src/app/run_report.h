#pragma once
// What the window tells of a run (its result box, status bar, tray tooltip
// and the run log's closing line), built from the run's result.
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "engine/run_result.h"

namespace pix {

enum class RunKind { Timer, TestNow };

// A failed file and its cause.
struct FailedFile {
    QString file, cause;
};

struct RunReport {
    RunKind kind = RunKind::Timer;
    size_t files = 0;  // files the scan found, those left out as already processed included
    size_t written = 0, skipped = 0, failed = 0;
    size_t finished = 0;   // files the run itself finished (written, skipped or failed)
    bool stopped = false;  // Stop Run ended it before its last file
    QString error;         // why the run ended in failure; empty when it did not
    QString failedFile;    // the file of that failure, when one is known
    QString outputFolder;  // the folder holding every written output
    QList<FailedFile> failures;  // every failed file once, in job order
    size_t notTried = 0;         // files left when a failure or a stop ended the run
    int64_t bytesIn = 0, bytesOut = 0;  // of the files written

    bool ok() const { return error.isEmpty(); }
    // "3 written, 1 skipped, 0 failed"
    QString countsText() const;
    // "photo.jpg: Cannot open file ..." (the file's name, then the cause)
    QString failureText() const;
    // "15.2 MB → 1.2 MB (−92 %)"; empty when nothing was written
    QString sizesText() const;
    // What Test Now's result box tells: the counts, the sizes, every failed
    // file with its cause, and the files the run did not try.
    QString resultText() const;
};

// A size as a person reads it, in decimal units: "950 B", "15.2 MB".
QString readableSize(int64_t bytes);

// The report of a run that returned its result.
RunReport runReportOf(RunKind kind, const RunResult& result);
// The report of a run that could not start.
RunReport runReportOfError(RunKind kind, const QString& error);

// The run log's closing line of a run.
std::string runEndLogLine(const RunReport& report);

}  // namespace pix
