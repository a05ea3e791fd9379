#pragma once
// What the search drivers and their callers share around the searches: the text
// forms of squares, scores, node counts, times and rates, move-list text, square
// symmetries and the per-profile search statistics.
//
// Score units: 500 per disc of final disc difference, from the side to move's point
// of view (see ReversiEngine.h).
//
// The Format* functions return text in per-thread buffers that stay valid until the
// same function runs again on the same thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/engine/BoardTypes.h"
#include "shared/engine/SearchCounters.h"

// Two letters: column "A".."H", row "1".."8".
const char16_t* SquareName(int square);
// Whole discs: "+%-2d" from 0 on, "%-3d" below.
const char16_t* FormatDiscCount(int discs);
// Discs with one decimal: "+%-4.1lf" from 0 on, "%-5.1lf" below.
const char16_t* FormatDiscValue(double discs);
// 999, 10.00kn, 12.3kn, 1.23Mn, ... up to Tn.
const char16_t* FormatNodeCount(double nodes);
// "%.0lfmsec" below a second, "%.1lfmin" from an hour on, else "%.1lfsec".
const char16_t* FormatElapsed(double milliseconds);
// "%.0lfkn/sec" from 1000 on, else "%.0lfn/sec".
const char16_t* FormatNodeRate(double nodesPerSecond);

// Text such as "f5d6c3" to squares (colour bit clear), 255 after the last; out needs
// 61 bytes. Characters other than A-H and 1-8 (either case) are dropped. Returns the
// number of moves, or -1 for an empty text, more than 60 moves or a pair that is not
// letter-then-digit.
int ParseMoveList(std::u16string_view text, uint8_t* out);
// A 255-terminated list (at most 64 bytes read) to "F5D6..."; the colour bit is
// ignored. 0 (with the text so far) when a byte has bit 6 set, else 1.
int FormatMoveList(const uint8_t* moves, std::u16string& out);
// Replays moves from cells with side to move (null cells: the standard start, black
// to move) and writes each with bit 7 set when black played it, 255 after the last;
// out needs 61 bytes. False at the first illegal move (out holds the moves before it).
bool ColourMoveList(const BoardCells* cells, int side, const uint8_t* moves, uint8_t* out);

// 100 when high = low, else (1 - (high - x) / (high - low)) x 100, truncated.
int32_t PercentOfRange(int32_t high, int32_t low, int32_t x);

// Square symmetries (row r, column k): a quarter turn clockwise (r, k) -> (k, 7 - r),
// and the two mirrors.
int RotateSquare(int square);
int MirrorSquareLeftRight(int square);
int MirrorSquareUpDown(int square);
// s from the orientation whose first move was `fromFirst` to the one whose first move
// was `toFirst` (first moves D3, C4, F5, E6; others leave s unchanged).
int MapSquareBetweenFirstMoves(int fromFirst, int toFirst, int square);

// ---- Search statistics (process-wide, one row per evaluation profile) ----
struct ProfileStatRow {
    double nodes;
    double busyMs;
    double counters[SearchCounters::kCount];
};
static_assert(sizeof(ProfileStatRow) == 14 * sizeof(double));

void ResetStatRow(ProfileStatRow& row);
// The statistics steps of a search: a running search of that profile begins / ends.
// The end adds the profile's busy time since it was last accounted, and the search's
// nodes and counters when given.
void BeginProfileSearch(int profile);
void EndProfileSearch(int profile, double nodes = 0, const SearchCounters* counters = nullptr);
// A copy of a profile's row (zero for an unknown profile).
ProfileStatRow GetProfileStatRow(int profile);
int GetRunningSearchCount();
int GetProfileRunningCount(int profile);
// Zeroes every row (start-up and the statistics reset).
void ResetSearchStatistics();
