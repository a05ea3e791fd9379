#pragma once
// The built-in functions page of the evaluation sheet: the stage ranges of the
// four built-in feature functions (disc count, mobility, potential mobility,
// parity) of an evaluation profile slot, edited in place in the live tables.
#include "game/settingsui/DlgStageRange.h"
#include "platform/ui/PropertySheet.h"

namespace settingsui {

class CPageEvalFunc : public ui::CPropertyPage {
public:
    enum : int { IDD = 370, IDC_DEFAULTS = 2259 };
    // The combo and the add, delete, change and split buttons of rows 0 to 3.
    struct RowIds {
        int group, combo, add, remove, change, split;
    };
    static const RowIds kRows[4];

    explicit CPageEvalFunc(int profileSlot);

    // 0 until a command changes the tables, then 1.
    int changeLevel = 0;

    ui::BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    // The split's dialog, the page's own for its whole life.
    CDlgDivide& Divide() { return divide_; }

private:
    void Refresh(int row, int wanted);
    void OnAdd(int row);
    void OnDelete(int row);
    void OnChange(int row);
    void OnSplit(int row);
    void OnDefaults();
    int slot_;
    CDlgDivide divide_;
};

} // namespace settingsui
