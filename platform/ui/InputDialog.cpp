/*
 * Builds a one-line input dialog from a fixed template and, on top of it, the prompts for an edit
 * password. Callers fill the public fields before DoModal, since OnInitDialog copies them into the
 * controls, and read value after IDOK. AskEditPassword makes a new masked dialog for each question
 * and, when setting a password, obeys the process-wide protection switch.
 */
#include "platform/ui/InputDialog.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QString>

#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StringTable.h"

namespace ui {

namespace {

// clang-format off
const DialogTemplate kInputDialogTemplate{
    251, u"", 230, 62, 9,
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

CInputDialog::CInputDialog() : CDialog(&kInputDialogTemplate) {}

BOOL CInputDialog::OnInitDialog() {
    SetWindowText(title);
    SetDlgItemText(kPromptId, prompt);
    SetDlgItemText(kLabelId, label);
    auto& edit = Item<CEdit>(kEditId);
    if (masked) qobject_cast<QLineEdit*>(edit.Widget())->setEchoMode(QLineEdit::Password);
    CDialog::OnInitDialog();
    edit.SetLimitText(kEditLimit);
    // A dialog with a parent and no centreOn skips this block and is not moved here.
    if (centreOn || !GetParent()) {
        Rect area;
        if (centreOn) {
            area = *centreOn;
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect g = screen->availableGeometry();
            area = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        }
        const Rect r = GetWindowRect();
        // Half the spare space goes on each side: a 400 pixel wide dialog in an area from 0 to
        // 1920 gets left edge 760.
        MoveWindow(area.left + (area.Width() - r.Width()) / 2, area.top + (area.Height() - r.Height()) / 2, r.Width(),
                   r.Height());
        if (QWidget* w = Widget()) w->activateWindow();
    }
    GotoDlgCtrl(kEditId);
    // FALSE because the focus was just set by hand; TRUE would let the default focus replace it.
    return FALSE;
}

void CInputDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, kEditId, value);
    // Checked only when saving, so a long initial value can still be shown.
    if (pDX->m_bSaveAndValidate && static_cast<int>(value.size()) > maxChars)
        pDX->Fail(FromQ(QString::number(maxChars)) + u"文字以内で入力して下さい。");
}

void SetPasswordProtection(bool on) { g_passwordProtection = on; }
bool PasswordProtection() { return g_passwordProtection; }

// Any mode but 0 sets a password. With protection off that succeeds at once, with out empty and no
// dialog.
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
        // Stored before the confirmation, so after a cancel there out holds the unconfirmed entry;
        // callers must go by the return value.
        out = first;
        if (!ask(471, 468, 1, 468, 2, second)) return false;
        // A mismatch warns and starts again from the first entry.
        if (first == second) return true;
        CMyMessageBox box;
        box.Show(u"", parent, MsgIcon::Warning, LoadText(472), MB_OK);
    }
}

} // namespace ui
