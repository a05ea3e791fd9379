/*
 * Lets the user edit connection groups: their destinations, access lists, community and user
 * details, pictures and sending limits. CDlgSetupCon works directly on the ConnectionSettings it
 * is given and opens the smaller dialogs for a destination, a new group, the access lists and a
 * picture. ShowGroup carries the current group into the dialog's fields and on into the controls;
 * each edit comes back through DoDataExchange and TakeValues into the group at once, before OK.
 * While controls are filled by code, ready_ must be false so that their notifications are not
 * taken for edits. Nothing here undoes changes on cancel, so a caller who wants that must pass a
 * copy.
 */
#include "game/netplay/ui/DlgSetupCon.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QPalette>

#include "game/document/DataPaths.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/PixelBuffer32.h"
#include "platform/ui/Controls.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/WindowMessages.h"

using namespace ui;

namespace netplayui {

const char16_t* const kInvalidInputText = u"入力値に問題があります。再入力して下さい。";

namespace {

// clang-format off
const DialogTemplate kAddAcceptTemplate{
    342, u"", 220, 100, 9,
    {
        {Ctl::Static, CDlgAddAccept::IDC_PROMPT, u"", 8, 8, 204, 9},
        {Ctl::Static, -1, u"タイプ(&T)", 8, 26, 50, 9},
        {Ctl::DropList, CDlgAddAccept::IDC_TYPE, u"", 62, 24, 100, 14},
        {Ctl::Static, -1, u"パラメータ(&P)", 8, 46, 50, 9},
        {Ctl::Static, CDlgAddAccept::IDC_EXAMPLE, u"", 62, 46, 150, 9},
        {Ctl::Edit, CDlgAddAccept::IDC_PARAMETER, u"", 8, 58, 204, 12},
        {Ctl::DefButton, IDOK, u"OK", 104, 80, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 162, 80, 50, 14},
    }};

const DialogTemplate kAcceptListTemplate{
    341, u"アクセス制限設定", 260, 170, 9,
    {
        {Ctl::Radio, CDlgAcceptList::IDC_ALLOW, u"許可リスト(&A)", 8, 8, 70, 10, kGroupStart},
        {Ctl::Radio, CDlgAcceptList::IDC_DENY, u"禁止リスト(&F)", 84, 8, 70, 10},
        {Ctl::ListView, CDlgAcceptList::IDC_LIST, u"", 8, 22, 190, 120, kSingleSel | kGroupStart},
        {Ctl::Button, CDlgAcceptList::IDC_ADD, u"追加(&I)", 204, 22, 50, 14},
        {Ctl::Button, CDlgAcceptList::IDC_CHANGE, u"変更(&M)", 204, 40, 50, 14},
        {Ctl::Button, CDlgAcceptList::IDC_DELETE, u"削除(&D)", 204, 58, 50, 14},
        {Ctl::DefButton, IDOK, u"OK", 146, 150, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 204, 150, 50, 14},
    }};

const DialogTemplate kConAddrTemplate{
    259, u"宛先の追加", 220, 110, 9,
    {
        {Ctl::Static, -1, u"アドレス(&T)", 8, 10, 60, 9},
        {Ctl::Edit, CDlgConAddr::IDC_ADDRESS, u"", 72, 8, 140, 12},
        {Ctl::Static, -1, u"UDPポート(&U)", 8, 28, 60, 9},
        {Ctl::Edit, CDlgConAddr::IDC_PORT, u"", 72, 26, 50, 12, kNumber},
        {Ctl::Static, -1, u"パスワード(&P)", 8, 46, 60, 9},
        {Ctl::Edit, CDlgConAddr::IDC_PASSWORD, u"", 72, 44, 140, 12, kPassword},
        {Ctl::Static, -1, u"メモ(&M)", 8, 64, 60, 9},
        {Ctl::Edit, CDlgConAddr::IDC_MEMO, u"", 72, 62, 140, 12},
        {Ctl::DefButton, IDOK, u"OK", 104, 88, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 162, 88, 50, 14},
    }};

const DialogTemplate kConGroupTemplate{
    260, u"新規接続先グループ", 220, 96, 9,
    {
        {Ctl::Static, -1, u"名称(&N)", 8, 10, 50, 9},
        {Ctl::Edit, CDlgConGroup::IDC_NAME, u"", 62, 8, 150, 12},
        {Ctl::Check, CDlgConGroup::IDC_COPY, u"既存グループからコピーする(C)", 8, 28, 200, 10},
        {Ctl::Static, -1, u"既存グループ(&F)", 8, 46, 60, 9},
        {Ctl::DropList, CDlgConGroup::IDC_SOURCE, u"", 72, 44, 140, 14},
        {Ctl::DefButton, IDOK, u"OK", 104, 74, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 162, 74, 50, 14},
    }};

const DialogTemplate kSetupConTemplate{
    176, u"接続先グループ", 439, 300, 9,
    {
        {Ctl::Static, -1, u"接続先グループ(&G)", 8, 8, 70, 9},
        {Ctl::DropList, CDlgSetupCon::IDC_GROUP, u"", 82, 6, 230, 14},
        {Ctl::Button, CDlgSetupCon::IDC_NEW_GROUP, u"新規(&N)", 318, 5, 54, 14},
        {Ctl::Button, CDlgSetupCon::IDC_DELETE_GROUP, u"削除(&K)", 378, 5, 54, 14},
        {Ctl::Group, 2318, u"接続先(&D)", 6, 24, 427, 100},
        {Ctl::ListView, CDlgSetupCon::IDC_DESTINATIONS, u"", 12, 36, 356, 82, kSingleSel},
        {Ctl::Button, CDlgSetupCon::IDC_ADD_DESTINATION, u"追加(&1)", 374, 36, 54, 14},
        {Ctl::Button, CDlgSetupCon::IDC_CHANGE_DESTINATION, u"変更(&2)", 374, 54, 54, 14},
        {Ctl::Button, CDlgSetupCon::IDC_DELETE_DESTINATION, u"削除(&3)", 374, 72, 54, 14},
        {Ctl::Check, CDlgSetupCon::IDC_RESTRICT, u"アクセス制限を設定(&L)", 8, 132, 120, 10},
        {Ctl::Button, CDlgSetupCon::IDC_EDIT_LISTS, u"編集(&E)", 132, 130, 50, 14},
        {Ctl::Static, -1, u"コミュニティ(&C)", 8, 152, 70, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_COMMUNITY, u"", 82, 150, 130, 12},
        {Ctl::Static, -1, u"ハンドル(&H)", 8, 168, 70, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_HANDLE, u"", 82, 166, 130, 12},
        {Ctl::Static, -1, u"プロフィール(&R)", 8, 184, 70, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_PROFILE, u"", 82, 182, 284, 12},
        {Ctl::Static, -1, u"画像(&I)", 222, 152, 30, 9},
        {Ctl::DropList, CDlgSetupCon::IDC_PICTURE_SLOT, u"", 254, 150, 60, 14},
        {Ctl::Button, CDlgSetupCon::IDC_CHANGE_PICTURE, u"変更(&X)", 318, 149, 48, 14},
        {Ctl::Custom, CDlgSetupCon::IDC_PICTURE_PREVIEW, u"", 369, 130, 64, 70},
        {Ctl::Check, CDlgSetupCon::IDC_PICTURES, u"ビットマップ転送(&S)", 8, 204, 120, 10},
        {Ctl::Check, CDlgSetupCon::IDC_ACCEPT_GAMES, u"対局申込みの受付(&W)", 132, 204, 120, 10},
        {Ctl::Check, CDlgSetupCon::IDC_ALLOW_WATCH, u"対局観戦の許可(&V)", 256, 204, 120, 10},
        {Ctl::Static, -1, u"UDPポート(&U)", 8, 224, 60, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_PORT, u"", 72, 222, 50, 12, kNumber},
        {Ctl::Static, -1, u"送信タイムアウト(&T)", 132, 224, 76, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_TIMEOUT, u"", 210, 222, 36, 12, kNumber},
        {Ctl::Spin, CDlgSetupCon::IDC_TIMEOUT_SPIN, u"", 246, 222, 10, 12, kNone, CDlgSetupCon::IDC_TIMEOUT},
        {Ctl::Static, -1, u"秒", 260, 224, 14, 9},
        {Ctl::Static, -1, u"送信リトライ(&Y)", 280, 224, 64, 9},
        {Ctl::Edit, CDlgSetupCon::IDC_RETRIES, u"", 346, 222, 36, 12, kNumber},
        {Ctl::Spin, CDlgSetupCon::IDC_RETRIES_SPIN, u"", 382, 222, 10, 12, kNone, CDlgSetupCon::IDC_RETRIES},
        {Ctl::Static, -1, u"回", 396, 224, 14, 9},
        {Ctl::Static, CDlgSetupCon::IDC_NOTE,
         u"ハンドルとコミュニティは相手を選ぶための名前で、認証ではありません。\n"
         u"接続要求はパスワードなしで受け付けます。", 8, 242, 424, 20},
        {Ctl::DefButton, IDOK, u"OK", 320, 278, 54, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 380, 278, 54, 14},
    }};
// clang-format on

struct TypeInfo {
    int32_t type;
    const char16_t* name;
    // Shown behind the "例) " prefix beside the parameter edit; empty for a type that takes no
    // parameter.
    const char16_t* example;
};

// The one place that gives a rule type its texts. Community is named here although the lists
// dialog does not offer it, so a stored rule of that type still shows its name in the list.
const TypeInfo kTypes[] = {
    {ACCESS_IP_ADDRESS, u"ＩＰアドレス", u"192.168.1.1"},
    {ACCESS_NETWORK, u"ネットワーク", u"192.168.1.0/255.255.255.0"},
    {ACCESS_COMMUNITY, u"コミュニティ", u"public"},
    {ACCESS_HANDLE, u"ハンドル", u"guest"},
    {ACCESS_ALL, u"全て", u""},
};

// Null for a type outside the table; both callers test for it.
const TypeInfo* FindType(int32_t type) {
    for (const TypeInfo& t : kTypes)
        if (t.type == type) return &t;
    return nullptr;
}

std::u16string SetupConDecimal(int n) {
    std::u16string out;
    // Widening char by char is enough, since std::to_string of an int gives nothing but ASCII
    // digits and a minus sign.
    for (char c : std::to_string(n)) out += static_cast<char16_t>(c);
    return out;
}

// Reports without saying which check refused the input. The callers return right after it, so
// their dialog stays open with what was typed.
void ShowInvalid(CWnd* owner) {
    CMyMessageBox box;
    box.Show(u"Kestrivandole", owner, MsgIcon::Information, kInvalidInputText, MB_OK);
}

bool AskYesNoDefaultNo(CWnd* owner, std::u16string_view text) {
    CMyMessageBox box;
    // The second button, No, is the default, so Enter pressed by habit deletes nothing. A box
    // closed in another way than by Yes counts as No as well.
    return box.Show(u"Kestrivandole", owner, MsgIcon::Question, text, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

} // namespace

std::u16string GetAccessRuleTypeName(int32_t type) {
    const TypeInfo* t = FindType(type);
    // An unknown type gives an empty name, so its row still appears in the list, with the type
    // column blank.
    return t ? t->name : u"";
}

std::u16string AccessRuleParameter(const AccessRule& rule) {
    // The text ends at the first zero unit or after 63 units, whichever comes first, so a field
    // filled to the brim is still read within its bounds.
    return std::u16string(rule.parameter, std::find(rule.parameter, rule.parameter + 63, u'\0'));
}

AccessRule MakeAccessRule(int32_t type, std::u16string_view parameter) {
    AccessRule r;
    r.type = type;
    // Longer text is cut: of 70 units the first 63 are stored. The copy writes no terminator
    // itself; the units behind the text stay as a default AccessRule has them.
    const size_t n = std::min<size_t>(parameter.size(), 63);
    std::copy_n(parameter.begin(), n, r.parameter);
    return r;
}

// ---------------------------------------------------------------- one list entry

CDlgAddAccept::CDlgAddAccept() : CDialog(&kAddAcceptTemplate) {}

// The order matters: the type list is filled and its selection set before ShowTypeState reads the
// selection. The caller must have set caption, prompt, offered, type and parameter before the
// dialog opens.
ui::BOOL CDlgAddAccept::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(caption);
    auto& combo = Item<CComboBox>(IDC_TYPE);
    combo.ResetContent();
    int selected = 0;
    for (size_t i = 0; i < offered.size(); ++i) {
        combo.AddString(GetAccessRuleTypeName(offered[i]));
        // Combo positions equal positions in offered. A type that is not offered, such as the 0
        // OnAdd passes when no offered type has that value, leaves the first choice selected.
        if (offered[i] == type) selected = static_cast<int>(i);
    }
    combo.SetCurSel(offered.empty() ? -1 : selected);
    // The same 63 that DoDataExchange checks and MakeAccessRule cuts at; change the three
    // together.
    Item<CEdit>(IDC_PARAMETER).SetLimitText(63);
    ShowTypeState();
    UpdateData(false);
    GotoDlgCtrl(IDC_TYPE);
    // FALSE because the focus has been placed on the type list here.
    return FALSE;
}

const MessageMap* CDlgAddAccept::GetMessageMap() const {
    // Built at the first call and shared by all instances of the dialog, which works because it
    // holds method pointers and no object state. Messages not listed go on to the base map.
    static const MessageMap map =
        MapOf<CDlgAddAccept>(CDialog::GetMessageMap()).SelChange(IDC_TYPE, &CDlgAddAccept::OnTypeChanged);
    return &map;
}

void CDlgAddAccept::DoDataExchange(CDataExchange* pDX) {
    // Runs in both directions: UpdateData(false) puts the member into the edit, UpdateData(true)
    // reads it back and then checks the length. The type is not part of it; OnOK takes that
    // itself.
    DDX_Text(pDX, IDC_PARAMETER, parameter);
    DDV_MaxChars(pDX, parameter, 63);
}

int32_t CDlgAddAccept::SelectedType() const {
    const int i = Item<CComboBox>(IDC_TYPE).GetCurSel();
    // 0 when nothing is selected or the position lies outside offered, which also covers the
    // selection of -1 an empty offer gets.
    return i >= 0 && static_cast<size_t>(i) < offered.size() ? offered[static_cast<size_t>(i)] : 0;
}

void CDlgAddAccept::ShowTypeState() {
    const int32_t t = SelectedType();
    // ACCESS_ALL takes no parameter, so the edit is greyed for it. For ACCESS_HANDLE it is enabled
    // and the example reads "例) guest".
    EnableItem(IDC_PARAMETER, t != ACCESS_ALL);
    const TypeInfo* info = FindType(t);
    SetDlgItemText(IDC_EXAMPLE, std::u16string(u"例) ") + (info ? info->example : u""));
    SetDlgItemText(IDC_PROMPT, prompt);
}

void CDlgAddAccept::OnTypeChanged() {
    ShowTypeState();
    // The parameter edit shows again the text the dialog was opened with.
    UpdateData(false);
}

void CDlgAddAccept::OnOK() {
    // Taken before the base class handles OK. Should the text be refused there, the new type does
    // no harm: OnAdd and OnChange read it after IDOK and set it afresh before each opening.
    type = SelectedType();
    CDialog::OnOK();
}

// ---------------------------------------------------------------- the lists

CDlgAcceptList::CDlgAcceptList(std::vector<AccessRule>& allow, std::vector<AccessRule>& deny)
    : CDialog(&kAcceptListTemplate), allow_(allow), deny_(deny) {
    // This order is the order in the type list, and its first element is the fallback selection.
    // One entry_ dialog serves both adding and changing, so the offer is set once here and the
    // rest before each opening.
    entry_.offered = {ACCESS_HANDLE, ACCESS_IP_ADDRESS, ACCESS_NETWORK, ACCESS_ALL};
}

ui::BOOL CDlgAcceptList::OnInitDialog() {
    // Holds off OnSize until both columns exist, as a size message may arrive while the dialog is
    // still being set up.
    initialised_ = false;
    CDialog::OnInitDialog();
    auto& list = Item<CListCtrl>(IDC_LIST);
    list.InsertColumn(0, u"タイプ", GetClientRect().Width() * kTypeUnits / kLayoutUnits);
    // The last column takes the width the first one leaves.
    list.InsertColumn(1, u"パラメータ", LVSCW_AUTOSIZE_USEHEADER);
    // The range is given from IDC_DENY to IDC_ALLOW; OnSwitchList must ask with the same two ends.
    CheckRadioButton(IDC_DENY, IDC_ALLOW, IDC_ALLOW);
    RefreshList();
    initialised_ = true;
    return TRUE;
}

LRESULT CDlgAcceptList::OnSize(WPARAM, LPARAM lp) {
    // Nothing before the list is set up or after the controls are gone.
    if (!initialised_ || !GetDlgItem(IDC_LIST)) return 0;
    auto& list = Item<CListCtrl>(IDC_LIST);
    // The type column keeps its share of the new client width, taken from the low word of lp. It
    // is set first, because the parameter column then fills what remains.
    list.SetColumnWidth(0, LoWord(uintptr_t(lp)) * kTypeUnits / kLayoutUnits);
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

const MessageMap* CDlgAcceptList::GetMessageMap() const {
    static const MessageMap map = MapOf<CDlgAcceptList>(CDialog::GetMessageMap())
                                      .Message(WM_SIZE, &CDlgAcceptList::OnSize)
                                      .Clicked(IDC_ALLOW, &CDlgAcceptList::OnSwitchList)
                                      .Clicked(IDC_DENY, &CDlgAcceptList::OnSwitchList)
                                      .Clicked(IDC_ADD, &CDlgAcceptList::OnAdd)
                                      .Clicked(IDC_CHANGE, &CDlgAcceptList::OnChange)
                                      .Clicked(IDC_DELETE, &CDlgAcceptList::OnDelete);
    return &map;
}

int CDlgAcceptList::SelectedEntry() const {
    const auto& list = Item<CListCtrl>(IDC_LIST);
    const int row = list.GetNextSelected();
    // The item data holds the rule's index in the shown vector, as RefreshList stored it; -1 means
    // no row is selected.
    return row < 0 ? -1 : static_cast<int>(list.GetItemData(row));
}

void CDlgAcceptList::RefreshList() {
    auto& list = Item<CListCtrl>(IDC_LIST);
    // Read before the rows are deleted, since the selection goes with them. It is an index, not a
    // rule: after rule 1 of 0 to 3 is deleted, the former rule 2 is selected, and after a switch
    // the same position in the other list.
    const int remembered = SelectedEntry();
    list.DeleteAllItems();
    const std::vector<AccessRule>& rules = ShownList();
    for (size_t i = 0; i < rules.size(); ++i) {
        const int row = list.InsertItem(static_cast<int>(i), GetAccessRuleTypeName(rules[i].type));
        list.SetItemText(row, 1, AccessRuleParameter(rules[i]));
        list.SetItemData(row, static_cast<intptr_t>(i));
    }
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    // Rows are inserted in vector order, so the index also serves as the row. It may have run past
    // the end, after deleting the last rule or switching to a shorter list; then nothing is
    // selected.
    if (remembered >= 0 && static_cast<size_t>(remembered) < rules.size()) {
        list.SetItemSelected(remembered, true);
        list.SetItemFocused(remembered);
    }
}

void CDlgAcceptList::OnSwitchList() {
    // 0 stands for the allow list and 1 for the deny list. It must be set before RefreshList,
    // which fills the rows from ShownList.
    selector_ = GetCheckedRadioButton(IDC_DENY, IDC_ALLOW) == IDC_DENY ? 1 : 0;
    RefreshList();
}

void CDlgAcceptList::OnAdd() {
    std::vector<AccessRule>& rules = ShownList();
    // Refused before the entry dialog opens, so nobody types a rule that could not be stored.
    if (static_cast<int>(rules.size()) >= kMaxAccessRules) {
        ShowInvalid(this);
        return;
    }
    entry_.caption = selector_ == 0 ? u"アクセス許可リストの追加" : u"アクセス禁止リストの追加";
    entry_.prompt = u"追加するタイプとパラメータを入力して下さい。";
    // entry_ still holds what the last use left in it, so type and text are cleared for a new
    // rule.
    entry_.type = 0;
    entry_.parameter.clear();
    if (entry_.DoModal() != IDOK) return;
    // The new rule goes to the end. RefreshList keeps the earlier selection and does not move it
    // to the new row.
    rules.push_back(MakeAccessRule(entry_.type, entry_.parameter));
    RefreshList();
}

void CDlgAcceptList::OnChange() {
    const int i = SelectedEntry();
    std::vector<AccessRule>& rules = ShownList();
    // Covers the -1 of no selection too, so the button does nothing then.
    if (i < 0 || static_cast<size_t>(i) >= rules.size()) return;
    entry_.caption = selector_ == 0 ? u"アクセス許可リストの変更" : u"アクセス禁止リストの変更";
    entry_.prompt = u"変更するタイプとパラメータを入力して下さい。";
    entry_.type = rules[static_cast<size_t>(i)].type;
    entry_.parameter = AccessRuleParameter(rules[static_cast<size_t>(i)]);
    if (entry_.DoModal() != IDOK) return;
    // The whole rule is replaced at its place, so its position in the list does not change.
    rules[static_cast<size_t>(i)] = MakeAccessRule(entry_.type, entry_.parameter);
    RefreshList();
}

void CDlgAcceptList::OnDelete() {
    const int i = SelectedEntry();
    std::vector<AccessRule>& rules = ShownList();
    if (i < 0 || static_cast<size_t>(i) >= rules.size()) return;
    // Erases at once, without a question. The refresh then selects the rule that moved into the
    // gap, so pressing the button again goes on down the list.
    rules.erase(rules.begin() + i);
    RefreshList();
}

// ---------------------------------------------------------------- a destination

CDlgConAddr::CDlgConAddr(ConnectionSettingsGroup& group, int index, std::u16string caption)
    : CDialog(&kConAddrTemplate), group_(group), index_(index), caption_(std::move(caption)) {}

ui::BOOL CDlgConAddr::OnInitDialog() {
    SetWindowText(caption_);
    // An index outside the list means a new destination: the fields then keep their initial
    // values. The -1 from OnAddDestination takes this way.
    if (index_ >= 0 && static_cast<size_t>(index_) < group_.destinations.size()) {
        const ConnectionSettingsDestination& d = group_.destinations[static_cast<size_t>(index_)];
        address_ = d.address;
        port_ = static_cast<unsigned>(d.port);
        password_ = d.password;
        memo_ = d.memo;
    }
    Item<CEdit>(IDC_ADDRESS).SetLimitText(63);
    Item<CEdit>(IDC_PASSWORD).SetLimitText(31);
    Item<CEdit>(IDC_MEMO).SetLimitText(63);
    // Comes last because it moves the fields into the controls, so they must hold the
    // destination's values by then.
    return CDialog::OnInitDialog();
}

// Each check stands directly behind the transfer of its control, so that a refusal concerns the
// control just read. The lengths repeat the limits set in OnInitDialog; the port has no such limit
// there and is checked here alone.
void CDlgConAddr::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_ADDRESS, address_);
    DDV_MaxChars(pDX, address_, 63);
    DDX_Text(pDX, IDC_PORT, port_);
    DDV_MinMaxUInt(pDX, port_, 1, 65535);
    DDX_Text(pDX, IDC_PASSWORD, password_);
    DDV_MaxChars(pDX, password_, 31);
    DDX_Text(pDX, IDC_MEMO, memo_);
    DDV_MaxChars(pDX, memo_, 63);
}

void CDlgConAddr::OnOK() {
    if (!UpdateData(true)) return;
    // Two destinations may share an address if their ports differ: the same host with 7500 and
    // 7501 is accepted, twice with 7500 is refused. The entry being changed is left out of the
    // comparison, otherwise saving it unchanged would be refused.
    bool refused = address_.empty();
    for (size_t i = 0; i < group_.destinations.size() && !refused; ++i)
        refused = static_cast<int>(i) != index_ && group_.destinations[i].address == address_ &&
                  group_.destinations[i].port == static_cast<int32_t>(port_);
    const bool adding = index_ < 0 || static_cast<size_t>(index_) >= group_.destinations.size();
    // The limit counts for adding alone, so a destination of a full group can still be changed.
    if (adding && static_cast<int>(group_.destinations.size()) >= kMaxGroupDestinations) refused = true;
    if (refused) {
        ShowInvalid(this);
        GotoDlgCtrl(IDC_ADDRESS);
        return;
    }
    if (adding) {
        group_.destinations.emplace_back();
        // With three destinations before, the new one gets index 3. From here on adding and
        // changing share the same code.
        index_ = static_cast<int>(group_.destinations.size()) - 1;
    }
    // This reference is taken after emplace_back, which may move the vector's elements. The group
    // has been left untouched up to this step, so a refused input or a cancel changes nothing in
    // it.
    ConnectionSettingsDestination& d = group_.destinations[static_cast<size_t>(index_)];
    d.address = address_;
    d.port = static_cast<int32_t>(port_);
    d.password = password_;
    d.memo = memo_;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- a new group

CDlgConGroup::CDlgConGroup(ConnectionSettings& settings) : CDialog(&kConGroupTemplate), settings_(settings) {}

ui::BOOL CDlgConGroup::OnInitDialog() {
    auto& combo = Item<CComboBox>(IDC_SOURCE);
    // Filled in group order, so the combo position that DoDataExchange reads into source_ is the
    // group's index.
    for (int i = 0; i < settings_.Count(); ++i) combo.AddString(settings_.Group(i).name);
    combo.SetCurSel(0);
    // Disabled to match the copy box, which starts unchecked; OnCopyClicked keeps the two in step.
    EnableItem(IDC_SOURCE, false);
    Item<CEdit>(IDC_NAME).SetLimitText(63);
    copy_ = 0;
    return CDialog::OnInitDialog();
}

const MessageMap* CDlgConGroup::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgConGroup>(CDialog::GetMessageMap()).Clicked(IDC_COPY, &CDlgConGroup::OnCopyClicked);
    return &map;
}

void CDlgConGroup::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_NAME, name_);
    DDV_MaxChars(pDX, name_, 63);
    DDX_Check(pDX, IDC_COPY, copy_);
    DDX_CBIndex(pDX, IDC_SOURCE, source_);
}

