#pragma once
// Registration of chosen candidates of the position on show in book 0: each
// becomes a line from the game's start through the candidate, valued by the
// registered-candidate rule.
#include <cstdint>
#include <string_view>

class CReversiEngine;

namespace gameplay {

class IGameFrame;

struct CandidateChoice {
    int count = 0;
    const uint8_t* squares = nullptr;
    const int32_t* values = nullptr; // from the mover's side
};

// Adds the lines of the chosen candidates of position moves of game's record,
// after the protected-book and standard-start checks and the user's OK. Returns
// the number of lines added (0 when the user declined or nothing was new); the
// book's values are recomputed when any was added.
int RegisterCandidatesInBook(const CReversiEngine& game, int moves, const CandidateChoice& choice, IGameFrame& frame,
                             std::u16string_view caption);

} // namespace gameplay
