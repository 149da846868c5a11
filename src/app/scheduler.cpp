#include "app/scheduler.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/app_icon.h"
#include "app/form_dialogs.h"
#include "app/long_timer.h"
#include "app/tray_tooltips.h"
#include "scan/scan_run.h"

namespace pix {

// What the engine tells while a run works, heard on the run's thread: each
// finished file's log lines, and the progress for the window's thread.
class Scheduler::Progress : public BatchObserver {
public:
    explicit Progress(Scheduler& s) : s_(s) {}

    void fileFinished(const RunResult& soFar, size_t index) override {
        for (const std::string& line : runLogLines(soFar, index)) s_.log_.write(line);
        Scheduler* s = &s_;
        const qint64 done = qint64(index) + 1, total = qint64(soFar.files.size());
        QMetaObject::invokeMethod(s, [s, done, total] { s->showProgress(done, total); }, Qt::QueuedConnection);
    }
    bool stopRequested() override { return s_.stop_.load(); }

private:
    Scheduler& s_;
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
    run.defaultSettleSeconds =
        kind == RunKind::Timer ? settings_.timerSettleSeconds : defaultSettleSeconds(RunStart::OnDemand);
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
    Progress progress(*this);
    log_.write(kind == RunKind::Timer ? "timer run started" : "Test Now run started");
    RunReport report;
    try {
        report = runReportOf(kind, scanAndRun(engine_, settings_.profilePath.toStdString(),
                                              settings_.exeFolder.toStdString(), recursive, &progress));
    } catch (const std::exception& e) {
        report = runReportOfError(kind, QString::fromUtf8(e.what()));
    }
    log_.write(runEndLogLine(report));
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