void CDlgConGroup::OnCopyClicked() {
    // Brings copy_ up to date with the box. An empty name passes this exchange, so the box can be
    // clicked before a name is typed; OnOK is where the empty name is refused.
    UpdateData(true);
    EnableItem(IDC_SOURCE, copy_ != 0);
}

void CDlgConGroup::OnOK() {
    if (!UpdateData(true)) return;
    // The name must be filled in and differ from the name of each existing group; the comparison
    // is exact, so "Home" and "home" are two names. The count is tested here as well as in
    // OnNewGroup, so the limit holds whoever opens the dialog.
    bool refused = name_.empty() || settings_.Count() >= kMaxConnectionGroups;
    for (int i = 0; i < settings_.Count() && !refused; ++i) refused = settings_.Group(i).name == name_;
    if (refused) {
        ShowInvalid(this);
        GotoDlgCtrl(IDC_NAME);
        return;
    }
    auto group = std::make_unique<ConnectionSettingsGroup>();
    if (copy_ && source_ >= 0 && source_ < settings_.Count()) {
        *group = settings_.Group(source_);
    } else {
        // The defaults of a new group: built-in face 1, no destinations.
        ConnectionSettings defaults;
        // A scratch settings object supplies the defaults from its group 0; settings_ itself is
        // not touched.
        defaults.CreateDefault();
        *group = defaults.Group(0);
        group->destinations.clear();
    }
    // Set after the assignment above, which has overwritten the name with that of the source
    // group.
    group->name = name_;
    // Ownership passes to the settings; group is null afterwards.
    settings_.Add(std::move(group));
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- the settings

QImage PlayerPicturePreview(const PlayerPicture& p, int side) {
    // At least 1 x 1, since an image of side 0 would be null and have no rows to write to.
    QImage out(std::max(1, side), std::max(1, side), QImage::Format_RGB32);
    out.fill(Qt::white);
    CBitmap picture;
    uint32_t key = kNoKeyColor;
    // An empty slot has a negative kind. The pixel count is tested as well because the loop below
    // writes into a bitmap of width x height: a 32 x 32 picture must bring exactly 1024 pixels.
    // Whatever fails gets the placeholder, drawn without a key colour.
    if (p.kind >= 0 && PlayerPictureSizeValid(p.width, p.height) &&
        p.pixels.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height)) {
        picture.Create(p.width, p.height);
        // The top byte carries opacity in the stored pixels; the bitmap takes the 0xRRGGBB part.
        for (size_t i = 0; i < p.pixels.size(); ++i) picture.Data()[i] = p.pixels[i] & 0xFFFFFFu;
        key = static_cast<uint32_t>(p.id);
    } else {
        CBmpUtil::MakePlaceholder(&picture);
    }
    CBitmap fitted;
    CBmpUtil::FitOnWhite(picture, key, &fitted, out.width(), out.height());
    // Bounded by both images, so a fitted picture of another size cannot write outside the rows;
    // what it does not cover stays white.
    for (int y = 0; y < fitted.Height() && y < out.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xFF.
        for (int x = 0; x < fitted.Width() && x < out.width(); ++x) row[x] = 0xFF000000u | fitted.Pixel(x, y);
    }
    return out;
}

