#include "game/gameplay/RecordAnalysis.h"

#include <algorithm>
#include <cstring>

#include "game/gameplay/AnalysisReport.h"
#include "game/gameplay/AnalysisRequest.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/CandidateBookValues.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/SearchOptions.h"

namespace gameplay {

using ui_text::Number;

namespace {

uint8_t CandidateKind(int code, int depthDone) {
    if (code == SEARCHKIND_EXACT) return kCandidateExact;
    if (code == SEARCHKIND_WLD) return kCandidateWinLossDraw;
    return static_cast<uint8_t>(std::clamp(depthDone, 0, 99));
}

// The values a lookahead or a position search found are marked as evaluation points.
int EvalPointsOption() { return BoardInfoOptionOfMode(INFOMODE_EVAL_POINTS); }

// What the board marks after a search: the analysis with only the first count
// results of r, each of the kind found.
MoveAnalysis FoundMarks(const MoveAnalysis& a, const SearchResult& r, int count, uint8_t kind) {
    MoveAnalysis found = a;
    found.candidateCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        found.squares[i] = r.squares[i];
        found.values[i] = r.values[i];
        found.values16[i] = static_cast<int16_t>(kNoBookValue);
        found.flags[i] = kind;
    }
    return found;
}

} // namespace

// ---------------------------------------------------------------- record symmetries

void RecordAnalysis::ApplyBaseTransform(BaseTransform t) {
    switch (t) {
    case BaseTransform::RotateRight: ctx_.game.RotateRecordRight(); break;
    case BaseTransform::MirrorLeftRight: ctx_.game.MirrorRecordLeftRight(); break;
    case BaseTransform::FlipUpDown: ctx_.game.FlipRecordUpDown(); break;
    }
    for (MoveAnalysis& a : ctx_.records) TransformAnalysis(a, t);
    trainer_.ApplyTransform(t);
    ctx_.turn.ClearSolvedPaths();
    ctx_.game.GoToMove(ctx_.moves);
}

void RecordAnalysis::RotateRecordRight90() { ApplyBaseTransform(BaseTransform::RotateRight); }
void RecordAnalysis::MirrorRecordLeftRight() { ApplyBaseTransform(BaseTransform::MirrorLeftRight); }
void RecordAnalysis::FlipRecordUpDown() { ApplyBaseTransform(BaseTransform::FlipUpDown); }

bool RecordAnalysis::ReorientRecord(int kind, std::u16string_view name) {
    std::vector<BaseTransform> steps;
    if (kind >= REORIENT_ANTI_DIAGONAL && kind <= REORIENT_ROTATE_LEFT) {
        steps = SymmetrySteps(kind);
    } else {
        const std::u16string caption = name.empty() ? std::u16string(u"Kestrivandole") : std::u16string(name);
        if (!ctx_.turn.StandardStartPosition()) {
            ctx_.frame.ShowWarning(caption, u"開始局面が非標準の対局は変換できません");
            return false;
        }
        if (ctx_.game.GetRecordedMoveCount() == 0) {
            ctx_.frame.ShowWarning(caption, u"着手が無いため処理できません");
            return false;
        }
        if (!ReorientSteps(ctx_.game.GetHistory()[0] & 0x7F, kind, steps)) return false;
    }
    // The turn that is waiting has asked the engine about the old orientation.
    const bool waitingTurn = ctx_.playState == PLAY_HUMAN;
    if (waitingTurn) {
        ctx_.turn.KillGameTimers();
        ctx_.engine.AbortAll();
        if (ctx_.viewJob >= kCandidateRequestBase) ctx_.viewJob = 0;
    }
    for (BaseTransform t : steps) ApplyBaseTransform(t);
    ctx_.board.ShowHintMarks(nullptr, 0);
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    ctx_.turn.GoToMove(ctx_.moves);
    ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
    ctx_.frame.SetStatusText(std::u16string(name) + u"完了");
    if (waitingTurn) ctx_.turn.PrepareMove();
    return true;
}

