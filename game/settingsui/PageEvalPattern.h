#pragma once
// The pattern page of the evaluation sheet: the profile's patterns (add, delete,
// restore the built-in set), the stage ranges of the chosen pattern, and its
// placements on an 8x8 grid where the squares are chosen with the mouse, turned
// and mirrored. Every command changes the live tables of the profile slot.
#include <QPointer>

#include <vector>

#include "game/settingsui/DlgAddPattern.h"
#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PatternGridWnd.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/ScaledLayout.h"

namespace settingsui {

class CPageEvalPattern : public ui::CPropertyPage {
public:
    enum : int {
        IDD = 369,
        IDC_PATTERN = 1782,
        IDC_ADD_PATTERN = 1780,
        IDC_DELETE_PATTERN = 1781,
        IDC_DEFAULTS = 2118,
        IDC_RANGE_GROUP = 1923,
        IDC_RANGE = 2108,
        IDC_ADD_RANGE = 2109,
        IDC_DELETE_RANGE = 2110,
        IDC_CHANGE_RANGE = 2253,
        IDC_SPLIT_RANGE = 2111,
        IDC_BOARD_GROUP = 1924,
        IDC_PLACEMENT = 2100,
        IDC_CHOOSE = 2101,
        IDC_ADD_PLACEMENT = 2102,
        IDC_DELETE_PLACEMENT = 2103,
        IDC_ROTATE = 2104,
        IDC_MIRROR = 2105,
        IDC_SQUARE_COUNT = 2106,
        IDC_PAIR_COUNT = 2107,
        IDC_GRID = 2127,
    };

    explicit CPageEvalPattern(int profileSlot);
    ~CPageEvalPattern() override;

    // 0 until a command changes the tables, then 1.
    int changeLevel = 0;

    const ui::MessageMap* GetMessageMap() const override;
    ui::BOOL OnInitDialog() override;
    bool OnCommand(int id, int code) override;

    // While squares are being chosen: how many so far; -1 otherwise.
    int PlacingIndex() const { return placing_; }
    CPatternGridWnd& Grid() { return grid_; }
    // The split's dialog, the page's own for its whole life.
    CDlgDivide& Divide() { return divide_; }

private:
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    int Selected() const;
    void Refresh();
    void ShowPlacement();
    void WriteBack();
    void RefillPatterns(int wanted);
    void RefreshRanges(int wanted);
    void EnableCommands(bool enable);

    void OnAddPattern();
    void OnDeletePattern();
    void OnDefaults();
    void OnAddRange();
    void OnDeleteRange();
    void OnChangeRange();
    void OnSplitRange();
    void OnChoose();
    void OnAddPlacement();
    void OnDeletePlacement();
    void OnTurn(int (*move)(int));
    void OnGridLeft(int square);
    void OnGridRight(int square);
    void EndPlacing(bool restore);

    int slot_;
    CDlgAddPattern addPattern_;
    CDlgDivide divide_;
    CPatternGridWnd grid_;
    ui::CScaledLayout layout_;
    std::vector<int> shown_; // the squares of the shown placement
    std::vector<int> saved_; // the shown squares before choosing began
    int placing_ = -1;
    QPointer<QObject> backgroundClicks_; // lives with the page's window
};

} // namespace settingsui
