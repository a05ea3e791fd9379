#pragma once
// Raster: GDI-style drawing onto a 32-bit surface through QPainter with
// antialiasing off. It wraps the surface's own pixels (QImage Format_RGB32, no copy),
// so the layered canvas and bitmaps are drawn in place.
//
// Pixel rules kept from the drawing calls the board code is written against:
// rectangles, ellipses, rounded rectangles and polygon regions cover their right and
// bottom edges exclusively; lines leave out their end point; wide pens stay inside
// the shapes they outline; text is placed by the top-left corner of its box.
// QPainter sets the top byte of the pixels it writes; every reader of a surface
// ignores that byte.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <memory>
#include <string>

#include "game/graphics/PixelBuffer32.h"
#include "game/graphics/TextRasterizer.h"

// The face the user interface's texts are drawn in (a Japanese font Debian ships).
inline constexpr const char* kUiFontFamily = "Noto Sans CJK JP";
// Its fixed-pitch face, for a font that asks for fixed pitch.
inline constexpr const char* kFixedPitchUiFontFamily = "Noto Sans Mono CJK JP";

// A QImage over the surface's own pixels (no copy), for presenting a canvas or a
// bitmap; valid while the surface's memory is.
QImage WrapSurface(const PixelSurface& surface);

// Height of a text box in the font: the requested cell height, else the font's own.
int32_t TextBoxHeight(const QFont& font, const TextFont& wanted);

// A QFont for the font description: cell or em height, weight, italic, fixed pitch,
// hard edges unless asked otherwise, and a width as a horizontal stretch: the average width of
// the characters of the text to be drawn (of the Latin letters when none is given),
// so that a text of n characters comes out n times the width wide.
QFont MakeUiFont(const TextFont& font, const std::u16string& text);
QFont MakeUiFont(const TextFont& font);

class CRaster {
public:
    explicit CRaster(const PixelSurface& surface);
    ~CRaster();
    CRaster(const CRaster&) = delete;
    CRaster& operator=(const CRaster&) = delete;

    QImage& Image() { return image_; }

    // Pen and brush (COLORREF colours). A pen width below 1 is 1.
    void SetPen(uint32_t colorref, int32_t width = 1);
    void SetNullPen();
    void SetBrush(uint32_t colorref);
    void SetNullBrush();

    void FillRect(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t colorref);
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Polyline(const QPoint* points, int32_t count);
    void Polygon(const QPoint* points, int32_t count);
    // Fills the polygon's region, alternate (even-odd) rule, with the colour.
    void FillPolygonRegion(const QPoint* points, int32_t count, uint32_t colorref);
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t ellipseWidth,
                   int32_t ellipseHeight);
    // A 3-D frame: top and left in one colour, right and bottom in the other.
    void Draw3dRect(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t topLeft, uint32_t bottomRight);

    void SetFont(const TextFont& font);
    // Width and height of the text's box in the current font.
    QSize TextExtent(const std::u16string& text);
    // Draws with the box's top-left corner at (x, y), or its top-right corner when
    // right-aligned; the background is left as it is.
    void TextOut(int32_t x, int32_t y, const std::u16string& text, uint32_t colorref, bool rightAlign = false);

private:
    void FillPath(const QPainterPath& path, const QColor& color);
    void DrawShape(const QPainterPath& outer, const QPainterPath& inner);

    QImage image_;
    QPainter painter_;
    QColor penColor_{Qt::black};
    int32_t penWidth_ = 1;
    bool penNull_ = false;
    QColor brushColor_{Qt::white};
    bool brushNull_ = false;
    QPoint current_{0, 0};
    // The font for a text: a stretched font is fitted to each text it draws.
    QFont FontFor(const std::u16string& text) const;

    TextFont wanted_;
    QFont font_;
    int32_t cellHeight_ = 0; // a requested cell height is the height of every text box
};

// The rasteriser the pixel core uses for text layers and smooth text.
class QtTextRasterizer : public ITextRasterizer {
public:
    bool Measure(const std::u16string& text, const TextFont& font, int32_t& cx, int32_t& cy) override;
    void Draw(PixelSurface& surface, int32_t x, int32_t y, const std::u16string& text, const TextFont& font,
              uint32_t colorref) override;
};

// Installs one process-wide QtTextRasterizer (a QGuiApplication must exist).
void InstallQtTextRasterizer();
