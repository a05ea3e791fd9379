#include "game/gameplay/GameDriver.h"

#include <algorithm>
#include <cstring>

#include "game/gameplay/CandidateBookValues.h"
#include "game/gameplay/GameTexts.h"

namespace gameplay {

namespace {

constexpr int kComputerJob = 13;

} // namespace

bool GameDriver::StandardStartPosition() const
{
    const CReversiEngine& game = game_;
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
    : board_(board), panel_(panel), frame_(frame), engine_(engine), options_(options),
      loop_(platform::OwnerLoop()), timers_(loop_.CreateTimers()), posts_(loop_)
{
    // The engine's threads ring the mailbox; the driver empties it on its own thread.
    mailbox_ = std::make_shared<ResultMailbox>([posts = posts_.Handle(), this] { posts.Post([this] { OnEngineResults(); }); });
    engine_.SetMailbox(mailbox_);
    game_.SetStartPosition();
    records_.assign(1, MoveAnalysis{});
    game_.GetCells(records_[0].cells);
    records_[0].side = COLOR_BLACK;
    records_[0].played = kNoPlayedCandidate;
    ClearSolvedPaths();
}

GameDriver::~GameDriver()
{
    posts_.Close();
    StopTrainingWorker();
    engine_.AbortAll();
    engine_.SetMailbox(nullptr);
}

void GameDriver::SetPlayers(std::vector<CPlayer*> players)
{
    players_ = std::move(players);
    const int n = static_cast<int>(players_.size());
    if (blackIndex_ >= n) blackIndex_ = 0;
    if (whiteIndex_ >= n) whiteIndex_ = 0;
}

void GameDriver::SelectPlayers(int blackIndex, int whiteIndex)
{
    const int n = static_cast<int>(players_.size());
    blackIndex_ = blackIndex >= 0 && blackIndex < n ? blackIndex : 0;
    whiteIndex_ = whiteIndex >= 0 && whiteIndex < n ? whiteIndex : 0;
    board_.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
}

CPlayer* GameDriver::GetSelectedPlayer(int side) const
{
    if (players_.empty()) return nullptr;
    const int i = side == COLOR_BLACK ? blackIndex_ : side == COLOR_WHITE ? whiteIndex_ : 0;
    return players_[static_cast<size_t>(i)];
}

void GameDriver::OnEngineResults()
{
    while (std::unique_ptr<SearchResult> r = mailbox_->Take())
        if (!shuttingDown_ && !(resultHook && resultHook(*r))) OnEngineResult(*r);
}

bool GameDriver::PostStopJob()
{
    return posts_.Post([this] { StopJob(); });
}

void GameDriver::SetTimer(unsigned id, unsigned periodMs)
{
    timers_->Repeat(id, periodMs, [this, id] { OnTimer(id); });
}

bool GameDriver::KillTimer(unsigned id) { return timers_->Kill(id); }

int GameDriver::Empties() const
{
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    return 64 - black - white;
}

int GameDriver::LastMoveSquare() const
{
    const int n = game_.GetCurrentMoveCount();
    if (n <= 0) return -1;
    const int move = game_.GetHistory()[static_cast<size_t>(n - 1)];
    return move == kMoveListEnd || (move & 0x7F) > 63 ? -1 : move & 0x7F;
}

void GameDriver::ShowBoard(int playedSquare)
{
    BoardCells cells;
    game_.GetCells(cells);
    // Every position shows the mark of the move that led to it.
    board_.ShowPosition(cells, playedSquare >= 0 ? playedSquare : LastMoveSquare(), playedSquare >= 0);
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    board_.SetMoveStatus(moves_, game_.GetSideToMove(), black, white);
}

void GameDriver::KillGameTimers()
{
    for (unsigned id = 0; id <= 9; ++id) KillTimer(id);
    markTimerRunning_ = false;
}

void GameDriver::SetJob(int job)
{
    viewJob_ = job;
}

void GameDriver::EndJob()
{
    if (viewJob_ == 0) return;
    engine_.AbortAll();
    if (viewJob_ == kRecordLoadRequest || viewJob_ == kLookaheadJob || viewJob_ == kMoveAnalysisJob ||
        viewJob_ == kPositionSearchJob)
        frame_.SetBusy(false);
    viewJob_ = 0;
}

// ---------------------------------------------------------------- the turn loop

void GameDriver::NewGame()
{
    if (playState_ != PLAY_STOPPED) StopGameLocal();
    EndJob();
    series_ = {};
    simulationPlayer.clear();
    if (!onNewGameStart || !onNewGameStart(false)) SetupGame(nullptr, COLOR_BLACK);
}

void GameDriver::SetupGame(const BoardCells* cells, int side)
{
    if (cells) game_.SetPosition(*cells, side);
    else game_.SetStartPosition();
    moves_ = 0;
    side_ = game_.GetSideToMove();
    lastMover_ = 0;
    lastSquare_ = -1;
    records_.assign(1, MoveAnalysis{});
    game_.GetCells(records_[0].cells);
    records_[0].side = static_cast<uint8_t>(side_);
    records_[0].played = kNoPlayedCandidate;
    blackClock_ = whiteClock_ = 0;
    panel_.SetClocks(0, 0);
    newGame_ = true;
    resultPending_ = false;
    ClearSolvedPaths();
    ShowBoard(-1);
    panel_.BeginMove(0, side_);
}

void GameDriver::StartGame()
{
    if (playState_ != PLAY_STOPPED || viewJob_ == kRecordLoadRequest) return;
    panel_.SetThinking(true);
    // A game resumed from an earlier move continues from there.
    {
        BoardCells cells;
        uint8_t side = 0;
        game_.GetInitialPosition(&cells, &side);
        const MoveList history = game_.GetHistory();
        game_.SetPosition(cells, side);
        for (int i = 0; i < moves_; ++i) {
            const uint8_t m = history[static_cast<size_t>(i)];
            game_.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        }
        records_.resize(static_cast<size_t>(moves_) + 1);
    }
    ShowBoard(-1);
    playState_ = PLAY_RUNNING;
    resultPending_ = false;
    lastMover_ = 0;
    if (trainingActive_) {
        panel_.SetPlayMark(2);
    } else if (newGame_) {
        frame_.RaiseEvent(GameEvent::GameStart, 0);
        if (options_.visualSwitches[1]) {
            std::u16string text = u"対局を開始します";
            if (options_.seriesOn)
                text += u"(" + ui_text::Number(series_.games + 1) + u"/" + ui_text::Number(options_.seriesGames) + u")";
            board_.ShowMessage(text, options_.noticeMs);
        }
        SendComment(COLOR_BLACK, 0);
        SendComment(COLOR_WHITE, 0);
    } else {
        frame_.RaiseEvent(GameEvent::GameResumed, 0);
        if (options_.visualSwitches[3]) board_.ShowMessage(u"対局を再開しました", options_.noticeMs);
    }
    if (!trainingActive_) panel_.SetPlayMark(1);
    newGame_ = false;
    if (!CheckGameEnd() && !CheckPass()) PrepareMove();
}

void GameDriver::PrepareMove()
{
    side_ = game_.GetSideToMove();
    playState_ = PLAY_RUNNING;
    board_.SetInputEnabled(false);
    panel_.BeginMove(moves_, side_);
    ShowBoard(-1);
    firstResultOfTurn_ = true;
    marksHidden_ = false;
    afterComment_ = AfterComment::None;
    const CPlayer* mover = GetSelectedPlayer(side_);
    const CPlayer* previous = GetSelectedPlayer(lastMover_);
    if (mover && mover->kind == PLAYER_COMPUTER && previous && previous->kind != PLAYER_COMPUTER && moves_ > 0 &&
        lastMover_ != 0 && !trainingActive_) {
        CommentHumanMove();
        if (afterComment_ != AfterComment::None) return;
    }
    RequestCandidateValues();
}

void GameDriver::CommentHumanMove()
{
    // The human's move among the candidates of the position before it.
    const MoveAnalysis& a = records_[static_cast<size_t>(moves_ - 1)];
    if (a.played == kNoPlayedCandidate || a.candidateCount == 0) return;
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(side_));
    if (!computer) return;
    int best = -50000, worst = 50000;
    for (int i = 0; i < a.candidateCount; ++i) {
        best = std::max(best, a.Value(i));
        worst = std::min(worst, a.Value(i));
    }
    const int category = computer->ClassifyMove(a.candidateCount, a.Value(a.played), best, worst, false);
    if (category >= 0 && SendComment(side_, category, static_cast<int>(AfterComment::CandidateValues)))
        afterComment_ = AfterComment::CandidateValues;
}

bool GameDriver::SendComment(int side, int category, int closeValue)
{
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(side));
    if (!computer || category < 0) return false;
    const std::u16string* phrase = computer->GetRandomPhrase(category, game_.NextRandom());
    if (!phrase || phrase->empty()) return false;
    const int displayMs = options_.visualSwitches[10] ? options_.commentMs : 0;
    return board_.ShowComment(side, *phrase, displayMs, closeValue);
}

