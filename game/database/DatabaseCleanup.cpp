/*
 * Sorts the game database, removes duplicate games and marks games of the same shape in their
 * remarks. Duplicate removal has two steps: PlanDuplicates searches without changing anything,
 * then ApplyDuplicatePlan reorders the index and deletes. The shape check likewise compares copies
 * of the games first and writes remarks afterwards, the two passes being linked by one code per
 * game. The Shared variants take the database locks themselves, reading during the search or copy
 * and writing during the change, and check whether the games moved in between; the plain variants
 * take no lock.
 */
#include "game/database/DatabaseCleanup.h"

#include "game/database/GgfRecord.h"
#include "game/database/RecordReplay.h"
#include "platform/base/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The three board symmetries that keep the standard start, in the order tried.
constexpr int kShapeSymmetries[3] = {recordreplay::kAntiTranspose, recordreplay::kHalfTurn, recordreplay::kTranspose};

// Bytes compare as unsigned values, and a text that begins another sorts before it: "AB" comes
// before "ABC".
int CompareBytes(const std::string& a, const std::string& b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Relaxed order is enough because the flag only ends loops and announces no other data.
bool StopSet(const StopFlag* stop) { return stop && stop->load(std::memory_order_relaxed); }

} // namespace

int CompareGameEntries(const CGameDatabase& db, const GameEntry& a, const GameEntry& b) {
    if (a.Date != b.Date) return a.Date < b.Date ? -1 : 1;
    const PoolHandle fa[3] = {a.BlackPlayer, a.WhitePlayer, a.Remark};
    const PoolHandle fb[3] = {b.BlackPlayer, b.WhitePlayer, b.Remark};
    for (int i = 0; i < 3; ++i) {
        // Equal handles mean equal text and save the lookup; different handles may still hold
        // equal text, and then the next field decides.
        if (fa[i] == fb[i]) continue;
        if (const int c = CompareBytes(db.NameText(fa[i]), db.NameText(fb[i]))) return c;
    }
    // Result and Flags take no part in the order, so 0 does not mean that every field is equal.
    return std::memcmp(a.Record.square, b.Record.square, 64);
}

int CompareNormalizedRecords(const GameEntry& a, const GameEntry& b) {
    // Both records are normalized anew on each call; a sort over many games does better to keep
    // the normalized form, as PlanDuplicates does.
    GameRecord na, nb;
    NormalizeGameRecord(a.Record, na);
    NormalizeGameRecord(b.Record, nb);
    return std::memcmp(na.square, nb.square, 64);
}

int CompareGameDates(const GameEntry& a, const GameEntry& b) { return a.Date < b.Date ? -1 : a.Date > b.Date ? 1 : 0; }

int CalcInfoScore(const GameEntry& e) {
    // One point for each kind of analysis present, 0 to 4. Of two duplicates the one with the
    // higher score is kept.
    return ((e.GradeInfo & CALCFLAG_GRADED) ? 1 : 0) + ((e.GradeInfo & CALCFLAG_COMPLETED) ? 1 : 0) +
           (e.ExactEndEmpties ? 1 : 0) + (e.BestValueEmpties ? 1 : 0);
}

void SortGameEntries(CGameDatabase& db) {
    auto& index = db.GameIndex();
    std::sort(index.begin(), index.end(), [&db](PoolHandle x, PoolHandle y) {
        return CompareGameEntries(db, *db.GameByHandle(x), *db.GameByHandle(y)) < 0;
    });
    db.SelectionList().clear();
}

