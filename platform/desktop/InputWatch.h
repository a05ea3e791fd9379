#pragma once
// Holding the user's input away from the other programs while this program drives
// one of them: the keyboard is taken (every key comes here instead of going to the
// window in front) and the physical pointing devices are switched off, while the
// synthetic input of this program still passes. On X11 the keyboard is grabbed and
// the pointer devices other than the XTEST one are disabled (XInput2).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

class InputWatch {
public:
    // keysym (the unshifted X keysym) and press; runs on the watch's own thread.
    using KeySink = std::function<void(uint32_t keysym, bool press)>;

    // Takes display's keyboard for sink (empty: $DISPLAY). Null when the display
    // cannot be reached. The keyboard is taken as soon as no other program holds it.
    static std::unique_ptr<InputWatch> Start(const std::string& display, KeySink sink);
    // Gives the keyboard back and switches the pointer devices on again.
    virtual ~InputWatch() = default;

    // Switches the physical pointer devices off (true) or back on. False when the
    // server has no XInput2 to do it with.
    virtual bool BlockPointer(bool on) = 0;
    virtual bool PointerBlocked() const = 0;
    // True while the keyboard is held.
    virtual bool KeyboardHeld() const = 0;
};

} // namespace desktop