// The preview square of the current picture slot, centred in its place.
class CPicturePreviewWnd final : public CCustomWnd {
public:
    void SetPicture(const PlayerPicture& picture) {
        // Keeps a copy, so a later change to the slot does not show until UpdatePicturePreview
        // passes it on again.
        picture_ = picture;
        Invalidate();
    }
    const PlayerPicture& Picture() const { return picture_; }
    // The square's side as the dialog's width gives it; the window is cut to its place.
    void SetSide(int side) {
        side_ = side;
        Invalidate();
    }
    int Side() const {
        const Rect r = GetClientRect();
        // The side as it is drawn: a wished side of 80 in a window of 64 x 70 gives 64. OnPaint
        // applies the same limit to its buffer.
        return std::max(0, std::min({side_, r.Width(), r.Height()}));
    }
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CPicturePreviewWnd>(CCustomWnd::GetMessageMap()).Message(WM_PAINT, &CPicturePreviewWnd::OnPaint);
        return &map;
    }

private:
    LRESULT OnPaint(WPARAM, LPARAM lp) {
        // The paint message carries its context in lp; the picture is drawn into that buffer.
        QImage& buffer = *reinterpret_cast<PaintContext*>(lp)->buffer;
        // The margins around the square take the dialog's background colour. With a side of 0,
        // before SetSide is called, this is all that is painted.
        buffer.fill(QApplication::palette().color(QPalette::Window));
        const int side = std::max(0, std::min({side_, buffer.width(), buffer.height()}));
        if (side == 0) return 0;
        const QImage square = PlayerPicturePreview(picture_, side);
        // Half of what is left over on each side: a buffer 100 wide and a square of 64 put the
        // left edge at 18.
        const int x0 = (buffer.width() - side) / 2;
        const int y0 = (buffer.height() - side) / 2;
        for (int y = 0; y < side; ++y) {
            // The pixels are copied as 32-bit words without conversion, so the buffer must be a
            // 32-bit image, as the square is.
            const auto* from = reinterpret_cast<const uint32_t*>(square.constScanLine(y));
            auto* to = reinterpret_cast<uint32_t*>(buffer.scanLine(y0 + y));
            std::copy(from, from + side, to + x0);
        }
        return 0;
    }
    PlayerPicture picture_;
    int side_ = 0;
};

