#include "platform/ui/TouchMouse.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QObject>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWidget>

#include <cstdlib>

#include "platform/ui/Clock.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Wnd.h"

namespace ui {

namespace {

bool Near(int x0, int y0, int x1, int y1, int distance) { return std::abs(x1 - x0) + std::abs(y1 - y0) <= distance; }

int DragDistance() { return QGuiApplication::styleHints()->startDragDistance(); }

} // namespace

// The state is set before the messages go: a message may end the window, and
// this object with it.
void CTouchMouse::Send(unsigned msg, uintptr_t wp, int x, int y) {
    SendMessage(wnd_, msg, WPARAM(wp), MakeLParam(x, y));
}

void CTouchMouse::Down(int x, int y) {
    active_ = true;
    pressed_ = false;
    downX_ = lastX_ = x;
    downY_ = lastY_ = y;
    downMs_ = CurrentClock().NowMs();
}

void CTouchMouse::Move(int x, int y) {
    if (!active_) return;
    lastX_ = x;
    lastY_ = y;
    const HWND wnd = wnd_;
    if (!pressed_) {
        if (Near(downX_, downY_, x, y, DragDistance())) return;
        // A drag: the press is where the finger went down.
        pressed_ = true;
        SendMessage(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(downX_, downY_));
    }
    SendMessage(wnd, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(x, y));
}

void CTouchMouse::Up(int x, int y) {
    if (!active_) return;
    active_ = false;
    lastX_ = x;
    lastY_ = y;
    if (pressed_) {
        pressed_ = false;
        Send(WM_LBUTTONUP, 0, x, y);
        tapped_ = false;
        return;
    }
    const uint64_t now = CurrentClock().NowMs();
    const auto hold = static_cast<uint64_t>(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    if (now >= downMs_ && now - downMs_ >= hold) {
        tapped_ = false;
        const HWND wnd = wnd_;
        const int px = downX_, py = downY_;
        SendMessage(wnd, WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(px, py));
        SendMessage(wnd, WM_RBUTTONUP, 0, MakeLParam(px, py));
        return;
    }
    const auto interval = static_cast<uint64_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool twice = doubleClicks_ && tapped_ && downMs_ >= tapMs_ && downMs_ - tapMs_ <= interval &&
                       Near(tapX_, tapY_, downX_, downY_, 2 * DragDistance());
    // A double click takes the second tap; a third starts again.
    tapped_ = !twice;
    tapX_ = downX_;
    tapY_ = downY_;
    tapMs_ = downMs_;
    const HWND wnd = wnd_;
    SendMessage(wnd, twice ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(downX_, downY_));
    SendMessage(wnd, WM_LBUTTONUP, 0, MakeLParam(x, y));
}

bool CTouchMouse::Abandon() {
    const bool was = active_ && pressed_;
    active_ = false;
    pressed_ = false;
    tapped_ = false;
    return was;
}

namespace {

constexpr const char* kWatchName = "ks_touch_press_and_hold";

class TouchPressAndHoldWatch final : public QObject {
public:
    TouchPressAndHoldWatch(QWidget* w, HWND wnd, bool doubleClicks)
        : QObject(w), widget_(w), mouse_(wnd, doubleClicks), wnd_(wnd) {
        setObjectName(QString::fromLatin1(kWatchName));
        w->setAttribute(Qt::WA_AcceptTouchEvents);
        w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched != widget_) return false;
        switch (e->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: break;
        default: return false;
        }
        auto* touch = static_cast<QTouchEvent*>(e);
        const QList<QEventPoint>& points = touch->points();
        if (e->type() == QEvent::TouchBegin) {
            // A child's own touch (a scroll bar, a list, an edit) goes on to it as
            // the system's mouse; texts and disabled children take no input and
            // are the window's.
            if (points.isEmpty() || OverInputChild(points.front().position().toPoint())) {
                e->ignore();
                return true;
            }
            gesture_ = false;
        }
        e->accept();
        if (e->type() == QEvent::TouchCancel) {
            EndPress();
            return true;
        }
        if (points.isEmpty() || gesture_) return true;
        if (points.size() > 1) {
            // More fingers: no click comes of the first one.
            gesture_ = true;
            EndPress();
            return true;
        }
        // A message may close the window: nothing of this watch is used after it.
        const QPoint at = points.front().position().toPoint();
        switch (e->type()) {
        case QEvent::TouchBegin: mouse_.Down(at.x(), at.y()); break;
        case QEvent::TouchUpdate: mouse_.Move(at.x(), at.y()); break;
        default: mouse_.Up(at.x(), at.y()); break;
        }
        return true;
    }

private:
    bool OverInputChild(QPoint at) const {
        QWidget* child = widget_->childAt(at);
        for (QWidget* w = child; w && w != widget_; w = w->parentWidget())
            if (!w->isEnabled()) return false;
        return child && !qobject_cast<QLabel*>(child);
    }
    void EndPress() {
        const int x = mouse_.LastX(), y = mouse_.LastY();
        if (mouse_.Abandon()) SendMessage(wnd_, WM_LBUTTONUP, 0, MakeLParam(x, y));
    }

    QWidget* widget_;
    CTouchMouse mouse_;
    HWND wnd_;
    bool gesture_ = false; // a second finger came: the touch clicks nothing more
};

} // namespace

void WatchTouchPressAndHold(CCustomWnd& wnd, bool doubleClicks) {
    QWidget* w = wnd.Widget();
    if (!w || w->findChild<QObject*>(QString::fromLatin1(kWatchName), Qt::FindDirectChildrenOnly)) return;
    new TouchPressAndHoldWatch(w, wnd.GetSafeHwnd(), doubleClicks);
}

} // namespace ui
