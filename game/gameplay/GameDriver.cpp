#include "game/gameplay/GameDriver.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "game/gameplay/AnalysisRequest.h"
#include "game/gameplay/CandidateBookValues.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/SearchLog.h"
#include "shared/engine/SearchOptions.h"

namespace gameplay {

bool GameDriver::TakesKeptClick() const {
    if (ctx_.playState == PLAY_STOPPED || ctx_.playState == PLAY_BOARD_INPUT || resultPending_ || link_.Active())
        return false;
    if (net_.State() != NETPLAY_IDLE && net_.State() != NETPLAY_PLAYING) return false;
    const int side = ctx_.game.GetSideToMove();
    const CPlayer* p = side != 0 ? GetSelectedPlayer(side) : nullptr;
    return p && p->kind == PLAYER_HUMAN;
}

bool GameDriver::StandardStartPosition() const {
    const CReversiEngine& game = ctx_.game;
    BoardCells cells;
    uint8_t side = 0;
    game.GetInitialPosition(&cells, &side);
    CReversiEngine fresh;
    fresh.SetStartPosition();
    BoardCells start;
    uint8_t startSide = 0;
    fresh.GetInitialPosition(&start, &startSide);
    return cells == start && side == startSide;
}

GameDriver::GameDriver(IBoardDisplay& board, IInfoPanel& panel, IGameFrame& frame, IEngineService& engine,
                       const OptionRecord& options)
    : ctx_(*this, static_cast<ITurnSteps&>(*this), board, panel, frame, engine, options),
      timers_(ctx_.loop.CreateTimers()), posts_(ctx_.loop) {
    // The engine's threads ring the mailbox; the driver empties it on its own thread.
    mailbox_ =
        std::make_shared<ResultMailbox>([posts = posts_.Handle(), this] { posts.Post([this] { OnEngineResults(); }); });
    ctx_.engine.SetMailbox(mailbox_);
    ctx_.game.SetStartPosition();
    ctx_.records.assign(1, MoveAnalysis{});
    ctx_.game.GetCells(ctx_.records[0].cells);
    ctx_.records[0].side = COLOR_BLACK;
    ctx_.records[0].played = kNoPlayedCandidate;
    ClearSolvedPaths();
}

GameDriver::~GameDriver() {
    posts_.Close();
    trainer_.StopTrainingWorker();
    ctx_.engine.AbortAll();
    ctx_.engine.SetMailbox(nullptr);
}

void GameDriver::SetPlayers(std::vector<CPlayer*> players) {
    players_ = std::move(players);
    const int n = static_cast<int>(players_.size());
    if (blackIndex_ >= n) blackIndex_ = 0;
    if (whiteIndex_ >= n) whiteIndex_ = 0;
}

void GameDriver::SelectPlayers(int blackIndex, int whiteIndex) {
    const int n = static_cast<int>(players_.size());
    blackIndex_ = blackIndex >= 0 && blackIndex < n ? blackIndex : 0;
    whiteIndex_ = whiteIndex >= 0 && whiteIndex < n ? whiteIndex : 0;
    ctx_.board.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
}

void GameDriver::ChangeTurn() {
    SelectPlayers(whiteIndex_, blackIndex_);
    // A click kept for the coming turn was made for the sides as they were; a
    // click from now on is kept for the player who now moves next.
    keptClick_ = -1;
    if (ctx_.playState == PLAY_RUNNING) ctx_.board.SetInputEnabled(TakesKeptClick());
    if (ctx_.playState == PLAY_STOPPED || ctx_.game.GetSideToMove() == 0) return;
    SidesChanged();
}

void GameDriver::SidesChanged() {
    if (ctx_.playState == PLAY_STOPPED || ctx_.game.GetSideToMove() == 0) return;
    // Only a move still being decided changes hands. One already on its way to
    // the board (its blinking mark, its flips and sounds, the candidate search
    // before the turn) is finished first: the turn after it asks the players.
    const bool deciding = ctx_.playState == PLAY_HUMAN || ctx_.playState == PLAY_NETWORK ||
                          (ctx_.playState == PLAY_COMPUTER && !timers_->IsRunning(TIMER_BLINK) &&
                           afterComment_ != AfterComment::PlayPending);
    if (!deciding) return;
    UpdateClock();
    KillGameTimers();
    ctx_.engine.AbortAll();
    if (ctx_.viewJob == kComputerJob || ctx_.viewJob >= kCandidateRequestBase) ctx_.viewJob = 0;
    ctx_.board.HideSquareMark();
    ctx_.board.ShowHintMarks(nullptr, 0);
    PrepareMove();
}

CPlayer* GameDriver::GetSelectedPlayer(int side) const {
    if (CPlayer* p = net_.PlayerFor(side)) return p;
    if (players_.empty()) return nullptr;
    const int i = side == COLOR_BLACK ? blackIndex_ : side == COLOR_WHITE ? whiteIndex_ : 0;
    return players_[static_cast<size_t>(i)];
}

void GameDriver::OnEngineResults() {
    while (std::unique_ptr<SearchResult> r = mailbox_->Take())
        if (!shuttingDown_ && !(resultHook && resultHook(*r))) OnEngineResult(*r);
}

bool GameDriver::PostStopJob() {
    // A request made after the stop was asked for stopped the job itself and is
    // left alone.
    return posts_.Post([this, requestBefore = net_.AwaitsRequestAnswer()] {
        if (requestBefore || !net_.AwaitsRequestAnswer()) StopJob();
    });
}

void GameDriver::SetTimer(unsigned id, unsigned periodMs) {
    if (periodMs == 0) {
        // A timer armed with 0 is due at once: it runs after what is already
        // queued, unless it is killed before. The loop's timers start nothing for
        // 0, so it goes as a post; it runs once (its handler kills it anyway).
        timers_->Kill(id);
        const uint64_t serial = ++zeroTimerSerial_;
        zeroTimers_[id] = serial;
        posts_.Post([this, id, serial] {
            const auto it = zeroTimers_.find(id);
            if (it == zeroTimers_.end() || it->second != serial) return;
            zeroTimers_.erase(it);
            OnTimer(id);
        });
        return;
    }
    zeroTimers_.erase(id);
    timers_->Repeat(id, periodMs, [this, id] { OnTimer(id); });
}

bool GameDriver::KillTimer(unsigned id) {
    const bool zero = zeroTimers_.erase(id) > 0;
    return timers_->Kill(id) || zero;
}

int GameDriver::Empties() const {
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    return 64 - black - white;
}

int GameDriver::LastMoveSquare() const {
    const int n = ctx_.game.GetCurrentMoveCount();
    if (n <= 0) return -1;
    const int move = ctx_.game.GetHistory()[static_cast<size_t>(n - 1)];
    return move == kMoveListEnd || (move & 0x7F) > 63 ? -1 : move & 0x7F;
}

bool GameDriver::AnimatesMoves() const {
    return ctx_.options.visualSwitches[9] && ctx_.options.flipInterval > 0 && !link_.Active();
}

void GameDriver::ShowBoard(int playedSquare) { DrawBoard(playedSquare, playedSquare >= 0 && AnimatesMoves()); }

void GameDriver::DrawBoard(int playedSquare, bool animate) {
    BoardCells cells;
    ctx_.game.GetCells(cells);
    // Every position shows the mark of the move that led to it. The flipped discs
    // turn over step by step only when the animation timer will step them.
    ctx_.board.ShowPosition(cells, playedSquare >= 0 ? playedSquare : LastMoveSquare(), animate);
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    ctx_.board.SetMoveStatus(ctx_.moves, ctx_.game.GetSideToMove(), black, white);
}

void GameDriver::ShowWaitingSquare() {
    // The square that started the game waits for its turn through the start's
    // sound and speech, which may take several seconds: a redrawn board keeps
    // its mark, so the user does not take the click for lost and click again.
    // Playing it takes the mark away.
    if (queuedSquare_ >= 0) ctx_.board.ShowSquareMark(queuedSquare_);
}

void GameDriver::ResetClocksForNewGame() {
    clock_.Reset();
    ctx_.panel.SetClocks(0, 0);
    newGame_ = true;
}

void GameDriver::StartAutoMarks() {
    blinkCount_ = 0;
    markTimerRunning_ = true;
    SetTimer(TIMER_AUTO_MARKS, 1);
}

void GameDriver::KillGameTimers() {
    for (unsigned id = 0; id <= 9; ++id) KillTimer(id);
    markTimerRunning_ = false;
    DropThinkingSoundHold();
}

void GameDriver::SetJob(int job) { ctx_.viewJob = job; }

namespace {
// The jobs that run in busy mode; the computer's move and the hint search of the
// user's turn do not.
bool JobHoldsBusyMode(int job) {
    return job == kRecordLoadRequest || job == kLookaheadJob || job == kMoveAnalysisJob ||
           job == kPositionSearchJob || job == kCandidateAnalysisJob || job == kNetRequestJob ||
           job == kTrainingSetupJob;
}
} // namespace

bool GameDriver::ViewJobHoldsBusyMode() const { return JobHoldsBusyMode(ctx_.viewJob); }

void GameDriver::EndJob() {
    if (ctx_.viewJob == 0) return;
    ctx_.engine.AbortAll();
    if (ctx_.viewJob == kRecordLoadRequest || ctx_.viewJob == kLookaheadJob || ctx_.viewJob == kMoveAnalysisJob ||
        ctx_.viewJob == kPositionSearchJob || ctx_.viewJob == kCandidateAnalysisJob)
        ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
}

void GameDriver::ShowStopNoticeThenLeaveBusy() {
    const int notice = ctx_.options.noticeMs;
    ctx_.board.ShowMessage(u"処理を中止しました", notice);
    if (notice <= 0) {
        ctx_.frame.SetBusy(false);
        return;
    }
    // Set after the message's own timer: at the same moment the message goes first.
    timers_->Once(TIMER_STOP_NOTICE, static_cast<unsigned>(notice), [this] {
        // A job started meanwhile in busy mode keeps it; the turn that follows a
        // stopped move analysis (its hint search or the computer's move) does not.
        if (!JobHoldsBusyMode(ctx_.viewJob)) ctx_.frame.SetBusy(false);
    });
}

// ---------------------------------------------------------------- the turn loop

void GameDriver::NewGame() {
    if (ctx_.playState != PLAY_STOPPED) StopGameLocal();
    EndJob();
    series_ = {};
    if (!simulationPlayer.empty()) {
        // The simulation ends here: the logo's name takes its own colour again.
        simulationPlayer.clear();
        ctx_.panel.ResetLogoTint();
    }
    if (!onNewGameStart || !onNewGameStart(false)) SetupGame(nullptr, COLOR_BLACK);
}

void GameDriver::StartSimulationGame() {
    ctx_.panel.SetLogoTint(kLogoTintDatabaseMove);
    StartGame();
}

void GameDriver::SetupGame(const BoardCells* cells, int side) {
    // What earlier searches left in the table must not colour the new game's values.
    ctx_.engine.ReleaseLocalCache();
    if (playControl) SetEnginePlayControl(*playControl);
    if (cells)
        ctx_.game.SetPosition(*cells, side);
    else
        ctx_.game.SetStartPosition();
    ctx_.moves = 0;
    ctx_.side = ctx_.game.GetSideToMove();
    lastMover_ = 0;
    lastSquare_ = -1;
    ctx_.records.assign(1, MoveAnalysis{});
    ctx_.game.GetCells(ctx_.records[0].cells);
    ctx_.records[0].side = static_cast<uint8_t>(ctx_.side);
    ctx_.records[0].played = kNoPlayedCandidate;
    clock_.Reset();
    ctx_.panel.SetClocks(0, 0);
    newGame_ = true;
    resultPending_ = false;
    ClearSolvedPaths();
    ShowBoard(-1);
    // The record is the start alone: the earlier game's slots and chart points go.
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    ctx_.panel.BeginMove(0, ctx_.side);
    AnalyseStartPosition();
    if (ctx_.options.seriesOn) {
        const std::u16string game = ui_text::Number(series_.games + 1);
        ctx_.frame.SetStatusText(u"第" + game + u"局 (" + game + u"/" + ui_text::Number(ctx_.options.seriesGames) +
                                 u")");
    }
}

void GameDriver::AnalyseStartPosition() {
    // The list only: the chart has no point before the game's first turn.
    if (AnalyseShownPosition()) ctx_.panel.ShowRecordCandidates(ctx_.records[0]);
}

void GameDriver::AnalyseCurrentPosition() {
    if (AnalyseShownPosition()) ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
}

bool GameDriver::AnalyseShownPosition() {
    if (ctx_.side == 0) return false; // a finished game has no candidates
    // One move deep is enough to list the moves with a first value; the turn's own
    // search replaces them once the game runs.
    EngineRequest request = AnalysisRequest(ctx_.options, SEARCH_MOVE_VALUES, kCandidateRequestBase);
    request.settings[ES_MIDGAME_DEPTH] = 1;
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.side;
    request.progress = false;
    SearchResult r{};
    if (!ctx_.engine.SearchNow(request, r)) return false;
    FillCandidates(r);
    return true;
}

void GameDriver::StartGame() {
    if (ctx_.playState != PLAY_STOPPED || ctx_.viewJob == kRecordLoadRequest) return;
    // The wait cursor shows while the game works; the human's turn gives the normal one.
    ctx_.frame.SetCursorMode(true, false);
    ctx_.panel.SetThinking(true);
    // A game resumed from an earlier move continues from there.
    {
        BoardCells cells;
        uint8_t side = 0;
        ctx_.game.GetInitialPosition(&cells, &side);
        const MoveList history = ctx_.game.GetHistory();
        ctx_.game.SetPosition(cells, side);
        for (int i = 0; i < ctx_.moves; ++i) {
            const uint8_t m = history[static_cast<size_t>(i)];
            ctx_.game.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        }
        ctx_.records.resize(static_cast<size_t>(ctx_.moves) + 1);
    }
    ShowBoard(-1);
    ShowWaitingSquare();
    ctx_.playState = PLAY_RUNNING;
    ShowGameState();
    resultPending_ = false;
    awaitingRematch_ = false;
    lastMover_ = 0;
    keptClick_ = -1;
    // The start's sound and greetings are waited for: a click of the user who
    // moves first is kept for the first turn.
    ctx_.board.SetInputEnabled(TakesKeptClick());
    link_.OnGameStart();
    if (link_.Active()) {
        // The other program's game: no greetings, no start message.
    } else if (trainer_.TrainingActive()) {
        ctx_.panel.SetPlayMark(2);
    } else if (newGame_) {
        Announce(GameEvent::GameStart, 0);
        if (ctx_.options.visualSwitches[1]) {
            std::u16string text = u"対局を開始します";
            if (ctx_.options.seriesOn)
                text +=
                    u"(" + ui_text::Number(series_.games + 1) + u"/" + ui_text::Number(ctx_.options.seriesGames) + u")";
            ctx_.board.ShowMessage(text, ctx_.options.noticeMs);
        }
        SendComment(COLOR_BLACK, 0);
        SendComment(COLOR_WHITE, 0);
    } else {
        Announce(GameEvent::GameResumed, 0);
        if (ctx_.options.visualSwitches[3]) ctx_.board.ShowMessage(u"対局を再開しました", ctx_.options.noticeMs);
    }
    if (!trainer_.TrainingActive()) ctx_.panel.SetPlayMark(1);
    newGame_ = false;
    AfterSounds([this] {
        if (!CheckGameEnd() && !CheckPass()) AfterSounds([this] { PrepareMove(); });
    });
}

void GameDriver::PrepareMove() {
    ctx_.side = ctx_.game.GetSideToMove();
    // The logo is lit while a player other than the user chooses its move.
    const CPlayer* mover = GetSelectedPlayer(ctx_.side);
    ctx_.panel.SetLogoActive(mover && mover->kind != PLAYER_HUMAN);
    ctx_.playState = PLAY_RUNNING;
    // A click kept for a turn that is not the user's is dropped here.
    const bool keeps = TakesKeptClick();
    if (!keeps) keptClick_ = -1;
    ctx_.board.SetInputEnabled(keeps);
    ctx_.frame.SetCursorMode(true, false);
    ctx_.panel.BeginMove(ctx_.moves, ctx_.side);
    ShowBoard(-1);
    ShowWaitingSquare();
    firstResultOfTurn_ = true;
    marksHidden_ = false;
    afterComment_ = AfterComment::None;
    if (AnalyseShownPosition()) ctx_.panel.ShowRecordCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
    // The turn's own comments and sounds do not cut off what is still spoken.
    if (ctx_.frame.IsSpeaking()) {
        SetTimer(TIMER_SPEECH_WAIT, 1);
        return;
    }
    AfterTurnPrepared();
}

void GameDriver::AfterTurnPrepared() {
    if (ctx_.frame.IsSpeaking()) return; // the timer asks again
    KillTimer(TIMER_SPEECH_WAIT);
    const CPlayer* mover = GetSelectedPlayer(ctx_.side);
    const CPlayer* previous = GetSelectedPlayer(lastMover_);
    // A training's computer comments the trainee's move as in a game; its reply
    // from the line follows once the comment lets the turn go on.
    if (mover && mover->kind == PLAYER_COMPUTER && previous && previous->kind != PLAYER_COMPUTER && ctx_.moves > 0 &&
        lastMover_ != 0) {
        CommentHumanMove();
        if (afterComment_ != AfterComment::None) return;
    }
    RequestCandidateValues();
}

void GameDriver::CommentHumanMove() {
    // With the players' comments off there is no comment at all: none is shown,
    // and none goes to the network opponent or its watchers.
    if (!ctx_.options.visualSwitches[10]) return;
    // The human's move among the candidates of the position before it.
    const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves - 1)];
    if (a.played == kNoPlayedCandidate || a.candidateCount == 0) return;
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(ctx_.side));
    if (!computer) return;
    int best = -50000, worst = 50000;
    for (int i = 0; i < a.candidateCount; ++i) {
        best = std::max(best, a.Value(i));
        worst = std::min(worst, a.Value(i));
    }
    const int category =
        computer->ClassifyMove(a.candidateCount, a.Value(a.played), best, worst, GameOnRegisteredOpening());
    if (category < 0) return;
    // The comment comes a moment after the move; the turn goes on from it.
    afterComment_ = AfterComment::CandidateValues;
    timers_->Once(TIMER_HUMAN_COMMENT, kHumanCommentDelayMs, [this, category] {
        if (!SendComment(ctx_.side, category, static_cast<int>(AfterComment::CandidateValues))) {
            afterComment_ = AfterComment::None;
            RequestCandidateValues();
        }
    });
}

