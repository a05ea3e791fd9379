#include "game/learning/ui/SmallBoardGrid.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <algorithm>

#include "game/graphics/qt/Raster.h"

namespace learning_ui {

int SmallBoardGrid::SquareAt(int x, int y) const {
    if (cell <= 0 || x < x0 || y < y0) return -1;
    const int column = (x - x0) / cell, row = (y - y0) / cell;
    if (column > 7 || row > 7) return -1;
    return row * 8 + column;
}

QPoint SmallBoardGrid::SquareCentre(int square) const {
    return {x0 + (square % 8) * cell + cell / 2, y0 + (square / 8) * cell + cell / 2};
}

QFont SmallBoardGrid::LabelFont() const { return MakeUiFont(TextFont{std::max(1, textHeight), 0, 400, false, false}); }

void SmallBoardGrid::DrawLinesAndLabels(QPainter& p, const QColor& letters) const {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    const QFont font = LabelFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    // The text box of "A": its advance wide and the asked cell height high, the
    // glyphs set on the box's top edge plus the ascent.
    const int w = fm.horizontalAdvance(QChar('A')), h = std::max(1, textHeight);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i <= 8; ++i) {
        p.drawLine(x0 + i * cell, y0, x0 + i * cell, y0 + 8 * cell);
        p.drawLine(x0, y0 + i * cell, x0 + 8 * cell, y0 + i * cell);
    }
    p.setPen(letters);
    for (int i = 0; i < 8; ++i) {
        p.drawText(QPoint(x0 + i * cell + (cell - w) / 2, y0 - h + fm.ascent()), QString(QChar('A' + i)));
        p.drawText(QPoint(x0 - w, y0 + i * cell + (cell - h) / 2 + fm.ascent()), QString(QChar('1' + i)));
    }
}

void PaintBackdrop(const QWidget* child, QImage& picture) {
    const QWidget* parent = child ? child->parentWidget() : nullptr;
    picture.fill((child ? child->palette() : QPalette()).color(QPalette::Window));
    if (!parent) return;
    const QRect mine = child->geometry();
    // Only the groups: they lie below every other control, and what the group
    // paints inside its frame is a shade of its own, not the face.
    for (QObject* o : parent->children()) {
        auto* group = qobject_cast<QGroupBox*>(o);
        if (!group || group->isHidden() || !group->geometry().intersects(mine)) continue;
        const QRect g = group->geometry();
        group->render(&picture, g.topLeft() - mine.topLeft(), QRegion(0, 0, g.width(), g.height()),
                      QWidget::DrawWindowBackground);
    }
}

} // namespace learning_ui
