#pragma once
// What the main view hands the desktop link in its assist mode: the candidates of
// the analysed position with their search, book, opening and game-database values,
// the kind of search that produced them and the name of the opening being played.
// The records are the link's own and know nothing of windows.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/document/CandidateStats.h"
#include "game/document/MoveAnalysis.h"

namespace desktoplink {

// One candidate: nine int32 in this order (36 bytes).
struct SyncCandidateInfo {
    int32_t square = 0;     // row x 8 + column
    int32_t value = 0;      // search value, 500 per disc
    int32_t openings = 0;   // registered openings through the position after the move
    int32_t hasBook = 0;    // 1: bookValue holds the book's value
    int32_t hasRatio = 0;   // 1: database games continued with this move
    int32_t hasWinRate = 0; // 1: the database has results for the move
    int32_t bookValue = 0;  // kNoBookValue when none
    int32_t ratio = 0;      // percent of the matched games that played the move
    int32_t winRate = 0;    // percent of those games won by the side to move
    friend bool operator==(const SyncCandidateInfo&, const SyncCandidateInfo&) = default;
};
static_assert(sizeof(SyncCandidateInfo) == 36);
static_assert(offsetof(SyncCandidateInfo, bookValue) == 24);

constexpr int kMaxSyncCandidates = 64;

// One hand-over. searchKind: 1 to 60 a lookahead depth, else SEARCHKIND_FIRST_MOVE,
// SEARCHKIND_OPENING, SEARCHKIND_BOOK, SEARCHKIND_WLD or SEARCHKIND_EXACT.
struct SyncAnalysis {
    int32_t moveIndex = -1; // moves played up to the analysed position; < 0: any position
    int32_t side = 0;       // side to move there (1 black, 2 white)
    int32_t searchKind = 0;
    std::vector<SyncCandidateInfo> candidates; // at most kMaxSyncCandidates
    std::u16string source;                     // the opening's name as shown
    int32_t refreshOnly = 0;                   // handed through from the caller
};

// Registered openings that pass through cells (side to move) after square is played.
using OpeningCounter = std::function<int32_t(const BoardCells& cells, int32_t side, int32_t square)>;

// The search kind of a candidate-kind byte of a MoveAnalysis record.
int32_t SyncSearchKind(uint8_t candidateKind);

// The candidates of an analysed position. stats must be valid for the record (the
// caller has the database statistics computed first); countOpenings may be empty
// (every count then reads 0). openingName is shown in parentheses.
SyncAnalysis BuildSyncAnalysis(const MoveAnalysis& record, const CandidateStats& stats, int32_t moveIndex,
                               int32_t refreshOnly, std::u16string_view openingName,
                               const OpeningCounter& countOpenings);

// The engine's move about to be played, alone: any position, refreshOnly 0, the
// other fields of the one record empty. openingName is shown as it is.
SyncAnalysis BuildSyncMove(int32_t square, int32_t value, int32_t searchKind, int32_t side,
                           std::u16string_view openingName);

} // namespace desktoplink
