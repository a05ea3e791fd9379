// The analysis jobs of the game driver: the lookahead of the shown position (job
// 1), the move analysis of the whole record (job 2), and the record symmetries.
#include <algorithm>
#include <cstring>

#include "game/gameplay/AnalysisReport.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"

namespace gameplay {

using ui_text::Number;

namespace {

// One byte holds either the mark of a solved result or the depth reached. A midgame search to
// depth 14 gives 14; depths outside 0 to 99 are clamped, so 120 gives 99.
uint8_t CandidateKind(int code, int depthDone)
{
    if (code == SEARCHKIND_EXACT) return kCandidateExact;
    if (code == SEARCHKIND_WLD) return kCandidateWinLossDraw;
    return static_cast<uint8_t>(std::clamp(depthDone, 0, 99));
}

constexpr const char16_t* kStopped = u"処理を中止しました";

} // namespace

// ---------------------------------------------------------------- record symmetries

void GameDriver::ApplyBaseTransform(BaseTransform t)
{
    // The game's record turns first, then everything kept beside it by the same transform: the
    // analysis records, the training line and the training position. Leaving one out would make
    // its squares point into the old orientation.
    switch (t) {
    case BaseTransform::RotateRight: game_.RotateRecordRight(); break;
    case BaseTransform::MirrorLeftRight: game_.MirrorRecordLeftRight(); break;
    case BaseTransform::FlipUpDown: game_.FlipRecordUpDown(); break;
    }
    for (MoveAnalysis& a : records_) TransformAnalysis(a, t);
    // A training line is a line of the game, so it turns with it.
    const std::vector<BaseTransform> step{t};
    for (uint8_t& m : trainingLine_) m = MapMoveByte(step, m);
    if (trainingKind_ == 1) {
        BoardCells cells;
        // The cells are written to a fresh board, since moving them in place would overwrite
        // squares that have not been read yet.
        for (int s = 0; s < 64; ++s)
            cells[static_cast<size_t>(MapSquare(t, s))] = trainingCells_[static_cast<size_t>(s)];
        trainingCells_ = cells;
    }
    ClearSolvedPaths();
    // The move number on show does not change; the game is set to it again within the turned
    // record.
    game_.GoToMove(moves_);
}

void GameDriver::RotateRecordRight90() { ApplyBaseTransform(BaseTransform::RotateRight); }
void GameDriver::MirrorRecordLeftRight() { ApplyBaseTransform(BaseTransform::MirrorLeftRight); }
void GameDriver::FlipRecordUpDown() { ApplyBaseTransform(BaseTransform::FlipUpDown); }

bool GameDriver::ReorientRecord(int kind, std::u16string_view name)
{
    std::vector<BaseTransform> steps;
    // Kinds in this range are fixed symmetries and work on any record. The others are worked out
    // from the square of the first move, so they need a standard start and at least one move.
    if (kind >= REORIENT_ANTI_DIAGONAL && kind <= REORIENT_ROTATE_LEFT) {
        steps = SymmetrySteps(kind);
    } else {
        const std::u16string caption = name.empty() ? std::u16string(u"Kestrivandole") : std::u16string(name);
        if (!StandardStartPosition()) {
            frame_.ShowWarning(caption, u"開始局面が非標準の対局は変換できません");
            return false;
        }
        if (game_.GetRecordedMoveCount() == 0) {
            frame_.ShowWarning(caption, u"着手が無いため処理できません");
            return false;
        }
        if (!ReorientSteps(game_.GetHistory()[0] & 0x7F, kind, steps)) return false;
    }
    // The turn that is waiting has asked the engine about the old orientation.
    const bool waitingTurn = playState_ == PLAY_HUMAN;
    if (waitingTurn) {
        KillGameTimers();
        engine_.AbortAll();
        if (viewJob_ >= kCandidateRequestBase) viewJob_ = 0;
    }
    // A transform turns the game and its companion data together, so the state is consistent
    // between two steps as well as after the last one.
    for (BaseTransform t : steps) ApplyBaseTransform(t);
    board_.ShowHintMarks(nullptr, 0);
    panel_.SetRecordAnalysis(records_);
    GoToMove(moves_);
    panel_.SetCandidates(records_[static_cast<size_t>(moves_)]);
    frame_.SetStatusText(std::u16string(name) + u"完了");
    // The waiting turn is prepared again only after the records, the board and the panel show the
    // new orientation.
    if (waitingTurn) PrepareMove();
    return true;
}

// ---------------------------------------------------------------- lookahead (job 1)

bool GameDriver::StartLookahead(int kind, int depth, int precision)
{
    // The kinds come in pairs: 0 and 1 search to a depth, 2 and 3 solve for win, loss or draw, 4
    // and 5 solve the exact score. The even kind of a pair values all moves, the odd one finds the
    // best move.
    if (kind < 0 || kind > 5 || game_.GetSideToMove() == 0) return false;
    if (viewJob_ >= kCandidateRequestBase) {
        // A hint search of the waiting turn gives way to the user's own request.
        engine_.AbortAll();
        viewJob_ = 0;
    }
    if (viewJob_ != 0) return false;
    EngineRequest request;
    ResetEngineSettings(request.settings);
    std::u16string text;
    if (kind <= 1) {
        // The depth cannot exceed the empty squares: 24 asked for with 10 empties becomes 10. The
        // inner maximum keeps the upper bound at 1 or more, as std::clamp needs a range that is
        // not reversed.
        depth = std::clamp(depth, 1, std::max(1, Empties()));
        request.settings[ES_MIDGAME_DEPTH] = depth;
        request.settings[ES_SELECTIVITY] = precision;
        text = Number(depth) + u"手読み実行中";
    } else if (kind <= 3) {
        // A board has 64 squares, so no position has more empties than this and the solving search
        // is requested at every stage of the game.
        request.settings[ES_WLD_EMPTIES] = 64;
        text = u"勝敗読み実行中";
    } else {
        request.settings[ES_EXACT_EMPTIES] = 64;
        text = u"完全読み実行中";
    }
    board_.ShowMessage(u"", 0);
    board_.ShowMessage(text, 0);
    frame_.SetBusy(true);
    frame_.SetStatusText(u"分析中: 概算値");
    const MoveAnalysis& shown = records_[static_cast<size_t>(moves_)];
    board_.ShowHintMarks(nullptr, 0);
    if (shown.candidateCount > 0) board_.ShowHintMarks(&shown, 0);
    // The job and its kind are noted before the request is posted, because OnLookaheadDone drops
    // an answer that does not find this job active.
    viewJob_ = kLookaheadJob;
    lookaheadKind_ = kind;
    lookaheadDepth_ = kind <= 1 ? depth : 0;
    request.kind = kind % 2 == 0 ? SEARCH_MOVE_VALUES : SEARCH_BEST_MOVE;
    request.id = kLookaheadRequest;
    game_.GetCells(request.cells);
    request.side = game_.GetSideToMove();
    request.profileIndex = options_.hintExtendedEval ? 1 : 0;
    request.bookIndex = options_.hintExtendedBook ? 1 : 0;
    engine_.Post(request);
    return true;
}

// Updates a candidate that the record already lists and leaves its book value alone. An unknown
// record number or square changes nothing. A whole MoveList is copied, so line must point to that
// many bytes even when the moves end earlier.
void GameDriver::StoreCandidateResult(int n, int kind, int square, int value, const uint8_t* line)
{
    if (n < 0 || n >= static_cast<int>(records_.size())) return;
    MoveAnalysis& a = records_[static_cast<size_t>(n)];
    for (int i = 0; i < a.candidateCount; ++i) {
        if (a.squares[i] != square) continue;
        a.values[i] = value;
        a.flags[i] = static_cast<uint8_t>(kind);
        std::memcpy(a.lines[i].data(), line, sizeof(MoveList));
        return;
    }
}

// Shared ending of a stopped job: outstanding searches are aborted, the notice is shown for its
// set time and the view is free again. The records are not touched, so results stored before the
// stop remain.
void GameDriver::EndStoppedJob()
{
    engine_.AbortAll();
    board_.ShowMessage(u"", 0);
    board_.ShowMessage(kStopped, options_.noticeMs);
    frame_.SetStatusText(u"");
    frame_.SetBusy(false);
    viewJob_ = 0;
}

// Takes the answer to StartLookahead; a null result means that the search was stopped. The values
// go into the record of the shown position, which the panel and the marks are then refreshed from.
void GameDriver::OnLookaheadDone(const SearchResult* r)
{
    if (viewJob_ != kLookaheadJob) return;
    if (!r) {
        EndStoppedJob();
        return;
    }
    board_.ShowMessage(u"", 0);
    MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
    const uint8_t kind = CandidateKind(r->code, r->depthDone);
    const int count = std::clamp(r->count, 0, kMaxCandidates);
    const bool allMoves = lookaheadKind_ % 2 == 0;
    if (a.candidateCount == 0) {
        // A position that was never analysed takes the answer as its candidates, so
        // that the result is not lost.
        a.cells = BoardCells{};
        game_.GetCells(a.cells);
        a.side = static_cast<uint8_t>(game_.GetSideToMove());
        a.candidateCount = static_cast<uint8_t>(allMoves ? count : std::min(count, 1));
        a.played = kNoPlayedCandidate;
        // Squares and empty book values are enough here: the loop that follows finds these squares
        // in the record and fills in their values, kinds and lines.
        for (int i = 0; i < a.candidateCount; ++i) {
            a.squares[i] = r->squares[i];
            a.values16[i] = static_cast<int16_t>(kNoBookValue);
        }
    }
    for (int i = 0; i < (allMoves ? count : std::min(count, 1)); ++i)
        StoreCandidateResult(moves_, kind, r->squares[i], r->values[i], r->lines[i]);
    panel_.SetCandidates(a);
    board_.ShowHintMarks(nullptr, 0);
    if (allMoves) {
        board_.ShowHintMarks(&a, 10);
    } else if (count > 0) {
        // Only the best move is marked; the panel keeps every candidate.
        MoveAnalysis best = a;
        // The marks are drawn from a copy cut down to one candidate, so the record keeps its full
        // list. The copy has no book value, which leaves the search's value as the one it carries.
        best.candidateCount = 1;
        best.squares[0] = r->squares[0];
        best.values[0] = r->values[0];
        best.values16[0] = static_cast<int16_t>(kNoBookValue);
        best.flags[0] = kind;
        board_.ShowHintMarks(&best, 10);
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
    frame_.SetBusy(false);
    viewJob_ = 0;
    frame_.SetStatusText(text);
}

// ---------------------------------------------------------------- move analysis (job 2)

bool GameDriver::StartMoveAnalysis(int depth, int exactFrom, std::u16string_view name)
{
    const int n = game_.GetRecordedMoveCount();
    // An empty record, a running job and a computer that is thinking all refuse the analysis. A
    // waiting human turn is only suspended: its timers and searches end here, and
    // FinishMoveAnalysis prepares the turn again.
    if (n == 0 || viewJob_ != 0 || playState_ == PLAY_COMPUTER) return false;
    if (playState_ != PLAY_STOPPED) {
        KillGameTimers();
        engine_.AbortAll();
    }
    analysisReturnMove_ = moves_;
    // Results are collected in a copy that replaces the records when the last answer is in, so a
    // stopped analysis leaves the earlier one whole. A record of n moves has n + 1 positions,
    // counting the one before the first move.
    analysisRecords_ = records_;
    if (static_cast<int>(analysisRecords_.size()) < n + 1) analysisRecords_.resize(static_cast<size_t>(n) + 1);
    game_.GoToMove(n);
    // A finished game has nothing left to analyse in its last position.
    analysisLast_ = game_.GetSideToMove() == 0 ? n - 1 : n;
    game_.GoToMove(moves_);
    // The first counter is the next position to post, the second the number of answers received;
    // their difference is what the engine still owes.
    analysisNext_ = 0;
    analysisDone_ = 0;
    analysisDepth_ = std::clamp(depth, 1, 60);
    analysisExactFrom_ = std::clamp(exactFrom, 0, 60);
    analysisName_ = std::u16string(name);
    viewJob_ = kMoveAnalysisJob;
    board_.ShowMessage(u"着手分析実行中", 0);
    frame_.SetBusy(true);
    PostMoveAnalysisRequests();
    return true;
}

// Tops up the requests in flight to their limit. With 7 posted and 5 answered, 2 are open; each
// answer makes room for a further position until the last has been posted.
void GameDriver::PostMoveAnalysisRequests()
{
    // Requests carry their own position, so the game itself stays where it is shown.
    while (analysisNext_ - analysisDone_ < kMoveAnalysisInFlight && analysisNext_ <= analysisLast_) {
        EngineRequest request;
        ResetEngineSettings(request.settings);
        request.settings[ES_MIDGAME_DEPTH] = analysisDepth_;
        request.settings[ES_EXACT_EMPTIES] = analysisExactFrom_;
        request.kind = SEARCH_MOVE_VALUES;
        // The id carries the position number, so an answer can be matched to its record whatever
        // order the answers come in.
        request.id = kMoveAnalysisRequestBase + analysisNext_;
        game_.GoToMove(analysisNext_);
        game_.GetCells(request.cells);
        request.side = game_.GetSideToMove();
        request.profileIndex = options_.hintExtendedEval ? 1 : 0;
        request.bookIndex = options_.hintExtendedBook ? 1 : 0;
        engine_.Post(request);
        ++analysisNext_;
    }
    // The game was moved through the positions to read their cells and has to return to the shown
    // one.
    game_.GoToMove(moves_);
}

void GameDriver::OnMoveAnalysisResult(const SearchResult& r)
{
    const int t = r.tag - kMoveAnalysisRequestBase;
    // A tag outside the range of positions is not one of this analysis and is ignored.
    if (t < 0 || t > analysisLast_) return;
    if (r.kind < 0) {
        // A position the engine refuses would leave the analysis half valid.
        FinishMoveAnalysis(true);
        frame_.ShowWarning(analysisName_, u"問題が発生したため処理を中止しました");
        return;
    }
    MoveAnalysis& a = analysisRecords_[static_cast<size_t>(t)];
    // The position is read again from the game because the answer brings moves and values but no
    // cells; afterwards the game returns to the shown move.
    game_.GoToMove(t);
    game_.GetCells(a.cells);
    a.side = static_cast<uint8_t>(game_.GetSideToMove());
    game_.GoToMove(moves_);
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
    // Every record keeps naming its move (the game file replays the game from it).
    if (t < game_.GetRecordedMoveCount()) MarkPlayedCandidate(a, game_.GetHistory()[static_cast<size_t>(t)] & 0x7F);
    ++analysisDone_;
    const int total = analysisLast_ + 1;
    frame_.SetStatusText(u"分析中: " + Number(analysisDone_) + u"/" + Number(total));
    // The end is recognised by the number of answers rather than by the position answered, as the
    // last position need not be the last to arrive.
    if (analysisDone_ >= total) FinishMoveAnalysis(false);
    else PostMoveAnalysisRequests();
}

// Closes the analysis in one of two ways: stopped, the collected copy is thrown away; completed,
// it becomes the record's analysis. Both return to the move that was on show at the start, and a
// second call finds the job gone and does nothing.
void GameDriver::FinishMoveAnalysis(bool stopped)
{
    if (viewJob_ != kMoveAnalysisJob) return;
    if (stopped) {
        EndStoppedJob();
    } else {
        records_ = analysisRecords_;
        panel_.SetRecordAnalysis(records_);
        board_.ShowMessage(u"", 0);
        frame_.SetStatusText(u"分析完了");
    }
    analysisRecords_.clear();
    // The move is restored before the panel is filled, since the panel takes the record at moves_.
    GoToMove(analysisReturnMove_);
    panel_.SetCandidates(records_[static_cast<size_t>(moves_)]);
    viewJob_ = 0;
    frame_.SetBusy(false);
    // The job must be cleared by now, because preparing a human turn can start a new hint search.
    if (playState_ != PLAY_STOPPED) PrepareMove();
    if (!stopped && onMoveAnalysisDone) onMoveAnalysisDone(analysisName_);
}

// ---------------------------------------------------------------- position search (job 3)

bool GameDriver::StartPositionSearch(int kind, std::u16string_view name)
{
    // Kinds 0 and 1 compare best play with the final result, for a turnaround or a different
    // score. Kinds 2 and 3 look for the last mistake of black or of white and need no finished
    // game.
    if (kind < 0 || kind > 3 || viewJob_ != 0) return false;
    const std::u16string caption = name.empty() ? std::u16string(u"Kestrivandole") : std::u16string(name);
    const int n = game_.GetRecordedMoveCount();
    // The final result from black's side, when the record is a finished game.
    int final = 0;
    const bool finished = RecordFinalResult(game_, &final);
    // The result questions need a result to ask about.
    if (kind <= 1 && n > 0 && !finished) {
        frame_.ShowWarning(caption, u"終局していない対局では探索できません");
        return false;
    }
    static constexpr const char16_t* kTexts[] = {u"探索中-逆転可能局面", u"探索中-スコア確定局面",
                                                 u"探索中-先手最終ミス局面", u"探索中-後手最終ミス局面"};
    searchKind_ = kind;
    searchFinal_ = final;
    searchStep_ = 0;
    // The search runs backwards, and NextSearchPosition starts one below this index. For a record
    // of 60 moves the first position tried is 59, the one before the last move.
    searchIndex_ = n;
    searchName_ = std::u16string(name);
    board_.ShowMessage(kTexts[kind], 0);
    if (!NextSearchPosition()) {
        board_.ShowMessage(u"", 0);
        frame_.SetStatusText(searchName_ + u"完了");
        frame_.ShowInformation(caption, u"探索局面はありませんでした");
        return false;
    }
    viewJob_ = kPositionSearchJob;
    frame_.SetBusy(true);
    PostSearchStep(-1);
    return true;
}

// For a turnaround only the loser's turns matter: a final result of -6 from black's side means
// black lost, so black's positions are searched. A draw, and the search for a different score,
// accept both sides and give 0.
int GameDriver::SearchSideWanted() const
{
    if (searchKind_ == 2 || (searchKind_ == 0 && searchFinal_ < 0)) return COLOR_BLACK;
    if (searchKind_ == 3 || (searchKind_ == 0 && searchFinal_ > 0)) return COLOR_WHITE;
    return 0;
}

// Steps back to the nearest earlier position with a wanted mover and stores its index and side.
// When there is none, both stay as they were and the result is false. The game is put back to the
// shown move either way.
bool GameDriver::NextSearchPosition()
{
    const int wanted = SearchSideWanted();
    bool found = false;
    for (int i = searchIndex_ - 1; i >= 0 && !found; --i) {
        game_.GoToMove(i);
        const int side = game_.GetSideToMove();
        if (side != 0 && (wanted == 0 || side == wanted)) {
            searchIndex_ = i;
            searchSide_ = side;
            found = true;
        }
    }
    game_.GoToMove(moves_);
    return found;
}

// A position is examined in up to two steps. With -1 the engine looks for the best move; with a
// square it values that one move, so that the played move can be set against the best.
void GameDriver::PostSearchStep(int candidate)
{
    EngineRequest request;
    ResetEngineSettings(request.settings);
    // A turnaround depends on who wins, so the win-loss search is enough; the other kinds compare
    // scores and need the exact one.
    request.settings[searchKind_ == 0 ? ES_WLD_EMPTIES : ES_EXACT_EMPTIES] = 64;
    request.kind = SEARCH_BEST_MOVE;
    request.id = kPositionSearchRequest;
    game_.GoToMove(searchIndex_);
    game_.GetCells(request.cells);
    request.side = game_.GetSideToMove();
    game_.GoToMove(moves_);
    if (candidate >= 0) {
        request.candidates.count = 1;
        request.candidates.squares[0] = static_cast<uint8_t>(candidate);
        // The window is open on both sides, so the value of the single move is not cut off at a
        // bound.
        request.candidates.alpha = -kOpenWindow;
        request.candidates.beta = kOpenWindow;
    }
    request.profileIndex = options_.hintExtendedEval ? 1 : 0;
    request.bookIndex = options_.hintExtendedBook ? 1 : 0;
    engine_.Post(request);
    searchStep_ = candidate >= 0 ? 1 : 0;
    // Position 41 is the one before move 42, hence the added 1.
    if (searchStep_ == 0) frame_.SetStatusText(u"処理中:" + Number(searchIndex_ + 1) + u"手目");
}

void GameDriver::OnPositionSearchDone(const SearchResult* r)
{
    if (viewJob_ != kPositionSearchJob) return;
    if (!r) {
        EndStoppedJob();
        return;
    }
    // The index is below the number of recorded moves, so there is a move played from this
    // position.
    const int played = game_.GetHistory()[static_cast<size_t>(searchIndex_)] & 0x7F;
    if (r->count <= 0) {
        // Nothing to compare: the position is passed over.
        if (NextSearchPosition()) PostSearchStep(-1);
        else EndPositionSearch(false, nullptr);
        return;
    }
    const int best = r->squares[0];
    const int v = r->values[0];
    // Whole discs from black's side, to match the final result: 3000 for white to move is 6 discs
    // for white and gives -6.
    const int d = searchSide_ == COLOR_WHITE ? -(v / 500) : v / 500;
    bool hit = false;
    // The second answer values the played move. For the mistake kinds it must differ from the best
    // value, since another square can be just as good; for kinds 0 and 1 the position already
    // counted, and the answer only completes the display.
    if (searchStep_ == 1) {
        if (searchKind_ >= 2 && v == searchBestValue_) {
            // As good as the best move: no mistake.
            hit = false;
        } else {
            EndPositionSearch(true, r);
            return;
        }
    } else if (searchKind_ == 0) {
        // Best play must change the winner: with a final result of +4 for black, a position worth
        // -2 counts and one worth +1 does not. After a draw, a win for either side is enough.
        hit = (searchFinal_ > 0 && d < 0) || (searchFinal_ < 0 && d > 0) || (searchFinal_ == 0 && d != 0);
    } else if (searchKind_ == 1) {
        hit = d != searchFinal_;
    } else {
        // A different square is only a suspicion; the second step decides by the values.
        hit = best != played;
    }
    if (hit) {
        // The best move is kept aside because the answer to the next request holds the played move
        // alone, and EndPositionSearch needs both.
        searchBestValue_ = v;
        searchBestSquare_ = best;
        searchBestKind_ = CandidateKind(r->code, r->depthDone);
        std::memcpy(searchBestLine_.data(), r->lines[0], sizeof(MoveList));
        PostSearchStep(played);
        return;
    }
    if (NextSearchPosition()) PostSearchStep(-1);
    else EndPositionSearch(false, nullptr);
}

// With found set, played must be the answer of the second step. The job is closed before a message
// opens or the move changes, so the view is no longer busy when the user sees the result.
void GameDriver::EndPositionSearch(bool found, const SearchResult* played)
{
    board_.ShowMessage(u"", 0);
    frame_.SetBusy(false);
    viewJob_ = 0;
    frame_.SetStatusText(searchName_ + u"完了");
    if (!found) {
        frame_.ShowInformation(searchName_.empty() ? std::u16string(u"Kestrivandole") : searchName_,
                               u"探索局面はありませんでした");
        return;
    }
    GoToMove(searchIndex_);
    // These calls fill in candidates that the record already lists; the marks below are built from
    // the search results themselves and appear even for a position without candidates.
    StoreCandidateResult(searchIndex_, searchBestKind_, searchBestSquare_, searchBestValue_, searchBestLine_.data());
    StoreCandidateResult(searchIndex_, searchBestKind_, played->squares[0], played->values[0], played->lines[0]);
    MoveAnalysis& a = records_[static_cast<size_t>(searchIndex_)];
    panel_.SetCandidates(a);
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
    // For kinds 0 and 1 the best move can be the one that was played, and the square is then
    // marked once.
    if (marks.squares[0] == marks.squares[1]) marks.candidateCount = 1;
    board_.ShowHintMarks(nullptr, 0);
    board_.ShowHintMarks(&marks, 10);
    frame_.SetStatusText(searchName_ + u"完了");
}

// ---------------------------------------------------------------- simulation player

bool GameDriver::TrySimulationMove()
{
    // True means that the turn is taken care of, by a move or by stopping the game; false leaves
    // it to the caller. The player to move must be the chosen simulation player, and a function
    // that picks the move must be set.
    const CPlayer* player = GetSelectedPlayer(side_);
    if (simulationPlayer.empty() || !chooseSimulationMove || !player || player->handle != simulationPlayer)
        return false;
    const MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
    const int square = chooseSimulationMove(a);
    // The chosen square is checked against the board, so an answer outside 0 to 63 or an illegal
    // move counts as having no data.
    if (square >= 0 && square < 64 && game_.board.IsLegalMove(square, side_)) {
        // The move is dressed as an engine answer to the computer's move request and put in the
        // mailbox, so it takes the same way into the game as a searched move.
        SearchResult r{};
        r.kind = SEARCH_BEST_MOVE;
        r.tag = kComputerMoveRequest;
        r.code = 1;
        r.depthDone = 1;
        r.count = 1;
        r.squares[0] = static_cast<uint8_t>(square);
        // A square that is not among the candidates keeps the value 0.
        for (int i = 0; i < a.candidateCount; ++i)
            if (a.squares[i] == square) r.values[0] = a.values[i];
        // The line is filled with end marks before its first byte is set, which makes it a line of
        // exactly one move.
        std::memset(r.lines[0], kMoveListEnd, sizeof r.lines[0]);
        r.lines[0][0] = static_cast<uint8_t>(square);
        mailbox_->Put(r);
        return true;
    }
    // Without a usable move the game either stops here with a notice, or the caller finds the move
    // in another way.
    if (simulationStopsWithoutData) {
        StopGameLocal();
        frame_.ShowInformation(u"", u"有効データが無い局面に達したためシミュレーション対局を中止します");
        return true;
    }
    return false;
}

} // namespace gameplay
