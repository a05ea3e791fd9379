#pragma once
// The colours on both sides of a child window's left and top edges, read from the
// picture of the window it lies in: what its surroundings show just outside and
// what the child shows just inside, one pixel from its top-left corner.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <ostream>

// Colours in failure messages as their numbers.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace uitest {

struct EdgeColours {
    QColor outsideLeft, insideLeft, outsideTop, insideTop;
};

inline EdgeColours EdgeColoursOf(QWidget* child) {
    QWidget* top = child->window();
    const QImage picture = top->grab().toImage();
    const QPoint corner = child->mapTo(top, QPoint(0, 0));
    const auto at = [&](int dx, int dy) { return QColor(picture.pixel(corner.x() + dx, corner.y() + dy)); };
    return {at(-1, 1), at(1, 1), at(1, -1), at(1, 1)};
}

} // namespace uitest
