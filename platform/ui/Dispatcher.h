#pragma once
// Internal: delivery of posted messages and timers on the user-interface thread.
#include <cstdint>
#include <functional>

#include "platform/ui/UiTypes.h"

namespace ui {
class CWnd;
}

namespace ui::detail {

// Posts msg to hwnd through the Qt event queue (thread-safe, ordered).
bool PostToWindow(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp);
LRESULT SendToWindow(HWND hwnd, unsigned msg, WPARAM wp, LPARAM lp);
// Posts a call in the same queue, so it keeps its place among posted messages.
bool PostCall(std::function<void()> call);

// Window registry (handles are looked up at delivery, so a message to a window
// destroyed after the post is dropped).
HWND RegisterWindow(::ui::CWnd* wnd);
void UnregisterWindow(HWND hwnd);
::ui::CWnd* LookupWindow(HWND hwnd);

// Timers.
void SetWindowTimer(HWND hwnd, unsigned id, unsigned periodMs);
bool KillWindowTimer(HWND hwnd, unsigned id);
void KillAllTimers(HWND hwnd);
int FireDueTimers(); // fires what is due now; returns how many fired
int PendingPosts();
void RescheduleTimers(); // after the clock changed

} // namespace ui::detail
