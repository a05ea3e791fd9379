// The end of a game, the next game, the status texts, record loading and the
// game-state snapshot.
#include <algorithm>
#include <cstring>

#include "game/database/OpeningTable.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"

namespace gameplay {

using ui_text::Number;

std::u16string GameDriver::FormatThinkingTime(int ms)
{
    if (ms < 1000) return ui_text::Fixed(ms, 0) + u"msec";
    if (ms < 3600000) return ui_text::Fixed(ms / 1000.0, 1) + u"sec";
    return ui_text::Fixed(ms / 60000.0, 1) + u"min";
}

std::u16string GameDriver::ResultTextOfBoard(int black, int white) const
{
    std::u16string text = u"先手" + Number(black) + u"、後手" + Number(white) + u"で、";
    if (black == white) text += u"引き分けです。";
    else if (black < white) text += u"後手の" + Number((32 - black) * 2) + u"石勝ちです。";
    else text += u"先手の" + Number((32 - white) * 2) + u"石勝ちです。";
    return text;
}

void GameDriver::EndGame(int reason)
{
    KillGameTimers();
    resultPending_ = true;
    viewJob_ = 0;
    const std::u16string remark = u"(Auto) " + FormatThinkingTime(blackClock_) + u"/" + FormatThinkingTime(whiteClock_);
    const std::u16string remarkText = remark;
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    const int toMove = game_.GetSideToMove();
    switch (reason) {
    case END_RESIGN:
        // The side that gives up loses, whatever the discs say.
        resultText_ = toMove == COLOR_BLACK ? u"先手「降参」により、後手の勝ちです。" : u"後手「降参」により、先手の勝ちです。";
        black = toMove == COLOR_BLACK ? 0 : 64;
        white = 64 - black;
        break;
    case END_TIME:
        resultText_ = toMove == COLOR_BLACK ? u"先手「時間切れ」により、後手の勝ちです。"
                                            : u"後手「時間切れ」により、先手の勝ちです。";
        black = toMove == COLOR_BLACK ? 0 : 64;
        white = 64 - black;
        break;
    default:
        resultText_ = ResultTextOfBoard(black, white);
        break;
    }
    if (onGameEnded) {
        const CPlayer* bp = GetSelectedPlayer(COLOR_BLACK);
        const CPlayer* wp = GetSelectedPlayer(COLOR_WHITE);
        onGameEnded(bp ? bp->handle : u"", wp ? wp->handle : u"", remarkText);
    }
    ++series_.games;
    if (black > white) ++series_.blackWins;
    else if (white > black) ++series_.whiteWins;
    else ++series_.draws;
    for (int side : {COLOR_BLACK, COLOR_WHITE}) {
        const int own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
        SendComment(side, own > other ? 12 : own == other ? 13 : 14);
    }
    frame_.RaiseEvent(GameEvent::GameEnded, 0);
    frame_.SetStatusText(resultText_);

    const std::u16string counts = u"先手" + Number(series_.blackWins) + u"勝 後手" + Number(series_.whiteWins) +
                                  u"勝 引分" + Number(series_.draws);
    std::u16string caption = u"対局終了";
    std::u16string question;
    bool ask = true;
    bool nextAtOnce = false;
    if (options_.seriesOn && series_.games < options_.seriesGames) {
        if (options_.seriesFlags & 1) {
            caption = u"対局終了(" + Number(series_.games) + u"/" + Number(options_.seriesGames) + u")";
            question = resultText_ + ui_text::kBreak + counts + ui_text::kBreak + u"対局を継続しますか？";
        } else {
            ask = false;
            nextAtOnce = true;
        }
    } else if (options_.seriesOn) {
        question = (options_.seriesFlags & 1) ? resultText_ + ui_text::kBreak + counts : counts;
        question += ui_text::kBreak;
        question += u"次の対局を行いますか？";
        series_ = {};
    } else if (options_.visualSwitches[5]) {
        question = resultText_ + ui_text::kBreak + u"次の対局を行いますか？";
    } else {
        ask = false;
    }
    if (!ask && !nextAtOnce) board_.ShowMessage(resultText_, options_.noticeMs);

    bool next = nextAtOnce;
    if (ask) {
        BoxAnswer answer = frame_.AskYesNo(caption, question);
        // A box closed by the program is asked again, never read as No.
        for (int tries = 0; answer == BoxAnswer::AskAgain && tries < 8; ++tries)
            answer = frame_.AskYesNo(caption, question);
        next = answer == BoxAnswer::Yes;
    }
    if (next) {
        if (!(learnAfterGame && learnAfterGame(true))) Rematch();
        return;
    }
    resultPending_ = false;
    StopGameLocal();
    if (learnAfterGame) learnAfterGame(false);
}

void GameDriver::Rematch()
{
    resultPending_ = false;
    playState_ = PLAY_STOPPED;
    if (!onNewGameStart || !onNewGameStart(true)) SetupGame(nullptr, COLOR_BLACK);
    if (options_.seriesOn && (options_.seriesFlags & 2)) {
        std::swap(blackIndex_, whiteIndex_);
        board_.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
    }
    StartGame();
}

// ---------------------------------------------------------------- texts

std::u16string GameDriver::GetOpeningText() const { return OpeningTextOf(game_.GetHistory(), moves_); }

std::u16string GameDriver::OpeningTextOf(MoveList line, int moves) const
{
    if (moves == 0 && StandardStartPosition()) return u"初期盤面";
    BoardCells start;
    uint8_t side = 0;
    game_.GetInitialPosition(&start, &side);
    for (int i = std::max(moves, 0); i < 64; ++i) line[static_cast<size_t>(i)] = kMoveListEnd;
    int32_t count = 0, matched = 0, length = 0, base = 0;
    const int32_t index = Openings().FindOpening(&start, line.data(), &count, &matched, &length, &base);
    if (index < 0 || matched == 0) return u"定石不明";
    const std::u16string name = Openings().OpeningName(index);
    if (matched < count + base)
        return matched == length ? name + u"定石 全" + Number(matched) + u"手"
                                 : name + u"変化 " + Number(matched) + u"/" + Number(length);
    return name + u"進行 " + Number(matched) + u"/" + Number(length);
}

std::u16string GameDriver::FormatExpectedResult() const
{
    const int side = game_.GetSideToMove();
    if (side != 0) {
        const MoveAnalysis& a = records_[static_cast<size_t>(moves_)];
        if (a.candidateCount == 0) return u"";
        int v = std::clamp(a.Value(0) / 500, -64, 64);
        if (side == COLOR_WHITE) v = -v;
        if (v == 0) return u"引き分けの見込み";
        if (v > 0) return u"先手" + Number(v) + u"石勝ちの見込み";
        return u"後手" + Number(-v) + u"石勝ちの見込み";
    }
    // After the game (also after a resignation or time-out): the final board.
    int black = 0, white = 0;
    game_.board.GetDiscCounts(&black, &white);
    const int d = black > white ? 64 - 2 * white : white > black ? 2 * black - 64 : 0;
    if (d > 0) return u"先手" + Number(d) + u"石勝ち";
    if (d < 0) return u"後手" + Number(-d) + u"石勝ち";
    return u"引き分け";
}

std::u16string GameDriver::FormatGameStatus()
{
    std::u16string text;
    if (playState_ == PLAY_BOARD_INPUT) {
        text = u"盤面入力中";
    } else if (trainingActive_) {
        text = u"トレーニング中 - " + trainingName_ + u" (" + Number(moves_ + 1) + u"/" +
               Number(static_cast<int>(trainingLine_.size())) + u")";
    } else if (!pendingStatus_.empty()) {
        text = pendingStatus_;
    } else {
        if (options_.openingInStatus) text = GetOpeningText();
        if (options_.predictionInStatus) {
            if (!text.empty()) text += u" - ";
            text += FormatExpectedResult();
            text += u" ";
        }
    }
    frame_.SetStatusText(text);
    return text;
}

// ---------------------------------------------------------------- records

int GameDriver::LoadRecord(const BoardCells* cells, int side, const uint8_t* moves, int count)
{
    if (playState_ != PLAY_STOPPED) StopGameLocal();
    EndJob();
    SetupGame(cells, side);
    // The moves are checked on a scratch game first; the load keeps what is legal
    // up to the first move that is not and says so once.
    CReversiEngine scratch;
    if (cells) scratch.SetPosition(*cells, side);
    else scratch.SetStartPosition();
    loadMoves_.clear();
    count = std::clamp(count, 0, kMaxMoves);
    for (int i = 0; i < count; ++i) {
        const int square = moves[i] & 0x7F;
        const int mover = scratch.GetSideToMove();
        if (square > 63 || mover == 0 || !scratch.board.IsLegalMove(square, mover)) {
            frame_.ShowWarning(u"", u"棋譜の" + Number(i + 1) + u"手目は打てない手のため、そこで読み込みを止めました");
            break;
        }
        scratch.PlayMove(square, mover);
        loadMoves_.push_back(static_cast<uint8_t>(square));
    }
    loadIndex_ = 0;
    records_.assign(1, MoveAnalysis{});
    SetJob(kRecordLoadRequest);
    frame_.SetBusy(true);
    if (!loadMoves_.empty()) {
        board_.ShowMessage(u"棋譜読み込み実行中", 0);
        frame_.SetStatusText(u"処理中:" + Number(1) + u"手目");
    }
    OnRecordLoadStep(nullptr);
    return static_cast<int>(loadMoves_.size());
}

void GameDriver::PostRecordLoadRequest()
{
    EngineRequest request;
    ResetEngineSettings(request.settings);
    request.settings[ES_MIDGAME_DEPTH] = std::max(1, LowByte(options_.hintDepth));
    request.settings[ES_WLD_EMPTIES] = LowByte(options_.hintWldEmpties);
    request.settings[ES_EXACT_EMPTIES] = LowByte(options_.hintExactEmpties);
    request.kind = SEARCH_MOVE_VALUES;
    request.id = kRecordLoadRequest;
    game_.GetCells(request.cells);
    request.side = game_.GetSideToMove();
    engine_.Post(request);
}

void GameDriver::OnRecordLoadStep(const SearchResult* r)
{
    if (viewJob_ != kRecordLoadRequest) return;
    if (!r) {
        // The start of the load: the first position.
        if (game_.GetSideToMove() != 0) PostRecordLoadRequest();
        else FinishRecordLoad(false);
        return;
    }
    if (r->tag != kRecordLoadRequest) return;
    StoreCandidates(*r);
    if (loadIndex_ >= static_cast<int>(loadMoves_.size())) {
        FinishRecordLoad(false);
        return;
    }
    const int square = loadMoves_[static_cast<size_t>(loadIndex_)];
    MarkPlayedCandidate(records_[static_cast<size_t>(moves_)], square);
    game_.PlayMove(square, game_.GetSideToMove());
    ++loadIndex_;
    moves_ = loadIndex_;
    AppendPositionRecord();
    if (game_.GetSideToMove() == 0) {
        FinishRecordLoad(false);
        return;
    }
    frame_.SetStatusText(u"処理中:" + Number(loadIndex_ + 1) + u"手目");
    PostRecordLoadRequest();
}

void GameDriver::FinishRecordLoad(bool stopped)
{
    side_ = game_.GetSideToMove();
    ShowBoard(-1);
    board_.ShowMessage(stopped ? u"処理を中止しました" : u"", stopped ? options_.noticeMs : 0);
    panel_.BeginMove(moves_, side_);
    if (!stopped) frame_.SetStatusText(moves_ > 0 ? u"棋譜入力完了" : u"盤面入力完了");
    frame_.SetBusy(false);
    viewJob_ = 0;
    blackClock_ = whiteClock_ = 0;
    panel_.SetClocks(0, 0);
    newGame_ = true;
}

void GameDriver::GetGameState(GameFileData& out) const
{
    out = GameFileData{};
    const CPlayer* black = GetSelectedPlayer(COLOR_BLACK);
    const CPlayer* white = GetSelectedPlayer(COLOR_WHITE);
    out.blackHandle = black ? black->handle : u"";
    out.whiteHandle = white ? white->handle : u"";
    out.shownMove = moves_;
    out.blackTimeMs = blackClock_;
    out.whiteTimeMs = whiteClock_;
    game_.GetInitialPosition(&out.start, &out.startSide);
    const size_t n = std::min(records_.size(), static_cast<size_t>(kMaxMoveAnalyses));
    out.records.assign(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool GameDriver::SetGameState(const GameFileData& state, bool restorePlayers)
{
    if (playState_ != PLAY_STOPPED) StopGameLocal();
    EndJob();
    // Replayed on a scratch game first, so a record that does not hold together
    // leaves the current game alone.
    CReversiEngine scratch;
    scratch.SetPosition(state.start, state.startSide);
    int played = 0;
    for (const MoveAnalysis& a : state.records) {
        if (a.played == kNoPlayedCandidate || a.played >= a.candidateCount) break;
        const int square = a.squares[a.played];
        const int mover = scratch.GetSideToMove();
        if (square > 63 || mover == 0 || !scratch.board.IsLegalMove(square, mover)) return false;
        scratch.PlayMove(square, mover);
        ++played;
    }
    SetupGame(&state.start, state.startSide);
    for (int k = 0; k < played; ++k) {
        const MoveAnalysis& a = state.records[static_cast<size_t>(k)];
        game_.PlayMove(a.squares[a.played], game_.GetSideToMove());
    }
    records_ = state.records;
    records_.resize(static_cast<size_t>(played) + 1);
    MoveAnalysis& last = records_.back();
    game_.GetCells(last.cells);
    last.side = static_cast<uint8_t>(game_.GetSideToMove());
    GoToMove(std::clamp(state.shownMove, 0, played));
    if (restorePlayers) {
        for (size_t i = 0; i < players_.size(); ++i) {
            if (players_[i]->kind == PLAYER_NEUTRAL) break;
            if (players_[i]->handle == state.blackHandle) blackIndex_ = static_cast<int>(i);
            if (players_[i]->handle == state.whiteHandle) whiteIndex_ = static_cast<int>(i);
        }
        board_.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
        blackClock_ = state.blackTimeMs;
        whiteClock_ = state.whiteTimeMs;
    } else {
        blackClock_ = whiteClock_ = 0;
    }
    panel_.SetClocks(blackClock_ / 1000, whiteClock_ / 1000);
    newGame_ = game_.GetSideToMove() != 0 && moves_ == 0;
    return true;
}

} // namespace gameplay
