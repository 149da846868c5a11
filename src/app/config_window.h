#pragma once
// ConfigWindow: the configuration window. It shows the controls of the control
// table bound to the form-side profile model, carries the menus, the status
// bar with a run's progress and result, and the About box, and drives the
// Scheduler (tray icon, timer and runs), which it owns. Its menus and the
// commands they run are in window_actions.cpp.
#include <QDir>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "app/form_dialogs.h"
#include "app/preset_store.h"
#include "app/scheduler.h"
#include "profile/form_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDragEnterEvent;
class QMenu;
class QShowEvent;
class QSplitter;
class QDropEvent;
class QLabel;
class QPushButton;
class QSystemTrayIcon;

namespace pix {

class AboutDialog;
class FormPage;
class LongTimer;
class PreviewPane;
class RunStatus;

inline constexpr const char* kAppTitle = "Pixmarsh";
inline constexpr const char* kVersionText = PIXMARSH_VERSION_TEXT;
// The buttons of Test Now's result box.
inline constexpr const char* kShowRunLogButton = QT_TRANSLATE_NOOP("pix::ConfigWindow", "Show Run Log");
inline constexpr const char* kOpenOutputFolderButton = QT_TRANSLATE_NOOP("pix::ConfigWindow", "Open Output Folder");

// Where the window finds its files and what the desktop offers.
struct FormEnvironment {
    QString exeFolder;      // ends with "/"; scanned when the profile names no directory
    QString placementPath;  // FORM.INI
    QString profilePath;    // the default profile; empty: default.ini in exeFolder
    QString helpPath;       // the help page; empty: pixmarsh.html in exeFolder
    QString runLogPath;     // the run log; empty writes none
    QString stateFolder;    // where the process-once record lives; empty keeps none
    QString presetFolder;   // the user's presets, ending with "/"; empty: presets/ in exeFolder
    QString shippedPresetFolder;  // the presets installed with the program; empty: none
    bool trayAvailable = true;
    // How long a file must rest before a timer run takes it, when the profile
    // has no settleseconds line.
    int timerSettleSeconds = defaultSettleSeconds(RunStart::Unattended);
    unsigned jobs = 0;  // a run's workers; 0: one per online CPU
};
// The running program's environment: the executable's folder, the default
// profile and FORM.INI in the settings folder (beside the executable when a
// default.ini lies there, else the user's configuration folder), the help page
// (beside the executable in a build folder, in the installed data folder
// otherwise), the run log and records in the user's state folder, and the
// desktop's notification area if it has one.
FormEnvironment desktopEnvironment();

class ConfigWindow : public QMainWindow {
    Q_OBJECT
public:
    ConfigWindow(const FormEnvironment& env, std::unique_ptr<FormDialogs> dialogs, QWidget* parent = nullptr);
    ~ConfigWindow() override;  // writes the placement file

    // The creation steps after the window exists: the default profile, the
    // "start" argument (args[1]) and the version text.
    void startUp(const QStringList& args);
    // Shows the window as the placement file left it (maximised or not).
    void showPlaced();

    void saveProfile(const QString& path);
    void loadProfile(const QString& path);
    // Another launch of the program for the same user: the window comes
    // forward, and a first argument "start" starts the timer.
    void anotherLaunch(const QStringList& args);

    QString defaultProfilePath() const {
        return env_.profilePath.isEmpty() ? env_.exeFolder + "default.ini" : env_.profilePath;
    }
    Scheduler& scheduler() const { return *scheduler_; }
    const QString& tooltip() const { return scheduler_->tooltip(); }
    const QString& versionText() const { return versionText_; }
    const std::vector<std::string>& formLines() const { return model_.lines; }
    LongTimer* timer() const { return scheduler_->timer(); }
    AboutDialog* aboutDialog() const { return aboutDialog_.get(); }
    QSystemTrayIcon* trayIcon() const { return scheduler_->trayIcon(); }
    bool isRunning() const { return scheduler_->isRunning(); }

    // Commands, named after what they do. Start Timer and Test Now ask first
    // when the outputs would replace their originals.
    void startTimer();
    void testNow();
    void trayDoubleClicked();
    void showWindow();
    void exitProgram();   // Tray > Exit: asks, then ends the program
    void exitFromMenu();  // File > Exit: saves the default profile, then as Tray > Exit
    void showAbout();
    void showHelp();
    void showRunLog();
    void loadProfileFromDialog();
    void saveProfileFromDialog();

