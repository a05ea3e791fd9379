/*
 * Runs the dialog that edits a NetComputerChoice. Opening it fills the player list with icons and
 * the five answer lists from the choice, and a change of size rebuilds the player list with icons
 * of the new size. The values travel as item data, so the order and wording of the items can
 * change without touching the stored settings. Only OK writes the lists back into the choice,
 * which the caller reads afterwards.
 */
#include "game/netplay/ui/DlgConnectComp.h"

#include <utility>

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include "game/netplay/ui/DlgNetwork.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace netplayui {

namespace {

// clang-format off
const DialogTemplate kConnectCompTemplate{
    326, u"コンピュータ接続設定", 240, 142, 9,
    {
        {Ctl::Static, -1, u"接続プレイヤー(&P)", 8, 10, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_PLAYER, u"", 104, 8, 128, 14},
        {Ctl::Static, -1, u"対局申し込みの許可(&G)", 8, 28, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_GAMES, u"", 104, 26, 128, 14},
        {Ctl::Static, -1, u"「待った」の許可(&U)", 8, 46, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_UNDO, u"", 104, 44, 128, 14},
        {Ctl::Static, -1, u"「交代」の許可(&C)", 8, 64, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_TURN, u"", 104, 62, 128, 14},
        {Ctl::Static, -1, u"再戦申し込みの許可(&R)", 8, 82, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_REMATCH, u"", 104, 80, 128, 14},
        {Ctl::Static, -1, u"対局の強制終了(&M)", 8, 100, 90, 9},
        {Ctl::DropList, CDlgConnectComp::IDC_FORCED_END, u"", 104, 98, 128, 14},
        {Ctl::DefButton, IDOK, u"OK", 124, 122, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 182, 122, 50, 14},
    }};
// clang-format on

using Items = std::vector<std::pair<const char16_t*, int>>;

// The second member is the stored policy value, not the position in the list. Only game requests
// offer 2.
const Items kGameItems = {{u"手動で回答", -1}, {u"全て許可", 1}, {u"標準対局を許可", 2}, {u"全て拒否", 0}};
const Items kAnswerItems = {{u"手動で回答", -1}, {u"全て許可", 1}, {u"全て拒否", 0}};
// The values are seconds: the five-minute item stores 300.
const Items kForcedEndItems = {{u"なし", -1},
                               {u"１分待ち発生時", 60},
                               {u"５分待ち発生時", 300},
                               {u"１０分待ち発生時", 600},
                               {u"３０分待ち発生時", 1800}};

// Empties the list first, then selects the item whose data equals the value: 300 in the forced end
// list selects index 2.
void Fill(CComboBox& combo, const Items& items, int value) {
    combo.ResetContent();
    int selected = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        combo.AddString(items[i].first);
        combo.SetItemData(static_cast<int>(i), items[i].second);
        if (items[i].second == value) selected = static_cast<int>(i);
    }
    // A value that matches no item leaves the list without selection.
    combo.SetCurSel(selected);
}

// Packs the colour as 0xRRGGBB, red in the high byte, so pure red gives 0xFF0000.
uint32_t WindowBackground() {
    const QColor c = QApplication::palette().color(QPalette::Base);
    return static_cast<uint32_t>(c.red()) << 16 | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue());
}

// No selection reads as -1, the same value as the first item of each answer list. A stored value
// that matched no item therefore comes back as -1 after OK.
int Selected(const CComboBox& combo) {
    const int i = combo.GetCurSel();
    return i < 0 ? -1 : static_cast<int>(combo.GetItemData(i));
}

} // namespace

CDlgConnectComp::CDlgConnectComp(std::vector<std::u16string> players, const NetComputerChoice& c,
                                 std::u16string caption, std::vector<PlayerPicture> pictures)
    : CDialog(&kConnectCompTemplate), choice(c), players_(std::move(players)), pictures_(std::move(pictures)),
      caption_(std::move(caption)) {}

