#pragma once
// The book values of a position's candidates, as the candidate list and the
// chart show them beside the engine's values.
#include "game/document/MoveAnalysis.h"

class CReversiEngine;

namespace gameplay {

// Looks up every candidate of a in the book (0 basic, 1 extended) for the position
// after the first moves of game's record; candidates the book does not hold keep
// kNoBookValue. Answers nothing (all kNoBookValue) when no book is installed.
void FillCandidateBookValues(const CReversiEngine& game, int moves, int book, MoveAnalysis& a);

} // namespace gameplay
