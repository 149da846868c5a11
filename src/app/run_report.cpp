#include "app/run_report.h"

#include <QFileInfo>

namespace pix {

namespace {

// The longest folder that holds both a and b ("" when they share none).
std::string commonFolder(const std::string& a, const std::string& b) {
    size_t n = 0, lastSlash = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        if (a[n] == '/') lastSlash = n + 1;
        ++n;
    }
    return a.substr(0, lastSlash);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

QString RunReport::countsText() const {
    return QString("%1 written, %2 skipped, %3 failed").arg(written).arg(skipped).arg(failed);
}

QString RunReport::failureText() const {
    if (ok()) return {};
    return failedFile.isEmpty() ? error : QFileInfo(failedFile).fileName() + ": " + error;
}

RunReport runReportOf(RunKind kind, const RunResult& result) {
    const RunTotals& t = result.totals;
    RunReport report;
    report.kind = kind;
    report.files = t.files + t.alreadyProcessed;
    report.written = t.written;
    report.skipped = t.skipped + t.alreadyProcessed;  // left out before the run
    report.failed = t.failed;
    report.finished = t.written + t.skipped + t.failed;
    report.stopped = result.stoppedEarly;
    if (result.endingFailure) {
        const FileOutcome& failure = result.files.at(*result.endingFailure);
        report.error = QString::fromStdString(failure.message);
        report.failedFile = QString::fromStdString(failure.input);
    } else if (const FileOutcome* first = result.firstFailure()) {
        report.error = QString::fromStdString(failuresText(result));
        report.failedFile = QString::fromStdString(first->input);
    }
    std::string folder;
    bool any = false;
    for (const FileOutcome& f : result.files) {
        if (f.status != FileStatus::Written) continue;
        folder = any ? commonFolder(folder, folderOf(f.output)) : folderOf(f.output);
        any = true;
    }
    report.outputFolder = QString::fromStdString(folder);
    return report;
}

RunReport runReportOfError(RunKind kind, const QString& error) {
    RunReport report;
    report.kind = kind;
    report.error = error;
    return report;
}

std::string runEndLogLine(const RunReport& report) {
    QString end = report.stopped ? QString("run stopped after %1 of %2 files: ").arg(report.finished).arg(report.files)
                                 : QString("run ended, %1 files: ").arg(report.files);
    end += report.countsText();
    if (!report.ok()) end += "; failed: " + report.failureText();
    return end.toStdString();
}

}  // namespace pix
