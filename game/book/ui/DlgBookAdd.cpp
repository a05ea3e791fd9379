/*
 * Asks for a score in discs and closes with IDOK only once the text reads as a number from -64 to
 * 64; until then it warns and stays open.
 */
#include "game/book/ui/DlgBookAdd.h"

#include "platform/ui/DarkMode.h"
#include "platform/ui/DecimalExchange.h"
#include "platform/ui/MessageBox.h"

using namespace ui;

namespace {

// clang-format off
const DialogTemplate kBookAddTemplate{
    749, u"Book登録", 200, 62, 9,
    {
        {Ctl::Static, -1, u"登録するスコアを入力して下さい", 7, 7, 186, 9},
        {Ctl::Static, -1, u"スコア(&S)", 7, 24, 40, 9},
        {Ctl::Edit, CDlgBookAdd::IDC_SCORE, u"", 50, 22, 60, 12},
        {Ctl::DefButton, IDOK, u"OK", 86, 42, 50, 14},
        {Ctl::Button, IDCANCEL, u"キャンセル", 143, 42, 50, 14},
    }};
// clang-format on

} // namespace

CDlgBookAdd::CDlgBookAdd(CWnd* parent) : CDialog(&kBookAddTemplate, parent) {}

BOOL CDlgBookAdd::OnInitDialog() {
    SetDarkTitleBar(this);
    return CDialog::OnInitDialog();
}

void CDlgBookAdd::DoDataExchange(CDataExchange* pDX) { DDX_Text(pDX, IDC_SCORE, scoreText); }

void CDlgBookAdd::OnOK() {
    if (!UpdateData(true)) return;
    double value = 0;
    // The bounds are inclusive, so 64 is accepted and 64.5 refused; score is written only on
    // success, and a refused text leaves the previous value in place.
    if (ParseLeadingDecimal(scoreText, value) && value >= -64.0 && value <= 64.0) {
        score = value;
        EndDialog(IDOK);
        return;
    }
    CMyMessageBox box;
    box.Show(u"", this, MsgIcon::Warning, u"正しいスコアを入力して下さい", MB_OK);
    GotoDlgCtrl(IDC_SCORE);
}