bool GameDriver::SendComment(int side, int category, int closeValue) {
    if (link_.Active()) return false;
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(side));
    if (!computer || category < 0) return false;
    const std::u16string* phrase = computer->GetRandomPhrase(category, ctx_.game.NextRandom());
    if (!phrase || phrase->empty()) return false;
    const int displayMs = ctx_.options.visualSwitches[10] ? ctx_.options.commentMs : 0;
    const bool shown = ctx_.board.ShowComment(side, *phrase, displayMs, closeValue);
    net_.SendPlayerComment(side, *phrase);
    return shown;
}

void GameDriver::OnCommentClosed(int value) {
    // A balloon of another purpose (a design test, a greeting) continues nothing.
    if (value == 0 || value != static_cast<int>(afterComment_)) return;
    const AfterComment next = afterComment_;
    afterComment_ = AfterComment::None;
    if (ctx_.playState == PLAY_STOPPED) return;
    if (next == AfterComment::CandidateValues)
        RequestCandidateValues();
    else if (next == AfterComment::PlayPending)
        PlayPendingMove();
}

bool GameDriver::HumanHintSearch() const {
    const CPlayer* p = GetSelectedPlayer(ctx_.side);
    if (!p || p->kind != PLAYER_HUMAN || ctx_.playState == PLAY_STOPPED) return false;
    // With the other program playing the human's side (Engine mode) its turns get
    // no hint search; in Assist mode only the user's own colour does: the other
    // program's turns (a human entry too) get the plain candidate search.
    return !link_.Active() || (!link_.EngineMode() && ctx_.side == link_.AssistColour());
}

