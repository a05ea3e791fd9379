#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "game/database/RecordReplay.h"
#include "game/database/ui/DatabaseJobs.h"
#include "platform/base/OwnerLoop.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchRecords.h"
#include "shared/msgqueue/Que.h"
#include "tests/databaseui/DbUiTestSupport.h"

using namespace dbui;

namespace {

uint64_t Legal(const BoardCells& cells, int side) {
    return recordreplay::LegalFor(recordreplay::StartDiscs(&cells), side);
}

// Answers without searching: the best move is chosen by a rule, its value and the
// played move's value are fixed.
class FakeSearcher : public IBatchSearcher {
public:
    std::function<int(const BoardCells&, int side)> choose = [](const BoardCells& c, int side) {
        return std::countr_zero(Legal(c, side));
    };
    int bestValue = 0;
    int playedValue = 0;
    bool exact = false;
    int lineLength = 64; // moves of the line after the first (exact answers)
    std::function<void()> onSearch;
    std::atomic<int>* calls = nullptr;
    int failingCall = 0; // the call, as *calls counts it, whose search fails

    bool BestMove(const BoardCells& cells, int side, Answer& out) override {
        if (calls && ++*calls == failingCall) return false;
        if (onSearch) onSearch();
        out.square = choose(cells, side);
        out.value = bestValue;
        out.exact = exact;
        out.depth = 0;
        std::memset(out.line, 255, sizeof out.line);
        if (exact) {
            // The first-legal-move line to the end, cut after lineLength moves.
            recordreplay::Discs d = recordreplay::StartDiscs(&cells);
            int s = side, n = 0;
            out.line[n++] = static_cast<uint8_t>(out.square);
            recordreplay::Play(d, out.square, s);
            while (n < 1 + lineLength) {
                const int other = s == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK;
                if (recordreplay::LegalFor(d, other))
                    s = other;
                else if (!recordreplay::LegalFor(d, s))
                    break;
                const int sq = std::countr_zero(recordreplay::LegalFor(d, s));
                recordreplay::Play(d, sq, s);
                out.line[n++] = static_cast<uint8_t>(sq);
            }
        }
        return true;
    }
    bool MoveValue(const BoardCells&, int, int square, Answer& out) override {
        out.square = square;
        out.value = playedValue;
        return true;
    }
};

// Replays a stored record: true when every move is legal and the game is over.
bool PlayableToTheEnd(const GameEntry& e) {
    BoardCells start;
    uint8_t first = 0;
    MoveList moves;
    if (!CGameDatabase::GameRecordToCells(e.Record, &start, &first, moves)) return false;
    uint8_t squares[64];
    int n = 0;
    for (; n < 64 && moves[static_cast<size_t>(n)] != 255; ++n) squares[n] = moves[static_cast<size_t>(n)] & 0x3F;
    recordreplay::Replay r;
    return recordreplay::ReplayWithPasses(&start, first, squares, n, r) && r.over;
}

TEST(DatabaseJobs, GradeFormula) {
    struct Case {
        const char* name;
        std::vector<int> losses;
        std::vector<bool> black;
        int expected;
    };
    const Case cases[] = {
        {"no loss at all", {0, 0, 0, 0}, {true, false, true, false}, 0},
        {"only black moved and lost 2 discs a move: white gets A", {1000, 1000}, {true, true}, 2 * 16 + 2 * 4 + 0},
        {"losses below one disc a move round down", {499, 499, 499}, {true, false, true}, 0},
        {"large losses stop at D", {32000, 32000}, {true, false}, 3 * 16 + 3 * 4 + 3},
        {"negative losses count as none", {-5000, 1500}, {true, false}, 1 * 16 + 0 * 4 + 3},
    };
    for (const Case& c : cases) EXPECT_EQ(GradeFromLosses(c.losses, c.black), c.expected) << c.name;
}

TEST(DatabaseJobs, GradesPlayedBestMovesLoseNothingAndOtherMovesTheValueGap) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 11, 60, "b", "w", "", 0);
    GameEntry e = *db.Game(0);
    ASSERT_TRUE(e.Flags & GAMEFLAG_GAME_OVER);
    e.GradeInfo = CALCFLAG_COMPLETED;
    const BatchSettings s{4, 10, false};

    // The recorded move is the best one, though the two searches give it values
    // 3000 apart: no loss.
    BoardCells start;
    uint8_t first;
    MoveList moves;
    CGameDatabase::GameRecordToCells(e.Record, &start, &first, moves);
    FakeSearcher same;
    int k = 0;
    same.choose = [&](const BoardCells&, int) { return moves[static_cast<size_t>(k++)] & 0x3F; };
    same.bestValue = 3000;
    same.playedValue = 0;
    int skipped = 0;
    const IllegalMoveSeen illegal = [&] { ++skipped; };
    GameEntry best = e;
    ASSERT_EQ(MakeGrade(best, s, same, illegal), GameOutcome::Changed);
    EXPECT_EQ(best.Grades & 0x3F, 0) << "AAA";
    EXPECT_EQ(best.GradeInfo, CALCFLAG_GRADED | CALCFLAG_COMPLETED | 4) << "the completion mark stays";
    EXPECT_EQ(best.GradeExactEmpties, 10);
    EXPECT_EQ(skipped, 0);

    // Another square is best by 2000 (4 discs) every time: D for everyone.
    FakeSearcher other;
    other.choose = [](const BoardCells&, int) { return 64; }; // never a played square
    other.bestValue = 2000;
    GameEntry worse = e;
    ASSERT_EQ(MakeGrade(worse, s, other, illegal), GameOutcome::Changed);
    EXPECT_EQ(worse.Grades & 0x3F, 63);

    // With U off the same D and N are not graded again; another D is.
    GameEntry again = best;
    EXPECT_EQ(MakeGrade(again, s, other, illegal), GameOutcome::Unchanged);
    EXPECT_EQ(MakeGrade(again, BatchSettings{5, 10, false}, other, illegal), GameOutcome::Changed);
    EXPECT_EQ(MakeGrade(again, BatchSettings{5, 10, true}, other, illegal), GameOutcome::Changed) << "U on";

    // Games that are not over are never graded.
    GameEntry open = e;
    open.Flags &= static_cast<uint8_t>(~GAMEFLAG_GAME_OVER);
    EXPECT_EQ(MakeGrade(open, s, other, illegal), GameOutcome::Unchanged);
}

