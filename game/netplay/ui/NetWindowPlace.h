#pragma once
// Where the community window and the event viewer open: the left and top kept in
// the settings record, moved back onto the desktop when the desktop has shrunk
// since (a window whose left edge lies at or beyond the desktop's right edge, or
// whose right edge lies at or before its left edge, comes back 16 pixels inside;
// the same for top and bottom).
#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace ui {
class CDialog;
class CWnd;
} // namespace ui

namespace netplayui {

struct NetWindowPlace {
    int32_t left = 0;
    int32_t top = 0;
    bool operator==(const NetWindowPlace&) const = default;
};

// The place a window of the given size gets on the desktop.
NetWindowPlace FitNetWindowPlace(NetWindowPlace stored, int width, int height, const ui::Rect& desktop);
// A window of a new connection opens as a newly made one does: the size of its
// template, neither minimised nor maximised (only its place is kept from the
// last connection).
void RestoreNetWindowSize(ui::CDialog& window);
// Moves the window to its stored place (corrected, and the correction stored) and
// shows it only when visible is set.
void PlaceNetWindow(ui::CWnd& window, int32_t& left, int32_t& top, bool visible);
// Each opening of a window kept for the run: restored when minimised, centred
// over the other window with its own size, shown (ShowNetWindow). A window made
// for it is made hidden, so that it is shown once, where it is placed.
void ShowNetWindowCentred(ui::CWnd& window, const ui::CWnd& over);
// Shows a window kept for the run, restored when minimised; one already shown is
// raised and activated. It is never hidden on the way.
void ShowNetWindow(ui::CWnd& window);
// Activates the window (and raises it).
void ActivateNetWindow(ui::CWnd& window);
// Stores the window's left and top.
void StoreNetWindowPlace(const ui::CWnd& window, int32_t& left, int32_t& top);

} // namespace netplayui
