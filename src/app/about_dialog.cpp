/*
 * Builds the About box as one column: a painted caption, a version label, a one-line tag, a
 * read-only text area and a Close button. The constructor only lays the widgets out; showAbout
 * fills them each time it runs, so the area shows the product lines and the current codec
 * versions. Close only hides the dialog, so one instance serves every opening.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/library_versions.h"

namespace pix {

namespace {

// The caption: the name in a navy face standing on a 3-pixel relief with a
// gray border and a sharp shadow, lit from the upper left (135 degrees).
class ReliefLabel : public QWidget {
public:
    ReliefLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        font_ = QFont("Arial");
        font_.setPixelSize(29);
        font_.setBold(true);
        font_.setItalic(true);
        setMinimumHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QFontMetrics fm(font_);
        // Centres the text on its visible height (ascent minus descent), then shifts it 1.5 pixels
        // up and left so text and relief together sit centred; e.g. width 450 and an advance of
        // 200 give x = 125 - 1.5 = 123.5.
        const QPointF origin((width() - fm.horizontalAdvance(text_)) / 2.0 - 1.5, (height() + fm.ascent() - fm.descent()) / 2.0 - 1.5);
        path.addText(origin, font_, text_);
        // Painting from offset 3 down to 1 lets each nearer copy cover the farther one, and the
        // face filled last at offset 0 covers them all.
        for (int d = 3; d >= 1; --d) {  // the relief, darkest at the back
            p.fillPath(path.translated(d, d), d == 3 ? QColor(64, 64, 64) : QColor(128, 128, 128));
        }
        // The gray outline goes down before the navy fill, so the fill hides its inner half and
        // only a thin border shows.
        p.strokePath(path, QPen(QColor(128, 128, 128), 1));
        p.fillPath(path, QColor(0, 0, 128));
    }

private:
    QString text_;
    QFont font_;
};

// Empty entries are blank lines between paragraphs; only the marked entries are listed for
// translation in this class's context, which lets tr in showAbout find them.
const char* const kProductLines[] = {
    QT_TRANSLATE_NOOP("pix::AboutDialog", "Pixmarsh converts and adjusts image files in bulk, unattended."),
    "",
    QT_TRANSLATE_NOOP("pix::AboutDialog",
                      "Set up a job in the configuration window, save it as the default profile and start "
                      "the timer from the tray icon: every interval the configured folder is scanned and every "
                      "image found is resized, turned, adjusted, captioned and saved as the profile says."),
    "",
    QT_TRANSLATE_NOOP("pix::AboutDialog",
                      "Inputs: JPEG, JPEG 2000, BMP, GIF, TIFF, PNG, PCX, HEIC/HEIF, AVIF, WebP, JPEG XL."),
    QT_TRANSLATE_NOOP("pix::AboutDialog", "Outputs: JPEG, JPEG 2000, BMP, GIF, PNG, PCX, TIFF, WebP, AVIF."),
    "",
    QT_TRANSLATE_NOOP("pix::AboutDialog",
                      "Pixmarsh in your language: open the translation template pixmarsh.ts (installed in "
                      "/usr/share/pixmarsh/translations/, or made by the build) in Qt Linguist, save it as "
                      "pixmarsh_LANG.ts, translate, and send it to the project. The help page says how."),
};

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle(tr("About Pixmarsh"));
    // A single fixed border without the system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(450, 300);
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    auto* caption = new ReliefLabel("Pixmarsh", this);
    caption->setObjectName("SmoothLabel3D1");
    layout->addWidget(caption);

    version = new QLabel("Version 1.0", this);
    version->setObjectName("version");
    version->setAlignment(Qt::AlignRight);
    QFont vf = version->font();
    vf.setPixelSize(19);
    vf.setBold(true);
    version->setFont(vf);
    version->setStyleSheet("color: navy");
    layout->addWidget(version);

    copytag = new QLabel(this);
    copytag->setObjectName("copytag");
    layout->addWidget(copytag);

    memotag = new QPlainTextEdit(this);
    memotag->setObjectName("memotag");
    memotag->setReadOnly(true);
    memotag->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memotag, 1);

    closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName("closeButton");
    layout->addWidget(closeButton, 0, Qt::AlignRight);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeClicked(); });
}

void AboutDialog::showAbout(const QString& versionText, QWidget* owner) {
    memotag->clear();
    // An empty entry skips tr and appends a blank line.
    for (const char* line : kProductLines) memotag->appendPlainText(*line ? tr(line) : QString());
    memotag->appendPlainText(QString());
    memotag->appendPlainText(tr("Codecs:"));
    memotag->appendPlainText(QString::fromStdString(libraryVersions()));
    // Moves the cursor to the start so the text opens at the top rather than scrolled to its last
    // line.
    memotag->moveCursor(QTextCursor::Start);
    copytag->setText(tr("Pixmarsh, the unattended bulk image converter."));
    version->setText(versionText);
    // Centres only when the box is not already open, so a box the user moved stays where it is
    // when refilled; e.g. an owner centred at (500, 400) puts the 450 by 300 box at (275, 250).
    if (owner && !isVisible()) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

// Hiding rather than closing keeps the dialog alive for the next showAbout.
void AboutDialog::closeClicked() { hide(); }

}  // namespace pix
