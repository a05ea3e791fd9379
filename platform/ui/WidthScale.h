#pragma once
// Lengths laid out for a window of a reference width, in pixels of the window as
// wide as it is now: n units are int(n x width / reference) pixels, cut toward zero.
// The product is taken before the one division, so that a length that comes out
// whole is that whole number: n times a rounded width / reference may fall just
// short of it (100 units at 116 of 400 pixels would give 28, not 29).
#include "platform/ui/UiTypes.h"

namespace ui {

class WidthScale {
public:
    WidthScale(int width, double referenceWidth)
        : width_(width), reference_(referenceWidth > 0 ? referenceWidth : double(width)) {}
    double Scale() const { return reference_ > 0 ? width_ / reference_ : 1.0; }
    int operator()(double units) const { return reference_ > 0 ? int(units * width_ / reference_) : int(units); }
    // A square of side units whose top-left corner is at (x, y) units.
    Rect Square(double x, double y, double side) const {
        const int left = (*this)(x), top = (*this)(y), s = (*this)(side);
        return {left, top, left + s, top + s};
    }

private:
    double width_;
    double reference_;
};

} // namespace ui
