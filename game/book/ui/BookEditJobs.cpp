/*
 * Runs the book editor's long jobs on book 0: finding places to extend, searching them with an
 * engine and storing the results. Each job has two stages. A collecting walk first gathers targets
 * under shared locks, then a worker loop handles them one by one, polling the stop flag and
 * reporting progress. Generation adds searched values for moves the book lacks; completion plays a
 * leaf out to the end of the game and stores the exact result. The two are told apart by the
 * value: whole discs (multiples of 500) mean an exact result, so searched values are kept off
 * those multiples.
 */
#include "game/book/ui/BookEditJobs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <tuple>

#include "game/book/ReversiBook.h"
#include "game/book/ui/BookEditTree.h"
#include "game/database/GameDatabase.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"

namespace bookui {

namespace {

using PositionKey = std::tuple<uint64_t, uint64_t, int>;

// One key for a position under all four start symmetries.
PositionKey KeyOf(uint64_t black, uint64_t white, int lastMover) {
    // Starts above any real position, so the first image replaces it. The last mover is the same
    // in all four keys and does not affect the choice, but keeps equal discs with different movers
    // apart.
    PositionKey best{~0ull, ~0ull, lastMover};
    for (int s = 0; s < 4; ++s)
        best = std::min(best, PositionKey{MapBitboard(s, black), MapBitboard(s, white), lastMover});
    return best;
}

// Works on a copy, so a walk can branch from one line without undoing moves. A line that already
// has 64 moves comes back unchanged.
MoveList Append(const MoveList& line, uint8_t move) {
    MoveList out = line;
    const int n = LineLength(line);
    if (n < 64) out[static_cast<size_t>(n)] = move;
    return out;
}

// Widens char by char, which is right only for plain ASCII such as the formatted counters below.
std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// The legal moves of the position after line with their book values seen by the
// mover (no value: the child position is not in book 0). Book 0 is read shared.
struct MovesWithValues {
    // 0 when nobody can move; the lists are then empty.
    int side = 0;
    std::vector<uint8_t> moves; // move bytes
    // Runs parallel to moves and inBook. A move outside the book has 0 here, which is also a legal
    // value, so check inBook first.
    std::vector<int> values;    // mover's point of view
    std::vector<bool> inBook;
    bool anyInBook = false;
};

// Finds children by position rather than through the tree's child lists, so a move that transposes
// into another branch counts as held. It takes the book lock itself; a caller must not already
// hold BookLock(0), as the lock is not recursive.
MovesWithValues BookMovesOf(const MoveList& line) {
    MovesWithValues out;
    const LinePosition p = ReplayLine(line);
    // The empty line is the start position, where black moves.
    out.side = LineLength(line) == 0 ? COLOR_BLACK : p.sideToMove;
    if (out.side == 0) return out;
    uint64_t own = out.side == COLOR_BLACK ? p.black : p.white, other = out.side == COLOR_BLACK ? p.white : p.black;
    uint8_t squares[64];
    const int n = GetMoveList(squares, &own, &other);
    std::shared_lock lock(BookLock(0));
    for (int i = 0; i < n; ++i) {
        const uint8_t move = MoveByte(squares[i], out.side);
        const LinePosition q = ReplayLine(Append(line, move));
        const uint32_t node = LookupBookPosition(0, q.black, q.white, out.side, nullptr);
        out.moves.push_back(move);
        const int stored = node ? ReadBookNode(0, node).value : 0;
        // Stored values are from black's point of view: -1500 becomes +1500, three discs ahead,
        // when white is the mover.
        out.values.push_back(out.side == COLOR_BLACK ? stored : -stored);
        out.inBook.push_back(node != 0);
        out.anyInBook = out.anyInBook || node != 0;
    }
    return out;
}

// Bounds are in discs and inclusive, at 500 per disc: a range of -2 to 2 admits -1000 to 1000.
bool InRange(int moverValue, const LeafJobConditions& c) {
    return c.valueFrom * 500.0 <= moverValue && moverValue <= c.valueTo * 500.0;
}

// Follows held moves within the value range for exactly depth plies, then collects the moves that
// are missing there. The seen set lasts over all depths, so a position reached by several paths or
// symmetries is taken once.
struct GenerationWalk {
    const LeafJobConditions& c;
    std::set<PositionKey> seen;
    std::vector<GenerationTarget> targets;
    // Counts missing moves, not positions.
    int count = 0;

