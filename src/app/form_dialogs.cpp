/*
 * Implements FormDialogs with real Qt dialogs: message boxes titled with the application's display
 * name, file and folder dialogs, a text input dialog, tray balloons and the desktop's URL opener.
 * Each asking method blocks in its own modal loop until the user answers, then maps the button
 * pressed to the plain result the header promises: a bool, a path, a text or an enum value.
 * Opening and saving profiles share runFileDialog, which differs only in accept mode and file
 * mode. Cancelling a dialog gives the empty, false or Cancel answer.
 */
#include "app/form_dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QUrl>

namespace pix {

namespace {

// AcceptSave pairs with AnyFile so a name that does not exist yet can be chosen, while AcceptOpen
// pairs with ExistingFile. selectFile fills in the proposed name, and setDefaultSuffix adds the
// suffix to a typed name without one: typing "mine" with defaultSuffix "ini" gives "mine.ini".
QString runFileDialog(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, request.title, request.folder);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.proposedName);
    // Saving over an existing profile is what the user asked for.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A rejected dialog, or one that selected nothing, returns a null QString, which callers read
    // as Cancel; of several selected files only the first counts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace

// %1 becomes the example file's path and %2 kConvertedFolder; the two-argument arg() fills both in
// one pass, so a "%2" inside the example path is left as it is rather than replaced.
QString inPlaceQuestion(const QString& example) {
    return FormDialogs::tr("These settings write every converted file over its original, for example:\n\n%1\n\n"
                           "The original is then lost.\n\n"
                           "Replace the originals, write the converted files to %2 instead, or cancel?")
        .arg(example, kConvertedFolder);
}

void FormDialogs::information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationDisplayName(), text);
}

bool FormDialogs::confirm(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

// Three outcomes: OK with text gives that text, OK with an empty field gives a non-null empty
// QString, and Cancel gives a null QString, so callers tell an empty OK from Cancel with isNull().
QString FormDialogs::askText(QWidget* parent, const QString& title, const QString& label, const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    return ok ? (text.isNull() ? QString("") : text) : QString();
}

void FormDialogs::error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

// Each action becomes an ActionRole button beside OK; the result is the clicked button's text, so
// callers compare it with the texts they passed in. OK, or a close with no button clicked, gives
// an empty QString.
QString FormDialogs::runResult(QWidget* parent, const QString& text, bool failed, const QStringList& actions) {
    QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::Information, QApplication::applicationDisplayName(),
                    text, QMessageBox::Ok, parent);
    for (const QString& action : actions) box.addButton(action, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    return clicked && clicked != box.button(QMessageBox::Ok) ? clicked->text() : QString();
}

// The WriteConverted button is the default, so pressing Enter never replaces the originals; every
// other way out, such as the Cancel button, Escape or closing the box, gives Cancel.
InPlaceChoice FormDialogs::askInPlace(QWidget* parent, const QString& example) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), inPlaceQuestion(example),
                    QMessageBox::NoButton, parent);
    QPushButton* replace = box.addButton(tr(kReplaceOriginalsButton), QMessageBox::DestructiveRole);
    QPushButton* converted = box.addButton(tr(kWriteConvertedButton), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(converted);
    box.exec();
    if (box.clickedButton() == replace) return InPlaceChoice::Replace;
    if (box.clickedButton() == converted) return InPlaceChoice::WriteConverted;
    return InPlaceChoice::Cancel;
}

// Save is the default button; any answer other than Save or Discard, including closing the box,
// maps to Cancel.
UnsavedChoice FormDialogs::askUnsaved(QWidget* parent) {
    switch (QMessageBox::question(parent, QApplication::applicationDisplayName(), tr(kUnsavedQuestion),
                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
        case QMessageBox::Save: return UnsavedChoice::Save;
        case QMessageBox::Discard: return UnsavedChoice::Discard;
        default: return UnsavedChoice::Cancel;
    }
}

// Shows a warning balloon for 15000 ms (15 seconds), and only when a tray icon exists and is
// visible; otherwise nothing is shown and nothing is reported back.
void FormDialogs::notify(QSystemTrayIcon* tray, const QString& title, const QString& text) {
    if (tray && tray->isVisible()) tray->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
}

// ShowDirsOnly hides plain files from the view; the path comes back as the dialog reports it, or
// as an empty QString on Cancel.
QString FormDialogs::pickFolder(QWidget* parent, const QString& title, bool newFolderButton,
                                const QString& startFolder) {
    QFileDialog dialog(parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A read-only view has no new-folder button.
    if (!newFolderButton) dialog.setOption(QFileDialog::ReadOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString FormDialogs::openFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptOpen);
}

QString FormDialogs::saveFile(QWidget* parent, const FileDialogRequest& request) {
    return runFileDialog(parent, request, QFileDialog::AcceptSave);
}

// The path becomes a file URL, so it may name a file or a folder; the result is openUrl's own,
// returned without waiting for the viewer.
bool FormDialogs::openDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// exit(), not quit(): quit() first asks every window to close, and the
// window refuses, since closing it only puts it into the tray.
void FormDialogs::quit() { QApplication::exit(0); }

}  // namespace pix
