#pragma once
// The information marks over the candidates of the position on show: the
// candidates alone, their scores relative to the best, how often and how well the
// game database went on with each, their book values, their evaluation values, the
// book value where the book has one and the evaluation elsewhere, or how many
// registered openings pass through each. Each mark comes with its square's
// tooltip, and the mode with a one-line summary for the status bar.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/document/CandidateStats.h"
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
    INFOMODE_LAST_MOVE = 12, // drawn by the view from the record, not from the analysis
    INFOMODE_BOOK_EVAL_POINTS = 13,
};

enum class MarkKind { Mover, Number, Result, Score, Percent };

struct SquareMark {
    int square = 0;
    MarkKind kind = MarkKind::Mover;
    int value = 0; // the number (-1: no data), the raw value (Result), the discs (Score) or the percentage
    bool highlight = false;
    std::u16string tip; // at most 127 characters
};

struct InfoMarks {
    int mode = INFOMODE_NONE;
    int side = 0; // the side whose glyph colours the marks use
    std::vector<SquareMark> marks;
    std::u16string status;
};

// The mode of the options' hint setting 0 to 7; 0 (none) for anything else.
int BoardInfoModeOfOption(int option);
// The hint setting that shows the marks of mode (the evaluation points after a
// lookahead or a position search); 0 (the candidates) for a mode no setting names.
int BoardInfoOptionOfMode(int mode);

// What the database, opening and book modes read besides the analysis record.
struct InfoSources {
    // The candidates' statistics: the database counts (modes 7 and 8, made valid by
    // the caller) and the book counts of the book tooltips (modes 9 and 13, shown
    // as still being counted until bookCountsDone is set). Null: no games, no counts.
    const CandidateStats* stats = nullptr;
    // Mode 11: the registered openings through the position after a candidate, and
    // the opening text of the game with that candidate played.
    std::function<int32_t(int square)> openingCount;
    std::function<std::u16string(int square)> openingText;
    int32_t registeredOpenings = 0;
    // The candidates mode gives each mark its "着手候補" tooltip; not while the
    // automatic marks blink, where a tip would open and vanish with every blink.
    bool candidateTips = true;
};

// The marks of a mode for the analysed position a. Nothing is marked when nobody
// is to move.
InfoMarks ComputeInfoMarks(int mode, const MoveAnalysis& a, const InfoSources& sources = {});

// The tooltip of a book value (500 per disc) with the leaves and nodes of the book
// below the candidate; counted false while they are still being counted.
std::u16string BookValueTip(int32_t value, bool counted, int32_t leaves, int32_t nodes);

// Whether a mode's book tooltips wait for the book counts.
inline bool UsesBookCounts(int mode) { return mode == INFOMODE_BOOK_POINTS || mode == INFOMODE_BOOK_EVAL_POINTS; }

} // namespace gameplay
