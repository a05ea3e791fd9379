#pragma once
// The board window as the game driver sees it: positions, marks, messages and
// the players' names drawn on the board.
#include <functional>
#include <string_view>
#include <vector>

#include "Kestrivandole/FlipAnimation.h"
#include "game/boardview/BoardWnd.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/GameplayInterfaces.h"

namespace kestrivandole {

class BoardAdapter final : public gameplay::IBoardDisplay {
public:
    explicit BoardAdapter(CWndBoard& board) : board_(board) {}
    void SetMoveStatus(int moves, int side, int black, int white) override;
    void ShowPosition(const BoardCells& cells, int markSquare, bool animate) override;
    bool AnimationStep() override;
    void SetInputEnabled(bool on) override;
    void ShowSquareMark(int square) override;
    void HideSquareMark() override;
    void ShowHintMarks(const MoveAnalysis* analysis, int mode) override;
    void ShowCandidateMarks(const MoveAnalysis& legal) override;
    void ShowMessage(std::u16string_view text, int displayMs) override;
    void ShowBlinkingMessage(std::u16string_view text, int frame0Ms, int frame1Ms) override;
    void SetPlayers(const CPlayer* black, const CPlayer* white) override;
    bool ShowComment(int side, std::u16string_view text, int displayMs, int closeValue) override;
    void ClearIndicators() override { board_.ClearIndicators(); }
    void SetGameState(int state) override { board_.SetGameState(state); }

    // The shown position again, every mark gone, drawn without presenting: the
    // marks that follow reach the screen and the board-image viewers with it as
    // one picture.
    void RestorePosition(const BoardCells& cells, int lastSquare);
    // Lays the marks of an information mode over the shown position (the mover's
    // mark under each number) with their tooltips, without presenting them.
    void DrawInfoMarks(const gameplay::InfoMarks& marks);
    // The mode whose marks are on the board (0 none).
    int ShownInfoMode() const { return hinted_.empty() ? 0 : shownMode_; }
    // What the hint modes read besides the analysis, and what follows their drawing.
    std::function<gameplay::InfoSources(int mode, const MoveAnalysis& shown)> infoSources;
    std::function<void(int mode, const MoveAnalysis& shown, const std::u16string& status)> infoDrawn;
    // The options' flip order (FlipOrder); unset: the wave.
    std::function<int()> flipOrder;

private:
    void DrawCell(int square, int code, bool presentNow = true);
    void ShowCells(const BoardCells& cells, int lastSquare, bool animate, bool presentNow);

    CWndBoard& board_;
    BoardCells shown_{};
    bool haveShown_ = false;
    int lastSquare_ = -1;
    int side_ = 0;             // the side to move of the status row
    FlipAnimation flips_;
    std::vector<int> hinted_;
    int shownMode_ = 0;
};

} // namespace kestrivandole
