// The desktop application driven through its real window on the offscreen
// platform. Modal moments go through FakeDialogs, which answers them.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QSpinBox>
#include <QUrl>
#include <QFormLayout>
#include <QGroupBox>
#include <memory>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/colour_list.h"
#include "app/config_window.h"
#include "app/font_list.h"
#include "app/form_placement.h"
#include "app/form_page.h"
#include "app/long_timer.h"
#include "app/number_edit.h"
#include "app/path_edit.h"
#include "app/run_status.h"
#include "app/scheduler.h"
#include "app/single_instance.h"
#include "app/tray_tooltips.h"
#include "profile/form_controls.h"
#include "profile/form_model.h"
#include "profile/text.h"
#include "profile/profile_keys.h"

using namespace pix;

namespace {

// Stands in for every modal dialog. Each call is recorded in the lists below, and the preset
// answer fields decide its outcome, so a test sets answers first and then checks what was asked.
// The defaults are: confirm answers no, openDocument succeeds, askInPlace and askUnsaved both
// answer Cancel, and the file and folder pickers return empty text.
struct FakeDialogs : FormDialogs {
    QStringList informations, errors, confirms, documents, notifications;
    bool confirmAnswer = false, openAnswer = true;
    // Run result boxes: their texts, whether failed, the buttons offered, and
    // the button to choose (empty: OK).
    QStringList results;
    // Kept in step with results: the i-th flag and the i-th button list belong to the i-th result
    // box.
    QList<bool> resultsFailed;
    QList<QStringList> resultActions;
    QString resultAnswer;
    QStringList inPlaceExamples;
    // With this default, a test that reaches the in-place question without setting an answer
    // starts no run.
    InPlaceChoice inPlaceAnswer = InPlaceChoice::Cancel;
    // Counts the unsaved-edits questions; tests compare it before and after a close to tell
    // whether one was asked.
    int unsavedQuestions = 0;
    UnsavedChoice unsavedAnswer = UnsavedChoice::Cancel;
    // Counts quit requests instead of ending the event loop, so the window survives for further
    // checks.
    int quits = 0;
    // Empty text acts as the user's Cancel; tests clear these fields to cancel the next dialog.
    QString folderAnswer, fileAnswer;
    QStringList folderTitles, startFolders;
    QList<bool> newFolderButtons;
    // Both openFile and saveFile append here, so an index follows the order in which the dialogs
    // were opened.
    QList<FileDialogRequest> fileSpecs;
    QString tooltipAtInformation;
    // Called after the text has been recorded, so the hook already sees it in informations.
    std::function<void()> onInformation;

    void information(QWidget*, const QString& text) override {
        informations << text;
        if (onInformation) onInformation();
    }
    // Returns resultAnswer as the chosen button; an empty answer stands for OK.
    QString runResult(QWidget*, const QString& text, bool failed, const QStringList& actions) override {
        results << text;
        resultsFailed << failed;
        resultActions << actions;
        return resultAnswer;
    }
    InPlaceChoice askInPlace(QWidget*, const QString& example) override {
        inPlaceExamples << example;
        return inPlaceAnswer;
    }
    UnsavedChoice askUnsaved(QWidget*) override {
        ++unsavedQuestions;
        return unsavedAnswer;
    }
    void notify(QSystemTrayIcon*, const QString& title, const QString& text) override {
        // Title and text are joined with "|" so one string comparison checks both.
        notifications << title + "|" + text;
    }
    bool confirm(QWidget*, const QString& text) override {
        confirms << text;
        return confirmAnswer;
    }
    void error(QWidget*, const QString& text) override { errors << text; }
    QString pickFolder(QWidget*, const QString& title, bool newFolderButton, const QString& startFolder) override {
        folderTitles << title;
        startFolders << startFolder;
        newFolderButtons << newFolderButton;
        return folderAnswer;
    }
    // Records the whole request (title, proposed name, filter, suffix, start folder) for later
    // comparison.
    QString openFile(QWidget*, const FileDialogRequest& request) override {
        fileSpecs << request;
        return fileAnswer;
    }
    QString saveFile(QWidget*, const FileDialogRequest& request) override {
        fileSpecs << request;
        return fileAnswer;
    }
    // Records every path the window asks to open; openAnswer false simulates a desktop with no
    // launcher.
    bool openDocument(const QString& path) override {
        documents << path;
        return openAnswer;
    }
    void quit() override { ++quits; }
};

// Returns an empty array when the file cannot be opened, e.g. when it is missing or is a folder,
// so a comparison then fails on content rather than crashing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QStringList fileLines(const QString& path) {
    // Profiles end lines with CRLF. Splitting leaves one empty piece after the final CRLF, which
    // is dropped: "a\r\nb\r\n" gives {"a", "b"}. A line ended by a bare LF stays joined to the
    // next one.
    QStringList lines = QString::fromUtf8(readAll(path)).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    // On failure QVERIFY records it and returns from this helper only; the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}


// Start Timer or Stop Timer: the timer's checkable action switched as a user does.
void switchTimer(ConfigWindow& f, bool on) {
    QAction* a = f.scheduler().timerAction;
    // trigger toggles a checkable action, so it fires only when the state differs; calling twice
    // with the same value changes nothing.
    if (a->isChecked() != on) a->trigger();
}

// The window's widget for a key, as the class the control table builds for it.
QCheckBox* check(const ConfigWindow& f, Key key) { return f.form().control<QCheckBox>(key); }
QComboBox* list(const ConfigWindow& f, Key key) { return f.form().control<QComboBox>(key); }
NumberEdit* number(const ConfigWindow& f, Key key) { return f.form().control<NumberEdit>(key); }
SpinEdit* spin(const ConfigWindow& f, Key key) { return f.form().control<SpinEdit>(key); }
QLineEdit* edit(const ConfigWindow& f, Key key) { return f.form().control<QLineEdit>(key); }
ColourList* colours(const ConfigWindow& f) { return f.form().control<ColourList>(Key::TextColor); }
FontList* fonts(const ConfigWindow& f) { return f.form().control<FontList>(Key::TextFont); }
// Companions sit beside a control: a track bar for the value controls that have one, a push button
// for the folder pickers.
QSlider* track(const ConfigWindow& f, Key key) { return f.form().companion<QSlider>(key); }
QPushButton* button(const ConfigWindow& f, Key key) { return f.form().companion<QPushButton>(key); }
// The name a list shows for a value.
QString label(Key key, const char* value) { return QString::fromStdString(itemLabel(*controlFor(key), value)); }

// What a control shows, whatever its kind, with its track bar's position.
QString shownValue(const ConfigWindow& f, const FormControl& c) {
    // Tries each widget class in turn; exactly one matches a given control. The track bar position
    // is appended, so a mismatch in either the text or the slider shows up.
    QWidget* w = f.form().control(c.key);
    QString v;
    if (auto* box = qobject_cast<QCheckBox*>(w)) v = box->isChecked() ? "checked" : "unchecked";
    if (auto* e = qobject_cast<QLineEdit*>(w)) v = e->text();
    if (auto* sp = qobject_cast<QSpinBox*>(w)) v = sp->cleanText();
    if (auto* box = qobject_cast<QComboBox*>(w)) v = box->currentText();
    if (auto* slider = f.form().companion<QSlider>(c.key)) v += QString(" @%1").arg(slider->value());
    return v;
}

}  // namespace

// Drives the window end to end. Qt Test calls init before and cleanup after each private slot, so
// each test works in a fresh temporary folder that holds the executable folder, the placement
// file, the state folder and the run log.
class AppTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Owned by the window made last; in tests that make several windows it refers to the newest
    // one's dialogs.
    FakeDialogs* dialogs_ = nullptr;

    QString folder() const { return dir_->path() + "/"; }
    QString defaultIni() const { return folder() + "default.ini"; }

    // Points every path of the environment into the test folder, so no test touches the user's
    // real settings, placement or log.
    std::unique_ptr<ConfigWindow> makeForm(bool tray = false, int timerSettleSeconds = 0, unsigned jobs = 0) {
        FormEnvironment env;
        env.jobs = jobs;
        env.exeFolder = folder();
        env.placementPath = folder() + "FORM.INI";
        env.trayAvailable = tray;
        env.timerSettleSeconds = timerSettleSeconds;  // 0: the fixtures are copied in just before the runs
        env.runLogPath = folder() + "state/run.log";
        env.stateFolder = folder() + "state/";
        auto d = std::make_unique<FakeDialogs>();
        dialogs_ = d.get();
        return std::make_unique<ConfigWindow>(env, std::move(d));
    }

