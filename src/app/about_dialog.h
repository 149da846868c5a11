#pragma once
// AboutDialog: the About box, created hidden at start-up and shown on demand,
// not modal, so the main window and the tray stay usable.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pix {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    // Fills the box, shows it centred on `owner` (when given) and brings it
    // forward; opening it again while it is open refills it.
    void showAbout(const QString& versionText, QWidget* owner);

    QLabel* version = nullptr;
    QLabel* copytag = nullptr;
    QPlainTextEdit* memotag = nullptr;
    QPushButton* closeButton = nullptr;

    void closeClicked();
};

}  // namespace pix
