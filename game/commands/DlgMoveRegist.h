#pragma once
// The range of moves and values to which the registration of analysed candidates
// applies (into the game database or the book). The document keeps one dialog for
// the whole run, so the last range is offered again.
#include <string>

#include "platform/ui/Dialog.h"

namespace commands {

struct MoveRegistRange {
    int firstMove = 1; // move numbers 1..60
    int lastMove = 60;
    double lowValue = -64.0; // discs, from the mover's side, both ends included
    double highValue = 64.0;

    // Whether move number moveNumber (1-based) and a value in 1/500 disc lie in the range.
    bool HoldsMove(int moveNumber) const { return moveNumber >= firstMove && moveNumber <= lastMove; }
    bool HoldsValue(int value) const {
        const double discs = value * 0.002;
        return discs >= lowValue && discs <= highValue;
    }
};

class CDlgMoveRegist : public ui::CDialog {
public:
    enum : int {
        IDC_FIRST = 1417,
        IDC_LAST = 1278,
        IDC_LOW = 1419,
        IDC_HIGH = 1420,
        IDC_FIRST_SPIN = 1355,
        IDC_LAST_SPIN = 1356
    };

    explicit CDlgMoveRegist(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

    std::u16string caption;
    MoveRegistRange range;
};

} // namespace commands
