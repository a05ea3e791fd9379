#pragma once
// The 8x8 grid of the pattern page: the squares of the shown placement, filled
// and labelled in list order, with column letters and row digits around it. Mouse
// presses report the square under the pointer (-1 beside the grid) to the page.
#include <functional>
#include <vector>

#include "platform/ui/CustomWnd.h"

namespace settingsui {

class CPatternGridWnd : public ui::CCustomWnd {
public:
    struct Geometry {
        int left, top, cell;
    };
    // The grid's top-left corner in this window, its cells' side and the labels'
    // font height in pixels; the page sets them from its own size.
    void SetGeometry(Geometry g, int fontPixels);
    const Geometry& GridGeometry() const { return geometry_; }
    int FontPixels() const { return fontPixels_; }
    // The square at (x, y), or -1 off the grid.
    static int SquareAt(const Geometry& g, int x, int y);

    void SetSquares(std::vector<int> squares, int mirrorPairs);
    const std::vector<int>& Squares() const { return squares_; }

    // Left button down and right button up, with the square (or -1).
    std::function<void(int square)> onLeftDown;
    std::function<void(int square)> onRightUp;

    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnLeftDown(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnRightUp(ui::WPARAM, ui::LPARAM lp);
    int SquareOf(ui::LPARAM lp) const;

    std::vector<int> squares_;
    int mirrorPairs_ = 0;
    Geometry geometry_{16, 16, 16};
    int fontPixels_ = 12;
};

} // namespace settingsui
