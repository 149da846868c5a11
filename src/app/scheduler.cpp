#include "app/scheduler.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_icon.h"
#include "app/form_dialogs.h"
#include "app/long_timer.h"
#include "scan/scan_run.h"

namespace pix {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The scan-and-run's moments that the scheduler handles itself, on the
// window's thread, before and after the run's thread.
class QuietView : public SchedulerView {
public:
    void runStarting() override {}
    void runFinished() override {}
};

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

// What the engine tells about a run, heard on the run's thread: the counts,
// the failing file, the outputs' folder and the log lines; the progress goes
// to the window's thread.
class Scheduler::Watch : public BatchObserver {
public:
    explicit Watch(Scheduler& s) : s_(s), logLines_(s.log_) {}

    void fileStarted(size_t index, size_t count, const std::string& path) override {
        pending = path;
        this->count = count;
        Scheduler* s = &s_;
        const qint64 done = qint64(index) + 1, total = qint64(count);
        QMetaObject::invokeMethod(s, [s, done, total] { s->showProgress(done, total); }, Qt::QueuedConnection);
    }
    void fileSkipped(const std::string& path, const std::string& reason) override {
        pending.clear();
        ++skipped;
        logLines_.fileSkipped(path, reason);
    }
    void fileWritten(const std::string& input, const std::string& output, int64_t inSize, int64_t outSize,
                     const std::string& road) override {
        pending.clear();
        ++written;
        const std::string folder = folderOf(output);
        outputFolder = written == 1 ? folder : commonFolder(outputFolder, folder);
        logLines_.fileWritten(input, output, inSize, outSize, road);
    }
    void fileNotWritten(const std::string& input, const std::string& output) override {
        pending.clear();
        ++skipped;
        logLines_.fileNotWritten(input, output);
    }
    void fileFailed(const std::string& path, const std::string& message) override {
        pending.clear();
        ++failed;
        if (firstFailedFile.empty()) firstFailedFile = path;
        logLines_.fileFailed(path, message);
    }
    void fileWarning(const std::string& path, const std::string& message) override {
        logLines_.fileWarning(path, message);
    }
    bool stopRequested() override { return s_.stop_.load(); }

    std::string pending;  // reported as started, no outcome yet: the file whose error ends the run
    std::string firstFailedFile, outputFolder;
    size_t count = 0, written = 0, skipped = 0, failed = 0;

private:
    Scheduler& s_;
    RunLogObserver logLines_;
};

Scheduler::Scheduler(const SchedulerSettings& settings, FormDialogs& dialogs)
    : settings_(settings), dialogs_(dialogs), log_(settings.runLogPath.toStdString()) {
    timer_ = new LongTimer(this);
    timer_->setObjectName("timer");
    connect(timer_, &LongTimer::tick, this, [this] { startRun(RunKind::Timer, recursiveScan && recursiveScan()); });

    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName("trayMenu");
    menu_->setTitle("&Tray");
    auto add = [this](const char* name, const char* text) {
        QAction* a = menu_->addAction(text);
        a->setObjectName(name);
        return a;
    };
    startTimerAction = add("startTimerAction", "&Start Timer");
    stopTimerAction = add("stopTimerAction", "S&top Timer");
    stopRunAction = add("stopRunAction", "Stop &Run");
    showWindowAction = add("showWindowAction", "&Properties");
    exitAction = add("trayExitAction", "E&xit");
    menu_->addSeparator()->setObjectName("N1");
    aboutAction = add("trayAboutAction", "&About");
    stopRunAction->setEnabled(false);
    connect(stopTimerAction, &QAction::triggered, this, [this] { stopTimer(); });
    connect(stopRunAction, &QAction::triggered, this, [this] { stopRun(); });

    trayIcon_ = new QSystemTrayIcon(pixmarshIcon(), this);
    trayIcon_->setObjectName("trayIcon");
    trayIcon_->setContextMenu(menu_.get());
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick) emit trayDoubleClicked();
    });
    updateTooltip();
    if (settings_.trayAvailable) trayIcon_->show();
}

Scheduler::~Scheduler() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void Scheduler::setPeriod(int64_t periodMs) { timer_->setPeriod(periodMs); }

void Scheduler::startTimer(int64_t periodMs) {
    timer_->setEnabled(false);
    timer_->setPeriod(periodMs);
    timerWanted_ = true;
    if (!running_) timer_->setEnabled(true);
    updateTooltip();
}

