/*
 * Takes a still picture of the whole desktop and shows it in one window spanning the screens.
 * Create measures the screens, captures their union, shows the picture and records the window's
 * origin, by which callers turn screen coordinates into picture coordinates. Drawing goes into the
 * picture and appears after Invalidate. OpenFrozenDesktop wraps these steps and hands over either
 * an open window or null.
 */
#include "game/desktoplink/ui/OverlayDesktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "game/desktoplink/ui/PictureWindow.h"
#include "platform/ui/ScreenCapture.h"

namespace desktoplink {

CWndTransparentDesktop1::~CWndTransparentDesktop1() { DestroyWindow(); }

bool CWndTransparentDesktop1::MeasureDesktop(int& width, int& height) {
    const std::vector<ui::Rect> before = monitorRects_;
    monitorRects_.clear();
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        monitorRects_.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    }
    // The union starts from the first screen, wherever the screens lie.
    desktopRect_ = monitorRects_.empty() ? ui::Rect{} : monitorRects_.front();
    for (const ui::Rect& r : monitorRects_) {
        // A 1920x1080 screen at (0, 0) and a 1280x1024 one at (-1280, 0) give left -1280 and right
        // 1920, so 3200 by 1080. Gaps between screens of unequal height belong to the union too.
        desktopRect_.left = std::min(desktopRect_.left, r.left);
        desktopRect_.top = std::min(desktopRect_.top, r.top);
        desktopRect_.right = std::max(desktopRect_.right, r.right);
        desktopRect_.bottom = std::max(desktopRect_.bottom, r.bottom);
    }
    width = desktopRect_.Width();
    height = desktopRect_.Height();
    // Order counts in this comparison: the same screens listed differently are reported as a
    // change. A first measurement reports one as soon as there is a screen.
    return monitorRects_ != before;
}

bool CWndTransparentDesktop1::Create(ui::CWnd* owner) {
    DestroyWindow();
    int width = 0, height = 0;
    MeasureDesktop(width, height);
    owner_ = owner;
    ui::ScreenPicture shot;
    // The capture comes before the new window is shown, and after any earlier one was destroyed,
    // so the picture holds neither.
    if (!ui::CaptureScreenRect(desktopRect_, shot)) return false;
    picture_ = QImage(shot.width, shot.height, QImage::Format_RGB32);
    for (int y = 0; y < shot.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(picture_.scanLine(y));
        for (int x = 0; x < shot.width; ++x)
            row[x] = 0xFF000000u | shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)];
    }
    auto* widget = new PictureWindow(&picture_);
    AttachWidget(widget, true);
    widget->setGeometry(desktopRect_.left, desktopRect_.top, width, height);
    widget->show();
    widget->raise();
    // The left and top can be negative. With an origin of -1280, screen x 100 is picture x 1380.
    screenOrigin = {desktopRect_.left, desktopRect_.top};
    return true;
}

bool CWndTransparentDesktop1::IsOpen() const { return Widget() != nullptr; }

void CWndTransparentDesktop1::Invalidate() {
    if (QWidget* w = Widget()) w->update();
}

void CWndTransparentDesktop1::Invalidate(const QRect& area) {
    // The area is in the window's own coordinates, which are also the picture's, not in screen
    // coordinates.
    if (QWidget* w = Widget()) w->update(area);
}

void CWndTransparentDesktop1::Close() { DestroyWindow(); }

void CWndTransparentDesktop1::DestroyWindow() {
    // Makes a second call harmless, as when Close is followed by the destructor.
    if (!Widget()) return;
    CWnd::DestroyWindow();
    QWidget* w = Widget();
    DetachWidget();
    delete w;
}

std::unique_ptr<ui::IFrozenDesktop> OpenFrozenDesktop(ui::CWnd* owner) {
    auto desktop = std::make_unique<CWndTransparentDesktop1>();
    if (!desktop->Create(owner)) return nullptr;
    return desktop;
}

} // namespace desktoplink
