/*
 * Builds a RunReport from a RunResult and renders its texts for the window and the log.
 * runReportOf copies the totals, lists each failed input once, picks the error and its file, and
 * narrows the output folder over every written file. The RunReport methods format those fields
 * into translated texts. runEndLogLine formats the same counts from the untranslated kCounts
 * source, so the log stays in one language.
 */
#include "app/run_report.h"

#include <QCoreApplication>

#include <QFileInfo>
#include <QSet>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace pix {

namespace {

// The longest folder that holds both a and b ("" when they share none).
std::string commonFolder(const std::string& a, const std::string& b) {
    // lastSlash is the length of the shared prefix through its last '/'. For example, "/a/bc/x"
    // and "/a/bd/y" share "/a/b", and "/a/" is returned.
    size_t n = 0, lastSlash = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        if (a[n] == '/') lastSlash = n + 1;
        ++n;
    }
    return a.substr(0, lastSlash);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path with no '/' gives "", which then makes the common folder "".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The counts of a run: translated in the window, as they stand in the log.
const char* const kCounts = QT_TRANSLATE_NOOP("pix::RunReport", "%1 written, %2 skipped, %3 failed");

}  // namespace

QString RunReport::countsText() const {
    return QCoreApplication::translate("pix::RunReport", kCounts)
        .arg(written)
        .arg(skipped)
        .arg(failed);
}

QString RunReport::failureText() const {
    if (ok()) return {};
    // With no known file, only the error is shown.
    return failedFile.isEmpty() ? error : QFileInfo(failedFile).fileName() + ": " + error;
}

QString readableSize(int64_t bytes) {
    // Sizes under 1000 bytes stay whole bytes, for example "950 B".
    if (bytes < 1000) return QString("%1 B").arg(bytes);
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
    double v = double(bytes) / 1000;
    size_t unit = 0;
    // 999,950 bytes would round to "1000.0 kB": the next unit reads better.
    while (v >= 999.95 && unit + 1 < std::size(kUnits)) {
        v /= 1000;
        ++unit;
    }
    return QString("%1 %2").arg(v, 0, 'f', 1).arg(kUnits[unit]);
}

QString RunReport::sizesText() const {
    if (written == 0) return {};
    QString text = readableSize(bytesIn) + " \u2192 " + readableSize(bytesOut);
    if (bytesIn > 0) {
        // For example, in 15,200,000 and out 1,200,000 gives -92.1, rounded to -92, shown as "
        // (−92 %)" with a true minus sign. A change of 0 gets no sign. When bytesIn is 0 the
        // percentage is skipped, which avoids a division by zero.
        const long change = std::lround((double(bytesOut) - double(bytesIn)) * 100.0 / double(bytesIn));
        text += QString(" (%1%2 %)").arg(change < 0 ? "\u2212" : change > 0 ? "+" : "").arg(std::labs(change));
    }
    return text;
}

QString RunReport::resultText() const {
    QString text = stopped ? QCoreApplication::translate("pix::RunReport", "Stopped after %1 of %2 files: %3.")
                                 .arg(finished)
                                 .arg(files)
                                 .arg(countsText())
                           : QCoreApplication::translate("pix::RunReport", "%1 files: %2.")
                                 .arg(files)
                                 .arg(countsText());
    if (!sizesText().isEmpty())
        text += "\n" + QCoreApplication::translate("pix::RunReport", "Sizes: %1").arg(sizesText());
    if (!failures.isEmpty()) {
        text += "\n\n" + QCoreApplication::translate("pix::RunReport", "Failed:");
        for (const FailedFile& f : failures) {
            // The name once: a cause that begins with the file's path drops it.
            const QString cause = f.cause.startsWith(f.file + ": ") ? f.cause.mid(f.file.size() + 2) : f.cause;
            text += "\n" + QFileInfo(f.file).fileName() + ": " + cause;
        }
    }
    // Files left untried without a stop mean a failure ended the run, so the text points to the
    // option that goes on past it.
    if (notTried > 0 && !stopped)
        text += "\n\n" + QCoreApplication::translate("pix::RunReport",
                                                   "%1 files were not tried: the run ends at a failed file. "
                                                   "\"Go On After a Failed File\" goes on past it.")
                               .arg(notTried);
    else if (notTried > 0)
        text += "\n\n" + QCoreApplication::translate("pix::RunReport", "%1 files were not tried.").arg(notTried);
    return text;
}

RunReport runReportOf(RunKind kind, const RunResult& result) {
    const RunTotals& t = result.totals;
    RunReport report;
    report.kind = kind;
    // Files left out as already processed count toward the files found and the skipped. They do
    // not count toward finished, which only covers what this run handled.
    report.files = t.files + t.alreadyProcessed;
    report.written = t.written;
    report.skipped = t.skipped + t.alreadyProcessed;  // left out before the run
    report.failed = t.failed;
    report.finished = t.written + t.skipped + t.failed;
    report.stopped = result.stoppedEarly;
    report.notTried = t.notTried;
    report.bytesIn = t.bytesIn;
    report.bytesOut = t.bytesOut;
    // An input that failed more than once is listed once, with its first message, in job order.
    QSet<QString> told;
    for (const FileOutcome& f : result.files) {
        if (f.status != FileStatus::Failed) continue;
        const QString file = QString::fromStdString(f.input);
        if (told.contains(file)) continue;
        told.insert(file);
        report.failures.append({file, QString::fromStdString(f.message)});
    }
    // A failure that ended the run gives its own message. Otherwise, any failure makes the report
    // not ok, with failuresText as the error and the first failed file as its file.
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
    // The folder shrinks with each written output. For example, "/out/a/x.png" then "/out/b/y.png"
    // gives "/out/". With nothing written it stays "".
    for (const FileOutcome& f : result.files) {
        if (f.status != FileStatus::Written) continue;
        folder = any ? commonFolder(folder, folderOf(f.output)) : folderOf(f.output);
        any = true;
    }
    report.outputFolder = QString::fromStdString(folder);
    return report;
}

// Only kind and error are set: every count stays 0 and ok() is false unless error is empty.
RunReport runReportOfError(RunKind kind, const QString& error) {
    RunReport report;
    report.kind = kind;
    report.error = error;
    return report;
}

std::string runEndLogLine(const RunReport& report) {
    QString end = report.stopped ? QString("run stopped after %1 of %2 files: ").arg(report.finished).arg(report.files)
                                 : QString("run ended, %1 files: ").arg(report.files);
    // The log is a record in one language, whatever the window's.
    end += QString(kCounts).arg(report.written).arg(report.skipped).arg(report.failed);
    if (!report.ok()) end += "; failed: " + report.failureText();
    return end.toStdString();
}

}  // namespace pix
