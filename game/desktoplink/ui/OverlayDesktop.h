#pragma once
// The frozen desktop: a window over every screen showing a still picture of the
// desktop taken when it opened, on which its user draws (drag frames that must not
// disturb the windows below). It takes no input.
#include <QImage>

#include <memory>
#include <vector>

#include "platform/ui/Frame.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

namespace desktoplink {

class CWndTransparentDesktop1 : public ui::CWnd, public ui::IFrozenDesktop {
public:
    CWndTransparentDesktop1() = default;
    ~CWndTransparentDesktop1() override;

    // Measures the screens, takes the picture and shows it. False when the screen
    // cannot be read here.
    bool Create(ui::CWnd* owner);
    bool IsOpen() const;
    void Close() override;

    // Measures the screens: width and height of the desktop they make up. True when
    // the screens differ from those of the previous measurement.
    bool MeasureDesktop(int& width, int& height);
    const std::vector<ui::Rect>& Monitors() const { return monitorRects_; }

    // The screen position of the window's top-left corner: screen coordinates less
    // this are the picture's.
    struct Origin {
        int x = 0, y = 0;
    } screenOrigin;

    QPoint ScreenOrigin() const override { return {screenOrigin.x, screenOrigin.y}; }

    // What the window shows; draw into it, then Invalidate.
    QImage& Picture() override { return picture_; }
    void Invalidate();
    void Invalidate(const QRect& area) override;

    void DestroyWindow() override;

private:
    std::vector<ui::Rect> monitorRects_;
    ui::Rect desktopRect_;
    ui::CWnd* owner_ = nullptr;
    QImage picture_;
};

// The frozen desktop a frame's bar tracking draws on (ui::CFrameWnd::SetFrozenDesktop):
// null when the screen cannot be read here.
std::unique_ptr<ui::IFrozenDesktop> OpenFrozenDesktop(ui::CWnd* owner);

} // namespace desktoplink
