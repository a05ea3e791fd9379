// The complement job of the evaluation learning: one synthetic game for every
// pattern configuration that the learning games never show.
#include <cstdio>
#include <ctime>
#include <mutex>

#include "game/database/GameDatabase.h"
#include "game/learning/EvalStudy.h"
#include "platform/base/CodePage.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"

namespace {

// f5 d6 c3 d3 c4 f4 c5 b3 c2 b4 e3 e6 c6 f6 a5 a4 b5 a6 d7 c7 e7 e8 b6 d8.
constexpr uint8_t kOpening[24] = {37, 43, 18, 19, 26, 29, 34, 17, 10, 25, 20, 44,
                                  42, 45, 32, 24, 33, 40, 51, 50, 52, 60, 41, 59};

constexpr const char* kRemark = "補完データ";

} // namespace

void CEvalStudy::ComplementOpening(BoardCells& cells, int& side) {
    CReversiEngine engine;
    engine.SetStartPosition();
    for (uint8_t square : kOpening) {
        const int mover = engine.GetSideToMove();
        if (mover != 0 && engine.board.IsLegalMove(square, mover))
            engine.board.PlayMove(square, static_cast<uint8_t>(mover));
    }
    engine.GetCells(cells);
    side = engine.GetSideToMove();
}

int CEvalStudy::PlayComplementReply(CReversiEngine& engine, const SearchResult& r) {
    auto playIfLegal = [&engine](int square) {
        const int mover = engine.GetSideToMove();
        return mover != 0 && square >= 0 && square < 64 && engine.board.IsLegalMove(square, mover) &&
               engine.PlayMove(square, mover);
    };
    if (r.count < 1) return 0;
    // The search kind (not the kind of the result, a best move for every reply)
    // tells an exact solve: its line is the rest of the game, played at once
    // instead of solving every later position again.
    if (r.code != SEARCHKIND_EXACT) return playIfLegal(r.squares[0]) ? 1 : 0;
    int played = 0;
    for (int k = 0; k < 64 && r.lines[0][k] != kMoveListEnd; ++k) played += playIfLegal(r.lines[0][k]) ? 1 : 0;
    return played;
}

void CEvalStudy::ComplementGame(CGameDatabase& database, int pattern, uint32_t index, const BoardCells& opening,
                                int side) {
    const PatternDef& d = g_EvalProfiles[0].patterns[pattern];
    BoardCells cells = opening;
    uint32_t x = index;
    for (int i = 0; i < d.squareCount; ++i) {
        cells[d.squares[d.squareCount - 1 - i] & 63] = static_cast<uint8_t>(x % 3);
        x /= 3;
    }
    CReversiEngine engine;
    engine.SetPosition(cells, side);
    const EngineSettings settings{{8, 0, 20, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    engine.Configure(0, 1, settings);
    while (engine.GetSideToMove() != 0) {
        const SearchResult* r = engine.RequestSearch(SEARCH_BEST_MOVE, 1, nullptr, 0, 1, 0, 0);
        if (!r || r->count < 1) break;
        // A reply without a playable move would be asked again for ever.
        if (PlayComplementReply(engine, *r) == 0) break;
    }
    BoardCells start;
    int first = 0, black = 0, white = 0, count = 0;
    MoveList moves;
    if (engine.GetGameState(&start, &first, &moves, &black, &white, &count) < 0) return;
    char name[80];
    std::snprintf(name, sizeof name, "Pattern %s", platform::Utf16ToAnsi(d.name).c_str());
    char indexText[32];
    std::snprintf(indexText, sizeof indexText, "Index %u", index);
    const auto lock = database.LockForWriting();
    database.AddGame(static_cast<int32_t>(std::time(nullptr)), name, indexText, &start, COLOR_BLACK, moves, black,
                     white, static_cast<uint8_t>(count), platform::Utf16ToAnsi(platform::Utf8ToUtf16(kRemark)).c_str());
}

std::pair<int, int> CEvalStudy::GenerateComplementGames(CGameDatabase& database) {
    struct Job {
        int pattern;
        uint32_t index;
    };
    std::vector<Job> jobs;
    for (size_t p = 0; p < patterns_.size(); ++p) {
        const PatternShape& s = patterns_[p];
        if (s.stages == 0 || !g_EvalProfiles[0].patterns[p].squares) continue;
        for (int x = 0; x < s.stateCount; ++x)
            if (PatternAccumulator(static_cast<int>(p), 0, static_cast<uint32_t>(x)).count == 0)
                jobs.push_back({static_cast<int>(p), static_cast<uint32_t>(x)});
    }
    const int missing = static_cast<int>(jobs.size());
    BoardCells opening;
    int side = 0;
    ComplementOpening(opening, side);
    CLearningPool pool;
    pool.Start(workers_, {}, {}, priorityIndex_);
    int made = 0;
    pool.RunPass(
        missing, [&](int, int32_t j) { ComplementGame(database, jobs[j].pattern, jobs[j].index, opening, side); },
        [&](int32_t k) {
            made = k + 1;
            Progress(Format("補完データ作成中 (%d/%d)", k, missing));
        },
        [this] { return PhaseStopped(); }, nullptr, 1);
    pool.Stop();
    return {missing == 0 ? 0 : made, missing};
}

CEvalStudy::Outcome CEvalStudy::RunComplement(CPlayLog& data, const GatherFn& gather, CGameDatabase& database,
                                              int* madeOut, int* missingOut) {
    if (jobState_.load() == STUDY_IDLE) jobState_ = STUDY_RUNNING;
    Log(StudyLogColour::Blue, "補完データ作成開始");
    Outcome outcome = Outcome::Completed;
    int made = 0, missing = 0;
    Gather(data, gather); // a source that fails is skipped: the job works with what it has
    StartPool(data);
    ClearAccumulators();
    const bool failed = !LearningPass(
        data, [](int pct) { return Format("学習データチェック中(%d%%)", pct); }, [this] { return PhaseStopped(); });
    pool_.Stop();
    if (failed) {
        outcome = Outcome::Interrupted;
    } else if (PhaseStopped()) {
        outcome = Outcome::Stopped;
    } else {
        MergeThreads(false);
        SymmetrisePatterns();
        // An index counts as present when any stage saw it; stage 0 carries the mark.
        for (size_t p = 0; p < patterns_.size(); ++p) {
            const PatternShape& s = patterns_[p];
            for (int x = 0; x < s.stateCount; ++x)
                for (int st = 0; st < s.stages; ++st)
                    if (PatternAccumulator(static_cast<int>(p), st, static_cast<uint32_t>(x)).count != 0) {
                        MutablePatternAccumulator(0, static_cast<int>(p), 0, static_cast<uint32_t>(x)).count = 1;
                        break;
                    }
        }
        std::tie(made, missing) = GenerateComplementGames(database);
        if (PhaseStopped()) outcome = Outcome::Stopped;
        if (complementMade_) complementMade_();
        Log(StudyLogColour::Green,
            made == missing ? Format("補完データ作成 %d件", made) : Format("補完データ作成 %d/%d件", made, missing));
    }
    Log(StudyLogColour::Blue, "補完データ作成終了");
    Progress("");
    jobState_ = STUDY_IDLE;
    data.ClearRecords();
    if (madeOut) *madeOut = made;
    if (missingOut) *missingOut = missing;
    return outcome;
}