CDlgSetupCon::CDlgSetupCon(ConnectionSettings& working, std::u16string caption)
    : CDialog(&kSetupConTemplate), settings_(working), caption_(std::move(caption)),
      preview_(std::make_unique<CPicturePreviewWnd>()) {}

// Defined here and not in the header because deleting preview_ needs the complete
// CPicturePreviewWnd, which this file alone defines.
CDlgSetupCon::~CDlgSetupCon() = default;

ui::BOOL CDlgSetupCon::OnInitDialog() {
    // Two guards with different jobs: ready_ keeps notifications from writing into a group,
    // initialised_ keeps OnSize from columns that do not exist yet. Both are set again at the end.
    ready_ = false;
    initialised_ = false;
    SetWindowText(caption_);
    auto& list = Item<CListCtrl>(IDC_DESTINATIONS);
    // The columns keep to their shares of the dialog's width, whatever the font
    // makes of the units.
    const int width = GetClientRect().Width();
    list.InsertColumn(0, u"アドレス", width * kColumnUnits[0] / kLayoutUnits);
    list.InsertColumn(1, u"PORT", width * kColumnUnits[1] / kLayoutUnits);
    list.InsertColumn(2, u"パスワード", width * kColumnUnits[2] / kLayoutUnits);
    list.InsertColumn(3, u"メモ", LVSCW_AUTOSIZE_USEHEADER);
    auto& slotList = Item<CComboBox>(IDC_PICTURE_SLOT);
    // The entries run from 画像0 upwards, so the position chosen is the slot's index.
    for (int i = 0; i < kPlayerPictureSlots; ++i) slotList.AddString(u"画像" + SetupConDecimal(i));
    slotList.SetCurSel(0);
    // The dialog owns preview_ and the window takes the place the template reserves for it.
    AttachPicture(IDC_PICTURE_PREVIEW, *preview_);
    // So does the picture.
    preview_->SetSide(width * kPreviewUnits / kLayoutUnits);
    // The spins keep to the range DoDataExchange checks; a number typed by hand can still lie
    // outside it and is caught there.
    Item<CSpinButtonCtrl>(IDC_TIMEOUT_SPIN).SetRange32(1, 999);
    Item<CSpinButtonCtrl>(IDC_RETRIES_SPIN).SetRange32(1, 999);
    Item<CEdit>(IDC_COMMUNITY).SetLimitText(31);
    Item<CEdit>(IDC_HANDLE).SetLimitText(31);
    Item<CEdit>(IDC_PROFILE).SetLimitText(63);
    group_ = 0;
    // ShowGroup puts ready_ back to what it found, here false, so the dialog counts as ready after
    // this call and not during it.
    ShowGroup();
    ready_ = true;
    initialised_ = true;
    return TRUE;
}

