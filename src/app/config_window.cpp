#include "app/config_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/colour_list.h"
#include "app/font_list.h"
#include "app/form_placement.h"
#include "app/long_timer.h"
#include "app/number_edit.h"
#include "engine/file_helpers.h"
#include "profile/profile_keys.h"
#include "engine/processed_record.h"
#include "scan/scan_run.h"
#include "scan/user_folders.h"

// The help page's place relative to the installed program; the build defines it.
#ifndef PIXMARSH_INSTALLED_HELP
#define PIXMARSH_INSTALLED_HELP "../share/pixmarsh/quorvel.html"
#endif

namespace pix {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const char* const kFolderDialogTitle = "Search For Files in Directory";
const char* const kProductInfo = "Pixmarsh Version 1.43 - the unattended bulk image converter";

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, const QString& initial) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);  // any typed text is accepted; the items are suggestions
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setEditText(initial);
    return box;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const char* label, bool checked) {
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

NumberEdit* makeNumber(QWidget* parent, const char* name, std::optional<int> lo, std::optional<int> hi,
                       const char* initial) {
    auto* edit = new NumberEdit(lo, hi, parent);
    edit->setObjectName(name);
    edit->setText(initial);
    return edit;
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QSlider* makeTrack(QWidget* parent, const char* name) {
    auto* track = new QSlider(Qt::Horizontal, parent);
    track->setObjectName(name);
    track->setRange(-100, 100);
    track->setValue(0);
    track->setPageStep(10);
    return track;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets, int stretchIndex = 0) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (QWidget* x : widgets) h->addWidget(x, i++ == stretchIndex ? 1 : 0);
    return w;
}

QFormLayout* formIn(QGroupBox* box) {
    auto* f = new QFormLayout(box);
    f->setVerticalSpacing(4);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return f;
}

void setListText(QComboBox* box, const std::string& text) { box->setEditText(qs(text)); }

// Guards one scan-and-run: the busy cursor and the Test Now button follow it.
struct RunGuard {
    bool& running;
    QPushButton* button;
    RunGuard(bool& r, QPushButton* b) : running(r), button(b) {
        running = true;
        button->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~RunGuard() {
        QApplication::restoreOverrideCursor();
        button->setEnabled(true);
        running = false;
    }
};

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
    const QString helpBeside = env.exeFolder + "quorvel.chm";
    env.helpPath = QFile::exists(helpBeside) ? helpBeside : QDir::cleanPath(env.exeFolder + PIXMARSH_INSTALLED_HELP);
    env.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    return env;
}

// The scheduler's moments as the window shows them.
class WindowSchedulerView : public SchedulerView {
public:
    explicit WindowSchedulerView(ConfigWindow& form) : form_(form) {}
    void runStarting() override {
        form_.timer_->setEnabled(false);
        form_.setTooltip(kTooltipProcessing);
    }
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    void runFinished() override {
        form_.setTooltip(kTooltipTimerOn);
        form_.timer_->setEnabled(true);
    }

private:
    ConfigWindow& form_;
};

ConfigWindow::ConfigWindow(const FormEnvironment& env, std::unique_ptr<FormDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), env_(env), dialogs_(std::move(dialogs)) {
    setObjectName("Form1");
    setWindowTitle("Pixmarsh Configuration");
    setWindowIcon(pixmarshIcon());
    buildControls();
    buildMenus();
    // Which file Test Now, Start Timer and File > Exit write, home shown as "~".
    auto* profileLabel = new QLabel("Profile: " + homeAbbreviated(defaultProfilePath()), this);
    profileLabel->setObjectName("profileLabel");
    profileLabel->setToolTip(defaultProfilePath());
    statusBar()->addPermanentWidget(profileLabel);

    timer_ = new LongTimer(this);
    timer_->setObjectName("timer");
    connect(timer_, &LongTimer::tick, this, [this] { timerTick(); });

    trayIcon_ = new QSystemTrayIcon(pixmarshIcon(), this);
    trayIcon_->setObjectName("trayIcon");
    trayIcon_->setContextMenu(trayMenu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick) trayDoubleClicked();
    });
    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName("stateLabel");
    if (!env_.trayAvailable) {
        // Without a notification area the tray's menu and tooltip live in the window.
        menuBar()->addMenu(trayMenu)->setText("&Tray");
        statusBar()->addPermanentWidget(stateLabel_);
    } else {
        stateLabel_->hide();
    }
    setTooltip(kTooltipTimerOff);
    if (env_.trayAvailable) trayIcon_->show();

    aboutDialog_ = std::make_unique<AboutDialog>();
    // Settle the layout with the menus in place, so the placement works with
    // the size the window will really have.
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
    restorePlacement();
}

