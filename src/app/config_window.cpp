#include "app/config_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/form_page.h"
#include "app/form_placement.h"
#include "app/long_timer.h"
#include "app/number_edit.h"
#include "app/preview_pane.h"
#include "app/run_log.h"
#include "app/run_status.h"
#include "engine/file_helpers.h"
#include "engine/processed_record.h"
#include "engine/user_folders.h"
#include "profile/form_controls.h"
#include "profile/in_place.h"
#include "profile/text.h"
#include "scan/folder_scan.h"

// The help page's place relative to the installed program; the build defines it.
#ifndef PIXMARSH_INSTALLED_HELP
#define PIXMARSH_INSTALLED_HELP "../share/pixmarsh/pixmarsh.html"
#endif

namespace pix {

namespace {

std::string ss(const QString& s) { return s.toStdString(); }

const char* const kProductInfo =
    QT_TRANSLATE_NOOP("pix::ConfigWindow", "Pixmarsh %1 - the unattended bulk image converter");

// The folder that dropped items name: a dropped folder itself, else the
// folder of the first dropped file; empty when nothing local was dropped.
QString droppedFolder(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir()) return info.absoluteFilePath();
    }
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return QFileInfo(url.toLocalFile()).absolutePath();
    return {};
}

// The one local file dropped alone (not a folder); empty otherwise.
QString droppedSingleFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls()[0].isLocalFile()) return {};
    const QFileInfo info(mime->urls()[0].toLocalFile());
    return info.isDir() ? QString() : info.absoluteFilePath();
}

// Room for the title bar and borders the desktop adds around the window.
constexpr QSize kFrameAllowance(16, 40);

QString homeAbbreviated(const QString& path) {
    const QString home = QDir::homePath() + "/";
    return path.startsWith(home) ? "~/" + path.mid(home.size()) : path;
}

}  // namespace

FormEnvironment desktopEnvironment() {
    FormEnvironment env;
    const std::string exeFolder = executableFolder();
    const QString settings = QString::fromStdString(settingsFolder(exeFolder));
    env.exeFolder = QString::fromStdString(exeFolder);
    env.placementPath = settings + "FORM.INI";
    env.profilePath = settings + "default.ini";
    const QString helpBeside = env.exeFolder + "pixmarsh.html";
    env.helpPath = QFile::exists(helpBeside) ? helpBeside : QDir::cleanPath(env.exeFolder + PIXMARSH_INSTALLED_HELP);
    env.presetFolder = settings + "presets/";
    // Shipped presets lie beside the program in a build folder (apart from
    // presets/, the user's there when a default.ini makes it portable), beside
    // the help page when installed.
    const QString presetsBeside = env.exeFolder + "shipped-presets";
    const QString installed = QFileInfo(QDir::cleanPath(env.exeFolder + PIXMARSH_INSTALLED_HELP)).path() + "/presets";
    env.shippedPresetFolder = QFileInfo(presetsBeside).isDir() ? presetsBeside : installed;
    env.runLogPath = QString::fromStdString(runLogPath());
    env.stateFolder = QString::fromStdString(userStateFolder());
    env.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    return env;
}

ConfigWindow::ConfigWindow(const FormEnvironment& env, std::unique_ptr<FormDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent),
      env_(env),
      dialogs_(std::move(dialogs)),
      presets_(env.presetFolder.isEmpty() ? env.exeFolder + "presets/" : env.presetFolder) {
    setObjectName("Form1");
    setWindowTitle(tr("Pixmarsh Configuration"));
    setWindowIcon(pixmarshIcon());
    setAcceptDrops(true);

    SchedulerSettings run;
    run.profilePath = defaultProfilePath();
    run.exeFolder = env_.exeFolder;
    if (!env_.stateFolder.isEmpty())
        run.processedRecord = QString::fromStdString(processedRecordPath(ss(env_.stateFolder), ss(defaultProfilePath())));
    run.runLogPath = env_.runLogPath;
    run.trayAvailable = env_.trayAvailable;
    run.timerSettleSeconds = env_.timerSettleSeconds;
    run.jobs = env_.jobs;
    scheduler_ = std::make_unique<Scheduler>(run, *dialogs_);

    presets_.installShipped(env_.shippedPresetFolder);  // the first start
    buildControls();
    buildMenus();
    buildPresetMenus();
    buildStatusBar();
    connectScheduler();

    markSaved();
    aboutDialog_ = std::make_unique<AboutDialog>();
    // Settle the layout with the menus in place, so the placement works with
    // the size the window will really have.
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
    restorePlacement();
    placePreview();
}