TEST(DatabaseJobs, BestValuesFromTheSearchedSideAndOnlyWhereAMoveFollows) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 21, 60, "b", "w", "", 0); // full game
    dbuitest::AddRandomGame(db, 22, 30, "b", "w", "", 0); // unfinished after 30 moves
    const GameEntry full = *db.Game(0);
    FakeSearcher f;
    f.bestValue = 6000; // the side to move wins by 12
    int skipped = 0;
    const IllegalMoveSeen illegal = [&] { ++skipped; };
    // At 20 empties the side to move of the full game decides the sign.
    GameEntry e = full;
    ASSERT_EQ(MakeBestValue(e, BatchSettings{4, 20, false}, f, illegal), GameOutcome::Changed);
    EXPECT_EQ(e.BestValueEmpties, 20);
    // Which side was to move at 20 empties: replay 40 moves.
    BoardCells start;
    uint8_t first;
    MoveList moves;
    CGameDatabase::GameRecordToCells(full.Record, &start, &first, moves);
    const bool whiteToMove = (moves[40] & 0x80) == 0;
    EXPECT_EQ(e.BestValue, whiteToMove ? -12 : 12);

    GameEntry unfinished = *db.Game(1);
    EXPECT_EQ(MakeBestValue(unfinished, BatchSettings{4, 40, false}, f, illegal), GameOutcome::Unchanged)
        << "a game that is not over gets no value";
    GameEntry atEnd = full;
    EXPECT_EQ(MakeBestValue(atEnd, BatchSettings{4, 0, false}, f, illegal), GameOutcome::Unchanged)
        << "the position after the last move is not examined";
    GameEntry done = e;
    EXPECT_EQ(MakeBestValue(done, BatchSettings{9, 20, false}, f, illegal), GameOutcome::Unchanged)
        << "U off: the same N is not searched again, whatever D is";
}

TEST(DatabaseJobs, ReplacementPlaysACutLineOnToTheEnd) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 31, 60, "b", "w", "", 0);
    GameEntry e = *db.Game(0);
    e.GradeInfo = CALCFLAG_GRADED | 8;
    e.BestValueEmpties = 20;
    FakeSearcher f;
    f.exact = true;
    f.lineLength = 2; // the table's line stops after three moves
    int skipped = 0;
    const IllegalMoveSeen illegal = [&] { ++skipped; };
    ASSERT_EQ(ReplacePerfect(e, BatchSettings{4, 14, false}, f, illegal), GameOutcome::Changed);
    EXPECT_TRUE(PlayableToTheEnd(e)) << "the rewritten game really ends";
    EXPECT_TRUE(e.Flags & GAMEFLAG_GAME_OVER);
    EXPECT_EQ(e.ExactEndEmpties, 14);
    EXPECT_EQ(e.BestValueEmpties, 0);
    EXPECT_FALSE(e.GradeInfo & CALCFLAG_GRADED);
    GameEntry again = e;
    EXPECT_EQ(ReplacePerfect(again, BatchSettings{4, 14, false}, f, illegal), GameOutcome::Unchanged)
        << "U off: ExactEndEmpties of N or more is left";
}

