#pragma once
// Dark mode follows the desktop's colour scheme (the freedesktop appearance
// setting where a portal answers, else the lightness of the desktop palette). The
// state is read once per process. A dark "title bar" becomes a dark palette on the
// window, since the window manager draws the real title bar.
#include <cstdint>
#include <functional>

#include "platform/ui/UiTypes.h"

class QWidget;

namespace ui {

class CWnd;

// value receives 0 when the desktop prefers dark, 1 otherwise (the sense of the
// setting the callers know). Returns true when a setting could be read.
bool ReadAppsUseLightTheme(int& value);
BOOL IsDarkMode();
void SetDarkTitleBar(CWnd* window);
// The same for a window of the toolkit's own that no CWnd holds (a message box).
void SetDarkTitleBar(QWidget* window);
// The colour of a button's face on the windows of this process (0x00BBGGRR): the
// dark palette's in dark mode, else the application's.
uint32_t ButtonFaceColorRef();
// The colour of the text on that face, likewise.
uint32_t ButtonTextColorRef();

// Tests: forget the cached state and read through reader from now on (null: the desktop).
void ResetDarkModeForTest(std::function<bool(int&)> reader);

} // namespace ui