namespace {

// What a clean-up deletes, found without changing the database: the index it was
// found on, that index in scanning order, the positions in that order to delete
// and, in record mode, the games kept in entry order.
struct DuplicatePlan {
    // RemoveDuplicatesShared compares this with the current index to learn whether the plan still
    // fits.
    std::vector<PoolHandle> before;
    std::vector<PoolHandle> order;
    // Positions in order, not handles: they mean nothing once the index has another order.
    std::vector<int32_t> marked;
    std::vector<PoolHandle> kept;
};

// Sorts the games so that duplicates can be found in runs, then walks once through the order,
// comparing each game with the survivor of the current run. A stop ends the walk early but keeps
// the marks made so far, so that a stopped clean-up still deletes what it had found.
DuplicatePlan PlanDuplicates(const CGameDatabase& db, bool wholeEntry, bool newerFirst, DbProgress* progress,
                             const StopFlag* stop) {
    DuplicatePlan plan;
    const int32_t n = db.GameCount();
    plan.before = db.GameIndex();
    auto game = [&db](PoolHandle h) -> const GameEntry& { return *db.GameByHandle(h); };
    if (wholeEntry) {
        plan.order = plan.before;
        std::sort(plan.order.begin(), plan.order.end(),
                  [&](PoolHandle x, PoolHandle y) { return CompareGameEntries(db, game(x), game(y)) < 0; });
        auto same = [&](const GameEntry& a, const GameEntry& b) {
            return a.Date == b.Date && a.BlackPlayer == b.BlackPlayer && a.WhitePlayer == b.WhitePlayer &&
                   a.Remark == b.Remark && a.Result == b.Result && a.Flags == b.Flags && a.Record == b.Record;
        };
        // Position of the game kept so far from the current run; with no game or a single one the
        // loop does not start.
        int32_t survivor = 0;
        for (int32_t k = 1; k < n && !StopSet(stop); ++k) {
            // In hundredths of the games, the window's one range for every job: the
            // bar fills as one counted in games.
            if (progress) progress->Send(static_cast<int32_t>(100ll * k / n));
            const GameEntry& s = game(plan.order[static_cast<size_t>(survivor)]);
            const GameEntry& x = game(plan.order[static_cast<size_t>(k)]);
            if (!same(s, x)) {
                survivor = k;
                continue;
            }
            // Only a strictly higher score displaces the survivor, so a tie keeps the earlier
            // position. Scores 1, 3, 2 in one run mark position 0, then position 2, and leave
            // position 1.
            if (CalcInfoScore(x) > CalcInfoScore(s)) {
                plan.marked.push_back(survivor);
                survivor = k;
            } else {
                plan.marked.push_back(k);
            }
        }
        return plan;
    }
    // Sort by the turned records once, then by date within equal records.
    std::vector<std::pair<GameRecord, PoolHandle>> keyed(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        NormalizeGameRecord(game(plan.before[static_cast<size_t>(i)]).Record, keyed[static_cast<size_t>(i)].first);
        keyed[static_cast<size_t>(i)].second = plan.before[static_cast<size_t>(i)];
    }
    std::sort(keyed.begin(), keyed.end(), [&](const auto& x, const auto& y) {
        const int c = std::memcmp(x.first.square, y.first.square, 64);
        if (c) return c < 0;
        // Dates rise within a run, so game k is never older than the survivor; the choice at equal
        // scores below depends on it.
        return game(x.second).Date < game(y.second).Date;
    });
    for (const auto& [record, handle] : keyed) plan.order.push_back(handle);
    std::vector<uint8_t> deleted(static_cast<size_t>(n), 0);
    int32_t survivor = 0;
    for (int32_t k = 1; k < n && !StopSet(stop); ++k) {
        if (progress) progress->Send(static_cast<int32_t>(100ll * k / n));
        if (keyed[static_cast<size_t>(survivor)].first != keyed[static_cast<size_t>(k)].first) {
            survivor = k;
            continue;
        }
        const int ss = CalcInfoScore(game(plan.order[static_cast<size_t>(survivor)]));
        const int sk = CalcInfoScore(game(plan.order[static_cast<size_t>(k)]));
        // The better analysed game stays. At equal scores newerFirst names what is deleted first,
        // not what is kept: of two games dated 5 and 9 it removes 9, and without it 5 goes.
        const int32_t gone = sk > ss || (sk == ss && !newerFirst) ? survivor : k;
        plan.marked.push_back(gone);
        deleted[static_cast<size_t>(gone)] = 1;
        if (gone == survivor) survivor = k;
    }
    // Games that a stopped walk did not reach are unmarked and so count as kept.
    for (int32_t k = 0; k < n; ++k)
        if (!deleted[static_cast<size_t>(k)]) plan.kept.push_back(plan.order[static_cast<size_t>(k)]);
    std::sort(plan.kept.begin(), plan.kept.end(),
              [&](PoolHandle x, PoolHandle y) { return CompareGameEntries(db, game(x), game(y)) < 0; });
    return plan;
}

int32_t ApplyDuplicatePlan(CGameDatabase& db, DuplicatePlan& plan, bool wholeEntry) {
    auto& index = db.GameIndex();
    // The marks are positions in plan.order, so the index must take that order before the
    // deletion.
    index = plan.order;
    db.SelectionList().clear();
    const int32_t count = static_cast<int32_t>(plan.marked.size());
    // The list handed to DeleteGames ends with -1. The count is taken before this, and the plan is
    // used up afterwards.
    plan.marked.push_back(-1);
    db.DeleteGames(plan.marked.data(), 0);
    // The games kept, in entry order: the same handles the deletion left.
    if (!wholeEntry) index = plan.kept;
    // A mere change of order does not count as a modification.
    if (count) db.Modified = 1;
    return count;
}

} // namespace