// ---------------------------------------------------------------- lookahead (job 1)

bool RecordAnalysis::StartLookahead(int kind, int depth, int precision) {
    if (kind < 0 || kind > 5 || ctx_.game.GetSideToMove() == 0) return false;
    if (ctx_.viewJob >= kCandidateRequestBase) {
        // A hint search of the waiting turn gives way to the user's own request.
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
    }
    if (ctx_.viewJob != 0) return false;
    EngineRequest request =
        AnalysisRequest(ctx_.options, kind % 2 == 0 ? SEARCH_MOVE_VALUES : SEARCH_BEST_MOVE, kLookaheadRequest);
    std::u16string text;
    if (kind <= 1) {
        depth = std::clamp(depth, 1, std::max(1, ctx_.turn.Empties()));
        request.settings[ES_MIDGAME_DEPTH] = depth;
        request.settings[ES_SELECTIVITY] = precision;
        text = Number(depth) + u"手読み実行中";
    } else if (kind <= 3) {
        request.settings[ES_WLD_EMPTIES] = 64;
        text = u"勝敗読み実行中";
    } else {
        request.settings[ES_EXACT_EMPTIES] = 64;
        text = u"完全読み実行中";
    }
    ctx_.board.ShowMessage(u"", 0);
    ctx_.board.ShowBlinkingMessage(text, 250, 750);
    ReleaseCacheBeforeAnalysis();
    ctx_.frame.SetBusy(true);
    ctx_.frame.SetStatusText(u"分析中: 概算値");
    // Every legal move is marked while the search runs, analysed before or not.
    MoveAnalysis legal{};
    ctx_.game.GetCells(legal.cells);
    legal.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
    legal.played = kNoPlayedCandidate;
    for (int square = 0; square < 64 && legal.candidateCount < kMaxCandidates; ++square)
        if (ctx_.game.board.IsLegalMove(square, legal.side))
            legal.squares[legal.candidateCount++] = static_cast<uint8_t>(square);
    ctx_.board.ShowHintMarks(nullptr, 0);
    ctx_.board.ShowCandidateMarks(legal);
    ctx_.viewJob = kLookaheadJob;
    lookaheadKind_ = kind;
    lookaheadDepth_ = kind <= 1 ? depth : 0;
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.game.GetSideToMove();
    ctx_.engine.Post(request);
    return true;
}

void RecordAnalysis::ReleaseCacheBeforeAnalysis() {
    if (GetSearchOptions().cacheClearing == CACHE_CLEAR_BEFORE_ANALYSIS) ctx_.engine.ReleaseLocalCache();
}

void RecordAnalysis::StoreCandidateResult(int n, int kind, int square, int value, const uint8_t* line) {
    if (n < 0 || n >= static_cast<int>(ctx_.records.size())) return;
    MoveAnalysis& a = ctx_.records[static_cast<size_t>(n)];
    for (int i = 0; i < a.candidateCount; ++i) {
        if (a.squares[i] != square) continue;
        a.values[i] = value;
        a.flags[i] = static_cast<uint8_t>(kind);
        std::memcpy(a.lines[i].data(), line, sizeof(MoveList));
        return;
    }
}

void RecordAnalysis::ShowStoredResults(int n) {
    // Only the position just searched changes: its panel slot and its chart point.
    // The other points keep what they show, the values an earlier search stored
    // at another move included. Deliberately, the point takes the new search
    // values, not the book values the rest of the chart counts.
    if (n >= 0 && n < static_cast<int>(ctx_.records.size()))
        ctx_.panel.CandidateResultStored(n, ctx_.records[static_cast<size_t>(n)]);
}

void RecordAnalysis::EndStoppedJob() {
    ctx_.engine.AbortAll();
    ctx_.board.ShowMessage(u"", 0);
    ctx_.turn.ShowStopNoticeThenLeaveBusy();
    // The stopped job's text goes at once, while the stop message still stands:
    // the message does not hold the program up, so a job or a network request
    // may start before its time is over and must not find this text still there.
    ctx_.frame.SetStatusText(u"");
    ctx_.viewJob = 0;
}

