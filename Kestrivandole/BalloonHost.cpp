/*
 * Carries out the board's requests for balloons, menus and network peer details. Balloon calls go
 * on to boxes_, with the board and its canvas added wherever something is shown. Menus and peer
 * details go through the commands pointer; while that is null, no menu opens and no peer is found.
 */
#include "Kestrivandole/BalloonHost.h"

#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"

namespace kestrivandole {

void BalloonHost::ShowTalkBalloon(int x, int y, const std::u16string& text, int textHeight) {
    boxes_.ShowTalk(&board_, &board_.Canvas(), x, y, textHeight, text);
}

void BalloonHost::HideTalkBalloon() { boxes_.HideTalk(); }

void BalloonHost::ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking) {
    // Hiding the message does not clear this copy, so LastMessage still gives the text afterwards.
    lastMessage_ = text;
    boxes_.ShowWait(&board_, &board_.Canvas(), text, timeA, timeB, displayMs, blocking);
}

void BalloonHost::HideWaitMessage() { boxes_.HideWait(); }

void BalloonHost::SuspendWaitMessage() { boxes_.SuspendWait(); }

void BalloonHost::RebuildWaitMessage() { boxes_.RebuildWait(); }

void BalloonHost::WaitMessageBoardChanged(const ui::Rect& rect, bool whole) { boxes_.WaitBoardChanged(rect, whole); }

void BalloonHost::TrackBoardMenu(int submenu, int x, int y) {
    // Pop-ups 0 to 2 (over a square, elsewhere on the board, over the status area) are the frame's.
    if (commands && submenu <= 2)
        commands->App().Frame().TrackContextMenu(submenu, x, y);
    else if (commands)
        TrackPlayerPopup(*commands, submenu, x, y);
}

// The three outputs are written only on success, so the caller must look at the result before
// using them. Only the low byte of the flags is passed on: 0x1F3 would arrive as 0xF3.
bool BalloonHost::GetPeerInfo(const CPlayer& player, int& kind, int& flags, int& value) {
    NetPeerInfo peer;
    if (!commands || !NetPlayerPeer(*commands, player, peer)) return false;
    kind = peer.kind;
    flags = peer.flags & 0xFF;
    value = static_cast<int>(peer.address);
    return true;
}

void BalloonHost::ShowMessageChild(const std::u16string& text, const CBitmap& picture, uint32_t key) {
    boxes_.ShowMessage(&board_, &board_.Canvas(), text, picture, key);
}

void BalloonHost::HideMessageChild() { boxes_.HideMessage(); }

void BalloonHost::SuspendMessageChild() { boxes_.SuspendMessage(); }

void BalloonHost::BalloonsRelayout() { boxes_.Relayout(); }

void BalloonHost::PaintBalloonsNow() { boxes_.PaintNow(); }

// The rectangle is not used: the windows are refreshed wherever the change was, unlike the wait
// message, which compares it with its own place.
void BalloonHost::BalloonsBoardChanged(const ui::Rect&) { boxes_.BoardChanged(); }

// The system section styles the wait message, the message section the other two windows; the
// smooth-text option goes to both.
void BalloonHost::BalloonsDesign(const ThemeMess& mess, const ThemeSystem& system, int32_t smooth) {
    boxes_.SetStyle(system.data(), smooth);
    boxes_.SetMessStyle(mess.data(), smooth);
}

} // namespace kestrivandole
