#include "game/desktoplink/ActionRecorder.h"

namespace desktoplink {

ActionRecorder::State ActionRecorder::Add(const RecordedInput& e) {
    if (state_ != State::Recording) return state_;
    const bool keyDown = e.key && (e.message == 256 || e.message == 260);
    // The stop key ends the recording wherever it was pressed.
    if (keyDown && e.virtualKey == stopKey_) {
        AutoAppAction end;
        end.kind = ACTION_END;
        end.message = e.message;
        end.delay = static_cast<int32_t>(e.timeMs);
        end.x = e.virtualKey;
        actions_.push_back(end);
        Finish();
        return state_;
    }
    if (!e.targetInFront) return state_;
    AutoAppAction a;
    a.delay = static_cast<int32_t>(e.timeMs); // absolute until the end
    a.message = e.message;
    a.windowTitle = e.windowTitle.substr(0, 127);
    a.ownerTitle = e.ownerTitle.substr(0, 127);
    a.windowRect = e.windowRect;
    a.ownerRect = e.ownerRect;
    if (e.key) {
        if (e.message != 256 && e.message != 257 && e.message != 260 && e.message != 261) return state_;
        a.kind = ACTION_KEY;
        a.matchFlags = MATCH_OWNER_CAPTION;
        a.x = e.virtualKey;
        a.y = e.scanCode;
    } else {
        if (e.message != 513 && e.message != 514 && e.message != 516 && e.message != 517) return state_;
        if (!e.pointOnTarget) return state_;
        a.kind = ACTION_MOUSE;
        a.matchFlags = MATCH_SIZE | MATCH_OWNER_CAPTION;
        a.x = e.x - e.windowRect.left;
        a.y = e.y - e.windowRect.top;
    }
    actions_.push_back(a);
    if (static_cast<int>(actions_.size()) >= capacity_) {
        state_ = State::Full;
        actions_.clear();
    }
    return state_;
}

void ActionRecorder::Finish() {
    // Times become delays: each action waits for the time since the one before it,
    // the first for the time since the recording began.
    for (size_t i = actions_.size(); i-- > 1;) actions_[i].delay -= actions_[i - 1].delay;
    actions_[0].delay = static_cast<int32_t>(actions_[0].delay - startMs_);
    state_ = State::Done;
}

} // namespace desktoplink