TEST(DatabaseJobs, CompletionWithTheRealEngineKeepsTheMoveCountAndClearsTheGrade) {
    CGameDatabase db;
    for (int i = 0; i < 3; ++i) dbuitest::AddRandomGame(db, 40 + static_cast<uint64_t>(i), 24, "b", "w", "", 0);
    dbuitest::AddRandomGame(db, 50, 60, "b", "w", "", 0); // already over
    db.Game(0)->GradeInfo = CALCFLAG_GRADED | 3;
    const GameEntry finished = *db.Game(3);
    std::atomic<int> posts{0}; // the jobs report from their own threads
    std::atomic<int64_t> range{0};
    CDatabaseJobs jobs(db, [&](int code, int64_t value) {
        posts += code == 100;
        if (code == 4) range = value;
    });
    jobs.StartBatch(DBJOB_COMPLETE, {0, 1, 2, 3}, BatchSettings{2, 8, false}, 2);
    jobs.Join();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(range, 300) << "the progress counts the unfinished games only";
    EXPECT_EQ(jobs.StatusText(), u"補完処理を行っています (3/3)");
    EXPECT_EQ(jobs.Changed(), 3);
    for (int n = 0; n < 3; ++n) {
        const GameEntry& e = *db.Game(n);
        EXPECT_TRUE(PlayableToTheEnd(e)) << n;
        EXPECT_EQ(e.Flags & GAMEFLAG_MOVE_COUNT_MASK, 24) << n << ": the move count before the completion";
        EXPECT_EQ(e.GradeInfo & (CALCFLAG_GRADED | CALCFLAG_COMPLETED), CALCFLAG_COMPLETED) << n;
        EXPECT_GT(e.ExactEndEmpties, 0) << n << ": the end was solved exactly";
        EXPECT_LE(e.ExactEndEmpties, 8) << n;
    }
    EXPECT_EQ(std::memcmp(db.Game(3), &finished, sizeof finished), 0) << "a finished game is left alone";
}

// The progress bar moves while a single game is graded or completed, not only when
// it ends: per reply of a grade, per searched move of a completion.
TEST(DatabaseJobs, ProgressMovesWithinAGame) {
    struct Row {
        const char* name;
        DbJobKind kind;
        int moves; // of the one game
    } rows[] = {{"grade", DBJOB_GRADES, 60}, {"completion", DBJOB_COMPLETE, 30}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CGameDatabase db;
        dbuitest::AddRandomGame(db, 21, r.moves, "b", "w", "", 0);
        std::mutex lock;
        std::vector<int64_t> positions; // the jobs report from their own threads
        CDatabaseJobs jobs(
            db,
            [&](int code, int64_t value) {
                std::lock_guard<std::mutex> guard(lock);
                if (code == 5) positions.push_back(value);
            },
            [](const BatchSettings&) { return std::make_unique<FakeSearcher>(); });
        jobs.StartBatch(r.kind, {0}, BatchSettings{2, 6, true}, 2);
        jobs.Join();
        ASSERT_EQ(jobs.Changed(), 1);
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.back(), 100);
        int within = 0;
        for (size_t i = 0; i < positions.size(); ++i) {
            within += positions[i] > 0 && positions[i] < 100;
            if (i > 0) {
                EXPECT_GE(positions[i], positions[i - 1]) << i;
            }
        }
        EXPECT_GT(within, 10);
    }
}

// A completion counts the searches answered, not the squares they filled: an exact
// answer that plays the game out moves the bar by one search of the empties.
TEST(DatabaseJobs, CompletionProgressCountsSearchesNotFilledSquares) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 21, 30, "b", "w", "", 0);
    std::mutex lock;
    std::vector<int64_t> positions;
    CDatabaseJobs jobs(
        db,
        [&](int code, int64_t value) {
            std::lock_guard<std::mutex> guard(lock);
            if (code == 5) positions.push_back(value);
        },
        [](const BatchSettings&) {
            auto searcher = std::make_unique<FakeSearcher>();
            searcher->exact = true;
            return searcher;
        });
    jobs.StartBatch(DBJOB_COMPLETE, {0}, BatchSettings{2, 6, true}, 1);
    jobs.Join();
    ASSERT_EQ(jobs.Changed(), 1);
    // Start, the one search of some thirty empties, the finished game.
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_GE(positions[1], 1);
    EXPECT_LE(positions[1], 4);
    EXPECT_EQ(positions[2], 100);
}

