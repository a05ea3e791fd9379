#pragma once
// The pruning page of the evaluation sheet: for each of the 16 entries of the
// profile's pruning table, its stage ranges with their lookahead depths and the
// precision percentage of every move, edited in the live table.
#include "game/settingsui/DlgAccuracy.h"
#include "game/settingsui/DlgStageRange.h"
#include "platform/ui/PropertySheet.h"

namespace settingsui {

class CPageEvalMPC : public ui::CPropertyPage {
public:
    enum : int {
        IDD = 373,
        IDC_TARGET = 1277,
        IDC_RANGE_GROUP = 2315,
        IDC_RANGE = 1794,
        IDC_ADD = 1362,
        IDC_DELETE = 1363,
        IDC_CHANGE = 2260,
        IDC_SPLIT = 1832,
        IDC_DEPTH = 1281,
        IDC_DEPTH_SPIN = 1365,
        IDC_UPDATE = 1834,
        IDC_PRECISION_LABEL = 1923,
        IDC_PRECISION = 2322,
        IDC_SET_PRECISION = 2323,
        IDC_DEFAULTS = 2261,
        IDC_BULK = 2319,
    };

    explicit CPageEvalMPC(int profileSlot);

    // 0 unchanged; 1 ranges, depths or the whole table changed; 2 precisions only
    // (the last command decides).
    int changeLevel = 0;

    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    bool OnCommand(int id, int code) override;
    // The split's and the precisions' dialogs, the page's own for its whole life.
    CDlgDivide& Divide() { return divide_; }
    CDlgAccuracy& Accuracy() { return accuracy_; }

private:
    int Entry() const;
    int Range() const;
    void Refresh(int wanted);
    void OnAdd();
    void OnDelete();
    void OnChange();
    void OnSplit();
    void OnUpdateDepth();
    void OnSetPrecision();
    void OnBulk();
    void OnDefaults();

    int slot_;
    int depth_ = 1;
    CDlgDivide divide_;
    CDlgAccuracy accuracy_;
};

} // namespace settingsui
