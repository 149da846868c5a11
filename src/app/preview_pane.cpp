/*
 * Runs previews on a one-thread pool and brings their results back to the pane. request increments
 * generation_, shows "Converting…", and queues a task holding copies of the request and the picked
 * path. On the pool's thread, the task runs convertFor with a stale test that compares its
 * generation with the current one, catches any exception into the message, and queues deliver back
 * to the pane's thread. deliver discards a cancelled or outdated result with previewDropped;
 * otherwise it stores the facts, fills the label, view and sizes, and emits previewShown. Drops
 * only set the picked path, and a new request must follow for it to show.
 */
#include "app/preview_pane.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/run_report.h"
#include "engine/preview_file.h"
#include "scan/folder_scan.h"

namespace pix {

namespace {

std::string ss(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Pictures are kept for the screen at most this many pixels a side.
constexpr int kShownSide = 1600;

QImage toQImage(const Image& img) {
    // An image with no size or no pixels gives a null QImage, and the view then paints nothing for
    // that side.
    if (img.width <= 0 || img.height <= 0 || img.pixels.empty()) return {};
    const bool bilevel = img.layout == Layout::Bilevel;
    // A view of the image's own rows: a large picture is scaled from them
    // without a full-size copy beside it.
    QImage view(img.pixels.data(), img.width, img.height, qsizetype(img.stride()),
                bilevel ? QImage::Format_Mono : QImage::Format_BGR888);
    if (bilevel) view.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});  // a set bit is white
    if (view.width() > kShownSide || view.height() > kShownSide)
        return view.scaled(kShownSide, kShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The view only borrows img's pixels; the copy, or the scaled image above, owns its own, so it
    // outlives the engine's image.
    return view.copy();
}

// The change from one size to another, in whole percent with its sign.
QString change(qint64 from, qint64 to) {
    // A zero or unknown original size yields an empty text instead of a division by zero.
    if (from <= 0) return {};
    // Example: 200000 bytes to 150000 gives −25, shown as "−25 %"; an equal size shows "0 %" with
    // no sign.
    const double percent = 100.0 * double(to - from) / double(from);
    return QString("%1%2 %").arg(percent > 0 ? "+" : percent < 0 ? "\u2212" : "").arg(qRound(qAbs(percent)));
}

QString dimensions(const QSize& s) { return QString("%1 \u00d7 %2").arg(s.width()).arg(s.height()); }

}  // namespace

// Carries its generation so deliver, on the pane's thread, can tell whether a newer request came
// after it.
struct PreviewPane::Result {
    quint64 generation = 0;
    bool dropped = false;
    PreviewFacts facts;
    QImage original, converted;
};

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    setObjectName("previewPane");
    setAcceptDrops(true);
    setMinimumWidth(220);
    // One thread runs the tasks one after another in the order they were asked for.
    thread_.setMaxThreadCount(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    fileLabel = new QLabel(this);
    fileLabel->setObjectName("previewFile");
    fileLabel->setMinimumWidth(40);
    fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(fileLabel, 1);
    chooseButton = new QPushButton(tr("Choose\u2026"), this);
    chooseButton->setObjectName("previewChooseButton");
    chooseButton->setToolTip(tr("Choose the picture to preview. You can also drop one on the preview."));
    top->addWidget(chooseButton);
    modeBox = new QComboBox(this);
    modeBox->setObjectName("previewMode");
    modeBox->addItem(tr("Split"));
    modeBox->addItem(tr("Side by side"));
    modeBox->setToolTip(tr("Compare over each other with a line to drag, or side by side."));
    top->addWidget(modeBox);
    layout->addLayout(top);

    view = new PreviewView(this);
    view->setObjectName("previewView");
    view->setToolTip(tr("Left: the original. Right: what a run writes with the settings on screen."));
    layout->addWidget(view, 1);

    sizes = new QLabel(this);
    sizes->setObjectName("previewSizes");
    sizes->setWordWrap(true);
    sizes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(sizes);

    connect(modeBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        view->setMode(index == 1 ? PreviewView::Mode::SideBySide : PreviewView::Mode::Split);
    });
    sizes->setText(tr("No preview yet."));
}

PreviewPane::~PreviewPane() {
    ++generation_;  // the preview at work stops at its next step
    // clear removes tasks not yet started, and waitForDone blocks until the running one returns.
    thread_.clear();
    thread_.waitForDone();
}

void PreviewPane::setPicked(const QString& path) {
    picked_ = path;
    emit pickedChanged();
}

quint64 PreviewPane::request(const PreviewRequest& request) {
    // Each request takes a new number, and every older task's stale test turns true from here on.
    const quint64 generation = ++generation_;
    sizes->setText(tr("Converting\u2026"));
    // picked_ is captured now, so a later setPicked does not change this run.
    thread_.start([this, generation, request, picked = picked_] {
        Result r;
        r.generation = generation;
        // Reads the atomic from the pool's thread; the engine calls it to stop early.
        auto stale = [this, generation] { return generation_.load() != generation; };
        try {
            // A task overtaken before it starts converts nothing, and deliver then drops it by its
            // generation.
            if (!stale()) convertFor(r, request, picked, stale);
        } catch (const std::exception& e) {  // no exception may leave the thread
            r.facts.message = QString::fromUtf8(e.what());
        }
        // r is copied into the call that runs deliver later on the pane's thread, where the
        // widgets may be touched.
        QMetaObject::invokeMethod(this, [this, r] { deliver(r); }, Qt::QueuedConnection);
    });
    return generation;
}

void PreviewPane::convertFor(Result& r, const PreviewRequest& request, const QString& picked,
                             const std::function<bool()>& stale) {
    QString file = picked;
    // With no picked file, the folder is scanned with the mask, the paths are filtered to images,
    // and the first is taken.
    if (file.isEmpty()) {
        const std::vector<std::string> found =
            filterImagePaths(scanFolder(ss(request.folder), ss(request.mask), request.recursive));
        if (!found.empty()) file = qs(found.front());
    }
    r.facts.file = file;
    if (file.isEmpty()) {
        r.facts.message = tr("No picture in the folder to preview.");
        return;
    }
    EngineProfile profile;
    profile.setLines(request.lines);
    const PreviewOutcome out = previewFile(profile, ss(file), stale);
    // A cancelled conversion is marked so that deliver drops it even if no newer request remains.
    r.dropped = out.cancelled;
    r.facts.output = qs(out.output);
    r.facts.road = qs(out.road);
    // The engine's message is kept only when nothing was converted, so an empty message means
    // there is an output.
    r.facts.message = out.converted ? QString() : QString::fromUtf8(out.message.c_str());
    r.facts.inputSize = QSize(out.original.width, out.original.height);
    r.facts.outputSize = QSize(out.result.width, out.result.height);
    r.facts.inputBytes = out.inputBytes;
    r.facts.outputBytes = qint64(out.bytes.size());
    r.original = toQImage(out.original);
    r.converted = toQImage(out.result);
}

void PreviewPane::deliver(const Result& r) {
    // A result is dropped when its conversion was cancelled or a newer request has raised the
    // generation.
    if (r.dropped || r.generation != generation_.load()) {
        emit previewDropped(r.generation);
        return;
    }
    facts_ = r.facts;
    const QFileInfo file(facts_.file);
    fileLabel->setText(file.fileName());  // clipped where the pane is narrow; the tooltip has the path
    fileLabel->setToolTip(facts_.file);
    view->setImages(r.original, r.converted);
    if (!facts_.message.isEmpty()) {
        sizes->setText(facts_.message);
    } else {
        QString text = tr("Original: %1 px, %2\nConverted: %3 px, %4\nChange in size: %5")
                           .arg(dimensions(facts_.inputSize), readableSize(facts_.inputBytes),
                                dimensions(facts_.outputSize), readableSize(facts_.outputBytes),
                                change(facts_.inputBytes, facts_.outputBytes));
        // road is "copied" when no setting changes the pixels.
        if (facts_.road == "copied") text += "\n" + tr("Nothing changes the pixels: a run copies the file.");
        // road is "kept input" when the smaller original is kept.
        if (facts_.road == "kept input") text += "\n" + tr("Favor File Size keeps the smaller original.");
        sizes->setText(text);
    }
    // The output path is shown only as a tooltip, and the tooltip is cleared when there is no
    // output.
    sizes->setToolTip(facts_.output.isEmpty() ? QString() : tr("A run writes %1").arg(facts_.output));
    emit previewShown(r.generation);
}

void PreviewPane::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // The drag is accepted only for exactly one local URL that is an existing regular file.
    if (mime && mime->hasUrls() && mime->urls().size() == 1 && mime->urls()[0].isLocalFile() &&
        QFileInfo(mime->urls()[0].toLocalFile()).isFile())
        event->acceptProposedAction();
}

void PreviewPane::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    // The drop checks again, because dragEnterEvent only decides whether the drag is accepted.
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return;
    const QFileInfo info(mime->urls()[0].toLocalFile());
    if (!info.isFile()) return;
    // Only sets the path and emits pickedChanged; the conversion waits for the next request.
    setPicked(info.absoluteFilePath());
    event->acceptProposedAction();
}

}  // namespace pix