void Scheduler::stopTimer() {
    timerWanted_ = false;
    timer_->setEnabled(false);
    updateTooltip();
}

bool Scheduler::startRun(RunKind kind, bool recursive) {
    if (running_) return false;  // runs never overlap
    running_ = true;
    stop_ = false;
    // Every run ends with the timer on, as after Start Timer.
    timerWanted_ = true;
    timer_->setEnabled(false);
    done_ = count_ = 0;
    lastFailure_.clear();

    RunOptions& run = engine_.options();
    run.jobs = settings_.jobs;
    // A timer run meets files still being copied in; Test Now is the user's own moment.
    run.defaultSettleSeconds = kind == RunKind::Timer ? settings_.timerSettleSeconds : 0;
    run.processedRecord = settings_.processedRecord.toStdString();

    stopRunAction->setEnabled(true);
    updateTooltip();
    emit runStarted(kind);
    thread_ = std::thread([this, kind, recursive] {
        const RunReport report = work(kind, recursive);
        QMetaObject::invokeMethod(this, [this, report] { finishRun(report); }, Qt::QueuedConnection);
    });
    return true;
}

void Scheduler::stopRun() {
    if (running_) stop_ = true;
}

RunReport Scheduler::work(RunKind kind, bool recursive) {
    RunReport report;
    report.kind = kind;
    Watch watch(*this);
    QuietView view;
    log_.write(kind == RunKind::Timer ? "timer run started" : "Test Now run started");
    try {
        const ScanRunResult result = scanAndRun(engine_, settings_.profilePath.toStdString(),
                                                settings_.exeFolder.toStdString(), recursive, view, &watch);
        report.files = result.filesFound;
        report.stopped = result.counts.stoppedEarly;
        report.skipped = result.counts.alreadyProcessed;  // left out before the run
    } catch (const std::exception& e) {
        report.error = QString::fromUtf8(e.what());
        report.files = watch.count;
        if (!watch.pending.empty()) {  // the file whose error ended the run
            ++report.failed;
            report.failedFile = qs(watch.pending);
        } else {
            report.failedFile = qs(watch.firstFailedFile);
        }
    }
    report.written += watch.written;
    report.skipped += watch.skipped;
    report.failed += watch.failed;
    report.outputFolder = qs(watch.outputFolder);

    const size_t handled = watch.written + watch.skipped + watch.failed;
    QString end = report.stopped ? QString("run stopped after %1 of %2 files: ").arg(handled).arg(report.files)
                                 : QString("run ended, %1 files: ").arg(report.files);
    end += report.countsText();
    if (!report.ok()) end += "; failed: " + report.failureText();
    log_.write(end.toStdString());
    return report;
}

void Scheduler::showProgress(qint64 done, qint64 count) {
    if (!running_) return;
    done_ = done;
    count_ = count;
    updateTooltip();
    emit progress(done, count);
}

void Scheduler::finishRun(const RunReport& report) {
    if (thread_.joinable()) thread_.join();
    running_ = false;
    stopRunAction->setEnabled(false);
    lastReport_ = report;
    lastFailure_ = report.failureText();
    if (timerWanted_) timer_->setEnabled(true);  // armed afresh: a full period from now
    updateTooltip();
    // An unattended run's failure is told once; the tooltip and the status
    // bar keep showing it, and a run that goes well makes the next one news.
    if (report.kind == RunKind::Timer && !report.ok() && lastFailure_ != lastNotified_)
        dialogs_.notify(trayIcon_, "Pixmarsh: a timer run failed", lastFailure_);
    lastNotified_ = report.kind == RunKind::Timer ? lastFailure_ : lastNotified_;
    emit runEnded(report);
}

void Scheduler::updateTooltip() {
    QString text = running_ ? kTooltipProcessing : timerWanted_ ? kTooltipTimerOn : kTooltipTimerOff;
    if (running_ && count_ > 0)
        text += QString("\n%1 of %2").arg(done_).arg(count_);
    else if (!running_ && !lastFailure_.isEmpty())
        text += "\nLast run failed: " + lastFailure_;
    tooltip_ = text;
    trayIcon_->setToolTip(text);
    emit tooltipChanged(text);
}

}  // namespace pix