ConfigWindow::~ConfigWindow() {
    FormPlacement p;
    p.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.maximized = isMaximized();
    writeFormPlacement(env_.placementPath, p);
}

void ConfigWindow::buildControls() {
    // The preset bar above the tabs of controls and the preview beside them.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(central);
    bar->setObjectName("presetBar");
    column->addWidget(bar);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName("previewSplitter");
    splitter->setChildrenCollapsible(false);
    column->addWidget(splitter, 1);
    auto* tabs = new QTabWidget(splitter);
    splitter->addWidget(tabs);
    // The controls scroll where the screen is too small for all of them.
    auto* scroll = new QScrollArea(tabs);
    scroll->setObjectName("controlsScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    tabs->addTab(scroll, tr("Configuration Module"));
    setCentralWidget(central);

    form_ = std::make_unique<FormPage>(page);
    for (const FormControl& c : formControls()) {
        auto* button = form_->companion<QPushButton>(c.key);
        switch (c.companion.kind) {
            case CompanionKind::FolderButton:
                connect(button, &QPushButton::clicked, this, [this, key = c.key] { pickFolderFor(key); });
                break;
            case CompanionKind::TestNowButton:
                testNowButton = button;
                connect(button, &QPushButton::clicked, this, [this] { testNow(); });
                break;
            default: break;
        }
    }

    // A folder dropped on an edit sets Directory too, rather than the edit's
    // text becoming its address.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);

    buildPreview(splitter);
    buildPresetBar(bar);

    // The designed client size, or what the controls need when that is more,
    // and the preview beside; the scrolling area lets a smaller screen reach
    // every control.
    ensurePolished();
    const QSize controls = QSize(741, 554).expandedTo(page->minimumSizeHint() + QSize(24, 80));
    resize(controls + QSize(previewPane_->sizeHint().width(), bar->sizeHint().height()));
}

void ConfigWindow::buildStatusBar() {
    runStatus_ = std::make_unique<RunStatus>(statusBar(), tr(kProductInfo).arg(kVersionText));
    // Which file Test Now and Start Timer write, home shown as "~".
    auto* profileLabel = new QLabel(tr("Profile: %1").arg(homeAbbreviated(defaultProfilePath())), this);
    profileLabel->setObjectName("profileLabel");
    profileLabel->setToolTip(defaultProfilePath());
    statusBar()->addPermanentWidget(profileLabel);
    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName("stateLabel");
    if (!env_.trayAvailable) {
        // Without a notification area the tray's menu and tooltip live in the window.
        menuBar()->addMenu(scheduler_->menu());
        statusBar()->addPermanentWidget(stateLabel_);
    } else {
        stateLabel_->hide();
    }
}

void ConfigWindow::connectScheduler() {
    Scheduler& s = *scheduler_;
    s.recursiveScan = [this] { return hasFlag(model_.lines, keyName(Key::Recursive)); };
    connect(s.timerAction, &QAction::triggered, this, [this](bool on) {
        if (on)
            startTimer();
        else
            scheduler_->stopTimer();
        scheduler_->timerAction->setChecked(scheduler_->timerOn());  // unchanged when Start Timer was cancelled
    });
    connect(s.showWindowAction, &QAction::triggered, this, [this] { showWindow(); });
    connect(s.exitAction, &QAction::triggered, this, [this] { exitProgram(); });
    connect(s.aboutAction, &QAction::triggered, this, [this] { showAbout(); });
    connect(&s, &Scheduler::trayDoubleClicked, this, [this] { trayDoubleClicked(); });
    connect(&s, &Scheduler::runStarted, this, [this] { runStarted(); });
    connect(&s, &Scheduler::progress, this, [this](qint64 done, qint64 count) { runStatus_->progressed(done, count); });
    connect(&s, &Scheduler::runEnded, this, [this](const RunReport& report) { runEnded(report); });
    connect(&s, &Scheduler::tooltipChanged, this, [this](const QString& text) {
        stateLabel_->setText(text.section('\n', 0, 0));
        stateLabel_->setToolTip(text);
    });
    stateLabel_->setText(s.tooltip());
}

void ConfigWindow::restorePlacement() {
    // Designed position: the designed size, centred on the screen; never
    // larger than the screen's free area, title bar and borders included.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), screenSize);
    const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(200, 150));
    setMinimumSize(minimumSize().boundedTo(room));
    FormPlacement designed;
    designed.rect = QRect(QPoint(0, 0), size().boundedTo(room));
    // Centred with its title bar: the client area sits lower by half of it.
    designed.rect.moveCenter(available.center() + QPoint(0, kFrameAllowance.height() / 2 - 4));
    FormPlacement p = readFormPlacement(env_.placementPath, designed);
    p.rect.setSize(p.rect.size().boundedTo(room));
    setGeometry(fitToScreen(p.rect, screenSize));
    placedMaximized_ = p.maximized;
}

