#pragma once
// Lengths laid out for a window of a reference width, in pixels of the window as
// wide as it is now: n units are int(n x width / reference) pixels, cut toward zero.
#include "platform/ui/UiTypes.h"

namespace ui {

class WidthScale {
public:
    WidthScale(int width, double referenceWidth) : scale_(referenceWidth > 0 ? width / referenceWidth : 1.0) {}
    double Scale() const { return scale_; }
    int operator()(double units) const { return int(units * scale_); }
    // A square of side units whose top-left corner is at (x, y) units.
    Rect Square(double x, double y, double side) const {
        const int left = (*this)(x), top = (*this)(y), s = (*this)(side);
        return {left, top, left + s, top + s};
    }

private:
    double scale_;
};

} // namespace ui
