// The window's menus and the commands they and the tray run: profiles loaded
// and saved through dialogs, the folder pickers, help, the run log, About
// and Exit.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "app/about_dialog.h"
#include "app/config_window.h"
#include "app/form_page.h"

namespace pix {

namespace {

// Marked with QT_TRANSLATE_NOOP so the translation template holds it under "pix::ConfigWindow";
// pickFolderFor puts it through tr() at the call, and the two contexts have to agree.
const char* const kFolderDialogTitle = QT_TRANSLATE_NOOP("pix::ConfigWindow", "Search For Files in Directory");

}  // namespace

void ConfigWindow::buildMenus() {
    // Makes one menu command. The text goes through tr() here, which is why callers hand it over
    // wrapped in QT_TR_NOOP. The object name lets the action be found by name, and triggered calls
    // the given ConfigWindow member through its member pointer. The action is returned so each
    // caller keeps it in its field.
    auto action = [this](QMenu* menu, const char* name, const char* text, void (ConfigWindow::*handler)(),
                         QKeySequence shortcut = {}) {
        QAction* a = menu->addAction(tr(text));
        a->setObjectName(name);
        a->setShortcut(shortcut);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    loadProfileAction = action(file, "loadProfileAction", QT_TR_NOOP("&Load Profile"),
                               &ConfigWindow::loadProfileFromDialog,
                               QKeySequence(Qt::CTRL | Qt::Key_O));
    saveProfileAction = action(file, "saveProfileAction", QT_TR_NOOP("&Save Profile"),
                               &ConfigWindow::saveProfileFromDialog,
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    testNowAction =
        action(file, "testNowAction", QT_TR_NOOP("&Test Now"), &ConfigWindow::testNow, QKeySequence(Qt::Key_F5));
    // Added, not created: the action stays the scheduler's, so its checked state and what it does
    // are the same from the menu and the tray.
    file->addAction(scheduler_->timerAction);  // the tray's, checked while the timer is on
    // Wired by hand rather than through the helper above, which only takes ConfigWindow members;
    // it starts disabled since no run is going while the menus are built.
    stopRunAction = file->addAction(tr("Stop &Run"));
    stopRunAction->setObjectName("stopRunAction");
    stopRunAction->setEnabled(false);
    connect(stopRunAction, &QAction::triggered, this, [this] { scheduler_->stopRun(); });
    file->addSeparator()->setObjectName("N3");
    exitAction = action(file, "exitAction", QT_TR_NOOP("E&xit"), &ConfigWindow::exitFromMenu,
                        QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    helpContentAction = action(help, "helpContentAction", QT_TR_NOOP("&Content"), &ConfigWindow::showHelp, QKeySequence(Qt::Key_F1));
    runLogAction = action(help, "runLogAction", QT_TR_NOOP("Run &Log"), &ConfigWindow::showRunLog);
    help->addSeparator()->setObjectName("N2");
    aboutAction = action(help, "aboutAction", QT_TR_NOOP("&About"), &ConfigWindow::showAbout);
}

void ConfigWindow::exitProgram() {
    // Ends only when the user says yes; a No leaves the program running and changes nothing.
    if (dialogs_->confirm(this, tr("Do You Want to Exit?"))) dialogs_->quit();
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
    // Reached only after the save succeeded, so a No at the confirmation still leaves the default
    // profile written.
    exitProgram();
}

void ConfigWindow::showAbout() { aboutDialog_->showAbout(versionText_, this); }

void ConfigWindow::showHelp() { openOrTell(env_.helpPath.isEmpty() ? env_.exeFolder + "pixmarsh.html" : env_.helpPath); }

void ConfigWindow::openOrTell(const QString& path) {
    // When the desktop cannot open the file, the user gets its path instead, to open by hand.
    if (dialogs_->openDocument(path)) return;
    dialogs_->information(this, tr("This desktop has no program set to open it. It is here:\n\n%1").arg(path));
}

void ConfigWindow::showRunLog() {
    const QString path = scheduler_->runLogPath();
    // A log path that is set but not yet written counts as no run, the same as no path.
    if (path.isEmpty() || !QFile::exists(path)) {
        dialogs_->information(this, tr("No run has been logged yet."));
        return;
    }
    openOrTell(path);
}

void ConfigWindow::showError(const std::exception& e) { dialogs_->error(this, QString::fromUtf8(e.what())); }

QString ConfigWindow::startFolderFor(const QString& text) const {
    QString path = text.trimmed();
    static const QString token = "[Source Directory]";
    // Example: "[source directory]/out" (the match ignores case), with the folder field
    // "/home/u/pics", becomes "/home/u/pics//out"; cleanPath below turns the doubled slash into
    // one.
    if (path.startsWith(token, Qt::CaseInsensitive))
        path = form_->control<QLineEdit>(Key::Directory)->text().trimmed() + "/" + path.mid(token.size());
    if (path.startsWith("~/")) path = QDir::homePath() + path.mid(1);
    // Empty text, a relative path, or a relative folder field substituted above all open the
    // dialog in the home folder.
    if (!QDir::isAbsolutePath(path)) return QDir::homePath();
    // The nearest folder that exists, the named one or one above it.
    for (QString p = QDir::cleanPath(path);;) {
        if (QFileInfo(p).isDir()) return p;
        // At the root, QFileInfo::path() gives the root back, so up == p ends the walk there; if
        // "/home/u/pics/out" is missing, the walk tries "/home/u/pics", then "/home/u", and so on.
        const QString up = QFileInfo(p).path();
        if (up == p) return QDir::homePath();
        p = up;
    }
}

void ConfigWindow::pickFolderFor(Key key) {
    QWidget* target = form_->control(key);
    auto* edit = qobject_cast<QLineEdit*>(target);
    auto* list = qobject_cast<QComboBox*>(target);
    // A target that is neither a line edit nor a list starts from an empty text, which
    // startFolderFor turns into the home folder.
    const QString current = edit ? edit->text() : list ? list->currentText() : QString();
    // Folders to write to may be made in the dialog; the folder to read from exists.
    const bool newFolderButton = controlFor(key)->kind == ControlKind::OutputFolder;
    const QString folder = dialogs_->pickFolder(this, tr(kFolderDialogTitle), newFolderButton, startFolderFor(current));
    if (folder.isEmpty()) return;
    const QString text = folder + "/";  // appended whatever the path ends with
    if (edit)
        edit->setText(text);
    else if (list)
        list->setEditText(text);
}

void ConfigWindow::loadProfileFromDialog() {
    // The dialog opens in profileFolder(). profileFolder_ is set only after a load that did not
    // throw, so a file that failed does not move the next dialog's start.
    const QString path = dialogs_->openFile(this, {tr("Load Profile File"), "default.ini", "*.ini", "ini", profileFolder()});
    if (path.isEmpty()) return;
    try {
        loadProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    profileFolder_ = QFileInfo(path).absolutePath();
    dialogs_->information(this, tr("Profile Loaded"));
}

void ConfigWindow::saveProfileFromDialog() {
    // As with loading, the folder is remembered only once saveProfile returned without throwing.
    const QString path = dialogs_->saveFile(this, {tr("Save Profile File"), "default.ini", "*.ini", "ini", profileFolder()});
    if (path.isEmpty()) return;
    try {
        saveProfile(path);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    profileFolder_ = QFileInfo(path).absolutePath();
    dialogs_->information(this, tr("Profile Saved"));
}

}  // namespace pix
