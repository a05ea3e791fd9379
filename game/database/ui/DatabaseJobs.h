#pragma once
// The database window's batch jobs over chosen games: best values, grades,
// replacement of the ending by the exact best line, completion of unfinished games
// by best moves, and the same-shape check. Worker threads search with engines of
// their own (through the search master when one runs); each game is worked on a
// copy and written back whole under the database's write lock, so a stop keeps
// every game finished until then and leaves no game half-written.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/database/DatabaseCleanup.h"
#include "game/database/GameDatabase.h"

namespace dbui {

enum DbJobKind : int {
    DBJOB_BEST_VALUES = 0,
    DBJOB_GRADES = 1,
    DBJOB_REPLACE_PERFECT = 2,
    DBJOB_COMPLETE = 3,
    DBJOB_SAME_SHAPE = 4,
};

struct BatchSettings {
    int depth = 8;       // look-ahead depth D
    int exact = 18;      // exact-reading empties N
    bool update = false; // redo games done under the same D and N
    // The searches ask the search master for progress lines; a job sets it when
    // it works on a single game (never for grades).
    bool progressLines = false;
};

// One engine for one worker thread.
class IBatchSearcher {
public:
    virtual ~IBatchSearcher() = default;
    struct Answer {
        int square = -1;
        int value = 0; // score units (500 per disc), side to move's view
        int depth = 0;
        bool exact = false; // the value is the solved final result
        uint8_t line[64];   // principal line, ended by 255
    };
    // false when the search failed or was aborted.
    virtual bool BestMove(const BoardCells& cells, int side, Answer& out) = 0;
    virtual bool MoveValue(const BoardCells& cells, int side, int square, Answer& out) = 0;
    virtual void Abort() {}
};
using SearcherFactory = std::function<std::unique_ptr<IBatchSearcher>(const BatchSettings&)>;

// Engines configured with {D, 0, N, -1, 0, 0, 0, 0, 0, 30, 64, 64}.
std::unique_ptr<IBatchSearcher> MakeEngineSearcher(const BatchSettings& settings);

// What working on one game did.
enum class GameOutcome { Unchanged, Changed, Failed };

// How far one game's searches have gone: done of expected (replies of a grade,
// moves of a completion). Called from the searching threads.
using GameProgress = std::function<void(int done, int expected)>;

// Told of each recorded move that is not legal where it stands, when the game's
// position is set up and before its searches; the move is then skipped.
using IllegalMoveSeen = std::function<void()>;

// The single-game steps (pure: the entry is a copy).

GameOutcome MakeBestValue(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove);
GameOutcome MakeGrade(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove);
// The same with the searches of the game's moves spread over the searchers, one
// thread each.
GameOutcome MakeGrade(GameEntry& e, const BatchSettings& s, const std::vector<IBatchSearcher*>& searchers,
                      const IllegalMoveSeen& illegalMove, const GameProgress& progress = {});
GameOutcome ReplacePerfect(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove);
GameOutcome CompleteGame(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher,
                         const GameProgress& progress = {});

// The grades byte of a graded game from the losses (score units) of each move and
// whether black made it.
int GradeFromLosses(const std::vector<int>& losses, const std::vector<bool>& blackMoved);

class CDatabaseJobs {
public:
    // Searches in flight at once at most: one per worker, two grade games sharing them.
    static constexpr int kMaxRequestsInFlight = 128;
    // post(code, value): the window's notifications (4 range, 5 position, 6 timer
    // off, 7 the illegal-game box, 100 the end), from the job threads.
    using Post = std::function<void(int code, int64_t value)>;
    // Code 7: a recorded move is not legal where it stands and is skipped. The
    // window shows kIllegalGameText and then calls IllegalGameShown; the job thread
    // waits for that (or for a stop) before it goes on.
    static constexpr int kPostIllegalGame = 7;
    // Code 8: the same-shape job's remark pass began; the window shows
    // kRemarkStatusText at once, until its next tick shows StatusText() again.
    static constexpr int kPostStatusChanged = 8;
    static constexpr char16_t kRemarkStatusText[] = u"備考を変更しています";
    static constexpr char16_t kIllegalGameText[] = u"System Error (Illegal Game)";
    CDatabaseJobs(CGameDatabase& db, Post post, SearcherFactory factory = MakeEngineSearcher);
    ~CDatabaseJobs();

    // workers: searches in flight at once (0: as many as the search master takes,
    // or this machine's cores when it searches itself). A completion works on the
    // unfinished games only.
    void StartBatch(DbJobKind kind, std::vector<int32_t> games, const BatchSettings& settings, int workers = 0);
    void StartSameShape(std::vector<int32_t> games, const SameShapeOptions& options);
    // Stops the running job and ends the searches still running; its threads end
    // by themselves (Join waits for them).
    void Stop();
    bool Running() const { return running_.load(); }
    void Join();

    // "格付値を作成しています (3/10)" while a job runs.
    std::u16string StatusText() const;
    // A job kind's status line with done of total games.
    static std::u16string StatusTextFor(DbJobKind kind, int32_t done, int32_t total);
    // The window has shown the box of a skipped move (any thread).
    void IllegalGameShown();
    int32_t Done() const { return done_.load(); }
    DbJobKind Kind() const { return static_cast<DbJobKind>(kind_.load()); }
    int32_t Changed() const { return changed_.load(); }

private:
    void RunBatch(DbJobKind kind, std::vector<int32_t> games, BatchSettings settings, int workers);
    void CheckSameShapes(const std::vector<int32_t>& games, const SameShapeOptions& options);
    // A coordinator that ran out of memory: the job ends as failed.
    void EndAfterFailure();
    // The box of one skipped move; one box at a time.
    void ShowIllegalGame();

    CGameDatabase& db_;
    Post post_;
    SearcherFactory factory_;
    std::thread coordinator_;
    std::atomic<bool> running_{false};
    std::atomic<int32_t> stop_{0};
    std::atomic<int32_t> done_{0};
    std::atomic<int32_t> total_{-1};
    std::atomic<int32_t> changed_{0};
    std::atomic<int> kind_{DBJOB_BEST_VALUES};
    std::atomic<bool> remarking_{false}; // the same-shape job's second pass
    std::mutex searchersLock_;
    std::vector<IBatchSearcher*> searchers_; // of the running job's workers
    std::mutex wakeLock_;
    std::condition_variable wake_; // a worker ended, the job was stopped or a box was shown
    std::mutex boxTurn_;           // held by the worker whose box stands
    bool boxShown_ = false;        // under wakeLock_
};

} // namespace dbui