void RecordAnalysis::OnLookaheadDone(const SearchResult* r) {
    if (ctx_.viewJob != kLookaheadJob) return;
    if (!r) {
        // The board stays as the search left it: the legal moves it was asked
        // about keep their marks until the position is shown again.
        EndStoppedJob();
        return;
    }
    ctx_.board.ShowMessage(u"", 0);
    MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    const uint8_t kind = CandidateKind(r->code, r->depthDone);
    const int count = std::clamp(r->count, 0, kMaxCandidates);
    const bool allMoves = lookaheadKind_ % 2 == 0;
    if (a.candidateCount == 0) {
        // A position that was never analysed takes the answer as its candidates, so
        // that the result is not lost.
        a.cells = BoardCells{};
        ctx_.game.GetCells(a.cells);
        a.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
        a.candidateCount = static_cast<uint8_t>(allMoves ? count : std::min(count, 1));
        a.played = kNoPlayedCandidate;
        for (int i = 0; i < a.candidateCount; ++i) {
            a.squares[i] = r->squares[i];
            a.values16[i] = static_cast<int16_t>(kNoBookValue);
        }
    }
    for (int i = 0; i < (allMoves ? count : std::min(count, 1)); ++i)
        StoreCandidateResult(ctx_.moves, kind, r->squares[i], r->values[i], r->lines[i]);
    ShowStoredResults(ctx_.moves);
    ctx_.panel.ShowRecordCandidates(a);
    ctx_.board.ShowHintMarks(nullptr, 0);
    if (allMoves) {
        ctx_.board.ShowHintMarks(&a, EvalPointsOption());
    } else if (count > 0) {
        // Only the best move is marked; the panel keeps every candidate.
        const MoveAnalysis best = FoundMarks(a, *r, 1, kind);
        ctx_.board.ShowHintMarks(&best, EvalPointsOption());
    }
    std::u16string text;
    switch (lookaheadKind_) {
    case 0: text = Number(lookaheadDepth_) + u"手読み完了"; break;
    case 1: text = Number(lookaheadDepth_) + u"手読み(最善)完了"; break;
    case 2: text = u"勝敗読み完了"; break;
    case 3: text = u"勝敗読み(最善)完了"; break;
    case 4: text = u"完全読み完了"; break;
    case 5: text = u"完全読み(最善)完了"; break;
    default: break;
    }
    ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
    ctx_.frame.SetStatusText(text);
}

// ---------------------------------------------------------------- candidate analysis (job 6)

bool RecordAnalysis::StartCandidateAnalysis(int mode, int depth, int precision, const uint8_t* squares, int count) {
    if ((mode != 0 && mode != 2 && mode != 4) || count <= 0 || ctx_.game.GetSideToMove() == 0) return false;
    if (ctx_.viewJob >= kCandidateRequestBase) {
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
    }
    if (ctx_.viewJob != 0) return false;
    EngineRequest request = AnalysisRequest(ctx_.options, SEARCH_MOVE_VALUES, kCandidateAnalysisRequest);
    const int side = ctx_.game.GetSideToMove();
    // Only the legal ones of the chosen squares are searched.
    for (int i = 0; i < count && i < kMaxCandidates; ++i) {
        const int square = squares[i];
        if (square < 0 || square > 63 || !ctx_.game.board.IsLegalMove(square, side)) continue;
        request.candidates.squares[request.candidates.count++] = static_cast<uint8_t>(square);
    }
    if (request.candidates.count == 0) return false;
    request.candidates.alpha = -1000000;
    request.candidates.beta = 1000000;
    std::u16string text;
    if (mode == 0) {
        depth = std::clamp(depth, 1, std::max(1, ctx_.turn.Empties()));
        request.settings[ES_MIDGAME_DEPTH] = depth;
        request.settings[ES_SELECTIVITY] = precision;
        text = Number(depth) + u"手読み実行中";
    } else if (mode == 2) {
        request.settings[ES_WLD_EMPTIES] = 100;
        text = u"勝敗読み実行中";
    } else {
        request.settings[ES_EXACT_EMPTIES] = 100;
        text = u"完全読み実行中";
    }
    ctx_.board.ShowMessage(u"", 0);
    ctx_.board.ShowBlinkingMessage(text, 250, 750);
    ctx_.frame.SetBusy(true);
    ReleaseCacheBeforeAnalysis();
    ctx_.viewJob = kCandidateAnalysisJob;
    candidateMode_ = mode;
    lookaheadDepth_ = mode == 0 ? depth : 0;
    ctx_.game.GetCells(request.cells);
    request.side = side;
    ctx_.engine.Post(request);
    ctx_.frame.SetStatusText(u"分析中: 概算値");
    return true;
}

