/*
 * Lets the user choose one of the offered entry types and type its parameter. Before the dialog
 * opens, the caller fills availableTypes, selectedType, title, prompt and parameter; OnInitDialog
 * shows them, and OnOK writes the choice back into selectedType and parameter. A type's position
 * in the drop list is its index in availableTypes, so the two must keep the same order. The dialog
 * closes with IDOK only once ValidParameter accepts the text.
 */
#include "ZKWorker/ZKWorkerConf/DlgAddAccept.h"

#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/base/CodePage.h"
#include "platform/ui/StringTable.h"
#include "shared/distsearch/NetAccess.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kAddAcceptTemplate{
    129, u"", 220, 92, 9,
    {
        {Ctl::Static, CDlgAddAccept::IDC_PROMPT, u"追加するタイプとパラメータを指定して下さい。", 7, 7, 206, 9},
        {Ctl::Static, -1, u"タイプ(&T)", 7, 24, 50, 9},
        {Ctl::DropList, CDlgAddAccept::IDC_TYPE, u"", 60, 22, 90, 14},
        {Ctl::Static, -1, u"パラメータ(&P)", 7, 44, 50, 9},
        {Ctl::Static, CDlgAddAccept::IDC_EXAMPLE, u"", 60, 44, 153, 9},
        {Ctl::Edit, CDlgAddAccept::IDC_PARAMETER, u"", 7, 56, 206, 13},
        {Ctl::DefButton, IDOK, u"OK", 107, 73, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 163, 73, 50, 14},
    }};
// clang-format on

} // namespace

// An unknown type gives an empty text rather than null, so the result can go straight into a list
// or a string.
const char16_t* GetAccessRuleTypeName(int type) {
    switch (type) {
    case ACCESS_IP_ADDRESS: return LoadText(138);
    case ACCESS_NETWORK: return LoadText(139);
    case ACCESS_COMMUNITY: return LoadText(140);
    case ACCESS_HANDLE: return LoadText(141);
    case ACCESS_ALL: return LoadText(158);
    default: return u"";
    }
}

// ACCESS_ALL has no parameter and so falls to the empty default.
const char16_t* GetAccessRuleExample(int type) {
    switch (type) {
    case ACCESS_IP_ADDRESS: return u"192.168.1.1";
    case ACCESS_NETWORK: return u"192.168.1.0/255.255.255.0";
    case ACCESS_COMMUNITY: return u"public";
    case ACCESS_HANDLE: return u"ZKSolver";
    default: return u"";
    }
}

CDlgAddAccept::CDlgAddAccept() : CDialog(&kAddAcceptTemplate) {}

const MessageMap* CDlgAddAccept::GetMessageMap() const {
    static const MessageMap map =
        MapOf<CDlgAddAccept>(CDialog::GetMessageMap()).SelChange(IDC_TYPE, &CDlgAddAccept::OnTypeChange);
    return &map;
}

// For ACCESS_ALL the edit is disabled and the example line holds just text 157 and a space.
void CDlgAddAccept::ShowType(int type) {
    EnableItem(IDC_PARAMETER, type != ACCESS_ALL);
    SetDlgItemText(IDC_EXAMPLE, std::u16string(LoadText(157)) + u" " + GetAccessRuleExample(type));
}

BOOL CDlgAddAccept::OnInitDialog() {
    auto& types = Item<CComboBox>(IDC_TYPE);
    int position = 0;
    for (size_t i = 0; i < availableTypes.size(); ++i) {
        types.AddString(GetAccessRuleTypeName(availableTypes[i]));
        // With three types offered and selectedType equal to the third, position becomes 2; a
        // selectedType that is not offered leaves it at 0, the first entry.
        if (availableTypes[i] == selectedType && position == 0) position = int(i);
    }
    types.SetCurSel(position);
    Item<CEdit>(IDC_PARAMETER).SetLimitText(63);
    // An empty vector has no element 0 to read, so type 0 stands in when nothing is offered.
    ShowType(availableTypes.empty() ? 0 : availableTypes[size_t(position)]);
    SetWindowText(title);
    SetDlgItemText(IDC_PROMPT, prompt);
    UpdateData(false);
    GotoDlgCtrl(IDC_TYPE);
    // FALSE keeps the focus that GotoDlgCtrl has just set; TRUE would ask for the default focus.
    return FALSE;
}

void CDlgAddAccept::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_PARAMETER, parameter);
    DDV_MaxChars(pDX, parameter, 63);
}

void CDlgAddAccept::OnTypeChange() {
    int sel = Item<CComboBox>(IDC_TYPE).GetCurSel();
    // GetCurSel gives a negative index when nothing is selected.
    if (sel < 0 || size_t(sel) >= availableTypes.size()) return;
    ShowType(availableTypes[size_t(sel)]);
    UpdateData(false);
}

// An address or a network that does not parse matches no peer: in the deny list
// it would keep out nobody while the list shows the entry, so it is refused here.
bool CDlgAddAccept::ValidParameter(int type, const std::u16string& text) {
    std::string ansi = platform::Utf16ToAnsi(text);
    uint32_t address = 0, mask = 0;
    switch (type) {
    case ACCESS_IP_ADDRESS: return ParseIpv4(ansi.c_str(), &address) == 1;
    // The parsed address and mask are dropped; just the success of the parse counts.
    case ACCESS_NETWORK: return ParseNetworkMask(ansi.c_str(), &address, &mask) == 1;
    default: return true;
    }
}

void CDlgAddAccept::OnOK() {
    int sel = Item<CComboBox>(IDC_TYPE).GetCurSel();
    // Taken before the parameter is checked, because ValidParameter must judge the text by the
    // type now selected.
    if (sel >= 0 && size_t(sel) < availableTypes.size()) selectedType = availableTypes[size_t(sel)];
    if (!UpdateData(true)) return;
    if (!ValidParameter(selectedType, parameter)) {
        ShowMessage(std::u16string(LoadText(162)) + u"\n" + LoadText(157) + u" " + GetAccessRuleExample(selectedType),
                    MB_OK | MB_ICONWARNING);
        GotoDlgCtrl(IDC_PARAMETER);
        return;
    }
    EndDialog(IDOK);
}
