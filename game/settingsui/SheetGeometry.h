#pragma once
// Where the settings windows put the controls that grow with them. Each length is
// given for a window of a reference width and scaled to the window's width now
// (ui::WidthScale): the options sheet's pages have a reference width of 411 (the
// design pages their template's width, DesignSheet.cpp), the pattern grid 369, the
// picture chooser 271.
#include <algorithm>

#include "platform/ui/WidthScale.h"

namespace settingsui {

constexpr double kPageReferenceWidth = 411.0;

// The information icon of a page's header: at (18, 14), 32 square, on a page laid
// out for referenceWidth pixels.
inline ui::Rect HeaderIconRect(int pageWidth, double referenceWidth = kPageReferenceWidth) {
    return ui::WidthScale(pageWidth, referenceWidth).Square(18, 14, 32);
}

// The side in pixels of a page's square preview of the given units (at least 1).
inline int PagePreviewSide(int pageWidth, int units, double referenceWidth = kPageReferenceWidth) {
    return std::max(1, ui::WidthScale(pageWidth, referenceWidth)(units));
}

// The picture chooser's square preview: 100 of the 271 units of its client width.
inline int ChooserPreviewSide(int clientWidth) { return std::max(1, ui::WidthScale(clientWidth, 271.0)(100)); }

// The pattern page's 8x8 grid in the page's client area: its top-left corner and
// the side of a cell. A page more than 400 pixels high has the grid lower down.
struct PatternGridPlace {
    int left, top, cell;
    bool operator==(const PatternGridPlace&) const = default;
};
inline PatternGridPlace PatternGridOf(int pageWidth, int pageHeight) {
    const ui::WidthScale s(pageWidth, 369.0);
    // A cell of at least one pixel: the square under a point divides by it.
    return {s(60), pageHeight > 400 ? s(150) : s(100), std::max(1, s(20))};
}

// Tiled pictures in the frame's and the board's previews: the tile's share of the
// picture, the same at every scale.
constexpr double kFrameTileFactor = 0.15625;
constexpr double kBoardTileFactor = 0.1953125;

} // namespace settingsui
