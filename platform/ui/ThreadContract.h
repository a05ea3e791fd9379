#pragma once
// The user-interface thread contract: only that thread touches widgets. Every
// widget access of the layer checks it where checks are on (debug builds, and
// test runs that switch them on); job threads reach windows and controls through
// the posted and blocking calls below, or PostMessage/SendMessage.
#include <functional>

namespace ui {

// Runs fn on the user-interface thread later (from any thread).
void RunOnUiThread(std::function<void()> fn);
// Runs fn on the user-interface thread and waits for it (at once on that thread).
void RunOnUiThreadBlocking(const std::function<void()>& fn);

namespace detail {
// Reports a widget access from another thread (what names the access); false
// then, and the caller touches nothing.
bool CheckUiThread(const char* what);
} // namespace detail

namespace test {
// Checks on or off for this run (on by default in debug builds).
void SetThreadChecks(bool on);
bool ThreadChecks();
// What a violation does: by default it aborts with the access named.
void SetThreadViolationHandler(std::function<void(const char* what)> handler);
} // namespace test

} // namespace ui
