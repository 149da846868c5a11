#pragma once
// ConfigWindow: the configuration window. It binds its controls to the form-side
// profile model, owns the tray icon, the scheduler's timer and the About box,
// and runs the scan-and-run on its own thread.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/form_dialogs.h"
#include "engine/batch_engine.h"
#include "profile/form_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSystemTrayIcon;

namespace pix {

class ColourList;
class FontList;
class LongTimer;
class NumberEdit;
class SpinEdit;
class AboutDialog;

inline constexpr const char* kAppTitle = "Pixmarsh";
inline constexpr const char* kVersionText = "Version 1.43";

// Where the window finds its files and what the desktop offers.
struct FormEnvironment {
    QString exeFolder;      // ends with "/"; scanned when the profile names no directory
    QString placementPath;  // FORM.INI
    QString profilePath;    // the default profile; empty: default.ini in exeFolder
    QString helpPath;       // the help page; empty: quorvel.chm in exeFolder
    bool trayAvailable = true;
    // How long a file must rest before a timer run takes it, when the profile
    // has no settleseconds line.
    int timerSettleSeconds = 5;
};
// The running program's environment: the executable's folder, the default
// profile and FORM.INI in the settings folder (beside the executable when a
// default.ini lies there, else the user's configuration folder), the help page
// (beside the executable in a build folder, in the installed data folder
// otherwise), and the desktop's notification area if it has one.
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
    // One scan-and-run (a timer tick's, or Test Now's); errors propagate to the caller.
    void scanAndRun(bool timerRun);

    QString defaultProfilePath() const {
        return env_.profilePath.isEmpty() ? env_.exeFolder + "default.ini" : env_.profilePath;
    }
    const QString& tooltip() const { return tooltip_; }
    const QString& versionText() const { return versionText_; }
    const std::vector<std::string>& formLines() const { return model_.lines; }
    LongTimer* timer() const { return timer_; }
    AboutDialog* aboutDialog() const { return aboutDialog_.get(); }
    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    bool isRunning() const { return running_; }

    // Handlers, named after the control and the event.
    void startTimer();
    void stopTimer();
    void timerTick();
    void testNow();  // Test Now
    void trayDoubleClicked();
    void showWindow();
    void exitFromTray();  // Tray > Exit
    void exitFromMenu();  // File > Exit
    void aboutFromTray();
    void aboutFromMenu();
    void showHelp();
    void pickDirectory();  // folder picker: directory
    void pickMoveOriginalTo();  // folder picker: moveoriginalto
    void pickSaveIn();  // folder picker: savein
    void loadProfileFromDialog();
    void saveProfileFromDialog();
    void brightnessSliderMoved();
    void brightnessEdited();
    void contrastSliderMoved();
    void contrastEdited();

    // Controls, named after the profile keys they edit.
    QComboBox* resizemethod = nullptr;
    NumberEdit* width = nullptr;
    NumberEdit* height = nullptr;
    NumberEdit* percentage = nullptr;
    QCheckBox* keepdimensionratio = nullptr;
    QCheckBox* favorfilesize = nullptr;
    QCheckBox* treatwidthheight = nullptr;
    QComboBox* resampletype = nullptr;
    QComboBox* color_depth = nullptr;
    SpinEdit* interval = nullptr;
    QPushButton* testNowButton = nullptr;
    QComboBox* searchfor = nullptr;
    QCheckBox* recursive = nullptr;
    QLineEdit* directory = nullptr;
    QPushButton* directoryButton = nullptr;
    QComboBox* orientation = nullptr;
    QSlider* brightnesstrack = nullptr;
    NumberEdit* brightness = nullptr;
    QSlider* contrasttrack = nullptr;
    NumberEdit* contrast = nullptr;
    QCheckBox* grayscale = nullptr;
    QCheckBox* negative = nullptr;
    QCheckBox* progressivejpeg = nullptr;
    QLineEdit* textcaption = nullptr;
    ColourList* textcolor = nullptr;
    FontList* textfont = nullptr;
    SpinEdit* textsize = nullptr;
    QComboBox* textalignment = nullptr;
    QLineEdit* prefix = nullptr;
    QLineEdit* suffix = nullptr;
    QLineEdit* newname = nullptr;
    QComboBox* imageformat = nullptr;
    NumberEdit* quality = nullptr;
    NumberEdit* smoothing = nullptr;
    NumberEdit* dpi = nullptr;
    QComboBox* savein = nullptr;
    QPushButton* saveInButton = nullptr;
    QComboBox* moveoriginalto = nullptr;
    QPushButton* moveOriginalToButton = nullptr;
    QCheckBox* retainoriginaldate = nullptr;
    QCheckBox* deleteoriginal = nullptr;
    QCheckBox* keepgoing = nullptr;
    QCheckBox* processonce = nullptr;

    QMenu* trayMenu = nullptr;
    QAction* startTimerAction = nullptr;
    QAction* stopTimerAction = nullptr;
    QAction* showWindowAction = nullptr;
    QAction* trayExitAction = nullptr;
    QAction* trayAboutAction = nullptr;
    QAction* loadProfileAction = nullptr;
    QAction* saveProfileAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* helpContentAction = nullptr;
    QAction* aboutAction = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void restorePlacement();
    void toModel();
    void fromModel();
    void setTooltip(const QString& text);
    // Hides the window into the tray, or minimises it when there is no tray.
    void putAway();
    void showError(const std::exception& e);
    void pickFolderInto(QWidget* target, bool newFolderButton);

    friend class WindowSchedulerView;

    FormEnvironment env_;
    std::unique_ptr<FormDialogs> dialogs_;
    FormModel model_;
    BatchEngine engine_;
    LongTimer* timer_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<AboutDialog> aboutDialog_;
    QLabel* stateLabel_ = nullptr;  // the tooltip's state, shown when there is no tray
    QString tooltip_;
    QString versionText_ = kVersionText;
    bool placedMaximized_ = false;
    bool running_ = false;
    bool noTrayNoticeGiven_ = false;
};

}  // namespace pix