LRESULT CDlgSetupCon::OnSize(WPARAM, LPARAM lp) {
    // Nothing before the list is set up or after the controls are gone.
    if (!initialised_ || !GetDlgItem(IDC_DESTINATIONS)) return 0;
    const int width = LoWord(uintptr_t(lp));
    preview_->SetSide(width * kPreviewUnits / kLayoutUnits);
    auto& list = Item<CListCtrl>(IDC_DESTINATIONS);
    // The first three columns keep their shares of the width. The memo column comes after them
    // because it fills the rest.
    for (int c = 0; c < 3; ++c) list.SetColumnWidth(c, width * kColumnUnits[c] / kLayoutUnits);
    list.SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
    return 0;
}

const MessageMap* CDlgSetupCon::GetMessageMap() const {
    using S = CDlgSetupCon;
    // The plain fields share OnFieldChanged, which reads them all together. The restriction box
    // has its own handler because it also enables the edit button, and destinations and pictures
    // are written by theirs.
    static const MessageMap map = MapOf<S>(CDialog::GetMessageMap())
                                      .Message(WM_SIZE, &S::OnSize)
                                      .SelChange(IDC_GROUP, &S::OnGroupChanged)
                                      .Clicked(IDC_NEW_GROUP, &S::OnNewGroup)
                                      .Clicked(IDC_DELETE_GROUP, &S::OnDeleteGroup)
                                      .Notify(IDC_DESTINATIONS, LVN_ITEMCHANGED, &S::OnDestinationChanged)
                                      .Notify(IDC_DESTINATIONS, LVN_COLUMNCLICK, &S::OnColumnClick)
                                      .Clicked(IDC_ADD_DESTINATION, &S::OnAddDestination)
                                      .Clicked(IDC_CHANGE_DESTINATION, &S::OnChangeDestination)
                                      .Clicked(IDC_DELETE_DESTINATION, &S::OnDeleteDestination)
                                      .Clicked(IDC_RESTRICT, &S::OnRestrictClicked)
                                      .Clicked(IDC_EDIT_LISTS, &S::OnEditLists)
                                      .Changed(IDC_COMMUNITY, &S::OnFieldChanged)
                                      .Changed(IDC_HANDLE, &S::OnFieldChanged)
                                      .Changed(IDC_PROFILE, &S::OnFieldChanged)
                                      .Changed(IDC_PORT, &S::OnFieldChanged)
                                      .Changed(IDC_TIMEOUT, &S::OnFieldChanged)
                                      .Changed(IDC_RETRIES, &S::OnFieldChanged)
                                      .Clicked(IDC_PICTURES, &S::OnFieldChanged)
                                      .Clicked(IDC_ACCEPT_GAMES, &S::OnFieldChanged)
                                      .Clicked(IDC_ALLOW_WATCH, &S::OnFieldChanged)
                                      .SelChange(IDC_PICTURE_SLOT, &S::OnPictureSlotChanged)
                                      .Clicked(IDC_CHANGE_PICTURE, &S::OnChangePicture);
    return &map;
}

