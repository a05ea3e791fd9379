#include "game/graphics/qt/Raster.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QColor FromColorref(uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

namespace {

// The face at the requested height, weight, slant and pitch, in its own proportions.
QFont NaturalUiFont(const TextFont& wanted) {
    QFont font(QString::fromLatin1(wanted.fixedPitch ? kFixedPitchUiFontFamily : kUiFontFamily));
    if (wanted.fixedPitch) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    font.setStyleStrategy(wanted.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setWeight(static_cast<QFont::Weight>(std::clamp(wanted.weight > 0 ? wanted.weight : 400, 100, 900)));
    font.setItalic(wanted.italic);
    const int32_t h = wanted.height == 0 ? 12 : wanted.height;
    if (h < 0) {
        font.setPixelSize(-h);
    } else {
        // A positive height is the cell (ascent + descent): find the em size that fills it.
        font.setPixelSize(h);
        const QFontMetrics fm(font);
        const int cell = fm.ascent() + fm.descent();
        if (cell > 0 && cell != h) font.setPixelSize(std::max(1, static_cast<int>(std::lround(double(h) * h / cell))));
        for (int guard = 0; guard < 4; ++guard) {
            const QFontMetrics m(font);
            if (m.ascent() + m.descent() <= h || font.pixelSize() <= 1) break;
            font.setPixelSize(font.pixelSize() - 1);
        }
    }
    return font;
}

// Without a text, a width is taken against the average of the Latin letters.
const char16_t kAverageSample[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

QFont MakeUiFont(const TextFont& wanted, const std::u16string& text) {
    QFont font = NaturalUiFont(wanted);
    if (wanted.width <= 0) return font;
    // The width is that of an average character of the text itself: the text
    // comes out as wide as its characters times the width. Measured against the
    // face's own average width instead (a Japanese face's is that of its full-width
    // characters), a Latin text filled half the box it was stretched to.
    const std::u16string sample = text.empty() ? std::u16string(kAverageSample) : text;
    const int natural = QFontMetrics(font).horizontalAdvance(ToQString(sample));
    if (natural > 0) {
        const double wantedWidth = double(wanted.width) * static_cast<double>(sample.size());
        font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * wantedWidth / natural)), 1, 4000));
    }
    return font;
}

QFont MakeUiFont(const TextFont& wanted) { return MakeUiFont(wanted, u""); }

int32_t TextBoxHeight(const QFont& font, const TextFont& wanted) {
    const QFontMetrics fm(font);
    return wanted.height > 0 ? wanted.height : fm.ascent() + fm.descent();
}

QImage WrapSurface(const PixelSurface& s) {
    if (!s.bits || s.width <= 0 || s.height <= 0) return QImage();
    return QImage(reinterpret_cast<uchar*>(s.bits), s.width, s.height, static_cast<qsizetype>(s.stride) * 4,
                  QImage::Format_RGB32);
}

CRaster::CRaster(const PixelSurface& s) : image_(WrapSurface(s)) {
    if (!image_.isNull()) {
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::TextAntialiasing, false);
    }
}

CRaster::~CRaster() {
    if (painter_.isActive()) painter_.end();
}

void CRaster::SetPen(uint32_t colorref, int32_t width) {
    penColor_ = FromColorref(colorref);
    penWidth_ = std::max(1, width);
    penNull_ = false;
}
void CRaster::SetNullPen() { penNull_ = true; }
void CRaster::SetBrush(uint32_t colorref) {
    brushColor_ = FromColorref(colorref);
    brushNull_ = false;
}
void CRaster::SetNullBrush() { brushNull_ = true; }

void CRaster::FillRect(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colorref) {
    if (!painter_.isActive() || cx <= 0 || cy <= 0) return;
    painter_.fillRect(QRect(x, y, cx, cy), FromColorref(colorref));
}

void CRaster::FillPath(const QPainterPath& path, const QColor& color) {
    if (!painter_.isActive()) return;
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(color);
    painter_.drawPath(path);
}

void CRaster::MoveTo(int32_t x, int32_t y) { current_ = QPoint(x, y); }

void CRaster::LineTo(int32_t x, int32_t y) {
    const QPoint from = current_, to(x, y);
    current_ = to;
    if (!painter_.isActive() || penNull_) return;
    if (penWidth_ > 1) {
        QPen pen(penColor_, penWidth_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter_.setPen(pen);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawLine(from, to);
        return;
    }
    // Thin lines step pixel by pixel and stop before the end point.
    int32_t px = from.x(), py = from.y();
    const int32_t dx = std::abs(to.x() - px), dy = -std::abs(to.y() - py);
    const int32_t sx = px < to.x() ? 1 : -1, sy = py < to.y() ? 1 : -1;
    int32_t err = dx + dy;
    const QRgb rgb = penColor_.rgb();
    while (px != to.x() || py != to.y()) {
        if (px >= 0 && py >= 0 && px < image_.width() && py < image_.height())
            reinterpret_cast<QRgb*>(image_.scanLine(py))[px] = rgb;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py += sy;
        }
    }
}