void ConfigWindow::showPlaced() {
    if (placedMaximized_)
        showMaximized();
    else
        show();
}

void ConfigWindow::startUp(const QStringList& args) {
    const QString def = defaultProfilePath();
    if (fileExists(ss(def))) {
        try {
            loadProfile(def);
        } catch (const std::exception& e) {
            showError(e);  // start-up goes on with the initial values
            return;
        }
    }
    if (args.size() > 1 && args[1].compare("start", Qt::CaseInsensitive) == 0) startTimerAsSaved();
    versionText_ = kVersionText;
}

// ---- profile ----

void ConfigWindow::saveProfile(const QString& path) {
    form_->toModel(model_);
    if (path == defaultProfilePath()) createFoldersFor(ss(path));  // the settings folder appears with the first save
    pix::saveProfile(model_, ss(path));
    markSaved();
}

void ConfigWindow::loadProfile(const QString& path) {
    form_->toModel(model_);  // a font the list lacks keeps the current selection
    pix::loadProfile(model_, ss(path));  // throws before any control changes
    form_->fromModel(model_);
    markSaved();
    presetBox->setCurrentIndex(-1);  // the form shows that profile now, not a preset
    listPresets();
}

FormModel ConfigWindow::shownModel() const {
    FormModel shown = model_;
    form_->toModel(shown);
    return shown;
}

void ConfigWindow::markSaved() {
    savedModel_ = shownModel();
    savedLines_ = profileLines(savedModel_);
}

QCheckBox* ConfigWindow::check(Key key) const { return form_->control<QCheckBox>(key); }

// ---- runs ----

ConfigWindow::ShownSource ConfigWindow::shownSource(const FormModel& shown) const {
    const std::string folder = removeQuotes(shown.text(Key::Directory));
    const std::string mask = removeQuotes(shown.text(Key::SearchFor));
    return {isNonBlank(folder) ? folder : ss(env_.exeFolder), mask.empty() ? "*.*" : mask,
            shown.checked(Key::Recursive)};
}

bool ConfigWindow::inPlaceAllowed() {
    if (check(Key::ReplaceOriginals)->isChecked()) return true;
    const FormModel shown = shownModel();
    const ShownSource source = shownSource(shown);
    const std::optional<std::string> example = inPlaceExample(
        profileLines(shown), filterImagePaths(scanFolder(source.folder, source.mask, source.recursive)));
    if (!example) return true;
    switch (dialogs_->askInPlace(this, QString::fromStdString(*example))) {
        case InPlaceChoice::Replace: check(Key::ReplaceOriginals)->setChecked(true); return true;
        case InPlaceChoice::WriteConverted:
            form_->control<QComboBox>(Key::SaveIn)->setEditText(kConvertedFolder);
            return true;
        case InPlaceChoice::Cancel: return false;
    }
    return false;
}

void ConfigWindow::startTimer() {
    if (!inPlaceAllowed()) return;
    startTimerAsSaved();
}

void ConfigWindow::startTimerAsSaved() {
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);  // the timer and the tooltip stay as they were
        return;
    }
    scheduler_->startTimer(int64_t(form_->control<SpinEdit>(Key::Interval)->value()) * 60000);
}

