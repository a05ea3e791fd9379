#pragma once
// The application-wide key filter, in place of the message pre-translation of the
// programs' application and frame: every key pressed or released anywhere in the
// program is offered to the filters first (newest first); a filter that returns
// true takes the key, and neither accelerators nor the focused window see it.
#include <functional>

#include "platform/ui/UiTypes.h"

class QAbstractScrollArea;

namespace ui {

class CWnd;

struct KeyMessage {
    unsigned msg; // WM_KEYDOWN or WM_KEYUP
    int vk;       // virtual-key code
    bool shift, control, alt;
    bool repeat;
    HWND hwnd; // the window of the layer the key goes to (0: none)
};

using KeyFilter = std::function<bool(const KeyMessage&)>;

// Returns a handle for RemoveKeyFilter.
int AddKeyFilter(KeyFilter filter);
void RemoveKeyFilter(int handle);

// The context-menu key on a control (a list, a tree) whose owner shows its menu:
// the key's press and release on the control are taken, so that the control opens
// no menu of its own, and the release (not the repeats of a held key) calls open
// with the screen point dx and dy pixels into the control. False for other keys
// and other windows.
bool TakeMenuKey(const KeyMessage& key, const CWnd& control, const std::function<void(int x, int y)>& open, int dx = 30,
                 int dy = 50);

// A list whose right click (NM_RCLICK) is the mouse's only: the toolkit's own
// context-menu event for the keyboard key, sent on the key's press to the view or
// its viewport, is dropped, and the key reaches the window's key filter as VK_APPS.
void DropKeyboardContextMenu(QAbstractScrollArea* view);

} // namespace ui
