#include "app/config_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/colour_list.h"
#include "app/control_tips.h"
#include "app/font_list.h"
#include "app/form_placement.h"
#include "app/list_labels.h"
#include "app/long_timer.h"
#include "app/number_edit.h"
#include "app/run_log.h"
#include "app/run_status.h"
#include "engine/file_helpers.h"
#include "engine/processed_record.h"
#include "profile/profile_keys.h"
#include "engine/user_folders.h"

// The help page's place relative to the installed program; the build defines it.
#ifndef PIXMARSH_INSTALLED_HELP
#define PIXMARSH_INSTALLED_HELP "../share/pixmarsh/pixmarsh.html"
#endif

namespace pix {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

const char* const kFolderDialogTitle = "Search For Files in Directory";
const char* const kProductInfo = "Pixmarsh " PIXMARSH_VERSION_TEXT " - the unattended bulk image converter";

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items, const QString& initial) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);  // any typed text is accepted; the items are suggestions
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->setEditText(initial);
    return box;
}

// A list that shows readable names for its keywords.
QComboBox* makeList(QWidget* parent, const char* name, LabelledList list, const QString& initialKeyword) {
    return makeList(parent, name, listLabels(list), labelFor(list, initialKeyword));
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
void setListText(QComboBox* box, LabelledList list, const std::string& keyword) {
    box->setEditText(labelFor(list, qs(keyword)));
}
std::string listKeyword(const QComboBox* box, LabelledList list) { return ss(keywordFor(list, box->currentText())); }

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
    env.runLogPath = QString::fromStdString(runLogPath());
    env.stateFolder = QString::fromStdString(userStateFolder());
    env.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    return env;
}

