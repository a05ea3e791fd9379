#pragma once
// The face of the link's windows over the desktop: a borderless window above the
// others, unplaced by the window manager, never active and open to no input
// (clicks go through to what lies below), showing its owner's picture and nothing
// else.
#include <QPainter>
#include <QWidget>

namespace desktoplink {

class PictureWindow : public QWidget {
public:
    explicit PictureWindow(const QImage* picture) : picture_(picture) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                       Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, *picture_);
    }

private:
    const QImage* picture_;
};

} // namespace desktoplink