// The number ranges here must agree with GroupValuesInRange, which tests the groups that are not
// on screen. The restriction box is read here too, but TakeValues does not store it;
// OnRestrictClicked does.
void CDlgSetupCon::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_COMMUNITY, community_);
    DDV_MaxChars(pDX, community_, 31);
    DDX_Text(pDX, IDC_HANDLE, handle_);
    DDV_MaxChars(pDX, handle_, 31);
    DDX_Text(pDX, IDC_PROFILE, profile_);
    DDV_MaxChars(pDX, profile_, 63);
    DDX_Text(pDX, IDC_PORT, port_);
    DDV_MinMaxInt(pDX, port_, 1, 65535);
    DDX_Text(pDX, IDC_TIMEOUT, timeout_);
    DDV_MinMaxInt(pDX, timeout_, 1, 999);
    DDX_Text(pDX, IDC_RETRIES, retries_);
    DDV_MinMaxInt(pDX, retries_, 1, 999);
    DDX_Check(pDX, IDC_PICTURES, pictures_);
    DDX_Check(pDX, IDC_ACCEPT_GAMES, acceptGames_);
    DDX_Check(pDX, IDC_ALLOW_WATCH, allowWatch_);
    DDX_Check(pDX, IDC_RESTRICT, restrict_);
}

void CDlgSetupCon::FillGroupList() {
    auto& combo = Item<CComboBox>(IDC_GROUP);
    combo.ResetContent();
    for (int i = 0; i < settings_.Count(); ++i) combo.AddString(settings_.Group(i).name);
    combo.SetCurSel(group_);
}

