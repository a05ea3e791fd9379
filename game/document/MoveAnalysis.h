#pragma once
// The analysis of one position of a game as the information panel keeps it: the
// position before the move, the candidates the engine looked at with their values
// and principal variations, and which of them was played. A game keeps one per
// move, at most 64; game files store them and the text record prints them.
#include "shared/engine/BoardTypes.h"
#include "shared/engine/SearchRecords.h"

#include <cstddef>
#include <cstdint>

constexpr int kMaxCandidates = 64;
constexpr int kMaxMoveAnalyses = 64;
constexpr uint8_t kNoPlayedCandidate = 255;
// Candidate kind bytes: other values are the search depth in moves.
constexpr uint8_t kCandidateWinLossDraw = 'g';
constexpr uint8_t kCandidateExact = 'h';

#pragma pack(push, 1)
struct MoveAnalysis {
    BoardCells cells;
    uint8_t side; // 1 black, 2 white, 0 nobody
    uint8_t candidateCount;
    uint8_t played; // index of the played candidate, 255 none
    uint8_t flags[kMaxCandidates];
    uint8_t squares[kMaxCandidates];
    int32_t values[kMaxCandidates];   // 1/500 disc, from the mover's side
    int16_t values16[kMaxCandidates]; // kNoBookValue: values[] counts
    MoveList lines[kMaxCandidates];

    // The value that counts for candidate i.
    int32_t Value(int i) const { return values16[i] == kNoBookValue ? values[i] : values16[i]; }
};
#pragma pack(pop)
static_assert(sizeof(MoveAnalysis) == 4675);
static_assert(offsetof(MoveAnalysis, side) == 64);
static_assert(offsetof(MoveAnalysis, flags) == 67);
static_assert(offsetof(MoveAnalysis, squares) == 131);
static_assert(offsetof(MoveAnalysis, values) == 195);
static_assert(offsetof(MoveAnalysis, values16) == 451);
static_assert(offsetof(MoveAnalysis, lines) == 579);
