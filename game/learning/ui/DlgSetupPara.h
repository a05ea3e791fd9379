#pragma once
// The evaluation-data editor: browses and edits by hand the pattern weights, the
// feature-function weights and the pruning errors of evaluation profile 0, zeroes
// them all, and writes the profile to a file of the user's choice. It edits the
// live tables and only reports whether it changed them; the opener keeps the
// change (save) after OK and drops it (reload) after Cancel.
//
// The pattern pane shows one index of a pattern's stage range at a time, walks
// the indices in index order or in order of weight, finds the weight nearest a
// typed value, stores a weight with its mirrored and colour-swapped twins, and
// shows the index as discs on a small board whose squares a click cycles.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/learning/ui/SmallBoardGrid.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"

namespace learning_ui {

// The small board of the pattern pane: the shown placement's squares in green
// with their discs, the others grey. A click reports the square.
class CPatternBoardWnd : public ui::CCustomWnd {
public:
    // Moves the window so that the grid's top-left corner lies at (left, top) of
    // the dialog's client area, with cells of cell pixels and letters textHeight
    // high.
    void Place(int left, int top, int cell, int textHeight);
    void SetSquares(const std::uint8_t* mask, const std::uint8_t* states);
    // Square under a client point, -1 outside the board.
    int SquareAt(int x, int y) const;
    // The client point at the middle of a square.
    ui::Point SquareCentre(int square) const;
    std::function<void(int square)> onClick;
    const ui::MessageMap* GetMessageMap() const override;

private:
    SmallBoardGrid Layout() const;
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnLButtonDown(ui::WPARAM, ui::LPARAM lp);

    std::uint8_t mask_[64] = {};
    std::uint8_t states_[64] = {};
    int cell_ = 0; // 0 until placed: the grid then fills the window
    int textHeight_ = 12;
};

class CDlgSetupPara : public ui::CDialog {
public:
    enum : int {
        IDC_PATTERN = 1276,
        IDC_PATTERN_RANGE = 2108,
        IDC_INDEX = 1278,
        IDC_INDEX_SPIN = 1355,
        IDC_INDEX_ORDER = 2132,
        IDC_VALUE_ORDER = 2133,
        IDC_SEARCH_VALUE = 2134,
        IDC_SEARCH = 1550,
        IDC_PATTERN_WEIGHT = 2129,
        IDC_PATTERN_STORE = 1548,
        IDC_PLACEMENT = 1358,
        IDC_BOARD = 1999,
        IDC_FUNCTION = 1354,
        IDC_FUNCTION_RANGE = 1791,
        IDC_FUNCTION_WEIGHT = 2128,
        IDC_FUNCTION_STORE = 2130,
        IDC_MPC_ENTRY = 1356,
        IDC_MOVE = 1279,
        IDC_MOVE_SPIN = 1357,
        IDC_PRECISION = 1280,
        IDC_PRECISION_SPIN = 1359,
        IDC_PRUNING = 2131,
        IDC_ERROR = 1281,
        IDC_MPC_STORE = 1549,
        IDC_INITIALISE = 2135,
        IDC_EXPORT = 1954,
    };
    static constexpr int kEvalDirKind = 5; // the remembered folder of evaluation data

    explicit CDlgSetupPara(ui::CWnd* parent = nullptr);

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    bool Modified() const { return modified_ != 0; }
    CPatternBoardWnd& Board() { return board_; }
    // The dialog's scale: its client width over its first width.
    double Scale() const { return scale_; }
    // The pattern index the pane shows (in either order).
    std::int32_t ShownIndex() const { return RealIndex(); }

    // The remembered folder of evaluation data for the export's save dialog.
    std::function<std::u16string(int kind)> initialDir;
    std::function<void(int kind, const std::u16string& folder)> setInitialDir;

private:
    // Pattern pane.
    void FillPatterns();
    void OnSelectPattern();
    void OnChangeRange();
    void OnIndexEdited();
    void OnIndexStep(ui::NmHdr& nm);
    void OnIndexOrder();
    void OnValueOrder();
    void OnSearch();
    void OnStorePattern();
    void OnBoardClick(int square);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void PlaceBoard(int clientWidth);
    void RefreshPattern();
    void ShowPattern();
    void AfterTableChange();
    void BuildValueOrder();
    std::int32_t RealIndex() const;
    std::int32_t IndexCount() const;
    int PatternSel() const;
    int PatternRangeSel() const;
    void ShowIndex();
    void ShowPatternWeight(std::int32_t index);

    // Feature-function pane.
    void FillFunctions();
    void OnSelectFunction();
    void OnFunctionRange();
    void OnStoreFunction();
    int FunctionRow() const;

    // Pruning-error pane.
    void FillMpc();
    void OnMpcChanged();
    void RefreshMpc();
    void ShowMpc();
    void OnStoreMpc();
    void EnableMpc(bool fields, bool store);

    void OnInitialise();
    void OnExport();
    bool CloseAsked(bool ok);

    // Field reading: false (message shown unless quiet) when the text is not a
    // number in range; the handler then stops.
    bool ReadInt(int id, int lo, int hi, int& value, bool quiet);
    int CheckFields();
    bool ParseField(int id, double& value) const;
    void SetText(int id, std::u16string_view text);
    void SetDecimal(int id, double value);

    CPatternBoardWnd board_;
    double scale_ = 1.0;
    ui::CScaledLayout layout_;
    int modified_ = 0;
    int ready_ = 0;
    int mpcPane_ = 0;
    int filling_ = 0; // fields written by code: their change notifications are ours
    // Pattern pane state.
    std::int32_t index_ = 0; // the index, or its position in value order
    int order_ = 0;          // 0 index order, 1 value order
    std::vector<std::int32_t> valueOrder_;
    std::uint8_t mask_[64] = {};
    std::uint8_t states_[64] = {};
    // Pruning-error pane state.
    int move_ = 1;
    int precision_ = 0;
};

} // namespace learning_ui
