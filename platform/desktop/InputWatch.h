#pragma once
// Holding the user's input away from the other programs while this program drives
// one of them: the keyboard is taken (every key comes here instead of going to the
// window in front) and the mouse is taken: its buttons reach no other program and
// the cursor stays where it stood when it was taken. On X11 both are grabbed by a
// connection of the watch's own, so they come back by themselves when the program
// ends; while the pointer is held, synthetic clicks and moves are taken as well, so
// the program lets go of it around its own.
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
    // Gives the keyboard and the pointer back.
    virtual ~InputWatch() = default;

    // Takes the mouse (true) or gives it back. While it is held, every move is put back
    // to where the cursor stood when it was taken (taking it again while it is held
    // keeps that place). False when another program holds the pointer.
    virtual bool BlockPointer(bool on) = 0;
    virtual bool PointerBlocked() const = 0;
    // True while the keyboard is held.
    virtual bool KeyboardHeld() const = 0;
};

} // namespace desktop
