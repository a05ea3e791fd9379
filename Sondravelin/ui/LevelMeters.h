#pragma once
// Two level meters of ten segments each, lit from the bottom (left and right).
#include <QWidget>

namespace sondra {

class LevelMeters : public QWidget {
public:
    explicit LevelMeters(QWidget* parent = nullptr);
    void Set(int left, int right);
    int Left() const { return levels_[0]; }
    int Right() const { return levels_[1]; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int levels_[2] = {0, 0};
};

} // namespace sondra