void ConfigWindow::testNow() {
    if (scheduler_->isRunning()) return;  // runs never overlap
    if (!inPlaceAllowed()) return;
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The timer that the run leaves on keeps the interval box's period.
    scheduler_->setPeriod(int64_t(form_->control<SpinEdit>(Key::Interval)->value()) * 60000);
    scheduler_->startRun(RunKind::TestNow, hasFlag(model_.lines, keyName(Key::Recursive)));
}

void ConfigWindow::runStarted() {
    testNowButton->setEnabled(false);
    testNowAction->setEnabled(false);
    stopRunAction->setEnabled(true);
    runStatus_->started();
}

void ConfigWindow::runEnded(const RunReport& report) {
    testNowButton->setEnabled(true);
    testNowAction->setEnabled(true);
    stopRunAction->setEnabled(false);
    runStatus_->ended(report);
    if (report.kind != RunKind::TestNow) return;

    // The head: done, failed files (listed below), or why the run failed as a whole.
    const QString head = report.ok()                  ? tr("Test Completed")
                         : !report.failures.isEmpty() ? tr("Test Failed")
                                                      : report.failureText();
    QString text = head + "\n\n" + report.resultText();
    if (timer()->isEnabled()) {
        const QDateTime next = QDateTime::currentDateTime().addMSecs(timer()->remaining());
        const bool today = next.date() == QDate::currentDate();
        text += "\n\n" + tr("The timer is now on: the next run comes at %1.")
                               .arg(next.toString(today ? "HH:mm" : "yyyy-MM-dd HH:mm"));
    }
    QStringList actions;
    if (!scheduler_->runLogPath().isEmpty()) actions << tr(kShowRunLogButton);
    if (report.written > 0 && !report.outputFolder.isEmpty()) actions << tr(kOpenOutputFolderButton);
    const QString chosen = dialogs_->runResult(this, text, !report.ok(), actions);
    if (chosen == tr(kShowRunLogButton)) showRunLog();
    if (chosen == tr(kOpenOutputFolderButton)) openOrTell(report.outputFolder);
}

// ---- shell ----

void ConfigWindow::anotherLaunch(const QStringList& args) {
    if (!args.isEmpty() && args[0].compare("start", Qt::CaseInsensitive) == 0) startTimerAsSaved();
    showWindow();
}

void ConfigWindow::trayDoubleClicked() {
    const QString def = defaultProfilePath();
    if (fileExists(ss(def))) {
        try {
            loadProfile(def);
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
    }
    showWindow();
}

void ConfigWindow::showWindow() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ConfigWindow::putAway() {
    if (env_.trayAvailable) {
        hide();
        return;
    }
    // Hidden without a tray icon the program could not be reached again.
    showMinimized();
    if (!noTrayNoticeGiven_) {
        noTrayNoticeGiven_ = true;
        dialogs_->information(this,
                              tr("The desktop has no notification area, so Pixmarsh is minimised instead of hidden.\n"
                                 "Its tray commands are in the window's Tray menu."));
    }
}

void ConfigWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the program lives on in the tray; only Exit ends it
    if (isVisible() && hasUnsavedEdits()) {
        switch (dialogs_->askUnsaved(this)) {
            case UnsavedChoice::Save:
                try {
                    saveProfile(defaultProfilePath());
                } catch (const std::exception& e) {
                    showError(e);
                    return;  // the window stays, with the edits
                }
                break;
            case UnsavedChoice::Discard: form_->fromModel(savedModel_); break;  // the saved settings again
            case UnsavedChoice::Cancel: return;
        }
    }
    putAway();
}

void ConfigWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ConfigWindow::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty()) return;
    form_->control<QLineEdit>(Key::Directory)->setText(folder.endsWith('/') ? folder : folder + "/");
    // One file dropped alone is the job: the mask becomes its name.
    const QString file = droppedSingleFile(event->mimeData());
    if (!file.isEmpty()) {
        const QString name = QFileInfo(file).fileName();
        form_->control<QComboBox>(Key::SearchFor)->setEditText(name);
        statusBar()->showMessage(tr("Search For is now \"%1\": only the dropped file is converted.").arg(name), 15000);
    }
    event->acceptProposedAction();
}

bool ConfigWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (droppedFolder(drop->mimeData()).isEmpty()) break;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace pix
