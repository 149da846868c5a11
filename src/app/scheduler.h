#pragma once
// Scheduler: the scheduler side of the desktop application, apart from the
// form's controls. It owns the tray icon with its menu and tooltip, the timer,
// the batch engine and the run log, and performs each scan-and-run (a timer
// tick's or Test Now's) on a thread of its own, so that the window, its menus
// and the tray menu answer during a run. Runs never overlap; Stop Run ends a
// run after the files in hand.
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "app/app_icon.h"
#include "app/run_log.h"
#include "app/run_report.h"
#include "engine/batch_engine.h"
#include "scan/hot_folder.h"

class QAction;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;

namespace pix {

class FormDialogs;
class LongTimer;

struct SchedulerSettings {
    QString profilePath;      // the default profile every run reloads
    QString exeFolder;        // scanned when the profile names no directory
    QString processedRecord;  // the process-once record; empty keeps none
    QString runLogPath;       // empty writes no log
    bool trayAvailable = true;
    // How long a file must rest before a timer run takes it, when the profile
    // has no settleseconds line. Test Now takes files at once.
    int timerSettleSeconds = defaultSettleSeconds(RunStart::Unattended);
    unsigned jobs = 0;  // workers; 0: one per online CPU
};

class Scheduler : public QObject {
    Q_OBJECT
public:
    Scheduler(const SchedulerSettings& settings, FormDialogs& dialogs);
    // A run at work is stopped after its files in hand and waited for.
    ~Scheduler() override;

    // Timer on with this period, armed for a full period (after the run, when
    // one is at work). Tooltip "Pixmarsh [Timer On]". While it is on, files
    // that arrive in the folder are converted once they rest, in small runs
    // of just them (unless the profile says instant=false).
    void startTimer(int64_t periodMs);
    // Timer off, also after a run at work. Tooltip "Pixmarsh [Timer Off]".
    void stopTimer();
    // The period the timer has when it is next switched on.
    void setPeriod(int64_t periodMs);
    // Starts a scan-and-run off the window's thread, with the scan's recursion
    // as given; false, and nothing happens, while a run works. The timer is
    // off during the run and on (a full period) after it, unless Stop Timer
    // was chosen meanwhile.
    bool startRun(RunKind kind, bool recursive);
    // Ends the run at work after the files in hand; their outputs are whole.
    void stopRun();
    bool isRunning() const { return running_; }
    bool timerOn() const { return timerWanted_; }
    // What the tray icon shows.
    TrayState trayState() const { return trayState_; }

    // Tray tooltip: the state ("Pixmarsh [Timer Off]", "[Timer On]",
    // "[Processing]"), and a second line with the run's count while one works
    // or with the failure of the last run when it failed.
    const QString& tooltip() const { return tooltip_; }
    const RunReport& lastReport() const { return lastReport_; }
    QString runLogPath() const { return QString::fromStdString(log_.path()); }
    LongTimer* timer() const { return timer_; }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QMenu* menu() const { return menu_.get(); }
    const SchedulerSettings& settings() const { return settings_; }

    // The tray menu. Stop Run is the scheduler's own; the window answers the
    // others. The timer's action is checked while the timer is on (or goes on
    // when the run at work ends); the window switches it (switching it on
    // saves the window's settings first).
    QAction* timerAction = nullptr;
    QAction* stopRunAction = nullptr;
    QAction* showWindowAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;

    // Asked at every timer tick for the scan's recursion.
    std::function<bool()> recursiveScan;

signals:
    void runStarted(RunKind kind);
    // done of count files handled so far; count 0 while the folder is scanned.
    void progress(qint64 done, qint64 count);
    void runEnded(const RunReport& report);
    void tooltipChanged(const QString& text);
    void trayDoubleClicked();

private:
    class Progress;
    // files: the arrived files of a small run; nullptr scans the folder.
    RunReport work(RunKind kind, bool recursive, const std::vector<std::string>* files);  // on the run's thread
    bool launch(RunKind kind, bool recursive, std::vector<std::string> files);
    // Arriving files: listening follows the timer; what rests is run when no run works.
    void listen();
    void serveArrivals();
    void finishRun(const RunReport& report);
    void showProgress(qint64 done, qint64 count);
    void updateTooltip();

    SchedulerSettings settings_;
    FormDialogs& dialogs_;
    BatchEngine engine_;  // used by the run's thread only while a run works
    RunLog log_;
    LongTimer* timer_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    std::thread thread_;
    RunResult lastResult_;  // written by the run's thread, read after it is joined
    HotFolder hot_;
    QSocketNotifier* hotNotifier_ = nullptr;
    QTimer* hotWake_ = nullptr;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    bool timerWanted_ = false;  // the timer is on, or goes on when the run ends
    qint64 done_ = 0, count_ = 0;
    QString tooltip_;
    QString lastFailure_;   // shown until the next run
    QString lastNotified_;  // a failure the tray told already: a repeat is not told again
    RunReport lastReport_;
    TrayState trayState_ = TrayState::Idle;
};

}  // namespace pix
