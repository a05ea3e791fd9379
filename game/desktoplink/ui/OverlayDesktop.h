#pragma once
// The frozen desktop: a window over every screen showing a still picture of the
// desktop taken when it opened, on which its user draws (drag frames that must not
// disturb the windows below). It takes no input.
#include <QImage>

#include <vector>

#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

namespace desktoplink {

class CWndTransparentDesktop1 : public ui::CWnd {
public:
    CWndTransparentDesktop1() = default;
    ~CWndTransparentDesktop1() override;

    // Measures the screens, takes the picture and shows it. False when the screen
    // cannot be read here.
    bool Create(ui::CWnd* owner);
    bool IsOpen() const;
    void Close();

    // Measures the screens: width and height of the desktop they make up. True when
    // the screens differ from those of the previous measurement.
    bool MeasureDesktop(int& width, int& height);
    const std::vector<ui::Rect>& Monitors() const { return monitorRects_; }

    // The screen position of the window's top-left corner: screen coordinates less
    // this are the picture's.
    struct Origin {
        int x = 0, y = 0;
    } screenOrigin;

    // What the window shows; draw into it, then Invalidate.
    QImage& Picture() { return picture_; }
    void Invalidate();

    void DestroyWindow() override;

private:
    std::vector<ui::Rect> monitorRects_;
    ui::Rect desktopRect_;
    ui::CWnd* owner_ = nullptr;
    QImage picture_;
};

} // namespace desktoplink