    void Walk(const MoveList& line, int depth) {
        // Tested on entry only, so the last position may carry the count somewhat past the limit.
        if (count >= kLeafTargetLimit) return;
        const MovesWithValues m = BookMovesOf(line);
        if (m.side == 0) return;
        if (depth < 1) {
            // With no continuation in the book this is an end of the book, not a position with
            // gaps, and it is left alone.
            if (!m.anyInBook) return;
            GenerationTarget t{line, {}};
            for (size_t i = 0; i < m.moves.size(); ++i) {
                if (m.inBook[i]) continue;
                const LinePosition q = ReplayLine(Append(line, m.moves[i]));
                if (!seen.insert(KeyOf(q.black, q.white, m.side)).second) continue;
                t.moves.push_back(m.moves[i]);
                ++count;
            }
            if (!t.moves.empty()) targets.push_back(std::move(t));
            return;
        }
        for (size_t i = 0; i < m.moves.size(); ++i)
            if (m.inBook[i] && InRange(m.values[i], c)) Walk(Append(line, m.moves[i]), depth - 1);
    }
};

// Descends the stored tree for exactly depth levels and takes the childless nodes found there. The
// value range is applied to the leaf alone, not to the nodes on the way. The caller must hold the
// book lock, since node ids and child lists are read throughout.
struct CompletionWalk {
    const LeafJobConditions& c;
    std::set<uint32_t> taken;
    std::vector<MoveList> targets;

