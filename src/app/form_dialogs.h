#pragma once
// The window's modal moments (message boxes, file and folder dialogs), the
// tray's notifications, the desktop's document opener and the program's end,
// behind one replaceable
// object: the window asks it and never opens a modal box itself, so tests
// drive the window without anyone to press OK.
#include <QString>

class QSystemTrayIcon;
class QWidget;

namespace pix {

struct FileDialogRequest {
    QString title;         // "Load Profile File" / "Save Profile File"
    QString proposedName;  // "default.ini"
    QString filter;        // "*.ini"
    QString defaultSuffix; // "ini"
    QString folder;        // where the dialog opens
};

class FormDialogs {
public:
    virtual ~FormDialogs() = default;
    // An information box with the application title and OK.
    virtual void information(QWidget* parent, const QString& text);
    // A confirmation with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text);
    // An information box that also offers one action; true when the user
    // chose it rather than OK.
    virtual bool informationOffering(QWidget* parent, const QString& text, const QString& action);
    // A notification from the tray icon; nothing where the desktop has no tray.
    virtual void notify(QSystemTrayIcon* tray, const QString& title, const QString& text);
    // What the application's error handler shows.
    virtual void error(QWidget* parent, const QString& text);
    // A folder dialog opening at startFolder; the chosen folder's path, or an
    // empty text on Cancel.
    virtual QString pickFolder(QWidget* parent, const QString& title, bool newFolderButton,
                               const QString& startFolder);
    // The open and save dialogs for profiles; empty on Cancel.
    virtual QString openFile(QWidget* parent, const FileDialogRequest& request);
    virtual QString saveFile(QWidget* parent, const FileDialogRequest& request);
    // Opens a document with the desktop's registered viewer, without waiting.
    // A missing file or viewer is the desktop's to report.
    virtual void openDocument(const QString& path);
    // Ends the program at once.
    virtual void quit();
};

}  // namespace pix
