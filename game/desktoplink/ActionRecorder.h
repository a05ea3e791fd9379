#pragma once
// Turning the user's recorded input into an action sequence: button and key events
// with the window that was in front become AutoAppActions with delays, the stop key
// ends the sequence with its end marker. Only what the user did in the target
// program is kept: events made while another program was in front are dropped,
// and so are clicks on any other window (this program's panel above all).
#include <cstdint>
#include <string>
#include <vector>

#include "game/desktoplink/AppProfiles.h"

namespace desktoplink {

// One input event as the recording source saw it.
struct RecordedInput {
    bool key = false;
    int32_t message = 0;  // 513/514/516/517 buttons, 256/257/260/261 keys
    int32_t x = 0, y = 0; // mouse: cursor position on the screen
    int32_t virtualKey = 0;
    int32_t scanCode = 0;
    int64_t timeMs = 0;
    bool targetInFront = false; // the target program or one of its popups was in front
    // Mouse: the window under the cursor is the target or one of its popups (a
    // click on another window, such as this program's own panel, is not the
    // target's even while the target has the focus).
    bool pointOnTarget = false;
    std::u16string windowTitle, ownerTitle;
    ProfileRect windowRect, ownerRect;
};

class ActionRecorder {
public:
    enum class State { Recording, Done, Full };

    // startMs: when the recording began; stopKey: the virtual key that ends it.
    explicit ActionRecorder(int64_t startMs, int32_t stopKey = 0x1B, int capacity = kMaxActions)
        : startMs_(startMs), stopKey_(stopKey), capacity_(capacity) {}

    // Takes one event; returns the state after it.
    State Add(const RecordedInput& e);
    State GetState() const { return state_; }
    // The sequence once Done: the actions with delays, ended by an ACTION_END.
    const std::vector<AutoAppAction>& Actions() const { return actions_; }

private:
    void Finish();

    int64_t startMs_;
    int32_t stopKey_;
    int capacity_;
    State state_ = State::Recording;
    std::vector<AutoAppAction> actions_;
};

} // namespace desktoplink
