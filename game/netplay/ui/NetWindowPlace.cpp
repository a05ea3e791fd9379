#include "game/netplay/ui/NetWindowPlace.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/ScreenCapture.h"
#include "platform/ui/Wnd.h"

namespace netplayui {

namespace {

// How far the client area lies inside the frame (title bar, borders). A window
// the window manager has not framed yet has no frame to ask, so it takes the
// offset of another decorated window of the program.
QPoint FrameOffset(QWidget* w) {
    auto offsetOf = [](const QWidget* x) { return x->geometry().topLeft() - x->frameGeometry().topLeft(); };
    if (w->isVisible() && offsetOf(w) != QPoint()) return offsetOf(w);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != w && other->isVisible() && offsetOf(other) != QPoint()) return offsetOf(other);
    return {};
}

} // namespace

NetWindowPlace FitNetWindowPlace(NetWindowPlace stored, int width, int height, const ui::Rect& desktop) {
    NetWindowPlace p = stored;
    if (p.left >= desktop.right)
        p.left = desktop.right - width - 16;
    else if (p.left + width <= desktop.left)
        p.left = desktop.left + 16;
    if (p.top >= desktop.bottom)
        p.top = desktop.bottom - height - 16;
    else if (p.top + height <= desktop.top)
        p.top = desktop.top + 16;
    return p;
}

void RestoreNetWindowSize(ui::CDialog& window) {
    QWidget* w = window.Widget();
    const ui::DialogTemplate* t = window.Template();
    if (!w || !t) return;
    if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        w->setWindowState(Qt::WindowNoState);
    w->resize(window.DluX(t->width), window.DluY(t->height));
}

void PlaceNetWindow(ui::CWnd& window, int32_t& left, int32_t& top, bool visible) {
    QWidget* w = window.Widget();
    if (!w) return;
    // The frame's corner is what is kept, so the window comes back where it was.
    const ui::Rect frame = window.GetWindowRect();
    const NetWindowPlace fitted = FitNetWindowPlace({left, top}, frame.Width(), frame.Height(), ui::DesktopRect());
    left = fitted.left;
    top = fitted.top;
    // The stored corner is the frame's, and a window's position is its frame's:
    // the window manager puts the frame there also when the window is shown
    // later, however its frame turns out.
    w->move(left, top);
    window.ShowWindow(visible);
}

void ShowNetWindowCentred(ui::CWnd& window, const ui::CWnd& over) {
    QWidget* w = window.Widget();
    if (!w) return;
    // A shown window is moved where it stands, never hidden on the way (see
    // ShowNetWindow).
    if (w->windowState() & Qt::WindowMinimized) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    const QPoint offset = FrameOffset(w);
    QSize frame = w->frameGeometry().size();
    // A window never framed yet takes the frame of another: the title's offset at
    // the top and the side border at the other three sides.
    if (frame == w->size() && offset != QPoint()) frame += QSize(2 * offset.x(), offset.y() + offset.x());
    const ui::Rect centre = over.Widget() ? over.GetWindowRect() : ui::DesktopRect();
    const QPoint corner((centre.left + centre.right - frame.width()) / 2,
                        (centre.top + centre.bottom - frame.height()) / 2);
    w->setGeometry(QRect(corner + offset, w->size()));
    ShowNetWindow(window);
}

void ShowNetWindow(ui::CWnd& window) {
    QWidget* w = window.Widget();
    if (!w) return;
    if (w->windowState() & Qt::WindowMinimized) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    // Unmapping a window and mapping it again at once, while the window manager
    // still handles its last mapping, can leave it off the screen for good: the
    // manager withdraws it after the second mapping, and the toolkit, which takes
    // it for shown, ignores every later show. A window already shown is only
    // brought to the front.
    if (w->isVisible())
        ActivateNetWindow(window);
    else
        window.ShowWindow(true);
}

void ActivateNetWindow(ui::CWnd& window) {
    QWidget* w = window.Widget();
    if (!w) return;
    w->raise();
    w->activateWindow();
}

void StoreNetWindowPlace(const ui::CWnd& window, int32_t& left, int32_t& top) {
    const QWidget* w = window.Widget();
    if (!w) return;
    // The frame's corner, as placed: a window that was never shown has no frame
    // yet, and its place is still the one it was given.
    const QPoint corner = w->pos();
    left = corner.x();
    top = corner.y();
}

} // namespace netplayui
