#pragma once
// Replaying a recorded input sequence into the other program: each action waits
// for its delay, then for the right window to be in front, and is sent as
// synthetic input relative to that window. Input goes only to the target program:
// an action is sent only while the target window or one of its own popups is in
// front, whatever the recording asked for, and a click only at a point inside that
// window where no other window lies over it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "game/desktoplink/AppProfiles.h"
#include "platform/desktop/Desktop.h"

namespace desktoplink {

struct ReplayOptions {
    int tries = 20;                              // looks at the window in front before giving up
    unsigned tryMs = 100;                        // between two looks, and the unit of an action's delay
    const std::atomic<int>* abortFlag = nullptr; // nonzero ends the replay (result 0)
};

// 0 when the sequence ran to its end (or was aborted), -1 when the expected window
// did not come to the front in time or a click would have landed outside it (nothing
// more is sent). The cursor is put back
// where it was at the end of a complete run.
int PlayActions(desktop::Desktop& desk, desktop::WindowId target, const std::vector<AutoAppAction>& actions,
                const ReplayOptions& options = {});

// The keysym of a recorded virtual-key code (0 when there is none), and back.
// The punctuation keys read as a US layout places them; a Japanese layout's keys
// record as the same codes: on a layout that unshifted (as below) tells is a
// Japanese one, a keysym is read as that layout places it first (its ; key is
// not the US one).
uint32_t KeysymOfVirtualKey(int32_t vk);
int32_t VirtualKeyOfKeysym(uint32_t keysym, const std::function<bool(uint32_t)>& unshifted = nullptr);
// The keysym a replay types for vk on the layout in use, which unshifted(keysym)
// tells about: whether a key gives keysym without a modifier.
uint32_t ReplayKeysym(int32_t vk, const std::function<bool(uint32_t)>& unshifted);

} // namespace desktoplink
