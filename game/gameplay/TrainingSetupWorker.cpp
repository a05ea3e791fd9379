/*
 * Prepares an endgame exercise on a worker thread: it finds a position with the requested number
 * of empty squares and searches it with settings for an exact solve. Start ends any earlier run,
 * then gives Run a fresh seeded engine and a cleared result. Run gathers candidates, draws one and
 * fills result_ in stages, so a failure part way leaves the later flags false. The stop flag is
 * tested between the stages, and nothing locks result_, so onReady marks the point from which it
 * may be read.
 */
#include "game/gameplay/TrainingSetupWorker.h"

#include <algorithm>
#include <utility>

#include "game/database/GameDatabase.h"
#include "game/gameplay/GameTexts.h"
#include "game/gameplay/TrainingPosition.h"
#include "platform/base/JobFailure.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"

namespace gameplay {

namespace {

int EmptiesOf(const CReversiEngine& e) {
    int black = 0, white = 0;
    e.board.GetDiscCounts(&black, &white);
    return 64 - black - white;
}

} // namespace

EngineSettings TrainingSetupWorker::ExactSolve() { return {{0, 0, 64, -1, 0, 0, 0, 0, 0, 30, 64, 64}}; }

TrainingSetupWorker::TrainingSetupWorker() = default;

TrainingSetupWorker::~TrainingSetupWorker() { Stop(); }

// The old thread must be joined before engine_ is replaced, because Run holds a reference to it.
// Stop leaves stop_ set, so it is cleared again before the new thread starts.
void TrainingSetupWorker::Start(const Request& request, std::function<void()> onReady) {
    Stop();
    stop_.store(false);
    result_ = Result{};
    engine_ = std::make_unique<CReversiEngine>();
    engine_->SeedRandom(request.seed);
    // Memory running out in the search ends the worker without onReady: the
    // application hears of it and closes.
    platform::StartJobThread(thread_, "TrainingSetup",
                             [this, request, onReady = std::move(onReady)] { Run(request, onReady); });
}

// Two flags are needed: stop_ ends the loops in Run and MakeTrainingPosition, the engine's own
// flag ends a search in progress. engine_ is null until the first Start.
void TrainingSetupWorker::Stop() {
    stop_.store(true);
    if (engine_) engine_->stopFlag->store(1, std::memory_order_relaxed);
    thread_.Join();
}

void TrainingSetupWorker::Run(const Request& request, const std::function<void()>& onReady) {
    CReversiEngine& engine = *engine_;
    const int empties = std::clamp(request.empties, 1, 59);
    std::vector<std::pair<BoardCells, int>> positions;
    if (request.source == 0) {
        BoardCells cells;
        int side = 0;
        // On failure the list stays empty, and onReady still runs, with picked false.
        if (MakeTrainingPosition(engine, request.generatorDiscs, empties, side, cells, stop_))
            positions.emplace_back(cells, side);
    } else {
        const CGameDatabase* database = request.database;
        auto lock = database->LockForReading();
        for (int32_t n = 0; n < database->GameCount() && !stop_.load(); ++n) {
            const GameEntry* game = database->Game(n);
            if (!game) continue;
            BoardCells start;
            uint8_t first = 0;
            MoveList moves;
            if (!CGameDatabase::GameRecordToCells(game->Record, &start, &first, moves)) continue;
            CReversiEngine replay;
            replay.SetPosition(start, first);
            for (int i = 0; i < kMaxMoves && moves[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
                // Tested before each move, so the replay halts on the target; a start position
                // with fewer empties plays nothing and fails the equality test below.
                if (EmptiesOf(replay) <= empties) break;
                const uint8_t m = moves[static_cast<size_t>(i)];
                // The high bit is the colour and the low seven bits the square: 0x93 is black on
                // 19. A move out of turn or illegal is skipped.
                const int colour = (m & 0x80) ? COLOR_BLACK : COLOR_WHITE;
                if (colour == replay.GetSideToMove() && replay.board.IsLegalMove(m & 0x7F, colour))
                    replay.PlayMove(m & 0x7F, colour);
            }
            if (EmptiesOf(replay) == empties && replay.GetSideToMove() != 0) {
                BoardCells cells;
                replay.GetCells(cells);
                positions.emplace_back(cells, replay.GetSideToMove());
            }
        }
    }
    if (!positions.empty() && !stop_.load()) {
        const int count = static_cast<int>(positions.size());
        // With 10 positions a draw of 16384 picks index 5; a draw of 32767 would give 10, which
        // the minimum brings back to 9.
        const int pick = std::min(count - 1, engine.NextRandom() * count / 32767);
        result_.picked = true;
        result_.cells = positions[static_cast<size_t>(pick)].first;
        result_.side = positions[static_cast<size_t>(pick)].second;
        // The generator leaves this engine on its shallow settings, so they are replaced before
        // the solve.
        engine.Configure(0, 0, ExactSolve());
        engine.SetPosition(result_.cells, result_.side);
        SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 0, nullptr, 0, 0);
        // The expected line runs to the end of the game.
        if (r && !stop_.load()) CompleteSolvedLines(engine, *r);
        if (r && r->count > 0 && !stop_.load()) {
            result_.solved = true;
            result_.line.clear();
            for (int i = 0; i < 64 && r->lines[0][i] <= 63; ++i) result_.line.push_back(r->lines[0][i]);
            // The search values are the mover's, so white's are negated.
            result_.value = result_.side == COLOR_BLACK ? r->values[0] : -r->values[0];
            result_.name = u"終盤" + ui_text::Number(empties) + u"手";
            result_.found = !result_.line.empty();
        }
    }
    // A stopped search posts nothing: the stop request has ended the job already.
    if (!stop_.load()) onReady();
}

} // namespace gameplay