void GameDriver::OnCommentClosed(int value)
{
    // A balloon of another purpose (a design test, a greeting) continues nothing.
    if (value == 0 || value != static_cast<int>(afterComment_)) return;
    const AfterComment next = afterComment_;
    afterComment_ = AfterComment::None;
    if (playState_ == PLAY_STOPPED) return;
    if (next == AfterComment::CandidateValues) RequestCandidateValues();
    else if (next == AfterComment::PlayPending) PlayPendingMove();
}

bool GameDriver::HumanHintSearch() const
{
    const CPlayer* p = GetSelectedPlayer(side_);
    return p && p->kind == PLAYER_HUMAN && playState_ != PLAY_STOPPED;
}

void GameDriver::RequestCandidateValues()
{
    EngineRequest request;
    ResetEngineSettings(request.settings);
    const int empties = Empties();
    hintStageKind_ = 0;
    hintPrecision_ = 0;
    if (HumanHintSearch()) {
        request.settings[ES_WLD_EMPTIES] = HighByte(options_.hintWldEmpties);
        request.settings[ES_EXACT_EMPTIES] = HighByte(options_.hintExactEmpties);
        // A solving stage starts at 60 percent and tightens step by step; the exact
        // stage wins over the win/loss/draw one.
        if (empties <= request.settings[ES_WLD_EMPTIES]) hintStageKind_ = 1;
        if (empties <= request.settings[ES_EXACT_EMPTIES]) hintStageKind_ = 2;
        if (hintStageKind_ != 0) {
            request.settings[ES_SELECTIVITY] = 60;
            hintPrecision_ = 60;
        } else {
            request.settings[ES_MIDGAME_DEPTH] = std::min(HighByte(options_.hintDepth), 8);
        }
    } else {
        request.settings[ES_MIDGAME_DEPTH] = LowByte(options_.hintDepth);
        request.settings[ES_WLD_EMPTIES] = LowByte(options_.hintWldEmpties);
        request.settings[ES_EXACT_EMPTIES] = LowByte(options_.hintExactEmpties);
    }
    hintDepth_ = request.settings[ES_MIDGAME_DEPTH];
    PostCandidateRequest(request);
}