ui::BOOL CDlgConnectComp::OnInitDialog() {
    // Stays false while the lists are being filled, so that a size message arriving meanwhile does
    // not rebuild the player list.
    initialised_ = false;
    SetWindowText(caption_);
    int selected = 0;
    // With the handles A, B, A and the choice A, index 2 is selected; a handle that is not in the
    // list leaves index 0.
    for (size_t i = 0; i < players_.size(); ++i)
        // The last player of that handle comes up.
        if (players_[i] == choice.player) selected = static_cast<int>(i);
    // A client width of 612 gives icons of 612 * 16 / 306 = 32 pixels. Multiplying first matters
    // in whole numbers: at width 305 the result is 15, while dividing first would give 0.
    FillPlayers(GetClientRect().Width() * kIconUnits / kLayoutUnits, selected);
    Fill(Item<CComboBox>(IDC_GAMES), kGameItems, choice.gameRequests);
    Fill(Item<CComboBox>(IDC_UNDO), kAnswerItems, choice.undo);
    Fill(Item<CComboBox>(IDC_TURN), kAnswerItems, choice.turnChange);
    Fill(Item<CComboBox>(IDC_REMATCH), kAnswerItems, choice.rematch);
    Fill(Item<CComboBox>(IDC_FORCED_END), kForcedEndItems, choice.forcedEnd);
    const ui::BOOL focus = CDialog::OnInitDialog();
    initialised_ = true;
    return focus;
}

const MessageMap* CDlgConnectComp::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgConnectComp>(CDialog::GetMessageMap()).Message(WM_SIZE, &CDlgConnectComp::OnSize);
    return &map;
}

void CDlgConnectComp::FillPlayers(int side, int select) {
    auto& list = Item<CComboBox>(IDC_PLAYER);
    // Each player's first picture as its icon, its key colour shown as the
    // window's background.
    const uint32_t background = WindowBackground();
    const PlayerPicture none;
    std::vector<QIcon> icons;
    // Makes one icon for each player even where pictures_ is shorter, so that icons, list items
    // and players_ share one index. OnOK relies on this when it turns the selection back into a
    // handle.
    for (size_t i = 0; i < players_.size(); ++i)
        icons.emplace_back(
            QPixmap::fromImage(MemberIconImage(i < pictures_.size() ? pictures_[i] : none, background, side)));
    list.ResetContent();
    list.SetImageList(std::move(icons), side);
    for (size_t i = 0; i < players_.size(); ++i) list.InsertItem(static_cast<int>(i), players_[i], static_cast<int>(i));
    // An empty player list gets no selection, whatever index was asked for.
    list.SetCurSel(players_.empty() ? -1 : select);
}

// The icons keep to their share of the client width; the chosen player stays chosen.
LRESULT CDlgConnectComp::OnSize(WPARAM, LPARAM lp) {
    // Nothing before the list is filled or after the controls are gone.
    if (!initialised_ || !GetDlgItem(IDC_PLAYER)) return 0;
    // The low word of lp is the new client width. The current selection is read as an argument,
    // before FillPlayers empties the list and loses it.
    FillPlayers(LoWord(uintptr_t(lp)) * kIconUnits / kLayoutUnits, Item<CComboBox>(IDC_PLAYER).GetCurSel());
    return 0;
}

// Copies the controls into choice before the base class ends the dialog. Cancelling does not come
// through here, so choice then keeps the values it was opened with.
void CDlgConnectComp::OnOK() {
    const int player = Item<CComboBox>(IDC_PLAYER).GetCurSel();
    // Without a computer player the previous choice is kept.
    if (player >= 0 && static_cast<size_t>(player) < players_.size()) {
        choice.player = players_[static_cast<size_t>(player)];
        choice.playerIndex = player;
    }
    choice.gameRequests = Selected(Item<CComboBox>(IDC_GAMES));
    choice.undo = Selected(Item<CComboBox>(IDC_UNDO));
    choice.turnChange = Selected(Item<CComboBox>(IDC_TURN));
    choice.rematch = Selected(Item<CComboBox>(IDC_REMATCH));
    choice.forcedEnd = Selected(Item<CComboBox>(IDC_FORCED_END));
    CDialog::OnOK();
}

} // namespace netplayui