int32_t RemoveDuplicates(CGameDatabase& db, bool wholeEntry, bool newerFirst, DbProgress* progress,
                         const StopFlag* stop) {
    DuplicatePlan plan = PlanDuplicates(db, wholeEntry, newerFirst, progress, stop);
    return ApplyDuplicatePlan(db, plan, wholeEntry);
}

int32_t RemoveDuplicatesShared(CGameDatabase& db, bool wholeEntry, bool newerFirst, DbProgress* progress,
                               const StopFlag* stop) {
    // The long search runs under the read lock, whose block ends before the write lock is
    // requested; holding both at once could block the thread on itself.
    DuplicatePlan plan;
    {
        auto lock = db.LockForReading();
        plan = PlanDuplicates(db, wholeEntry, newerFirst, progress, stop);
    }
    auto lock = db.LockForWriting();
    // Another writer came in between: find the duplicates again on what it left.
    if (db.GameIndex() != plan.before) plan = PlanDuplicates(db, wholeEntry, newerFirst, nullptr, stop);
    return ApplyDuplicatePlan(db, plan, wholeEntry);
}

// Returns 1 when the games agree square by square, 2 when they agree through one of the symmetries
// and -1 otherwise. The first moves of a are what counts.
int CompareShapes(int moves, const GameEntry& a, const GameEntry& b) {
    // Whether a square of a agrees with b seen through the symmetry.
    auto agrees = [&](int sym, int s) {
        const uint8_t A = a.Record[s];
        const uint8_t B = b.Record[recordreplay::MapSquare(sym, s)];
        // The low six bits are the number of the move played on the square. With moves = 10,
        // number 10 must match in b, while number 11 gives 10 >= 10 and is accepted whatever b
        // holds.
        const int m = A & 0x3F;
        if (m == 0) return B == A;
        if (m - 1 >= moves) return true;
        return (B & 0x3F) == m;
    };
    bool identical = true;
    for (int s = 0; s < 64 && identical; ++s) identical = agrees(recordreplay::kIdentity, s);
    // Identity is settled first, so a game that also matches through a symmetry still reports 1.
    if (identical) return 1;
    for (int sym : kShapeSymmetries) {
        bool all = true;
        for (int s = 0; s < 64 && all; ++s) all = agrees(sym, s);
        if (all) return 2;
    }
    return -1;
}

std::string FormatZeroPadded(int n, int digits) {
    char buf[32];
    // The width is a minimum: 7 with three digits gives "007", 1234 stays "1234". The clamp keeps
    // the result well inside buf.
    std::snprintf(buf, sizeof buf, "%0*d", std::clamp(digits, 1, 9), n);
    return buf;
}

