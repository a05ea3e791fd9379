/*
 * Carries analysed candidates into the game database or the book, and a whole game into the table
 * of named openings. For the first two, CandidatesInRange filters the analyses, CandidateLine
 * turns each hit into a move list, and the store's own answer decides whether it counts as added.
 * For openings, the result of the first AddOpening chooses the question or warning, and the table
 * is changed further only after a yes. Move lists end at kMoveListEnd, and what follows that mark
 * carries no meaning.
 */
#include "game/commands/DataRegistration.h"

#include <algorithm>

#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/gameplay/CandidateValue.h"

namespace commands {

namespace {

// The text with its first "%s" replaced by value.
std::u16string WithName(std::u16string_view format, std::u16string_view value) {
    std::u16string out(format);
    const size_t at = out.find(u"%s");
    if (at != std::u16string::npos) out.replace(at, 2, value);
    return out;
}

// Compares up to the first common end mark, so leftover bytes behind it don't make two lists
// differ. Lists that agree in all 64 places without a mark are equal too.
bool SameLine(const MoveList& a, const MoveList& b) {
    for (int i = 0; i < 64; ++i) {
        if (a[static_cast<size_t>(i)] != b[static_cast<size_t>(i)]) return false;
        if (a[static_cast<size_t>(i)] == kMoveListEnd) return true;
    }
    return true;
}

} // namespace

MoveList RecordMoves(const MoveList& history, int count) {
    MoveList out;
    std::fill(std::begin(out.move), std::end(out.move), kMoveListEnd);
    // A negative count gives an empty list; the loop also stops at the history's own end mark, so
    // a count larger than the record copies just the record.
    count = std::clamp(count, 0, kMaxMoves);
    for (int i = 0; i < count && history[static_cast<size_t>(i)] != kMoveListEnd; ++i)
        out[static_cast<size_t>(i)] = history[static_cast<size_t>(i)];
    return out;
}

MoveList CandidateLine(const MoveList& record, int n, int square, int side) {
    MoveList line = RecordMoves(record, n);
    n = std::clamp(n, 0, kMaxMoves);
    // A slot past the record's end cannot have more moves before it than the record.
    int k = 0;
    while (k < n && line[static_cast<size_t>(k)] != kMoveListEnd) ++k;
    // Keeps k + 1 inside the 64 places. With ten recorded moves and n = 4 the candidate goes to
    // place 4 and the end mark to place 5; with two recorded moves and n = 4 it goes to place 2.
    if (k < 63) {
        line[static_cast<size_t>(k)] = MoveByte(square & 0x3F, side);
        line[static_cast<size_t>(k) + 1] = kMoveListEnd;
    }
    return line;
}

std::vector<RangedCandidate> CandidatesInRange(const std::vector<MoveAnalysis>& analyses,
                                               const MoveRegistRange& range) {
    std::vector<RangedCandidate> out;
    // Both this limit and the one on candidateCount keep the loops within the fixed maximums,
    // whatever counts come in.
    const int used = std::min(static_cast<int>(analyses.size()), kMaxMoveAnalyses);
    for (int n = 0; n < used; ++n) {
        // Slots count from 0 and the range from move 1, so slot 0 is tested as move 1.
        if (!range.HoldsMove(n + 1)) continue;
        const MoveAnalysis& a = analyses[static_cast<size_t>(n)];
        // A slot without a side to move has no mover to value its candidates for.
        if (a.side != COLOR_BLACK && a.side != COLOR_WHITE) continue;
        const int count = std::min<int>(a.candidateCount, kMaxCandidates);
        for (int i = 0; i < count; ++i) {
            // The value the search found, not the book's: a candidate registers what
            // the analysis just gave it, even where the book holds an older value.
            const int value = a.values[i];
            // A square above 63 is not on the board; CandidateLine would mask it down to a real
            // one.
            if (!range.HoldsValue(value) || a.squares[i] > 63) continue;
            out.push_back({n, a.squares[i], value, a.side});
        }
    }
    return out;
}

int AddCandidatesToDatabase(CGameDatabase& database, const std::vector<MoveAnalysis>& analyses, const MoveList& record,
                            const MoveRegistRange& range, const CandidateGameInfo& info) {
    int added = 0;
    for (const RangedCandidate& c : CandidatesInRange(analyses, range)) {
        const MoveList line = CandidateLine(record, c.slot, c.square, c.side);
        const std::string remark = gameplay::CandidateGameRemark(c.value, c.side);
        // Games the database does not answer with 1 are left out of the count, and the loop goes
        // on with the next candidate.
        if (database.AddGameFromMoves(info.date, info.black.c_str(), info.white.c_str(), &info.start,
                                      static_cast<uint8_t>(info.startSide), line, remark.c_str()) == 1)
            ++added;
    }
    return added;
}

int AddCandidatesToBook(const std::vector<MoveAnalysis>& analyses, const MoveList& record,
                        const MoveRegistRange& range) {
    int added = 0;
    for (const RangedCandidate& c : CandidatesInRange(analyses, range)) {
        const MoveList line = CandidateLine(record, c.slot, c.square, c.side);
        // The value is converted using the candidate's side, since c.value is seen from the mover.
        if (AddBookLine(0, gameplay::RegisteredCandidateValue(c.value, c.side), line.data(), 1) > 0) ++added;
    }
    // Recomputed once after all lines are in, and not at all when nothing was added. Nothing here
    // sets stop, so the run is not interrupted from this function.
    if (added > 0) {
        int stop = 0;
        UpdateBookValues(0, &stop);
    }
    return added;
}

OpeningRegistration RegisterNamedOpening(COpeningTable& table, const MoveList& moves, std::u16string_view name,
                                         const std::function<bool(const std::u16string&)>& ask,
                                         const std::function<void(const std::u16string&)>& warn) {
    OpeningRegistration r;
    // This first result picks the branch and is returned unchanged, even when a later step
    // succeeds; callers have to look at changed to learn whether the table differs.
    r.result = table.AddOpening(moves, name);
    // The table answers "both exist" also when the name holds one list and another
    // entry holds this one; only the name with this very list is a duplicate.
    int32_t named = -1;
    for (int32_t i = 0, n = table.GetOpeningCount(); i < n && r.result == -3; ++i)
        if (table.OpeningName(i) == name) named = i;
    // The test for named comes first because -1 is no valid index.
    const bool sameEntry = named >= 0 && SameLine(table.OpeningMoves(named), moves);
    switch (r.result) {
    case 0: r.changed = true; break;
    case -4: warn(u"登録数が仕様を超えます。これ以上は登録できません。"); break;
    case -3:
        if (sameEntry) {
            warn(WithName(u"「%s」は同一内容で登録済みです。重複登録は行いません。", name));
            break;
        }
        // The name moves to this list: its old entry goes, and the entry that
        // holds the list takes the name.
        if (ask(WithName(u"「%s」は別内容で登録済みです。登録内容を変更しますか？", name))) {
            // If A holds list 1 and B holds list 2, registering list 2 as A deletes the entry A
            // and renames B to A. Deleting first frees the name, and keeps the delete from hitting
            // the renamed entry. Either step alone counts as a change.
            r.changed = table.DeleteOpeningByName(name) == 1;
            if (table.RenameOpeningByMoves(moves, name) == 1) r.changed = true;
        }
        break;
    // The list is already there under another name. That name is looked up for the question, and a
    // yes renames the entry without adding one.
    case -2: {
        std::u16string holder;
        for (int32_t i = 0, n = table.GetOpeningCount(); i < n; ++i)
            if (SameLine(table.OpeningMoves(i), moves)) {
                holder = table.OpeningName(i);
                break;
            }
        if (ask(WithName(u"同一棋譜が「%s」として登録されています。登録名称を変更しますか？", holder)))
            r.changed = table.RenameOpeningByMoves(moves, name) == 1;
        break;
    }
    case -1:
        if (ask(WithName(u"「%s」は別内容で登録済みです。登録内容を変更しますか？", name))) {
            // The old entry has to go before the name can be added with the new list. If the
            // delete works and the add does not, changed is still true, because the old entry is
            // gone.
            r.changed = table.DeleteOpeningByName(name) == 1;
            if (table.AddOpening(moves, name) == 0) r.changed = true;
        }
        break;
    default: break;
    }
    return r;
}

} // namespace commands