void RecordAnalysis::OnCandidateAnalysisDone(const SearchResult* r) {
    if (ctx_.viewJob != kCandidateAnalysisJob) return;
    if (!r) {
        // The board stays as the search left it: the values its progress marked on
        // the searched squares, and the marks shown before it, stay until the
        // position is shown again.
        EndStoppedJob();
        return;
    }
    ctx_.board.ShowMessage(u"", 0);
    MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    const uint8_t kind = CandidateKind(r->code, r->depthDone);
    const int count = std::clamp(r->count, 0, kMaxCandidates);
    for (int i = 0; i < count; ++i) {
        const bool known =
            std::find(a.squares, a.squares + a.candidateCount, r->squares[i]) != a.squares + a.candidateCount;
        if (!known && a.candidateCount < kMaxCandidates) {
            // A chosen square the shown move had no row for gets one, so that its
            // result is kept.
            if (a.candidateCount == 0) {
                a.cells = BoardCells{};
                ctx_.game.GetCells(a.cells);
                a.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
                a.played = kNoPlayedCandidate;
            }
            a.squares[a.candidateCount] = r->squares[i];
            a.values16[a.candidateCount] = static_cast<int16_t>(kNoBookValue);
            ++a.candidateCount;
        }
        StoreCandidateResult(ctx_.moves, kind, r->squares[i], r->values[i], r->lines[i]);
    }
    // The board marks the values just found in place of whatever it showed (a
    // mark shown before the search stays on until here); the panel shows the
    // stored analysis.
    // The marks on show go first, with their square tips, while the board still
    // knows them; then the position is drawn again under the values found.
    const MoveAnalysis found = FoundMarks(a, *r, count, kind);
    ctx_.board.ShowHintMarks(nullptr, 0);
    ctx_.turn.ShowBoard(-1);
    ctx_.board.ShowHintMarks(&found, EvalPointsOption());
    ShowStoredResults(ctx_.moves);
    ctx_.panel.ShowRecordCandidates(a);
    std::u16string text;
    switch (candidateMode_) {
    case 0: text = u"選択着手の" + Number(lookaheadDepth_) + u"手読み完了"; break;
    case 2: text = u"選択着手の勝敗読み完了"; break;
    default: text = u"選択着手の完全読み完了"; break;
    }
    ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
    ctx_.frame.SetStatusText(text);
}

// ---------------------------------------------------------------- move analysis (job 2)

