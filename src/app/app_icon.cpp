#include "app/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace pix {

QIcon pixmarshIcon() {
    QIcon icon;
    // Large sizes too, so a screen scaled 2x or more draws the icon sharp.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = size / 5.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
        // A green hill under a yellow sun: a picture, which is what the program works on.
        p.setBrush(QColor(255, 200, 40));
        p.drawEllipse(QRectF(size * 0.58, size * 0.16, size * 0.26, size * 0.26));
        p.setBrush(QColor(60, 180, 75));
        QPolygonF hill;
        hill << QPointF(size * 0.08, size * 0.88) << QPointF(size * 0.42, size * 0.38)
             << QPointF(size * 0.92, size * 0.88);
        p.drawPolygon(hill);
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon trayStateIcon(TrayState state) {
    const QIcon plain = pixmarshIcon();
    if (state == TrayState::Idle) return plain;
    const QColor badge = state == TrayState::TimerOn   ? QColor(30, 160, 60)
                         : state == TrayState::Running ? QColor(40, 110, 230)
                                                       : QColor(210, 30, 30);
    QIcon icon;
    for (const QSize& size : plain.availableSizes()) {
        QPixmap pm = plain.pixmap(size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = size.width() * 0.5, x = size.width() - d, y = size.height() - d;
        p.setPen(QPen(Qt::white, std::max(1.0, size.width() / 16.0)));
        p.setBrush(badge);
        p.drawEllipse(QRectF(x + 0.5, y + 0.5, d - 1.0, d - 1.0));
        if (state == TrayState::Failed) {  // a bar across the red badge: seen without colour too
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(x + d * 0.22, y + d * 0.42, d * 0.56, d * 0.16));
        } else if (state == TrayState::Running) {  // a dot at its centre
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(x + d * 0.35, y + d * 0.35, d * 0.3, d * 0.3));
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace pix
