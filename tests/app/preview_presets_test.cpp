// The window's preview and presets on the offscreen platform. Modal moments
// go through QuietDialogs, which answers them.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <memory>

#include "app/config_window.h"
#include "app/form_page.h"
#include "app/number_edit.h"
#include "app/preview_pane.h"
#include "app/run_report.h"
#include "profile/form_controls.h"
#include "readers/readers.h"

using namespace pix;

namespace {

struct QuietDialogs : FormDialogs {
    QStringList informations, errors, confirms, texts, results;
    bool confirmAnswer = true;
    QStringList textAnswers;  // answered in turn; a null text is Cancel
    QString fileAnswer;
    void information(QWidget*, const QString& text) override { informations << text; }
    bool confirm(QWidget*, const QString& text) override {
        confirms << text;
        return confirmAnswer;
    }
    QString runResult(QWidget*, const QString& text, bool, const QStringList&) override {
        results << text;
        return {};
    }
    InPlaceChoice askInPlace(QWidget*, const QString&) override { return InPlaceChoice::Cancel; }
    UnsavedChoice askUnsaved(QWidget*) override { return UnsavedChoice::Discard; }
    void notify(QSystemTrayIcon*, const QString&, const QString&) override {}
    void error(QWidget*, const QString& text) override { errors << text; }
    QString askText(QWidget*, const QString&, const QString& label, const QString&) override {
        texts << label;
        return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
    }
    QString pickFolder(QWidget*, const QString&, bool, const QString&) override { return {}; }
    QString openFile(QWidget*, const FileDialogRequest&) override { return fileAnswer; }
    QString saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
    bool openDocument(const QString&) override { return true; }
    void quit() override {}
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QLineEdit* edit(const ConfigWindow& f, Key key) { return f.form().control<QLineEdit>(key); }
QComboBox* list(const ConfigWindow& f, Key key) { return f.form().control<QComboBox>(key); }
// Sets a list's value the way a user picks its item.
void pick(const ConfigWindow& f, Key key, const char* value) {
    list(f, key)->setCurrentText(QString::fromStdString(itemLabel(*controlFor(key), value)));
}

// A translation that marks every text it is asked for: what the window shows
// unmarked did not go through the translation functions.
struct MarkingTranslator : QTranslator {
    QString translate(const char*, const char* source, const char*, int) const override {
        return source && *source ? "\u00ab" + QString::fromUtf8(source) + "\u00bb" : QString();
    }
    bool isEmpty() const override { return false; }
};
QString marked(const QString& text) { return "\u00ab" + text + "\u00bb"; }

QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << a->text();
    return texts;
}

}  // namespace

class PreviewPresetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QuietDialogs* dialogs_ = nullptr;

    QString folder() const { return dir_->path() + "/"; }
    QString presetFolder() const { return folder() + "config/presets/"; }
    QString defaultIni() const { return folder() + "default.ini"; }

    std::unique_ptr<ConfigWindow> makeForm(const QString& shipped = {}) {
        FormEnvironment env;
        env.exeFolder = folder();
        env.placementPath = folder() + "FORM.INI";
        env.presetFolder = presetFolder();
        env.shippedPresetFolder = shipped;
        env.trayAvailable = false;
        env.jobs = 1;
        auto d = std::make_unique<QuietDialogs>();
        dialogs_ = d.get();
        return std::make_unique<ConfigWindow>(env, std::move(d));
    }
    // A window on screen with its preview shown, whatever the test screen's width.
    std::unique_ptr<ConfigWindow> makeFormWithPreview() {
        auto f = makeForm();
        f->previewAction->setChecked(true);
        f->show();
        return f;
    }

    void copySample(const QString& sample, const QString& to) {
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        QVERIFY(QFile::copy(QString(PIXMARSH_SAMPLES "/images/") + sample, to));
    }

    // Waits until more than `before` previews were shown (the deadline only
    // guards against hanging).
    static bool waitForPreview(QSignalSpy& shown, qsizetype before) {
        return QTest::qWaitFor([&] { return shown.size() > before; }, 60000);
    }
    static quint64 lastShown(const QSignalSpy& shown) { return shown.last().at(0).toULongLong(); }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { dir_.reset(); }

    // A change converts the folder's first picture again; of two requests the
    // older is dropped, whether it is still at work or already done.
    void previewFollowsTheControlsAndDropsOlderRequests() {
        copySample("sunset.png", folder() + "in/a.png");
        copySample("garden.jpg", folder() + "in/b.jpg");
        auto f = makeFormWithPreview();
        QSignalSpy shown(&f->preview(), &PreviewPane::previewShown);
        QSignalSpy dropped(&f->preview(), &PreviewPane::previewDropped);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        pick(*f, Key::ImageFormat, "jpg");
        edit(*f, Key::Quality)->setText("20");
        QVERIFY(waitForPreview(shown, 0));
        const PreviewFacts low = f->preview().facts();
        QCOMPARE(QFileInfo(low.file).fileName(), QString("a.png"));  // the first in name order
        QVERIFY(low.message.isEmpty());
        QVERIFY(low.outputBytes > 0 && low.inputBytes == QFileInfo(low.file).size());
        QCOMPARE(low.outputSize, low.inputSize);
        QVERIFY2(f->preview().sizes->text().contains(readableSize(low.outputBytes)), qPrintable(f->preview().sizes->text()));
        QVERIFY(!f->preview().view->converted().isNull() && !f->preview().view->original().isNull());
        // A picture within the screen's size is shown as it was read, pixel for pixel.
        pix::Image read;
        QVERIFY(pix::loadImage(low.file.toStdString(), read));
        const QImage original = f->preview().view->original().convertToFormat(QImage::Format_RGB888);
        QCOMPARE(original.size(), QSize(read.width, read.height));
        for (int32_t y = 0; y < read.height; ++y)
            for (int32_t x = 0; x < read.width; ++x) {
                const uint8_t* bgr = read.row(y) + 3 * x;
                if (original.pixelColor(x, y) != QColor(bgr[2], bgr[1], bgr[0]))
                    QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(x).arg(y)));
            }

        // Typing 9, 0, 5: one preview, of the last value.
        const qsizetype before = shown.size();
        for (const char* q : {"9", "90", "95"}) edit(*f, Key::Quality)->setText(q);
        QVERIFY(waitForPreview(shown, before));
        QCOMPARE(shown.size(), before + 1);
        QVERIFY(f->preview().facts().outputBytes > low.outputBytes);

        // Halved: the output's dimensions follow.
        pick(*f, Key::ResizeMethod, "1/2x");
        QVERIFY(waitForPreview(shown, shown.size()));
        QCOMPARE(f->preview().facts().outputSize, low.inputSize / 2);

        // Two requests at once: the first is dropped, never shown.
        f->refreshPreview();
        const quint64 older = f->preview().request({});
        f->refreshPreview();
        const qsizetype twoAsked = shown.size();
        QVERIFY(waitForPreview(shown, twoAsked));
        const quint64 newest = lastShown(shown);
        QTRY_VERIFY_WITH_TIMEOUT(dropped.size() >= 2, 60000);
        QVERIFY(newest > older);
        for (const QList<QVariant>& s : shown) QVERIFY(s.at(0).toULongLong() != older);
        bool olderDropped = false;
        for (const QList<QVariant>& s : dropped) olderDropped |= s.at(0).toULongLong() == older;
        QVERIFY(olderDropped);
        QCOMPARE(f->preview().facts().outputSize, low.inputSize / 2);

        // A picked picture replaces the folder's first; collapsed, nothing is converted.
        dialogs_->fileAnswer = folder() + "in/b.jpg";
        f->preview().chooseButton->click();
        QVERIFY(waitForPreview(shown, shown.size()));
        QCOMPARE(f->preview().facts().file, folder() + "in/b.jpg");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder() + "in/a.png")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f->preview(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f->preview(), &drop);
        QVERIFY(waitForPreview(shown, shown.size()));
        QCOMPARE(f->preview().facts().file, folder() + "in/a.png");
        QCOMPARE(edit(*f, Key::Directory)->text(), folder() + "in/");  // the job's folder stays
        // Collapsed, or with the window put away, nothing is converted.
        f->previewAction->trigger();
        QVERIFY(f->preview().isHidden());
        const QString shownText = f->preview().sizes->text();
        f->refreshPreview();
        QCOMPARE(f->preview().sizes->text(), shownText);  // a request says "Converting…" at once
        f->previewAction->trigger();
        f->hide();
        f->refreshPreview();
        QCOMPARE(f->preview().sizes->text(), shownText);
        f->show();  // catches up
        QVERIFY(waitForPreview(shown, shown.size()));
        QCOMPARE(QDir(folder() + "in").entryList(QDir::Files), QStringList({"a.png", "b.jpg"}));  // wrote nothing
        // Another folder set by the folder button (or a drop, or a load), not
        // typed: the picture picked in the last one goes too.
        QVERIFY(!f->preview().picked().isEmpty());
        edit(*f, Key::Directory)->setText(folder());
        QVERIFY(f->preview().picked().isEmpty());
    }

    // What the preview says a run writes is what Test Now writes.
    void previewSizeIsTheRunsFileSize() {
        const struct {
            const char* format;
            const char* quality;
            const char* depth;
            const char* resize;
            const char* output;
        } cases[] = {
            {"jpg", "40", "AsIs", "1/3x", "garden_p.jpg"},
            {"png", "10", "8", "", "garden_p.png"},
            {"tiffg4", "70", "1", "1/2x", "garden_p.tif"},
        };
        copySample("garden.jpg", folder() + "in/garden.jpg");
        auto f = makeFormWithPreview();
        QSignalSpy shown(&f->preview(), &PreviewPane::previewShown);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        list(*f, Key::SaveIn)->setEditText(folder() + "out/");
        edit(*f, Key::Suffix)->setText("_p");
        for (const auto& c : cases) {
            pick(*f, Key::ImageFormat, c.format);
            edit(*f, Key::Quality)->setText(c.quality);
            pick(*f, Key::ColorDepth, c.depth);
            pick(*f, Key::ResizeMethod, c.resize);
            QElapsedTimer clock;
            clock.start();
            f->refreshPreview();
            QVERIFY(waitForPreview(shown, shown.size()));
            qInfo("preview of an 800 x 600 JPEG as %s: %lld ms", c.format, clock.elapsed());
            const PreviewFacts facts = f->preview().facts();
            QVERIFY2(facts.message.isEmpty(), qPrintable(facts.message));
            QCOMPARE(facts.output, folder() + "out/" + c.output);
            QVERIFY(!QFile::exists(facts.output));

            f->testNowButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(!f->isRunning(), 120000);
            QVERIFY2(dialogs_->results.last().startsWith("Test Completed"), qPrintable(dialogs_->results.last()));
            QCOMPARE(QFileInfo(facts.output).size(), facts.outputBytes);
            QVERIFY(QFile::remove(facts.output));
        }
    }

    void presetsAreListedSavedLoadedRenamedAndDeleted() {
        auto f = makeForm(PIXMARSH_SHIPPED_PRESETS);
        // The first start copies the shipped presets.
        const QStringList shipped = {"Fax TIFF Group 4", "PNG Archive Copy", "Web JPEG"};
        QCOMPARE(f->presets().names(), shipped);
        QCOMPARE(f->presetBox->count(), 3);
        QCOMPARE(f->presetBox->currentIndex(), -1);
        QCOMPARE(menuTexts(f->trayPresetMenu), shipped);
        QVERIFY(!f->deletePresetAction->isEnabled());

        edit(*f, Key::Directory)->setText(folder() + "in/");
        edit(*f, Key::TextCaption)->setText("left over");
        f->saveProfile(defaultIni());
        const QByteArray savedDefault = readAll(defaultIni());

        // Choosing one shows it; the folder stays; the default profile does not change.
        f->presetBox->setCurrentIndex(0);
        emit f->presetBox->activated(0);
        QCOMPARE(list(*f, Key::ImageFormat)->currentText(), QString::fromStdString(itemLabel(*controlFor(Key::ImageFormat), "tiffg4")));
        QCOMPARE(edit(*f, Key::Dpi)->text(), QString("200"));
        QCOMPARE(edit(*f, Key::TextCaption)->text(), QString());
        QCOMPARE(edit(*f, Key::Directory)->text(), folder() + "in/");
        QCOMPARE(f->chosenPreset(), QString("Fax TIFF Group 4"));
        QCOMPARE(readAll(defaultIni()), savedDefault);
        QCOMPARE(f->scheduler().settings().profilePath, defaultIni());

        // Save as: names that are no file names are refused with a message.
        const struct {
            QString name;
            const char* problem;
        } refused[] = {{"a/b", "\"/\""}, {"", "needs a name"}, {".hidden", "hidden"}, {" x", "space"},
                       {QString("tab\there"), "control"}, {QString(300, 'x'), "too long"}};
        for (const auto& r : refused) {
            dialogs_->errors.clear();
            dialogs_->textAnswers = {r.name};
            f->savePresetAction->trigger();
            QCOMPARE(dialogs_->errors.size(), 1);
            QVERIFY2(dialogs_->errors[0].contains(r.problem), qPrintable(dialogs_->errors[0]));
        }
        QCOMPARE(f->presets().names(), shipped);
        dialogs_->textAnswers = {QString()};  // Cancel
        f->savePresetAction->trigger();
        QCOMPARE(f->presets().names(), shipped);

        edit(*f, Key::Quality)->setText("55");
        dialogs_->textAnswers = {"Mine \u00e9"};
        f->savePresetAction->trigger();
        QCOMPARE(f->chosenPreset(), QString("Mine \u00e9"));
        const QString mine = presetFolder() + "Mine \u00e9.ini";
        const QByteArray mineText = readAll(mine);
        QVERIFY(mineText.contains("quality=\"55\"\r\n") && mineText.contains("imageformat=\"tiffg4\""));
        QVERIFY(!mineText.contains("directory") && !mineText.contains("interval") && !mineText.contains(folder().toUtf8()));
        QCOMPARE(menuTexts(f->trayPresetMenu).size(), 4);

        // Saving over an existing one asks; No keeps it.
        edit(*f, Key::Quality)->setText("66");
        dialogs_->confirmAnswer = false;
        dialogs_->textAnswers = {"Web JPEG"};
        const QByteArray web = readAll(presetFolder() + "Web JPEG.ini");
        f->savePresetAction->trigger();
        QCOMPARE(readAll(presetFolder() + "Web JPEG.ini"), web);
        QVERIFY(dialogs_->confirms.last().contains("Web JPEG"));

        // Loading another and back gives the saved values.
        f->choosePreset("Web JPEG");
        QCOMPARE(edit(*f, Key::Quality)->text(), QString("82"));
        f->choosePreset("Mine \u00e9");
        QCOMPARE(edit(*f, Key::Quality)->text(), QString("55"));

        // Rename: not onto another preset; then under the new name.
        dialogs_->errors.clear();
        dialogs_->textAnswers = {"Web JPEG"};
        f->renamePresetAction->trigger();
        QCOMPARE(dialogs_->errors.size(), 1);
        QVERIFY(QFile::exists(mine));
        dialogs_->textAnswers = {"Ours"};
        f->renamePresetAction->trigger();
        QVERIFY(!QFile::exists(mine));
        QCOMPARE(readAll(presetFolder() + "Ours.ini"), mineText);
        QCOMPARE(f->chosenPreset(), QString("Ours"));

        // Delete asks first.
        dialogs_->confirmAnswer = false;
        f->deletePresetAction->trigger();
        QVERIFY(QFile::exists(presetFolder() + "Ours.ini"));
        dialogs_->confirmAnswer = true;
        f->deletePresetAction->trigger();
        QVERIFY(!QFile::exists(presetFolder() + "Ours.ini"));
        QCOMPARE(f->presets().names(), shipped);
        QCOMPARE(menuTexts(f->trayPresetMenu), shipped);
        QCOMPARE(readAll(defaultIni()), savedDefault);  // none of it touched the default profile

        // A later start copies nothing again: a deleted shipped preset stays deleted.
        f->choosePreset("PNG Archive Copy");
        f->deletePresetAction->trigger();
        f.reset();
        f = makeForm(PIXMARSH_SHIPPED_PRESETS);
        QCOMPARE(f->presets().names(), QStringList({"Fax TIFF Group 4", "Web JPEG"}));
    }

    // Make Default writes the chosen preset, with the form's folder, to the
    // default profile: what Test Now and the timer run.
    void makeDefaultGivesTheTimerThePreset() {
        auto f = makeForm(PIXMARSH_SHIPPED_PRESETS);
        edit(*f, Key::Directory)->setText(folder() + "in/");
        f->saveProfile(defaultIni());
        f->choosePreset("Web JPEG");
        QVERIFY(!readAll(defaultIni()).contains("imageformat"));
        f->makeDefaultAction->trigger();
        const QByteArray text = readAll(defaultIni());
        QVERIFY(text.contains("imageformat=\"jpg\"") && text.contains("resizemethod=\"downsizebypixel\""));
        QVERIFY(text.contains(("directory=\"" + folder() + "in/\"").toUtf8()));
        QCOMPARE(f->scheduler().settings().profilePath, defaultIni());
        QVERIFY(dialogs_->errors.isEmpty());
        // Loading a profile shows it, no preset.
        QCOMPARE(f->chosenPreset(), QString("Web JPEG"));
        f->loadProfile(defaultIni());
        QCOMPARE(f->chosenPreset(), QString());
        QVERIFY(!f->makeDefaultAction->isEnabled());
    }

    // Translated, the window shows its texts in the other language, while the
    // lists still save and load the keywords the profile holds.
    void windowTextsAreTranslatedAndListsKeepTheirKeywords() {
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        auto f = makeForm(PIXMARSH_SHIPPED_PRESETS);
        QCOMPARE(f->windowTitle(), marked("Pixmarsh Configuration"));
        QCOMPARE(f->testNowButton->text(), marked("Test Now"));
        QCOMPARE(f->menuBar()->actions().first()->text(), marked("&File"));
        QCOMPARE(f->savePresetAction->text(), marked("Save as Preset\u2026"));
        QCOMPARE(f->previewAction->text(), marked("Pre&view"));
        QCOMPARE(f->preview().chooseButton->text(), marked("Choose\u2026"));
        QCOMPARE(f->form().control(Key::Quality)->toolTip(), marked(controlFor(Key::Quality)->tooltip));
        QStringList labels;
        for (const QLabel* l : f->findChildren<QLabel*>()) labels << l->text();
        QVERIFY2(labels.contains(marked("Resizing Method")), qPrintable(labels.join('|')));
        QVERIFY(labels.contains(marked("&Preset:")));
        QComboBox* formats = list(*f, Key::ImageFormat);
        const int g4 = formats->findText(marked("TIFF, Group 4 fax"));
        QVERIFY(g4 > 0);
        formats->setCurrentIndex(g4);
        f->saveProfile(defaultIni());
        QVERIFY(readAll(defaultIni()).contains("imageformat=\"tiffg4\"\r\n"));
        f->choosePreset("PNG Archive Copy");
        QCOMPARE(formats->currentText(), marked("PNG (.png)"));
        f->saveProfile(defaultIni());
        QVERIFY(readAll(defaultIni()).contains("imageformat=\"png\"\r\n"));
        // A profile's own words stay: a keyword typed into a list passes as typed.
        formats->setEditText("jpg2000");
        f->saveProfile(defaultIni());
        QVERIFY(readAll(defaultIni()).contains("imageformat=\"jpg2000\"\r\n"));
        f.reset();
        QCoreApplication::removeTranslator(&translator);
    }

    // The window fits the screen; the preview takes the width the controls
    // leave, and is collapsed when that is too little; it can be shown and
    // collapsed again.
    void previewTakesTheRoomTheControlsLeave() {
        auto f = makeForm();
        const int controls = f->findChild<QScrollArea*>("controlsScroll")->widget()->minimumSizeHint().width() + 24;
        const bool room = f->width() - controls >= f->preview().minimumSizeHint().width();
        QCOMPARE(f->preview().isVisibleTo(f.get()), room);
        QCOMPARE(f->previewAction->isChecked(), room);
        const QRect available = QApplication::primaryScreen()->availableGeometry();
        QVERIFY(f->width() <= available.width() && f->height() <= available.height());
        f->previewAction->trigger();
        QCOMPARE(f->preview().isVisibleTo(f.get()), !room);
        f->previewAction->trigger();
        QCOMPARE(f->preview().isVisibleTo(f.get()), room);
    }
};

QTEST_MAIN(PreviewPresetsTest)
#include "preview_presets_test.moc"
