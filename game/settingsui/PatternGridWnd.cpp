/*
 * Draws an 8x8 board with the chosen squares highlighted and turns mouse messages into square
 * numbers. The page supplies geometry, font height and the square list through setters, each of
 * which asks for a repaint. Painting and hit testing read the same geometry_, so a click lands on
 * the cell that was drawn there. The window changes no squares itself: it reports the hit through
 * the callbacks and waits for a new list.
 */
#include "game/settingsui/PatternGridWnd.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

#include "game/settingsui/PatternEdits.h"
#include "platform/ui/QtText.h"

using namespace ui;

namespace settingsui {

namespace {

constexpr QRgb kFreeCell = qRgb(0x80, 0x80, 0x80);
constexpr QRgb kChosenCell = qRgb(0x00, 0x80, 0x40);

} // namespace

void CPatternGridWnd::SetGeometry(Geometry g, int fontPixels) {
    geometry_ = g;
    // Qt accepts only pixel sizes above zero.
    fontPixels_ = std::max(1, fontPixels);
    Invalidate();
}

int CPatternGridWnd::SquareAt(const Geometry& g, int x, int y) {
    const int dx = x - g.left, dy = y - g.top;
    // Tested before dividing, since integer division rounds towards zero and would put a point 3
    // pixels left of the grid into column 0. A cell of 0 also returns here, before it could
    // divide.
    if (dx < 0 || dy < 0 || dx >= 8 * g.cell || dy >= 8 * g.cell) return -1;
    // With the grid at (16, 16) and cells of 16, the point (40, 20) is 24 right and 4 down: row 0,
    // column 1, square 1.
    return (dy / g.cell) * 8 + dx / g.cell;
}

void CPatternGridWnd::SetSquares(std::vector<int> squares, int mirrorPairs) {
    squares_ = std::move(squares);
    mirrorPairs_ = mirrorPairs;
    Invalidate();
}

const MessageMap* CPatternGridWnd::GetMessageMap() const {
    // Built once, on the first call, and linked to the base class's map.
    static const MessageMap map = MapOf<CPatternGridWnd>(CCustomWnd::GetMessageMap())
                                      .Message(WM_PAINT, &CPatternGridWnd::OnPaint)
                                      .Message(WM_LBUTTONDOWN, &CPatternGridWnd::OnLeftDown)
                                      .Message(WM_RBUTTONUP, &CPatternGridWnd::OnRightUp);
    return &map;
}

int CPatternGridWnd::SquareOf(LPARAM lp) const {
    // Mouse messages carry x in the low word and y in the high word.
    return SquareAt(geometry_, LoWord(uintptr_t(lp)), HiWord(uintptr_t(lp)));
}

LRESULT CPatternGridWnd::OnLeftDown(WPARAM, LPARAM lp) {
    // Calling an empty std::function throws, so a page may leave either callback unset.
    if (onLeftDown) onLeftDown(SquareOf(lp));
    return 0;
}

LRESULT CPatternGridWnd::OnRightUp(WPARAM, LPARAM lp) {
    if (onRightUp) onRightUp(SquareOf(lp));
    return 0;
}

LRESULT CPatternGridWnd::OnPaint(WPARAM, LPARAM lp) {
    // WM_PAINT brings a pointer to the paint context in lp; the drawing goes into its buffer.
    QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
    // The grid stands on the page's own face (the window is see-through): its
    // labels have no background.
    const QPalette& palette = Widget()->palette();
    buffer.fill(Qt::transparent);
    const Geometry& g = geometry_;
    QPainter p(&buffer);
    QFont font = p.font();
    font.setPixelSize(fontPixels_);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(palette.color(QPalette::WindowText));
    // The letters stand on the grid's top edge, centred on their columns; the digits
    // end at its left edge, centred on their rows.
    const QFontMetrics metrics(font);
    // The width of 'A' serves as the box width for every letter and digit.
    const int w = metrics.horizontalAdvance(QChar('A')), h = metrics.height();
    for (int i = 0; i < 8; ++i) {
        p.drawText(QRect(g.left + i * g.cell + (g.cell - w) / 2, g.top - h, w, h), Qt::AlignCenter,
                   QString(QChar('A' + i)));
        p.drawText(QRect(g.left - w, g.top + i * g.cell + (g.cell - h) / 2, w, h), Qt::AlignCenter,
                   QString(QChar('1' + i)));
    }
    p.setPen(Qt::black);
    // Eight cells need nine lines in each direction.
    for (int i = 0; i <= 8; ++i) {
        p.drawLine(g.left + i * g.cell, g.top, g.left + i * g.cell, g.top + 8 * g.cell);
        p.drawLine(g.left, g.top + i * g.cell, g.left + 8 * g.cell, g.top + i * g.cell);
    }
    auto inside = [&](int square) {
        // Starts one pixel past the cell's lines and is one pixel smaller than the cell, so the
        // fills leave the lines visible: a cell of 16 gets a 15 pixel square.
        return QRect(g.left + 1 + (square % 8) * g.cell, g.top + 1 + (square / 8) * g.cell, g.cell - 1, g.cell - 1);
    };
    // All cells are painted as free first; the chosen ones then go over them.
    for (int sq = 0; sq < 64; ++sq) p.fillRect(inside(sq), QColor(kFreeCell));
    p.setPen(Qt::white);
    for (size_t i = 0; i < squares_.size(); ++i) {
        const int sq = squares_[i];
        // Skipping an entry off the board doesn't shift the later labels, as they follow the list
        // index i. If a square is listed twice, the later label is painted over the earlier one.
        if (sq < 0 || sq > 63) continue;
        p.fillRect(inside(sq), QColor(kChosenCell));
        // The label starts at the square's top-left corner, 1 pixel in and 4 down.
        const QRect label = inside(sq).adjusted(0, 3, 0, 0);
        p.drawText(label, Qt::AlignLeft | Qt::AlignTop, ToQ(SquareLabel(int(i), mirrorPairs_)));
    }
    return 0;
}

} // namespace settingsui
