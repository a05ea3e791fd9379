#pragma once
// The desktop link's picker of a screen rectangle: the overlay over every screen on
// which the user drags the other program's board or a picture to read. It is the
// one the picture chooser of the settings takes captures with.
#include "platform/ui/ScreenCapture.h"

namespace desktoplink {

using CWndTransparentDesktop = ui::CDesktopRectPicker;

} // namespace desktoplink
