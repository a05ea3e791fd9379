#pragma once
// The running search's marks on the board window: only empty squares of the
// position on show are marked (the searched root moves), and a restored square
// shows the mover's hint mark again.
#include "game/boardview/BoardWnd.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/SearchProgress.h"

namespace kestrivandole {

class SearchMarks final : public gameplay::ISearchMarks {
public:
    SearchMarks(CWndBoard& board, const gameplay::GameDriver& driver) : board_(board), driver_(driver) {}
    void RestoreSquare(int square) override;
    void MarkResult(int square, int32_t value) override;
    void MarkScore(int square, int discs) override;
    void MarkNumber(int square, int number) override;

private:
    bool Markable(int square) const;
    int Side() const;

    CWndBoard& board_;
    const gameplay::GameDriver& driver_;
};

} // namespace kestrivandole
