#include "platform/ui/ScreenCapture.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/ui/ThreadContract.h"
#include "platform/ui/Wnd.h"

namespace ui {

namespace {

std::function<bool(const Rect&, ScreenPicture&)>& TestSource() {
    static std::function<bool(const Rect&, ScreenPicture&)> source;
    return source;
}

void FromImage(const QImage& image, int width, int height, ScreenPicture& out) {
    const QImage rgb = (image.width() == width && image.height() == height ? image : image.scaled(width, height))
                           .convertToFormat(QImage::Format_RGB32);
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) out.pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xFFFFFFu;
    }
}

QImage ToImage(const ScreenPicture& p) {
    QImage image(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) row[x] = 0xFF000000u | p.pixels[size_t(y) * size_t(p.width) + size_t(x)];
    }
    return image;
}

} // namespace

bool ScreenCaptureAvailable(std::u16string* reason) {
    if (TestSource()) return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return true;
    if (reason) {
        *reason = platform.startsWith(QLatin1String("wayland"))
                      ? u"Wayland の表示環境ではプログラムから画面を取り込めません (X11 のみ)"
                      : u"この表示環境ではプログラムから画面を取り込めません (X11 のみ)";
    }
    return false;
}

Rect DesktopRect() {
    QRect all;
    for (QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
    return Rect{all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
}

void SetScreenSourceForTests(std::function<bool(const Rect&, ScreenPicture&)> source) {
    TestSource() = std::move(source);
}

bool CaptureScreenRect(const Rect& rect, ScreenPicture& out) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return false;
    if (TestSource()) return TestSource()(rect, out);
    if (!ScreenCaptureAvailable()) return false;
    QScreen* screen = QGuiApplication::screenAt(QPoint(rect.left, rect.top));
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    // On X11 window 0 is the root window, which spans every screen.
    const QPixmap shot = screen->grabWindow(0, rect.left, rect.top, rect.Width(), rect.Height());
    if (shot.isNull()) return false;
    FromImage(shot.toImage(), rect.Width(), rect.Height(), out);
    return true;
}

Rect DragRect(int anchorX, int anchorY, int x, int y, bool free) {
    if (!free) {
        // Square by the signed offsets: the smaller one takes the larger's value
        // (dragging up and to the left keeps the shorter side).
        const int dx = x - anchorX, dy = y - anchorY;
        if (dx < dy)
            x = anchorX + dy;
        else
            y = anchorY + dx;
    }
    return Rect{std::min(anchorX, x), std::min(anchorY, y), std::max(anchorX, x), std::max(anchorY, y)};
}

Rect InsideDragFrame(const Rect& dragged) {
    Rect r{dragged.left + 1, dragged.top + 1, dragged.right - 1, dragged.bottom - 1};
    if (r.right <= r.left) r.right = r.left + 1;
    if (r.bottom <= r.top) r.bottom = r.top + 1;
    return r;
}

// The overlay's widget: the still picture, the rectangle being dragged drawn over it.
class RectPickerWidget : public QWidget {
public:
    // A window of the owner's own (parent), so that the owner's modal loop lets the
    // mouse reach it. No window manager places it: it covers every screen, panels
    // included, and leaves the screen at once when it is taken away.
    RectPickerWidget(CDesktopRectPicker* picker, QWidget* parent) : QWidget(parent), picker_(picker) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                       Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    QImage still;
    Rect origin;
    Rect dragged;
    bool dragging = false;
    bool exclusive = true;

protected:
    void paintEvent(QPaintEvent*) override {
        // The desktop as it stood, unchanged, and the rubber band inverted over it
        // as the system's drag frame is.
        QPainter p(this);
        p.drawImage(0, 0, still);
        if (dragged.Width() > 0 && dragged.Height() > 0) {
            const QRect r(dragged.left - origin.left, dragged.top - origin.top, dragged.Width(), dragged.Height());
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 1));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) picker_->Press(Global(e).x(), Global(e).y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging) picker_->Drag(Global(e).x(), Global(e).y(), e->modifiers() & Qt::ShiftModifier);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && dragging)
            picker_->Release(Global(e).x(), Global(e).y(), e->modifiers() & Qt::ShiftModifier);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (exclusive && e->key() == Qt::Key_Escape)
            picker_->Escape();
        else
            QWidget::keyPressEvent(e);
    }

private:
    QPoint Global(QMouseEvent* e) const { return e->globalPosition().toPoint(); }
    CDesktopRectPicker* picker_;
};

struct CDesktopRectPicker::Impl {
    RectPickerWidget* widget = nullptr;
    HWND owner = 0;
    unsigned notifyMsg = 0;
    ScreenPicture still;
    Rect origin;
    int anchorX = 0, anchorY = 0;
    Rect selection;
};

CDesktopRectPicker::CDesktopRectPicker() : impl_(std::make_unique<Impl>()) {}

CDesktopRectPicker::~CDesktopRectPicker() { Close(); }

