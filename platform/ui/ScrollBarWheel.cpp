#include "platform/ui/ScrollBarWheel.h"

#include <QEvent>
#include <QObject>
#include <QScrollBar>
#include <QWheelEvent>

#include <utility>

namespace ui {

namespace {

constexpr int kNotch = 120;

class WheelRoute final : public QObject {
public:
    WheelRoute(QScrollBar& bar, std::function<void(int)> wheel) : QObject(&bar), wheel_(std::move(wheel)) {
        bar.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        auto* w = static_cast<QWheelEvent*>(e);
        // Only the vertical turn counts, as in the window's wheel message; a
        // sideways turn moves nothing.
        pending_ += w->angleDelta().y();
        while (pending_ >= kNotch || pending_ <= -kNotch) {
            const int step = pending_ > 0 ? kNotch : -kNotch;
            pending_ -= step;
            if (wheel_) wheel_(step);
        }
        w->accept();
        return true;
    }

private:
    std::function<void(int)> wheel_;
    int pending_ = 0;
};

} // namespace

void RouteScrollBarWheel(QScrollBar& bar, std::function<void(int delta)> wheel) {
    new WheelRoute(bar, std::move(wheel));
}

} // namespace ui
