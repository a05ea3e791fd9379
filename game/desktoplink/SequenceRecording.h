#pragma once
// Recording an input sequence in the other program: the user's clicks and keys are
// watched on the desktop (never taken away from where they go), kept while the
// target program or its popup is in front, and end with the stop key, which is
// taken away from every program while the recording runs.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "game/desktoplink/ActionRecorder.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/InputRecording.h"

namespace desktoplink {

class SequenceRecording {
public:
    using Done = std::function<void(ActionRecorder::State state, const std::vector<AutoAppAction>& actions)>;

    // Milliseconds of a steady local clock (tests pass a clock of their own).
    using Clock = std::function<int64_t()>;

    // done runs once, on the recording's thread, when the stop key ended the
    // sequence (Done) or it grew too long (Full). Null when the display cannot be
    // watched. nowMs (null: the steady clock) is read at the start and at the
    // first event, on the recording's thread.
    static std::unique_ptr<SequenceRecording> Start(const std::string& display, desktop::WindowId target, Done done,
                                                    int32_t stopKey = 0x1B, Clock nowMs = {});
    ~SequenceRecording();

private:
    SequenceRecording(std::string display, desktop::WindowId target, Done done, int32_t stopKey, Clock nowMs);
    void OnInput(const desktop::InputEvent& e);

    std::string display_;
    desktop::WindowId target_;
    Done done_;
    int32_t stopKey_;
    Clock nowMs_;
    int64_t startMs_ = 0; // on nowMs_
    std::mutex lock_;
    std::unique_ptr<desktop::Desktop> desk_; // used on the recording's thread only
    std::optional<ActionRecorder> recorder_;
    bool reported_ = false;
    std::unique_ptr<desktop::InputRecording> input_;
};

} // namespace desktoplink