void GameDriver::RequestCandidateValues() {
    EngineSettings settings;
    ResetEngineSettings(settings);
    const int empties = Empties();
    hintStageKind_ = 0;
    hintPrecision_ = 0;
    // The turn's marks come from this search: a press that hid them while the turn
    // waited (for speech to end, for a comment) does not keep them away.
    marksHidden_ = false;
    if (HumanHintSearch()) {
        settings[ES_WLD_EMPTIES] = HighByte(ctx_.options.hintWldEmpties);
        settings[ES_EXACT_EMPTIES] = HighByte(ctx_.options.hintExactEmpties);
        // A solving stage starts at 60 percent and tightens step by step; the exact
        // stage wins over the win/loss/draw one.
        if (empties <= settings[ES_WLD_EMPTIES]) hintStageKind_ = 1;
        if (empties <= settings[ES_EXACT_EMPTIES]) hintStageKind_ = 2;
        if (hintStageKind_ != 0) {
            settings[ES_SELECTIVITY] = 60;
            hintPrecision_ = 60;
        } else {
            settings[ES_MIDGAME_DEPTH] = std::min(HighByte(ctx_.options.hintDepth), 8);
        }
    } else {
        settings[ES_MIDGAME_DEPTH] = LowByte(ctx_.options.hintDepth);
        settings[ES_WLD_EMPTIES] = LowByte(ctx_.options.hintWldEmpties);
        settings[ES_EXACT_EMPTIES] = LowByte(ctx_.options.hintExactEmpties);
    }
    hintDepth_ = settings[ES_MIDGAME_DEPTH];
    PostCandidateRequest(settings);
}

void GameDriver::PostCandidateRequest(const EngineSettings& settings) {
    EngineRequest request = AnalysisRequest(ctx_.options, SEARCH_MOVE_VALUES, kCandidateRequestBase + ctx_.moves);
    request.settings = settings;
    // The turn's values show as hint marks and in the list; the searched squares
    // are not put on the board meanwhile.
    request.progress = false;
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.side;
    ctx_.engine.Post(request);
}

void GameDriver::PostHintStep(int depthDone) {
    EngineSettings next;
    ResetEngineSettings(next);
    std::u16string stage; // what the assist link's game line shows of the search
    if (hintStageKind_ == 0) {
        hintDepth_ = std::min(HighByte(ctx_.options.hintDepth), depthDone + 2);
        next[ES_MIDGAME_DEPTH] = hintDepth_;
        stage = ui_text::Number(hintDepth_) + u"手読み";
        pendingStatus_ = u"ヒント評価中 (" + stage + u")";
    } else {
        static constexpr int kSteps[][2] = {{60, 70}, {70, 80}, {80, 90}, {90, 95}, {95, 0}};
        int nextPrecision = 0;
        for (const auto& step : kSteps)
            if (step[0] == hintPrecision_) nextPrecision = step[1];
        hintPrecision_ = nextPrecision;
        next[hintStageKind_ == 1 ? ES_WLD_EMPTIES : ES_EXACT_EMPTIES] =
            HighByte(hintStageKind_ == 1 ? ctx_.options.hintWldEmpties : ctx_.options.hintExactEmpties);
        next[ES_SELECTIVITY] = hintPrecision_ == 0 ? -1 : hintPrecision_;
        const std::u16string kind = hintStageKind_ == 1 ? u"勝敗読み" : u"完全読み";
        pendingStatus_ = hintPrecision_ == 0
                             ? u"ヒント評価中 (" + kind + u")"
                             : u"ヒント評価中 (" + kind + u" " + ui_text::Number(hintPrecision_) + u"%)";
        stage = hintPrecision_ == 0 ? kind : kind + u" (" + ui_text::Number(hintPrecision_) + u"%)";
    }
    ctx_.frame.SetStatusText(pendingStatus_);
    link_.OnHintStage(stage);
    PostCandidateRequest(next);
}

void GameDriver::StoreCandidates(const SearchResult& r) {
    FillCandidates(r);
    ctx_.panel.SetCandidates(ctx_.records[static_cast<size_t>(ctx_.moves)]);
}

void GameDriver::FillCandidates(const SearchResult& r) {
    MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    a = MoveAnalysis{};
    ctx_.game.GetCells(a.cells);
    a.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
    const int n = std::clamp(r.count, 0, kMaxCandidates);
    a.candidateCount = static_cast<uint8_t>(n);
    a.played = kNoPlayedCandidate;
    for (int i = 0; i < n; ++i) {
        a.squares[i] = r.squares[i];
        a.values[i] = r.values[i];
        a.values16[i] = static_cast<int16_t>(kNoBookValue);
        a.flags[i] = static_cast<uint8_t>(r.code == SEARCHKIND_EXACT ? kCandidateExact
                                          : r.code == SEARCHKIND_WLD ? kCandidateWinLossDraw
                                                                     : std::clamp(r.depthDone, 0, 99));
        std::memcpy(a.lines[i].data(), r.lines[i], sizeof(a.lines[i]));
    }
    FillCandidateBookValues(ctx_.game, ctx_.moves, ctx_.options.hintExtendedBook != 0 ? 1 : 0, a);
}

void GameDriver::StartTurnClock() {
    clock_.StartTurn(ctx_.loop.NowMs());
    SetTimer(TIMER_CLOCK, kClockIntervalMs);
}

void GameDriver::OnCandidateValues(const SearchResult& r) {
    // An answer that comes after the game has ended opens no further turn.
    if (ctx_.playState == PLAY_STOPPED || resultPending_ || r.tag != kCandidateRequestBase + ctx_.moves) return;
    StoreCandidates(r);
    const bool humanHints = HumanHintSearch();
    bool deepening = false;
    if (humanHints && hintStageKind_ == 0)
        deepening = r.code < SEARCHKIND_FIRST_MOVE && hintDepth_ > 0 &&
                    r.depthDone < HighByte(ctx_.options.hintDepth) && r.depthDone != Empties();
    else if (humanHints)
        deepening = hintPrecision_ != 0;
    const bool firstResult = firstResultOfTurn_;
    if (firstResultOfTurn_ || !humanHints) StartTurnClock();
    firstResultOfTurn_ = false;
    // A click kept for this turn is its move: the turn is dispatched at once, with
    // no deeper hints. One that is no move here is dropped as the turn begins.
    if (deepening && keptClick_ >= 0 && !KeptClickPlayable()) keptClick_ = -1;
    if (deepening && queuedSquare_ < 0 && keptClick_ < 0) {
        SetJob(kCandidateRequestBase + ctx_.moves);
        // The move scores and the values change with every step; the other modes
        // only need the first.
        const int mode = LowByte(ctx_.options.infoShown);
        const bool everyStep = mode == 1 || mode == 2 || mode == 5;
        if ((ctx_.options.infoShown & 0x100) && !marksHidden_ && (ctx_.moves > 0 || !StandardStartPosition()) &&
            (firstResult || everyStep))
            ctx_.board.ShowHintMarks(&ctx_.records[static_cast<size_t>(ctx_.moves)], mode);
        link_.OnAnalysis(ctx_.moves, firstResult ? 0 : 1);
        // The user's turn while the hints deepen: the normal cursor, and the
        // panel's list takes a double click on a candidate.
        ctx_.playState = PLAY_HUMAN;
        ctx_.board.SetInputEnabled(true);
        ctx_.frame.SetCursorMode(false, false);
        PostHintStep(r.depthDone);
        return;
    }
    if (ctx_.viewJob >= kCandidateRequestBase) ctx_.viewJob = 0;
    pendingStatus_.clear();
    FormatGameStatus();
    link_.OnAnalysis(ctx_.moves, 0);
    DispatchTurn();
}

