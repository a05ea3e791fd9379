// The end of a game, the next game, the status texts and the game-state snapshot.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "game/database/OpeningTable.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"

namespace gameplay {

using ui_text::Number;

std::u16string GameDriver::FormatThinkingTime(int ms) {
    if (ms < 1000) return ui_text::Fixed(ms, 0) + u"msec";
    if (ms < 3600000) return ui_text::Fixed(ms / 1000.0, 1) + u"sec";
    return ui_text::Fixed(ms / 60000.0, 1) + u"min";
}

std::u16string GameDriver::ResultTextOfBoard(int black, int white) const {
    std::u16string text = u"先手" + Number(black) + u"、後手" + Number(white) + u"で、";
    if (black == white)
        text += u"引き分けです。";
    else if (black < white)
        text += u"後手の" + Number((32 - black) * 2) + u"石勝ちです。";
    else
        text += u"先手の" + Number((32 - white) * 2) + u"石勝ちです。";
    return text;
}

void GameDriver::EndGame(int reason, int loser) {
    // A resignation or time-out may come while a move's sounds were waited for:
    // that turn does not go on.
    DropSoundWait();
    // What the network brings waits until the end of this game is settled here.
    net_.HoldEvents(true);
    KillGameTimers();
    // A click kept for a turn of this game is never played in another.
    queuedSquare_ = keptClick_ = -1;
    resultPending_ = true;
    rematchIsNetwork_ = false;
    ctx_.viewJob = 0;
    // The ended game takes no move and runs no clock until the next game starts or
    // it is stopped, however long its sound and its question take: no turn is
    // open, the board takes no click and a comment's balloon continues nothing.
    ctx_.playState = PLAY_RUNNING;
    ctx_.board.SetInputEnabled(false);
    afterComment_ = AfterComment::None;
    const std::u16string remark =
        u"(Auto) " + FormatThinkingTime(clock_.BlackMs()) + u"/" + FormatThinkingTime(clock_.WhiteMs());
    const std::u16string remarkText = remark;
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    const int toMove = loser == COLOR_BLACK || loser == COLOR_WHITE ? loser : ctx_.game.GetSideToMove();
    switch (reason) {
    case END_RESIGN:
        // The side that gives up loses, whatever the discs say.
        resultText_ =
            toMove == COLOR_BLACK ? u"先手「降参」により、後手の勝ちです。" : u"後手「降参」により、先手の勝ちです。";
        black = toMove == COLOR_BLACK ? 0 : 64;
        white = 64 - black;
        break;
    case END_TIME:
        resultText_ = toMove == COLOR_BLACK ? u"先手「時間切れ」により、後手の勝ちです。"
                                            : u"後手「時間切れ」により、先手の勝ちです。";
        black = toMove == COLOR_BLACK ? 0 : 64;
        white = 64 - black;
        break;
    default: resultText_ = ResultTextOfBoard(black, white); break;
    }
    if (onGameEnded) {
        const CPlayer* bp = GetSelectedPlayer(COLOR_BLACK);
        const CPlayer* wp = GetSelectedPlayer(COLOR_WHITE);
        onGameEnded(bp ? bp->handle : u"", wp ? wp->handle : u"", remarkText, reason == END_BOARD);
    }
    ++series_.games;
    if (black > white)
        ++series_.blackWins;
    else if (white > black)
        ++series_.whiteWins;
    else
        ++series_.draws;
    for (int side : {COLOR_BLACK, COLOR_WHITE}) {
        const int own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
        SendComment(side, own > other ? 12 : own == other ? 13 : 14);
    }
    if (net_.State() != NETPLAY_IDLE) {
        // A network game: the rematch is agreed with the peer instead of the series,
        // once the end's sound has played; the peer's packets wait till then. The
        // rematch question shows the result.
        Announce(GameEvent::GameEnded, 0);
        ctx_.frame.SetCursorMode(false, false);
        AfterSounds([this] { OfferNetworkRematch(); });
        return;
    }
    // Until the game is settled the board and the panel's list say that they take
    // nothing; the player areas keep the normal cursor for their menus.
    ctx_.frame.SetCursorMode(true, true);
    Announce(GameEvent::GameEnded, 0);
    AfterSounds([this] { OfferNextGame(); });
}

void GameDriver::OfferNetworkRematch() {
    const int answer = net_.AskRematch(resultText_);
    if (answer < 0) {
        // A watched game, or the opponent has gone: nothing to settle.
        StopGameLocal();
        net_.HoldEvents(false);
        if (learnAfterGame && ctx_.moves > 0) learnAfterGame(false);
        return;
    }
    // The ended game stays on until the rematch is settled: the next game
    // starts, or the network game is stopped.
    awaitingRematch_ = true;
    if (answer == 1 && learnAfterGame) {
        // The book learns from the finished game first; the opponent gets the
        // yes once it has (RematchAfterLearning), as the rematch sets up the
        // next game.
        rematchIsNetwork_ = true;
        if (learnAfterGame(true)) {
            net_.HoldEvents(false);
            return;
        }
        rematchIsNetwork_ = false;
    }
    net_.HoldEvents(false);
    const bool learnFinished = answer != 1 && learnAfterGame && ctx_.moves > 0;
    net_.AnswerRematch(answer == 1);
    // The book learns from the finished game when no rematch has set up the
    // next one.
    if (learnFinished) learnAfterGame(false);
}

void GameDriver::OfferNextGame() {
    const std::u16string counts = u"先手" + Number(series_.blackWins) + u"勝 後手" + Number(series_.whiteWins) +
                                  u"勝 引分" + Number(series_.draws);
    std::u16string caption = u"対局終了";
    std::u16string question;
    bool ask = true;
    bool nextAtOnce = false;
    if (ctx_.options.seriesOn && series_.games < ctx_.options.seriesGames) {
        if (ctx_.options.seriesFlags & 1) {
            caption = u"対局終了(" + Number(series_.games) + u"/" + Number(ctx_.options.seriesGames) + u")";
            question = resultText_ + ui_text::kBreak + counts + ui_text::kBreak + u"対局を継続しますか？";
        } else {
            ask = false;
            nextAtOnce = true;
        }
    } else if (ctx_.options.seriesOn) {
        question = (ctx_.options.seriesFlags & 1) ? resultText_ + ui_text::kBreak + counts : counts;
        question += ui_text::kBreak;
        question += u"次の対局を行いますか？";
        series_ = {};
    } else if (ctx_.options.visualSwitches[5]) {
        question = resultText_ + ui_text::kBreak + u"次の対局を行いますか？";
    } else {
        ask = false;
    }
    bool next = nextAtOnce;
    if (ask) {
        // The next game needs the user's Yes: Enter takes No, and Esc or the
        // close box is No too. Only a box closed by the program is asked again.
        constexpr BoxStyle kNextGameBox{BoxIcon::Information, true};
        BoxAnswer answer = ctx_.frame.AskYesNo(caption, question, kNextGameBox);
        for (int tries = 0; answer == BoxAnswer::AskAgain && tries < 8; ++tries)
            answer = ctx_.frame.AskYesNo(caption, question, kNextGameBox);
        next = answer == BoxAnswer::Yes;
    }
    net_.HoldEvents(false);
    if (next) {
        if (!(learnAfterGame && learnAfterGame(true))) Rematch();
        return;
    }
    resultPending_ = false;
    StopGameLocal();
    if (learnAfterGame) learnAfterGame(false);
}

void GameDriver::Rematch() {
    resultPending_ = false;
    if (std::exchange(rematchIsNetwork_, false) || net_.State() != NETPLAY_IDLE) {
        // The rematch is agreed with the opponent; a network game that has ended
        // meanwhile has nothing to go on with.
        net_.AnswerRematch(true);
        return;
    }
    ctx_.playState = PLAY_STOPPED;
    ShowGameState();
    if (!onNewGameStart || !onNewGameStart(true)) SetupGame(nullptr, COLOR_BLACK);
    if (ctx_.options.seriesOn && (ctx_.options.seriesFlags & 2)) {
        std::swap(blackIndex_, whiteIndex_);
        ctx_.board.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
        ctx_.panel.ShowSelectedPlayers(blackIndex_, whiteIndex_);
    }
    StartGame();
}

// ---------------------------------------------------------------- texts

std::u16string GameDriver::GetOpeningText() const { return OpeningTextOf(ctx_.game.GetHistory(), ctx_.moves); }

std::u16string GameDriver::OpeningTextOf(MoveList line, int moves) const {
    if (moves == 0 && StandardStartPosition()) return u"初期盤面";
    BoardCells start;
    uint8_t side = 0;
    ctx_.game.GetInitialPosition(&start, &side);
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

bool GameDriver::GameOnRegisteredOpening() const {
    BoardCells start;
    uint8_t side = 0;
    ctx_.game.GetInitialPosition(&start, &side);
    MoveList line = ctx_.game.GetHistory();
    for (int i = std::max(ctx_.moves, 0); i < 64; ++i) line[static_cast<size_t>(i)] = kMoveListEnd;
    int32_t count = 0, matched = 0, length = 0, base = 0;
    const int32_t index = Openings().FindOpening(&start, line.data(), &count, &matched, &length, &base);
    return index >= 0 && matched > 0 && matched == count + base;
}

bool GameDriver::ContinuesRegisteredOpening(int square) const {
    // The openings are lines from the standard start; another start follows none.
    if (square < 0 || square > 63 || !StandardStartPosition()) return false;
    MoveList line = ctx_.game.GetHistory();
    for (int i = std::max(ctx_.moves, 0); i < 64; ++i) line[static_cast<size_t>(i)] = kMoveListEnd;
    const int32_t entries = Openings().MatchOpeningMoves(nullptr, nullptr, nullptr);
    if (entries <= 0) return false;
    std::vector<int32_t> index(static_cast<size_t>(entries)), next(static_cast<size_t>(entries));
    const int32_t found = std::min(Openings().MatchOpeningMoves(line.data(), index.data(), next.data()), entries);
    for (int32_t i = 0; i < found; ++i)
        if (next[static_cast<size_t>(i)] == square) return true;
    return false;
}

std::u16string GameDriver::FormatExpectedResult() const {
    const int side = ctx_.game.GetSideToMove();
    if (side != 0) {
        const MoveAnalysis& a = ctx_.records[static_cast<size_t>(ctx_.moves)];
        if (a.candidateCount == 0) return u"";
        int v = std::clamp(a.Value(0) / 500, -64, 64);
        if (side == COLOR_WHITE) v = -v;
        if (v == 0) return u"引き分けの見込み";
        if (v > 0) return u"先手" + Number(v) + u"石勝ちの見込み";
        return u"後手" + Number(-v) + u"石勝ちの見込み";
    }
    // After the game (also after a resignation or time-out): the final board.
    int black = 0, white = 0;
    ctx_.game.board.GetDiscCounts(&black, &white);
    const int d = black > white ? 64 - 2 * white : white > black ? 2 * black - 64 : 0;
    if (d > 0) return u"先手" + Number(d) + u"石勝ち";
    if (d < 0) return u"後手" + Number(-d) + u"石勝ち";
    return u"引き分け";
}

std::u16string GameDriver::FormatGameStatus() {
    std::u16string text;
    if (ctx_.playState == PLAY_BOARD_INPUT) {
        text = u"盤面入力中";
    } else if (trainer_.TrainingActive()) {
        text = u"トレーニング中 - " + trainer_.TrainingName() + u" (" + Number(ctx_.moves + 1) + u"/" +
               Number(static_cast<int>(trainer_.TrainingLine().size())) + u")";
    } else if (!pendingStatus_.empty()) {
        text = pendingStatus_;
    } else if (!pathStatus_.empty() && ctx_.engine.SearchLogOn()) {
        text = pathStatus_;
    } else {
        if (ctx_.options.openingInStatus) text = GetOpeningText();
        if (ctx_.options.predictionInStatus) {
            if (!text.empty()) text += u" - ";
            text += FormatExpectedResult();
            text += u" ";
        }
    }
    ctx_.frame.SetStatusText(text);
    return text;
}

// ---------------------------------------------------------------- records

void GameDriver::GetGameState(GameFileData& out) const {
    out = GameFileData{};
    const CPlayer* black = GetSelectedPlayer(COLOR_BLACK);
    const CPlayer* white = GetSelectedPlayer(COLOR_WHITE);
    out.blackHandle = black ? black->handle : u"";
    out.whiteHandle = white ? white->handle : u"";
    out.shownMove = ctx_.moves;
    out.blackTimeMs = clock_.BlackMs();
    out.whiteTimeMs = clock_.WhiteMs();
    ctx_.game.GetInitialPosition(&out.start, &out.startSide);
    const size_t n = std::min(ctx_.records.size(), static_cast<size_t>(kMaxMoveAnalyses));
    out.records.assign(ctx_.records.begin(), ctx_.records.begin() + static_cast<std::ptrdiff_t>(n));
}

bool GameDriver::SetGameState(const GameFileData& state, bool restorePlayers) {
    if (ctx_.playState != PLAY_STOPPED) StopGameLocal();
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
        ctx_.game.PlayMove(a.squares[a.played], ctx_.game.GetSideToMove());
    }
    ctx_.records = state.records;
    ctx_.records.resize(static_cast<size_t>(played) + 1);
    MoveAnalysis& last = ctx_.records.back();
    ctx_.game.GetCells(last.cells);
    last.side = static_cast<uint8_t>(ctx_.game.GetSideToMove());
    // The panel and the chart show the loaded analysis, not the previous game's.
    ctx_.panel.SetRecordAnalysis(ctx_.records);
    GoToMove(std::clamp(state.shownMove, 0, played));
    if (restorePlayers) {
        for (size_t i = 0; i < players_.size(); ++i) {
            if (players_[i]->kind == PLAYER_NEUTRAL) break;
            if (players_[i]->handle == state.blackHandle) blackIndex_ = static_cast<int>(i);
            if (players_[i]->handle == state.whiteHandle) whiteIndex_ = static_cast<int>(i);
        }
        ctx_.board.SetPlayers(GetSelectedPlayer(COLOR_BLACK), GetSelectedPlayer(COLOR_WHITE));
        ctx_.panel.ShowSelectedPlayers(blackIndex_, whiteIndex_);
        clock_.Restore(state.blackTimeMs, state.whiteTimeMs);
    } else {
        clock_.Reset();
    }
    ctx_.panel.SetClocks(clock_.BlackMs() / 1000, clock_.WhiteMs() / 1000);
    // A game taken without its players and clocks (the resume game, the registered
    // start position, the desktop link's game) starts as a new game; an opened one
    // is new only while nothing of it has been played.
    newGame_ = !restorePlayers || (ctx_.game.GetSideToMove() != 0 && ctx_.moves == 0);
    return true;
}

} // namespace gameplay