private slots:
    // A new temporary folder for each test; QVERIFY fails the test if it could not be made.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    // Resetting the pointer deletes the folder with everything the test wrote.
    void cleanup() { dir_.reset(); }

    void freshWindowShowsInitialValues() {
        auto f = makeForm();
        f->startUp({"pixmarsh"});
        QCOMPARE(f->windowTitle(), QString("Pixmarsh Configuration"));
        // The resize method starts as a single space, not as one of the list's items.
        QCOMPARE(list(*f, Key::ResizeMethod)->currentText(), QString(" "));
        QCOMPARE(list(*f, Key::ResizeMethod)->itemText(4), QString("Downsize by pixels"));
        QCOMPARE(number(*f, Key::Width)->text(), QString("0"));
        QCOMPARE(number(*f, Key::Height)->text(), QString("0"));
        QCOMPARE(number(*f, Key::Percentage)->text(), QString("0"));
        QVERIFY(check(*f, Key::KeepDimensionRatio)->isChecked());
        QVERIFY(!check(*f, Key::FavorFileSize)->isChecked());
        QVERIFY(check(*f, Key::TreatWidthHeight)->isChecked());
        QCOMPARE(list(*f, Key::ResampleMethod)->currentText(), QString("None (nearest pixel)"));
        QCOMPARE(list(*f, Key::ColorDepth)->currentText(), QString("As is"));
        QCOMPARE(spin(*f, Key::Interval)->value(), 1);
        QCOMPARE(spin(*f, Key::Interval)->minimum(), 1);
        QCOMPARE(spin(*f, Key::Interval)->maximum(), 86400);
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("*.*"));
        QVERIFY(!check(*f, Key::Recursive)->isChecked());
        QCOMPARE(edit(*f, Key::Directory)->text(), QString());
        QCOMPARE(list(*f, Key::Orientation)->currentText(), QString());
        QCOMPARE(track(*f, Key::Brightness)->minimum(), -100);
        QCOMPARE(track(*f, Key::Brightness)->maximum(), 100);
        QCOMPARE(track(*f, Key::Brightness)->value(), 0);
        QCOMPARE(track(*f, Key::Contrast)->value(), 0);
        QCOMPARE(number(*f, Key::Brightness)->text(), QString("0"));
        QCOMPARE(number(*f, Key::Contrast)->text(), QString("0"));
        QVERIFY(!check(*f, Key::Grayscale)->isChecked() && !check(*f, Key::Negative)->isChecked() && !check(*f, Key::ProgressiveJpeg)->isChecked());
        QCOMPARE(edit(*f, Key::TextCaption)->text(), QString());
        QCOMPARE(colours(*f)->colour(), 0u);
        QCOMPARE(fonts(*f)->selectedName(), QString());
        QCOMPARE(spin(*f, Key::TextSize)->value(), 2);
        QCOMPARE(spin(*f, Key::TextSize)->minimum(), 2);
        QCOMPARE(list(*f, Key::ImageFormat)->itemText(6), QString("TIFF, Group 4 fax"));
        QCOMPARE(number(*f, Key::Quality)->text(), QString("70"));
        QCOMPARE(number(*f, Key::Smoothing)->text(), QString("0"));
        QCOMPARE(number(*f, Key::Dpi)->text(), QString("72"));
        QCOMPARE(list(*f, Key::SaveIn)->itemText(1), QString("[Source Directory]/"));
        QCOMPARE(list(*f, Key::MoveOriginalTo)->currentText(), QString());
        QVERIFY(check(*f, Key::RetainOriginalDate)->isChecked());
        QVERIFY(!check(*f, Key::DeleteOriginal)->isChecked());
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
        QVERIFY(!f->timer()->isEnabled());
        // Before any Start Timer the period is 1000 ms; switching on derives it from the interval
        // box, e.g. 60000 for 1 minute.
        QCOMPARE(f->timer()->period(), int64_t(1000));
        QCOMPARE(f->versionText(), QString("Version 1.43"));
        // Start-up without arguments reads nothing and creates no default profile.
        QVERIFY(!QFile::exists(defaultIni()));
        // Tray menu in its order.
        QStringList tray;
        // Separators are recorded as "-" so the menu's whole shape compares as one list.
        for (QAction* a : f->scheduler().menu()->actions()) tray << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(tray,
                 QStringList({"&Timer On", "Stop &Run", "&Properties", "E&xit", "-", "&About", "-", "Presets"}));
        // With no run in progress, Stop Run is disabled in both the tray menu and the window's own
        // menu.
        QVERIFY(!f->scheduler().stopRunAction->isEnabled() && !f->stopRunAction->isEnabled());
    }

    void blankFormWritesSevenLines() {
        auto f = makeForm();
        // Empties every edit, every editable list's text and every check box before saving.
        for (QLineEdit* e : f->findChildren<QLineEdit*>()) e->setText("");
        for (QComboBox* c : f->findChildren<QComboBox*>())
            if (c->isEditable()) c->setEditText("");
        for (QCheckBox* c : f->findChildren<QCheckBox*>()) c->setChecked(false);
        const QString path = folder() + "blank.ini";
        f->saveProfile(path);
        // Only these seven lines are written for a blank form. Most unchecked boxes and empty
        // fields write nothing, while keepdimensionratio and autorotate write an explicit false.
        // The keyless "" line stands where a fresh save has "*.*".
        QCOMPARE(readAll(path), QByteArray("keepdimensionratio=false\r\ncolordepth=\"\"\r\nresamplemethod=\"none\"\r\n"
                                           "textcolor=\"000000\"\r\ntextfont=\"\"\r\n\"\"\r\nautorotate=false\r\n"));
    }

    void freshFormSavesThroughTheMenu() {
        auto f = makeForm();
        const QString path = folder() + "mine.ini";
        // The dialog's answer is set before the trigger, because the fake answers synchronously.
        dialogs_->fileAnswer = path;
        f->saveProfileAction->trigger();
        QCOMPARE(dialogs_->fileSpecs.size(), 1);
        QCOMPARE(dialogs_->fileSpecs[0].title, QString("Save Profile File"));
        // The dialog proposes default.ini even though the test then answers with another name.
        QCOMPARE(dialogs_->fileSpecs[0].proposedName, QString("default.ini"));
        QCOMPARE(dialogs_->fileSpecs[0].filter, QString("*.ini"));
        QCOMPARE(dialogs_->fileSpecs[0].defaultSuffix, QString("ini"));
        QCOMPARE(dialogs_->informations, QStringList{"Profile Saved"});
        const QStringList lines = fileLines(path);
        // A checked box can be written as a bare key (treatwidthheight) or with =true
        // (keepdimensionratio); each wanted line must match exactly.
        for (const char* want : {"height=\"0\"", "width=\"0\"", "quality=\"70\"", "dpi=\"72\"", "interval=\"1\"",
                                 "textsize=\"2\"", "keepdimensionratio=true", "treatwidthheight", "textfont=\"\"",
                                 "colordepth=\"AsIs\"", "resamplemethod=\"None\"", "\"*.*\""})
            QVERIFY2(lines.contains(want), want);
        // The blank resize method writes no line at all.
        for (const QString& l : lines) QVERIFY2(!l.startsWith("resizemethod"), qPrintable(l));
        QVERIFY(!QFile::exists(defaultIni()));  // only the chosen file is written

        dialogs_->fileAnswer.clear();  // Cancel
        f->saveProfileAction->trigger();
        // Still one "Profile Saved": a cancelled save writes nothing and reports nothing.
        QCOMPARE(dialogs_->informations.size(), 1);
    }

    void loadShowsTheFilesValuesAndDefaults() {
        auto f = makeForm();
        // The profile names the first installed font, so the selection test works on any machine.
        QVERIFY(fonts(*f)->count() > 0);
        const QString installed = fonts(*f)->itemText(0);
        const QString full = folder() + "full.ini";
        // "negative" and "recursive" are separated by a bare LF, and both are expected checked, so
        // the loader accepts LF as well as CRLF.
        writeText(full, QByteArray("resizemethod=\"downsizebypixel\"\r\nheight=\"600\"\r\nwidth=\"800\"\r\n"
                                   "keepdimensionratio=true\r\ncolordepth=\"8\"\r\nresamplemethod=\"Lanczos3\"\r\n"
                                   "brightness=\"-37\"\r\ncontrast=\"50\"\r\nnegative\nrecursive\r\n"
                                   "textcaption=\"Hello\"\r\ntextcolor=\"0000FF\"\r\ntextfont=\"") +
                                   installed.toUtf8() +
                                   QByteArray("\"\r\ntextsize=\"24\"\r\ntextalignment=\"bottomright\"\r\n"
                                              "imageformat=\"png\"\r\nquality=\"85\"\r\nsavein=\"[Source Directory]/done/\"\r\n"
                                              "interval=\"5\"\r\ndirectory=\"/tmp/in/\"\r\nsearchfor=\"*.jpg\"\r\n"
                                              "orientation=\"left90\"\r\nretainoriginaldate\r\n"));
        dialogs_->fileAnswer = full;
        f->loadProfileAction->trigger();
        QCOMPARE(dialogs_->fileSpecs[0].title, QString("Load Profile File"));
        QCOMPARE(dialogs_->informations, QStringList{"Profile Loaded"});
        QCOMPARE(list(*f, Key::ResizeMethod)->currentText(), QString("Downsize by pixels"));
        QCOMPARE(number(*f, Key::Width)->text(), QString("800"));
        QCOMPARE(number(*f, Key::Height)->text(), QString("600"));
        QVERIFY(check(*f, Key::KeepDimensionRatio)->isChecked());
        QVERIFY(!check(*f, Key::TreatWidthHeight)->isChecked());
        QCOMPARE(list(*f, Key::ColorDepth)->currentText(), QString("8 bits, 256 colours"));
        QCOMPARE(list(*f, Key::ResampleMethod)->currentText(), QString("Lanczos, 3 lobes (sharpest)"));
        QCOMPARE(number(*f, Key::Brightness)->text(), QString("-37"));
        QCOMPARE(track(*f, Key::Brightness)->value(), -37);
        QCOMPARE(number(*f, Key::Contrast)->text(), QString("50"));
        QCOMPARE(track(*f, Key::Contrast)->value(), 50);
        QVERIFY(check(*f, Key::Negative)->isChecked() && check(*f, Key::Recursive)->isChecked() && !check(*f, Key::Grayscale)->isChecked());
        QCOMPARE(edit(*f, Key::TextCaption)->text(), QString("Hello"));
        QCOMPARE(colours(*f)->colour(), 0x0000FFu);  // red in the low byte
        QCOMPARE(colours(*f)->currentText(), QString("Red"));
        QCOMPARE(fonts(*f)->selectedName(), installed);
        QCOMPARE(spin(*f, Key::TextSize)->value(), 24);
        QCOMPARE(list(*f, Key::TextAlignment)->currentText(), QString("Bottom right"));
        QCOMPARE(list(*f, Key::ImageFormat)->currentText(), QString("PNG (.png)"));
        QCOMPARE(number(*f, Key::Quality)->text(), QString("85"));
        QCOMPARE(list(*f, Key::SaveIn)->currentText(), QString("[Source Directory]/done/"));
        QCOMPARE(spin(*f, Key::Interval)->value(), 5);
        QCOMPARE(edit(*f, Key::Directory)->text(), QString("/tmp/in/"));
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("*.jpg"));
        QCOMPARE(list(*f, Key::Orientation)->currentText(), QString("Rotate left 90\u00b0"));
        QVERIFY(check(*f, Key::RetainOriginalDate)->isChecked());
        // Twenty-three lines come from the values loaded here.
        QCOMPARE(int(f->formLines().size()), 23);

        // A file without keys: every control takes the reading defaults; the
        // font list keeps its selection when the file's font is not installed.
        const QString bare = folder() + "bare.ini";
        // This profile has a single line and no CRLF; every other control falls back to the
        // reader's defaults.
        writeText(bare, "textfont=\"No Such Font Anywhere\"\n");
        dialogs_->fileAnswer = bare;
        f->loadProfileAction->trigger();
        QCOMPARE(number(*f, Key::Quality)->text(), QString("70"));
        // The reading defaults differ from a fresh window's initial values: interval 60 instead of
        // 1, text size 12 instead of 2.
        QCOMPARE(spin(*f, Key::Interval)->value(), 60);
        QCOMPARE(spin(*f, Key::TextSize)->value(), 12);
        QCOMPARE(number(*f, Key::Dpi)->text(), QString("72"));
        QCOMPARE(list(*f, Key::ColorDepth)->currentText(), QString("asis"));  // no keyword: shown as it is
        QCOMPARE(list(*f, Key::ResampleMethod)->currentText(), QString("None (nearest pixel)"));
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("*.*"));
        QCOMPARE(track(*f, Key::Brightness)->value(), 0);
        QCOMPARE(number(*f, Key::Contrast)->text(), QString("0"));
        QVERIFY(!check(*f, Key::KeepDimensionRatio)->isChecked() && !check(*f, Key::TreatWidthHeight)->isChecked());
        QVERIFY(!check(*f, Key::RetainOriginalDate)->isChecked() && !check(*f, Key::Recursive)->isChecked());
        QCOMPARE(colours(*f)->colour(), 0u);
        QCOMPARE(fonts(*f)->selectedName(), installed);
        QCOMPARE(edit(*f, Key::Directory)->text(), QString());
        QCOMPARE(dialogs_->informations.size(), 2);

        // "Arial", the engine's default, is offered through its metric-compatible
        // face, so a profile naming it keeps it across a load and a save.
        writeText(bare, "textfont=\"arial\"\n");
        f->loadProfileAction->trigger();
        // The lower-case name in the file is shown with the list's own capitalisation.
        QCOMPARE(fonts(*f)->selectedName(), QString("Arial"));
        QCOMPARE(dialogs_->informations.size(), 3);

        // A file that exists but cannot be read: the error, no message, no change.
        dialogs_->fileAnswer = folder();  // a folder
        f->loadProfileAction->trigger();
        QCOMPARE(dialogs_->informations.size(), 3);
        QCOMPARE(dialogs_->errors.size(), 1);
        QCOMPARE(spin(*f, Key::Interval)->value(), 60);
    }

    void trackBarsFollowTheirEdits() {
        auto f = makeForm();
        // Shown and active, so focus changes deliver the focus-out events the edits react to.
        f->show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        track(*f, Key::Brightness)->setValue(-37);
        QCOMPARE(number(*f, Key::Brightness)->text(), QString("-37"));

        number(*f, Key::Contrast)->setFocus();
        QTRY_VERIFY(number(*f, Key::Contrast)->hasFocus());
        number(*f, Key::Contrast)->selectAll();
        // selectAll first, so the typed digits replace the old value instead of being appended to
        // it.
        QTest::keyClicks(number(*f, Key::Contrast), "50");
        QCOMPARE(number(*f, Key::Contrast)->text(), QString("50"));
        QCOMPARE(track(*f, Key::Contrast)->value(), 0);  // not before the focus leaves
        number(*f, Key::Width)->setFocus();
        // Moving the focus is processed through the event loop, so the track bar is polled until
        // it follows.
        QTRY_COMPARE(track(*f, Key::Contrast)->value(), 50);

        // Out of range: held to the range, and the track bar agrees.
        number(*f, Key::Brightness)->setFocus();
        QTRY_VERIFY(number(*f, Key::Brightness)->hasFocus());
        number(*f, Key::Brightness)->selectAll();
        QTest::keyClicks(number(*f, Key::Brightness), "150");
        number(*f, Key::Width)->setFocus();
        // 150 is above the range's maximum of 100; on leaving the edit both the track bar and the
        // text are held to 100.
        QTRY_COMPARE(track(*f, Key::Brightness)->value(), 100);
        QCOMPARE(number(*f, Key::Brightness)->text(), QString("100"));
        // Letters are refused by the edit.
        number(*f, Key::Quality)->setFocus();
        QTRY_VERIFY(number(*f, Key::Quality)->hasFocus());
        // No selectAll here: the refused letter would have been appended, yet the text stays "70".
        QTest::keyClicks(number(*f, Key::Quality), "x");
        QCOMPARE(number(*f, Key::Quality)->text(), QString("70"));
    }

    void folderPickersAppendASeparator() {
        auto f = makeForm();
        dialogs_->folderAnswer = "/data/in";
        // The picker's answer gets a separator appended: "/data/in" becomes "/data/in/".
        button(*f, Key::Directory)->click();
        QCOMPARE(edit(*f, Key::Directory)->text(), QString("/data/in/"));
        dialogs_->folderAnswer = "/";  // the root already ends in a separator
        button(*f, Key::SaveIn)->click();
        QCOMPARE(list(*f, Key::SaveIn)->currentText(), QString("//"));
        dialogs_->folderAnswer = "/keep";
        button(*f, Key::MoveOriginalTo)->click();
        QCOMPARE(list(*f, Key::MoveOriginalTo)->currentText(), QString("/keep/"));
        dialogs_->folderAnswer.clear();  // Cancel
        button(*f, Key::Directory)->click();
        QCOMPARE(edit(*f, Key::Directory)->text(), QString("/data/in/"));
        // All four clicks open a picker with the same title, whichever field asked.
        QCOMPARE(dialogs_->folderTitles, QStringList(4, "Search For Files in Directory"));
        // Per click: the Directory picker offers no New Folder button, while Save In and Move
        // Original To do.
        QCOMPARE(dialogs_->newFolderButtons, QList<bool>({false, true, true, false}));
    }

    // Each dialog opens at the folder its field names, the nearest one that
    // exists above it, or home; the profile dialogs at the last profile's folder.
    void dialogsOpenAtTheFieldsFolder() {
        // Creates in/done so that some of the cases name existing folders.
        QVERIFY(QDir().mkpath(folder() + "in/done"));
        auto f = makeForm();
        const QString home = QDir::homePath();
        const QString in = QDir::cleanPath(folder() + "in");
        struct Case {
            QString directory, savein;
            QString wantDirectory, wantSaveIn;
        };
        // Cases: empty fields open at home; existing folders open as they are; missing ones open
        // at the nearest existing ancestor. A Save In based on [Source Directory] is resolved
        // against Directory. A relative Directory opens at home.
        const Case cases[] = {
            {"", "", home, home},
            {folder() + "in/", "[Source Directory]/done/", in, in + "/done"},
            {folder() + "in/not/there/", "[Source Directory]/missing/", in, in},
            {"relative/path", folder() + "in/done/", home, in + "/done"},
        };
        for (const Case& c : cases) {
            edit(*f, Key::Directory)->setText(c.directory);
            list(*f, Key::SaveIn)->setEditText(c.savein);
            // Cleared each round so that exactly the two start folders of this round are compared.
            dialogs_->startFolders.clear();
            button(*f, Key::Directory)->click();
            button(*f, Key::SaveIn)->click();
            QCOMPARE(dialogs_->startFolders, QStringList({c.wantDirectory, c.wantSaveIn}));
        }
        // With no profile loaded or saved yet, the profile dialog starts at home.
        f->loadProfileAction->trigger();  // cancelled
        QCOMPARE(dialogs_->fileSpecs.last().folder, home);
        dialogs_->fileAnswer = folder() + "in/mine.ini";
        f->saveProfileAction->trigger();
        dialogs_->fileAnswer.clear();
        // After a save, the profile dialogs start in that profile's folder.
        f->loadProfileAction->trigger();
        QCOMPARE(dialogs_->fileSpecs.last().folder, in);
    }

    void startAndStopTimer() {
        auto f = makeForm();
        // 2 minutes; switching on derives 2 * 60000 = 120000 ms.
        spin(*f, Key::Interval)->setValue(2);
        QAction* timerAction = f->scheduler().timerAction;
        QVERIFY(timerAction->isCheckable() && !timerAction->isChecked());
        QVERIFY(f->scheduler().menu()->actions().contains(timerAction));
        // A single checkable action is shared by both menus, so its checked state is the same in
        // each.
        QCOMPARE(timerAction->associatedObjects().size(), 2);  // the tray menu and the File menu
        switchTimer(*f, true);
        QVERIFY(timerAction->isChecked());  // the one action shows the state
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        QVERIFY(f->timer()->isEnabled());
        QCOMPARE(f->timer()->period(), int64_t(120000));
        // More than half the period remains, so the timer was armed just now rather than carrying
        // an older deadline.
        QVERIFY(f->timer()->remaining() > 60000);  // armed for a full period
        // Start Timer saves the window's settings as default.ini, line for line what formLines
        // gives.
        QCOMPARE(fileLines(defaultIni()).join("\n").toStdString(),
                 [&] {
                     std::string s;
                     for (const std::string& l : f->formLines()) s += (s.empty() ? "" : "\n") + l;
                     return s;
                 }());
        QVERIFY(fileLines(defaultIni()).contains("interval=\"2\""));

        switchTimer(*f, false);
        QVERIFY(!timerAction->isChecked());
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
        QVERIFY(!f->timer()->isEnabled());

        // The maximum, 86400 minutes, gives 86400 * 60000 = 5184000000 ms, beyond a 32-bit int.
        // The remaining-time check shows the value was not truncated.
        spin(*f, Key::Interval)->setValue(86400);
        switchTimer(*f, true);
        QCOMPARE(f->timer()->period(), int64_t(5184000000));
        QVERIFY(f->timer()->remaining() > int64_t(0x7FFFFFFF));
        switchTimer(*f, false);

        // A default profile that cannot be written: the error, nothing changes.
        QVERIFY(QFile::remove(defaultIni()));
        // A folder in the profile's place makes the save fail; the timer must stay off and the
        // action unchecked.
        QVERIFY(QDir().mkdir(defaultIni()));
        switchTimer(*f, true);
        QCOMPARE(dialogs_->errors.size(), 1);
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
        QVERIFY(!f->timer()->isEnabled());
        QVERIFY(!timerAction->isChecked());  // the action shows the timer as it is
    }

    void timerChainsShortStepsIntoOnePeriod() {
        LongTimer t;
        // stepFor caps a step at the longest allowed one, keeps shorter periods whole and turns a
        // negative period into 0.
        QCOMPARE(LongTimer::stepFor(int64_t(5184000000), 0x3FFFFFFF), int64_t(0x3FFFFFFF));
        QCOMPARE(LongTimer::stepFor(500, 0x3FFFFFFF), int64_t(500));
        QCOMPARE(LongTimer::stepFor(-3, 0x3FFFFFFF), int64_t(0));
        // With a longest step of 5 ms and a 40 ms period, one tick takes eight chained steps: 40 /
        // 5 = 8.
        t.setLongestStep(5);
        t.setPeriod(40);
        QSignalSpy ticks(&t, &LongTimer::tick);
        t.setEnabled(true);
        QVERIFY(ticks.wait(5000));
        // Still enabled after a tick: the timer re-arms for another full period, shown by the
        // second wait.
        QVERIFY(t.isEnabled());  // ticks again a full period later
        QVERIFY(ticks.wait(5000));
        t.setEnabled(false);
        // -1 is reported while the timer is off.
        QCOMPARE(t.remaining(), int64_t(-1));
        const int seen = int(ticks.count());
        // A switched-off timer delivers none: not before a timer armed now
        // for two periods, which Qt fires after every earlier deadline.
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy laterFired(&later, &QTimer::timeout);
        later.start(2 * 40);
        QVERIFY(laterFired.wait(5000));
        QCOMPARE(int(ticks.count()), seen);
    }

    // Copies sample images into folder()/sub under the given names.
    void copySamples(const QString& sub, const QList<QPair<QString, QString>>& files) {
        QVERIFY(QDir().mkpath(folder() + sub));
        // The structured binding takes each pair as (sample file, name in the folder), so one
        // sample can be copied under many names.
        for (const auto& [sample, name] : files)
            QVERIFY(QFile::copy(QString(PIXMARSH_SAMPLES "/images/") + sample, folder() + sub + "/" + name));
    }

    // Runs end on another thread; QTRY polls the event loop for up to 120 seconds until the window
    // reports no run.
    static void waitForRunEnd(ConfigWindow& f) { QTRY_VERIFY_WITH_TIMEOUT(!f.isRunning(), 120000); }

    void testNowRunsTheSamplesCountsAndOffersTheFolder() {
        copySamples("in", {{"garden.jpg", "garden.jpg"}, {"shapes.jpeg", "shapes.jpeg"}, {"swirl.jpg", "swirl.jpg"},
                           {"tiny.jpg", "tiny.jpg"}});
        QByteArray demo = readAll(PIXMARSH_SAMPLES "/demo.ini");
        QVERIFY(!demo.isEmpty());
        // The sample profile names its input folder as @IN@, which is replaced by the test folder
        // before the load.
        demo.replace("@IN@", (folder() + "in/").toUtf8());
        writeText(folder() + "demo.ini", demo);

        auto f = makeForm();
        dialogs_->fileAnswer = folder() + "demo.ini";
        f->loadProfileAction->trigger();
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/done/");
        spin(*f, Key::Interval)->setValue(5);
        // Chosen in advance, so the result box's answer opens the output folder; the opened path
        // is checked later.
        dialogs_->resultAnswer = kOpenOutputFolderButton;

        QElapsedTimer clock;
        clock.start();
        f->testNowButton->click();
        // The run is already marked as running when the click returns, while its work continues
        // off this thread.
        QVERIFY(f->isRunning());
        QCOMPARE(f->tooltip(), QString(kTooltipProcessing));
        QVERIFY(!f->testNowButton->isEnabled() && f->stopRunAction->isEnabled());
        QVERIFY(!f->runStatus().progress->isHidden());
        waitForRunEnd(*f);
        qInfo("Test Now on the samples: %lld ms", clock.elapsed());

        QCOMPARE(dialogs_->informations, QStringList({"Profile Loaded"}));
        QCOMPARE(dialogs_->results.size(), 1);
        const QString box = dialogs_->results[0];
        // Four samples: three written and tiny.jpg skipped (it is 2 x 2 pixels, as checked below).
        QVERIFY2(box.startsWith("Test Completed\n\n4 files: 3 written, 1 skipped, 0 failed.\nSizes: "), qPrintable(box));
        const RunReport& report = f->scheduler().lastReport();
        QVERIFY(report.bytesIn > 0 && report.bytesOut > 0);
        // The sizes read "in → out" with U+2192, formatted by readableSize from the report's byte
        // totals.
        QVERIFY(box.contains(readableSize(report.bytesIn) + " \u2192 " + readableSize(report.bytesOut)));
        // The timer is on: the box says when the next run comes.
        QVERIFY2(QRegularExpression("\n\nThe timer is now on: the next run comes at \\d\\d:\\d\\d\\.$").match(box).hasMatch() ||
                     box.contains(QRegularExpression("comes at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\.$")),
                 qPrintable(box));
        QVERIFY(!box.contains("Failed") && !box.contains("not tried"));
        QCOMPARE(dialogs_->resultsFailed, QList<bool>{false});
        QCOMPARE(dialogs_->resultActions, QList<QStringList>{QStringList({kShowRunLogButton, kOpenOutputFolderButton})});
        QCOMPARE(dialogs_->documents, QStringList{folder() + "in/done/"});
        QVERIFY(dialogs_->errors.isEmpty());
        QCOMPARE(f->runStatus().result->text(), QString("Last run: 3 written, 1 skipped, 0 failed"));
        QVERIFY(f->runStatus().progress->isHidden() && f->testNowButton->isEnabled());
        // The timer goes on with the interval box's period, armed afresh.
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        QVERIFY(f->timer()->isEnabled());
        // Test Now leaves the timer on with a period of 5 * 60000 = 300000 ms, taken from the
        // interval box set before the run.
        QCOMPARE(f->timer()->period(), int64_t(5 * 60000));
        QVERIFY(f->timer()->remaining() > 4 * 60000);
        // The outputs carry the "_s" suffix and keep each input's own extension.
        for (const char* out : {"garden_s.jpg", "shapes_s.jpeg", "swirl_s.jpg"})
            QVERIFY2(!QImage(folder() + "in/done/" + out).isNull(), out);
        QVERIFY(!QFile::exists(folder() + "in/done/tiny_s.jpg"));  // 2 x 2 pixels: skipped
        // The saved default profile is the window's.
        QStringList want;
        for (const std::string& l : f->formLines()) want << QString::fromStdString(l);
        // The run also saved default.ini, equal to the window's lines.
        QCOMPARE(fileLines(defaultIni()), want);
        QVERIFY(want.contains("savein=\"[Source Directory]/done/\""));

        // The run log has the run, its files and its end; Help > Run Log opens it.
        const QString log = QString::fromUtf8(readAll(folder() + "state/run.log"));
        QVERIFY2(log.contains("Test Now run started"), qPrintable(log));
        // Each written file is logged as "source -> output (...)" and each skipped one with its
        // reason.
        QVERIFY(log.contains(" -> " + folder() + "in/done/garden_s.jpg ("));
        QVERIFY(log.contains("skipped " + folder() + "in/tiny.jpg: "));
        QVERIFY(log.contains("run ended, 4 files: 3 written, 1 skipped, 0 failed"));
        f->runLogAction->trigger();
        // Run Log opens the log file named in the environment.
        QCOMPARE(dialogs_->documents.last(), folder() + "state/run.log");
        switchTimer(*f, false);
    }

    // A run works on its own thread: the window handles events and commands
    // during it, a second Test Now or a tick starts nothing, Stop Timer holds
    // after the run, and Stop Run ends it after the files in hand with every
    // output whole.
    void runWorksOffTheWindowsThreadAndStops() {
        const int n = 24;
        QList<QPair<QString, QString>> files;
        // 24 copies of one sample, named g00..g23 (two digits, zero-padded), and a heavy 4x
        // Lanczos resize to PNG, so the run lasts long enough to act during it.
        for (int i = 0; i < n; ++i) files.append({"garden.jpg", QString("g%1.jpg").arg(i, 2, 10, QChar('0'))});
        copySamples("in", files);
        auto f = makeForm();
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::ResizeMethod)->setEditText(label(Key::ResizeMethod, "4x"));
        list(*f, Key::ResampleMethod)->setEditText(label(Key::ResampleMethod, "Lanczos3"));
        list(*f, Key::ImageFormat)->setEditText(label(Key::ImageFormat, "png"));
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/done/");
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        QSignalSpy progress(&f->scheduler(), &Scheduler::progress);

        f->testNowButton->click();
        QVERIFY(f->isRunning());
        int beats = 0;
        QTimer beat;
        // A 5 ms timer counting beats; ten beats while the run goes on show that the window's
        // event loop keeps running.
        connect(&beat, &QTimer::timeout, [&] { ++beats; });
        beat.start(5);
        QTRY_VERIFY(beats >= 10);
        QVERIFY(f->isRunning());
        f->aboutAction->trigger();
        QVERIFY(f->aboutDialog()->isVisible());
        f->aboutDialog()->closeButton->click();
        // A second Test Now, a direct timer-run request and a tick during the run must all start
        // nothing; startRun returns false.
        f->testNow();
        QVERIFY(!f->scheduler().startRun(RunKind::Timer, false));
        emit f->timer()->tick();
        // Stop Timer during the run; the tooltip's first line still says processing.
        switchTimer(*f, false);
        QCOMPARE(f->tooltip().section('\n', 0, 0), QString(kTooltipProcessing));

        QTRY_VERIFY_WITH_TIMEOUT(progress.count() >= 1, 120000);
        // The progress signal's second argument is the run's file total.
        QCOMPARE(progress.first().at(1).toLongLong(), qint64(n));
        QTRY_VERIFY(f->runStatus().count->text().endsWith(QString(" of %1").arg(n)));
        QVERIFY(f->tooltip().startsWith(QString(kTooltipProcessing) + "\n"));
        QVERIFY(f->tooltip().endsWith(QString(" of %1").arg(n)));
        // Stop Run lets the files in hand finish, so some but not all are written.
        f->scheduler().stopRunAction->trigger();
        waitForRunEnd(*f);

        const RunReport& r = f->scheduler().lastReport();
        QVERIFY(r.ok());
        QVERIFY(r.stopped);
        QCOMPARE(r.files, size_t(n));
        QVERIFY(r.written >= 1 && r.written < size_t(n));
        QCOMPARE(r.skipped + r.failed, size_t(0));
        // Only whole outputs, one per written file, and nothing else.
        const QStringList outputs = QDir(folder() + "in/done").entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(size_t(outputs.size()), r.written);
        for (const QString& o : outputs) QVERIFY2(!QImage(folder() + "in/done/" + o).isNull(), qPrintable(o));
        QVERIFY(dialogs_->results.last().startsWith(
            QString("Test Completed\n\nStopped after %1 of %2 files: %1 written, 0 skipped, 0 failed.").arg(r.written).arg(n)));
        // The box counts the files never started: n minus those written.
        QVERIFY(dialogs_->results.last().contains(QString("\n\n%1 files were not tried.").arg(n - r.written)));
        QVERIFY(!dialogs_->results.last().contains("timer is now on"));  // Stop Timer was chosen during the run
        // Stop Timer chosen during the run holds.
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
        QVERIFY(!f->timer()->isEnabled());
    }

    void failedRunsAreSeen() {
        copySamples("in", {{"swirl.jpg", "swirl.jpg"}});
        // A plain file stands where the output folder must be created, so writing the one input
        // fails.
        writeText(folder() + "in/blocker", "a file where a folder should be");
        auto f = makeForm();
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::ImageFormat)->setEditText("jpg");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/blocker/");
        f->testNowButton->click();
        waitForRunEnd(*f);
        // Test Now: a box names the file and the cause, with the counts.
        QCOMPARE(dialogs_->results.size(), 1);
        QCOMPARE(dialogs_->resultsFailed, QList<bool>{true});
        QVERIFY2(dialogs_->results[0].startsWith("Test Failed\n\n1 files: 0 written, 0 skipped, 1 failed.\n\nFailed:\nswirl.jpg: "),
                 qPrintable(dialogs_->results[0]));
        QVERIFY(dialogs_->results[0].contains(f->scheduler().lastReport().failures[0].cause));
        QVERIFY(!dialogs_->results[0].contains("Test Completed"));
        // Nothing was written, so no output folder is offered, only the run log.
        QCOMPARE(dialogs_->resultActions[0], QStringList{kShowRunLogButton});  // nothing written: no folder to open
        QVERIFY(dialogs_->notifications.isEmpty());
        // The tooltip tells the timer's true state, and the failure.
        const QString failure = f->scheduler().lastReport().failureText();
        QVERIFY(failure.contains("blocker"));
        // A failed Test Now still switches the timer on; the tooltip adds the failure text on a
        // second line.
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn) + "\nLast run failed: " + failure);
        QVERIFY(f->timer()->isEnabled());
        QCOMPARE(f->runStatus().result->text(), "Last run failed: " + failure);

        // A timer run that fails: a tray notification names the file and the cause.
        emit f->timer()->tick();
        QVERIFY(f->isRunning());
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->results.size(), 1);  // no box interrupts an unattended run
        QVERIFY(dialogs_->errors.isEmpty());
        QCOMPARE(dialogs_->notifications, QStringList{"Pixmarsh: a timer run failed|" + failure});
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn) + "\nLast run failed: " + failure);
        // The same failure again is not told again; the tooltip keeps it.
        emit f->timer()->tick();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->notifications.size(), 1);
        QVERIFY(f->tooltip().endsWith(failure));
        // Mended: the failure line goes; a new failure is news again.
        QVERIFY(QFile::remove(folder() + "in/blocker"));
        emit f->timer()->tick();
        waitForRunEnd(*f);
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        QCOMPARE(f->runStatus().result->text(), QString("Last run: 1 written, 0 skipped, 0 failed"));
        QVERIFY(QDir(folder() + "in/blocker").removeRecursively());
        writeText(folder() + "in/blocker", "again");
        emit f->timer()->tick();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->notifications.size(), 2);
        const QString log = QString::fromUtf8(readAll(folder() + "state/run.log"));
        // Four ticks were emitted in this test, each logged as a timer run.
        QCOMPARE(log.count("timer run started"), 4);
        QVERIFY(log.contains("; failed: " + failure));
        switchTimer(*f, false);
    }

    // A timer run leaves a file that has just changed for a later run; Test
    // Now, the user's own moment, takes it at once.
    void timerRunsWaitForFilesAtRest() {
        copySamples("in", {{"swirl.jpg", "swirl.jpg"}});
        // A settle time of 5 seconds: the sample copied just before counts as recently changed, so
        // the timer run skips it.
        auto f = makeForm(false, 5);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/done/");
        switchTimer(*f, true);
        emit f->timer()->tick();
        waitForRunEnd(*f);
        QCOMPARE(f->scheduler().lastReport().countsText(), QString("0 written, 1 skipped, 0 failed"));
        QVERIFY(!QFile::exists(folder() + "in/done/swirl.jpg"));
        // Test Now ignores the settle time and converts the same file at once.
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(f->scheduler().lastReport().countsText(), QString("1 written, 0 skipped, 0 failed"));
        QVERIFY(QFile::exists(folder() + "in/done/swirl.jpg"));
        switchTimer(*f, false);
    }

    // While the timer is on, a file that arrives is converted once it rests,
    // in a small run of just it, off the window's thread; the timer's period
    // runs on.
    void timerTakesArrivingFiles() {
        QVERIFY(QDir().mkpath(folder() + "in"));
        // there.jpg is present before the timer starts; only swirl.jpg arrives while it is on.
        copySamples("in", {{"garden.jpg", "there.jpg"}});
        auto f = makeForm(false, 0);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/done/");
        spin(*f, Key::Interval)->setValue(60);
        switchTimer(*f, true);
        QVERIFY(f->timer()->isEnabled());
        QSignalSpy ended(&f->scheduler(), &Scheduler::runEnded);
        copySamples("in", {{"swirl.jpg", "swirl.jpg"}});
        // Waits for the run triggered by the arrival, well before the 60-minute period could tick.
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 60000);
        const RunReport& r = f->scheduler().lastReport();
        QCOMPARE(r.kind, RunKind::Timer);
        QCOMPARE(r.countsText(), QString("1 written, 0 skipped, 0 failed"));
        QVERIFY(QFile::exists(folder() + "in/done/swirl.jpg"));
        QVERIFY(!QFile::exists(folder() + "in/done/there.jpg"));  // only the arrived file
        QVERIFY(f->timer()->isEnabled());
        // More than 59 of the 60 minutes remain after the small run, so the period was not
        // consumed by it.
        QVERIFY(f->timer()->remaining() > 59 * 60000);
        switchTimer(*f, false);
    }

    void testNowWithAnEmptyFolder() {
        QDir().mkpath(folder() + "empty");
        auto f = makeForm();
        // The folder is given without a trailing separator.
        edit(*f, Key::Directory)->setText(folder() + "empty");
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->results.size(), 1);
        // Even a run over no files switches the timer on, and the box says so.
        QVERIFY2(dialogs_->results[0].startsWith("Test Completed\n\n0 files: 0 written, 0 skipped, 0 failed.\n\nThe timer"),
                 qPrintable(dialogs_->results[0]));
        // Nothing written: only the run log button is offered.
        QCOMPARE(dialogs_->resultActions[0], QStringList{kShowRunLogButton});
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        switchTimer(*f, false);
    }

    void droppingSetsTheDirectory() {
        QVERIFY(QDir().mkpath(folder() + "in/sub"));
        writeText(folder() + "in/sub/a.jpg", "x");
        auto f = makeForm();
        edit(*f, Key::Directory)->setText("/before/");
        struct Case {
            const char* what;
            QWidget* target;
            QList<QUrl> urls;
            QString want;
        };
        const QUrl sub = QUrl::fromLocalFile(folder() + "in/sub");
        const QUrl file = QUrl::fromLocalFile(folder() + "in/sub/a.jpg");
        // Expected results: a folder sets itself; a single file sets its folder; a folder among
        // files wins; a drop on the caption edit still sets Directory; a web address is refused
        // and leaves "/before/".
        const Case cases[] = {
            {"a folder", f.get(), {sub}, folder() + "in/sub/"},
            {"a file: its folder", f.get(), {file}, folder() + "in/sub/"},
            {"a folder among files", f.get(), {file, QUrl::fromLocalFile(folder() + "in")}, folder() + "in/"},
            {"a folder on the caption's edit", edit(*f, Key::TextCaption), {sub}, folder() + "in/sub/"},
            {"a web address: nothing", f.get(), {QUrl("https://example.org/a.jpg")}, "/before/"},
        };
        for (const Case& c : cases) {
            edit(*f, Key::Directory)->setText("/before/");
            QMimeData mime;
            mime.setUrls(c.urls);
            // The enter event is sent first so the window can accept or refuse the drag; the drop
            // follows it.
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(c.target, &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(c.target, &drop);
            // The enter is accepted exactly when the case changes Directory.
            QVERIFY2(enter.isAccepted() == (c.want != "/before/"), c.what);
            QCOMPARE(edit(*f, Key::Directory)->text(), c.want);
        }
        // The caption edit kept its empty text after the drop onto it.
        QCOMPARE(edit(*f, Key::TextCaption)->text(), QString());  // the drop did not become its text
    }

    // Every control of the table through the window: a value other than its
    // initial one, set in the widget, is saved, and a fresh window's load shows
    // it again and saves the same file.
    void everyControlRoundTripsThroughTheWindow() {
        auto f = makeForm();
        for (const FormControl& c : formControls()) {
            QWidget* w = f->form().control(c.key);
            // Every check box is flipped; a control with a track bar gets 37 through the slider,
            // and its edit follows.
            if (auto* box = qobject_cast<QCheckBox*>(w)) box->setChecked(!box->isChecked());
            if (auto* slider = f->form().companion<QSlider>(c.key))
                slider->setValue(37);  // its edit follows
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(c.kind == ControlKind::Number ? QString("37") : QString("v ") + keyName(c.key));
            if (auto* sp = qobject_cast<QSpinBox*>(w)) sp->setValue(37);
            if (auto* box = qobject_cast<QComboBox*>(w)) {
                // Lists with more than one item pick the last one; others get typed text.
                if (box->count() > 1)
                    box->setCurrentIndex(box->count() - 1);
                else
                    box->setEditText(QString("v ") + keyName(c.key));
            }
        }
        // A colour outside the standard list shows that custom colours survive the round trip.
        colours(*f)->setColour(0x12AB34);  // not among the standard colours
        const QString path = folder() + "all.ini";
        f->saveProfile(path);
        // fresh stays untouched, as the initial values each loaded value must differ from.
        auto fresh = makeForm();
        auto g = makeForm();
        g->loadProfile(path);
        for (const FormControl& c : formControls()) {
            QCOMPARE(shownValue(*g, c), shownValue(*f, c));
            QVERIFY2(shownValue(*g, c) != shownValue(*fresh, c), keyName(c.key));
        }
        g->saveProfile(folder() + "again.ini");
        // The second save must be byte for byte the first, so the round trip loses nothing.
        QCOMPARE(readAll(folder() + "again.ini"), readAll(path));
    }

    // Every list of the table: the item chosen writes its value, exactly as
    // the form model writes that value, and loading it back shows the item's
    // name. A text that is no name travels unchanged.
    void readableListNamesKeepTheKeywords() {
        auto f = makeForm();
        const QString path = folder() + "lists.ini";
        // Matches a key's line whether it is written as key=value or as a bare key.
        auto keyLines = [](const QStringList& lines, Key key) {
            const QString name = keyName(key);
            return lines.filter(QRegularExpression("^" + QRegularExpression::escape(name) + "(=|$)"));
        };
        int lists = 0;
        for (const FormControl& c : formControls()) {
            // Only controls with items are lists; the others are skipped.
            if (c.items.empty()) continue;
            ++lists;
            QComboBox* box = list(*f, c.key);
            QCOMPARE(box->count(), int(c.items.size()));
            for (int i = 0; i < int(c.items.size()); ++i) {
                const QString shown = label(c.key, c.items[i].value);
                QCOMPARE(box->itemText(i), shown);
                box->setCurrentIndex(i);
                f->saveProfile(path);
                // A model holding only this value is the reference for exactly how that value is
                // written.
                FormModel m;
                m.setText(c.key, c.items[i].value);
                QStringList want;
                for (const std::string& line : profileLines(m)) want << QString::fromStdString(line);
                QCOMPARE(keyLines(fileLines(path), c.key), keyLines(want, c.key));
                // Typed text in between, so the check below proves that the load set the item.
                box->setEditText("something else");
                f->loadProfile(path);
                // Blank values are only saved; their loaded display is not compared.
                if (isNonBlank(c.items[i].value)) QCOMPARE(box->currentText(), shown);
            }
        }
        QVERIFY(lists > 0);
        // Typed keywords and texts that are no label.
        list(*f, Key::ImageFormat)->setEditText("PNG");
        list(*f, Key::ResizeMethod)->setEditText("downsizebypixel");
        f->saveProfile(path);
        QVERIFY(fileLines(path).contains("imageformat=\"PNG\""));
        QVERIFY(fileLines(path).contains("resizemethod=\"downsizebypixel\""));
        f->loadProfile(path);
        QCOMPARE(list(*f, Key::ImageFormat)->currentText(), QString("PNG"));
        QCOMPARE(list(*f, Key::ResizeMethod)->currentText(), QString("Downsize by pixels"));
    }

    // The window shows the table: every control with its name, label and
    // tooltip, its track bar or button beside it, and Tab visits them in the
    // table's order (a track bar before its edit, a button after its control).
    void controlsFollowTheTable() {
        auto f = makeForm();
        QStringList want;
        for (const FormControl& c : formControls()) {
            QWidget* w = f->form().control(c.key);
            QVERIFY2(w, keyName(c.key));
            QCOMPARE(w->objectName(), QString(widgetName(c)));
            QCOMPARE(w->toolTip(), QString(c.tooltip));
            if (auto* box = qobject_cast<QCheckBox*>(w)) {
                QCOMPARE(box->text(), QString(c.label));
            } else {
                // The row's label: its own, or the one of the row it joins.
                QWidget* field = w;
                // A control placed directly in a form row takes its label from that layout; one
                // inside a row widget takes the label of the row widget in the parent's form
                // layout.
                auto* form = qobject_cast<QFormLayout*>(w->parentWidget()->layout());
                if (!form) {  // in a row with other widgets
                    field = w->parentWidget();
                    form = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
                }
                QVERIFY2(form, keyName(c.key));
                auto* rowLabel = qobject_cast<QLabel*>(form->labelForField(field));
                QVERIFY2(rowLabel, keyName(c.key));
                // A control that joins the previous row shares that row's label, so its own label
                // is not compared.
                if (!c.joinsPrevious) QCOMPARE(rowLabel->text(), QString(c.label));
            }
            QWidget* companion = f->form().companion(c.key);
            QCOMPARE(companion != nullptr, c.companion.kind != CompanionKind::None);
            if (companion) {
                QCOMPARE(companion->objectName(), QString(c.companion.name));
                QCOMPARE(companion->toolTip(), QString(c.companion.tooltip));
            }
            // Expected tab order: a track bar comes before its control, and any other companion
            // after it.
            if (companion && c.companion.kind == CompanionKind::TrackBar) want << companion->objectName();
            want << w->objectName();
            if (companion && c.companion.kind != CompanionKind::TrackBar) want << companion->objectName();
        }
        QStringList chain;
        QWidget* w = f.get();
        // Walks the focus chain once round, back to the window, keeping only tab-focusable widgets
        // that the table names.
        do {
            w = w->nextInFocusChain();
            if ((w->focusPolicy() & Qt::TabFocus) && want.contains(w->objectName())) chain << w->objectName();
        } while (w != f.get());
        QCOMPARE(chain, want);
    }

    void everyControlHasATipAndCanBeReached() {
        auto f = makeForm();
        f->startUp({"pixmarsh"});
        f->showPlaced();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        const QRect available = f->screen()->availableGeometry();
        // The minimum size fits the available screen, and the placed window lies inside it.
        QVERIFY(f->minimumSize().width() <= available.width() && f->minimumSize().height() <= available.height());
        QVERIFY2(available.contains(f->geometry()), qPrintable(QString("%1x%2").arg(f->geometry().width()).arg(f->geometry().height())));
        // At least 24 px between the available area's top and the window leaves room for a title
        // bar.
        QVERIFY(f->geometry().top() - available.top() >= 24);  // room for the title bar
        auto* scroll = f->findChild<QScrollArea*>("controlsScroll");
        QVERIFY(scroll);
        int controls = 0;
        for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
            // Widgets inside combo boxes and spin boxes, such as their line edits, are not counted
            // as controls of their own.
            const bool inner = qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget());
            const bool control = !inner && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                            qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                            qobject_cast<QSlider*>(w));
            if (!control) continue;
            ++controls;
            QVERIFY2(!w->toolTip().isEmpty(), qPrintable(w->objectName()));
            // Scrolls each control into view with no margin, then checks that it lies wholly
            // within the viewport.
            scroll->ensureWidgetVisible(w, 0, 0);
            const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            QVERIFY2(scroll->viewport()->rect().contains(inView), qPrintable(w->objectName()));
        }
        QVERIFY(controls > 40);
    }

    void shortcuts() {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        // Ctrl+O and Ctrl+S open the profile dialogs, both cancelled because fileAnswer is empty.
        QTest::keyClick(f.get(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyClick(f.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogs_->fileSpecs.size(), 2);
        QCOMPARE(dialogs_->fileSpecs[0].title, QString("Load Profile File"));
        QCOMPARE(dialogs_->fileSpecs[1].title, QString("Save Profile File"));
        QTest::keyClick(f.get(), Qt::Key_F1);
        QCOMPARE(dialogs_->documents.size(), 1);
        // Ctrl+Q asks; confirmAnswer is false, so the window stays.
        QTest::keyClick(f.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(dialogs_->confirms, QStringList{"Do You Want to Exit?"});
        edit(*f, Key::Directory)->setText(folder());
        // F5 is Test Now, here on the temporary folder itself.
        QTest::keyClick(f.get(), Qt::Key_F5);
        QVERIFY(f->isRunning());
        waitForRunEnd(*f);
        QVERIFY(dialogs_->results.last().startsWith("Test Completed"));
        switchTimer(*f, false);
    }

    // A second launch hands its arguments to the running program and ends:
    // the window comes forward and "start" starts its timer.
    void secondLaunchReachesTheFirst() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // The socket lives in its own temporary runtime folder, away from any running instance.
        const QString socket = runtime.path() + "/pixmarsh.socket";
        auto f = makeForm();
        SingleInstance first;
        QVERIFY(first.listen(socket));
        connect(&first, &SingleInstance::launched, f.get(), [&](const QStringList& args) { f->anotherLaunch(args); });
        SingleInstance second;
        // Listening on a socket already in use fails.
        QVERIFY(!second.listen(socket));  // one per user

        QProcess launch;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The launched program is pointed at the same runtime folder, so it finds the first
        // instance's socket; the offscreen platform lets it run without a display.
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        launch.setProcessEnvironment(env);
        launch.start(PIXMARSH_APP_FOLDER "/pixmarsh", {"start"});
        QTRY_VERIFY_WITH_TIMEOUT(launch.state() == QProcess::NotRunning, 20000);
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 0);
        // The "start" argument reaches the first instance and switches its timer on.
        QTRY_VERIFY(f->timer()->isEnabled());
        QVERIFY(f->isVisible());
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        QVERIFY(QFile::exists(defaultIni()));  // Start Timer saved the window's settings
        switchTimer(*f, false);

        // Nobody listening: the launch goes on alone; a socket left behind by
        // a program that ended is taken over.
        QVERIFY(!tellRunningInstance(runtime.path() + "/nobody.socket", {}));
        // An ordinary file left at the socket path does not stop a new listener.
        writeText(runtime.path() + "/left.socket", "");
        SingleInstance third;
        QVERIFY(third.listen(runtime.path() + "/left.socket"));
    }


    void startArgument() {
        {  // START in capitals: loaded, written back in the form's order, timer on
            // The argument is matched without regard to letter case. The unknown key minwidth is
            // dropped when the profile is written back. Interval 3 gives 180000 ms.
            writeText(defaultIni(), "minwidth=\"5\"\r\ninterval=\"3\"\r\nquality=\"90\"\r\n");
            auto f = makeForm();
            f->startUp({"pixmarsh", "START"});
            QCOMPARE(number(*f, Key::Quality)->text(), QString("90"));
            QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
            QVERIFY(f->timer()->isEnabled());
            QCOMPARE(f->timer()->period(), int64_t(180000));
            const QStringList lines = fileLines(defaultIni());
            QVERIFY(lines.contains("quality=\"90\""));
            for (const QString& l : lines) QVERIFY2(!l.startsWith("minwidth"), qPrintable(l));
        }
        {  // no default profile: created from the initial values, 1 minute
            // Without a default profile, "start" writes one from the initial values and runs every
            // minute (60000 ms).
            QVERIFY(QFile::remove(defaultIni()));
            auto f = makeForm();
            f->startUp({"pixmarsh", "start"});
            QVERIFY(fileLines(defaultIni()).contains("interval=\"1\""));
            QCOMPARE(f->timer()->period(), int64_t(60000));
            QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        }
        {  // any other argument: loaded, not written, timer off
            writeText(defaultIni(), "interval=\"7\"\r\n");
            auto f = makeForm();
            // Only the exact word counts; "started" loads the profile but neither writes it nor
            // starts the timer, and the file stays byte-identical.
            f->startUp({"pixmarsh", "started"});
            QCOMPARE(spin(*f, Key::Interval)->value(), 7);
            QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
            QVERIFY(!f->timer()->isEnabled());
            QCOMPARE(readAll(defaultIni()), QByteArray("interval=\"7\"\r\n"));
        }
        {  // an unreadable default profile: shown, start-up goes on without "start"
            QVERIFY(QFile::remove(defaultIni()));
            // A folder in the profile's place: one error, and start-up continues with the initial
            // values and the timer off.
            QVERIFY(QDir().mkdir(defaultIni()));
            auto f = makeForm();
            f->startUp({"pixmarsh", "start"});
            QCOMPARE(dialogs_->errors.size(), 1);
            QCOMPARE(f->tooltip(), QString(kTooltipTimerOff));
            QCOMPARE(spin(*f, Key::Interval)->value(), 1);
        }
    }

    void placementRoundTripAndScreenFit() {
        const QString ini = folder() + "FORM.INI";
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        QRect saved;
        {
            // Each scope destroys its window, which writes FORM.INI; the next window reads it
            // back.
            auto f = makeForm();  // no file: the designed size, centred
            QVERIFY(!QFile::exists(ini));
            saved = f->geometry();
            QCOMPARE(saved, fitToScreen(saved, screen));
            f->setGeometry(saved.translated(-7, -5));
            saved = f->geometry();
        }
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value("Form1/Left").toInt(), saved.x());
        QCOMPARE(s.value("Form1/Top").toInt(), saved.y());
        // Right and Bottom are stored as x + width and y + height.
        QCOMPARE(s.value("Form1/Right").toInt(), saved.x() + saved.width());
        QCOMPARE(s.value("Form1/Bottom").toInt(), saved.y() + saved.height());
        QCOMPARE(s.value("Form1/Maximized").toString(), QString("0"));
        {
            auto f = makeForm();
            QCOMPARE(f->geometry(), fitToScreen(saved, screen));
        }
        // Saved partly off the right and bottom edges: moved back to fit.
        const int w = saved.width(), h = saved.height();
        // The rectangle starts 40 px before the right edge and 30 px above the bottom, so most of
        // it lies off-screen.
        writeText(ini, QString("[Form1]\nLeft=%1\nTop=%2\nRight=%3\nBottom=%4\nMaximized=1\n")
                           .arg(screen.width() - 40)
                           .arg(screen.height() - 30)
                           .arg(screen.width() - 40 + w)
                           .arg(screen.height() - 30 + h)
                           .toUtf8());
        QRect normal;
        {
            auto f = makeForm();
            // Moved back so its right and bottom edges meet the screen's.
            QCOMPARE(f->geometry().x() + f->geometry().width(), screen.width());
            QCOMPARE(f->geometry().y() + f->geometry().height(), screen.height());
            normal = f->geometry();
            // Maximized=1 is honoured only by showPlaced; the normal geometry saved on close is
            // the fitted one, not the maximised size.
            f->showPlaced();
            QVERIFY(f->isMaximized());
        }
        QSettings again(ini, QSettings::IniFormat);
        QCOMPARE(again.value("Form1/Maximized").toString(), QString("1"));
        QCOMPARE(again.value("Form1/Left").toInt(), normal.x());
        QCOMPARE(again.value("Form1/Top").toInt(), normal.y());
        QCOMPARE(again.value("Form1/Right").toInt(), normal.x() + normal.width());
        QCOMPARE(again.value("Form1/Bottom").toInt(), normal.y() + normal.height());
        {
            auto f = makeForm();
            f->showPlaced();
            QVERIFY(f->isMaximized());  // saved maximised, reopens maximised
        }
    }

    void fitToScreenRule_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("fits") << QRect(10, 10, 700, 500) << QRect(10, 10, 700, 500);
        // Screen 1024 x 768: 900 + 741 runs past 1024, so x becomes 1024 - 741 = 283.
        QTest::newRow("right edge") << QRect(900, 10, 741, 554) << QRect(1024 - 741, 10, 741, 554);
        QTest::newRow("bottom edge") << QRect(10, 500, 741, 554) << QRect(10, 768 - 554, 741, 554);
        // Both edges: x = 1024 - 741 = 283 and y = 768 - 554 = 214.
        QTest::newRow("both") << QRect(1800, 900, 741, 554) << QRect(283, 214, 741, 554);
        // Only the right and bottom edges are pulled back; a negative x is left as it is.
        QTest::newRow("left of the screen stays") << QRect(-50, 10, 741, 554) << QRect(-50, 10, 741, 554);
    }
    void fitToScreenRule() {
        QFETCH(QRect, saved);
        QFETCH(QRect, placed);
        QCOMPARE(fitToScreen(saved, QSize(1024, 768)), placed);
    }

    void closeHidesIntoTheTrayAndExitAsks() {
        auto f = makeForm(true);
        f->startUp({"pixmarsh"});
        f->show();
        switchTimer(*f, true);
        // With a tray, close is refused and the window hides; the timer runs on.
        QVERIFY(!f->close());  // the close button hides
        QVERIFY(!f->isVisible());
        QCOMPARE(dialogs_->unsavedQuestions, 0);  // Start Timer saved every setting
        QCOMPARE(f->tooltip(), QString(kTooltipTimerOn));
        QVERIFY(f->timer()->isEnabled());
        QCOMPARE(f->trayIcon()->toolTip(), QString(kTooltipTimerOn));

        // A double-click shows the settings of default.ini again.
        number(*f, Key::Quality)->setText("12");
        // A tray double-click reloads default.ini without asking, so the unsaved 12 gives way to
        // 70.
        f->trayDoubleClicked();
        QVERIFY(f->isVisible());
        QCOMPARE(number(*f, Key::Quality)->text(), QString("70"));

        number(*f, Key::Quality)->setText("33");
        dialogs_->unsavedAnswer = UnsavedChoice::Cancel;
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 1);
        QVERIFY(f->isVisible());  // Cancel: the window stays, with the edit
        // With the window already shown, Properties keeps its edits.
        f->scheduler().showWindowAction->trigger();
        QVERIFY(f->isVisible());
        QCOMPARE(number(*f, Key::Quality)->text(), QString("33"));  // Properties reloads nothing

        // Both Exits ask, and OK ends the program; Tray > Exit writes no
        // profile, File > Exit keeps the window's settings first.
        const QByteArray before = readAll(defaultIni());
        dialogs_->confirmAnswer = false;
        f->scheduler().exitAction->trigger();
        QCOMPARE(dialogs_->confirms, QStringList(1, "Do You Want to Exit?"));
        QCOMPARE(readAll(defaultIni()), before);
        // File > Exit saves the settings before asking, so quality 33 is written although the
        // answer is no.
        f->exitAction->trigger();
        QCOMPARE(dialogs_->confirms, QStringList(2, "Do You Want to Exit?"));
        QCOMPARE(dialogs_->quits, 0);
        QVERIFY(f->isVisible());
        QVERIFY(readAll(defaultIni()).contains("quality=\"33\""));
        number(*f, Key::Quality)->setText("44");
        dialogs_->confirmAnswer = true;
        // With yes, Tray > Exit quits without saving 44; File > Exit then saves it and quits
        // again. Quits are only counted, so the window outlives both.
        f->scheduler().exitAction->trigger();
        QCOMPARE(dialogs_->quits, 1);
        QVERIFY(!readAll(defaultIni()).contains("quality=\"44\""));
        f->exitAction->trigger();
        QCOMPARE(dialogs_->quits, 2);
        QVERIFY(readAll(defaultIni()).contains("quality=\"44\""));
        QVERIFY(dialogs_->informations.isEmpty());
        switchTimer(*f, false);
    }

    void withoutATrayCloseMinimisesAndSaysSoOnce() {
        auto f = makeForm(false);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        // Without a tray, close is refused and the window minimises instead of hiding.
        QVERIFY(!f->close());
        QVERIFY(f->isVisible());
        QTRY_VERIFY(f->isMinimized());
        QCOMPARE(dialogs_->informations.size(), 1);
        f->showWindow();
        QVERIFY(!f->close());
        // The explanation appears only on the first such close.
        QCOMPARE(dialogs_->informations.size(), 1);
        // The tray's commands are reachable from the window.
        QStringList menus;
        for (QAction* a : f->menuBar()->actions()) menus << a->text();
        // The Tray menu in the menu bar carries the tray's commands when no tray is available.
        QCOMPARE(menus, QStringList({"&File", "P&resets", "&Help", "&Tray"}));
        QCOMPARE(f->findChild<QLabel*>("stateLabel")->text(), QString(kTooltipTimerOff));
    }

    void aboutBoxAndHelp() {
        auto f = makeForm();
        f->startUp({"pixmarsh"});
        AboutDialog* about = f->aboutDialog();
        QVERIFY(!about->isVisible());
        // The version label is filled in only when the box opens.
        QCOMPARE(about->version->text(), QString("Version 1.0"));
        f->aboutAction->trigger();
        QVERIFY(about->isVisible());
        QVERIFY(!about->isModal());
        QCOMPARE(about->windowTitle(), QString("About Pixmarsh"));
        QCOMPARE(about->size(), QSize(450, 300));
        QCOMPARE(about->version->text(), QString("Version 1.43"));
        QVERIFY(!about->copytag->text().isEmpty());
        const QString memo = about->memotag->toPlainText();
        QVERIFY(!memo.isEmpty());
        // Every codec with its version.
        for (const char* codec : {"libjpeg", "libpng", "LIBTIFF", "giflib", "OpenJPEG", "libheif 1.", "libwebp 1.",
                                  "libjxl 0."})
            QVERIFY2(memo.contains(codec), codec);
        // Opening again from the tray refills the text instead of appending to it.
        f->scheduler().aboutAction->trigger();  // again while open: refilled, not doubled
        QCOMPARE(about->memotag->toPlainText(), memo);
        about->closeButton->click();
        QVERIFY(!about->isVisible());

        f->helpContentAction->trigger();
        // Help opens the page in the environment's executable folder; the page's content is read
        // from the program's build folder.
        QCOMPARE(dialogs_->documents, QStringList{folder() + "pixmarsh.html"});
        // The page beside the program describes every control of the window.
        const QString help = QString::fromUtf8(readAll(PIXMARSH_APP_FOLDER "/pixmarsh.html"));
        QVERIFY(help.contains("<html"));
        for (const char* label : {"Resizing Method", "Width", "Height", "by Percentage", "Keep Dimension Ratio",
                                  "Favor File Size", "Treat Width as Height if Portrait", "Resampling Method",
                                  "Color Depth", "Interval (Mins)", "Test Now", "Search For", "Recursive", "Directory",
                                  "Image Orientation", "Brightness", "Contrast", "Grayscale", "Negative",
                                  "Progressive JPEG", "Caption", "Font Color", "Font Type", "Font Size (Pixels)",
                                  "Text Alignment", "Prefix", "Suffix", "New Name", "Image Format", "Quality",
                                  "Smoothing", "DPI", "Save Processed In", "Save Original In",
                                  "Retain Original File Date", "Delete Original", "Go On After a Failed File",
                                  "Process Each File Once", "Replace Originals", "Start Timer", "Stop Timer", "Stop Run",
                                  "Run Log"})
            QVERIFY2(help.contains(label), label);
        // No run yet: Run Log says so instead of opening nothing.
        f->runLogAction->trigger();
        // With no log yet, nothing is opened; a message says so instead.
        QCOMPARE(dialogs_->documents.size(), 1);
        QCOMPARE(dialogs_->informations.last(), QString("No run has been logged yet."));
    }

    // Before Test Now or Start Timer writes converted files over their
    // originals, the window asks; Cancel touches nothing, the converted folder
    // keeps the originals, and Replace is remembered in the profile.
    void asksBeforeReplacingOriginals() {
        copySamples("in", {{"garden.jpg", "garden.jpg"}, {"swirl.jpg", "swirl.jpg"}});
        const QByteArray original = readAll(folder() + "in/swirl.jpg");
        auto f = makeForm();
        edit(*f, Key::Directory)->setText(folder() + "in/");

        // Cancel: no run, no profile written, the originals as they were.
        dialogs_->inPlaceAnswer = InPlaceChoice::Cancel;
        // Directory is set and Save In is empty, so outputs would replace the originals; the
        // question names one of the two inputs as an example.
        f->testNowButton->click();
        QCOMPARE(dialogs_->inPlaceExamples.size(), 1);
        const QString example = dialogs_->inPlaceExamples[0];
        QVERIFY2(example == folder() + "in/garden.jpg" || example == folder() + "in/swirl.jpg", qPrintable(example));
        QVERIFY(!f->isRunning());
        QVERIFY(!QFile::exists(defaultIni()));
        // Start Timer asks the same question; Cancel leaves the timer off and the action
        // unchecked.
        switchTimer(*f, true);
        QCOMPARE(dialogs_->inPlaceExamples.size(), 2);
        QVERIFY(!f->timer()->isEnabled() && !f->scheduler().timerAction->isChecked());
        QCOMPARE(readAll(folder() + "in/swirl.jpg"), original);
        QVERIFY(inPlaceQuestion(example).contains(example));
        QVERIFY(inPlaceQuestion(example).contains(kConvertedFolder));

        // Write to converted/: Save Processed In is set, the originals stay.
        dialogs_->inPlaceAnswer = InPlaceChoice::WriteConverted;
        // WriteConverted points Save In at the converted folder and saves that in default.ini
        // before the run.
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(list(*f, Key::SaveIn)->currentText(), QString(kConvertedFolder));
        QVERIFY(fileLines(defaultIni()).contains("savein=\"[Source Directory]/converted/\""));
        QVERIFY(!QImage(folder() + "in/converted/swirl.jpg").isNull());
        QCOMPARE(readAll(folder() + "in/swirl.jpg"), original);
        // Outputs elsewhere: nothing to ask.
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->inPlaceExamples.size(), 3);
        switchTimer(*f, false);

        // Replace: the flag is checked and saved, last; the run replaces; no more questions.
        list(*f, Key::SaveIn)->setEditText("");
        dialogs_->inPlaceAnswer = InPlaceChoice::Replace;
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->inPlaceExamples.size(), 4);
        QVERIFY(check(*f, Key::ReplaceOriginals)->isChecked());
        QCOMPARE(fileLines(defaultIni()).last(), QString("replaceoriginals"));
        QCOMPARE(f->scheduler().lastReport().written, size_t(2));
        QVERIFY(readAll(folder() + "in/swirl.jpg") != original);
        switchTimer(*f, false);
        // With the flag set, switching the timer on asks nothing more.
        switchTimer(*f, true);
        QCOMPARE(dialogs_->inPlaceExamples.size(), 4);
        QVERIFY(f->timer()->isEnabled());
        switchTimer(*f, false);
        // A fresh window's load keeps the flag.
        auto g = makeForm();
        // A new window's start-up loads the flag from default.ini.
        g->startUp({"pixmarsh"});
        QVERIFY(check(*g, Key::ReplaceOriginals)->isChecked());
    }

    // A launch's "start" runs the stored profile as it always has: no question.
    void startArgumentDoesNotAsk() {
        copySamples("in", {{"swirl.jpg", "swirl.jpg"}});
        // The profile names only the directory, so its outputs go in place; "start" still asks
        // nothing.
        writeText(defaultIni(), ("directory=\"" + folder() + "in/\"\r\n").toUtf8());
        auto f = makeForm();
        f->startUp({"pixmarsh", "start"});
        QVERIFY(f->timer()->isEnabled());
        QVERIFY(dialogs_->inPlaceExamples.isEmpty());
        switchTimer(*f, false);
    }

    // Test Now's box after failures: each failed file with its cause, the
    // files not tried and the option that goes on past them; its buttons
    // open the run log and, without a launcher, say where it is.
    void resultBoxListsFailuresAndFilesNotTried() {
        QVERIFY(QDir().mkpath(folder() + "in"));
        for (const char* name : {"bad1.jpg", "bad2.jpg", "bad3.jpg"}) writeText(folder() + "in/" + name, "not a picture");
        // One worker: without Go On After a Failed File the run stops at the first failed file,
        // leaving the other two untried.
        auto f = makeForm(false, 0, 1);  // one worker: the run ends at the first file
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/out/");
        // Show Run Log is answered, so the log opens through openDocument.
        dialogs_->resultAnswer = kShowRunLogButton;
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->results.size(), 1);
        QString box = dialogs_->results[0];
        QVERIFY2(box.contains("\n\nFailed:\nbad"), qPrintable(box));
        QVERIFY2(box.contains("\n\n2 files were not tried: the run ends at a failed file. "
                              "\"Go On After a Failed File\" goes on past it."),
                 qPrintable(box));
        QCOMPARE(dialogs_->resultsFailed, QList<bool>{true});
        QCOMPARE(dialogs_->documents, QStringList{folder() + "state/run.log"});

        // Going on: every file failed, each named once, none left untried.
        check(*f, Key::KeepGoing)->setChecked(true);
        dialogs_->resultAnswer.clear();
        f->testNowButton->click();
        waitForRunEnd(*f);
        box = dialogs_->results[1];
        for (const char* name : {"bad1.jpg: ", "bad2.jpg: ", "bad3.jpg: "})
            QVERIFY2(box.count(QString("\n") + name) == 1, qPrintable(box));
        QVERIFY(!box.contains("not tried"));
        // An empty answer is OK and opens nothing more.
        QCOMPARE(dialogs_->documents.size(), 1);  // OK opens nothing

        // No launcher for the run log: a message with its path.
        dialogs_->openAnswer = false;
        dialogs_->resultAnswer = kShowRunLogButton;
        f->testNowButton->click();
        waitForRunEnd(*f);
        QVERIFY(dialogs_->informations.last().endsWith("\n\n" + folder() + "state/run.log"));
        switchTimer(*f, false);
    }

    // Help, the run log and the output folder without a desktop launcher: a
    // message with the path instead of nothing.
    void withoutALauncherThePathIsShown() {
        copySamples("in", {{"swirl.jpg", "swirl.jpg"}});
        auto f = makeForm();
        dialogs_->openAnswer = false;
        f->helpContentAction->trigger();
        // Help without a launcher: a message that ends with the page's path.
        QCOMPARE(dialogs_->informations.size(), 1);
        QVERIFY(dialogs_->informations[0].endsWith("\n\n" + folder() + "pixmarsh.html"));
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/done/");
        dialogs_->resultAnswer = kOpenOutputFolderButton;
        f->testNowButton->click();
        waitForRunEnd(*f);
        QCOMPARE(dialogs_->documents.last(), folder() + "in/done/");
        // The output folder is still passed to openDocument; when that fails the message gives its
        // path.
        QVERIFY(dialogs_->informations.last().endsWith("\n\n" + folder() + "in/done/"));
        f->runLogAction->trigger();
        QVERIFY(dialogs_->informations.last().endsWith("\n\n" + folder() + "state/run.log"));
        // Three messages: help, output folder and run log.
        QCOMPARE(dialogs_->informations.size(), 3);
        // With a launcher: opened, nothing said.
        dialogs_->openAnswer = true;
        // With a working launcher, the run log opens and no message is added.
        f->runLogAction->trigger();
        QCOMPARE(dialogs_->informations.size(), 3);
        switchTimer(*f, false);
    }

    // A single dropped file becomes the job: its folder and, as the mask, its name.
    void droppingOneFileSetsTheMask() {
        QVERIFY(QDir().mkpath(folder() + "in"));
        writeText(folder() + "in/a b.jpg", "x");
        writeText(folder() + "in/c.jpg", "x");
        auto f = makeForm();
        auto drop = [&](const QList<QUrl>& urls) {
            QMimeData mime;
            mime.setUrls(urls);
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.get(), &enter);
            QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(f.get(), &event);
        };
        drop({QUrl::fromLocalFile(folder() + "in/a b.jpg")});
        QCOMPARE(edit(*f, Key::Directory)->text(), folder() + "in/");
        // A name with a space becomes the mask as it is, and the status bar quotes it.
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("a b.jpg"));
        QVERIFY2(f->statusBar()->currentMessage().contains("\"a b.jpg\""), qPrintable(f->statusBar()->currentMessage()));
        // Several files or a folder: the folder, and the mask as it was.
        list(*f, Key::SearchFor)->setEditText("*.*");
        // Several files, or a folder, set only Directory and keep the mask.
        drop({QUrl::fromLocalFile(folder() + "in/a b.jpg"), QUrl::fromLocalFile(folder() + "in/c.jpg")});
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("*.*"));
        drop({QUrl::fromLocalFile(folder() + "in")});
        QCOMPARE(list(*f, Key::SearchFor)->currentText(), QString("*.*"));
        QCOMPARE(edit(*f, Key::Directory)->text(), folder() + "in/");
    }

    // The tray icon tells idle, timer on, running and last run failed.
    void trayIconShowsTheState() {
        QVERIFY(QDir().mkpath(folder() + "in"));
        writeText(folder() + "in/bad.jpg", "not a picture");
        auto f = makeForm();
        Scheduler& s = f->scheduler();
        QCOMPARE(s.trayState(), TrayState::Idle);
        switchTimer(*f, true);
        QCOMPARE(s.trayState(), TrayState::TimerOn);
        switchTimer(*f, false);
        QCOMPARE(s.trayState(), TrayState::Idle);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText("[Source Directory]/out/");
        // The state is Running as soon as the click returns. The bad file then makes it Failed,
        // and because Test Now switched the timer on, a later clean run returns to TimerOn.
        f->testNowButton->click();
        QCOMPARE(s.trayState(), TrayState::Running);
        waitForRunEnd(*f);
        QCOMPARE(s.trayState(), TrayState::Failed);
        QVERIFY(QFile::remove(folder() + "in/bad.jpg"));
        emit f->timer()->tick();
        waitForRunEnd(*f);
        QCOMPARE(s.trayState(), TrayState::TimerOn);
        switchTimer(*f, false);
        // Four different pictures, the idle one the program's own.
        QList<QImage> seen;
        // The icons are compared pairwise, so all four must differ.
        for (TrayState state : {TrayState::Idle, TrayState::TimerOn, TrayState::Running, TrayState::Failed}) {
            const QImage image = trayStateIcon(state).pixmap(32).toImage();
            for (const QImage& other : seen) QVERIFY(image != other);
            seen << image;
        }
        QCOMPARE(seen[0], pixmarshIcon().pixmap(32).toImage());
        QCOMPARE(f->trayIcon()->icon().pixmap(32).toImage(), seen[0]);
    }

    // Path fields show a long path elided in the middle, the whole path in
    // the tooltip, and keep the whole path as their text.
    void longPathsAreElidedInTheMiddle() {
        auto f = makeForm();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        // Twelve repetitions make the path far wider than any of the fields.
        const QString longPath = "/home/someone/" + QString("very-long-folder-name/").repeated(12) + "photos/";
        auto* directory = qobject_cast<PathEdit*>(edit(*f, Key::Directory));
        auto* saveIn = qobject_cast<PathEdit*>(list(*f, Key::SaveIn)->lineEdit());
        auto* moveTo = qobject_cast<PathEdit*>(list(*f, Key::MoveOriginalTo)->lineEdit());
        QVERIFY(directory && saveIn && moveTo);
        for (PathEdit* e : {directory, saveIn, moveTo}) {
            e->setText(longPath);
            QVERIFY(e->isElided());
            const QString shown = e->shownText();
            // Elided in the middle: start and end kept, with U+2026 in between.
            QVERIFY2(shown.startsWith("/home/") && shown.endsWith("photos/") && shown.contains(QChar(0x2026)),
                     qPrintable(shown));
            // The tip gives the whole path, a blank line, and then the field's own tooltip.
            QVERIFY(e->tipText().startsWith(longPath + "\n\n"));
            QCOMPARE(e->text(), longPath);
            e->setText("/short/");
            QVERIFY(!e->isElided());
            // A short path is not elided, and the tip is just the field's own.
            QVERIFY(!e->tipText().startsWith("/short/"));  // the field's own tip only
            e->setText(longPath);
        }
        QCOMPARE(directory->tipText(), longPath + "\n\n" + directory->toolTip());
        QCOMPARE(saveIn->tipText(), longPath + "\n\n" + list(*f, Key::SaveIn)->toolTip());
        // With the focus the whole path is there to edit.
        directory->setFocus();
        QTRY_VERIFY(directory->hasFocus());
        // With the focus, the field shows the whole path for editing.
        QVERIFY(!directory->isElided());
        // The saved profile has the whole paths.
        f->saveProfile(defaultIni());
        QVERIFY(fileLines(defaultIni()).contains("directory=\"" + longPath + "\""));
        QVERIFY(fileLines(defaultIni()).contains("savein=\"" + longPath + "\""));
    }

    // Closing the window with unsaved edits asks: Save writes them, Discard
    // shows the saved settings again, Cancel keeps the window open.
    void closingWithUnsavedEditsAsks() {
        auto f = makeForm(true);
        f->startUp({"pixmarsh"});
        f->show();
        // Right after start-up nothing has changed, so closing asks nothing.
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 0);  // a fresh window: nothing to save
        f->showWindow();
        number(*f, Key::Quality)->setText("55");
        // Save writes the edit to default.ini and hides the window.
        dialogs_->unsavedAnswer = UnsavedChoice::Save;
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 1);
        QVERIFY(!f->isVisible());
        QVERIFY(fileLines(defaultIni()).contains("quality=\"55\""));
        f->showWindow();
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 1);  // saved: no question
        f->showWindow();
        number(*f, Key::Quality)->setText("66");
        check(*f, Key::Grayscale)->setChecked(true);
        // Discard hides the window and reloads the saved settings, undoing both edits.
        dialogs_->unsavedAnswer = UnsavedChoice::Discard;
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 2);
        QVERIFY(!f->isVisible());
        QCOMPARE(number(*f, Key::Quality)->text(), QString("55"));
        QVERIFY(!check(*f, Key::Grayscale)->isChecked());
        QVERIFY(fileLines(defaultIni()).contains("quality=\"55\""));
        f->showWindow();
        QVERIFY(!f->close());
        QCOMPARE(dialogs_->unsavedQuestions, 2);
    }

    // --help and --version print and end without a display.
    void helpAndVersionNeedNoDisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the platform and display variables makes these arguments succeed only when no
        // display connection is opened.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
        const struct {
            const char* arg;
            QString start;
        } cases[] = {{"--help", "Usage: pixmarsh [start]\n"}, {"--version", QString("Pixmarsh ") + kVersionText + "\n"}};
        for (const auto& c : cases) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(PIXMARSH_APP_FOLDER "/pixmarsh", {c.arg});
            QVERIFY(p.waitForFinished(20000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(out.startsWith(c.start), qPrintable(out));
            // Nothing may appear on standard error, such as a platform warning.
            QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        }
    }
};

QTEST_MAIN(AppTest)
#include "config_window_test.moc"
