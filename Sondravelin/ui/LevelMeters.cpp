#include "Sondravelin/ui/LevelMeters.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace sondra {

namespace {

// The meter's pictures: ten segments of 8 rows, the top one the highest level,
// each 6 rows of colour over 2 rows of gap; unlit they are dark.
QImage MeterPicture(bool lit) {
    QImage image(32, 80, QImage::Format_RGB32);
    image.fill(QColor(16, 16, 16));
    QPainter p(&image);
    for (int segment = 0; segment < 10; ++segment) {
        const int level = 10 - segment; // the top segment lights at level 10
        const QColor colour = level >= 9   ? QColor(230, 40, 30)
                              : level >= 7 ? QColor(240, 200, 20)
                                           : QColor(40, 200, 60);
        p.fillRect(0, segment * 8, 32, 6, lit ? colour : colour.darker(400));
    }
    return image;
}

} // namespace

LayoutScale LayoutScaleOf(const QFont& font) {
    // The dialog units of a font: the average width of the 52 Latin letters and
    // the character height.
    const QFontMetricsF fm(font);
    const double width =
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    LayoutScale s;
    s.x = std::max(width, 1.0) / 6;
    s.y = std::max(fm.height(), 1.0) / 13;
    return s;
}

LevelMeters::LevelMeters(QWidget* parent, int leftX, int rightX, int top)
    : QWidget(parent), x_{leftX, rightX}, top_(top), lit_(MeterPicture(true)), unlit_(MeterPicture(false)) {
    SetScale({});
}

void LevelMeters::SetScale(const LayoutScale& scale) {
    scale_ = scale;
    setGeometry(MeterRect(0).united(MeterRect(1)));
    update();
}

QRect LevelMeters::MeterRect(int channel) const {
    return QRect(scale_.X(x_[channel]), scale_.Y(top_), scale_.X(16), scale_.Y(40));
}

QRect LevelMeters::LitRect(int channel, int level) const {
    const int n = std::clamp(level, 0, 10);
    return QRect(scale_.X(x_[channel]), scale_.Y(top_ + 40 - 4 * n), scale_.X(16), scale_.Y(4 * n));
}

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
    // The pictures are stretched smoothly, as a halftone stretch does.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-pos());
    for (int c = 0; c < 2; ++c) {
        p.drawImage(MeterRect(c), unlit_);
        const int n = std::clamp(shown_[c], 0, 10);
        if (n > 0) p.drawImage(LitRect(c, n), lit_, QRect(0, (10 - n) * 8, 32, 8 * n));
    }
}

} // namespace sondra
