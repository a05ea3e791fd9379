#pragma once
// Deciding, press by press, whether a mouse button pressed on the desktop reaches
// the window under it: the press waits (the pointer is held for that moment) until
// the decider answers; a press taken keeps its release here too, a press let
// through is delivered as if nothing had waited. On X11 a synchronous passive grab
// of the screen (it comes before any grab a window manager holds on the windows);
// it ends with the gate.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/Desktop.h"

namespace desktop {

struct GateEvent {
    bool press = false;
    int button = 0;        // 1 left, 3 right
    int x = 0, y = 0;      // on the screen
    int wx = 0, wy = 0;    // in the watched window
    WindowId under = 0;    // the top-level window under the point (with a window
                           // manager: the frame of a managed window, else the window)
    bool onWindow = false; // the watched window's own top-level window is under the point
};

class ButtonGate {
public:
    // decide runs on the gate's own thread for every press of the left or right
    // button and answers true to take it (coordinates relative to window); taken runs there for each
    // press and release taken. Null when the display cannot be reached.
    static std::unique_ptr<ButtonGate> Start(const std::string& display, WindowId window,
                                             std::function<bool(const GateEvent&)> decide,
                                             std::function<void(const GateEvent&)> taken);
    virtual ~ButtonGate() = default; // stops, lets go of the window, waits for the thread
};

} // namespace desktop