// Best values and replacement show a new position once per whole percent of the
// job; of 150 games, the 101 percents from 0 to 100.
TEST(DatabaseJobs, BestValuesAndReplacementPostOncePerWholePercent) {
    for (const DbJobKind kind : {DBJOB_BEST_VALUES, DBJOB_REPLACE_PERFECT}) {
        SCOPED_TRACE(kind);
        CGameDatabase db;
        std::vector<int32_t> games;
        for (int32_t i = 0; i < 150; ++i) {
            dbuitest::AddRandomGame(db, 900 + static_cast<uint64_t>(i), 60, "b", "w", "", 0);
            games.push_back(i);
        }
        std::mutex lock;
        std::vector<int64_t> positions;
        CDatabaseJobs jobs(
            db,
            [&](int code, int64_t value) {
                std::lock_guard<std::mutex> guard(lock);
                if (code == 5) positions.push_back(value);
            },
            [kind](const BatchSettings&) {
                auto searcher = std::make_unique<FakeSearcher>();
                searcher->exact = kind == DBJOB_REPLACE_PERFECT;
                return searcher;
            });
        jobs.StartBatch(kind, games, BatchSettings{2, 20, false}, 1);
        jobs.Join();
        ASSERT_FALSE(positions.empty());
        for (size_t i = 1; i < positions.size(); ++i)
            EXPECT_NE(positions[i] / 150, positions[i - 1] / 150) << "post " << i << " shows the same percent";
        EXPECT_EQ(positions.size(), 101u);
        EXPECT_EQ(positions.back(), 150 * 100);
    }
}

TEST(DatabaseJobs, GradingWithTheRealEngine) {
    CGameDatabase db;
    dbuitest::AddRandomGame(db, 60, 60, "b", "w", "", 0);
    CDatabaseJobs jobs(db, [](int, int64_t) {});
    jobs.StartBatch(DBJOB_GRADES, {0}, BatchSettings{2, 6, false}, 1);
    jobs.Join();
    const GameEntry& e = *db.Game(0);
    EXPECT_EQ(e.GradeInfo & ~CALCFLAG_COMPLETED, CALCFLAG_GRADED | 2);
    EXPECT_EQ(e.GradeExactEmpties, 6);
}

// Stands in for the search master: answers each search with an engine of its own,
// as the master's workers do, and keeps the progress mode each request asked for.
class RecordingMaster {
public:
    RecordingMaster() : previous_(GetSearchMasterQueue()) {
        SetSearchMasterQueue(&queue_);
        thread_ = std::thread([this] { Run(); });
    }
    ~RecordingMaster() {
        queue_.Push(MakeQueueMessage(SMREQ_QUIT, nullptr, 0));
        thread_.join();
        SetSearchMasterQueue(previous_);
    }
    RecordingMaster(const RecordingMaster&) = delete;
    RecordingMaster& operator=(const RecordingMaster&) = delete;

    std::vector<int32_t> ProgressModes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return modes_;
    }

private:
    void Run() {
        for (;;) {
            auto* event = static_cast<NetEvent*>(queue_.Pop(CQue::kWaitForever));
            if (event->code == SMREQ_QUIT) {
                FreeQueueMessage(event);
                return;
            }
            if (event->code == SMREQ_SEARCH) Answer(*static_cast<const SearchRequest*>(event->data));
            FreeQueueMessage(event);
        }
    }
    void Answer(const SearchRequest& request) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            modes_.push_back(request.progressMode);
        }
        auto worker = std::make_unique<CReversiEngine>(); // too large for a thread's stack
        worker->SetGameRecord(request.game);
        worker->Configure(request.bookIndex, request.profileIndex, request.settings);
        const SearchResult* r =
            worker->Search(request.kind, request.tag, request.candidates.count ? &request.candidates : nullptr, 0, 0);
        auto* reply = static_cast<SearchReply*>(std::calloc(1, sizeof(SearchReply)));
        reply->replyTag = request.replyTag;
        reply->requester = request.requester;
        PackMovesResult(*r, 0, reply->movesResult);
        request.replyQueue->Push(MakeQueueMessage(SMREQ_SEARCH_REPLY, reply, sizeof(SearchReply)));
    }

    CQue* previous_;
    CQue queue_;
    std::mutex mutex_;
    std::vector<int32_t> modes_;
    std::thread thread_;
};