namespace {

// The comparison pass on copies of the games (null: no such game).
std::vector<int32_t> FindSameShapes(const std::vector<std::optional<GameEntry>>& entries, int moves,
                                    DbProgress* progress, const StopFlag* stop,
                                    const std::function<void(bool remarks, int32_t done)>& step) {
    const int32_t count = static_cast<int32_t>(entries.size());
    // A code is four times the position of the family's first game plus a kind: 0 identical to it,
    // 1 symmetric to it, 2 the first game itself; -1 means no match. For a family led by game 3
    // the codes are 12, 13 and 14.
    std::vector<int32_t> codes(entries.size(), -1);
    // Each game is compared with all later ones, so the work grows with the square of the count.
    // Stop is looked at once per k, after a whole inner pass.
    for (int32_t k = 0; k + 1 < count && !StopSet(stop); ++k) {
        if (step) step(false, k);
        if (progress) progress->Send(k);
        // A game that already joined a family does not lead one, so a code refers directly to a
        // first game and not through a chain.
        if (codes[k] != -1 || !entries[k]) continue;
        const GameEntry& a = *entries[k];
        bool any = false;
        for (int32_t j = k + 1; j < count; ++j) {
            if (codes[j] != -1 || !entries[j]) continue;
            const int r = CompareShapes(moves, a, *entries[j]);
            if (r == 1)
                codes[j] = 4 * k;
            else if (r == 2)
                codes[j] = 4 * k + 1;
            any = any || r > 0;
        }
        if (any) codes[k] = 4 * k + 2;
    }
    return codes;
}

// The remark pass over the examined games from..to-1. A game whose record is no
// longer the one compared (another writer moved the games) keeps its remark.
void MarkSameShapes(CGameDatabase& db, const std::vector<int32_t>& games,
                    const std::vector<std::optional<GameEntry>>& entries, const std::vector<int32_t>& codes,
                    const SameShapeOptions& options, int32_t from, int32_t to, DbProgress* progress,
                    const StopFlag* stop, const std::function<void(bool remarks, int32_t done)>& step) {
    const std::string family = platform::Utf16ToAnsi(options.familyText);
    const std::string identical = platform::Utf16ToAnsi(options.identicalText);
    const std::string symmetric = platform::Utf16ToAnsi(options.symmetricText);
    for (int32_t x = from; x < to && !StopSet(stop); ++x) {
        if (step) step(true, x);
        if (progress) progress->Send(x);
        GameEntry* e = db.Game(games[x]);
        if (!e || !entries[x] || !(e->Record == entries[x]->Record)) continue;
        // Numbers follow the position in the games list, not the database index; x counts over the
        // whole list even when only a part of it is handled.
        const std::string v = FormatZeroPadded(options.startNumber + x, options.minDigits);
        const int32_t code = codes[x];
        // The reference is the number of the family's first game. With startNumber 1 and three
        // digits, x = 5 and code 13 give "No006", the symmetric text and "No004".
        const std::string r =
            code < 0 ? std::string() : FormatZeroPadded(options.startNumber + code / 4, options.minDigits);
        std::string tag;
        // Without numbering an unmatched game gets no tag, yet clearRemarks still empties its
        // remark.
        if (code < 0)
            tag = options.numbering ? "No" + v : "";
        else if (code % 4 == 0)
            tag = options.numbering ? "No" + v + " " + identical + "No" + r : identical;
        else if (code % 4 == 1)
            tag = options.numbering ? "No" + v + " " + symmetric + "No" + r : symmetric;
        else
            tag = options.numbering ? "No" + v + " " + family : family;
        const std::string base = options.clearRemarks ? std::string() : db.NameText(e->Remark);
        // The tag stands last, so a long old remark costs part of the tag when the text is cut.
        const std::string remark = CutAnsi((base + tag).c_str(), 31);
        const PoolHandle old = e->Remark;
        // The new remark is obtained before the old one is released, so that a failure leaves the
        // entry with a handle it still owns.
        const PoolHandle added = db.FindOrAddName(1, remark.c_str());
        if (!added) continue; // the remark table is full: the old remark stays
        e->Remark = added;
        db.ReleaseName(1, old);
    }
    db.Modified = 1;
}

std::vector<std::optional<GameEntry>> CopyGames(const CGameDatabase& db, const std::vector<int32_t>& games) {
    std::vector<std::optional<GameEntry>> entries(games.size());
    // A missing game leaves its slot empty rather than shortening the list, since entries, codes
    // and games share one position.
    for (size_t i = 0; i < games.size(); ++i)
        if (const GameEntry* e = db.Game(games[i])) entries[i] = *e;
    return entries;
}

} // namespace

std::vector<int32_t> CheckSameShapes(CGameDatabase& db, const std::vector<int32_t>& games,
                                     const SameShapeOptions& options, DbProgress* progress, const StopFlag* stop,
                                     const std::function<void(bool remarks, int32_t done)>& step) {
    const auto entries = CopyGames(db, games);
    const std::vector<int32_t> codes = FindSameShapes(entries, options.movesCompared, progress, stop, step);
    // If the flag is still set after a stopped comparison, this pass ends before its first game
    // and no remark is written from partial codes.
    MarkSameShapes(db, games, entries, codes, options, 0, static_cast<int32_t>(games.size()), progress, stop, step);
    return codes;
}

std::vector<int32_t> CheckSameShapesShared(CGameDatabase& db, const std::vector<int32_t>& games,
                                           const SameShapeOptions& options, DbProgress* progress, const StopFlag* stop,
                                           const std::function<void(bool remarks, int32_t done)>& step) {
    std::vector<std::optional<GameEntry>> entries;
    {
        auto lock = db.LockForReading();
        entries = CopyGames(db, games);
    }
    // Runs on the copies with no lock held, so the long comparison keeps neither readers nor
    // writers waiting.
    const std::vector<int32_t> codes = FindSameShapes(entries, options.movesCompared, progress, stop, step);
    // The remarks change in short runs, each under the write lock, so that readers
    // get their turn in between.
    constexpr int32_t kRun = 256;
    const int32_t count = static_cast<int32_t>(games.size());
    for (int32_t from = 0; from < count && !StopSet(stop); from += kRun) {
        // Released at the end of each round: 600 games are written as 0 to 255, 256 to 511 and 512
        // to 599. Since others may write between rounds, MarkSameShapes looks each game up again
        // and checks its record.
        auto lock = db.LockForWriting();
        MarkSameShapes(db, games, entries, codes, options, from, std::min(count, from + kRun), progress, stop, step);
    }
    return codes;
}