    // Presets (window_presets.cpp). Choosing one shows it in the form; the
    // default profile, which the timer runs, changes only by a save or by
    // Make Default.
    const PresetStore& presets() const { return presets_; }
    bool choosePreset(const QString& name);  // false when its file cannot be read (the error shown)
    void savePresetAs();
    void renamePreset();     // the chosen preset
    void deletePreset();     // the chosen preset
    void makePresetDefault();  // the chosen preset, with the form's folder, becomes the default profile
    QString chosenPreset() const;
    QComboBox* presetBox = nullptr;
    QAction* savePresetAction = nullptr;
    QAction* renamePresetAction = nullptr;
    QAction* deletePresetAction = nullptr;
    QAction* makeDefaultAction = nullptr;
    QMenu* trayPresetMenu = nullptr;

    // The preview (window_preview.cpp): converted again a moment after a
    // control changes, while it is shown.
    PreviewPane& preview() const { return *previewPane_; }
    QAction* previewAction = nullptr;  // shows or collapses the pane
    void refreshPreview();   // at once; nothing while the window or the pane is hidden
    void choosePreviewFile();

    // The controls, built from the control table; the Test Now button beside
    // the interval.
    FormPage& form() const { return *form_; }
    QPushButton* testNowButton = nullptr;

    QAction* loadProfileAction = nullptr;
    QAction* saveProfileAction = nullptr;
    QAction* testNowAction = nullptr;
    QAction* stopRunAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* helpContentAction = nullptr;
    QAction* runLogAction = nullptr;
    QAction* aboutAction = nullptr;

    // The status bar: a run's progress and count while it works, then its
    // result (the failure, when it failed) until the next run.
    RunStatus& runStatus() const { return *runStatus_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;  // the preview catches up
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildPresetBar(QWidget* bar);
    void buildPresetMenus();
    void buildPreview(QSplitter* splitter);
    // The preview gets the width the controls leave; collapsed when too little is left.
    void placePreview();
    void listPresets(const QString& select = {});
    void buildMenus();
    void buildStatusBar();
    void connectScheduler();
    void restorePlacement();
    // Hides the window into the tray, or minimises it when there is no tray.
    void putAway();
    void showError(const std::exception& e);
    // Before a run from the window: when the form's outputs would replace
    // their inputs and the profile does not say they may, asks, and applies
    // the answer to the form; false when the user cancelled.
    bool inPlaceAllowed();
    // Where the shown job takes its pictures: its folder (the program's own
    // when none is given), its mask (every file when none is given) and
    // whether it goes into sub-folders.
    struct ShownSource {
        std::string folder, mask;
        bool recursive = false;
    };
    ShownSource shownSource(const FormModel& shown) const;
    // The desktop opens the file or folder; without a launcher, a message
    // gives its path.
    void openOrTell(const QString& path);
    // The folder picker of a folder control: the chosen folder, "/" appended,
    // becomes its text.
    void pickFolderFor(Key key);
    // The folder a dialog for this control's text opens at: the folder the
    // text names (or the nearest one above it that exists), else home.
    QString startFolderFor(const QString& text) const;
    // Where the profile dialogs open: the last profile's folder, else home.
    QString profileFolder() const { return profileFolder_.isEmpty() ? QDir::homePath() : profileFolder_; }
    // The timer on with the form saved, asking nothing: a launch's "start"
    // runs the stored profile as it always has.
    void startTimerAsSaved();
    // The model of what the controls show now; unsaved edits when its lines
    // differ from those of the last save or load.
    FormModel shownModel() const;
    bool hasUnsavedEdits() const { return profileLines(shownModel()) != savedLines_; }
    void markSaved();
    QCheckBox* check(Key key) const;
    void runStarted();
    void runEnded(const RunReport& report);

    FormEnvironment env_;
    std::unique_ptr<FormDialogs> dialogs_;
    FormModel model_;
    std::unique_ptr<FormPage> form_;
    std::unique_ptr<Scheduler> scheduler_;  // after dialogs_: a run it stops at the end may still report
    std::unique_ptr<AboutDialog> aboutDialog_;
    QLabel* stateLabel_ = nullptr;  // the tooltip's state, shown when there is no tray
    std::unique_ptr<RunStatus> runStatus_;
    QString versionText_ = kVersionText;
    QString profileFolder_;  // where the profile dialogs open: the last profile's folder
    bool placedMaximized_ = false;
    bool noTrayNoticeGiven_ = false;
    PresetStore presets_;
    PreviewPane* previewPane_ = nullptr;
    QTimer previewDelay_;  // a short moment after the last change
    FormModel savedModel_;                 // what the controls showed at the last save or load
    std::vector<std::string> savedLines_;  // and the lines it saves
};

}  // namespace pix
