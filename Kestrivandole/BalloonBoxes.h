#pragma once
// The wait message and the talk balloon over the board, behind a small interface
// so that the main window's header does not pull in the balloon windows.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/Wnd.h"

class CDrawObj;

namespace kestrivandole {

class BalloonBoxes {
public:
    BalloonBoxes();
    ~BalloonBoxes();
    // The design's system section (22 fields) and the smooth-text option.
    void SetStyle(const int32_t* systemFields, int32_t antialias);
    void ShowWait(ui::CWnd* board, CDrawObj* picture, const std::u16string& text, int timeA, int timeB, int displayMs,
                  bool blocking);
    void HideWait();
    void ShowTalk(ui::CWnd* board, CDrawObj* picture, int x, int y, int textHeight, const std::u16string& text);
    void HideTalk();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kestrivandole
