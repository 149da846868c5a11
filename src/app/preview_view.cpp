/*
 * Paints the original and the converted picture either side by side or overlaid in one box and
 * split by a line. split_ is the line's place as a fraction from 0 to 1 of the box's width. A
 * press or drag in Split mode turns the mouse's x into that fraction, using the same 4-pixel inset
 * the paint uses for the box. Each picture is scaled to fit its area with its proportions kept and
 * is centred there.
 */
#include "app/preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pix {

namespace {

// The largest rectangle of the image's proportions centred in box.
QRect fitted(const QSize& image, const QRect& box) {
    // An empty size gives an empty rectangle, and nothing is drawn in it.
    if (image.isEmpty() || box.isEmpty()) return {};
    // Example: a 1600 × 1200 image in a 400 × 400 box becomes 400 × 300, placed 50 pixels down.
    const QSize size = image.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                 size.width(), size.height());
}

}  // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::SplitHCursor);
}

void PreviewView::setImages(const QImage& original, const QImage& converted) {
    original_ = original;
    converted_ = converted;
    update();
}

void PreviewView::setMode(Mode mode) {
    mode_ = mode;
    setCursor(mode == Mode::Split ? Qt::SplitHCursor : Qt::ArrowCursor);
    update();
}

void PreviewView::setSplit(double at) {
    // Clamped, so a drag past either edge pins the line to that edge.
    split_ = std::clamp(at, 0.0, 1.0);
    update();
}

void PreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().dark());
    // Before any preview, only the dark background is painted.
    if (original_.isNull() && converted_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect box = rect().adjusted(4, 4, -4, -4);
    if (mode_ == Mode::SideBySide) {
        // Leaves a 4-pixel gap: in a 400-wide box, the left area is 198 wide and the right one
        // starts 202 in and is 198 wide.
        const int half = box.width() / 2;
        const QRect left(box.x(), box.y(), half - 2, box.height());
        const QRect right(box.x() + half + 2, box.y(), box.width() - half - 2, box.height());
        p.drawImage(fitted(original_.size(), left), original_);
        p.drawImage(fitted(converted_.size(), right), converted_);
        return;
    }
    // Both fitted into the box; the original left of the line, the conversion right of it.
    const int line = box.x() + int(box.width() * split_);
    p.save();
    p.setClipRect(QRect(box.x(), box.y(), line - box.x(), box.height()));
    // Both pictures are fitted into the whole box, so where their proportions match, the two
    // halves line up at the line.
    p.drawImage(fitted(original_.size(), box), original_);
    // The +1 counts box.right() itself, which QRect places one pixel inside the width.
    p.setClipRect(QRect(line, box.y(), box.right() - line + 1, box.height()));
    p.drawImage(fitted(converted_.size(), box), converted_);
    p.restore();
    p.setPen(QPen(palette().highlight(), 2));
    p.drawLine(line, box.top(), line, box.bottom());
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    if (mode_ == Mode::Split && event->button() == Qt::LeftButton)
        setSplit(double(event->position().x() - 4) / std::max(1, width() - 8));
}

void PreviewView::mouseMoveEvent(QMouseEvent* event) {
    // buttons() is checked because a move event carries no single button; the line follows only
    // while the left button is held.
    if (mode_ == Mode::Split && (event->buttons() & Qt::LeftButton))
        setSplit(double(event->position().x() - 4) / std::max(1, width() - 8));
}

}  // namespace pix
