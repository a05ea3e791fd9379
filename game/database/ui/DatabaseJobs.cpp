#include "game/database/ui/DatabaseJobs.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>

#include "game/database/RecordReplay.h"
#include "game/database/ui/DatabaseRows.h"
#include "platform/base/JobFailure.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchRecords.h"

namespace dbui {

namespace {

// A game being replayed or extended: the position, the side to move and the moves
// played, with their colours.
struct GamePlay {
    BoardCells start{};
    uint8_t firstMover = COLOR_BLACK;
    recordreplay::Discs discs;
    int side = COLOR_BLACK;
    MoveList history{};
    int count = 0;

    int Empties() const { return 64 - std::popcount(discs.black | discs.white); }
    void Cells(BoardCells& out) const { recordreplay::ToCells(discs, out); }
    void Advance() {
        const int other = side == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK;
        if (recordreplay::LegalFor(discs, other))
            side = other;
        else if (!recordreplay::LegalFor(discs, side))
            side = 0;
    }
    bool Move(int square) {
        if (side == 0 || square < 0 || square > 63 || count >= kMaxMoves || !recordreplay::Play(discs, square, side))
            return false;
        history[static_cast<size_t>(count++)] = static_cast<uint8_t>(square | (side == COLOR_BLACK ? 0x80 : 0));
        Advance();
        return true;
    }
    bool Over() const { return side == 0; }
};

// The start of a stored game and its recorded moves (squares in playing order).
bool SetUp(const GameEntry& e, GamePlay& play, std::vector<int>& recorded) {
    MoveList moves;
    if (!CGameDatabase::GameRecordToCells(e.Record, &play.start, &play.firstMover, moves)) return false;
    std::memset(play.history.move, kMoveListEnd, sizeof play.history.move);
    play.discs = recordreplay::StartDiscs(&play.start);
    play.side = play.firstMover;
    play.count = 0;
    recorded.clear();
    for (int i = 0; i < 64 && moves[static_cast<size_t>(i)] != kMoveListEnd; ++i)
        recorded.push_back(moves[static_cast<size_t>(i)] & 0x3F);
    return true;
}

// Writes the played game into the entry's record and result.
bool Rewrite(GameEntry& e, const GamePlay& play) {
    GameRecord record;
    if (!CGameDatabase::MakeGameRecord(&play.start, play.firstMover, play.history, record)) return false;
    e.Record = record;
    const int black = std::popcount(play.discs.black), white = std::popcount(play.discs.white);
    e.Result = static_cast<int8_t>(CGameDatabase::DiscDifference(black, white));
    if (play.Over())
        e.Flags |= GAMEFLAG_GAME_OVER;
    else
        e.Flags &= static_cast<uint8_t>(~GAMEFLAG_GAME_OVER);
    return true;
}

// Plays the answer's square, then its line (moves that are not legal skipped).
bool PlayAnswer(GamePlay& play, const IBatchSearcher::Answer& a, bool withLine) {
    bool played = play.Move(a.square);
    if (withLine)
        for (int k = 0; k < 64 && a.line[k] != kMoveListEnd && !play.Over(); ++k)
            played = play.Move(a.line[k] & 0x3F) || played;
    return played;
}

// Best moves until the game is over; false when a search failed or gave nothing
// to play. exactAt: the empties when an exact solve ended the game (0: none).
bool PlayToEnd(GamePlay& play, IBatchSearcher& searcher, int& exactAt, const GameProgress& progress = {}) {
    // Progress counts the searches answered against the empties at the start: an
    // exact answer that plays the game out is still one search.
    const int toGo = std::max(play.Empties(), 1);
    int searched = 0;
    while (!play.Over()) {
        BoardCells cells;
        play.Cells(cells);
        IBatchSearcher::Answer a;
        const int empties = play.Empties();
        if (!searcher.BestMove(cells, play.side, a)) return false;
        if (!PlayAnswer(play, a, a.exact)) return false;
        if (a.exact) exactAt = empties;
        if (progress) progress(++searched, toGo);
    }
    return true;
}

class EngineSearcher : public IBatchSearcher {
public:
    explicit EngineSearcher(const BatchSettings& s) {
        settings_ = EngineSettings{{s.depth, 0, s.exact, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
        exactEmpties_ = s.exact;
        progressMode_ = s.progressLines ? 1 : 0;
    }
    bool BestMove(const BoardCells& cells, int side, Answer& out) override {
        return Run(SEARCH_BEST_MOVE, cells, side, nullptr, out);
    }
    void Abort() override {
        aborted_ = true;
        engine_.stopFlag->store(1); // a search on this thread ends at its next check
    }
    bool MoveValue(const BoardCells& cells, int side, int square, Answer& out) override {
        CandidateSet set{};
        set.count = 1;
        set.squares[0] = static_cast<uint8_t>(square);
        set.alpha = -kOpenWindow;
        set.beta = kOpenWindow;
        return Run(SEARCH_MOVE_VALUES, cells, side, &set, out);
    }

private:
    bool Run(int kind, const BoardCells& cells, int side, const CandidateSet* set, Answer& out) {
        if (aborted_.load()) return false;
        engine_.SetPosition(cells, side);
        engine_.Configure(0, 0, settings_);
        const SearchResult* r = engine_.RequestSearch(kind, 0, set, 0, 1, progressMode_, 0);
        if (r && r->kind == SEARCHRESULT_REFUSED) {
            SearchResult* own = engine_.Search(kind, 0, set, 0, 0); // no search master: this thread searches
            // Its solved line to the end of the game, as the master gives it.
            if (own && settings_[ES_SELECTIVITY] == -1) CompleteSolvedLines(engine_, *own);
            r = own;
        }
        if (!r || r->kind < 0 || r->count < 1 || aborted_.load()) return false;
        out.square = r->squares[0] & 0x3F;
        out.value = r->values[0];
        out.depth = r->depthDone;
        // The engine solves exactly from N empties on; a master's answer also says so.
        int empties = 0;
        for (int sq = 0; sq < 64; ++sq) empties += cells[sq] != COLOR_BLACK && cells[sq] != COLOR_WHITE;
        out.exact = r->code == SEARCHKIND_EXACT || empties <= exactEmpties_;
        std::memcpy(out.line, r->lines[0], sizeof out.line);
        return true;
    }

    CReversiEngine engine_;
    EngineSettings settings_{};
    int exactEmpties_ = 0;
    int progressMode_ = 0;
    std::atomic<bool> aborted_{false};
};

} // namespace

std::unique_ptr<IBatchSearcher> MakeEngineSearcher(const BatchSettings& settings) {
    return std::make_unique<EngineSearcher>(settings);
}

GameOutcome MakeBestValue(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove) {
    if (!(e.Flags & GAMEFLAG_GAME_OVER) || (!s.update && e.BestValueEmpties == s.exact)) return GameOutcome::Unchanged;
    GamePlay play;
    std::vector<int> recorded;
    if (!SetUp(e, play, recorded)) return GameOutcome::Unchanged;
    for (int square : recorded) {
        if (play.Empties() == s.exact) {
            BoardCells cells;
            play.Cells(cells);
            IBatchSearcher::Answer a;
            if (!searcher.BestMove(cells, play.side, a)) return GameOutcome::Failed;
            int value = a.value / 500;
            if (play.side == COLOR_WHITE) value = -value;
            e.BestValue = static_cast<int8_t>(std::clamp(value, -64, 64));
            e.BestValueEmpties = static_cast<uint8_t>(a.depth > 0 ? (a.depth & 0xFF) : s.exact);
            return GameOutcome::Changed;
        }
        if (!play.Move(square)) illegalMove();
    }
    return GameOutcome::Unchanged;
}

int GradeFromLosses(const std::vector<int>& losses, const std::vector<bool>& blackMoved) {
    int sb = 0, sw = 0, nb = 0, nw = 0;
    for (size_t k = 0; k < losses.size(); ++k) {
        const int loss = std::max(0, losses[k]);
        if (blackMoved[k]) {
            sb += loss;
            ++nb;
        } else {
            sw += loss;
            ++nw;
        }
    }
    if (nb + nw == 0) return 0;
    const int all = std::min(3, (sw / 500 + sb / 500) / (nw + nb));
    const int black = std::min(3, (sb / 500) / std::max(1, nb));
    const int white = std::min(3, (sw / 500) / std::max(1, nw));
    return all * 16 + black * 4 + white;
}

GameOutcome MakeGrade(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove) {
    return MakeGrade(e, s, std::vector<IBatchSearcher*>{&searcher}, illegalMove);
}

GameOutcome MakeGrade(GameEntry& e, const BatchSettings& s, const std::vector<IBatchSearcher*>& searchers,
                      const IllegalMoveSeen& illegalMove, const GameProgress& progress) {
    const bool needed = s.update || !(e.GradeInfo & CALCFLAG_GRADED) ||
                        (e.GradeInfo & CALCFLAG_DEPTH_MASK) != s.depth || e.GradeExactEmpties != s.exact;
    if (!needed || !(e.Flags & GAMEFLAG_GAME_OVER) || searchers.empty()) return GameOutcome::Unchanged;
    GamePlay play;
    std::vector<int> recorded;
    if (!SetUp(e, play, recorded) || recorded.empty()) return GameOutcome::Unchanged;
    // Every position of the game is known before the first search, so the two
    // searches of each move are independent of the others.
    struct Position {
        BoardCells cells;
        int side;
        int square;
    };
    std::vector<Position> positions;
    for (int square : recorded) {
        if (play.side == 0 || !recordreplay::LegalFor(play.discs, play.side) ||
            !(recordreplay::LegalFor(play.discs, play.side) >> square & 1)) {
            // A move that is not legal where it stands has no played value to
            // measure: it is left out of the grade rather than counted with a loss
            // no search gave; the later moves are graded from where they stand.
            illegalMove();
            continue;
        }
        Position p;
        play.Cells(p.cells);
        p.side = play.side;
        p.square = square;
        positions.push_back(p);
        play.Move(square);
    }
    if (positions.empty()) return GameOutcome::Unchanged;
    std::vector<int> losses(positions.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    // Two replies per move: its best move and the played move's value.
    const int expected = 2 * static_cast<int>(positions.size());
    std::atomic<int> replies{0};
    auto replied = [&] {
        const int done = ++replies;
        if (progress) progress(done, expected);
    };
    auto search = [&](IBatchSearcher& searcher) {
        for (size_t k; !failed.load() && (k = next.fetch_add(1)) < positions.size();) {
            const Position& p = positions[k];
            IBatchSearcher::Answer best, played;
            if (!searcher.BestMove(p.cells, p.side, best)) {
                failed = true;
                return;
            }
            replied();
            if (!searcher.MoveValue(p.cells, p.side, p.square, played)) {
                failed = true;
                return;
            }
            replied();
            losses[k] = best.square == p.square ? 0 : best.value - played.value;
        }
    };
    const size_t helpers = std::min(searchers.size(), positions.size()) - 1;
    std::vector<std::thread> threads;
    // A helper that runs out of memory fails the game, and with it the job.
    auto guarded = [&](IBatchSearcher& searcher) {
        platform::RunJobHandingMemoryFailure([&] { search(searcher); }, [&] { failed = true; });
    };
    for (size_t h = 1; h <= helpers; ++h) threads.emplace_back(guarded, std::ref(*searchers[h]));
    guarded(*searchers[0]);
    for (auto& t : threads) t.join();
    if (failed.load()) return GameOutcome::Failed;
    std::vector<bool> blackMoved;
    for (const Position& p : positions) blackMoved.push_back(p.side == COLOR_BLACK);
    const int grades = GradeFromLosses(losses, blackMoved);
    e.GradeInfo =
        static_cast<uint8_t>((e.GradeInfo & CALCFLAG_COMPLETED) | CALCFLAG_GRADED | (s.depth & CALCFLAG_DEPTH_MASK));
    e.GradeExactEmpties = static_cast<uint8_t>(s.exact);
    // Bits 6-7 of the grade byte are not used by the record, and every writer of
    // the record leaves them as they are; only the three grades are written.
    e.Grades = static_cast<uint8_t>((e.Grades & 0xC0) | grades);
    return GameOutcome::Changed;
}

GameOutcome ReplacePerfect(GameEntry& e, const BatchSettings& s, IBatchSearcher& searcher, const IllegalMoveSeen& illegalMove) {
    if (!(e.Flags & GAMEFLAG_GAME_OVER) || (!s.update && e.ExactEndEmpties >= s.exact)) return GameOutcome::Unchanged;
    GamePlay play;
    std::vector<int> recorded;
    if (!SetUp(e, play, recorded)) return GameOutcome::Unchanged;
    for (int square : recorded) {
        if (play.Empties() <= s.exact && !play.Over()) {
            BoardCells cells;
            play.Cells(cells);
            IBatchSearcher::Answer a;
            if (!searcher.BestMove(cells, play.side, a) || !PlayAnswer(play, a, true)) return GameOutcome::Failed;
            // A line cut short (a table's line often is) is played on with best
            // moves, so that the stored game really ends.
            int exactAt = 0;
            if (!PlayToEnd(play, searcher, exactAt) || !Rewrite(e, play)) return GameOutcome::Failed;
            e.GradeInfo &= static_cast<uint8_t>(~CALCFLAG_GRADED);
            e.BestValueEmpties = 0;
            e.ExactEndEmpties = static_cast<uint8_t>(s.exact);
            return GameOutcome::Changed;
        }
        if (!play.Move(square)) illegalMove();
    }
    return GameOutcome::Unchanged;
}

GameOutcome CompleteGame(GameEntry& e, const BatchSettings&, IBatchSearcher& searcher, const GameProgress& progress) {
    if (e.Flags & GAMEFLAG_GAME_OVER) return GameOutcome::Unchanged;
    GamePlay play;
    std::vector<int> recorded;
    if (!SetUp(e, play, recorded)) return GameOutcome::Unchanged;
    if (!recordreplay::LegalFor(play.discs, play.side))
        play.side = play.side == COLOR_BLACK ? COLOR_WHITE : COLOR_BLACK;
    if (!recordreplay::LegalFor(play.discs, play.side))
        play.side = 0;
    else
        play.firstMover = static_cast<uint8_t>(play.side);
    for (int square : recorded) play.Move(square); // moves that are not legal are passed over
    int exactAt = 0;
    if (!PlayToEnd(play, searcher, exactAt, progress)) return GameOutcome::Failed;
    if (!Rewrite(e, play)) return GameOutcome::Failed;
    if (exactAt) e.ExactEndEmpties = static_cast<uint8_t>(exactAt);
    e.GradeInfo = static_cast<uint8_t>((e.GradeInfo & 63) | CALCFLAG_COMPLETED);
    return GameOutcome::Changed;
}

// ---- the job runner

CDatabaseJobs::CDatabaseJobs(CGameDatabase& db, Post post, SearcherFactory factory)
    : db_(db), post_(std::move(post)), factory_(std::move(factory)) {}

CDatabaseJobs::~CDatabaseJobs() {
    Stop();
    Join();
}

void CDatabaseJobs::Join() {
    if (coordinator_.joinable()) coordinator_.join();
}

void CDatabaseJobs::Stop() {
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        stop_ = 1;
    }
    wake_.notify_all();
}

std::u16string CDatabaseJobs::StatusTextFor(DbJobKind kind, int32_t done, int32_t total) {
    static const char16_t* const kTexts[] = {u"最善値を作成しています (%d/%d)", u"格付値を作成しています (%d/%d)",
                                             u"置換処理を行っています (%d/%d)", u"補完処理を行っています (%d/%d)",
                                             u"同系をチェックしています (%d/%d)"};
    if (kind < DBJOB_BEST_VALUES || kind > DBJOB_SAME_SHAPE) return {};
    return FormatCount(kTexts[kind], {done, total});
}

std::u16string CDatabaseJobs::StatusText() const {
    const int32_t total = total_.load();
    if (total < 0) return {};
    return StatusTextFor(static_cast<DbJobKind>(kind_.load()), done_.load(), total);
}

void CDatabaseJobs::IllegalGameShown() {
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        boxShown_ = true;
    }
    wake_.notify_all();
}

void CDatabaseJobs::ShowIllegalGame() {
    if (stop_.load()) return;
    std::lock_guard<std::mutex> turn(boxTurn_);
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        boxShown_ = false;
    }
    post_(kPostIllegalGame, 0);
    std::unique_lock<std::mutex> lock(wakeLock_);
    wake_.wait(lock, [&] { return boxShown_ || stop_.load(); });
}

void CDatabaseJobs::StartBatch(DbJobKind kind, std::vector<int32_t> games, const BatchSettings& settings, int workers) {
    Join();
    stop_ = 0;
    done_ = 0;
    changed_ = 0;
    total_ = -1;
    kind_ = kind;
    running_ = true;
    coordinator_ = std::thread([this, kind, games = std::move(games), settings, workers]() mutable {
        platform::RunJobHandingMemoryFailure([&] { RunBatch(kind, std::move(games), settings, workers); },
                                             [this] { EndAfterFailure(); });
    });
}

void CDatabaseJobs::RunBatch(DbJobKind kind, std::vector<int32_t> games, BatchSettings settings, int workers) {
    if (kind == DBJOB_COMPLETE) {
        // Only the unfinished games are the job's: its count and total leave out the rest.
        auto lock = db_.LockForReading();
        std::erase_if(games, [this](int32_t n) {
            const GameEntry* e = n >= 0 && n < db_.GameCount() ? db_.Game(n) : nullptr;
            return !e || (e->Flags & GAMEFLAG_GAME_OVER);
        });
    }
    const int32_t total = static_cast<int32_t>(games.size());
    post_(4, static_cast<int64_t>(total) * 100);
    post_(5, 0);
    total_ = total;
    // A job over one game shows its searches' progress lines, as a search of the
    // main board does; a grade's many parallel searches never do.
    settings.progressLines = total == 1 && kind != DBJOB_GRADES;
    // Searches that go to the search master only wait for their answers here: keep
    // as many in flight as the master takes. Searches on this machine's own
    // threads are kept to its cores.
    if (workers <= 0)
        workers = GetSearchMasterQueue() ? kMaxRequestsInFlight
                                         : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    workers = std::clamp(workers, 1, kMaxRequestsInFlight);
    // Grades: two games at a time, each with half the requests.
    const int gameWorkers = std::max(1, std::min({kind == DBJOB_GRADES ? 2 : workers, workers, total}));
    const int searchersPerGame = kind == DBJOB_GRADES ? std::max(1, workers / 2) : 1;
    std::atomic<int32_t> next{0};
    int running = gameWorkers;
    auto makeSearchers = [&] {
        std::vector<std::unique_ptr<IBatchSearcher>> owned;
        for (int k = 0; k < searchersPerGame; ++k) owned.push_back(factory_(settings));
        std::lock_guard<std::mutex> lock(searchersLock_);
        // Room first: registering cannot fail half-way and leave a pointer to a
        // searcher that a failure then destroys.
        searchers_.reserve(searchers_.size() + owned.size());
        for (auto& searcher : owned) searchers_.push_back(searcher.get());
        return owned;
    };
    auto dropSearchers = [&](std::vector<std::unique_ptr<IBatchSearcher>>& owned) {
        std::lock_guard<std::mutex> lock(searchersLock_);
        for (auto& searcher : owned) std::erase(searchers_, searcher.get());
    };
    // Progress within the games being searched, per game worker: done of expected.
    // A grade counts as the busy games' share of their replies (B x R / E), a
    // completion as the moves searched of the moves to go.
    std::mutex partLock;
    std::vector<std::pair<int, int>> parts(static_cast<size_t>(std::max(gameWorkers, 1)), {0, 0});
    int64_t lastPosition = 0; // the start has shown 0
    auto postProgress = [&] {
        int64_t position = static_cast<int64_t>(done_.load()) * 100;
        int64_t busy = 0, doneSum = 0, expectedSum = 0;
        for (const auto& [d, e] : parts) {
            if (e <= 0) continue;
            ++busy;
            doneSum += d;
            expectedSum += e;
        }
        if (expectedSum > 0) position += (kind == DBJOB_GRADES ? busy : 1) * doneSum * 100 / expectedSum;
        // A new position is shown only when its share of the whole job changes: in
        // whole percent for best values and replacement, in hundredths of a percent
        // for grades and completion, whose games take long.
        const int64_t steps = kind == DBJOB_GRADES || kind == DBJOB_COMPLETE ? 100 : 1;
        const int64_t shown = total > 0 ? position * steps / total : position;
        if (shown == lastPosition) return;
        lastPosition = shown;
        post_(5, position);
    };
    auto work = [&](int slot) {
        auto setPart = [&](int d, int e) {
            std::lock_guard<std::mutex> lock(partLock);
            // The searchers of one game report in any order: the count only grows.
            auto& part = parts[static_cast<size_t>(slot)];
            part = {part.second == e ? std::max(part.first, d) : d, e};
            postProgress();
        };
        const GameProgress gameProgress = [&](int d, int e) { setPart(d, e); };
        // Out of memory, a game worker ends the whole job (the application is told).
        std::vector<std::unique_ptr<IBatchSearcher>> owned;
        if (!platform::RunJobHandingMemoryFailure([&] { owned = makeSearchers(); })) Stop();
        std::vector<IBatchSearcher*> mine;
        for (auto& searcher : owned) mine.push_back(searcher.get());
        for (;;) {
            const int32_t i = next.fetch_add(1);
            if (i >= total || stop_.load()) break;
            const int32_t n = games[static_cast<size_t>(i)];
            GameEntry copy;
            {
                auto lock = db_.LockForReading();
                const GameEntry* e = n >= 0 && n < db_.GameCount() ? db_.Game(n) : nullptr;
                if (!e) {
                    ++done_;
                    continue;
                }
                copy = *e;
            }
            // The game's thread waits while the box of a skipped move stands.
            const IllegalMoveSeen illegal = [this] { ShowIllegalGame(); };
            GameOutcome outcome = GameOutcome::Unchanged;
            const bool ran = platform::RunJobHandingMemoryFailure([&] {
                switch (kind) {
                case DBJOB_BEST_VALUES: outcome = MakeBestValue(copy, settings, *mine[0], illegal); break;
                case DBJOB_GRADES: outcome = MakeGrade(copy, settings, mine, illegal, gameProgress); break;
                case DBJOB_REPLACE_PERFECT: outcome = ReplacePerfect(copy, settings, *mine[0], illegal); break;
                default: outcome = CompleteGame(copy, settings, *mine[0], gameProgress); break;
                }
            });
            if (!ran) Stop();
            // A game whose search failed because of the stop is left as it was.
            if (outcome == GameOutcome::Changed && !stop_.load()) {
                auto lock = db_.LockForWriting();
                if (GameEntry* e = n < db_.GameCount() ? db_.Game(n) : nullptr) {
                    std::memcpy(reinterpret_cast<uint8_t*>(e) + 16, reinterpret_cast<const uint8_t*>(&copy) + 16,
                                sizeof(GameEntry) - 16);
                    db_.Modified = 1;
                    ++changed_;
                }
            } else if (outcome == GameOutcome::Failed && !stop_.load()) {
                // A failed search ends the whole job, except in a completion,
                // where it abandons only its own game.
                if (kind != DBJOB_COMPLETE) Stop();
            }
            {
                std::lock_guard<std::mutex> lock(partLock);
                ++done_;
                parts[static_cast<size_t>(slot)] = {0, 0};
                postProgress();
            }
        }
        dropSearchers(owned);
        {
            std::lock_guard<std::mutex> lock(wakeLock_);
            --running;
        }
        wake_.notify_all();
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < gameWorkers && total > 0; ++w) threads.emplace_back(work, w);
    if (total <= 0) running = 0;
    {
        // The coordinator waits for the workers or a stop; a stop ends the
        // searches still running, so that the workers see it at once.
        std::unique_lock<std::mutex> lock(wakeLock_);
        wake_.wait(lock, [&] { return running == 0 || stop_.load(); });
    }
    if (stop_.load()) {
        {
            std::lock_guard<std::mutex> lock(searchersLock_);
            for (IBatchSearcher* searcher : searchers_) searcher->Abort();
        }
        AbortLocalSearches();
    }
    for (auto& t : threads) t.join();
    running_ = false;
    post_(6, 0);
    post_(100, 0);
}

void CDatabaseJobs::StartSameShape(std::vector<int32_t> games, const SameShapeOptions& options) {
    Join();
    stop_ = 0;
    done_ = 0;
    changed_ = 0;
    kind_ = DBJOB_SAME_SHAPE;
    remarking_ = false;
    total_ = static_cast<int32_t>(games.size());
    running_ = true;
    coordinator_ = std::thread([this, games = std::move(games), options] {
        platform::RunJobHandingMemoryFailure([&] { CheckSameShapes(games, options); }, [this] { EndAfterFailure(); });
    });
}

void CDatabaseJobs::EndAfterFailure() {
    running_ = false;
    post_(6, 0);
    post_(100, 0);
}

void CDatabaseJobs::CheckSameShapes(const std::vector<int32_t>& games, const SameShapeOptions& options) {
    // The bar counts games, once for the comparison and once for the remarks.
    post_(4, static_cast<int64_t>(games.size()));
    DbProgress progress([this](int32_t pos) { post_(5, pos); });
    // No lock is held across the check: the list goes on painting and the
    // stop button on working while the games are compared.
    const std::vector<int32_t> codes =
        CheckSameShapesShared(db_, games, options, &progress, &stop_, [this](bool remarks, int32_t done) {
            if (remarks && !remarking_.exchange(true)) post_(kPostStatusChanged, 0);
            remarking_ = remarks;
            if (!remarks) done_ = done;
        });
    for (int32_t c : codes)
        if (c >= 0) ++changed_;
    // The check marks the database changed however it ended: stopped in the
    // comparison, or with no game to examine, too.
    {
        auto lock = db_.LockForWriting();
        db_.Modified = 1;
    }
    done_ = total_.load();
    running_ = false;
    post_(6, 0);
    post_(100, 0);
}

} // namespace dbui
