#pragma once
// The integer vocabulary the windows and dialogs of the programs are written in:
// message numbers, command and notification codes, dialog results and message-box
// types. The values are the ones the programs store and compare, so they stay fixed.
#include <cstdint>

namespace ui {

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = uint32_t; // 0 is no window; handles are never reused within a run
using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_APP = 0x8000;

// Dialog results and the standard button ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message-box types and icons.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;

// Control notification codes (the code part of a command or notification).
constexpr int BN_CLICKED = 0;
constexpr int EN_SETFOCUS = 0x100;
constexpr int EN_KILLFOCUS = 0x200;
constexpr int EN_CHANGE = 0x300;
constexpr int CBN_SELCHANGE = 1;
constexpr int LBN_SELCHANGE = 1;
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int NM_RCLICK = -5;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_COLUMNCLICK = -108;
constexpr int LVN_ENDLABELEDIT = -176;
constexpr int TVN_SELCHANGED = -402;
constexpr int TVN_ITEMEXPANDED = -455;
constexpr int TVN_ENDLABELEDIT = -459;
constexpr int UDN_DELTAPOS = -722;
constexpr int NM_RELEASEDCAPTURE = -16; // slider moved by the user
constexpr int TCN_SELCHANGE = -551;

// What a notification carries besides its code and control id.
struct NmHdr {
    int idFrom = 0;
    int code = 0;
    int item = -1;                  // list row, tab index
    int column = -1;                // list column (column click)
    int delta = 0;                  // up-down step
    const char16_t* text = nullptr; // edited label, null when the edit was cancelled
    void* treeItem = nullptr;       // tree notifications: the item
    LRESULT result = 0;             // what the handler answers (label edit: nonzero accepts)
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

} // namespace ui