ConfigWindow::~ConfigWindow() {
    FormPlacement p;
    p.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.maximized = isMaximized();
    writeFormPlacement(env_.placementPath, p);
}

void ConfigWindow::buildControls() {
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, "Configuration Module");
    setCentralWidget(tabs);

    // Image Processing Properties: Resizing Setting | Image Manipulation.
    auto* processing = new QGroupBox("Image Processing Properties", page);
    auto* resizing = new QGroupBox("Resizing Setting", processing);
    auto* manipulation = new QGroupBox("Image Manipulation", processing);
    auto* pgrid = new QHBoxLayout(processing);
    pgrid->addWidget(resizing, 1);
    pgrid->addWidget(manipulation, 1);

    auto* rf = formIn(resizing);
    resizemethod = makeList(resizing, keyName(Key::ResizeMethod),
                            {"", "upsizebypercent", "downsizebypercent", "upsizebypixel", "downsizebypixel",
                             "resizebypixel", "1/4x", "1/3x", "1/2x", "3/4x", "2x", "4x"},
                            " ");
    rf->addRow("Resizing Method", resizemethod);
    width = makeNumber(resizing, keyName(Key::Width), std::nullopt, std::nullopt, "0");
    rf->addRow("Width", width);
    height = makeNumber(resizing, keyName(Key::Height), std::nullopt, std::nullopt, "0");
    rf->addRow("Height", height);
    percentage = makeNumber(resizing, keyName(Key::Percentage), 0, 6000, "0");
    rf->addRow("by Percentage (%)", percentage);
    keepdimensionratio = makeCheck(resizing, keyName(Key::KeepDimensionRatio), "Keep Dimension Ratio", true);
    rf->addRow(keepdimensionratio);
    favorfilesize = makeCheck(resizing, keyName(Key::FavorFileSize), "Favor File Size", false);
    rf->addRow(favorfilesize);
    treatwidthheight = makeCheck(resizing, keyName(Key::TreatWidthHeight), "Treat Width as Height if Portrait", true);
    rf->addRow(treatwidthheight);
    resampletype = makeList(resizing, "resampletype", {"None", "Lanczos3", "Bell", "Triangle", "Hermite", "BSpline"},
                            "None");
    rf->addRow("Resampling Method", resampletype);
    color_depth = makeList(resizing, "color_depth", {"", "AsIs", "1", "4", "8", "24"}, "AsIs");
    rf->addRow("Color Depth", color_depth);

    auto* mf = formIn(manipulation);
    interval = new SpinEdit(1, 86400, manipulation);
    interval->setObjectName(keyName(Key::Interval));
    interval->setValue(1);
    testNowButton = makeButton(manipulation, "testNowButton", "Test Now");
    mf->addRow("Interval (Mins)", row(manipulation, {interval, testNowButton}));
    searchfor = makeList(manipulation, keyName(Key::SearchFor),
                         {"*.*", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.png", "*.tiff", "*.tif"}, "*.*");
    recursive = makeCheck(manipulation, keyName(Key::Recursive), "Recursive", false);
    mf->addRow("Search For", row(manipulation, {searchfor, recursive}));
    directory = makeEdit(manipulation, keyName(Key::Directory));
    directoryButton = makeButton(manipulation, "directoryButton", "Search");
    mf->addRow("Directory", row(manipulation, {directory, directoryButton}));
    orientation = makeList(manipulation, keyName(Key::Orientation),
                           {"", "rotateleft90", "rotateright90", "rotate180", "flipdown", "flipleft"}, "");
    mf->addRow("Image Orientation", orientation);
    brightnesstrack = makeTrack(manipulation, "brightnesstrack");
    brightness = makeNumber(manipulation, keyName(Key::Brightness), -100, 100, "0");
    brightness->setFixedWidth(48);
    mf->addRow("Brightness", row(manipulation, {brightnesstrack, brightness}));
    contrasttrack = makeTrack(manipulation, "contrasttrack");
    contrast = makeNumber(manipulation, keyName(Key::Contrast), -100, 100, "0");
    contrast->setFixedWidth(48);
    mf->addRow("Contrast", row(manipulation, {contrasttrack, contrast}));
    grayscale = makeCheck(manipulation, keyName(Key::Grayscale), "Grayscale", false);
    negative = makeCheck(manipulation, keyName(Key::Negative), "Negative ", false);
    mf->addRow(row(manipulation, {grayscale, negative}, -1));
    progressivejpeg = makeCheck(manipulation, keyName(Key::ProgressiveJpeg), "Progressive JPEG", false);
    mf->addRow(progressivejpeg);

    // Text Captioning Properties.
    auto* captioning = new QGroupBox("Text Captioning Properties", page);
    auto* cf = formIn(captioning);
    textcaption = makeEdit(captioning, keyName(Key::TextCaption));
    cf->addRow("Caption", textcaption);
    textcolor = new ColourList(captioning);
    textcolor->setObjectName(keyName(Key::TextColor));
    cf->addRow("Font Color", textcolor);
    textfont = new FontList(captioning);
    textfont->setObjectName(keyName(Key::TextFont));
    cf->addRow("Font Type", textfont);
    textsize = new SpinEdit(2, 0x7FFFFFFF, captioning);
    textsize->setObjectName(keyName(Key::TextSize));
    textsize->setValue(2);
    cf->addRow("Font Size (Pixels)", textsize);
    textalignment = makeList(captioning, keyName(Key::TextAlignment),
                             {"", "topleft", "topcenter", "topright", "bottomleft", "bottomcenter", "bottomright"}, "");
    cf->addRow("Text Alignment", textalignment);
    prefix = makeEdit(captioning, keyName(Key::Prefix));
    cf->addRow("Prefix", prefix);
    suffix = makeEdit(captioning, keyName(Key::Suffix));
    cf->addRow("Suffix", suffix);
    newname = makeEdit(captioning, keyName(Key::NewName));
    cf->addRow("New Name", newname);

    // Saving Options.
    auto* saving = new QGroupBox("Saving Options", page);
    auto* sf = formIn(saving);
    imageformat = makeList(saving, keyName(Key::ImageFormat),
                           {"", "jpg", "bmp", "gif", "png", "tiffg3", "tiffg4", "tiffhuffman", "tiffpackbit", "jpg2000"},
                           "");
    sf->addRow("Image Format", imageformat);
    quality = makeNumber(saving, keyName(Key::Quality), 0, 100, "70");
    sf->addRow("Quality", quality);
    smoothing = makeNumber(saving, keyName(Key::Smoothing), 0, 100, "0");
    sf->addRow("Smoothing", smoothing);
    dpi = makeNumber(saving, keyName(Key::Dpi), 0, 10000, "72");
    sf->addRow("DPI", dpi);
    savein = makeList(saving, keyName(Key::SaveIn), {"", "[Source Directory]/"}, "");
    saveInButton = makeButton(saving, "saveInButton", "Search");
    sf->addRow("Save Processed In", row(saving, {savein, saveInButton}));
    moveoriginalto = makeList(saving, keyName(Key::MoveOriginalTo), {"", "[Source Directory]/"}, "");
    moveOriginalToButton = makeButton(saving, "moveOriginalToButton", "Search");
    sf->addRow("Save Original In", row(saving, {moveoriginalto, moveOriginalToButton}));
    retainoriginaldate = makeCheck(saving, keyName(Key::RetainOriginalDate), "Retain Original File Date", true);
    sf->addRow(retainoriginaldate);
    deleteoriginal = makeCheck(saving, keyName(Key::DeleteOriginal), "Delete Original", false);
    sf->addRow(deleteoriginal);
    keepgoing = makeCheck(saving, keyName(Key::KeepGoing), "Go On After a Failed File", false);
    sf->addRow(keepgoing);
    processonce = makeCheck(saving, keyName(Key::ProcessOnce), "Process Each File Once", false);
    sf->addRow(processonce);

    auto* grid = new QGridLayout(page);
    grid->addWidget(processing, 0, 0, 1, 2);
    grid->addWidget(captioning, 1, 0);
    grid->addWidget(saving, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    auto* info = new QLabel(kProductInfo, this);
    info->setObjectName("productInfo");
    statusBar()->addWidget(info, 1);

    connect(brightnesstrack, &QSlider::valueChanged, this, [this] { brightnessSliderMoved(); });
    connect(contrasttrack, &QSlider::valueChanged, this, [this] { contrastSliderMoved(); });
    connect(brightness, &NumberEdit::exited, this, [this] { brightnessEdited(); });
    connect(contrast, &NumberEdit::exited, this, [this] { contrastEdited(); });
    connect(directoryButton, &QPushButton::clicked, this, [this] { pickDirectory(); });
    connect(moveOriginalToButton, &QPushButton::clicked, this, [this] { pickMoveOriginalTo(); });
    connect(saveInButton, &QPushButton::clicked, this, [this] { pickSaveIn(); });
    connect(testNowButton, &QPushButton::clicked, this, [this] { testNow(); });

    // The designed client size, or what the controls need when that is more.
    ensurePolished();
    resize(QSize(741, 554).expandedTo(minimumSizeHint()));
}

void ConfigWindow::buildMenus() {
    auto action = [this](QMenu* menu, const char* name, const char* text, void (ConfigWindow::*handler)()) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    loadProfileAction = action(file, "loadProfileAction", "&Load Profile", &ConfigWindow::loadProfileFromDialog);
    saveProfileAction = action(file, "saveProfileAction", "&Save Profile", &ConfigWindow::saveProfileFromDialog);
    file->addSeparator()->setObjectName("N3");
    exitAction = action(file, "exitAction", "E&xit", &ConfigWindow::exitFromMenu);
    QMenu* help = menuBar()->addMenu("&Help");
    helpContentAction = action(help, "helpContentAction", "&Content", &ConfigWindow::showHelp);
    help->addSeparator()->setObjectName("N2");
    aboutAction = action(help, "aboutAction", "&About", &ConfigWindow::aboutFromMenu);

    trayMenu = new QMenu(this);
    trayMenu->setObjectName("trayMenu");
    startTimerAction = action(trayMenu, "startTimerAction", "&Start Timer", &ConfigWindow::startTimer);
    stopTimerAction = action(trayMenu, "stopTimerAction", "S&top Timer", &ConfigWindow::stopTimer);
    showWindowAction = action(trayMenu, "showWindowAction", "&Properties", &ConfigWindow::showWindow);
    trayExitAction = action(trayMenu, "trayExitAction", "E&xit", &ConfigWindow::exitFromTray);
    trayMenu->addSeparator()->setObjectName("N1");
    trayAboutAction = action(trayMenu, "trayAboutAction", "&About", &ConfigWindow::aboutFromTray);
}

void ConfigWindow::restorePlacement() {
    // Designed position: the designed size, centred on the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    FormPlacement designed;
    designed.rect = QRect(QPoint(0, 0), size());
    designed.rect.moveCenter(QRect(QPoint(0, 0), screenSize).center());
    const FormPlacement p = readFormPlacement(env_.placementPath, designed);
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
    if (args.size() > 1 && args[1].compare("start", Qt::CaseInsensitive) == 0) startTimer();
    versionText_ = kVersionText;
}

// ---- profile binding ----

void ConfigWindow::toModel() {
    FormModel& m = model_;
    m.resizemethod = ss(resizemethod->currentText());
    m.width = ss(width->text());
    m.height = ss(height->text());
    m.percentage = ss(percentage->text());
    m.keepdimensionratio = keepdimensionratio->isChecked();
    m.favorfilesize = favorfilesize->isChecked();
    m.treatwidthheight = treatwidthheight->isChecked();
    m.resampletype = ss(resampletype->currentText());
    m.color_depth = ss(color_depth->currentText());
    m.interval = ss(interval->shownText());
    m.searchfor = ss(searchfor->currentText());
    m.recursive = recursive->isChecked();
    m.directory = ss(directory->text());
    m.orientation = ss(orientation->currentText());
    m.brightnesstrack = brightnesstrack->value();
    m.brightness = ss(brightness->text());
    m.contrasttrack = contrasttrack->value();
    m.contrast = ss(contrast->text());
    m.grayscale = grayscale->isChecked();
    m.negative = negative->isChecked();
    m.progressivejpeg = progressivejpeg->isChecked();
    m.textcaption = ss(textcaption->text());
    m.textcolor = textcolor->colour();
    m.fontList = textfont->names();
    m.textfont = ss(textfont->selectedName());
    m.textsize = ss(textsize->shownText());
    m.textalignment = ss(textalignment->currentText());
    m.prefix = ss(prefix->text());
    m.suffix = ss(suffix->text());
    m.newname = ss(newname->text());
    m.imageformat = ss(imageformat->currentText());
    m.quality = ss(quality->text());
    m.smoothing = ss(smoothing->text());
    m.dpi = ss(dpi->text());
    m.savein = ss(savein->currentText());
    m.moveoriginalto = ss(moveoriginalto->currentText());
    m.retainoriginaldate = retainoriginaldate->isChecked();
    m.deleteoriginal = deleteoriginal->isChecked();
    m.keepgoing = keepgoing->isChecked();
    m.processonce = processonce->isChecked();
}

void ConfigWindow::fromModel() {
    const FormModel& m = model_;
    setListText(resizemethod, m.resizemethod);
    width->setText(qs(m.width));
    height->setText(qs(m.height));
    percentage->setText(qs(m.percentage));
    keepdimensionratio->setChecked(m.keepdimensionratio);
    favorfilesize->setChecked(m.favorfilesize);
    treatwidthheight->setChecked(m.treatwidthheight);
    setListText(resampletype, m.resampletype);
    setListText(color_depth, m.color_depth);
    interval->setShownText(qs(m.interval));
    setListText(searchfor, m.searchfor);
    recursive->setChecked(m.recursive);
    directory->setText(qs(m.directory));
    setListText(orientation, m.orientation);
    brightness->setText(qs(m.brightness));
    contrast->setText(qs(m.contrast));
    grayscale->setChecked(m.grayscale);
    negative->setChecked(m.negative);
    progressivejpeg->setChecked(m.progressivejpeg);
    textcaption->setText(qs(m.textcaption));
    textcolor->setColour(m.textcolor);
    textfont->selectName(qs(m.textfont));
    textsize->setShownText(qs(m.textsize));
    setListText(textalignment, m.textalignment);
    prefix->setText(qs(m.prefix));
    suffix->setText(qs(m.suffix));
    newname->setText(qs(m.newname));
    setListText(imageformat, m.imageformat);
    quality->setText(qs(m.quality));
    smoothing->setText(qs(m.smoothing));
    dpi->setText(qs(m.dpi));
    setListText(savein, m.savein);
    setListText(moveoriginalto, m.moveoriginalto);
    retainoriginaldate->setChecked(m.retainoriginaldate);
    deleteoriginal->setChecked(m.deleteoriginal);
    keepgoing->setChecked(m.keepgoing);
    processonce->setChecked(m.processonce);
    // The track bars follow after the edits, as a load moves them.
    brightnesstrack->setValue(m.brightnesstrack);
    contrasttrack->setValue(m.contrasttrack);
}

void ConfigWindow::saveProfile(const QString& path) {
    toModel();
    if (path == defaultProfilePath()) createFoldersFor(ss(path));  // the settings folder appears with the first save
    pix::saveProfile(model_, ss(path));
}

void ConfigWindow::loadProfile(const QString& path) {
    toModel();  // a font the list lacks keeps the current selection
    pix::loadProfile(model_, ss(path));  // throws before any control changes
    fromModel();
}

// ---- scheduler ----

void ConfigWindow::setTooltip(const QString& text) {
    tooltip_ = text;
    trayIcon_->setToolTip(text);
    stateLabel_->setText(text);
}

void ConfigWindow::scanAndRun(bool timerRun) {
    RunGuard guard(running_, testNowButton);
    WindowSchedulerView view(*this);
    RunOptions& run = engine_.options();
    run.jobs = 0;
    // A timer run meets files still being copied in; Test Now is the user's own moment.
    run.defaultSettleSeconds = timerRun ? env_.timerSettleSeconds : 0;
    run.processedRecord = processedRecordPath(userStateFolder(), ss(defaultProfilePath()));
    pix::scanAndRun(engine_, ss(defaultProfilePath()), ss(env_.exeFolder), hasFlag(model_.lines, keyName(Key::Recursive)),
                    view);
}

void ConfigWindow::startTimer() {
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);  // the timer and the tooltip stay as they were
        return;
    }
    timer_->setEnabled(false);
    timer_->setPeriod(int64_t(interval->value()) * 60000);
    setTooltip(kTooltipTimerOn);
    timer_->setEnabled(true);
}

void ConfigWindow::stopTimer() {
    setTooltip(kTooltipTimerOff);
    timer_->setEnabled(false);
}

void ConfigWindow::timerTick() {
    if (running_) return;  // a tick that reaches a run's event pass waits for the next period
    try {
        scanAndRun(true);
    } catch (const std::exception& e) {
        // The timer stays off and the tooltip says Processing until Start Timer;
        // no box interrupts an unattended run, the status bar keeps the cause.
        statusBar()->showMessage(QString::fromUtf8(e.what()));
    }
}

void ConfigWindow::testNow() {
    if (running_) return;  // pressed again during the run's event pass
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    try {
        scanAndRun(false);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    dialogs_->information(this, "Test Completed");
}

// ---- shell ----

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

void ConfigWindow::exitFromTray() {
    if (dialogs_->confirm(this, "Do You Want to Exit?")) dialogs_->quit();
}

void ConfigWindow::exitFromMenu() {
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);  // the window stays visible
        return;
    }
    putAway();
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
                              "The desktop has no notification area, so Pixmarsh is minimised instead of hidden.\n"
                              "Its tray commands are in the window's Tray menu.");
    }
}

void ConfigWindow::closeEvent(QCloseEvent* event) {
    event->ignore();  // the program lives on in the tray; only Tray > Exit ends it
    putAway();
}

