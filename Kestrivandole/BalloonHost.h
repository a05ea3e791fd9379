/*
 * Joins the board window to what lies around it by implementing IBoardHost: balloons go to the
 * boxes it owns, data paths come from the document, and board pictures go to the delivery server.
 * The board and the document are held by reference and must outlive this object. The commands and
 * delivery pointers start null, are not owned and are set from outside; the members that use them
 * test them at each call, so whoever sets one must clear it before its target goes away.
 */
#pragma once
// The board's balloons: the wait message over the board and the talk balloon.
#include <cstdint>
#include <string>

#include "Kestrivandole/BalloonBoxes.h"
#include "game/boardview/BoardWnd.h"
#include "game/delivery/BoardImageServer.h"
#include "game/gameplay/GameDocument.h"

namespace kestrivandole {

class DocCommands;

class BalloonHost final : public IBoardHost {
public:
    // Only stores the references; no window is shown or created from here.
    BalloonHost(CWndBoard& board, const gameplay::GameDocument& doc) : board_(board), doc_(doc) {}
    std::u16string GetDataPath(int row, int column) override { return doc_.Path(row, column); }
    void SuspendWaitMessage() override;
    void RebuildWaitMessage() override;
    void WaitMessageBoardChanged(const ui::Rect& rect, bool whole) override;
    // Not part of the board's interface, and not to be deleted by the caller: the window lives
    // inside boxes_.
    ui::CWnd* WaitWindow() { return boxes_.WaitWindow(); }
    void ShowTalkBalloon(int x, int y, const std::u16string& text, int textHeight) override;
    void HideTalkBalloon() override;
    void ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking) override;
    void HideWaitMessage() override;
    void ShowMessageChild(const std::u16string& text, const CBitmap& picture, uint32_t key) override;
    void HideMessageChild() override;
    void SuspendMessageChild() override;
    void BalloonsRelayout() override;
    void PaintBalloonsNow() override;
    void BalloonsBoardChanged(const ui::Rect& rect) override;
    void BalloonsDesign(const ThemeMess& mess, const ThemeSystem& system, int32_t smooth) override;
    void TrackBoardMenu(int submenu, int x, int y) override;
    bool GetPeerInfo(const CPlayer& player, int& kind, int& flags, int& value) override;
    // Without a delivery server the answer is simply false.
    bool ImageDeliveryRunning() override { return delivery && delivery->IsRunning(); }
    // A picture that arrives while no server is set is dropped, not kept for later.
    void UpdateBoardImage(const uint32_t* pixels, int32_t width, int32_t height) override {
        if (delivery) delivery->UpdateImage(pixels, width, height);
    }

    // A reference to the live member: the next wait message changes what it shows.
    const std::u16string& LastMessage() const { return lastMessage_; }
    BalloonBoxes& Boxes() { return boxes_; }
    // The document's commands, for the player popups of the board.
    DocCommands* commands = nullptr;
    // The board-image delivery the board's pictures go to.
    CBoardImageServer* delivery = nullptr;

private:
    CWndBoard& board_;
    const gameplay::GameDocument& doc_;
    BalloonBoxes boxes_;
    std::u16string lastMessage_;
};

} // namespace kestrivandole