bool CDesktopRectPicker::Create(CWnd* owner, unsigned notifyMsg, Input input) {
    detail::CheckUiThread("CDesktopRectPicker::Create");
    Close();
    const Rect desktop = DesktopRect();
    if (!CaptureScreenRect(desktop, impl_->still)) return false;
    impl_->owner = owner ? owner->GetSafeHwnd() : HWND(0);
    impl_->notifyMsg = notifyMsg;
    impl_->origin = desktop;
    impl_->selection = Rect{};
    QWidget* ownerWindow = owner && owner->Widget() ? owner->Widget()->window() : nullptr;
    impl_->widget = new RectPickerWidget(this, ownerWindow);
    impl_->widget->still = ToImage(impl_->still);
    impl_->widget->origin = desktop;
    impl_->widget->exclusive = input == Input::Exclusive;
    impl_->widget->setGeometry(desktop.left, desktop.top, desktop.Width(), desktop.Height());
    if (input == Input::BesideOwner && ownerWindow && ownerWindow->isVisible()) {
        // A hole where the owner's window stands: a window manager keeps windows it
        // manages below one it does not (as the picker is), so raising the owner's
        // window would not bring it in front.
        QRegion shape(0, 0, desktop.Width(), desktop.Height());
        shape -= ownerWindow->frameGeometry().translated(-desktop.left, -desktop.top);
        impl_->widget->setMask(shape);
    }
    impl_->widget->show();
    impl_->widget->raise();
    impl_->widget->activateWindow();
    if (impl_->widget->exclusive) {
        impl_->widget->grabMouse(Qt::CrossCursor);
        impl_->widget->grabKeyboard();
    }
    return true;
}

bool CDesktopRectPicker::IsOpen() const { return impl_->widget != nullptr; }

Rect CDesktopRectPicker::GetSelection() const { return impl_->selection; }

bool CDesktopRectPicker::GetSelectionPicture(ScreenPicture& out) const {
    const Rect& s = impl_->selection;
    const ScreenPicture& still = impl_->still;
    const int left = s.left - impl_->origin.left, top = s.top - impl_->origin.top;
    if (s.Width() <= 0 || s.Height() <= 0 || left < 0 || top < 0 || left + s.Width() > still.width ||
        top + s.Height() > still.height)
        return false;
    out.width = s.Width();
    out.height = s.Height();
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        std::copy_n(still.pixels.begin() + ptrdiff_t(size_t(top + y) * size_t(still.width) + size_t(left)), out.width,
                    out.pixels.begin() + ptrdiff_t(size_t(y) * size_t(out.width)));
    return true;
}

bool CDesktopRectPicker::GetStillPicture(const Rect& rect, ScreenPicture& out) const {
    const ScreenPicture& still = impl_->still;
    if (rect.Width() <= 0 || rect.Height() <= 0 || still.width <= 0 || still.height <= 0) return false;
    out.width = rect.Width();
    out.height = rect.Height();
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const int sy = rect.top + y - impl_->origin.top;
        if (sy < 0 || sy >= still.height) continue;
        for (int x = 0; x < out.width; ++x) {
            const int sx = rect.left + x - impl_->origin.left;
            if (sx >= 0 && sx < still.width)
                out.pixels[size_t(y) * size_t(out.width) + size_t(x)] =
                    still.pixels[size_t(sy) * size_t(still.width) + size_t(sx)];
        }
    }
    return true;
}

void CDesktopRectPicker::Disable() {
    if (!impl_->widget || impl_->widget->isHidden()) return;
    impl_->widget->dragging = false;
    impl_->widget->releaseMouse();
    impl_->widget->releaseKeyboard();
    impl_->widget->hide();
    // Another connection to the display may look at the screen next.
    QGuiApplication::sync();
}

void CDesktopRectPicker::Close() {
    if (!impl_->widget) return;
    // Off the screen first, as the display server sees it, so that whoever looks at
    // the screen next finds the windows below.
    Disable();
    delete impl_->widget;
    impl_->widget = nullptr;
}

void CDesktopRectPicker::Press(int x, int y) {
    if (!impl_->widget) return;
    impl_->anchorX = x;
    impl_->anchorY = y;
    impl_->widget->dragging = true;
    impl_->widget->dragged = Rect{x, y, x, y};
    impl_->widget->update();
}

void CDesktopRectPicker::Drag(int x, int y, bool shift) {
    if (!impl_->widget || !impl_->widget->dragging) return;
    impl_->widget->dragged = DragRect(impl_->anchorX, impl_->anchorY, x, y, shift);
    impl_->widget->update();
}

void CDesktopRectPicker::Release(int x, int y, bool shift) {
    if (!impl_->widget || !impl_->widget->dragging) return;
    impl_->widget->dragging = false;
    // The selection is what lies inside the one-pixel frame drawn while dragging.
    impl_->selection = InsideDragFrame(DragRect(impl_->anchorX, impl_->anchorY, x, y, shift));
    if (impl_->owner) ui::PostMessage(impl_->owner, impl_->notifyMsg, 0, 0);
}

void CDesktopRectPicker::Escape() {
    if (!impl_->widget) return;
    impl_->widget->dragging = false;
    impl_->selection = Rect{};
    if (impl_->owner) ui::PostMessage(impl_->owner, impl_->notifyMsg, 2, 0);
}

} // namespace ui
