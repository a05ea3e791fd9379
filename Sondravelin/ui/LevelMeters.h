#pragma once
// Two level meters of ten segments each, lit from the bottom (left and right).
// Blocks are measured as they are prepared, one ahead of the one that sounds:
// the meters keep the levels of the last two and show the earlier one.
#include <QWidget>

namespace sondra {

class LevelMeters : public QWidget {
public:
    explicit LevelMeters(QWidget* parent = nullptr);
    // The levels of the block just prepared; the one before it is shown.
    void Push(int left, int right);
    // All four levels 0.
    void Clear();
    int Left() const { return shown_[0]; }
    int Right() const { return shown_[1]; }
    // Where a meter (0 left, 1 right) stands in the widget: 16 x 40 pixels, lit
    // from its bottom edge, 4 pixels a level.
    static QRect MeterRect(int channel) { return QRect(channel * 20, 0, 16, 40); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int shown_[2] = {0, 0};
    int next_[2] = {0, 0};
};

} // namespace sondra
