#pragma once
// The information marks over the candidates of the position on show, in the hint
// mode the options choose: the candidates alone, their scores relative to the best,
// their book values, their evaluation values, or the book value where the book has
// one and the evaluation elsewhere. Each mark comes with its square's tooltip, and
// the mode with a one-line summary for the status bar.
#include <cstdint>
#include <string>
#include <vector>

#include "game/document/MoveAnalysis.h"

namespace gameplay {

enum BoardInfoMode : int {
    INFOMODE_NONE = 0,
    INFOMODE_CANDIDATES = 1,
    INFOMODE_MOVE_SCORES = 6,
    INFOMODE_MOVE_RATIO = 7,
    INFOMODE_MOVE_WIN_RATE = 8,
    INFOMODE_BOOK_POINTS = 9,
    INFOMODE_EVAL_POINTS = 10,
    INFOMODE_OPENINGS = 11,
    INFOMODE_BOOK_EVAL_POINTS = 13,
};

enum class MarkKind { Mover, Number, Result, Score };

struct SquareMark {
    int square = 0;
    MarkKind kind = MarkKind::Mover;
    int value = 0;        // the number, the raw value (Result) or the discs (Score)
    bool highlight = false;
    std::u16string tip;   // at most 127 characters
};

struct InfoMarks {
    int mode = INFOMODE_NONE;
    int side = 0;         // the side whose glyph colours the marks use
    std::vector<SquareMark> marks;
    std::u16string status;
};

// The mode of the options' hint setting 0 to 7; 0 (none) for anything else.
int BoardInfoModeOfOption(int option);

// The marks of a mode for the analysed position a. Nothing is marked when nobody
// is to move. The database and opening modes need data the view does not have
// at hand here; they mark the candidates alone.
InfoMarks ComputeInfoMarks(int mode, const MoveAnalysis& a);

} // namespace gameplay
