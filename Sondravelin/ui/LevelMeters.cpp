#include "Sondravelin/ui/LevelMeters.h"

#include <QPainter>

namespace sondra {

LevelMeters::LevelMeters(QWidget* parent) : QWidget(parent) { setFixedSize(40, 44); }

void LevelMeters::Push(int left, int right) {
    shown_[0] = next_[0];
    shown_[1] = next_[1];
    next_[0] = left;
    next_[1] = right;
    update();
}

void LevelMeters::Clear() {
    shown_[0] = shown_[1] = next_[0] = next_[1] = 0;
    update();
}

void LevelMeters::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int c = 0; c < 2; ++c) {
        const QRect meter = MeterRect(c);
        for (int seg = 0; seg < 10; ++seg) {
            const int y = meter.top() + meter.height() - (seg + 1) * 4;
            const QColor colour = seg >= 8   ? QColor(230, 40, 30)
                                  : seg >= 6 ? QColor(240, 200, 20)
                                             : QColor(40, 200, 60);
            p.fillRect(meter.x(), y, meter.width(), 3, seg < shown_[c] ? colour : colour.darker(400));
        }
    }
}

} // namespace sondra
