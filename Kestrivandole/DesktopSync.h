#pragma once
// The view's side of the desktop link: starting a link from the assist and engine
// commands (the players checked, the profile chosen, the main window out of the
// way and the players kept), following the link's events through the game
// driver, and giving everything back when the link ends.
#include <memory>
#include <string>

#include "game/gameplay/DesktopLinkGame.h"
#include "platform/base/OwnerLoop.h"

namespace desktoplink {
class CWndSync;
}

namespace kestrivandole {

class DocCommands;

class DesktopSync {
public:
    explicit DesktopSync(DocCommands& doc);
    ~DesktopSync();

    // mode: gameplay::LINK_ASSIST or LINK_ENGINE; name: the command's short name.
    void StartDesktopSync(int mode, const std::u16string& name);
    // What the link reports (also for tests).
    void OnSyncEvent(int code, int value, const gameplay::LinkResultInfo* info);

    bool Active() const { return link_ != nullptr; }
    desktoplink::CWndSync* Link() { return link_.get(); }

private:
    void EndOfLink();
    // The analysis of the position after moveIndex moves, handed to the link.
    void SendAnalysisToSync(int moveIndex, int flag);
    // The computer's move about to be played, handed to the link alone.
    void SendMoveToSync(int square, int value, int searchKind, int side);
    void ShowMainWindow(bool shown);

    DocCommands& doc_;
    std::unique_ptr<desktoplink::CWndSync> link_;
    int savedBlack_ = 0;
    int savedWhite_ = 0;
    // The sound and speech switches, off while the link runs.
    uint8_t savedSound_ = 1;
    uint8_t savedSpeech_ = 1;
    platform::PostQueue posts_;
};

} // namespace kestrivandole
