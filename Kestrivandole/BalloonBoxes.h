#pragma once
// The wait message, the message window and the talk balloon over the board,
// behind a small interface so that the main window's header does not pull in the
// balloon windows.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"

class CBitmap;
class CDrawObj;
class CWndChildMess;
class CWndTalkMess;

namespace kestrivandole {

class BalloonBoxes {
public:
    BalloonBoxes();
    ~BalloonBoxes();
    // The design's system section (22 fields) and the smooth-text option.
    void SetStyle(const int32_t* systemFields, int32_t antialias);
    // The design's message section (12 fields): fields 0, 1, 2, 6, 7 and 8 style the
    // message window, 3, 4, 5, 9, 10 and 11 the talk balloon.
    void SetMessStyle(const int32_t* messFields, int32_t antialias);
    void ShowWait(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int timeA, int timeB, int displayMs,
                  bool blocking);
    void HideWait();
    // An open wait message hidden while the board is resized, laid out again at
    // the board's new size, and taking the board's picture under it again after a
    // change there (whole: the whole board changed).
    void SuspendWait();
    void RebuildWait();
    void WaitBoardChanged(const ui::Rect& rect, bool whole);
    // The wait message's window (for the program's tests).
    ui::CWnd* WaitWindow();
    void ShowTalk(ui::CWnd* board, CDrawObj* picture, int x, int y, int textHeight, const std::u16string& text);
    void HideTalk();
    // The speaker's face and one line of text in the middle of the board.
    void ShowMessage(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, const CBitmap& face, uint32_t key);
    void HideMessage();
    // Hidden while the board is resized; Relayout brings a shown message back.
    void SuspendMessage();
    // The board has a new size: a shown message comes back at it.
    void Relayout();
    // The board's picture changed.
    void BoardChanged();
    // The shown talk balloon and message window are painted on the screen at once.
    void PaintNow();

    // The windows themselves (null before their first showing).
    CWndChildMess* Message();
    CWndTalkMess* Talk();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrivandole
