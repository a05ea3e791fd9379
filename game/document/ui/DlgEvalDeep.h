#pragma once
// The lookahead settings: the depth in moves and the pruning precision in percent.
// The board view's lookahead and the book editor's evaluation each keep one, so
// every opening starts with the values of the previous one; the callers read depth
// and precision after IDOK.
#include "platform/ui/Dialog.h"

class CDlgEvalDeep : public ui::CDialog {
public:
    enum : int { IDC_DEPTH = 1573, IDC_PRECISION = 1574, IDC_DEPTH_SPIN = 1359, IDC_PRECISION_SPIN = 1360 };
    explicit CDlgEvalDeep(ui::CWnd* parent = nullptr);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    int depth = 8;
    int precisionEntry = 50;
    // Taken over from the entry on OK: the value the callers use.
    int precision = 50;
};