ConfigWindow::ConfigWindow(const FormEnvironment& env, std::unique_ptr<FormDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), env_(env), dialogs_(std::move(dialogs)) {
    setObjectName("Form1");
    setWindowTitle("Pixmarsh Configuration");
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

    buildControls();
    buildMenus();
    buildStatusBar();
    connectScheduler();
    setControlTips(this);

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
    // The controls scroll where the screen is too small for all of them.
    auto* scroll = new QScrollArea(tabs);
    scroll->setObjectName("controlsScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    tabs->addTab(scroll, "Configuration Module");
    setCentralWidget(tabs);

    // Image Processing Properties: Resizing Setting | Image Manipulation.
    auto* processing = new QGroupBox("Image Processing Properties", page);
    auto* resizing = new QGroupBox("Resizing Setting", processing);
    auto* manipulation = new QGroupBox("Image Manipulation", processing);
    auto* pgrid = new QHBoxLayout(processing);
    pgrid->addWidget(resizing, 1);
    pgrid->addWidget(manipulation, 1);

    auto* rf = formIn(resizing);
    resizemethod = makeList(resizing, keyName(Key::ResizeMethod), LabelledList::ResizeMethod, " ");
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
    resampletype = makeList(resizing, "resampletype", LabelledList::ResampleMethod, "None");
    rf->addRow("Resampling Method", resampletype);
    color_depth = makeList(resizing, "color_depth", LabelledList::ColorDepth, "AsIs");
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
    orientation = makeList(manipulation, keyName(Key::Orientation), LabelledList::Orientation, "");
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
    textalignment = makeList(captioning, keyName(Key::TextAlignment), LabelledList::TextAlignment, "");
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
    imageformat = makeList(saving, keyName(Key::ImageFormat), LabelledList::ImageFormat, "");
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

    connect(brightnesstrack, &QSlider::valueChanged, this, [this] { brightnessSliderMoved(); });
    connect(contrasttrack, &QSlider::valueChanged, this, [this] { contrastSliderMoved(); });
    connect(brightness, &NumberEdit::exited, this, [this] { brightnessEdited(); });
    connect(contrast, &NumberEdit::exited, this, [this] { contrastEdited(); });
    connect(directoryButton, &QPushButton::clicked, this, [this] { pickDirectory(); });
    connect(moveOriginalToButton, &QPushButton::clicked, this, [this] { pickMoveOriginalTo(); });
    connect(saveInButton, &QPushButton::clicked, this, [this] { pickSaveIn(); });
    connect(testNowButton, &QPushButton::clicked, this, [this] { testNow(); });

    // A folder dropped on an edit sets Directory too, rather than the edit's
    // text becoming its address.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) edit->installEventFilter(this);

    // The designed client size, or what the controls need when that is more;
    // the scrolling area lets a smaller screen reach every control.
    ensurePolished();
    resize(QSize(741, 554).expandedTo(page->minimumSizeHint() + QSize(24, 80)));
}

void ConfigWindow::buildMenus() {
    auto action = [this](QMenu* menu, const char* name, const char* text, void (ConfigWindow::*handler)(),
                         QKeySequence shortcut = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    loadProfileAction = action(file, "loadProfileAction", "&Load Profile", &ConfigWindow::loadProfileFromDialog,
                               QKeySequence(Qt::CTRL | Qt::Key_O));
    saveProfileAction = action(file, "saveProfileAction", "&Save Profile", &ConfigWindow::saveProfileFromDialog,
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    testNowAction = action(file, "testNowAction", "&Test Now", &ConfigWindow::testNow, QKeySequence(Qt::Key_F5));
    stopRunAction = file->addAction("Stop &Run");
    stopRunAction->setObjectName("stopRunAction");
    stopRunAction->setEnabled(false);
    connect(stopRunAction, &QAction::triggered, this, [this] { scheduler_->stopRun(); });
    file->addSeparator()->setObjectName("N3");
    exitAction = action(file, "exitAction", "E&xit", &ConfigWindow::exitFromMenu, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* help = menuBar()->addMenu("&Help");
    helpContentAction = action(help, "helpContentAction", "&Content", &ConfigWindow::showHelp, QKeySequence(Qt::Key_F1));
    runLogAction = action(help, "runLogAction", "Run &Log", &ConfigWindow::showRunLog);
    help->addSeparator()->setObjectName("N2");
    aboutAction = action(help, "aboutAction", "&About", &ConfigWindow::showAbout);
}

void ConfigWindow::buildStatusBar() {
    runStatus_ = std::make_unique<RunStatus>(statusBar(), kProductInfo);
    // Which file Test Now and Start Timer write, home shown as "~".
    auto* profileLabel = new QLabel("Profile: " + homeAbbreviated(defaultProfilePath()), this);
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
    connect(s.startTimerAction, &QAction::triggered, this, [this] { startTimer(); });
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
    if (args.size() > 1 && args[1].compare("start", Qt::CaseInsensitive) == 0) startTimer();
    versionText_ = kVersionText;
}

// ---- profile binding ----

void ConfigWindow::toModel() {
    FormModel& m = model_;
    m.resizemethod = listKeyword(resizemethod, LabelledList::ResizeMethod);
    m.width = ss(width->text());
    m.height = ss(height->text());
    m.percentage = ss(percentage->text());
    m.keepdimensionratio = keepdimensionratio->isChecked();
    m.favorfilesize = favorfilesize->isChecked();
    m.treatwidthheight = treatwidthheight->isChecked();
    m.resampletype = listKeyword(resampletype, LabelledList::ResampleMethod);
    m.color_depth = listKeyword(color_depth, LabelledList::ColorDepth);
    m.interval = ss(interval->shownText());
    m.searchfor = ss(searchfor->currentText());
    m.recursive = recursive->isChecked();
    m.directory = ss(directory->text());
    m.orientation = listKeyword(orientation, LabelledList::Orientation);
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
    m.textalignment = listKeyword(textalignment, LabelledList::TextAlignment);
    m.prefix = ss(prefix->text());
    m.suffix = ss(suffix->text());
    m.newname = ss(newname->text());
    m.imageformat = listKeyword(imageformat, LabelledList::ImageFormat);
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
    setListText(resizemethod, LabelledList::ResizeMethod, m.resizemethod);
    width->setText(qs(m.width));
    height->setText(qs(m.height));
    percentage->setText(qs(m.percentage));
    keepdimensionratio->setChecked(m.keepdimensionratio);
    favorfilesize->setChecked(m.favorfilesize);
    treatwidthheight->setChecked(m.treatwidthheight);
    setListText(resampletype, LabelledList::ResampleMethod, m.resampletype);
    setListText(color_depth, LabelledList::ColorDepth, m.color_depth);
    interval->setShownText(qs(m.interval));
    setListText(searchfor, m.searchfor);
    recursive->setChecked(m.recursive);
    directory->setText(qs(m.directory));
    setListText(orientation, LabelledList::Orientation, m.orientation);
    brightness->setText(qs(m.brightness));
    contrast->setText(qs(m.contrast));
    grayscale->setChecked(m.grayscale);
    negative->setChecked(m.negative);
    progressivejpeg->setChecked(m.progressivejpeg);
    textcaption->setText(qs(m.textcaption));
    textcolor->setColour(m.textcolor);
    textfont->selectName(qs(m.textfont));
    textsize->setShownText(qs(m.textsize));
    setListText(textalignment, LabelledList::TextAlignment, m.textalignment);
    prefix->setText(qs(m.prefix));
    suffix->setText(qs(m.suffix));
    newname->setText(qs(m.newname));
    setListText(imageformat, LabelledList::ImageFormat, m.imageformat);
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

// ---- runs ----

void ConfigWindow::startTimer() {
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);  // the timer and the tooltip stay as they were
        return;
    }
    scheduler_->startTimer(int64_t(interval->value()) * 60000);
}

void ConfigWindow::testNow() {
    if (scheduler_->isRunning()) return;  // runs never overlap
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The timer that the run leaves on keeps the interval box's period.
    scheduler_->setPeriod(int64_t(interval->value()) * 60000);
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

    const QString counts = (report.stopped ? QString("Stopped after %1 of %2 files: ")
                                                 .arg(report.written + report.skipped + report.failed)
                                                 .arg(report.files)
                                           : QString("%1 files: ").arg(report.files)) +
                           report.countsText() + ".";
    if (!report.ok()) {
        dialogs_->error(this, report.failureText() + "\n\n" + counts);
        return;
    }
    const QString text = QString("Test Completed") + "\n\n" + counts;
    if (report.written > 0 && !report.outputFolder.isEmpty()) {
        if (dialogs_->informationOffering(this, text, "Open Output Folder")) dialogs_->openDocument(report.outputFolder);
    } else {
        dialogs_->information(this, text);
    }
}

// ---- shell ----

void ConfigWindow::anotherLaunch(const QStringList& args) {
    if (!args.isEmpty() && args[0].compare("start", Qt::CaseInsensitive) == 0) startTimer();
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

void ConfigWindow::exitProgram() {
    if (dialogs_->confirm(this, "Do You Want to Exit?")) dialogs_->quit();
}

// File > Exit keeps the window's settings in the default profile, as it always
// has, and then ends the program the way Tray > Exit does. A profile that
// cannot be written keeps the program running, with the error shown.
void ConfigWindow::exitFromMenu() {
    try {
        saveProfile(defaultProfilePath());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    exitProgram();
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
    event->ignore();  // the program lives on in the tray; only Exit ends it
    putAway();
}

void ConfigWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ConfigWindow::dropEvent(QDropEvent* event) {
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty()) return;
    directory->setText(folder.endsWith('/') ? folder : folder + "/");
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

void ConfigWindow::showAbout() { aboutDialog_->showAbout(versionText_, this); }

void ConfigWindow::showHelp() {
    dialogs_->openDocument(env_.helpPath.isEmpty() ? env_.exeFolder + "pixmarsh.html" : env_.helpPath);
}

void ConfigWindow::showRunLog() {
    const QString path = scheduler_->runLogPath();
    if (path.isEmpty() || !QFile::exists(path)) {
        dialogs_->information(this, "No run has been logged yet.");
        return;
    }
    dialogs_->openDocument(path);
}

void ConfigWindow::showError(const std::exception& e) { dialogs_->error(this, QString::fromUtf8(e.what())); }

// ---- controls ----

QString ConfigWindow::startFolderFor(const QString& text) const {
    QString path = text.trimmed();
    static const QString token = "[Source Directory]";
    if (path.startsWith(token, Qt::CaseInsensitive)) path = directory->text().trimmed() + "/" + path.mid(token.size());
    if (path.startsWith("~/")) path = QDir::homePath() + path.mid(1);
    if (!QDir::isAbsolutePath(path)) return QDir::homePath();
    // The nearest folder that exists, the named one or one above it.
    for (QString p = QDir::cleanPath(path);;) {
        if (QFileInfo(p).isDir()) return p;
        const QString up = QFileInfo(p).path();
        if (up == p) return QDir::homePath();
        p = up;
    }
}

void ConfigWindow::pickFolderInto(QWidget* target, bool newFolderButton) {
    auto* edit = qobject_cast<QLineEdit*>(target);
    auto* list = qobject_cast<QComboBox*>(target);
    const QString current = edit ? edit->text() : list ? list->currentText() : QString();
    const QString folder = dialogs_->pickFolder(this, kFolderDialogTitle, newFolderButton, startFolderFor(current));
    if (folder.isEmpty()) return;
    const QString text = folder + "/";  // appended whatever the path ends with
    if (edit)
        edit->setText(text);
    else if (list)
        list->setEditText(text);
}

void ConfigWindow::pickDirectory() { pickFolderInto(directory, false); }
void ConfigWindow::pickSaveIn() { pickFolderInto(savein, true); }
void ConfigWindow::pickMoveOriginalTo() { pickFolderInto(moveoriginalto, true); }

void ConfigWindow::loadProfileFromDialog() {
    const QString path = dialogs_->openFile(this, {"Load Profile File", "default.ini", "*.ini", "ini", profileFolder()});
    if (path.isEmpty()) return;
    try {
        loadProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    profileFolder_ = QFileInfo(path).absolutePath();
    dialogs_->information(this, "Profile Loaded");
}

void ConfigWindow::saveProfileFromDialog() {
    const QString path = dialogs_->saveFile(this, {"Save Profile File", "default.ini", "*.ini", "ini", profileFolder()});
    if (path.isEmpty()) return;
    try {
        saveProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    profileFolder_ = QFileInfo(path).absolutePath();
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
