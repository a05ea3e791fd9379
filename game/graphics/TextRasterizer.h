#pragma once
// Text rasterising is the one drawing service the pixel core cannot do itself: the
// Qt facade installs an implementation at start-up (InstallQtTextRasterizer). Until
// one is installed, text measures as empty and draws nothing, so headless code that
// only composes pictures still runs.
#include <cstdint>
#include <string>

#include "game/graphics/PixelBuffer32.h"

struct TextFont {
    // > 0: cell height (ascent + descent) in pixels; < 0: em height; 0: default (12).
    int32_t height = 0;
    // Average character width in pixels; 0 keeps the face's own proportions.
    int32_t width = 0;
    int32_t weight = 400;
    bool italic = false;
    // Smooth glyph edges; the drawing routines of the board keep them hard.
    bool antialias = false;
    // Every half-width character as wide as a digit, so padded columns line up.
    bool fixedPitch = false;
};

class ITextRasterizer {
public:
    virtual ~ITextRasterizer() = default;
    // Size of the text's box as it would be drawn; false when nothing can be drawn.
    virtual bool Measure(const std::u16string& text, const TextFont& font, int32_t& cx, int32_t& cy) = 0;
    // Draws the text with its box's top-left corner at (x, y) in the COLORREF colour,
    // leaving every other pixel as it was.
    virtual void Draw(PixelSurface& surface, int32_t x, int32_t y, const std::u16string& text, const TextFont& font,
                      uint32_t colorref) = 0;
};

// The rasteriser must outlive every drawing call (null uninstalls).
void SetTextRasterizer(ITextRasterizer* rasterizer);
ITextRasterizer* GetTextRasterizer();
