#pragma once
// A wheel turned over a window's own scroll bar. The toolkit's scroll bar takes
// the wheel itself and moves its thumb by the desktop's wheel step (several lines
// a notch); a window whose wheel steps one line or one move a notch hands the
// wheel over its bar to the same handling instead.
#include <functional>

class QScrollBar;

namespace ui {

// From now on a wheel over bar no longer moves it: wheel(delta) is called once
// for every whole notch turned, with +120 (away from the user) or -120 (towards
// the user), as the window's wheel message carries it (the vertical turn only). Parts of a notch (a
// high-resolution wheel) add up until they make one. The filter lives as long as
// bar.
void RouteScrollBarWheel(QScrollBar& bar, std::function<void(int delta)> wheel);

} // namespace ui
