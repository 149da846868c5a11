#pragma once
// The window's modal moments (message boxes, file and folder dialogs), the
// tray's notifications, the desktop's document opener and the program's end,
// behind one replaceable
// object: the window asks it and never opens a modal box itself, so tests
// drive the window without anyone to press OK.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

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

// The answers to the question asked before a run would replace originals.
enum class InPlaceChoice { Replace, WriteConverted, Cancel };
// The answers to the question asked when a window with unsaved edits closes.
enum class UnsavedChoice { Save, Discard, Cancel };

// The texts of those questions.
inline constexpr const char* kReplaceOriginalsButton = QT_TRANSLATE_NOOP("pix::FormDialogs", "Replace Originals");
inline constexpr const char* kWriteConvertedButton = QT_TRANSLATE_NOOP("pix::FormDialogs", "Write to converted/");
inline constexpr const char* kConvertedFolder = "[Source Directory]/converted/";
inline constexpr const char* kUnsavedQuestion =
    QT_TRANSLATE_NOOP("pix::FormDialogs", "The settings have changed. Save them to the default profile?");
QString inPlaceQuestion(const QString& example);

class FormDialogs {
    Q_DECLARE_TR_FUNCTIONS(pix::FormDialogs)
public:
    virtual ~FormDialogs() = default;
    // An information box with the application title and OK.
    virtual void information(QWidget* parent, const QString& text);
    // A confirmation with OK and Cancel; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text);
    // A run's result with buttons for further actions; the action chosen, or
    // an empty text for OK. A failed run's box has the critical icon.
    virtual QString runResult(QWidget* parent, const QString& text, bool failed, const QStringList& actions);
    // Before a run whose outputs would replace their inputs: example is one
    // such file.
    virtual InPlaceChoice askInPlace(QWidget* parent, const QString& example);
    // Closing with edits not yet saved.
    virtual UnsavedChoice askUnsaved(QWidget* parent);
    // A notification from the tray icon; nothing where the desktop has no tray.
    virtual void notify(QSystemTrayIcon* tray, const QString& title, const QString& text);
    // What the application's error handler shows.
    virtual void error(QWidget* parent, const QString& text);
    // A folder dialog opening at startFolder; the chosen folder's path, or an
    // empty text on Cancel.
    virtual QString pickFolder(QWidget* parent, const QString& title, bool newFolderButton,
                               const QString& startFolder);
    // A line of text asked for, proposed filled with `initial`; a null text on Cancel.
    virtual QString askText(QWidget* parent, const QString& title, const QString& label, const QString& initial);
    // The open and save dialogs for profiles; empty on Cancel.
    virtual QString openFile(QWidget* parent, const FileDialogRequest& request);
    virtual QString saveFile(QWidget* parent, const FileDialogRequest& request);
    // Opens a document with the desktop's registered viewer, without waiting;
    // false when the desktop has no launcher to open it with.
    virtual bool openDocument(const QString& path);
    // Ends the program at once.
    virtual void quit();
};

}  // namespace pix
