#pragma once
// The main frame as the game driver sees it: the status text, the message boxes
// and the busy state.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/gameplay/GameplayInterfaces.h"
#include "platform/ui/Clipboard.h"

namespace kestrivandole {

class MainFrame;
class MainView;

class FrameAdapter final : public gameplay::IGameFrame {
public:
    FrameAdapter(MainFrame& frame, MainView& view) : frame_(frame), view_(view) {}
    void SetStatusText(std::u16string_view text) override;
    gameplay::BoxAnswer AskYesNo(std::u16string_view caption, std::u16string_view text,
                                 gameplay::BoxStyle style) override;
    void ShowWarning(std::u16string_view caption, std::u16string_view text) override;
    void ShowInformation(std::u16string_view caption, std::u16string_view text) override;
    bool ConfirmInformation(std::u16string_view caption, std::u16string_view text) override;
    int ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view second) override;
    bool AskEditPassword(std::u16string& password) override;
    // Busy mode of the view (cursor, windows) with the menus grayed.
    void SetBusy(bool on) override;
    void SetCursorMode(bool busy, bool boardOnly) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    gameplay::EventSoundWait RaiseEvent(gameplay::GameEvent event, int value,
                                        std::function<void()> soundEnded) override {
        return onEvent ? onEvent(event, value, std::move(soundEnded)) : gameplay::EventSoundWait{};
    }
    // Where sound and speech events go (the program's event sounds).
    std::function<gameplay::EventSoundWait(gameplay::GameEvent, int, std::function<void()>)> onEvent;
    bool IsSpeaking() const override { return speaking && speaking(); }
    void RestoreMainWindow() override;
    // Whether the program's speech is still speaking.
    std::function<bool()> speaking;

    const std::u16string& StatusText() const { return status_; }
    bool Busy() const { return busy_; }
    // Told every status text as it is set (tests that follow a job's progress).
    std::function<void(std::u16string_view)> onStatus;

private:
    MainFrame& frame_;
    MainView& view_;
    std::u16string status_;
    bool busy_ = false;
    std::vector<std::unique_ptr<ui::CWaitCursor>> waitCursors_;
};

} // namespace kestrivandole