void GameDriver::PostCandidateRequest(EngineRequest& request)
{
    request.kind = SEARCH_MOVE_VALUES;
    request.id = kCandidateRequestBase + moves_;
    game_.GetCells(request.cells);
    request.side = side_;
    request.profileIndex = options_.hintExtendedEval ? 1 : 0;
    engine_.Post(request);
}

void GameDriver::PostHintStep(int depthDone)
{
    EngineRequest next;
    ResetEngineSettings(next.settings);
    if (hintStageKind_ == 0) {
        hintDepth_ = std::min(HighByte(options_.hintDepth), depthDone + 2);
        next.settings[ES_MIDGAME_DEPTH] = hintDepth_;
        pendingStatus_ = u"ヒント評価中 (" + ui_text::Number(hintDepth_) + u"手読み)";
    } else {
        static constexpr int kSteps[][2] = {{60, 70}, {70, 80}, {80, 90}, {90, 95}, {95, 0}};
        int nextPrecision = 0;
        for (const auto& step : kSteps)
            if (step[0] == hintPrecision_) nextPrecision = step[1];
        hintPrecision_ = nextPrecision;
        next.settings[hintStageKind_ == 1 ? ES_WLD_EMPTIES : ES_EXACT_EMPTIES] =
            HighByte(hintStageKind_ == 1 ? options_.hintWldEmpties : options_.hintExactEmpties);
        next.settings[ES_SELECTIVITY] = hintPrecision_ == 0 ? -1 : hintPrecision_;
        const std::u16string kind = hintStageKind_ == 1 ? u"勝敗読み" : u"完全読み";
        pendingStatus_ = hintPrecision_ == 0 ? u"ヒント評価中 (" + kind + u")"
                                             : u"ヒント評価中 (" + kind + u" " + ui_text::Number(hintPrecision_) + u"%)";
    }
    frame_.SetStatusText(pendingStatus_);
    PostCandidateRequest(next);
}

void GameDriver::StoreCandidates(const SearchResult& r)
{
    MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
    a = MoveAnalysis{};
    game_.GetCells(a.cells);
    a.side = static_cast<uint8_t>(game_.GetSideToMove());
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
    FillCandidateBookValues(game_, moves_, options_.hintExtendedBook != 0 ? 1 : 0, a);
    panel_.SetCandidates(a);
}

void GameDriver::StartTurnClock()
{
    lastTick_ = loop_.NowMs();
    turnTime_ = 0;
    announceCount_ = 0;
    soundCount_ = 0;
    SetTimer(TIMER_CLOCK, kClockIntervalMs);
}

void GameDriver::OnCandidateValues(const SearchResult& r)
{
    if (playState_ == PLAY_STOPPED || r.tag != kCandidateRequestBase + moves_) return;
    StoreCandidates(r);
    const bool humanHints = HumanHintSearch();
    bool deepening = false;
    if (humanHints && hintStageKind_ == 0)
        deepening = r.code < SEARCHKIND_FIRST_MOVE && hintDepth_ > 0 && r.depthDone < HighByte(options_.hintDepth) &&
                    r.depthDone != Empties();
    else if (humanHints)
        deepening = hintPrecision_ != 0;
    if (firstResultOfTurn_ || !humanHints) StartTurnClock();
    firstResultOfTurn_ = false;
    if (deepening && queuedSquare_ < 0) {
        SetJob(kCandidateRequestBase + moves_);
        if ((options_.infoShown & 0x100) && !marksHidden_)
            board_.ShowHintMarks(&records_[static_cast<size_t>(moves_)], LowByte(options_.infoShown));
        playState_ = PLAY_HUMAN;
        board_.SetInputEnabled(true);
        PostHintStep(r.depthDone);
        return;
    }
    if (viewJob_ >= kCandidateRequestBase) viewJob_ = 0;
    pendingStatus_.clear();
    FormatGameStatus();
    DispatchTurn();
}

