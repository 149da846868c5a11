#pragma once
// PathEdit: a line edit for a path that, while it does not have the focus and
// its text is wider than the field, shows the path elided in the middle (its
// start and its file or folder name stay) with the whole path in its tooltip.
// Its text is always the whole path: only the drawing is shortened.
#include <QLineEdit>

namespace pix {

class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent = nullptr);

    // What the field shows when it does not have the focus.
    QString shownText() const;
    bool isElided() const { return shownText() != text(); }
    // The tooltip's text: the whole path when it is elided, then the field's
    // own tip (the parent's, for the edit of a list).
    QString tipText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth() const;
};

}  // namespace pix
