#include "game/desktoplink/SequenceRecording.h"

#include "game/desktoplink/ActionReplay.h"

#include <chrono>

namespace desktoplink {

std::unique_ptr<SequenceRecording> SequenceRecording::Start(const std::string& display, desktop::WindowId target,
                                                            Done done, int32_t stopKey, Clock nowMs) {
    if (!nowMs)
        nowMs = [] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
        };
    std::unique_ptr<SequenceRecording> r(
        new SequenceRecording(display, target, std::move(done), stopKey, std::move(nowMs)));
    SequenceRecording* self = r.get();
    // The stop key is the recording's own: the program in front never sees it.
    r->input_ = desktop::InputRecording::Start(
        display, [self](const desktop::InputEvent& e) { self->OnInput(e); }, KeysymOfVirtualKey(stopKey));
    if (!r->input_) return nullptr;
    return r;
}

SequenceRecording::SequenceRecording(std::string display, desktop::WindowId target, Done done, int32_t stopKey,
                                     Clock nowMs)
    : display_(std::move(display)), target_(target), done_(std::move(done)), stopKey_(stopKey),
      nowMs_(std::move(nowMs)), startMs_(nowMs_()) {}

SequenceRecording::~SequenceRecording() {
    // Stops the watching first: no event arrives once it is gone.
    input_.reset();
}

void SequenceRecording::OnInput(const desktop::InputEvent& e) {
    std::lock_guard<std::mutex> guard(lock_);
    if (reported_) return;
    if (!desk_) desk_ = desktop::Desktop::Open(display_);
    if (!desk_) return;
    RecordedInput in;
    in.key = e.key;
    if (e.key) {
        in.message = e.press ? 256 : 257;
        in.virtualKey = VirtualKeyOfKeysym(e.keysym, [this](uint32_t k) { return desk_->KeyUnshifted(k); });
        in.scanCode = e.keycode;
    } else {
        const bool right = e.button == 3;
        if (e.button != 1 && !right) return;
        in.message = right ? (e.press ? 516 : 517) : (e.press ? 513 : 514);
    }
    in.x = e.x;
    in.y = e.y;
    in.timeMs = e.timeMs;
    const desktop::WindowId front = desk_->ActiveWindow();
    const desktop::WindowId owner = front ? desk_->TransientFor(front) : 0;
    in.targetInFront = front && (front == target_ || owner == target_);
    if (!e.key) {
        const desktop::WindowId under = desk_->WindowAt(e.x, e.y);
        in.pointOnTarget = under && (under == target_ || desk_->TransientFor(under) == target_);
    }
    if (front) {
        in.windowTitle = desk_->Title(front);
        in.ownerTitle = desk_->Title(owner ? owner : front);
        desktop::ScreenRect r;
        if (desk_->WindowRect(front, r)) in.windowRect = {r.left, r.top, r.right, r.bottom};
        if (desk_->WindowRect(owner ? owner : front, r)) in.ownerRect = {r.left, r.top, r.right, r.bottom};
    }
    // The sequence's clock starts with the recording, so that the first action (or
    // the end of an empty recording) waits as long as the user did. The server's
    // time stamps have no reference of their own: the start is placed on them by
    // how long before the first event it was.
    if (!recorder_) recorder_.emplace(static_cast<int64_t>(e.timeMs) - (nowMs_() - startMs_), stopKey_);
    const ActionRecorder::State state = recorder_->Add(in);
    if (state != ActionRecorder::State::Recording) {
        reported_ = true;
        if (done_) done_(state, recorder_->Actions());
    }
}

} // namespace desktoplink