void CRaster::Polyline(const QPoint* points, int32_t count) {
    if (count < 2) return;
    MoveTo(points[0].x(), points[0].y());
    for (int32_t i = 1; i < count; ++i) LineTo(points[i].x(), points[i].y());
}

void CRaster::Polygon(const QPoint* points, int32_t count) {
    if (!painter_.isActive() || count < 2) return;
    QPolygon poly;
    for (int32_t i = 0; i < count; ++i) poly << points[i];
    if (!brushNull_) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(QPolygonF(poly));
        FillPath(path, brushColor_);
    }
    if (!penNull_) {
        const QPoint saved = current_;
        Polyline(points, count);
        LineTo(points[0].x(), points[0].y());
        current_ = saved;
    }
}

void CRaster::FillPolygonRegion(const QPoint* points, int32_t count, uint32_t colorref) {
    if (count < 3) return;
    QPolygonF poly;
    for (int32_t i = 0; i < count; ++i) poly << QPointF(points[i]);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(poly);
    FillPath(path, FromColorref(colorref));
}

void CRaster::DrawShape(const QPainterPath& outer, const QPainterPath& inner) {
    // Pixels whose centres lie inside the shape are covered, which keeps the right
    // and bottom edges out; the pen is the ring between the shape and its inset.
    if (!penNull_) FillPath(outer, penColor_);
    if (!brushNull_) FillPath(penNull_ ? outer : inner, brushColor_);
}

void CRaster::Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    const double w = penNull_ ? 0 : penWidth_;
    QPainterPath outer, inner;
    outer.addEllipse(QRectF(l, t, r - l, b - t));
    inner.addEllipse(QRectF(l + w, t + w, std::max(0.0, r - l - 2 * w), std::max(0.0, b - t - 2 * w)));
    DrawShape(outer, inner);
}

void CRaster::RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew, int32_t eh) {
    if (r <= l || b <= t) return;
    const double w = penNull_ ? 0 : penWidth_;
    QPainterPath outer, inner;
    outer.addRoundedRect(QRectF(l, t, r - l, b - t), ew / 2.0, eh / 2.0);
    inner.addRoundedRect(QRectF(l + w, t + w, std::max(0.0, r - l - 2 * w), std::max(0.0, b - t - 2 * w)),
                         std::max(0.0, ew / 2.0 - w), std::max(0.0, eh / 2.0 - w));
    DrawShape(outer, inner);
}

void CRaster::Draw3dRect(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t topLeft, uint32_t bottomRight) {
    FillRect(x, y, cx - 1, 1, topLeft);
    FillRect(x, y, 1, cy - 1, topLeft);
    FillRect(x + cx - 1, y, 1, cy, bottomRight);
    FillRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CRaster::SetFont(const TextFont& font) {
    wanted_ = font;
    font_ = MakeUiFont(font);
    cellHeight_ = TextBoxHeight(font_, font);
}

QFont CRaster::FontFor(const std::u16string& text) const {
    return wanted_.width > 0 ? MakeUiFont(wanted_, text) : font_;
}

QSize CRaster::TextExtent(const std::u16string& text) {
    const QFontMetrics fm(FontFor(text));
    return QSize(fm.horizontalAdvance(ToQString(text)), cellHeight_);
}

void CRaster::TextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t colorref, bool rightAlign) {
    if (!painter_.isActive() || text.empty()) return;
    const QFont font = FontFor(text);
    const QFontMetrics fm(font);
    const QString s = ToQString(text);
    if (rightAlign) x -= fm.horizontalAdvance(s);
    painter_.setFont(font);
    painter_.setPen(FromColorref(colorref));
    painter_.setRenderHint(QPainter::TextAntialiasing, font.styleStrategy() & QFont::PreferAntialias);
    painter_.drawText(QPoint(x, y + fm.ascent()), s);
}

bool QtTextRasterizer::Measure(const std::u16string& text, const TextFont& font, int32_t& cx, int32_t& cy) {
    const QFont qfont = MakeUiFont(font, text);
    cx = QFontMetrics(qfont).horizontalAdvance(ToQString(text));
    cy = TextBoxHeight(qfont, font);
    return cx > 0 && cy > 0;
}

void QtTextRasterizer::Draw(PixelSurface& surface, int32_t x, int32_t y, const std::u16string& text,
                            const TextFont& font, uint32_t colorref) {
    CRaster raster(surface);
    raster.SetFont(font);
    raster.TextOut(x, y, text, colorref);
}

void InstallQtTextRasterizer() {
    static QtTextRasterizer rasterizer;
    SetTextRasterizer(&rasterizer);
}