void GameDriver::DispatchTurn()
{
    if (playState_ == PLAY_STOPPED) return;
    if (queuedSquare_ >= 0) {
        const int square = queuedSquare_;
        queuedSquare_ = -1;
        UpdateClock();
        ExecuteMove(square);
        return;
    }
    const CPlayer* player = GetSelectedPlayer(side_);
    const int kind = player ? player->kind : PLAYER_HUMAN;
    const MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
    if (kind == PLAYER_HUMAN) {
        playState_ = PLAY_HUMAN;
        board_.SetInputEnabled(true);
        if (moves_ == 0 && StandardStartPosition()) return;
        if (options_.showCandidates) {
            blinkCount_ = 0;
            markTimerRunning_ = true;
            SetTimer(TIMER_AUTO_MARKS, 1);
        } else if ((options_.infoShown & 0x100) && !marksHidden_) {
            board_.ShowHintMarks(&a, LowByte(options_.infoShown));
        }
        if (options_.predictResult) board_.ShowMessage(FormatExpectedResult(), options_.noticeMs);
        if (!options_.showCandidates && options_.autoSingleMove && a.candidateCount == 1) PlayHumanMove(a.squares[0]);
    } else if (kind == PLAYER_COMPUTER) {
        playState_ = PLAY_COMPUTER;
        if (trainingActive_ && moves_ < static_cast<int>(trainingLine_.size())) {
            pendingSquare_ = trainingLine_[static_cast<size_t>(moves_)];
            UpdateClock();
            PlayPendingMove();
            return;
        }
        RequestComputerMove();
    } else {
        playState_ = PLAY_NETWORK;
    }
}

void GameDriver::RequestComputerMove()
{
    auto* player = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(side_));
    EngineRequest request;
    request.kind = SEARCH_BEST_MOVE;
    request.id = kComputerMoveRequest;
    if (player) {
        const int level = std::clamp(player->level, 0, kPlayerLevels - 1);
        for (int i = 0; i < ES_COUNT; ++i) request.settings[i] = player->levelSettings[level][i];
        request.profileIndex = player->evalData;
        request.bookIndex = player->bookData;
    }
    if (options_.limitComputerTime) {
        const int used = side_ == COLOR_BLACK ? blackClock_ : whiteClock_;
        const int remaining = options_.computerMinutes * 60000 - used;
        const int m = std::max(1, (60 - moves_) / 2);
        int budget;
        if (remaining < 5000) budget = remaining / std::max(1, 60 - moves_) / 2;
        else if (options_.limitComputerTime == 0x1234) budget = m > 10 ? (remaining - 15000) / (m - 10) : (remaining - 5000) / 2;
        else budget = m > 10 ? (remaining - 10000) / (m - 10) : remaining / 2;
        request.timeLimitMs = std::max(1, budget * 90 / 100);
    }
    game_.GetCells(request.cells);
    request.side = side_;
    thinkStart_ = loop_.NowMs();
    SetJob(kComputerJob);
    if (TrySimulationMove()) return;
    // A line the computer has solved before is played on without a new search.
    if (request.settings[ES_RANDOM_PERCENT] == 0 && request.settings[ES_MARGIN_EARLY] == 64) {
        const int empties = Empties();
        if (request.settings[ES_EXACT_EMPTIES] >= empties && ReuseSolvedPath(exactPath_, SEARCHKIND_EXACT)) return;
        if (request.settings[ES_WLD_EMPTIES] >= empties && ReuseSolvedPath(wldPath_, SEARCHKIND_WLD)) return;
    }
    engine_.Post(request);
}

