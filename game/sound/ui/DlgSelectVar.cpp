/*
 * Shows a list of variables and lets the user pick one. The owner adds the variables before the
 * dialog opens, OnInitDialog lists them in that order, and a list row therefore serves directly as
 * the index into variables_. Each change of the selection reaches ShowSelection through the
 * message map, and OK stores the row in selected, from which Keyword gives the bare keyword.
 */
#include "game/sound/ui/DlgSelectVar.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageMap.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kSelectVarTemplate{
    CDlgSelectVar::IDD, u"変数", 230, 83, 9,
    {
        {Ctl::ListBox, CDlgSelectVar::IDC_LIST, u"", 7, 7, 70, 69},
        {Ctl::Static, 1924, u"表記", 84, 7, 80, 9},
        {Ctl::Edit, CDlgSelectVar::IDC_KEYWORD, u"", 84, 17, 80, 12, kReadOnly},
        {Ctl::Static, 1923, u"説明", 84, 34, 80, 9},
        {Ctl::Static, CDlgSelectVar::IDC_DESCRIPTION, u"", 84, 44, 80, 32, kSunken},
        {Ctl::DefButton, IDOK, u"OK", 172, 7, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 172, 24, 50, 14},
    }};
// clang-format on

} // namespace

CDlgSelectVar::CDlgSelectVar(CWnd* parent) : CDialog(&kSelectVarTemplate, parent) {}

bool CDlgSelectVar::AddVariable(std::u16string name, std::u16string keyword, std::u16string description) {
    if (Count() >= kMaxVariables) return false;
    variables_.push_back({std::move(name), std::move(keyword), std::move(description)});
    return true;
}

const MessageMap* CDlgSelectVar::GetMessageMap() const {
    // Built once and shared by all instances; it is chained to the base map so that CDialog's own
    // messages are still handled.
    static const MessageMap map =
        MapOf<CDlgSelectVar>(CDialog::GetMessageMap()).Command(IDC_LIST, &CDlgSelectVar::ShowSelection, LBN_SELCHANGE);
    return &map;
}

BOOL CDlgSelectVar::OnInitDialog() {
    CDialog::OnInitDialog();
    if (IsDarkMode()) SetDarkTitleBar(this);
    auto& list = Item<CListBox>(IDC_LIST);
    list.ResetContent();
    for (const Variable& v : variables_) list.AddString(v.name);
    // Always the first variable, whatever was picked last time.
    if (!variables_.empty()) list.SetCurSel(0);
    // Called directly so that the fields match the list from the start, and are blank when there
    // are no variables.
    ShowSelection();
    return TRUE;
}

void CDlgSelectVar::ShowSelection() {
    const int i = Item<CListBox>(IDC_LIST).GetCurSel();
    if (i < 0 || i >= Count()) {
        SetDlgItemText(IDC_KEYWORD, u"");
        SetDlgItemText(IDC_DESCRIPTION, u"");
        return;
    }
    // Keywords are stored without the percent signs: GREETING is shown as %GREETING%.
    SetDlgItemText(IDC_KEYWORD, u"%" + variables_[size_t(i)].keyword + u"%");
    SetDlgItemText(IDC_DESCRIPTION, variables_[size_t(i)].description);
}

void CDlgSelectVar::OnOK() {
    const int i = Item<CListBox>(IDC_LIST).GetCurSel();
    // Without a valid row OK does nothing and the dialog stays open; selected keeps its earlier
    // value, as it does on cancel.
    if (i < 0 || i >= Count()) return;
    selected = i;
    EndDialog(IDOK);
}

void AddEventTextVariables(CDlgSelectVar& picker) {
    static const struct {
        const char16_t* name;
        const char16_t* keyword;
        const char16_t* description;
    } kVariables[] = {
        {u"挨拶", u"GREETING", u"朝昼夜で異なった[挨拶]が代入されます"},
        {u"先手", u"FIRST", u"先手の名前が代入されます"},
        {u"後手", u"SECOND", u"後手の名前が代入されます"},
        {u"手番", u"TURN", u"手番([先手]／[後手])が代入されます"},
        {u"非手番", u"NOTTURN", u"非手番([先手]／[後手])が代入されます"},
        {u"着手", u"MOVE", u"着手が代入されます"},
        {u"経過秒", u"SEC", u"手番経過秒が代入されます"},
        {u"前回手番", u"LASTTURN", u"前回の手番([先手]/[後手])が代入されます"},
    };
    // Duplicates are not checked, so a second call on the same picker lists the variables twice.
    for (const auto& v : kVariables) picker.AddVariable(v.name, v.keyword, v.description);
}
