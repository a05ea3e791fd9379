#pragma once
// Two level meters of ten segments each, lit from the bottom (left and right).
// Blocks are measured as they are prepared, one ahead of the one that sounds:
// the meters keep the levels of the last two and show the earlier one.
//
// The meters stand at fixed places of their window given in pixels at the
// layout scale 1, and every coordinate is multiplied by the window's layout
// scale: the unlit picture (32 x 80, ten segments of 8 rows) is stretched to
// 16 x 40 at the meter's top left, and the lit part of level n is the picture's
// lowest 8n rows stretched to 4n pixels standing on the meter's bottom edge.
#include <QImage>
#include <QWidget>

class QFont;

namespace sondra {

// The layout scale of a window: the size of its font's dialog units against
// those of the 8-point dialog font on a 96-DPI screen (6 x 13 pixels), the
// units the window's places and sizes were drawn in.
struct LayoutScale {
    double x = 1, y = 1;
    // A coordinate or size at scale 1 in pixels: multiplied, 0.5 added, truncated.
    int X(double v) const { return int(v * x + 0.5); }
    int Y(double v) const { return int(v * y + 0.5); }
};
LayoutScale LayoutScaleOf(const QFont& font);

class LevelMeters : public QWidget {
public:
    // Meters whose left edges stand at leftX and rightX and whose tops stand at
    // top in the parent, at scale 1; the widget covers just the two meters.
    LevelMeters(QWidget* parent, int leftX, int rightX, int top);
    void SetScale(const LayoutScale& scale);
    // The levels of the block just prepared; the one before it is shown.
    void Push(int left, int right);
    // All four levels 0.
    void Clear();
    int Left() const { return shown_[0]; }
    int Right() const { return shown_[1]; }
    // Where a meter (0 left, 1 right) stands in the parent, and the lit part of
    // level n (0 to 10) in it.
    QRect MeterRect(int channel) const;
    QRect LitRect(int channel, int level) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int x_[2];
    int top_;
    LayoutScale scale_;
    QImage lit_, unlit_;
    int shown_[2] = {0, 0};
    int next_[2] = {0, 0};
};

} // namespace sondra
