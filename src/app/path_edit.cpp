/*
 * Shortens only the drawing of the path, never text(). textWidth measures the room for text,
 * shownText elides to it, and isElided compares the two. The tooltip handler shows tipText, and
 * paintEvent draws the elided text itself, leaving the normal paint to QLineEdit whenever nothing
 * is cut.
 */
#include "app/path_edit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>

namespace pix {

PathEdit::PathEdit(QWidget* parent) : QLineEdit(parent) {}

int PathEdit::textWidth() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins m = textMargins();
    // Paired with the 2-pixel insets in paintEvent, so the text is elided to exactly the width it
    // is drawn in.
    return r.width() - m.left() - m.right() - 4;  // the edit's own 2-pixel inner margins on each side
}

QString PathEdit::shownText() const {
    // While editing, the text is whole, isElided is false, and QLineEdit paints the cursor and
    // selection as usual.
    if (hasFocus()) return text();
    // Clamped at 0 for a field so narrow that its margins exceed the contents rectangle.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(textWidth(), 0));
}

QString PathEdit::tipText() const {
    QString own = toolTip();
    if (own.isEmpty() && parentWidget()) own = parentWidget()->toolTip();  // a list's edit: the list's tip
    if (!isElided()) return own;
    // An elided path comes first, then a blank line, then the field's own tip.
    return own.isEmpty() ? text() : text() + "\n\n" + own;
}

bool PathEdit::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QString tip = tipText();
        // An empty tip hides any tooltip still up; returning true in both branches keeps QLineEdit
        // from showing one of its own.
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        }
        return true;
    }
    return QLineEdit::event(e);
}

void PathEdit::paintEvent(QPaintEvent* e) {
    if (!isElided()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // The frame and background as the style draws them, then the shortened text.
    QPainter p(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, this);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    r = r.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

}  // namespace pix