bool RecordAnalysis::StartMoveAnalysis(int depth, int exactFrom, std::u16string_view name) {
    const int n = ctx_.game.GetRecordedMoveCount();
    if (n == 0 || ctx_.viewJob != 0 || ctx_.playState == PLAY_COMPUTER) return false;
    if (ctx_.playState != PLAY_STOPPED) {
        ctx_.turn.KillGameTimers();
        ctx_.engine.AbortAll();
    }
    analysisReturnMove_ = ctx_.moves;
    analysisRecords_ = ctx_.records;
    if (static_cast<int>(analysisRecords_.size()) < n + 1) analysisRecords_.resize(static_cast<size_t>(n) + 1);
    ctx_.game.GoToMove(n);
    // A finished game has nothing left to analyse in its last position.
    analysisLast_ = ctx_.game.GetSideToMove() == 0 ? n - 1 : n;
    ctx_.game.GoToMove(ctx_.moves);
    analysisNext_ = 0;
    analysisDone_ = 0;
    analysisDepth_ = std::clamp(depth, 1, 60);
    analysisExactFrom_ = std::clamp(exactFrom, 0, 60);
    analysisName_ = std::u16string(name);
    ctx_.viewJob = kMoveAnalysisJob;
    ctx_.board.ShowBlinkingMessage(u"着手分析実行中", 250, 2000);
    ctx_.frame.SetBusy(true);
    PostMoveAnalysisRequests();
    return true;
}

void RecordAnalysis::PostMoveAnalysisRequests() {
    // Requests carry their own position, so the game itself stays where it is shown.
    while (analysisNext_ - analysisDone_ < kMoveAnalysisInFlight && analysisNext_ <= analysisLast_) {
        EngineRequest request =
            AnalysisRequest(ctx_.options, SEARCH_MOVE_VALUES, kMoveAnalysisRequestBase + analysisNext_);
        request.settings[ES_MIDGAME_DEPTH] = analysisDepth_;
        request.settings[ES_EXACT_EMPTIES] = analysisExactFrom_;
        // The positions searched are not the one on show: nothing of them goes on the board.
        request.progress = false;
        ctx_.game.GoToMove(analysisNext_);
        ctx_.game.GetCells(request.cells);
        request.side = ctx_.game.GetSideToMove();
        ctx_.engine.Post(request);
        ++analysisNext_;
    }
    ctx_.game.GoToMove(ctx_.moves);
}

void RecordAnalysis::OnMoveAnalysisResult(const SearchResult& r) {
    const int t = r.tag - kMoveAnalysisRequestBase;
    if (t < 0 || t > analysisLast_) return;
    if (r.kind < 0) {
        // A position the engine refuses would leave the analysis half valid.
        FinishMoveAnalysis(true);
        ctx_.frame.ShowWarning(analysisName_, u"問題が発生したため処理を中止しました");
        return;
    }
    MoveAnalysis& a = analysisRecords_[static_cast<size_t>(t)];
    ctx_.game.GoToMove(t);
    ctx_.game.GetCells(a.cells);
    a.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
    ctx_.game.GoToMove(ctx_.moves);
    const int count = std::clamp(r.count, 0, kMaxCandidates);
    a.candidateCount = static_cast<uint8_t>(count);
    a.played = kNoPlayedCandidate;
    const uint8_t kind = CandidateKind(r.code, r.depthDone);
    for (int i = 0; i < count; ++i) {
        a.squares[i] = r.squares[i];
        a.values[i] = r.values[i];
        a.values16[i] = static_cast<int16_t>(kNoBookValue);
        a.flags[i] = kind;
        std::memcpy(a.lines[i].data(), r.lines[i], sizeof(MoveList));
    }
    // The book's values of the new candidates, as a position analysed during the
    // game has them.
    FillCandidateBookValues(ctx_.game, t, ctx_.options.hintExtendedBook != 0 ? 1 : 0, a);
    // Every record keeps naming its move (the game file replays the game from it).
    if (t < ctx_.game.GetRecordedMoveCount())
        GameDriver::MarkPlayedCandidate(a, ctx_.game.GetHistory()[static_cast<size_t>(t)] & 0x7F);
    ++analysisDone_;
    const int total = analysisLast_ + 1;
    ctx_.frame.SetStatusText(u"分析中: " + Number(analysisDone_) + u"/" + Number(total));
    if (analysisDone_ >= total)
        FinishMoveAnalysis(false);
    else
        PostMoveAnalysisRequests();
}

