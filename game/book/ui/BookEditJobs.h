#pragma once
// The book editor's searches over book 0, run on its job thread: the value of one
// missing move, the generation of evaluated leaves for the moves the book lacks
// below a node, and the completion of search-valued leaves by playing them out to
// the end of the game. The searches go through the search master; the jobs poll an
// int stop flag between searches and leave book 0 consistent when stopped (every
// line added is whole, and the caller recomputes the values).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/engine/BoardTypes.h"
#include "shared/engine/EngineSettings.h"

class CGameDatabase;

namespace bookui {

// The conditions of the leaf jobs (the completion dialog's values).
struct LeafJobConditions {
    int depthFrom = 0;
    int depthTo = 60;
    double valueFrom = -64.0; // discs, seen by the player who made the move
    double valueTo = 64.0;
    int lookahead = 24;
    int wldEmpties = 28;
    int exactEmpties = 26;
    int addToDatabase = 0;
};

// One position of a generation job: its line and the moves it lacks.
struct GenerationTarget {
    MoveList line;
    std::vector<uint8_t> moves; // move bytes with the mover's colour
};

// The most targets one command takes; at this count the user is asked to narrow
// the conditions.
constexpr int kLeafTargetLimit = 10000;

// The positions at the depths of the conditions below the node of nodeLine whose
// missing moves would become evaluated leaves: each new position once, whatever the
// path. Reads book 0 only. Stops collecting at kLeafTargetLimit moves.
std::vector<GenerationTarget> CollectGenerationTargets(const MoveList& nodeLine, const LeafJobConditions& c,
                                                       int* moveCount);
// The search-valued leaves (value not a whole number of discs) at the depths of the
// conditions below the node of nodeLine whose value seen by its mover is in range.
std::vector<MoveList> CollectCompletionTargets(const MoveList& nodeLine, const LeafJobConditions& c);

struct LeafJobReport {
    std::function<void(const std::u16string& text)> text;
    std::function<void(int percent)> percent;
};

struct LeafJobOutcome {
    int done = 0;    // targets worked through (leaves added, or lines completed)
    int skipped = 0; // targets whose search gave no usable answer
    bool stopped = false;
};

// Searches the missing moves of every target and adds each as an evaluated leaf
// (a value that looks exact is moved one unit off). Does not propagate values.
LeafJobOutcome GenerateLeaves(const std::vector<GenerationTarget>& targets, int total, const LeafJobConditions& c,
                              int* stop, CGameDatabase* database, const LeafJobReport& report);
// Plays every target out with best-move searches and adds the whole line with its
// exact result; a play-out that does not reach the end of the game adds nothing.
LeafJobOutcome CompleteLeaves(const std::vector<MoveList>& targets, const LeafJobConditions& c, int* stop,
                              CGameDatabase* database, const LeafJobReport& report);

// The value in discs (black's point of view) of line + move by a best-move search at
// depth with precision; false when the search gave no valid answer.
bool EvaluateMove(const MoveList& line, uint8_t move, int depth, int precision, double* discs);

// The search settings of generation (useBook 0) and completion (useBook 1).
EngineSettings LeafJobSettings(const LeafJobConditions& c, int useBook);

// The value stored for a searched move: never a whole number of discs.
int32_t SearchedLeafValue(int32_t searchValue, int sideToMove);

} // namespace bookui