void GameDriver::OnEngineResult(const SearchResult& r)
{
    // Progress records of the analysis requests are not their answers.
    const bool answer = r.kind != SEARCHRESULT_PROGRESS;
    if (answer && viewJob_ == kLookaheadJob && r.tag == kLookaheadRequest) {
        OnLookaheadDone(r.kind < 0 ? nullptr : &r);
        if (r.kind < 0) frame_.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (answer && viewJob_ == kPositionSearchJob && r.tag == kPositionSearchRequest) {
        OnPositionSearchDone(r.kind < 0 ? nullptr : &r);
        if (r.kind < 0) frame_.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (answer && viewJob_ == kMoveAnalysisJob && r.tag >= kMoveAnalysisRequestBase) {
        OnMoveAnalysisResult(r);
        return;
    }
    if (r.kind == SEARCHRESULT_REFUSED) {
        if (r.tag == kComputerMoveRequest) StopGameLocal();
        else EndJob();
        frame_.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (r.kind == SEARCH_BEST_MOVE && r.tag == kComputerMoveRequest) OnComputerMove(r);
    else if (r.kind == SEARCH_MOVE_VALUES && r.tag == kRecordLoadRequest) OnRecordLoadStep(&r);
    else if (r.kind == SEARCH_MOVE_VALUES) OnCandidateValues(r);
}

void GameDriver::OnComputerMove(const SearchResult& r)
{
    if (playState_ != PLAY_COMPUTER || viewJob_ != kComputerJob) return;
    viewJob_ = 0;
    const int square = r.count > 0 ? r.squares[0] : -1;
    // The engine's word is checked like any other source of moves.
    if (square < 0 || square > 63 || !game_.board.IsLegalMove(square, side_)) {
        StopGameLocal();
        frame_.ShowWarning(u"", u"問題が発生したため処理を中止しました");
        return;
    }
    if (r.code == SEARCHKIND_EXACT) RememberSolvedPath(exactPath_, r);
    if (r.code == SEARCHKIND_WLD) {
        RememberSolvedPath(wldPath_, r);
        if (r.values[0] == 0) exactPath_ = wldPath_;
    }
    pendingSquare_ = square;
    pendingValue_ = r.values[0];
    pendingCode_ = r.code;
    const auto* player = dynamic_cast<const CPlayerComp*>(GetSelectedPlayer(side_));
    const int64_t minimum = player ? player->forcedWait : 0;
    const int64_t waited = static_cast<int64_t>(loop_.NowMs() - thinkStart_);
    SetTimer(TIMER_SHOW_RESULT, static_cast<unsigned>(std::max<int64_t>(1, minimum - waited)));
}

void GameDriver::ClearSolvedPaths()
{
    std::memset(exactPath_.squares, kMoveListEnd, sizeof exactPath_.squares);
    std::memset(wldPath_.squares, kMoveListEnd, sizeof wldPath_.squares);
    exactPath_.value = wldPath_.value = 0;
}

void GameDriver::RememberSolvedPath(SolvedPath& path, const SearchResult& r)
{
    if (r.count <= 0 || r.lines[0][0] > 63) return;
    std::memset(path.squares, kMoveListEnd, sizeof path.squares);
    const MoveList& history = game_.GetHistory();
    int n = 0;
    for (; n < moves_; ++n) path.squares[n] = history[static_cast<size_t>(n)] & 0x7F;
    for (int i = 0; i < 64 && n < 64 && r.lines[0][i] <= 63; ++i) path.squares[n++] = r.lines[0][i];
    const int value = side_ == COLOR_BLACK ? r.values[0] : -r.values[0];
    path.value = static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

bool GameDriver::ReuseSolvedPath(const SolvedPath& path, int code)
{
    if (moves_ >= 64 || path.squares[0] == kMoveListEnd) return false;
    const MoveList& history = game_.GetHistory();
    for (int i = 0; i < moves_; ++i)
        if (path.squares[i] != (history[static_cast<size_t>(i)] & 0x7F)) return false;
    const int square = path.squares[moves_];
    if (square > 63 || !game_.board.IsLegalMove(square, side_)) return false;
    SearchResult r{};
    r.kind = SEARCH_BEST_MOVE;
    r.tag = kComputerMoveRequest;
    r.code = code;
    r.count = 1;
    r.squares[0] = static_cast<uint8_t>(square);
    r.values[0] = side_ == COLOR_BLACK ? path.value : -path.value;
    std::memset(r.lines[0], kMoveListEnd, sizeof r.lines[0]);
    for (int i = moves_, k = 0; i < 64 && path.squares[i] != kMoveListEnd; ++i, ++k) r.lines[0][k] = path.squares[i];
    mailbox_->Put(r);
    return true;
}

void GameDriver::ShowMoveResult()
{
    auto* computer = dynamic_cast<CPlayerComp*>(GetSelectedPlayer(side_));
    if (computer && moves_ > 0) {
        int code = pendingCode_;
        const int level = std::clamp(computer->level, 0, kPlayerLevels - 1);
        const int32_t* settings = computer->levelSettings[level];
        // A depth result of a level that plays with noise or margins says nothing
        // about whether the game is decided; the level's own solving depths do.
        if (code < SEARCHKIND_FIRST_MOVE &&
            (settings[ES_RANDOM_PERCENT] != 0 || settings[ES_MARGIN_LATE] != 64 || settings[ES_MARGIN_EARLY] != 64)) {
            const int empties = Empties();
            if (settings[ES_EXACT_EMPTIES] >= empties) code = SEARCHKIND_EXACT;
            else if (settings[ES_WLD_EMPTIES] >= empties) code = SEARCHKIND_WLD;
        }
        if (SendComment(side_, computer->ChoosePhraseCategory(pendingValue_, code),
                        static_cast<int>(AfterComment::PlayPending))) {
            afterComment_ = AfterComment::PlayPending;
            return;
        }
    }
    PlayPendingMove();
}

void GameDriver::OnBoardClick(int square)
{
    if (square < 0 || square > 63) return;
    const int side = game_.GetSideToMove();
    const bool legal = side != 0 && game_.board.IsLegalMove(square, side);
    if (!legal) {
        board_.HideSquareMark();
        marksHidden_ = true;
        return;
    }
    if (playState_ == PLAY_HUMAN) {
        PlayHumanMove(square);
    } else if (playState_ == PLAY_STOPPED && viewJob_ == 0) {
        const std::u16string question = newGame_ ? u"指定着手で対局を開始しますか？" : u"指定着手で対局を再開しますか？";
        if (frame_.AskYesNo(u"", question) == BoxAnswer::Yes) {
            queuedSquare_ = square;
            StartGame();
        }
    }
}

void GameDriver::PlayHumanMove(int square)
{
    if (viewJob_ >= kCandidateRequestBase) {
        engine_.AbortAll();
        viewJob_ = 0;
    }
    KillTimer(TIMER_CLOCK);
    UpdateClock();
    ExecuteMove(square);
}

void GameDriver::PlayPendingMove()
{
    if (options_.visualSwitches[9] && options_.blinkInterval > 0) {
        board_.ShowSquareMark(pendingSquare_);
        blinkCount_ = 0;
        SetTimer(TIMER_BLINK, static_cast<unsigned>(options_.blinkInterval));
    } else {
        ExecuteMove(pendingSquare_);
    }
}

bool GameDriver::RateMove(const MoveAnalysis& a, int square, int minimumSpreadDiscs, int* percent)
{
    int highest = -50000, lowest = 50000, value = 0;
    for (int i = 0; i < a.candidateCount; ++i) {
        const int v = a.Value(i);
        highest = std::max(highest, v);
        lowest = std::min(lowest, v);
        if (a.squares[i] == square) value = v;
    }
    if (highest - lowest < minimumSpreadDiscs * 500) return false;
    *percent = highest == lowest ? 100
                                 : static_cast<int>((1.0 - static_cast<double>(highest - value) / (highest - lowest)) * 100.0);
    return true;
}

void GameDriver::ExecuteMove(int square)
{
    board_.HideSquareMark();
    if (playState_ == PLAY_STOPPED) return;
    const int side = game_.GetSideToMove();
    if (side == 0 || !game_.board.IsLegalMove(square, side)) return;
    if (trainingActive_ && !CheckTrainingMove(square)) return;
    playState_ = PLAY_RUNNING;
    board_.SetInputEnabled(false);
    KillGameTimers();

    lastMover_ = side;
    lastSquare_ = square;
    MoveAnalysis& before = records_[static_cast<size_t>(moves_)];
    MarkPlayedCandidate(before, square);
    panel_.MovePlayed(moves_, before);
    const MoveAnalysis rated = before;

    game_.PlayMove(square, side);
    frame_.RaiseEvent(GameEvent::MovePlayed, side);
    const CPlayer* mover = GetSelectedPlayer(side);
    int percent = 0;
    if (mover && mover->kind == PLAYER_HUMAN && RateMove(rated, square, options_.cheerSpread, &percent)) {
        if (percent >= options_.cheerAtLeast) frame_.RaiseEvent(GameEvent::GoodMove, percent);
        else if (percent <= options_.sighAtMost) frame_.RaiseEvent(GameEvent::BadMove, percent);
    }
    ++moves_;
    AppendPositionRecord();

    ShowBoard(square);
    if (options_.visualSwitches[9] && options_.flipInterval > 0) SetTimer(TIMER_ANIMATION, static_cast<unsigned>(options_.flipInterval));
    else NextStep();
}

void GameDriver::MarkPlayedCandidate(MoveAnalysis& a, int square)
{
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

void GameDriver::AppendPositionRecord()
{
    records_.resize(static_cast<size_t>(moves_) + 1);
    MoveAnalysis& next = records_[static_cast<size_t>(moves_)];
    next = MoveAnalysis{};
    game_.GetCells(next.cells);
    next.side = static_cast<uint8_t>(game_.GetSideToMove());
    next.played = kNoPlayedCandidate;
}

void GameDriver::NextStep()
{
    if (playState_ == PLAY_STOPPED) return;
    KillTimer(TIMER_ANIMATION);
    if (!CheckPass() && !CheckGameEnd()) PrepareMove();
}

bool GameDriver::CheckPass()
{
    const int side = game_.GetSideToMove();
    if (side == 0 || side != lastMover_) return false;
    const int passing = OpponentColour(lastMover_);
    frame_.RaiseEvent(GameEvent::Pass, passing);
    if (options_.visualSwitches[4])
        board_.ShowMessage(std::u16string(passing == COLOR_BLACK ? u"先手" : u"後手") + u"はパスです", options_.noticeMs);
    return false;
}

bool GameDriver::CheckGameEnd()
{
    if (trainingActive_) return CheckTrainingEnd();
    if (game_.GetSideToMove() != 0) return false;
    side_ = 0;
    panel_.BeginMove(moves_, 0);
    MoveAnalysis& last = records_[static_cast<size_t>(moves_)];
    game_.GetCells(last.cells);
    last.side = 0;
    last.candidateCount = 0;
    last.played = kNoPlayedCandidate;
    ShowBoard(-1);
    EndGame(END_BOARD);
    return true;
}

void GameDriver::StopGame() { StopGameLocal(); }

void GameDriver::StopGameLocal()
{
    if (viewJob_ != 0) EndJob();
    pendingStatus_.clear();
    queuedSquare_ = -1;
    if (playState_ == PLAY_STOPPED) {
        resultPending_ = false;
        return;
    }
    if (playState_ == PLAY_BOARD_INPUT) {
        // The edited board becomes the game, black to move when black can.
        EndBoardInput(COLOR_BLACK);
        return;
    }
    KillGameTimers();
    engine_.AbortAll();
    ClearSolvedPaths();
    GoToMove(moves_);
    board_.HideSquareMark();
    panel_.SetThinking(false);
    playState_ = PLAY_STOPPED;
    board_.SetInputEnabled(true);
    if (trainingActive_) {
        trainingActive_ = false;
    } else {
        frame_.RaiseEvent(GameEvent::GameStopped, 0);
        if (options_.visualSwitches[2] && game_.GetSideToMove() != 0 && !resultPending_)
            board_.ShowMessage(u"対局を中断しました", options_.noticeMs);
    }
    resultPending_ = false;
    panel_.SetPlayMark(0);
}

void GameDriver::Resign()
{
    if (playState_ == PLAY_STOPPED || game_.GetSideToMove() == 0) return;
    engine_.AbortAll();
    viewJob_ = 0;
    EndGame(END_RESIGN);
}

void GameDriver::GoToMove(int n)
{
    n = std::clamp(n, 0, game_.GetRecordedMoveCount());
    game_.GoToMove(n);
    moves_ = n;
    side_ = game_.GetSideToMove();
    ShowBoard(-1);
    panel_.ShowMove(moves_, side_);
}

void GameDriver::TakeBack()
{
    if (moves_ == 0 || viewJob_ == kRecordLoadRequest) return;
    int wanted = game_.GetSideToMove();
    if (wanted == 0) {
        // After the game: back to the last turn of a human, else of the last mover.
        const CPlayer* black = GetSelectedPlayer(COLOR_BLACK);
        wanted = black && black->kind == PLAYER_HUMAN ? COLOR_BLACK
               : GetSelectedPlayer(COLOR_WHITE) && GetSelectedPlayer(COLOR_WHITE)->kind == PLAYER_HUMAN ? COLOR_WHITE
                                                                                                       : lastMover_;
    }
    const bool running = playState_ != PLAY_STOPPED;
    if (running) {
        KillGameTimers();
        engine_.AbortAll();
        viewJob_ = 0;
    }
    int target = 0;
    for (int k = moves_ - 1; k >= 0; --k) {
        game_.GoToMove(k);
        if (game_.GetSideToMove() == wanted) {
            target = k;
            break;
        }
    }
    GoToMove(target);
    lastMover_ = 0;
    if (running) PrepareMove();
}

// ---------------------------------------------------------------- clock and timers

void GameDriver::UpdateClock()
{
    const uint64_t now = loop_.NowMs();
    const int elapsed = static_cast<int>(now - lastTick_);
    lastTick_ = now;
    turnTime_ += elapsed;
    // The game's side to move pays, whatever position is on show.
    const int side = game_.GetSideToMove();
    if (side == COLOR_BLACK) blackClock_ += elapsed;
    else if (side == COLOR_WHITE) whiteClock_ += elapsed;
    panel_.SetClocks(blackClock_ / 1000, whiteClock_ / 1000);
    if (side == 0 || playState_ == PLAY_STOPPED) return;

    const CPlayer* player = GetSelectedPlayer(side);
    int limitMinutes = 0;
    if (player && player->kind == PLAYER_HUMAN && options_.limitHumanTime) limitMinutes = options_.humanMinutes;
    else if (player && player->kind == PLAYER_COMPUTER && options_.limitComputerTime) limitMinutes = options_.computerMinutes;
    const int used = side == COLOR_BLACK ? blackClock_ : whiteClock_;
    if (limitMinutes > 0 && used / 60000 >= limitMinutes) {
        engine_.AbortAll();
        viewJob_ = 0;
        board_.SetInputEnabled(false);
        EndGame(END_TIME);
        return;
    }
    // Announcements: a late tick makes the one that is due now rather than none;
    // an interval of 0 announces nothing.
    const int interval = options_.turnTimeInterval;
    if (options_.voiceEvents[6] && CountDue(options_.turnTimeFirst, interval, announceCount_)) {
        const int t = (interval * 500 + turnTime_) / 1000;
        frame_.RaiseEvent(GameEvent::TimeAnnouncement, t - t % interval);
    }
    // The thinking-time sound: the computer's own settings for every player that
    // is not the human.
    const bool human = player && player->kind == PLAYER_HUMAN;
    const bool soundOn = human ? options_.soundEvents[7] : options_.soundEvents[6];
    if (soundOn && CountDue(human ? options_.waitCountFirst : options_.thinkCountFirst,
                            human ? options_.waitCountInterval : options_.thinkCountInterval, soundCount_))
        frame_.RaiseEvent(GameEvent::ThinkingSound, human ? PLAYER_HUMAN : PLAYER_COMPUTER);
}

bool GameDriver::CountDue(int firstSeconds, int intervalSeconds, int& count) const
{
    if (intervalSeconds <= 0 || firstSeconds < 0 || turnTime_ < firstSeconds * 1000) return false;
    const int due = (turnTime_ / 1000 - firstSeconds) / intervalSeconds + 1;
    if (due <= count) return false;
    count = due;
    return true;
}

void GameDriver::OnTimer(unsigned id)
{
    switch (id) {
    case TIMER_CLOCK:
        UpdateClock();
        break;
    case TIMER_ANIMATION:
        if (!board_.AnimationStep()) NextStep();
        break;
    case TIMER_AUTO_MARKS: {
        KillTimer(TIMER_AUTO_MARKS);
        if (playState_ != PLAY_HUMAN) break;
        const MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
        if (blinkCount_ / 2 < 2) {
            board_.ShowHintMarks(blinkCount_ % 2 == 0 ? &a : nullptr, 0);
            ++blinkCount_;
            SetTimer(TIMER_AUTO_MARKS, 500);
            break;
        }
        markTimerRunning_ = false;
        board_.ShowHintMarks(nullptr, 0);
        FormatGameStatus();
        if (options_.autoSingleMove && a.candidateCount == 1) PlayHumanMove(a.squares[0]);
        else if ((options_.infoShown & 0x100) && !marksHidden_)
            board_.ShowHintMarks(&a, LowByte(options_.infoShown));
        break;
    }
    case TIMER_TRAINING_BLINK:
        if (moves_ < static_cast<int>(trainingLine_.size())) {
            if (answerBlink_++ % 2 == 0) board_.ShowSquareMark(trainingLine_[static_cast<size_t>(moves_)]);
            else board_.HideSquareMark();
        }
        break;
    case TIMER_TRAINING_DELAY:
        KillTimer(TIMER_TRAINING_DELAY);
        answerBlink_ = 0;
        SetTimer(TIMER_TRAINING_BLINK, 500);
        break;
    case TIMER_BLINK:
        switch (blinkCount_++) {
        case 0: board_.HideSquareMark(); break;
        case 1: board_.ShowSquareMark(pendingSquare_); break;
        case 2: board_.HideSquareMark(); break;
        default:
            KillTimer(TIMER_BLINK);
            ExecuteMove(pendingSquare_);
            break;
        }
        break;
    case TIMER_SHOW_RESULT:
        KillTimer(TIMER_SHOW_RESULT);
        KillTimer(TIMER_CLOCK);
        UpdateClock();
        if (playState_ == PLAY_COMPUTER) ShowMoveResult();
        break;
    default:
        KillTimer(id);
        break;
    }
}

void GameDriver::StopJob()
{
    if (shuttingDown_) return;
    switch (viewJob_) {
    case kRecordLoadRequest:
        engine_.AbortAll();
        FinishRecordLoad(true);
        return;
    case kComputerJob:
        StopGameLocal();
        return;
    case kTrainingSetupJob:
        AbortTrainingSetup();
        return;
    case kLookaheadJob:
        OnLookaheadDone(nullptr);
        return;
    case kMoveAnalysisJob:
        FinishMoveAnalysis(true);
        return;
    case kPositionSearchJob:
        OnPositionSearchDone(nullptr);
        return;
    default:
        engine_.AbortAll();
        frame_.SetBusy(false);
        viewJob_ = 0;
        pendingStatus_.clear();
        return;
    }
}

void GameDriver::ExitProgram()
{
    StopTrainingWorker();
    KillGameTimers();
    engine_.AbortAll();
    shuttingDown_ = true;
    mailbox_->Clear();
}

} // namespace gameplay
