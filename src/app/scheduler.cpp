/*
 * Performs scan-and-runs on a worker thread while the tray, timer and hot-folder watch stay on the
 * window's thread. launch marks the run busy, sets the engine's options and starts the thread,
 * which calls work. work's Progress observer writes log lines and posts progress back. When work
 * returns, finishRun is queued: it joins the thread, re-arms the timer, tells a new timer failure
 * once and serves waiting arrivals. listen rebuilds the watch whenever the timer is switched or a
 * timer run ends. serveArrivals then starts a full run or a small run of settled files, or
 * schedules its next wake.
 */
#include "app/scheduler.h"

#include <QAction>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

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

    // Runs on the run's thread. RunLog::write takes its own lock, and the progress is posted as a
    // queued call so that showProgress runs on the Scheduler's thread. done is index + 1, so index
    // 4 of 10 files shows "5 of 10".
    void fileFinished(const RunResult& soFar, size_t index) override {
        for (const std::string& line : runLogLines(soFar, index)) s_.log_.write(line);
        Scheduler* s = &s_;
        const qint64 done = qint64(index) + 1, total = qint64(soFar.files.size());
        QMetaObject::invokeMethod(s, [s, done, total] { s->showProgress(done, total); }, Qt::QueuedConnection);
    }
    // Polled by the engine. stop_ is atomic because the window's thread sets it.
    bool stopRequested() override { return s_.stop_.load(); }

private:
    Scheduler& s_;
};

Scheduler::Scheduler(const SchedulerSettings& settings, FormDialogs& dialogs)
    : settings_(settings), dialogs_(dialogs), log_(settings.runLogPath.toStdString()) {
    timer_ = new LongTimer(this);
    timer_->setObjectName("timer");
    // When recursiveScan is unset, a tick scans without recursion.
    connect(timer_, &LongTimer::tick, this, [this] { startRun(RunKind::Timer, recursiveScan && recursiveScan()); });
    hotWake_ = new QTimer(this);
    hotWake_->setSingleShot(true);
    // hotWake_ fires when the next queued arrival should have rested long enough.
    connect(hotWake_, &QTimer::timeout, this, [this] { serveArrivals(); });

    // The menu has no parent, so the unique_ptr owns it.
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName("trayMenu");
    menu_->setTitle(tr("&Tray"));
    auto add = [this](const char* name, const char* text) {
        QAction* a = menu_->addAction(tr(text));
        a->setObjectName(name);
        return a;
    };
    timerAction = add("timerAction", QT_TR_NOOP("&Timer On"));
    timerAction->setCheckable(true);
    stopRunAction = add("stopRunAction", QT_TR_NOOP("Stop &Run"));
    showWindowAction = add("showWindowAction", QT_TR_NOOP("&Properties"));
    exitAction = add("trayExitAction", QT_TR_NOOP("E&xit"));
    menu_->addSeparator()->setObjectName("N1");
    aboutAction = add("trayAboutAction", QT_TR_NOOP("&About"));
    stopRunAction->setEnabled(false);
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
    // stop_ makes the engine end after the files in hand, and the join waits for that before
    // members are destroyed.
    if (thread_.joinable()) thread_.join();
}

void Scheduler::setPeriod(int64_t periodMs) { timer_->setPeriod(periodMs); }

void Scheduler::startTimer(int64_t periodMs) {
    // Switching off first and then setting the period lets the enable below arm a full period.
    // While a run works the timer stays off, and finishRun switches it on.
    timer_->setEnabled(false);
    timer_->setPeriod(periodMs);
    timerWanted_ = true;
    if (!running_) timer_->setEnabled(true);
    // Whether arrivals are watched follows timerWanted_, so the watch is rebuilt.
    listen();
    updateTooltip();
}

void Scheduler::stopTimer() {
    timerWanted_ = false;
    timer_->setEnabled(false);
    listen();
    updateTooltip();
}

bool Scheduler::startRun(RunKind kind, bool recursive) { return launch(kind, recursive, {}); }

bool Scheduler::launch(RunKind kind, bool recursive, std::vector<std::string> files) {
    // running_ is only read and written on the window's thread.
    if (running_) return false;  // runs never overlap
    running_ = true;
    stop_ = false;
    const bool arrivals = !files.empty();
    // Every run ends with the timer on, as after Start Timer; a run of
    // arrived files leaves the timer's period as it is.
    timerWanted_ = true;
    // A small run of arrivals leaves the timer counting; a full run switches it off so that
    // finishRun arms it afresh.
    if (!arrivals) timer_->setEnabled(false);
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
    // files moves into the lambda, so the pointer given to work stays valid while the thread runs.
    // The report is copied into the queued call.
    thread_ = std::thread([this, kind, recursive, files = std::move(files)] {
        const RunReport report = work(kind, recursive, files.empty() ? nullptr : &files);
        QMetaObject::invokeMethod(this, [this, report] { finishRun(report); }, Qt::QueuedConnection);
    });
    return true;
}

void Scheduler::stopRun() {
    // launch resets stop_, so a stop asked while no run works never reaches a later run.
    if (running_) stop_ = true;
}