// The searches of a job over a single game ask the search master for progress
// lines: a completion counts its unfinished games only, and a grade never asks.
TEST(DatabaseJobs, OnlyAJobOverOneGameAsksForProgressLines) {
    struct Row {
        const char* name;
        DbJobKind kind;
        std::vector<int32_t> games;
        int32_t mode;
    };
    const Row rows[] = {
        {"best values of one game", DBJOB_BEST_VALUES, {0}, 1},
        {"best values of two games", DBJOB_BEST_VALUES, {0, 1}, 0},
        {"replacement of one game", DBJOB_REPLACE_PERFECT, {0}, 1},
        {"replacement of two games", DBJOB_REPLACE_PERFECT, {0, 1}, 0},
        {"grades of one game", DBJOB_GRADES, {0}, 0},
        {"completion of one unfinished game among finished ones", DBJOB_COMPLETE, {0, 2, 1}, 1},
        {"completion of two unfinished games", DBJOB_COMPLETE, {2, 3}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CGameDatabase db;
        dbuitest::AddRandomGame(db, 11, 60, "b", "w", "", 0);
        dbuitest::AddRandomGame(db, 12, 60, "b", "w", "", 0);
        dbuitest::AddRandomGame(db, 40, 24, "b", "w", "", 0);
        dbuitest::AddRandomGame(db, 41, 24, "b", "w", "", 0);
        for (int32_t n : {0, 1}) ASSERT_TRUE(db.Game(n)->Flags & GAMEFLAG_GAME_OVER) << n;
        for (int32_t n : {2, 3}) ASSERT_FALSE(db.Game(n)->Flags & GAMEFLAG_GAME_OVER) << n;
        RecordingMaster master;
        CDatabaseJobs jobs(db, [](int, int64_t) {});
        jobs.StartBatch(r.kind, r.games, BatchSettings{2, 10, true});
        jobs.Join();
        EXPECT_GT(jobs.Changed(), 0);
        const std::vector<int32_t> modes = master.ProgressModes();
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(std::count(modes.begin(), modes.end(), r.mode), static_cast<std::ptrdiff_t>(modes.size()))
            << "requests asking for the mode " << r.mode;
    }
}

TEST(DatabaseJobs, AStopKeepsTheGamesFinishedAndWritesNoneHalfWay) {
    CGameDatabase db;
    for (int i = 0; i < 6; ++i) dbuitest::AddRandomGame(db, 70 + static_cast<uint64_t>(i), 20, "b", "w", "", 0);
    std::vector<GameEntry> before;
    for (int n = 0; n < 6; ++n) before.push_back(*db.Game(n));
    std::atomic<int> calls{0};
    CDatabaseJobs* self = nullptr;
    CDatabaseJobs jobs(
        db, [](int, int64_t) {},
        [&](const BatchSettings&) {
            auto f = std::make_unique<FakeSearcher>();
            f->calls = &calls;
            // Every game needs more than 10 searches to end: stop inside the third.
            f->onSearch = [&] {
                if (calls.load() == 2 * 40 + 5) self->Stop();
            };
            return f;
        });
    self = &jobs;
    jobs.StartBatch(DBJOB_COMPLETE, {0, 1, 2, 3, 4, 5}, BatchSettings{2, 8, false}, 1);
    jobs.Join();
    int completed = 0;
    for (int n = 0; n < 6; ++n) {
        const GameEntry& e = *db.Game(n);
        if (std::memcmp(&e, &before[static_cast<size_t>(n)], sizeof e) == 0) continue;
        ++completed;
        EXPECT_TRUE(PlayableToTheEnd(e)) << n << ": a changed game is a whole game";
    }
    EXPECT_EQ(completed, jobs.Changed());
    EXPECT_GE(completed, 1);
    EXPECT_LT(completed, 6) << "the games after the stop are untouched";
    EXPECT_EQ(std::memcmp(db.Game(5), &before[5], sizeof(GameEntry)), 0);
}

// Searches that wait until `target` of them are in flight at once (or until they
// are aborted), so that a job shows how many requests it keeps going.
struct InFlightGate {
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0, most = 0, arrived = 0, aborts = 0, target = 0;
    bool aborted = false;
    bool Enter() {
        std::unique_lock<std::mutex> l(lock);
        ++arrived;
        most = std::max(most, ++inFlight);
        changed.notify_all();
        changed.wait(l, [&] { return arrived >= target || aborted; });
        --inFlight;
        return !aborted;
    }
    void Abort() {
        std::lock_guard<std::mutex> l(lock);
        ++aborts;
        aborted = true;
        changed.notify_all();
    }
};

class GatedSearcher : public FakeSearcher {
public:
    explicit GatedSearcher(InFlightGate& gate) : gate_(gate) {}
    bool BestMove(const BoardCells& cells, int side, Answer& out) override {
        return gate_.Enter() && FakeSearcher::BestMove(cells, side, out);
    }
    bool MoveValue(const BoardCells& cells, int side, int square, Answer& out) override {
        return gate_.Enter() && FakeSearcher::MoveValue(cells, side, square, out);
    }
    void Abort() override { gate_.Abort(); }

private:
    InFlightGate& gate_;
};

// 128 requests in flight: one per game for best values and completion, two games
// at a time sharing them for grades (a game of 60 moves keeps 60 going).
TEST(DatabaseJobs, JobsKeep128RequestsInFlight) {
    struct Case {
        const char* name;
        DbJobKind kind;
        int games, moves, target;
    };
    const Case cases[] = {
        {"best values", DBJOB_BEST_VALUES, 200, 60, 128},
        {"completion", DBJOB_COMPLETE, 200, 20, 128},
        {"grades", DBJOB_GRADES, 3, 60, -1},
    };
    for (const Case& c : cases) {
        CGameDatabase db;
        for (int i = 0; i < c.games; ++i)
            dbuitest::AddRandomGame(db, 500 + static_cast<uint64_t>(i), c.moves, "b", "w", "", 0);
        std::vector<int32_t> games;
        for (int32_t i = 0; i < c.games; ++i) games.push_back(i);
        InFlightGate gate;
        gate.target = c.target;
        if (c.kind == DBJOB_GRADES) {
            // The first two games at once, one request per move, at most 64 each.
            gate.target = 0;
            for (int32_t n : {0, 1}) {
                BoardCells start;
                uint8_t first = 0;
                MoveList moves;
                ASSERT_TRUE(CGameDatabase::GameRecordToCells(db.Game(n)->Record, &start, &first, moves));
                int count = 0;
                while (count < 64 && moves[static_cast<size_t>(count)] != 255) ++count;
                gate.target += std::min(64, count);
            }
        }
        CDatabaseJobs jobs(
            db, [](int, int64_t) {}, [&](const BatchSettings&) { return std::make_unique<GatedSearcher>(gate); });
        jobs.StartBatch(c.kind, games, BatchSettings{2, 20, false}, CDatabaseJobs::kMaxRequestsInFlight);
        jobs.Join();
        EXPECT_EQ(gate.most, gate.target) << c.name;
        EXPECT_EQ(gate.aborts, 0) << c.name;
        EXPECT_GT(jobs.Changed(), 0) << c.name;
    }
}

// Stop ends the searches still running instead of waiting for them; nothing is
// written and nothing counts as failed.
TEST(DatabaseJobs, StopAbortsTheSearchesStillRunning) {
    CGameDatabase db;
    for (int i = 0; i < 6; ++i) dbuitest::AddRandomGame(db, 600 + static_cast<uint64_t>(i), 60, "b", "w", "", 0);
    const std::string before = dbuitest::Fingerprint(db);
    InFlightGate gate;
    gate.target = 1000; // never reached: every search waits for the stop
    CDatabaseJobs jobs(
        db, [](int, int64_t) {}, [&](const BatchSettings&) { return std::make_unique<GatedSearcher>(gate); });
    jobs.StartBatch(DBJOB_BEST_VALUES, {0, 1, 2, 3, 4, 5}, BatchSettings{2, 20, false}, 3);
    {
        std::unique_lock<std::mutex> l(gate.lock);
        gate.changed.wait(l, [&] { return gate.inFlight == 3; });
    }
    jobs.Stop();
    jobs.Join();
    EXPECT_GE(gate.aborts, 1);
    EXPECT_EQ(gate.arrived, 3) << "no game started after the stop";
    EXPECT_EQ(dbuitest::Fingerprint(db), before);
    EXPECT_FALSE(jobs.Running());
}

// A failed search ends a best-value, grade or replacement job; in a completion it
// abandons only its own game.
TEST(DatabaseJobs, AFailedSearchEndsTheJobButOnlyItsGameInACompletion) {
    struct Case {
        DbJobKind kind;
        int moves;
        int searches; // at most, after the failure
        int changed;
    };
    const Case cases[] = {
        {DBJOB_BEST_VALUES, 60, 1, 0},
        {DBJOB_GRADES, 60, 1, 0},
        {DBJOB_REPLACE_PERFECT, 60, 1, 0},
        {DBJOB_COMPLETE, 20, 1000, 2},
    };
    for (const Case& c : cases) {
        CGameDatabase db;
        for (int i = 0; i < 3; ++i)
            dbuitest::AddRandomGame(db, 700 + static_cast<uint64_t>(i), c.moves, "b", "w", "", 0);
        std::atomic<int> calls{0};
        CDatabaseJobs jobs(
            db, [](int, int64_t) {},
            [&](const BatchSettings&) {
                auto f = std::make_unique<FakeSearcher>();
                f->calls = &calls;
                f->exact = c.kind == DBJOB_REPLACE_PERFECT;
                f->failingCall = 1;
                return f;
            });
        jobs.StartBatch(c.kind, {0, 1, 2}, BatchSettings{2, 20, false}, 1);
        jobs.Join();
        EXPECT_LE(calls.load(), c.searches) << c.kind;
        EXPECT_EQ(jobs.Changed(), c.changed) << c.kind;
    }
}

// Memory running out in a job's search ends the job, and the exception reaches the
// application on its own thread instead of ending the program.
TEST(DatabaseJobs, MemoryRunningOutEndsTheJobAndReachesTheApplication) {
    // The application's loop comes back however the case ends.
    struct LoopBack {
        platform::IOwnerLoop* application = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        ~LoopBack() { platform::SetOwnerLoop(application); }
    } back;
    for (const DbJobKind kind : {DBJOB_BEST_VALUES, DBJOB_GRADES, DBJOB_COMPLETE}) {
        platform::ManualLoop loop;
        platform::SetOwnerLoop(&loop);
        CGameDatabase db;
        for (int i = 0; i < 3; ++i)
            dbuitest::AddRandomGame(db, 900 + static_cast<uint64_t>(i), kind == DBJOB_COMPLETE ? 20 : 60, "b", "w", "", 0);
        std::atomic<int> calls{0};
        CDatabaseJobs jobs(
            db, [](int, int64_t) {},
            [&](const BatchSettings&) {
                auto f = std::make_unique<FakeSearcher>();
                f->onSearch = [&calls] {
                    if (++calls == 2) throw std::bad_alloc();
                };
                return f;
            });
        jobs.StartBatch(kind, {0, 1, 2}, BatchSettings{2, 20, false}, 1);
        jobs.Join();
        EXPECT_FALSE(jobs.Running()) << kind;
        EXPECT_LT(jobs.Changed(), 2) << kind << ": the job ends at the failure";
        int outOfMemory = 0;
        ASSERT_EQ(loop.PendingCalls(), 1) << kind;
        try {
            loop.RunUntilIdle();
        } catch (const std::bad_alloc&) {
            ++outOfMemory;
        }
        EXPECT_EQ(outOfMemory, 1) << kind;
        platform::SetOwnerLoop(back.application);
    }
}

// A recorded move that is not legal where it stands is skipped with a box when the
// game's position is set up, before any of its searches; the game's thread waits
// for the box before it goes on. The completion skips such moves without a box.
TEST(DatabaseJobs, EachSkippedMoveWaitsForItsBoxBeforeTheGamesSearches) {
    struct Case {
        DbJobKind kind;
        int boxes;
    };
    const Case cases[] = {
        {DBJOB_BEST_VALUES, 1},
        {DBJOB_GRADES, 1},
        {DBJOB_REPLACE_PERFECT, 1},
        {DBJOB_COMPLETE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CGameDatabase db;
        dbuitest::AddGameWithAnIllegalMove(db, true);
        dbuitest::AddGameWithAnIllegalMove(db, false);
        std::mutex lock;
        std::condition_variable posted;
        int boxes = 0;
        std::atomic<int> searches{0};
        CDatabaseJobs jobs(
            db,
            [&](int code, int64_t) {
                if (code != CDatabaseJobs::kPostIllegalGame) return;
                std::lock_guard<std::mutex> hold(lock);
                ++boxes;
                posted.notify_all();
            },
            [&](const BatchSettings&) {
                auto searcher = std::make_unique<FakeSearcher>();
                searcher->calls = &searches;
                return searcher;
            });
        // 58 empty squares: the position before the last recorded move, after the
        // skipped one, is searched by every kind.
        jobs.StartBatch(c.kind, {0, 1}, BatchSettings{2, 58, false}, 1);
        for (int k = 1; k <= c.boxes; ++k) {
            {
                std::unique_lock<std::mutex> hold(lock);
                posted.wait(hold, [&] { return boxes == k; });
            }
            EXPECT_EQ(jobs.Done(), 0) << "the game waits while its box stands";
            EXPECT_EQ(searches.load(), 0) << "the box comes before the game is searched";
            EXPECT_TRUE(jobs.Running());
            jobs.IllegalGameShown();
        }
        jobs.Join();
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_GT(searches.load(), 0);
        EXPECT_EQ(jobs.Done(), c.kind == DBJOB_COMPLETE ? 1 : 2);
    }
}

// A stop while a box stands ends the job: the games written before it keep their
// values, and the game of the box, not yet searched, is left as it was.
TEST(DatabaseJobs, AStopReleasesAJobWaitingForItsBox) {
    CGameDatabase db;
    dbuitest::Fill(db, 1);
    dbuitest::AddGameWithAnIllegalMove(db, true);
    dbuitest::AddGameWithAnIllegalMove(db, true);
    std::atomic<int> boxes{0};
    CDatabaseJobs jobs(
        db, [&](int code, int64_t) { boxes += code == CDatabaseJobs::kPostIllegalGame; },
        [](const BatchSettings&) { return std::make_unique<FakeSearcher>(); });
    jobs.StartBatch(DBJOB_GRADES, {0, 1, 2}, BatchSettings{2, 20, false}, 1);
    while (boxes.load() == 0) std::this_thread::yield();
    {
        auto read = db.LockForReading();
        EXPECT_TRUE(db.Game(0)->GradeInfo & CALCFLAG_GRADED) << "the game before the box is written";
        EXPECT_FALSE(db.Game(1)->GradeInfo & CALCFLAG_GRADED) << "the box stands before its game is graded";
    }
    EXPECT_EQ(jobs.Done(), 1);
    jobs.Stop();
    jobs.Join();
    EXPECT_EQ(boxes.load(), 1) << "no box after the stop";
    EXPECT_TRUE(db.Game(0)->GradeInfo & CALCFLAG_GRADED);
    EXPECT_FALSE(db.Game(1)->GradeInfo & CALCFLAG_GRADED);
    EXPECT_FALSE(db.Game(2)->GradeInfo & CALCFLAG_GRADED);
}

// The same-shape check holds no lock while it compares: the list's rows can be
// read in the middle of it, and a stop there ends it with no remark changed.
TEST(DatabaseJobs, SameShapeCheckLeavesTheDatabaseReadableAndStops) {
    CGameDatabase db;
    dbuitest::Fill(db, 3000, 12);
    const std::string before = dbuitest::Fingerprint(db);
    std::vector<int32_t> games(3000);
    for (int32_t i = 0; i < 3000; ++i) games[static_cast<size_t>(i)] = i;
    std::atomic<int> reads{0}, refused{0}, remarking{0};
    CDatabaseJobs* self = nullptr;
    CDatabaseJobs jobs(db, [&](int code, int64_t value) {
        if (code == 5 && value >= 50) ++remarking;
        if (code != 5 || value == 0 || value >= 50 || reads + refused > 0) return;
        // What the list's text source does on a paint, without waiting.
        auto lock = db.TryLockForReading();
        if (lock.owns_lock() && db.NameText(db.Game(0)->BlackPlayer) == "P0")
            ++reads;
        else
            ++refused;
        self->Stop();
    });
    self = &jobs;
    jobs.StartSameShape(games, SameShapeOptions{});
    jobs.Join();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(refused, 0) << "a lock was held across the comparison";
    EXPECT_EQ(remarking, 0) << "stopped before the remarks";
    EXPECT_EQ(dbuitest::Fingerprint(db), before) << "a stop before the remarks changes none";
    EXPECT_FALSE(jobs.Running());
}

// However the same-shape check ends, the database is marked changed: after a whole
// run, after a stop during the comparison (no remark written), and with no game
// to examine.
TEST(DatabaseJobs, SameShapeCheckMarksTheDatabaseChangedHoweverItEnds) {
    const struct {
        const char* name;
        int games;
        bool stopInComparison;
    } rows[] = {
        {"a whole run", 4, false},
        {"stopped during the comparison", 4, true},
        {"no game to examine", 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGameDatabase db;
        std::vector<int32_t> games;
        for (int i = 0; i < r.games; ++i) {
            dbuitest::AddRandomGame(db, 290 + static_cast<uint64_t>(i), 20, "b", "w", "", 0);
            games.push_back(i);
        }
        db.Modified = 0;
        const std::string before = dbuitest::Fingerprint(db);
        CDatabaseJobs* self = nullptr;
        CDatabaseJobs jobs(db, [&](int code, int64_t) {
            if (code == 5 && r.stopInComparison) self->Stop();
        });
        self = &jobs;
        jobs.StartSameShape(games, SameShapeOptions{});
        jobs.Join();
        EXPECT_EQ(db.Modified, 1);
        if (r.games == 0 || r.stopInComparison) {
            EXPECT_EQ(dbuitest::Fingerprint(db), before) << "no remark changed";
        }
    }
}

// The status line counts the games compared at every tick, also while their
// remarks are written; the start of the remark pass is told to the window once,
// which names it until its next tick.
TEST(DatabaseJobs, SameShapeStatusCountsTheComparisonAndTellsTheRemarkPassOnce) {
    CGameDatabase db;
    for (int i = 0; i < 4; ++i) dbuitest::AddRandomGame(db, 90 + static_cast<uint64_t>(i), 20, "b", "w", "", 0);
    std::vector<std::u16string> seen;
    int told = 0;
    CDatabaseJobs* self = nullptr;
    CDatabaseJobs jobs(db, [&](int code, int64_t) {
        if (code == 5) seen.push_back(self->StatusText());
        if (code == CDatabaseJobs::kPostStatusChanged) ++told;
    });
    self = &jobs;
    jobs.StartSameShape({0, 1, 2, 3}, SameShapeOptions{});
    jobs.Join();
    EXPECT_EQ(told, 1);
    ASSERT_EQ(seen.size(), 7u); // three comparisons, then four remarks
    for (const auto& text : seen)
        EXPECT_EQ(text.rfind(u"同系をチェックしています (", 0), 0u);
}

// The same-shape bar counts games: its range is the number of games, and it fills
// once as the games are compared (the last game is compared by those before it)
// and once more as their remarks are written.
TEST(DatabaseJobs, SameShapeProgressCountsTheGamesOfEachPass) {
    const struct {
        const char* name;
        int games;
        std::vector<int64_t> positions;
    } rows[] = {
        {"four games", 4, {0, 1, 2, 0, 1, 2, 3}},
        {"three games", 3, {0, 1, 0, 1, 2}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGameDatabase db;
        std::vector<int32_t> games;
        for (int i = 0; i < r.games; ++i) {
            dbuitest::AddRandomGame(db, 190 + static_cast<uint64_t>(i), 20, "b", "w", "", 0);
            games.push_back(i);
        }
        std::vector<int64_t> ranges, positions;
        CDatabaseJobs jobs(db, [&](int code, int64_t value) {
            if (code == 4) ranges.push_back(value);
            if (code == 5) positions.push_back(value);
        });
        jobs.StartSameShape(games, SameShapeOptions{});
        jobs.Join();
        EXPECT_EQ(ranges, (std::vector<int64_t>{r.games}));
        EXPECT_EQ(positions, r.positions);
    }
}

} // namespace