void CDlgSetupCon::ShowGroup() {
    // Also needed for the clamp below, whose upper bound would be -1 and lie under its lower one.
    if (settings_.Count() == 0) return;
    group_ = std::clamp(group_, 0, settings_.Count() - 1);
    const bool wasReady = ready_;
    // Filling the controls raises the same notifications as typing. If they were handled,
    // OnFieldChanged would store a mixture of the old group's values and the new one's in the
    // group just chosen.
    ready_ = false;
    FillGroupList();
    // Set first, because FillDestinationList leaves it alone when the group has no destinations.
    destination_ = 0;
    FillDestinationList(0);
    const ConnectionSettingsGroup& g = Group();
    community_ = g.community;
    handle_ = g.user.handle;
    profile_ = g.user.profile;
    port_ = g.udpPort;
    timeout_ = g.sendTimeout;
    retries_ = g.sendRetries;
    pictures_ = g.pictureTransfer;
    acceptGames_ = g.acceptGames;
    allowWatch_ = g.allowWatch;
    restrict_ = g.useAccessRestriction;
    // Moves the fields filled above into the controls in one exchange; a field set after this
    // would not be seen.
    UpdateData(false);
    EnableItem(IDC_EDIT_LISTS, restrict_ != 0);
    slot_ = 0;
    Item<CComboBox>(IDC_PICTURE_SLOT).SetCurSel(0);
    UpdatePicturePreview();
    // Group 0 cannot be deleted, so at least one group remains; OnDeleteGroup tests it once more.
    EnableItem(IDC_DELETE_GROUP, group_ != 0);
    ready_ = wasReady;
}

void CDlgSetupCon::FillDestinationList(int select) {
    auto& list = Item<CListCtrl>(IDC_DESTINATIONS);
    list.DeleteAllItems();
    const ConnectionSettingsGroup& g = Group();
    for (size_t i = 0; i < g.destinations.size(); ++i) {
        const ConnectionSettingsDestination& d = g.destinations[i];
        const int row = list.InsertItem(static_cast<int>(i), d.address);
        list.SetItemText(row, 1, SetupConDecimal(d.port));
        // Shows whether a password is set and not the password itself.
        list.SetItemText(row, 2, d.password.empty() ? u"無し" : u"設定");
        list.SetItemText(row, 3, d.memo);
        // The index in the group's vector stays with the row when the list is sorted, so the
        // handlers can find the destination from it.
        list.SetItemData(row, static_cast<intptr_t>(i));
    }
    list.SetColumnWidth(3, LVSCW_AUTOSIZE_USEHEADER);
    // Rows have just been inserted in stored order, which also ends an earlier sort, so select is
    // row and index at once. In an empty list 0 is not below the count of 0, and nothing is
    // selected.
    if (select >= 0 && select < list.GetItemCount()) {
        list.SetItemSelected(select, true);
        list.EnsureVisible(select);
        destination_ = select;
    }
}

void CDlgSetupCon::OnGroupChanged() {
    // No selection (-1) becomes group 0. The group being left needs no saving, as its edits were
    // stored when they were made.
    group_ = std::max(0, Item<CComboBox>(IDC_GROUP).GetCurSel());
    ShowGroup();
}

void CDlgSetupCon::OnNewGroup() {
    if (settings_.Count() >= kMaxConnectionGroups) {
        ShowInvalid(this);
        return;
    }
    CDlgConGroup dlg(settings_);
    if (dlg.DoModal() != IDOK) return;
    // The new group stands at the end of the settings, so the last index shows it.
    group_ = settings_.Count() - 1;
    ShowGroup();
}

void CDlgSetupCon::OnDeleteGroup() {
    if (group_ == 0 || group_ >= settings_.Count()) return;
    if (!AskYesNoDefaultNo(this, u"グループに含まれる全ての設定が削除されます。グループを削除しますか？")) return;
    settings_.Remove(group_);
    // Deleting group 2 of 0 to 2 leaves a count of 2 and shows group 1. Deleting one in the middle
    // keeps the index and so shows the group that followed it.
    if (group_ >= settings_.Count()) group_ = settings_.Count() - 1;
    ShowGroup();
}

void CDlgSetupCon::OnDestinationChanged(NmHdr&) {
    const auto& list = Item<CListCtrl>(IDC_DESTINATIONS);
    const int row = list.GetNextSelected();
    // Read from the item data, as the row differs from the index after a sort. When the selection
    // is lost the last destination stays current, and the change and delete buttons go on working
    // with it.
    if (row >= 0) destination_ = static_cast<int>(list.GetItemData(row));
}

void CDlgSetupCon::OnColumnClick(NmHdr& nm) {
    // One direction serves all columns and turns at each header click, also when the click is on
    // another column than before.
    sortDescending = !sortDescending;
    const int column = nm.column;
    const std::vector<ConnectionSettingsDestination>& d = Group().destinations;
    const bool descending = sortDescending != 0;
    // The comparison gets item data, that is, indices into the group's vector. The rows alone are
    // reordered; the vector keeps its order, so the indices stay valid.
    Item<CListCtrl>(IDC_DESTINATIONS).SortItems([&d, column, descending](intptr_t a, intptr_t b) {
        const ConnectionSettingsDestination& x = d[static_cast<size_t>(a)];
        const ConnectionSettingsDestination& y = d[static_cast<size_t>(b)];
        int c = 0;
        switch (column) {
        case 0: c = x.address.compare(y.address); break;
        // Ports between 1 and 65535 can be subtracted without overflow: 7500 against 7501 gives
        // -1.
        case 1: c = x.port - y.port; break;
        // Compares whether a password is set, not its text. Ascending puts destinations without
        // one first.
        case 2: c = static_cast<int>(!x.password.empty()) - static_cast<int>(!y.password.empty()); break;
        default: c = x.memo.compare(y.memo); break;
        }
        // A string comparison may return any int. Reduced to its sign it can be negated without
        // overflow, which the smallest int could not: 5 becomes 1, and -1 when descending.
        c = c < 0 ? -1 : c > 0 ? 1 : 0;
        return descending ? -c : c;
    });
}

void CDlgSetupCon::OnAddDestination() {
    CDlgConAddr dlg(Group(), -1, u"追加 - 接続先");
    if (dlg.DoModal() != IDOK) return;
    // The dialog has appended the destination, so the last index selects it.
    FillDestinationList(static_cast<int>(Group().destinations.size()) - 1);
}

void CDlgSetupCon::OnChangeDestination() {
    if (Group().destinations.empty()) return;
    // destination_ may be older than the list, so it is brought into range first; the list is not
    // empty here, so the range is valid.
    const int current = std::clamp(destination_, 0, static_cast<int>(Group().destinations.size()) - 1);
    CDlgConAddr dlg(Group(), current, u"変更 - 接続先");
    if (dlg.DoModal() != IDOK) return;
    FillDestinationList(current);
}

void CDlgSetupCon::OnDeleteDestination() {
    std::vector<ConnectionSettingsDestination>& d = Group().destinations;
    if (d.empty()) return;
    const int current = std::clamp(destination_, 0, static_cast<int>(d.size()) - 1);
    if (!AskYesNoDefaultNo(this, u"選択された宛先を削除しますか?")) return;
    d.erase(d.begin() + current);
    // Of three destinations, deleting index 2 selects index 1, while deleting index 0 selects the
    // one that moved up to 0.
    const int next = d.empty() ? 0 : std::min(current, static_cast<int>(d.size()) - 1);
    // Set here because FillDestinationList does not change it when the last destination is gone.
    destination_ = next;
    FillDestinationList(next);
}