RunReport Scheduler::work(RunKind kind, bool recursive, const std::vector<std::string>* files) {
    Progress progress(*this);
    log_.write(files ? "timer run of " + std::to_string(files->size()) + " arrived file(s) started"
               : kind == RunKind::Timer ? "timer run started"
                                        : "Test Now run started");
    RunReport report;
    // Cleared first, so that a thrown exception leaves an empty result for finishRun.
    lastResult_ = {};
    try {
        JobSource source;
        source.files = files;
        lastResult_ = scanAndRun(engine_, settings_.profilePath.toStdString(), settings_.exeFolder.toStdString(),
                                 recursive, &progress, source);
        report = runReportOf(kind, lastResult_);
    } catch (const std::exception& e) {
        // An exception still ends the run through finishRun, as a failed report that names no
        // file.
        report = runReportOfError(kind, QString::fromUtf8(e.what()));
    }
    log_.write(runEndLogLine(report));
    return report;
}

void Scheduler::showProgress(qint64 done, qint64 count) {
    // A progress call still queued after finishRun is dropped.
    if (!running_) return;
    done_ = done;
    count_ = count;
    updateTooltip();
    emit progress(done, count);
}

void Scheduler::finishRun(const RunReport& report) {
    // The thread has already produced its report, so the join returns promptly. It must come
    // before lastResult_ is read.
    if (thread_.joinable()) thread_.join();
    running_ = false;
    stopRunAction->setEnabled(false);
    hot_.rememberOutputs(lastResult_);
    lastResult_ = {};
    lastReport_ = report;
    lastFailure_ = report.failureText();
    if (timerWanted_) timer_->setEnabled(true);  // armed afresh: a full period from now
    updateTooltip();
    // An unattended run's failure is told once; the tooltip and the status
    // bar keep showing it, and a run that goes well makes the next one news.
    if (report.kind == RunKind::Timer && !report.ok() && lastFailure_ != lastNotified_)
        dialogs_.notify(trayIcon_, tr("Pixmarsh: a timer run failed"), lastFailure_);
    // Only timer runs update lastNotified_. A timer run that goes well sets it to "", so a later
    // identical failure is told again. For example, failing "X", failing "X" again, succeeding,
    // then failing "X" notifies twice.
    lastNotified_ = report.kind == RunKind::Timer ? lastFailure_ : lastNotified_;
    emit runEnded(report);
    // A full timer run reloaded the profile: its folder or keys may have changed.
    if (report.kind == RunKind::Timer) listen();
    // Arrivals queued during the run are served now.
    serveArrivals();
}

void Scheduler::listen() {
    // The old notifier is deleted before hot_.start may replace the descriptor it watches.
    delete hotNotifier_;
    hotNotifier_ = nullptr;
    HotFolderSetup setup;
    // Nothing is watched unless the timer is wanted and the profile loads.
    setup.instant = false;
    if (timerWanted_) {
        try {
            EngineProfile profile;
            profile.loadProfileLines(settings_.profilePath.toStdString());
            setup = hotFolderSetup(profile, settings_.exeFolder.toStdString(), recursiveScan && recursiveScan(),
                                   settings_.timerSettleSeconds);
        } catch (const std::exception&) {
            setup.instant = false;  // the next timer run reports the profile
        }
    }
    std::vector<std::string> notes;
    hot_.start(setup, notes);
    for (const std::string& note : notes) log_.write("warning: " + note);
    // The notifier exists only while hot_ has a descriptor to watch.
    if (hot_.fd() >= 0) {
        hotNotifier_ = new QSocketNotifier(hot_.fd(), QSocketNotifier::Read, this);
        connect(hotNotifier_, &QSocketNotifier::activated, this, [this] { serveArrivals(); });
    }
    serveArrivals();
}

void Scheduler::serveArrivals() {
    hotWake_->stop();
    std::vector<std::string> notes;
    hot_.collect(HotFolder::Clock::now(), notes);
    for (const std::string& note : notes) log_.write("warning: " + note);
    // While a run works, arrivals wait in the queue; its end serves them.
    if (running_) return;
    const bool recursive = recursiveScan && recursiveScan();
    // A full-run wish takes precedence over settled files.
    if (hot_.takeFullRunWish()) {
        startRun(RunKind::Timer, recursive);
        return;
    }
    if (std::vector<std::string> files = hot_.takeSettled(HotFolder::Clock::now()); !files.empty()) {
        launch(RunKind::Timer, recursive, std::move(files));
        return;
    }
    if (const auto wake = hot_.nextWake()) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - HotFolder::Clock::now()).count();
        // A wake already past gives 0, so the timer fires at the next event loop pass. The clamp
        // keeps the delay within QTimer's int milliseconds.
        hotWake_->start(int(std::clamp<int64_t>(ms, 0, 0x3FFFFFFF)));
    }
}

void Scheduler::updateTooltip() {
    QString text = tr(running_ ? kTooltipProcessing : timerWanted_ ? kTooltipTimerOn : kTooltipTimerOff);
    if (running_ && count_ > 0)
        text += "\n" + tr("%1 of %2").arg(done_).arg(count_);
    else if (!running_ && !lastFailure_.isEmpty())
        text += "\n" + tr("Last run failed: %1").arg(lastFailure_);
    tooltip_ = text;
    trayIcon_->setToolTip(text);
    timerAction->setChecked(timerWanted_);
    // Running comes before a failure, which comes before timer on, which comes before idle.
    const TrayState state = running_                  ? TrayState::Running
                            : !lastFailure_.isEmpty() ? TrayState::Failed
                            : timerWanted_            ? TrayState::TimerOn
                                                      : TrayState::Idle;
    // The icon is replaced only when the state changes.
    if (state != trayState_) {
        trayState_ = state;
        trayIcon_->setIcon(trayStateIcon(state));
    }
    emit tooltipChanged(text);
}

}  // namespace pix
