/*
 * Paints the program icon in code, once for each of five sizes instead of scaling one picture. All
 * measures are fractions of the size, and later shapes cover earlier ones, so the drawing order
 * matters. QPixmap needs the Qt application object to exist before ZKWorkerConfIcon is called.
 */
#include "ZKWorker/ZKWorkerConf/ConfIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

// A green board of two by two squares with the four start discs, on which a
// small gear stands for the service it configures.
QPixmap DrawConfIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Floating point on purpose: as an integer, 16 / 24 would give a line width of 0.
    const qreal s = size;
    p.setPen(QPen(QColor(0x10, 0x40, 0x18), s / 24));
    p.setBrush(QColor(0x1E, 0x7A, 0x34));
    p.drawRoundedRect(QRectF(s / 24, s / 24, s * 22 / 24, s * 22 / 24), s / 8, s / 8);
    p.setPen(QPen(QColor(0x10, 0x40, 0x18), s / 32));
    p.drawLine(QPointF(s / 2, s / 12), QPointF(s / 2, s * 11 / 12));
    p.drawLine(QPointF(s / 12, s / 2), QPointF(s * 11 / 12, s / 2));
    const qreal r = s * 0.17;
    const QPointF centres[] = {{s * 0.28, s * 0.28}, {s * 0.72, s * 0.28}, {s * 0.28, s * 0.72}, {s * 0.72, s * 0.72}};
    for (int i = 0; i < 4; ++i) {
        const bool black = i == 0 || i == 3;
        p.setPen(QPen(black ? QColor(0x30, 0x30, 0x30) : QColor(0xA0, 0xA0, 0xA0), s / 48));
        p.setBrush(black ? QColor(0x10, 0x10, 0x10) : QColor(0xF4, 0xF4, 0xF4));
        p.drawEllipse(centres[i], r, r);
    }
    // The gear, over the lower right disc.
    const QPointF gear(s * 0.76, s * 0.76);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xA0, 0x20));
    // Eight teeth 45 degrees apart. A tooth spans 0.1 to 0.2 of the size from the centre; the hub
    // of radius 0.14 drawn afterwards hides its inner end.
    for (int tooth = 0; tooth < 8; ++tooth) {
        p.save();
        p.translate(gear);
        p.rotate(tooth * 45.0);
        p.drawRect(QRectF(-s * 0.035, -s * 0.2, s * 0.07, s * 0.1));
        p.restore();
    }
    p.drawEllipse(gear, s * 0.14, s * 0.14);
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(gear, s * 0.05, s * 0.05);
    return pixmap;
}

} // namespace

QIcon ZKWorkerConfIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(DrawConfIcon(size));
    return icon;
}