    void Walk(uint32_t node, int depth) {
        if (static_cast<int>(targets.size()) >= kLeafTargetLimit) return;
        uint32_t kids[64];
        const int k = GetBookChildren(0, node, kids);
        if (depth > 0) {
            for (int i = 0; i < k; ++i) Walk(kids[i], depth - 1);
            return;
        }
        if (k != 0) return;
        const BookNode n = ReadBookNode(0, node);
        // A multiple of 500 is a whole number of discs, the mark of an exact result, so nothing is
        // left to complete. The root has no move to judge.
        if (n.value % 500 == 0 || node == GetBookRoot(0)) return;
        const int moverValue = (n.move & kBookMoveBlack) ? n.value : -n.value;
        if (!InRange(moverValue, c) || !taken.insert(node).second) return;
        MoveList line = EmptyLine();
        GetBookNodeLine(0, node, line.data());
        targets.push_back(line);
    }
};

// The document's database is read meanwhile on the user-interface thread (the
// board's candidate statistics, which the main window redraws while the editor
// is open): each game goes in under its write lock.
void AddGame(CGameDatabase* database, const MoveList& line, const char* remark) {
    if (!database) return;
    const auto lock = database->LockForWriting();
    database->AddGameFromMoves(static_cast<int32_t>(std::time(nullptr)), "Black", "White", nullptr, COLOR_BLACK, line,
                               remark);
}

// The flag is a plain int that another thread may set, hence the atomic read. Relaxed order is
// enough because no other data depends on it. A null pointer means the job cannot be stopped.
bool Stopped(int* stop) { return stop && std::atomic_ref<int>(*stop).load(std::memory_order_relaxed) != 0; }

// The engine at the start position with the line's moves played (moves that are not
// legal there are skipped).
void SetUpEngine(CReversiEngine& engine, const MoveList& line) {
    // A skipped move leaves the board as it was, and the following moves are tried against that.
    engine.SetStartPosition();
    for (int i = 0; i < 64 && line[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const uint8_t m = line[static_cast<size_t>(i)];
        const int colour = (m & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        if (engine.board.IsLegalMove(m & 63, colour)) engine.PlayMove(m & 63, colour);
    }
}

// Must hold before squares[0] or values[0] is used.
bool ValidBestMove(const SearchResult& r) {
    return r.kind == SEARCH_BEST_MOVE && r.count > 0 && r.squares[0] < 64 && r.code != SEARCHKIND_NONE;
}

} // namespace

// The settings go by position. The sixth is useBook: generation passes 0, completion 1. The
// fourth, -1 here, is where EvaluateMove puts its precision.
EngineSettings LeafJobSettings(const LeafJobConditions& c, int useBook) {
    return EngineSettings{{c.lookahead, c.wldEmpties, c.exactEmpties, -1, 0, useBook, 0, 0, 0, 30, 64, 64}};
}

// Turns a value seen by the side to move into black's view and moves it off whole discs, so that
// CompletionWalk does not take it for an exact result. With white to move, 1500 becomes 1501 and
// is stored as -1501; 0 becomes 1 or -1.
int32_t SearchedLeafValue(int32_t searchValue, int sideToMove) {
    const int32_t w = searchValue % 500 == 0 ? searchValue + 1 : searchValue;
    return sideToMove == COLOR_BLACK ? w : -w;
}

std::vector<GenerationTarget> CollectGenerationTargets(const MoveList& nodeLine, const LeafJobConditions& c,
                                                       int* moveCount) {
    GenerationWalk walk{c, {}, {}, 0};
    // Shallow depths come first, so when the limit cuts the collection short it is the deepest
    // targets that are missing.
    for (int d = c.depthFrom; d <= c.depthTo && walk.count < kLeafTargetLimit; ++d) walk.Walk(nodeLine, d);
    if (moveCount) *moveCount = walk.count;
    // A member of a local object is not moved on return by itself; without the move the whole list
    // would be copied.
    return std::move(walk.targets);
}

std::vector<MoveList> CollectCompletionTargets(const MoveList& nodeLine, const LeafJobConditions& c) {
    CompletionWalk walk{c, {}, {}};
    // Held until the walk is over, so that an edit cannot change the tree between reading a child
    // id and visiting it.
    std::shared_lock lock(BookLock(0));
    const uint32_t node = BookNodeOfLine(nodeLine);
    if (!node) return {};
    for (int d = c.depthFrom; d <= c.depthTo && static_cast<int>(walk.targets.size()) < kLeafTargetLimit; ++d)
        walk.Walk(node, d);
    return std::move(walk.targets);
}

LeafJobOutcome GenerateLeaves(const std::vector<GenerationTarget>& targets, int total, const LeafJobConditions& c,
                              int* stop, CGameDatabase* database, const LeafJobReport& report) {
    LeafJobOutcome out;
    CReversiEngine engine;
    for (const GenerationTarget& t : targets) {
        if (Stopped(stop)) break;
        // A move may have entered the book meanwhile through a transposition.
        const MovesWithValues now = BookMovesOf(t.line);
        CandidateSet set{};
        for (uint8_t m : t.moves)
            for (size_t i = 0; i < now.moves.size(); ++i)
                if (now.moves[i] == m && !now.inBook[i]) set.squares[set.count++] = static_cast<uint8_t>(m & 63);
        // Every missing move of this position has been added since collecting, so there is nothing
        // to search.
        if (set.count == 0) continue;
        char buf[96];
        std::snprintf(buf, sizeof buf, " (%d/%d)", std::min(out.done + 1, total), total);
        if (report.text) report.text(u"評価リーフ生成中" + Ascii(buf));
        SetUpEngine(engine, t.line);
        engine.Configure(0, 0, LeafJobSettings(c, 0));
        const int side = engine.GetSideToMove();
        // A stop asked for during the search lets it finish: its moves are added
        // below, and the stop is seen before the next position. A search cut short
        // (AbortLocalSearches) comes back cancelled, with no values, and adds nothing.
        const SearchResult r = *engine.RequestSearch(SEARCH_MOVE_VALUES, 0x4B00, &set, 0, 1, 0);
        if (r.kind != SEARCH_MOVE_VALUES || r.count <= 0 || r.code == SEARCHKIND_NONE) {
            out.skipped += set.count;
            continue;
        }
        for (int i = 0; i < r.count && i < 64; ++i) {
            const int sq = r.squares[i];
            if (sq >= 64) continue;
            // The side was read before the search and is the mover of all candidates, so it serves
            // both for the sign and for the move byte.
            const int32_t v = SearchedLeafValue(r.values[i], side);
            const MoveList line = Append(t.line, MoveByte(sq, side));
            // Takes the book lock exclusively by itself. No shared lock may be held here;
            // BookMovesOf has already released its own.
            AddBookLine(0, v, line.data(), 1);
            if (c.addToDatabase) {
                // A value of 1501 times 0.002 gives 3.002 discs, from black's point of view.
                std::snprintf(buf, sizeof buf, "BookValue: %.3lf", v * 0.002);
                AddGame(database, line, buf);
            }
            out.done = std::min(out.done + 1, total);
            if (report.percent && total > 0) report.percent(static_cast<int>(100.0 / total * out.done));
        }
    }
    out.stopped = Stopped(stop);
    return out;
}

// Lets the engine play both sides from each leaf until the game ends. Unlike generation, a stop
// drops the line in progress, which then counts neither as done nor as skipped.
LeafJobOutcome CompleteLeaves(const std::vector<MoveList>& targets, const LeafJobConditions& c, int* stop,
                              CGameDatabase* database, const LeafJobReport& report) {
    LeafJobOutcome out;
    const int total = static_cast<int>(targets.size());
    CReversiEngine engine;
    for (const MoveList& t : targets) {
        if (Stopped(stop)) break;
        SetUpEngine(engine, t);
        engine.Configure(0, 0, LeafJobSettings(c, 1));
        int diff = 0;
        bool ended = engine.GetFinalResult(&diff, nullptr, nullptr);
        while (!ended && !Stopped(stop)) {
            int black = 0, white = 0;
            engine.board.GetDiscCounts(&black, &white);
            char buf[96];
            // Four discs lie on the board at the start and each move adds one, so discs minus 3 is
            // the number of the move being searched: 4 gives move 1. The parenthesis is closed by
            // the text appended below.
            std::snprintf(buf, sizeof buf, " (%d/%d - %d", out.done + out.skipped + 1, total, black + white - 3);
            if (report.text) report.text(u"リーフの補完中" + Ascii(buf) + u"手目)");
            const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 0x4B01, nullptr, 0, 1, 0);
            if (Stopped(stop) || !ValidBestMove(r)) break;
            if (!engine.PlayMove(r.squares[0], engine.GetSideToMove())) break;
            ended = engine.GetFinalResult(&diff, nullptr, nullptr);
        }
        if (Stopped(stop)) break;
        if (ended) {
            MoveList line = EmptyLine();
            std::copy(engine.GetHistory().move, engine.GetHistory().move + engine.GetCurrentMoveCount(), line.move);
            // Whole discs times 500, for example 6 as 3000, marks the line as exact, so a later
            // collection passes over its end.
            AddBookLine(0, diff * 500, line.data(), 1);
            AddGame(c.addToDatabase ? database : nullptr, line, "");
            ++out.done;
        } else {
            // A line that did not reach the end has no exact result to store.
            ++out.skipped;
        }
        // The bar counts every leaf worked through, as the text does.
        if (report.percent && total > 0) report.percent(static_cast<int>((out.done + out.skipped) * 100.0 / total));
    }
    out.stopped = Stopped(stop);
    return out;
}

// Plays the move and searches the reply, so the result belongs to the side to move afterwards and
// is turned to black's view, in discs. On false, *discs is left untouched; this includes a
// position where nobody is to move.
bool EvaluateMove(const MoveList& line, uint8_t move, int depth, int precision, double* discs) {
    CReversiEngine engine;
    SetUpEngine(engine, Append(line, move));
    engine.Configure(0, 0, EngineSettings{{depth, 0, 0, precision, 0, 0, 0, 0, 0, 30, 64, 64}});
    const int side = engine.GetSideToMove();
    const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 0x4B02, nullptr, 0, 1, 0);
    if (r.kind < 0 || !ValidBestMove(r) || side == 0) return false;
    const double v = r.values[0] * 0.002;
    *discs = side == COLOR_WHITE ? -v : v;
    return true;
}

} // namespace bookui