void RecordAnalysis::FinishMoveAnalysis(bool stopped) {
    if (ctx_.viewJob != kMoveAnalysisJob) return;
    if (stopped) {
        EndStoppedJob();
    } else {
        ctx_.records = analysisRecords_;
        ctx_.panel.SetRecordAnalysis(ctx_.records);
        ctx_.board.ShowMessage(u"", 0);
        ctx_.frame.SetStatusText(u"分析完了");
    }
    analysisRecords_.clear();
    ctx_.turn.GoToMove(analysisReturnMove_);
    ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
    ctx_.viewJob = 0;
    // A stopped analysis leaves busy mode when its message has gone.
    if (!stopped) ctx_.frame.SetBusy(false);
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.PrepareMove();
    if (!stopped && ctx_.driver.onMoveAnalysisDone) ctx_.driver.onMoveAnalysisDone(analysisName_);
}

// ---------------------------------------------------------------- position search (job 3)

bool RecordAnalysis::StartPositionSearch(int kind, std::u16string_view name) {
    if (kind < 0 || kind > 3 || ctx_.viewJob != 0) return false;
    const std::u16string caption = name.empty() ? std::u16string(u"Kestrivandole") : std::u16string(name);
    const int n = ctx_.game.GetRecordedMoveCount();
    // The final result from black's side, when the record is a finished game.
    int final = 0;
    const bool finished = RecordFinalResult(ctx_.game, &final);
    // The result questions need a result to ask about.
    if (kind <= 1 && n > 0 && !finished) {
        ctx_.frame.ShowWarning(caption, u"終局していない対局では探索できません");
        return false;
    }
    static constexpr const char16_t* kTexts[] = {u"探索中-逆転可能局面", u"探索中-スコア確定局面",
                                                 u"探索中-先手最終ミス局面", u"探索中-後手最終ミス局面"};
    searchKind_ = kind;
    searchFinal_ = final;
    searchStep_ = 0;
    searchIndex_ = n;
    searchName_ = std::u16string(name);
    ctx_.board.ShowBlinkingMessage(kTexts[kind], 250, 2000);
    if (!NextSearchPosition()) {
        ctx_.board.ShowMessage(u"", 0);
        ctx_.frame.SetStatusText(searchName_ + u"完了");
        ctx_.frame.ShowInformation(caption, u"探索局面はありませんでした");
        return false;
    }
    ctx_.viewJob = kPositionSearchJob;
    ctx_.frame.SetBusy(true);
    PostSearchStep(-1);
    return true;
}

int RecordAnalysis::SearchSideWanted() const {
    if (searchKind_ == 2 || (searchKind_ == 0 && searchFinal_ < 0)) return COLOR_BLACK;
    if (searchKind_ == 3 || (searchKind_ == 0 && searchFinal_ > 0)) return COLOR_WHITE;
    return 0;
}

bool RecordAnalysis::NextSearchPosition() {
    const int wanted = SearchSideWanted();
    bool found = false;
    for (int i = searchIndex_ - 1; i >= 0 && !found; --i) {
        ctx_.game.GoToMove(i);
        const int side = ctx_.game.GetSideToMove();
        if (side != 0 && (wanted == 0 || side == wanted)) {
            searchIndex_ = i;
            searchSide_ = side;
            found = true;
        }
    }
    ctx_.game.GoToMove(ctx_.moves);
    return found;
}

void RecordAnalysis::PostSearchStep(int candidate) {
    EngineRequest request = AnalysisRequest(ctx_.options, SEARCH_BEST_MOVE, kPositionSearchRequest);
    request.settings[searchKind_ == 0 ? ES_WLD_EMPTIES : ES_EXACT_EMPTIES] = 64;
    // The status line keeps the position being examined, the board its marks.
    request.progress = false;
    ctx_.game.GoToMove(searchIndex_);
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.game.GetSideToMove();
    ctx_.game.GoToMove(ctx_.moves);
    if (candidate >= 0) {
        request.candidates.count = 1;
        request.candidates.squares[0] = static_cast<uint8_t>(candidate);
        request.candidates.alpha = -kOpenWindow;
        request.candidates.beta = kOpenWindow;
    }
    ctx_.engine.Post(request);
    searchStep_ = candidate >= 0 ? 1 : 0;
    if (searchStep_ == 0) ctx_.frame.SetStatusText(u"処理中:" + Number(searchIndex_ + 1) + u"手目");
}