void GameDriver::DispatchTurn() {
    if (ctx_.playState == PLAY_STOPPED) return;
    if (queuedSquare_ >= 0) {
        const int square = queuedSquare_;
        queuedSquare_ = -1;
        // A kept square that is not a move here is forgotten and the turn goes on
        // as without it.
        if (ctx_.game.board.IsLegalMove(square, ctx_.side)) {
            UpdateClock();
            ExecuteMove(square);
            return;
        }
        ctx_.board.HideSquareMark();
    }
    const CPlayer* player = GetSelectedPlayer(ctx_.side);
    const int kind = player ? player->kind : PLAYER_HUMAN;
    const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    if (kind == PLAYER_HUMAN) {
        ctx_.playState = PLAY_HUMAN;
        ctx_.board.SetInputEnabled(true);
        ctx_.frame.SetCursorMode(false, false);
        if (link_.Active()) link_.OnHumanTurn();
        if (trainer_.TrainingActive()) {
            // The answer shows after its delay; no hints, no expected result and
            // no automatic single move while training. A click kept for the turn
            // counts as one made now: a move off the line is refused as any.
            trainer_.OnHumanTurn();
            PlayKeptClick();
            return;
        }
        if (PlayKeptClick()) return;
        if (link_.Active() || (ctx_.moves == 0 && StandardStartPosition())) return;
        if (ctx_.options.showCandidates) {
            StartAutoMarks();
        } else if ((ctx_.options.infoShown & 0x100) && !marksHidden_) {
            ctx_.board.ShowHintMarks(&a, LowByte(ctx_.options.infoShown));
        }
        if (ctx_.options.predictResult) ctx_.board.ShowMessage(FormatExpectedResult(), ctx_.options.noticeMs);
        if (!ctx_.options.showCandidates && ctx_.options.autoSingleMove && a.candidateCount == 1)
            PlayHumanMove(a.squares[0]);
    } else if (kind == PLAYER_COMPUTER) {
        keptClick_ = -1;
        ctx_.playState = PLAY_COMPUTER;
        if (trainer_.TrainingActive() && ctx_.moves < static_cast<int>(trainer_.TrainingLine().size())) {
            pendingSquare_ = trainer_.TrainingLine()[static_cast<size_t>(ctx_.moves)];
            ctx_.panel.SetLogoActive(false);
            UpdateClock();
            PlayPendingMove();
            return;
        }
        RequestComputerMove();
    } else {
        keptClick_ = -1;
        ctx_.playState = PLAY_NETWORK;
        net_.OnNetworkTurn();
    }
}

void GameDriver::RequestComputerMove() {
    auto* player = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(ctx_.side));
    EngineRequest request;
    // The game's own kind: the search master plays it as a best-move search that
    // may vary the book moves as the play control allows, counting the variations
    // of this game (the count starts again with each game set up).
    request.kind = SEARCH_PLAY_MOVE;
    request.id = kComputerMoveRequest;
    if (player) {
        const int level = std::clamp(player->level, 0, kPlayerLevels - 1);
        for (int i = 0; i < ES_COUNT; ++i) request.settings[i] = player->levelSettings[level][i];
        request.profileIndex = player->evalData;
        request.bookIndex = player->bookData;
        // Near the end the midgame search reads on to the last move.
        if (Empties() - request.settings[ES_MIDGAME_DEPTH] <= GetSearchOptions().deepSearchMargin)
            request.settings[ES_MIDGAME_DEPTH] = 64;
    }
    if (ctx_.options.limitComputerTime) {
        const int used = clock_.UsedMs(ctx_.side);
        const int remaining = ctx_.options.computerMinutes * 60000 - used;
        const int m = std::max(1, (60 - ctx_.moves) / 2);
        if (ctx_.options.limitComputerTime == 0x1234) {
            // The remaining time decides how deep the rest of the game is read: to
            // the end exactly, to win/loss/draw, or by depth within the budget.
            const int k = remaining >= 1800000  ? 19
                          : remaining >= 900000 ? 18
                          : remaining >= 600000 ? 17
                          : remaining >= 300000 ? 16
                          : remaining >= 180000 ? 15
                          : remaining >= 120000 ? 14
                          : remaining >= 60000  ? 13
                                                : 12;
            const int stage = m <= k - 1 ? ES_EXACT_EMPTIES : m == k ? ES_WLD_EMPTIES : ES_MIDGAME_DEPTH;
            request.settings[stage] = 60;
        }
        int budget;
        if (remaining < 5000)
            budget = remaining / std::max(1, 60 - ctx_.moves) / 2;
        else if (ctx_.options.limitComputerTime == 0x1234)
            budget = m > 10 ? (remaining - 15000) / (m - 10) : (remaining - 5000) / 2;
        else
            budget = m > 10 ? (remaining - 10000) / (m - 10) : remaining / 2;
        request.timeLimitMs = std::max(1, budget * 90 / 100);
    }
    ctx_.game.GetCells(request.cells);
    request.side = ctx_.side;
    // The game's start and moves go along: the engine plays the named openings only
    // in a game it knows began from the standard start.
    request.withGame = true;
    ctx_.game.GetMoveHistory(request.game);
    // Its progress goes to the search log only (the view shows none of it).
    request.progress = ctx_.engine.SearchLogOn();
    clock_.StartThinking(ctx_.loop.NowMs());
    SetJob(kComputerJob);
    searchHurried_ = false;
    // The note of a line played on belongs to the move it played.
    if (!pathStatus_.empty()) {
        pathStatus_.clear();
        ctx_.frame.SetStatusText(u"");
    }
    if (TrySimulationMove()) return;
    // A line the computer has solved before is played on without a new search.
    if (request.settings[ES_RANDOM_PERCENT] == 0 && request.settings[ES_MARGIN_ENDGAME] == 64) {
        const int empties = Empties();
        if (request.settings[ES_EXACT_EMPTIES] >= empties && ReuseSolvedPath(exactPath_, SEARCHKIND_EXACT)) return;
        if (request.settings[ES_WLD_EMPTIES] >= empties && ReuseSolvedPath(wldPath_, SEARCHKIND_WLD)) return;
    }
    ctx_.engine.Post(request);
}