void ConfigWindow::aboutFromTray() { aboutDialog_->showAbout(versionText_, this); }
void ConfigWindow::aboutFromMenu() { aboutDialog_->showAbout(versionText_, this); }

void ConfigWindow::showHelp() {
    dialogs_->openDocument(env_.helpPath.isEmpty() ? env_.exeFolder + "quorvel.chm" : env_.helpPath);
}

void ConfigWindow::showError(const std::exception& e) { dialogs_->error(this, QString::fromUtf8(e.what())); }

// ---- controls ----

void ConfigWindow::pickFolderInto(QWidget* target, bool newFolderButton) {
    const QString folder = dialogs_->pickFolder(this, kFolderDialogTitle, newFolderButton);
    if (folder.isEmpty()) return;
    const QString text = folder + "/";  // appended whatever the path ends with
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->setText(text);
    else if (auto* list = qobject_cast<QComboBox*>(target))
        list->setEditText(text);
}

void ConfigWindow::pickDirectory() { pickFolderInto(directory, false); }
void ConfigWindow::pickSaveIn() { pickFolderInto(savein, true); }
void ConfigWindow::pickMoveOriginalTo() { pickFolderInto(moveoriginalto, true); }

void ConfigWindow::loadProfileFromDialog() {
    const QString path = dialogs_->openFile(this, {"Load Profile File", "default.ini", "*.ini", "ini"});
    if (path.isEmpty()) return;
    try {
        loadProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    dialogs_->information(this, "Profile Loaded");
}

void ConfigWindow::saveProfileFromDialog() {
    const QString path = dialogs_->saveFile(this, {"Save Profile File", "default.ini", "*.ini", "ini"});
    if (path.isEmpty()) return;
    try {
        saveProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    dialogs_->information(this, "Profile Saved");
}

void ConfigWindow::brightnessSliderMoved() { brightness->setText(QString::number(brightnesstrack->value())); }
void ConfigWindow::contrastSliderMoved() { contrast->setText(QString::number(contrasttrack->value())); }

void ConfigWindow::brightnessEdited() {
    brightnesstrack->setValue(trackPositionFor(ss(brightness->text()), brightnesstrack->value()));
}
void ConfigWindow::contrastEdited() {
    contrasttrack->setValue(trackPositionFor(ss(contrast->text()), contrasttrack->value()));
}

}  // namespace pix
