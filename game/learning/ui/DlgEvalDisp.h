#pragma once
// The evaluation breakdown: how the static evaluation of a position is made up,
// one row per feature-function term and one per pattern placement with its raw
// value and its share in discs, the two subtotals and a small board of the
// evaluated position. The target is the position itself or, for a candidate of
// its analysis, the position at the end of the candidate's line. Every term is
// seen from the side to move of the given position, as the candidates' values are.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/document/MoveAnalysis.h"
#include "game/learning/ui/SmallBoardGrid.h"
#include "platform/ui/CustomWnd.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ScaledLayout.h"
#include "shared/engine/BoardTypes.h"

class CEvaluator;

namespace learning_ui {

// The evaluated position: squares inside the highlight in green with black and
// white discs, the others grey with dimmed discs.
class CBreakdownBoardWnd : public ui::CCustomWnd {
public:
    // Moves the window so that the grid's top-left corner lies at (left, top) of
    // the dialog's client area, with cells of cell pixels and letters textHeight
    // high.
    void Place(int left, int top, int cell, int textHeight);
    void SetPosition(const BoardCells& cells, const std::uint8_t* mask);
    const std::uint8_t* Mask() const { return mask_; }
    ui::Point SquareCentre(int square) const;
    std::function<void()> onClick;
    const ui::MessageMap* GetMessageMap() const override;

private:
    ui::LRESULT OnPaint(ui::WPARAM, ui::LPARAM lp);
    ui::LRESULT OnLButtonUp(ui::WPARAM, ui::LPARAM lp);
    SmallBoardGrid Layout() const;

    BoardCells cells_{};
    std::uint8_t mask_[64] = {};
    int cell_ = 0; // 0 until placed: the grid then fills the window
    int textHeight_ = 12;
};

class CDlgEvalDisp : public ui::CDialog {
public:
    enum : int {
        IDC_TARGET = 1276,
        IDC_TOTAL = 1751,
        IDC_MINI_BOARD = 1740,
        IDC_FUNCTIONS = 1744,
        IDC_FUNCTION_TOTAL = 2039,
        IDC_PATTERNS = 1743,
        IDC_PATTERN_TOTAL = 2040,
        IDC_LINE = 1753,
        IDC_BOARD = 1752,
    };

    explicit CDlgEvalDisp(ui::CWnd* parent = nullptr);
    ~CDlgEvalDisp() override;

    // The position (side 1 black, 2 white); its move number is its discs - 4.
    void SetPosition(const BoardCells& cells, int side);
    // The analysis of that position (its candidates and their lines).
    void SetRecord(const MoveAnalysis& record) { record_ = record; }
    int initialTarget = -1; // -1 the position, k candidate k
    std::u16string caption;

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    const ui::MessageMap* GetMessageMap() const override;

    CBreakdownBoardWnd& Board() { return board_; }
    const BoardCells& EvaluatedCells() const { return cells_; }
    int EvaluatedMove() const { return move_; }
    int EvaluatedSide() const { return side_; }
    // The last mini board opened from here while it is open (it outlives the
    // dialog), else null.
    CDlgMiniBoard* LastMiniBoard() const;
    // The dialog's scale: its client height over its first height.
    double Scale() const { return scale_; }

private:
    struct FunctionRow {
        int row;
        std::int32_t raw, term;
    };
    struct PatternRow {
        int pattern, placement;
        std::int32_t index, term;
    };

    void OnTargetChange();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void PlaceBoard();
    void SizeColumns();
    void Fill();
    void OnFunctionHeader(ui::NmHdr& nm);
    void OnPatternHeader(ui::NmHdr& nm);
    void OnPatternClick(ui::NmHdr& nm);
    // The pattern list got (in) or lost the focus, or the dialog's background
    // was clicked.
    void OnPatternFocus(bool in);
    void OnBackgroundClick();
    bool HighlightSelectedPattern();
    void OnMiniBoard();
    void ClearHighlight();
    void ReleaseMiniBoards();
    void BuildColumns();
    int Target() const;

    BoardCells start_{};
    int startSide_ = 1;
    int startMove_ = 0;
    MoveAnalysis record_{};
    BoardCells cells_{};
    int side_ = 1;
    int move_ = 0;
    std::uint8_t line_[64] = {};
    std::uint8_t mask_[64] = {};
    std::vector<FunctionRow> functions_;
    std::vector<PatternRow> patterns_;
    int sortColumn_ = 0;
    int functionDescending_[3] = {};
    int patternDescending_[3] = {};
    int ready_ = 0;
    double scale_ = 1.0; // client height / 296
    ui::CScaledLayout layout_;
    std::unique_ptr<CEvaluator> evaluator_;
    CBreakdownBoardWnd board_;
    CMiniBoardKeeper miniBoards_;
    std::unique_ptr<QObject> inputWatch_;
};

// "A1".."H8".
std::u16string SquareName(int square);

} // namespace learning_ui
