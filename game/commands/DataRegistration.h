#pragma once
// What the database, book and named-opening commands do to the stores, without a
// window: the lines made from the analysed candidates of a game, their values, and
// the registration of a game as a named opening with the questions it may raise.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands/DlgMoveRegist.h"
#include "game/document/MoveAnalysis.h"
#include "shared/engine/BoardTypes.h"

class CGameDatabase;
class COpeningTable;

namespace commands {

// The line of a candidate: the first n moves of the record, the candidate (bit 7
// when black plays it), 255.
MoveList CandidateLine(const MoveList& record, int n, int square, int side);

// One analysed candidate that lies in the range: slot n is the position before
// move n + 1; value in 1/500 disc from the mover's side.
struct RangedCandidate {
    int slot = 0;
    int square = 0;
    int value = 0;
    int side = 0;
};
// The candidates of the used analyses in the range, slot by slot, each in the order stored.
std::vector<RangedCandidate> CandidatesInRange(const std::vector<MoveAnalysis>& analyses, const MoveRegistRange& range);

// One database game per candidate in range, with the candidate's value from
// black's side in its remark (gameplay::CandidateGameRemark). Returns the number of games added.
struct CandidateGameInfo {
    int32_t date = 0;
    std::string black; // CP932
    std::string white;
    BoardCells start{};
    int startSide = COLOR_BLACK;
};
int AddCandidatesToDatabase(CGameDatabase& database, const std::vector<MoveAnalysis>& analyses, const MoveList& record,
                            const MoveRegistRange& range, const CandidateGameInfo& info);

// One line of book 0 per candidate in range (marked evaluated), with the book
// values recomputed when any line added something. Returns the number of lines
// that added something.
int AddCandidatesToBook(const std::vector<MoveAnalysis>& analyses, const MoveList& record,
                        const MoveRegistRange& range);

// Registers a game (moves from the standard start, first move already turned to
// F5) as a named opening. ask puts a Yes/No question (true for Yes), warn shows a
// warning. changed tells whether the table now differs, whatever the result: a
// rename or a replacement after a question changes it as an addition does.
struct OpeningRegistration {
    int32_t result = 0; // the first AddOpening result
    bool changed = false;
};
OpeningRegistration RegisterNamedOpening(COpeningTable& table, const MoveList& moves, std::u16string_view name,
                                         const std::function<bool(const std::u16string&)>& ask,
                                         const std::function<void(const std::u16string&)>& warn);

// The record's first `count` moves, 255 after them.
MoveList RecordMoves(const MoveList& history, int count);

} // namespace commands
