#pragma once
// Watching the user's button and key events on an X11 display, whichever program
// they go to (the RECORD extension). Events are seen, and taken away from their
// program only for the one key the caller keeps for itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace desktop {

struct InputEvent {
    bool key = false;
    bool press = false;
    int button = 0;      // 1 left, 2 middle, 3 right (buttons)
    uint32_t keysym = 0; // keys: the unshifted keysym
    int keycode = 0;
    int x = 0, y = 0;    // the pointer on the screen
    uint32_t timeMs = 0; // the server's time stamp
};

class InputRecording {
public:
    // Starts seeing display's button and key events (every program's, synthetic ones
    // included); sink runs on the recording's own thread. With keptKeysym (non-zero)
    // that key, with any modifiers, is still seen but reaches no program while the
    // recording runs. Null when the display or its RECORD extension is not there.
    static std::unique_ptr<InputRecording> Start(const std::string& display,
                                                 std::function<void(const InputEvent&)> sink, uint32_t keptKeysym = 0);
    virtual ~InputRecording() = default; // stops and waits for the thread
};

} // namespace desktop
