// The window's preview: the pane beside the controls, converted again a
// short moment after any control changes, and collapsed or shown by one
// action.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>

#include "app/config_window.h"
#include "app/form_page.h"
#include "app/preview_pane.h"
#include "profile/text.h"
#include "scan/folder_scan.h"

namespace pix {

namespace {

// How long the preview waits after a change, so that typing or dragging a
// track bar converts once, when it pauses.
constexpr int kPreviewDelayMs = 350;

}  // namespace

void ConfigWindow::buildPreview(QSplitter* splitter) {
    previewPane_ = new PreviewPane(splitter);
    splitter->addWidget(previewPane_);
    // Both sides of the splitter grow alike when the window grows.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);

    previewAction = new QAction(tr("Pre&view"), this);
    previewAction->setObjectName("previewAction");
    previewAction->setCheckable(true);
    previewAction->setChecked(true);
    previewAction->setShortcut(QKeySequence(Qt::Key_F6));
    previewAction->setToolTip(tr("Show or collapse the preview of one picture converted with these settings (F6)."));
    addAction(previewAction);
    // Turning the preview on goes through the delay rather than converting at once.
    connect(previewAction, &QAction::toggled, this, [this](bool on) {
        previewPane_->setVisible(on);
        if (on) previewDelay_.start();
    });

    previewDelay_.setSingleShot(true);
    // Each change restarts the single-shot timer, so keystrokes 100 ms apart end in one refresh,
    // 350 ms after the last.
    previewDelay_.setInterval(kPreviewDelayMs);
    connect(&previewDelay_, &QTimer::timeout, this, [this] { refreshPreview(); });
    auto later = [this] { previewDelay_.start(); };
    // Only the line edits, check boxes and lists on the page when this runs are connected, so the
    // form has to be built first.
    QWidget* page = findChild<QScrollArea*>("controlsScroll")->widget();
    for (QLineEdit* e : page->findChildren<QLineEdit*>()) connect(e, &QLineEdit::textChanged, this, later);
    for (QCheckBox* c : page->findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, later);
    for (QComboBox* c : page->findChildren<QComboBox*>()) connect(c, &QComboBox::currentIndexChanged, this, later);
    // Another folder: its first picture, not one picked in the last.
    connect(form_->control<QLineEdit>(Key::Directory), &QLineEdit::textChanged, this, [this] {
        // The folder field already schedules a refresh as a line edit on the page; this only drops
        // the picked file.
        if (!previewPane_->picked().isEmpty()) previewPane_->setPicked({});
    });
    connect(previewPane_, &PreviewPane::pickedChanged, this, later);
    connect(previewPane_->chooseButton, &QPushButton::clicked, this, [this] { choosePreviewFile(); });
}

void ConfigWindow::placePreview() {
    auto* splitter = findChild<QSplitter*>("previewSplitter");
    // The controls get 24 pixels beyond their own width hint. Example: in a window 1000 wide with
    // a hint of 576, the controls take 600 and leave 400; a pane whose hint is 450 is then
    // collapsed through the action, whose toggled handler hides it.
    const int controls = findChild<QScrollArea*>("controlsScroll")->widget()->minimumSizeHint().width() + 24;
    const int left = width() - controls;
    if (left < previewPane_->minimumSizeHint().width()) {
        previewAction->setChecked(false);  // the controls first; F6 shows the preview over their room
        return;
    }
    splitter->setSizes({controls, left});
}

void ConfigWindow::refreshPreview() {
    // Stopped so that a direct call also cancels a refresh still pending.
    previewDelay_.stop();
    // Nothing is converted while the window or the collapsed pane is hidden; showEvent and turning
    // the action on start the delay again, so the preview catches up.
    if (!isVisible() || !previewPane_->isVisibleTo(this)) return;
    const FormModel shown = shownModel();
    PreviewRequest request;
    request.lines = profileLines(shown);
    const ShownSource source = shownSource(shown);
    request.folder = QString::fromStdString(source.folder);
    request.mask = QString::fromStdString(source.mask);
    request.recursive = source.recursive;
    previewPane_->request(request);
}

void ConfigWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    previewDelay_.start();
}

void ConfigWindow::choosePreviewFile() {
    const QString picked = previewPane_->picked();
    // The picked file's folder if there is one, else the folder field resolved as the folder
    // pickers do.
    const QString start = picked.isEmpty() ? startFolderFor(form_->control<QLineEdit>(Key::Directory)->text())
                                           : QFileInfo(picked).absolutePath();
    // The pictures a run takes.
    QStringList patterns;
    // Each extension is prefixed with * as it stands: with ".png" and ".jpg" the filter reads
    // "Pictures (*.png *.jpg);;All files (*)".
    for (const char* extension : imageExtensions()) patterns << QString("*") + extension;
    const QString path = dialogs_->openFile(
        this, {tr("Choose a Picture to Preview"), QString(),
               tr("Pictures") + " (" + patterns.join(' ') + ");;" + tr("All files") + " (*)", QString(), start});
    if (!path.isEmpty()) previewPane_->setPicked(path);
}

}  // namespace pix