void CDlgSetupCon::OnRestrictClicked() {
    // The exchange runs as at the other check boxes, so a refused value elsewhere
    // is reported again; the flag follows the box even then.
    UpdateData(true);
    restrict_ = IsDlgButtonChecked(IDC_RESTRICT);
    Group().useAccessRestriction = restrict_;
    // The lists can be opened for editing while the restriction is on; the rules themselves are
    // kept when it is switched off.
    EnableItem(IDC_EDIT_LISTS, restrict_ != 0);
}

void CDlgSetupCon::OnEditLists() {
    // The dialog edits the group's two vectors in place, so nothing is copied back and its result
    // is not needed.
    CDlgAcceptList dlg(Group().allow, Group().deny);
    dlg.DoModal();
}

// Copies the exchanged fields into the current group whether or not the exchange accepted them.
// useAccessRestriction is left out, since OnRestrictClicked writes it.
void CDlgSetupCon::TakeValues() {
    ConnectionSettingsGroup& g = Group();
    g.community = community_;
    g.user.handle = handle_;
    g.user.profile = profile_;
    g.udpPort = port_;
    g.sendTimeout = timeout_;
    g.sendRetries = retries_;
    g.pictureTransfer = pictures_;
    g.acceptGames = acceptGames_;
    g.allowWatch = allowWatch_;
}

void CDlgSetupCon::OnFieldChanged() {
    // Text set by ShowGroup and OnInitDialog raises this notification too and must not be stored.
    if (!ready_) return;
    // The values land in the group at once, a refused one too: it stays there
    // until it is corrected, and OK does not close while any group holds one.
    UpdateData(true);
    TakeValues();
}

namespace {

// The ranges the exchange checks, applied to a group's stored values.
bool GroupValuesInRange(const ConnectionSettingsGroup& g) {
    // The same limits as in DoDataExchange; a change there belongs here as well. Port 0 or a
    // timeout of 1000 gives false.
    return g.udpPort >= 1 && g.udpPort <= 65535 && g.sendTimeout >= 1 && g.sendTimeout <= 999 && g.sendRetries >= 1 &&
           g.sendRetries <= 999;
}

} // namespace

void CDlgSetupCon::OnOK() {
    // Checks the group on screen, including text lengths. Its values need no TakeValues here, as
    // OnFieldChanged has stored them.
    if (!UpdateData(true)) return;
    // A group left while it held a refused value would reach the file with it (a
    // port 0 binds a port the system chooses): it is shown again and the exchange
    // reports the value there.
    for (int i = 0; i < settings_.Count(); ++i) {
        if (GroupValuesInRange(settings_.Group(i))) continue;
        // Stops at the first group out of range: if group 1 of 0 to 2 holds port 0, group 1 is
        // shown, and the next OK goes on to look for others. The result of the exchange is not
        // used, since it is run for its prompt.
        group_ = i;
        ShowGroup();
        UpdateData(true);
        return;
    }
    EndDialog(IDOK);
}

const PlayerPicture& CDlgSetupCon::PreviewedPicture() const { return preview_->Picture(); }

// The side actually drawn, after the window's own size has limited it.
int CDlgSetupCon::PreviewSide() const { return preview_->Side(); }

void CDlgSetupCon::UpdatePicturePreview() {
    if (settings_.Count() == 0) return;
    // The preview takes a copy, so this must be called after each change of group, slot or
    // picture.
    preview_->SetPicture(Group().user.pictures[static_cast<size_t>(std::clamp(slot_, 0, kPlayerPictureSlots - 1))]);
}

void CDlgSetupCon::OnPictureSlotChanged() {
    // The clamp turns a missing selection (-1) into slot 0.
    slot_ = std::clamp(Item<CComboBox>(IDC_PICTURE_SLOT).GetCurSel(), 0, kPlayerPictureSlots - 1);
    UpdatePicturePreview();
}

void CDlgSetupCon::OnChangePicture() {
    if (settings_.Count() == 0) return;
    PlayerPicture& slot = Group().user.pictures[static_cast<size_t>(std::clamp(slot_, 0, kPlayerPictureSlots - 1))];
    // Stays empty when the slot has no usable picture, by the same test PlayerPicturePreview
    // makes.
    CBitmap bitmap;
    if (slot.kind >= 0 && PlayerPictureSizeValid(slot.width, slot.height) &&
        slot.pixels.size() == static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height)) {
        bitmap.Create(slot.width, slot.height);
        for (size_t i = 0; i < slot.pixels.size(); ++i) bitmap.Data()[i] = slot.pixels[i] & 0xFFFFFFu;
    }
    // The dialog gets pointers to these copies and not to the slot, so a cancel leaves the slot as
    // it was. They are declared before the dialog and so outlive it.
    int32_t source = slot.kind;
    uint32_t key = static_cast<uint32_t>(slot.id);
    settingsui::CDlgBitmapSelect dlg(chooser, this);
    // The pictures travel in the profile message, which carries 1 to 128 pixels a side.
    dlg.Setup(u"ビットマップ設定 - プレイヤー", DATAPATH_HUMAN_FACES, &source, &key, &bitmap, slot_,
              kMaxPlayerPictureSide, kMaxPlayerPictureSide);
    if (dlg.DoModal() != IDOK) return;
    slot.kind = source;
    // The key colour travels in id; the casts both ways keep its bits, a value with the top bit
    // set included.
    slot.id = static_cast<int32_t>(key);
    // A built-in picture larger than a profile can carry is scaled down to fit.
    settingsui::FitPictureWithin(bitmap, kMaxPlayerPictureSide);
    // A negative source means no picture was chosen and is kept as the kind. A source without
    // usable pixels becomes -1, so a slot with a kind of 0 or more has valid pixels after this.
    if (source < 0 || bitmap.IsNull() || !PlayerPictureSizeValid(bitmap.Width(), bitmap.Height())) {
        // An empty slot keeps no pixels.
        slot.kind = source < 0 ? source : -1;
        slot.width = slot.height = 0;
        slot.pixels.clear();
    } else {
        slot.width = bitmap.Width();
        slot.height = bitmap.Height();
        // The pixel count must equal width x height: the preview and the next opening of this
        // dialog treat another count as a slot without a picture.
        slot.pixels.resize(static_cast<size_t>(slot.width) * static_cast<size_t>(slot.height));
        // Read without key: every pixel opaque (a pixel buffer's opacity runs 0 to 0x80).
        for (size_t i = 0; i < slot.pixels.size(); ++i) slot.pixels[i] = kOpaque | bitmap.Data()[i];
    }
    // The preview still holds its copy of the old picture.
    UpdatePicturePreview();
}

} // namespace netplayui
