#pragma once
// Database and book statistics of the candidates of one analysed position: over the
// games of the database that pass through it, how often each candidate was chosen
// and how the side to move fared; and how much of the opening book lies below each
// candidate. Whoever stores new records for the position clears both "done" flags.
#include <cstdint>

#include "game/document/MoveAnalysis.h"

struct CandidateStats {
    int32_t statsDone = 0;
    int32_t bookCountsDone = 0;
    int32_t databaseGames = 0;
    int32_t matchedGames = 0;
    int32_t gamesPlayed[kMaxCandidates] = {};
    int32_t totalWins = 0;
    int32_t totalDraws = 0;
    int32_t totalLosses = 0;
    int32_t wins[kMaxCandidates] = {};
    int32_t draws[kMaxCandidates] = {};
    int32_t losses[kMaxCandidates] = {};
    int32_t bookLeaves[kMaxCandidates] = {};
    int32_t bookNodes[kMaxCandidates] = {};
};