void GameDriver::OnEngineResult(const SearchResult& r) {
    // Progress records of the analysis requests are not their answers.
    const bool answer = r.kind != SEARCHRESULT_PROGRESS;
    if (answer && ctx_.viewJob == kLookaheadJob && r.tag == kLookaheadRequest) {
        analysis_.OnLookaheadDone(r.kind < 0 ? nullptr : &r);
        if (r.kind < 0) ctx_.frame.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (answer && ctx_.viewJob == kCandidateAnalysisJob && r.tag == kCandidateAnalysisRequest) {
        analysis_.OnCandidateAnalysisDone(r.kind < 0 ? nullptr : &r);
        if (r.kind < 0) ctx_.frame.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (answer && ctx_.viewJob == kPositionSearchJob && r.tag == kPositionSearchRequest) {
        analysis_.OnPositionSearchDone(r.kind < 0 ? nullptr : &r);
        if (r.kind < 0) ctx_.frame.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (answer && ctx_.viewJob == kMoveAnalysisJob && r.tag >= kMoveAnalysisRequestBase) {
        analysis_.OnMoveAnalysisResult(r);
        return;
    }
    // Asked to answer at once, the computer's search may answer with no move, a
    // list of values or a refusal: the computer plays a move all the same.
    if (answer && searchHurried_ && r.tag == kComputerMoveRequest && ctx_.viewJob == kComputerJob) {
        OnComputerMove(r);
        return;
    }
    if (r.kind == SEARCHRESULT_REFUSED) {
        // A refused request of a job stops that job as its stop command does (a
        // record load keeps what it has analysed, a hint search clears its status).
        if (r.tag == kComputerMoveRequest)
            StopGameLocal();
        else if (ctx_.viewJob != 0)
            StopRunningJob();
        ctx_.frame.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (r.kind == SEARCH_BEST_MOVE && r.tag == kComputerMoveRequest)
        OnComputerMove(r);
    else if (r.kind == SEARCH_MOVE_VALUES && r.tag == kRecordLoadRequest)
        recordLoader_.OnRecordLoadStep(&r);
    else if (r.kind == SEARCH_MOVE_VALUES)
        OnCandidateValues(r);
}

void GameDriver::OnComputerMove(const SearchResult& r) {
    if (ctx_.playState != PLAY_COMPUTER || ctx_.viewJob != kComputerJob) return;
    ctx_.viewJob = 0;
    const bool hurried = searchHurried_;
    searchHurried_ = false;
    const int square = r.kind >= 0 && r.count > 0 ? r.squares[0] : -1;
    // The engine's word is checked like any other source of moves.
    if (square < 0 || square > 63 || !ctx_.game.board.IsLegalMove(square, ctx_.side)) {
        // Stopped before it had a move: the turn's own values choose one.
        if (hurried && PlayFallbackMove()) return;
        StopGameLocal();
        ctx_.frame.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    // A search cut short has solved nothing, whatever its code says.
    if (!hurried && r.code == SEARCHKIND_EXACT) RememberSolvedPath(exactPath_, r);
    if (!hurried && r.code == SEARCHKIND_WLD) {
        RememberSolvedPath(wldPath_, r);
        if (r.values[0] == 0) exactPath_ = wldPath_;
    }
    pendingSquare_ = square;
    pendingValue_ = r.values[0];
    pendingCode_ = r.code;
    ShowComputerMoveAfterWait();
}

bool GameDriver::PlayFallbackMove() {
    const int square = FallbackComputerMove();
    if (square < 0) return false;
    const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    pendingSquare_ = square;
    pendingValue_ = 0;
    for (int i = 0; i < a.candidateCount; ++i)
        if (a.squares[i] == square) pendingValue_ = a.Value(i);
    pendingCode_ = 0;
    ShowComputerMoveAfterWait();
    return true;
}

void GameDriver::ShowComputerMoveAfterWait() {
    const auto* player = dynamic_cast<const CPlayerComp*>(GetSelectedPlayer(ctx_.side));
    const int64_t minimum = player ? player->forcedWait : 0;
    const int64_t waited = clock_.ThinkingMs(ctx_.loop.NowMs());
    // Once the least time has passed the display is armed with 0: due at once.
    SetTimer(TIMER_SHOW_RESULT, static_cast<unsigned>(std::max<int64_t>(0, minimum - waited)));
}

void GameDriver::ShowAnsweredMove() {
    KillTimer(TIMER_CLOCK);
    UpdateClock();
    // A thinking-time sound that the turn's last tick makes is heard out too.
    AfterThinkingSound([this] {
        if (ctx_.playState != PLAY_COMPUTER) return;
        link_.OnEngineMove(pendingSquare_, pendingValue_, pendingCode_, ctx_.side);
        ShowMoveResult();
    });
}

int GameDriver::FallbackComputerMove() const {
    const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
    int square = -1, best = 0;
    for (int i = 0; i < a.candidateCount; ++i) {
        if (!ctx_.game.board.IsLegalMove(a.squares[i], ctx_.side)) continue;
        if (square < 0 || a.Value(i) > best) square = a.squares[i], best = a.Value(i);
    }
    for (int q = 0; q < 64 && square < 0; ++q)
        if (ctx_.game.board.IsLegalMove(q, ctx_.side)) square = q;
    return square;
}

bool GameDriver::MoveNow() {
    if (ctx_.playState != PLAY_COMPUTER || ctx_.viewJob != kComputerJob) return false;
    const int square = FallbackComputerMove();
    if (square < 0) return false;
    ctx_.engine.AbortAll();
    ctx_.viewJob = 0;
    searchHurried_ = false;
    KillTimer(TIMER_SHOW_RESULT);
    pendingSquare_ = square;
    // A thinking-time sound that holds the turn is heard out first, and so is one
    // that the turn's last tick makes.
    AfterThinkingSound([this] {
        KillTimer(TIMER_CLOCK);
        UpdateClock();
        AfterThinkingSound([this] {
            ctx_.panel.SetLogoActive(false);
            PlayPendingMove();
        });
    });
    return true;
}

void GameDriver::ClearSolvedPaths() {
    std::memset(exactPath_.squares, kMoveListEnd, sizeof exactPath_.squares);
    std::memset(wldPath_.squares, kMoveListEnd, sizeof wldPath_.squares);
    exactPath_.value = wldPath_.value = 0;
    pathStatus_.clear();
}

void GameDriver::RememberSolvedPath(SolvedPath& path, const SearchResult& r) {
    if (r.count <= 0 || r.lines[0][0] > 63) return;
    std::memset(path.squares, kMoveListEnd, sizeof path.squares);
    const MoveList& history = ctx_.game.GetHistory();
    int n = 0;
    for (; n < ctx_.moves; ++n) path.squares[n] = history[static_cast<size_t>(n)] & 0x7F;
    for (int i = 0; i < 64 && n < 64 && r.lines[0][i] <= 63; ++i) path.squares[n++] = r.lines[0][i];
    const int value = ctx_.side == COLOR_BLACK ? r.values[0] : -r.values[0];
    path.value = static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

bool GameDriver::ReuseSolvedPath(const SolvedPath& path, int code) {
    if (ctx_.moves >= 64 || path.squares[0] == kMoveListEnd) return false;
    const MoveList& history = ctx_.game.GetHistory();
    for (int i = 0; i < ctx_.moves; ++i)
        if (path.squares[i] != (history[static_cast<size_t>(i)] & 0x7F)) return false;
    const int square = path.squares[ctx_.moves];
    if (square > 63 || !ctx_.game.board.IsLegalMove(square, ctx_.side)) return false;
    SearchResult r{};
    r.kind = SEARCH_BEST_MOVE;
    r.tag = kComputerMoveRequest;
    r.code = code;
    r.count = 1;
    r.squares[0] = static_cast<uint8_t>(square);
    r.values[0] = ctx_.side == COLOR_BLACK ? path.value : -path.value;
    std::memset(r.lines[0], kMoveListEnd, sizeof r.lines[0]);
    for (int i = ctx_.moves, k = 0; i < 64 && path.squares[i] != kMoveListEnd; ++i, ++k)
        r.lines[0][k] = path.squares[i];
    mailbox_->Put(r);
    if (ctx_.engine.SearchLogOn()) {
        // The log tells why no search ran for this move.
        std::u16string line;
        FormatMoveList(r.lines[0], line);
        const int32_t value = r.values[0];
        if (code == SEARCHKIND_EXACT)
            pathStatus_ = u" ExactPath " + std::u16string(FormatDiscCount(value / 500)) + u" " + line;
        else
            pathStatus_ = std::u16string(value > 0   ? u" WldPath Win "
                                         : value < 0 ? u" WldPath Loss "
                                                     : u" WldPath Draw ") +
                          line;
        FormatGameStatus();
    }
    return true;
}

void GameDriver::ShowMoveResult() {
    ctx_.panel.SetLogoActive(false);
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(ctx_.side));
    if (computer && ctx_.moves > 0) {
        int code = pendingCode_;
        const int level = std::clamp(computer->level, 0, kPlayerLevels - 1);
        const int32_t* settings = computer->levelSettings[level];
        // A depth result of a level that plays with noise or margins says nothing
        // about whether the game is decided; the level's own solving depths do.
        if (code < SEARCHKIND_FIRST_MOVE && (settings[ES_RANDOM_PERCENT] != 0 || settings[ES_MARGIN_OPENING] != 64 ||
                                             settings[ES_MARGIN_ENDGAME] != 64)) {
            const int empties = Empties();
            if (settings[ES_EXACT_EMPTIES] >= empties)
                code = SEARCHKIND_EXACT;
            else if (settings[ES_WLD_EMPTIES] >= empties)
                code = SEARCHKIND_WLD;
        }
        // A move along a registered opening is commented as a book move.
        if (ContinuesRegisteredOpening(pendingSquare_)) code = SEARCHKIND_OPENING;
        if (SendComment(ctx_.side, computer->ChoosePhraseCategory(pendingValue_, code),
                        static_cast<int>(AfterComment::PlayPending))) {
            afterComment_ = AfterComment::PlayPending;
            return;
        }
    }
    PlayPendingMove();
}

void GameDriver::HideMarksForUser() {
    KillTimer(TIMER_AUTO_MARKS);
    KillTimer(TIMER_TRAINING_BLINK);
    markTimerRunning_ = false;
    marksHidden_ = true;
}

void GameDriver::OnBoardClick(int square) {
    if (square < 0 || square > 63) return;
    const int side = ctx_.game.GetSideToMove();
    const bool legal = side != 0 && ctx_.game.board.IsLegalMove(square, side);
    if (!legal) {
        ctx_.board.HideSquareMark();
        marksHidden_ = true;
        return;
    }
    if (ctx_.playState == PLAY_HUMAN) {
        PlayHumanMove(square);
    } else if (ctx_.playState == PLAY_RUNNING && TakesKeptClick()) {
        // The game waits before the user's turn: the move waits for the turn. The
        // first click counts; the turn it is played in makes the later ones land
        // in a position they were not made for.
        if (keptClick_ < 0) keptClick_ = square;
    } else if (ctx_.playState == PLAY_STOPPED && ctx_.viewJob == 0) {
        const std::u16string question =
            newGame_ ? u"指定着手で対局を開始しますか？" : u"指定着手で対局を再開しますか？";
        BoxStyle overBoard;
        overBoard.overBoard = true;
        if (ctx_.frame.AskYesNo(u"", question, overBoard) == BoxAnswer::Yes) {
            queuedSquare_ = square;
            StartGame();
        }
    }
}

bool GameDriver::KeptClickPlayable() const {
    if (keptClick_ < 0) return false;
    const int side = ctx_.game.GetSideToMove();
    const CPlayer* p = side != 0 ? GetSelectedPlayer(side) : nullptr;
    return p && p->kind == PLAYER_HUMAN && ctx_.game.board.IsLegalMove(keptClick_, side);
}

bool GameDriver::PlayKeptClick() {
    const bool playable = KeptClickPlayable();
    const int square = std::exchange(keptClick_, -1);
    if (!playable) return false;
    const int before = ctx_.moves;
    PlayHumanMove(square);
    return ctx_.moves != before || ThinkingSoundHolds();
}

void GameDriver::PlayHumanMove(int square) {
    // While a thinking-time sound holds the turn the click is kept for its end;
    // the first one counts.
    if (ThinkingSoundHolds()) {
        if (keptClick_ < 0) keptClick_ = square;
        return;
    }
    if (ctx_.viewJob >= kCandidateRequestBase) {
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
    }
    KillTimer(TIMER_CLOCK);
    UpdateClock();
    // One that the turn's last tick makes is heard out before the move.
    AfterThinkingSound([this, square] { ExecuteMove(square); });
}

void GameDriver::PlayTurnMove(int square) {
    // The other program's move ends the hint search of the turn as a click does.
    if (ctx_.viewJob >= kCandidateRequestBase) {
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
    }
    KillTimer(TIMER_CLOCK);
    UpdateClock();
    ExecuteMove(square);
}

void GameDriver::ChargeNetworkMove() {
    ctx_.panel.SetLogoActive(false);
    KillTimer(TIMER_CLOCK);
    UpdateClock();
}

void GameDriver::PlayNetworkMove(int square) {
    pendingSquare_ = square;
    // No further move of the opponent is taken while this one waits or blinks.
    ctx_.playState = PLAY_RUNNING;
    // A thinking-time sound that holds the turn is heard out first, and so is one
    // that the turn's last tick makes.
    AfterThinkingSound([this] {
        ChargeNetworkMove();
        AfterThinkingSound([this] { PlayPendingMove(); });
    });
}

void GameDriver::PlayWatchedMove(int square, bool animate) {
    ChargeNetworkMove();
    ExecuteMove(square, animate);
}

void GameDriver::PlayPendingMove() {
    if (ctx_.options.visualSwitches[9] && ctx_.options.blinkInterval > 0) {
        ctx_.board.ShowSquareMark(pendingSquare_);
        blinkCount_ = 0;
        SetTimer(TIMER_BLINK, static_cast<unsigned>(ctx_.options.blinkInterval));
    } else {
        ExecuteMove(pendingSquare_);
    }
}

bool GameDriver::RateMove(const MoveAnalysis& a, int square, int minimumSpreadDiscs, int* percent) {
    int highest = -50000, lowest = 50000, value = 0;
    for (int i = 0; i < a.candidateCount; ++i) {
        const int v = a.Value(i);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
        if (a.squares[i] == square) value = v;
    }
    if (highest - lowest < minimumSpreadDiscs * 500) return false;
    *percent = highest == lowest
                   ? 100
                   : static_cast<int>((1.0 - static_cast<double>(highest - value) / (highest - lowest)) * 100.0);
    return true;
}

void GameDriver::ExecuteMove(int square, bool animate) {
    ctx_.board.HideSquareMark();
    // Neither a stopped game nor one that has ended takes a move.
    if (ctx_.playState == PLAY_STOPPED || resultPending_) return;
    const int side = ctx_.game.GetSideToMove();
    if (side == 0 || !ctx_.game.board.IsLegalMove(square, side)) return;
    if (trainer_.TrainingActive() && !trainer_.CheckTrainingMove(square)) return;
    ctx_.playState = PLAY_RUNNING;
    ctx_.board.SetInputEnabled(false);
    ctx_.frame.SetCursorMode(true, false);
    KillGameTimers();

    lastMover_ = side;
    lastSquare_ = square;
    MoveAnalysis& before = ctx_.records[static_cast<size_t>(ctx_.moves)];
    MarkPlayedCandidate(before, square);
    ctx_.panel.MovePlayed(ctx_.moves, before);
    const MoveAnalysis rated = before;

    ctx_.game.PlayMove(square, side);
    // The move is on the board: from now on a click of the user who moves next is
    // kept for that turn; one kept before belonged to the turn played now.
    keptClick_ = -1;
    ctx_.board.SetInputEnabled(TakesKeptClick());
    net_.OnMovePlayed(square, side);
    link_.OnMovePlayed(square, side);
    Announce(GameEvent::MovePlayed, side);
    const CPlayer* mover = GetSelectedPlayer(side);
    int percent = 0;
    if (mover && mover->kind == PLAYER_HUMAN && !trainer_.TrainingActive() &&
        RateMove(rated, square, ctx_.options.cheerSpread, &percent)) {
        if (percent >= ctx_.options.cheerAtLeast)
            Announce(GameEvent::GoodMove, percent);
        else if (percent <= ctx_.options.sighAtMost)
            Announce(GameEvent::BadMove, percent);
    }
    // The move is spoken after its sounds; the next turn waits for the speech.
    ctx_.frame.RaiseEvent(GameEvent::MoveSpeech, side, {});
    ++ctx_.moves;
    AppendPositionRecord();

    const bool animated = animate && AnimatesMoves();
    DrawBoard(square, animated);
    if (animated)
        SetTimer(TIMER_ANIMATION, static_cast<unsigned>(ctx_.options.flipInterval));
    else
        NextStep();
}

void GameDriver::MarkPlayedCandidate(MoveAnalysis& a, int square) {
    int played = -1;
    for (int i = 0; i < a.candidateCount; ++i)
        if (a.squares[i] == square) played = i;
    // Every record names its move, so the game file can replay it.
    if (played < 0 && a.candidateCount < kMaxCandidates) {
        played = a.candidateCount++;
        a.squares[played] = static_cast<uint8_t>(square);
        a.values[played] = 0;
        a.values16[played] = static_cast<int16_t>(kNoBookValue);
        std::memset(a.lines[played].data(), kMoveListEnd, sizeof(MoveList));
    }
    a.played = static_cast<uint8_t>(played < 0 ? kNoPlayedCandidate : played);
}

void GameDriver::AppendPositionRecord() {
    ctx_.records.resize(static_cast<size_t>(ctx_.moves) + 1);
    MoveAnalysis& next = ctx_.records[static_cast<size_t>(ctx_.moves)];
    next = MoveAnalysis{};
    ctx_.game.GetCells(next.cells);
    next.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
    next.played = kNoPlayedCandidate;
}

void GameDriver::NextStep() {
    if (ctx_.playState == PLAY_STOPPED) return;
    KillTimer(TIMER_ANIMATION);
    // The flips are shown while the move's sounds play; the pass check and the
    // next turn wait for them.
    AfterSounds([this] {
        // The opponent's program gets the move once it has been shown and heard here.
        net_.OnMoveShown(lastSquare_, lastMover_);
        if (!CheckPass() && !CheckGameEnd()) AfterSounds([this] { PrepareMove(); });
    });
}

bool GameDriver::CheckPass() {
    const int side = ctx_.game.GetSideToMove();
    if (side == 0 || side != lastMover_) return false;
    const int passing = OpponentColour(lastMover_);
    Announce(GameEvent::Pass, passing);
    // The link performs the pass in the other program and continues the game.
    if (link_.OnPass()) return true;
    if (ctx_.options.visualSwitches[4])
        ctx_.board.ShowMessage(std::u16string(passing == COLOR_BLACK ? u"先手" : u"後手") + u"はパスです",
                               ctx_.options.noticeMs);
    return false;
}

bool GameDriver::CheckGameEnd() {
    if (trainer_.TrainingActive()) return trainer_.CheckTrainingEnd();
    if (ctx_.game.GetSideToMove() != 0) return false;
    ctx_.side = 0;
    ctx_.panel.BeginMove(ctx_.moves, 0);
    MoveAnalysis& last = ctx_.records[static_cast<size_t>(ctx_.moves)];
    ctx_.game.GetCells(last.cells);
    last.side = 0;
    last.candidateCount = 0;
    last.played = kNoPlayedCandidate;
    ShowBoard(-1);
    if (link_.OnGameOver()) {
        // The link records the game once the other program has ended it too.
        StopGameLocal();
        return true;
    }
    EndGame(END_BOARD);
    return true;
}

void GameDriver::StopGame() {
    net_.OnLocalStop();
    StopGameLocal();
}

void GameDriver::LeaveEndedGame() {
    if (ctx_.playState == PLAY_STOPPED) return;
    if (!awaitingRematch_) {
        StopGameLocal();
        return;
    }
    DropSoundWait();
    awaitingRematch_ = false;
    resultPending_ = false;
    queuedSquare_ = -1;
    keptClick_ = -1;
    ctx_.playState = PLAY_STOPPED;
    ShowGameState();
}

int GameDriver::BoardGameState() const {
    if (ctx_.playState == PLAY_STOPPED || ctx_.playState == PLAY_BOARD_INPUT) return 0;
    return trainer_.TrainingActive() ? 2 : 1;
}

void GameDriver::ShowGameState() { ctx_.board.SetGameState(BoardGameState()); }

void GameDriver::StopGameLocal() {
    DropSoundWait();
    // An ended network game that waited for its rematch has no search of its own
    // left; what runs now (the book learning of it) goes on.
    const bool ended = std::exchange(awaitingRematch_, false);
    if (ended) resultPending_ = true;
    if (ctx_.viewJob != 0) EndJob();
    pendingStatus_.clear();
    queuedSquare_ = -1;
    keptClick_ = -1;
    if (ctx_.playState == PLAY_STOPPED) {
        resultPending_ = false;
        ctx_.frame.SetCursorMode(false, false);
        return;
    }
    if (ctx_.playState == PLAY_BOARD_INPUT) {
        // The edited board becomes the game, black to move when black can.
        EndBoardInput(COLOR_BLACK);
        return;
    }
    KillGameTimers();
    if (!ended) ctx_.engine.AbortAll();
    ClearSolvedPaths();
    GoToMove(ctx_.moves);
    ctx_.board.HideSquareMark();
    ctx_.panel.SetThinking(false);
    ctx_.playState = PLAY_STOPPED;
    ctx_.board.SetInputEnabled(true);
    if (trainer_.TrainingActive()) {
        trainer_.EndTraining();
        // The training's status line goes with it.
        FormatGameStatus();
    } else {
        // Nothing of the game follows to wait for this sound.
        ctx_.frame.RaiseEvent(GameEvent::GameStopped, 0, {});
        if (ctx_.options.visualSwitches[2] && !link_.Active()) {
            // The players' balloons and speaking faces go before the notice.
            ctx_.board.ClearIndicators();
            if (ctx_.game.GetSideToMove() != 0 && !resultPending_)
                ctx_.board.ShowMessage(u"対局を中断しました", ctx_.options.noticeMs);
        }
    }
    resultPending_ = false;
    ShowGameState();
    ctx_.panel.SetPlayMark(0);
    ctx_.frame.SetCursorMode(false, false);
}

void GameDriver::Resign() {
    if (ctx_.playState == PLAY_STOPPED || ctx_.game.GetSideToMove() == 0 || resultPending_ || awaitingRematch_)
        return;
    ctx_.engine.AbortAll();
    ctx_.viewJob = 0;
    // In a network game the local side gives up, whoever is to move.
    const int loser = net_.GameWithOpponent() ? net_.LocalColour() : 0;
    net_.OnLocalResign();
    EndGame(END_RESIGN, loser);
}

void GameDriver::GoToMove(int n) {
    // Only analysed positions are shown: a stopped record load keeps the move
    // played from its last analysed position without a record after it.
    int last = ctx_.game.GetRecordedMoveCount();
    if (!ctx_.records.empty()) last = std::min(last, static_cast<int>(ctx_.records.size()) - 1);
    n = std::clamp(n, 0, last);
    ctx_.game.GoToMove(n);
    ctx_.moves = n;
    // The hint search's stage belongs to the position left.
    pendingStatus_.clear();
    ctx_.side = ctx_.game.GetSideToMove();
    ShowBoard(-1);
    ctx_.panel.ShowMove(ctx_.moves, ctx_.side);
    // The redrawn board gets the hint marks of the shown position back.
    if ((ctx_.options.infoShown & 0x100) && static_cast<size_t>(n) < ctx_.records.size())
        ctx_.board.ShowHintMarks(&ctx_.records[static_cast<size_t>(n)], LowByte(ctx_.options.infoShown));
}

void GameDriver::TakeBack() {
    if (ctx_.moves == 0 || ctx_.viewJob == kRecordLoadRequest) return;
    // In a network game the opponent is asked; the take-back follows its answer.
    if (net_.State() == NETPLAY_PLAYING) {
        net_.RequestUndo();
        return;
    }
    // While a question to the opponent waits for its answer (a take-back or a
    // turn change asked before), and while a game is watched, the game is not
    // this board's alone: a take-back here would put the boards out of step.
    if (net_.State() != NETPLAY_IDLE) return;
    int wanted = ctx_.game.GetSideToMove();
    if (wanted == 0) {
        // After the game: back to the last turn of a human, else of the last mover.
        const CPlayer* black = GetSelectedPlayer(COLOR_BLACK);
        wanted = black && black->kind == PLAYER_HUMAN                                                     ? COLOR_BLACK
                 : GetSelectedPlayer(COLOR_WHITE) && GetSelectedPlayer(COLOR_WHITE)->kind == PLAYER_HUMAN ? COLOR_WHITE
                                                                                                          : lastMover_;
    }
    TakeBackTo(wanted);
}

void GameDriver::TakeBackTo(int wanted) {
    // An ended game waits for its question or its rematch, not for moves.
    if (ctx_.moves == 0 || ctx_.viewJob == kRecordLoadRequest || awaitingRematch_ || resultPending_) return;
    const bool running = ctx_.playState != PLAY_STOPPED;
    // A click kept for the turn taken back is not played in the position before it.
    if (running) queuedSquare_ = keptClick_ = -1;
    if (running) {
        DropSoundWait();
        KillGameTimers();
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
    }
    int target = 0;
    for (int k = ctx_.moves - 1; k >= 0; --k) {
        ctx_.game.GoToMove(k);
        if (ctx_.game.GetSideToMove() == wanted) {
            target = k;
            break;
        }
    }
    GoToMove(target);
    lastMover_ = 0;
    if (running) PrepareMove();
}

// ---------------------------------------------------------------- waiting for sounds

void GameDriver::Announce(GameEvent event, int value) {
    const uint64_t serial = soundWaitSerial_;
    const EventSoundWait wait = ctx_.frame.RaiseEvent(event, value, [posts = posts_.Handle(), this, serial] {
        posts.Post([this, serial] { OnAwaitedSoundEnded(serial); });
    });
    if (wait.untilEnd)
        ++soundsAwaited_;
    else if (wait.pauseMs > 0)
        soundPauseUntilMs_ = std::max(soundPauseUntilMs_, ctx_.loop.NowMs() + static_cast<uint64_t>(wait.pauseMs));
}

void GameDriver::AfterSounds(std::function<void()> step) {
    afterSounds_ = std::move(step);
    ResumeAfterSounds();
}

void GameDriver::ResumeAfterSounds() {
    if (!afterSounds_ || soundsAwaited_ > 0) return;
    const uint64_t now = ctx_.loop.NowMs();
    if (now < soundPauseUntilMs_) {
        timers_->Once(TIMER_SOUND_PAUSE, static_cast<unsigned>(soundPauseUntilMs_ - now),
                      [this] { ResumeAfterSounds(); });
        return;
    }
    // The step may wait for sounds of its own.
    std::function<void()> step = std::move(afterSounds_);
    afterSounds_ = nullptr;
    step();
}

void GameDriver::OnAwaitedSoundEnded(uint64_t serial) {
    if (serial != soundWaitSerial_ || soundsAwaited_ == 0) return;
    --soundsAwaited_;
    ResumeAfterSounds();
}

void GameDriver::DropSoundWait() {
    // Nothing of the game's end is waited for any more.
    net_.HoldEvents(false);
    ++soundWaitSerial_;
    soundsAwaited_ = 0;
    soundPauseUntilMs_ = 0;
    afterSounds_ = nullptr;
    timers_->Kill(TIMER_SOUND_PAUSE);
}

// ---------------------------------------------------------------- clock and timers

void GameDriver::UpdateClock() {
    // The clocks of an ended game stand until the next game.
    if (resultPending_) return;
    // The game's side to move pays, whatever position is on show.
    const int side = ctx_.game.GetSideToMove();
    clock_.Charge(side, ctx_.loop.NowMs());
    ctx_.panel.SetClocks(clock_.BlackMs() / 1000, clock_.WhiteMs() / 1000);
    link_.OnClockTick(clock_.TurnMs());
    if (side == 0 || ctx_.playState == PLAY_STOPPED) return;

    const CPlayer* player = GetSelectedPlayer(side);
    // Training and a game on another program's board are not played against the
    // clock: neither ends on the time limit.
    const bool timed = !trainer_.TrainingActive() && !link_.Active();
    int limitMinutes = 0;
    if (net_.State() != NETPLAY_IDLE) {
        // A network game has the agreed limit for the local user; the opponent's
        // program watches its own clock.
        if (player && player->kind == PLAYER_HUMAN) limitMinutes = net_.TimeLimitMinutes();
    } else if (player && player->kind == PLAYER_HUMAN && ctx_.options.limitHumanTime)
        limitMinutes = ctx_.options.humanMinutes;
    else if (player && player->kind == PLAYER_COMPUTER && ctx_.options.limitComputerTime)
        limitMinutes = ctx_.options.computerMinutes;
    const int used = clock_.UsedMs(side);
    if (timed && limitMinutes > 0 && used / 60000 >= limitMinutes) {
        ctx_.engine.AbortAll();
        ctx_.viewJob = 0;
        ctx_.board.SetInputEnabled(false);
        // Until the game is settled the board and the panel's list say that they
        // take nothing; the player areas keep the normal cursor for their menus.
        ctx_.frame.SetCursorMode(true, true);
        net_.OnLocalTimeOut();
        EndGame(END_TIME);
        return;
    }
    // Announcements: a late tick makes the one that is due now rather than none;
    // an interval of 0 announces nothing.
    const int interval = ctx_.options.turnTimeInterval;
    if (ctx_.options.voiceEvents[6] && clock_.AnnouncementDue(ctx_.options.turnTimeFirst, interval)) {
        const int t = (interval * 500 + clock_.TurnMs()) / 1000;
        ctx_.frame.RaiseEvent(GameEvent::TimeAnnouncement, t - t % interval, {});
    }
    // The thinking-time sound: the computer's own settings for every player that
    // is not the human. One that holds the turn is heard out before the next one
    // (a tick that comes due meanwhile sounds once it is over).
    const bool human = player && player->kind == PLAYER_HUMAN;
    const bool soundOn = human ? ctx_.options.soundEvents[7] : ctx_.options.soundEvents[6];
    if (soundOn && !ThinkingSoundHolds() &&
        clock_.SoundDue(human ? ctx_.options.waitCountFirst : ctx_.options.thinkCountFirst,
                        human ? ctx_.options.waitCountInterval : ctx_.options.thinkCountInterval))
        RaiseThinkingSound(human ? PLAYER_HUMAN : PLAYER_COMPUTER);
}

// ---------------------------------------------------------------- the thinking-time sound's hold

void GameDriver::RaiseThinkingSound(int kind) {
    const uint64_t serial = ++thinkingSoundSerial_;
    const EventSoundWait wait =
        ctx_.frame.RaiseEvent(GameEvent::ThinkingSound, kind, [posts = posts_.Handle(), this, serial] {
            posts.Post([this, serial] { OnThinkingSoundOver(serial); });
        });
    thinkingSoundAwaited_ = wait.untilEnd;
    if (wait.untilEnd || wait.pauseMs <= 0) return;
    // The pause runs from the sound's start.
    thinkingPauseUntilMs_ = ctx_.loop.NowMs() + static_cast<uint64_t>(wait.pauseMs);
    timers_->Once(TIMER_THINKING_PAUSE, static_cast<unsigned>(wait.pauseMs),
                  [this, serial] { OnThinkingSoundOver(serial); });
}

bool GameDriver::ThinkingSoundHolds() const {
    return thinkingSoundAwaited_ || ctx_.loop.NowMs() < thinkingPauseUntilMs_;
}

void GameDriver::AfterThinkingSound(std::function<void()> step) {
    if (ThinkingSoundHolds())
        afterThinkingSound_ = std::move(step);
    else
        step();
}

void GameDriver::OnThinkingSoundOver(uint64_t serial) {
    if (serial != thinkingSoundSerial_) return;
    thinkingSoundAwaited_ = false;
    const uint64_t now = ctx_.loop.NowMs();
    if (now < thinkingPauseUntilMs_) {
        // A timer may come a little early: the rest of the pause is waited for.
        timers_->Once(TIMER_THINKING_PAUSE, static_cast<unsigned>(thinkingPauseUntilMs_ - now),
                      [this, serial] { OnThinkingSoundOver(serial); });
        return;
    }
    thinkingPauseUntilMs_ = 0;
    if (std::function<void()> step = std::exchange(afterThinkingSound_, nullptr))
        step();
    else if (ctx_.playState == PLAY_HUMAN && keptClick_ >= 0)
        PlayKeptClick();
}

void GameDriver::DropThinkingSoundHold() {
    ++thinkingSoundSerial_;
    thinkingSoundAwaited_ = false;
    thinkingPauseUntilMs_ = 0;
    afterThinkingSound_ = nullptr;
    timers_->Kill(TIMER_THINKING_PAUSE);
    // A click kept in the user's own turn waited for the hold: it goes with it.
    if (ctx_.playState == PLAY_HUMAN) keptClick_ = -1;
}

void GameDriver::OnTimer(unsigned id) {
    switch (id) {
    case TIMER_CLOCK: UpdateClock(); break;
    case TIMER_SPEECH_WAIT: AfterTurnPrepared(); break;
    case TIMER_ANIMATION:
        if (!ctx_.board.AnimationStep()) NextStep();
        break;
    case TIMER_AUTO_MARKS: {
        KillTimer(TIMER_AUTO_MARKS);
        if (ctx_.playState != PLAY_HUMAN) break;
        const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
        if (blinkCount_ / 2 < ctx_.options.candidateSeconds) {
            ctx_.board.ShowHintMarks(blinkCount_ % 2 == 0 ? &a : nullptr, 0);
            ++blinkCount_;
            SetTimer(TIMER_AUTO_MARKS, 500);
            break;
        }
        markTimerRunning_ = false;
        ctx_.board.ShowHintMarks(nullptr, 0);
        FormatGameStatus();
        if (ctx_.options.autoSingleMove && a.candidateCount == 1)
            PlayHumanMove(a.squares[0]);
        else if ((ctx_.options.infoShown & 0x100) && !marksHidden_)
            ctx_.board.ShowHintMarks(&a, LowByte(ctx_.options.infoShown));
        break;
    }
    case TIMER_TRAINING_BLINK: trainer_.OnBlinkTimer(); break;
    case TIMER_TRAINING_DELAY: trainer_.OnDelayTimer(); break;
    case TIMER_NET_FORCED_END: net_.OnForcedEndTimer(); break;
    case TIMER_BLINK:
        switch (blinkCount_++) {
        case 0: ctx_.board.HideSquareMark(); break;
        case 1: ctx_.board.ShowSquareMark(pendingSquare_); break;
        case 2: ctx_.board.HideSquareMark(); break;
        default:
            KillTimer(TIMER_BLINK);
            ExecuteMove(pendingSquare_);
            break;
        }
        break;
    case TIMER_SHOW_RESULT:
        KillTimer(TIMER_SHOW_RESULT);
        // A thinking-time sound that holds the turn is heard out first; the clock
        // runs on meanwhile.
        AfterThinkingSound([this] { ShowAnsweredMove(); });
        break;
    default: KillTimer(id); break;
    }
}

void GameDriver::StopJob() {
    if (shuttingDown_) return;
    if (net_.WithdrawRequest()) return;
    StopRunningJob();
}

void GameDriver::StopRunningJob() {
    switch (ctx_.viewJob) {
    case kRecordLoadRequest:
        ctx_.engine.AbortAll();
        recordLoader_.FinishRecordLoad(true);
        return;
    case kComputerJob:
        // The search answers at once with its best move so far and the game goes
        // on. The job stays until that answer, so that a second stop hurries it
        // again instead of dropping it.
        ctx_.engine.HurrySearches();
        searchHurried_ = true;
        ctx_.frame.SetBusy(false);
        return;
    case kTrainingSetupJob: trainer_.AbortTrainingSetup(); return;
    case kLookaheadJob: analysis_.OnLookaheadDone(nullptr); return;
    case kCandidateAnalysisJob: analysis_.OnCandidateAnalysisDone(nullptr); return;
    case kMoveAnalysisJob: analysis_.FinishMoveAnalysis(true); return;
    case kPositionSearchJob: analysis_.OnPositionSearchDone(nullptr); return;
    default: {
        // A stop while a stopped job's message stands has nothing to stop.
        if (ctx_.viewJob == 0 && timers_->IsRunning(TIMER_STOP_NOTICE)) return;
        const bool hintSearch = ctx_.viewJob >= kCandidateRequestBase;
        ctx_.engine.AbortAll();
        ctx_.frame.SetBusy(false);
        ctx_.viewJob = 0;
        pendingStatus_.clear();
        // The status line no longer shows the search's stage.
        if (hintSearch) FormatGameStatus();
        return;
    }
    }
}

void GameDriver::ExitProgram() {
    trainer_.StopTrainingWorker();
    DropSoundWait();
    KillGameTimers();
    ctx_.engine.AbortAll();
    shuttingDown_ = true;
    mailbox_->Clear();
}

} // namespace gameplay
