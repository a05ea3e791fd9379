/*
 * Asks for the number of games before automatic play starts and warns that the keyboard and mouse
 * will be driven. OnInitDialog sizes the warning sign, sets the count to 1 and centres the dialog
 * on the opener's rectangle. Later size changes reach PlaceIcon through the message map, so the
 * sign follows the client width. The count travels between the edit box and games in
 * DoDataExchange.
 */
#include "game/desktoplink/ui/DlgAutoStart.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "platform/ui/Controls.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WidthScale.h"
#include "platform/ui/WindowMessages.h"

namespace desktoplink {

namespace {

using ui::Ctl;

// clang-format off
const ui::DialogTemplate kAutoStartTemplate{
    339, u"エンジン対局", 240, 100, 9,
    {
        {Ctl::Icon, CDlgAutoStart::IDC_ICON, u"", 8, 8, 21, 20},
        {Ctl::Static, -1, u"対局中はキーボード・マウスが自動操作されます。", 36, 8, 196, 9},
        {Ctl::Static, -1, u"通常の手動操作は行えなくなりますのでご注意下さい。", 36, 20, 196, 9},
        {Ctl::Static, -1, u"対局数(&L)", 36, 40, 44, 9},
        {Ctl::Edit, CDlgAutoStart::IDC_GAMES, u"", 82, 38, 40, 12, ui::kNumber},
        {Ctl::Spin, CDlgAutoStart::IDC_GAMES_SPIN, u"", 122, 38, 10, 12, ui::kNone, CDlgAutoStart::IDC_GAMES},
        {Ctl::Static, -1, u"(ESCキーで中断/SPACEキーで強制着手が行えます)", 36, 58, 196, 9},
        {Ctl::DefButton, ui::IDOK, u"OK", 124, 78, 50, 14},
        {Ctl::Button, ui::IDCANCEL, u"キャンセル", 182, 78, 50, 14},
    }};
// clang-format on

// The sign is 32 units square at (11, 11), of a client 469 units wide.
constexpr double kReferenceWidth = 469.0;

} // namespace

CDlgAutoStart::CDlgAutoStart() : CDialog(&kAutoStartTemplate) {}

const ui::MessageMap* CDlgAutoStart::GetMessageMap() const {
    static const ui::MessageMap map =
        ui::MapOf<CDlgAutoStart>(CDialog::GetMessageMap()).Message(ui::WM_SIZE, &CDlgAutoStart::OnSize);
    return &map;
}

void CDlgAutoStart::PlaceIcon(int clientWidth) {
    // The square is computed from the reference position at each call, not from the icon's present
    // place, so repeated resizing adds up no rounding error.
    const ui::Rect r = ui::WidthScale(clientWidth, kReferenceWidth).Square(11, 11, 32);
    ui::CWnd* icon = GetDlgItem(IDC_ICON);
    icon->MoveWindow(r.left, r.top, r.Width(), r.Height());
    // The picture is drawn again at the sign's new size.
    Item<ui::CStaticIcon>(IDC_ICON).SetIconFilling(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

ui::LRESULT CDlgAutoStart::OnSize(ui::WPARAM, ui::LPARAM lp) {
    // The client width is the low word of the size message. The icon is looked up first because
    // such a message can come before the controls exist.
    if (GetDlgItem(IDC_ICON)) PlaceIcon(ui::LoWord(uintptr_t(lp)));
    return 0;
}

ui::BOOL CDlgAutoStart::OnInitDialog() {
    PlaceIcon(GetClientRect().Width());
    Item<ui::CSpinButtonCtrl>(IDC_GAMES_SPIN).SetRange32(0, 75535);
    // Whatever the opener stored in games is replaced here, before the base class initialises the
    // dialog.
    games = 1;
    CDialog::OnInitDialog();
    if (placement.Width() > 0 && placement.Height() > 0) {
        const ui::Rect r = GetWindowRect();
        // Half the spare room goes on each side: a 300 wide dialog on a rectangle starting at 100
        // and 800 wide lands at 100 + 500 / 2 = 350. A dialog larger than the rectangle gets a
        // negative half and sticks out on both sides.
        MoveWindow(placement.left + (placement.Width() - r.Width()) / 2,
                   placement.top + (placement.Height() - r.Height()) / 2, r.Width(), r.Height());
    }
    return ui::TRUE;
}

void CDlgAutoStart::DoDataExchange(ui::CDataExchange* pDX) {
    ui::DDX_Text(pDX, IDC_GAMES, games);
    ui::DDV_MinMaxInt(pDX, games, 1, 9999);
}

} // namespace desktoplink
