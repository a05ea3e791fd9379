#pragma once
// Keeps a resizable dialog's controls at their first places, scaled by how much
// the dialog has grown: every child window is moved and stretched by the ratio
// of the client width (horizontally) and height (vertically) to the first size.
#include <QPointer>
#include <QRect>
#include <QSizeGrip>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ui {

class CScaledLayout {
public:
    // Records the children of host and its client size (call once the controls
    // are in place, before the first resize by the user).
    void Capture(QWidget* host) { Capture(host, host ? host->width() : 0, host ? host->height() : 0); }
    // The same for controls placed for a client area of width x height (a dialog
    // template's size) that the host may not have yet.
    void Capture(QWidget* host, int width, int height) {
        places_.clear();
        if (!host) return;
        width_ = width;
        height_ = height;
        for (QObject* o : host->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || qobject_cast<QSizeGrip*>(w)) continue;
            places_.emplace_back(w, w->geometry());
        }
    }
    bool Captured() const { return width_ > 0 && height_ > 0; }
    double ScaleX(int width) const { return width_ > 0 ? double(width) / width_ : 1.0; }
    double ScaleY(int height) const { return height_ > 0 ? double(height) / height_ : 1.0; }
    // Puts every recorded control at its first rectangle scaled to width x height.
    // Each edge is the whole part of its scaled place, reckoned in integers: a
    // rounded ratio could put an edge that falls on a whole pixel one short of it.
    void Apply(int width, int height) const {
        if (!Captured()) return;
        auto scaled = [](int v, int to, int from) { return int(int64_t(v) * to / from); };
        for (const auto& [w, r] : places_) {
            if (!w) continue;
            const int left = scaled(r.left(), width, width_), top = scaled(r.top(), height, height_);
            const int right = scaled(r.left() + r.width(), width, width_);
            const int bottom = scaled(r.top() + r.height(), height, height_);
            w->setGeometry(left, top, right - left, bottom - top);
        }
    }

    // The same with both directions scaled by the width's ratio: the layout keeps
    // its proportions (a client area shorter than that cuts off the bottom).
    void ApplyWidth(int width) const {
        if (Captured()) Apply(width, int(double(height_) * width / width_ + 0.5));
    }

    // The same with both directions scaled by one ratio, the largest at which the
    // layout lies wholly inside width x height: a page of another shape than the
    // area it is shown in keeps its proportions and loses nothing off an edge.
    void ApplyFit(int width, int height) const {
        if (!Captured()) return;
        const double ratio = std::min(ScaleX(width), ScaleY(height));
        Apply(int(width_ * ratio + 0.5), int(height_ * ratio + 0.5));
    }

private:
    std::vector<std::pair<QPointer<QWidget>, QRect>> places_;
    int width_ = 0, height_ = 0;
};

} // namespace ui