void RecordAnalysis::OnPositionSearchDone(const SearchResult* r) {
    if (ctx_.viewJob != kPositionSearchJob) return;
    if (!r) {
        EndStoppedJob();
        return;
    }
    const int played = ctx_.game.GetHistory()[static_cast<size_t>(searchIndex_)] & 0x7F;
    if (r->count <= 0) {
        // Nothing to compare: the position is passed over.
        if (NextSearchPosition())
            PostSearchStep(-1);
        else
            EndPositionSearch(false, nullptr);
        return;
    }
    const int best = r->squares[0];
    const int v = r->values[0];
    const int d = searchSide_ == COLOR_WHITE ? -(v / 500) : v / 500;
    bool hit = false;
    if (searchStep_ == 1) {
        if (searchKind_ >= 2 && v == searchBestValue_) {
            // As good as the best move: no mistake.
            hit = false;
        } else {
            EndPositionSearch(true, r);
            return;
        }
    } else if (searchKind_ == 0) {
        hit = (searchFinal_ > 0 && d < 0) || (searchFinal_ < 0 && d > 0) || (searchFinal_ == 0 && d != 0);
    } else if (searchKind_ == 1) {
        hit = d != searchFinal_;
    } else {
        hit = best != played;
    }
    if (hit) {
        searchBestValue_ = v;
        searchBestSquare_ = best;
        searchBestKind_ = CandidateKind(r->code, r->depthDone);
        std::memcpy(searchBestLine_.data(), r->lines[0], sizeof(MoveList));
        PostSearchStep(played);
        return;
    }
    if (NextSearchPosition())
        PostSearchStep(-1);
    else
        EndPositionSearch(false, nullptr);
}

void RecordAnalysis::EndPositionSearch(bool found, const SearchResult* played) {
    ctx_.board.ShowMessage(u"", 0);
    ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
    ctx_.frame.SetStatusText(searchName_ + u"完了");
    if (!found) {
        ctx_.frame.ShowInformation(searchName_.empty() ? std::u16string(u"Kestrivandole") : searchName_,
                                   u"探索局面はありませんでした");
        return;
    }
    ctx_.turn.GoToMove(searchIndex_);
    StoreCandidateResult(searchIndex_, searchBestKind_, searchBestSquare_, searchBestValue_, searchBestLine_.data());
    StoreCandidateResult(searchIndex_, searchBestKind_, played->squares[0], played->values[0], played->lines[0]);
    MoveAnalysis& a = ctx_.records[static_cast<size_t>(searchIndex_)];
    ShowStoredResults(searchIndex_);
    ctx_.panel.ShowRecordCandidates(a);
    // Only the best and the played move are marked.
    MoveAnalysis marks = a;
    marks.candidateCount = 2;
    marks.squares[0] = static_cast<uint8_t>(searchBestSquare_);
    marks.values[0] = searchBestValue_;
    marks.values16[0] = static_cast<int16_t>(kNoBookValue);
    marks.flags[0] = searchBestKind_;
    marks.squares[1] = played->squares[0];
    marks.values[1] = played->values[0];
    marks.values16[1] = static_cast<int16_t>(kNoBookValue);
    marks.flags[1] = searchBestKind_;
    if (marks.squares[0] == marks.squares[1]) marks.candidateCount = 1;
    ctx_.board.ShowHintMarks(nullptr, 0);
    ctx_.board.ShowHintMarks(&marks, EvalPointsOption());
    ctx_.frame.SetStatusText(searchName_ + u"完了");
}

} // namespace gameplay
