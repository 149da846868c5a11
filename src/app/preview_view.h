#pragma once
// PreviewView: the original and the converted picture, either side by side or
// over each other with a split line the user drags (the original left of it,
// the conversion right of it). Both are fitted into the same box, so a
// picture turned or resized is compared at the same scale on screen.
#include <QImage>
#include <QWidget>

namespace pix {

class PreviewView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Split, SideBySide };
    explicit PreviewView(QWidget* parent = nullptr);

    void setImages(const QImage& original, const QImage& converted);
    void setMode(Mode mode);
    // Where the split line stands, 0 (all converted) to 1 (all original).
    void setSplit(double at);
    const QImage& original() const { return original_; }
    const QImage& converted() const { return converted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage original_, converted_;
    Mode mode_ = Mode::Split;
    double split_ = 0.5;
};

}  // namespace pix
