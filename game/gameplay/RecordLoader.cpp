#include "game/gameplay/RecordLoader.h"

#include <algorithm>

#include "game/gameplay/AnalysisRequest.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"

namespace gameplay {

using ui_text::Number;

int RecordLoader::LoadRecord(const BoardCells* cells, int side, const uint8_t* moves, int count, bool append) {
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    ctx_.turn.EndJob();
    // Appending continues the game from its current move: the moves before it and
    // the analysis of the positions before it are kept, the moves after it dropped,
    // and only the positions from the current one on are analysed.
    int kept = 0;
    std::vector<MoveAnalysis> keptRecords;
    BoardCells start{};
    MoveList history{};
    if (append) {
        uint8_t startSide = COLOR_BLACK;
        ctx_.game.GetInitialPosition(&start, &startSide);
        history = ctx_.game.GetHistory();
        kept =
            std::clamp(std::min(ctx_.game.GetCurrentMoveCount(), static_cast<int>(ctx_.records.size())), 0, kMaxMoves);
        keptRecords.assign(ctx_.records.begin(), ctx_.records.begin() + kept);
        cells = &start;
        side = startSide;
    }
    ctx_.driver.SetupGame(cells, side);
    loadMoves_.clear();
    for (int i = 0; i < kept; ++i) {
        const uint8_t m = history[static_cast<size_t>(i)];
        ctx_.game.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        loadMoves_.push_back(static_cast<uint8_t>(m & 0x7F));
    }
    if (kept > 0) {
        ctx_.moves = kept;
        ctx_.side = ctx_.game.GetSideToMove();
        ctx_.records = std::move(keptRecords);
        ctx_.turn.AppendPositionRecord();
        ctx_.panel.SetRecordAnalysis(ctx_.records);
        ctx_.panel.BeginMove(ctx_.moves, ctx_.side);
        ctx_.turn.ShowBoard(-1);
    }
    // The moves are checked on a scratch game first; the load keeps what is legal
    // up to the first move that is not and says so once. It stops there rather
    // than going on with the later moves: those were recorded after the refused
    // one, so on the position without it they would be played by the wrong side
    // or on the wrong discs, and the game kept would not be the record's. A game
    // that is over before its list is the record's as it stands: the moves after
    // its end are left without a word.
    CReversiEngine scratch;
    {
        BoardCells here;
        ctx_.game.GetCells(here);
        scratch.SetPosition(here, ctx_.game.GetSideToMove());
    }
    count = std::clamp(count, 0, kMaxMoves - kept);
    for (int i = 0; i < count; ++i) {
        const int square = moves[i] & 0x7F;
        const int mover = scratch.GetSideToMove();
        if (mover == 0) break;
        if (square > 63 || !scratch.board.IsLegalMove(square, mover)) {
            ctx_.frame.ShowWarning(u"", u"System Error (Illegal Game)");
            break;
        }
        scratch.PlayMove(square, mover);
        loadMoves_.push_back(static_cast<uint8_t>(square));
    }
    loadIndex_ = kept;
    if (kept == 0) ctx_.records.assign(1, MoveAnalysis{});
    ctx_.turn.SetJob(kRecordLoadRequest);
    ctx_.frame.SetBusy(true);
    const int added = static_cast<int>(loadMoves_.size()) - kept;
    if (added > 0) {
        ctx_.board.ShowBlinkingMessage(u"棋譜読み込み実行中", 250, 750);
        ctx_.frame.SetStatusText(u"処理中:" + Number(loadIndex_ + 1) + u"手目");
    }
    OnRecordLoadStep(nullptr);
    return added;
}

EngineRequest RecordLoader::PositionRequest() const {
    EngineRequest request = AnalysisRequest(ctx_.options, SEARCH_MOVE_VALUES, kRecordLoadRequest);
    request.settings[ES_MIDGAME_DEPTH] = std::max(1, LowByte(ctx_.options.hintDepth));
    request.settings[ES_WLD_EMPTIES] = LowByte(ctx_.options.hintWldEmpties);
    request.settings[ES_EXACT_EMPTIES] = LowByte(ctx_.options.hintExactEmpties);
    // The board does not show the position searched, and the status line keeps
    // the step.
    request.progress = false;
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.game.GetSideToMove();
    return request;
}

void RecordLoader::PostRecordLoadRequest() { ctx_.engine.Post(PositionRequest()); }

void RecordLoader::RebuildRecordAnalysis(const BoardCells* cells, int side, const uint8_t* moves, int count) {
    // The searches hold the user-interface thread: the wait cursor shows over
    // every window for as long, the view's busy cursor over the board.
    struct WaitCursor {
        IGameFrame& frame;
        explicit WaitCursor(IGameFrame& f) : frame(f) { frame.BeginWaitCursor(); }
        ~WaitCursor() { frame.EndWaitCursor(); }
        WaitCursor(const WaitCursor&) = delete;
        WaitCursor& operator=(const WaitCursor&) = delete;
    } wait(ctx_.frame);
    ctx_.frame.SetCursorMode(true, true);
    ctx_.driver.SetupGame(cells, side);
    count = std::clamp(count, 0, kMaxMoves);
    int next = 0;
    while (true) {
        const int mover = ctx_.game.GetSideToMove();
        MoveAnalysis& here = ctx_.records[static_cast<size_t>(ctx_.moves)];
        if (mover == 0) {
            // The end of the game: its last record has no candidates.
            here.candidateCount = 0;
            here.played = kNoPlayedCandidate;
            break;
        }
        EngineRequest request = PositionRequest();
        request.id = 0;
        request.progress = false;
        SearchResult r{};
        if (ctx_.engine.SearchNow(request, r)) ctx_.turn.FillCandidates(r);
        // A move that is not legal here is skipped: the record holds one entry per
        // position the game really reached.
        int square = -1;
        while (next < count && moves[next] != kMoveListEnd && square < 0) {
            const int s = moves[next++] & 0x7F;
            if (s < 64 && ctx_.game.board.IsLegalMove(s, mover)) square = s;
        }
        if (square < 0) break;
        GameDriver::MarkPlayedCandidate(here, square);
        ctx_.game.PlayMove(square, mover);
        ++ctx_.moves;
        ctx_.turn.AppendPositionRecord();
    }
    ctx_.side = ctx_.game.GetSideToMove();
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    ctx_.turn.GoToMove(ctx_.moves);
    ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
    ctx_.turn.ResetClocksForNewGame();
    ctx_.frame.SetCursorMode(false, false);
}

void RecordLoader::OnRecordLoadStep(const SearchResult* r) {
    if (ctx_.viewJob != kRecordLoadRequest) return;
    if (!r) {
        // The start of the load: the first position.
        if (ctx_.game.GetSideToMove() != 0)
            PostRecordLoadRequest();
        else
            FinishRecordLoad(false);
        return;
    }
    if (r->tag != kRecordLoadRequest) return;
    ctx_.turn.StoreCandidates(*r);
    if (loadIndex_ >= static_cast<int>(loadMoves_.size())) {
        FinishRecordLoad(false);
        return;
    }
    const int square = loadMoves_[static_cast<size_t>(loadIndex_)];
    GameDriver::MarkPlayedCandidate(ctx_.records[static_cast<size_t>(ctx_.moves)], square);
    ctx_.game.PlayMove(square, ctx_.game.GetSideToMove());
    ++loadIndex_;
    ctx_.moves = loadIndex_;
    ctx_.turn.AppendPositionRecord();
    // The panel's slot and the chart's column follow the position before its
    // analysis arrives; the side of the slot is the record's, passes included.
    ctx_.panel.BeginMove(ctx_.moves, ctx_.game.GetSideToMove());
    if (ctx_.game.GetSideToMove() == 0) {
        FinishRecordLoad(false);
        return;
    }
    ctx_.frame.SetStatusText(u"処理中:" + Number(loadIndex_) + u"手目");
    PostRecordLoadRequest();
}

void RecordLoader::FinishRecordLoad(bool stopped) {
    if (stopped) KeepAnalysedPositions();
    ctx_.side = ctx_.game.GetSideToMove();
    ctx_.turn.ShowBoard(-1);
    if (stopped)
        ctx_.turn.ShowStopNoticeThenLeaveBusy();
    else
        ctx_.board.ShowMessage(u"", 0);
    // Every slot with the move that was played in it, the last one with its candidates.
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    ctx_.panel.ShowMove(ctx_.moves, ctx_.side);
    // A stopped load leaves no step counter behind.
    ctx_.frame.SetStatusText(stopped ? u"" : ctx_.moves > 0 ? u"棋譜入力完了" : u"盤面入力完了");
    if (!stopped) ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
    ctx_.turn.ResetClocksForNewGame();
}

void RecordLoader::KeepAnalysedPositions() {
    // Positions 0 to loadIndex - 1 hold their analysis, each with the move that
    // was played from it; the position after them was reached but not analysed.
    // The board goes back to the last analysed position and the game keeps the
    // move played from there (it can be replayed, GoToMove stops at the last
    // record). With none analysed the start position keeps one empty record (no
    // candidates, no move played) rather than leaving the panel without records:
    // the driver reads the record of the shown position without a check in every
    // step of play, navigation and marking, and an empty list would have it read
    // past its end; the panel shows the empty record as it would show no record.
    const int back = std::clamp(loadIndex_ - 1, 0, ctx_.moves);
    if (loadIndex_ == 0) {
        ctx_.records.resize(static_cast<size_t>(ctx_.moves) + 1);
        ctx_.records.back().played = kNoPlayedCandidate;
        return;
    }
    ctx_.game.GoToMove(back);
    ctx_.moves = back;
    ctx_.records.resize(static_cast<size_t>(back) + 1);
}

} // namespace gameplay
