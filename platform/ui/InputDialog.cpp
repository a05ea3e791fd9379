#include "platform/ui/InputDialog.h"

#include <QLineEdit>

#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"

namespace ui {

namespace {

// clang-format off
const DialogTemplate kTemplate{
    0, u"", 230, 62, 9,
    {
        {Ctl::Static, CInputDialog::kPromptId, u"", 7, 7, 216, 18},
        {Ctl::Static, CInputDialog::kLabelId, u"", 7, 28, 44, 9},
        {Ctl::Edit, CInputDialog::kEditId, u"", 54, 26, 169, 12},
        {Ctl::DefButton, IDOK, u"OK", 116, 43, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 173, 43, 50, 14},
    }};
// clang-format on

bool g_passwordProtection = false;

} // namespace

CInputDialog::CInputDialog() : CDialog(&kTemplate) {}

BOOL CInputDialog::OnInitDialog() {
    SetWindowText(title);
    SetDlgItemText(kPromptId, prompt);
    SetDlgItemText(kLabelId, label);
    auto& edit = Item<CEdit>(kEditId);
    edit.SetLimitText(maxChars);
    if (masked) qobject_cast<QLineEdit*>(edit.Widget())->setEchoMode(QLineEdit::Password);
    CDialog::OnInitDialog();
    GotoDlgCtrl(kEditId);
    return FALSE;
}

void CInputDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kEditId, value);
    DDV_MaxChars(pDX, value, maxChars);
}

void SetPasswordProtection(bool on) { g_passwordProtection = on; }

bool AskEditPassword(int mode, std::u16string& out, CWnd* parent) {
    auto ask = [parent](unsigned titleId, unsigned promptId, int promptField, unsigned labelId, int labelField,
                        std::u16string& text) {
        CInputDialog dlg;
        dlg.SetParentWnd(parent);
        dlg.title = LoadText(titleId);
        dlg.prompt = LoadStringField(promptId, promptField);
        dlg.label = LoadStringField(labelId, labelField);
        dlg.masked = true;
        dlg.maxChars = 1024;
        if (dlg.DoModal() != IDOK) return false;
        text = dlg.value.substr(0, 1023);
        return true;
    };
    if (mode == 0) return ask(470, 469, 0, 469, 1, out);

    out.clear();
    if (!g_passwordProtection) return true;
    for (;;) {
        std::u16string first, second;
        if (!ask(471, 468, 0, 468, 2, first)) return false;
        if (first.empty()) {
            out.clear();
            return true;
        }
        out = first;
        if (!ask(471, 468, 1, 468, 2, second)) return false;
        if (first == second) return true;
        CMyMessageBox box;
        box.Show(u"", parent, MsgIcon::Warning, LoadText(472), MB_OK);
    }
}

} // namespace ui
