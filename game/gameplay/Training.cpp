#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/gameplay/Training.h"

#include "game/database/OpeningTable.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "shared/engine/SearchDrivers.h"

namespace gameplay {

using ui_text::Number;

namespace {

// The warnings of opening training carry the kind's name; the box that offers a
// training carries the application's title, as every box with no caption of its own.
constexpr const char16_t* kCaption = u"定石トレーニング";

// The registered lines begin with F5; orientation k turns them so that they begin
// with F5, E6, C4 or D3: 1 a right-angle turn and a mirror, 2 a half turn,
// 3 three turns and a mirror.
int Orient(int square, int orientation) {
    int r = square / 8, c = square % 8;
    auto rotate = [&] {
        const int nr = c, nc = 7 - r;
        r = nr, c = nc;
    };
    const int turns = orientation == 1 ? 1 : orientation == 2 ? 2 : orientation == 3 ? 3 : 0;
    for (int i = 0; i < turns; ++i) rotate();
    if (orientation == 1 || orientation == 3) c = 7 - c;
    return r * 8 + c;
}

std::u16string TrainingSquareName(int square) {
    std::u16string s;
    s.push_back(static_cast<char16_t>(u'A' + square % 8));
    s.push_back(static_cast<char16_t>(u'1' + square / 8));
    return s;
}

} // namespace

bool Training::StartOpeningTraining(bool newLine, const TrainingSettings& settings) {
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    if (newLine) {
        COpeningTable& table = Openings();
        const int count = table.GetOpeningCount();
        if (count <= 0) {
            ctx_.frame.ShowWarning(kCaption,
                                   u"有効な定石が登録されていません。\n\n定石のデータ登録を先に行って下さい。");
            return false;
        }
        int index = settings.openingIndex;
        if (index < 0 || index >= count) index = std::min(count - 1, ctx_.game.NextRandom() * count / 32767);
        uint8_t squares[64];
        std::memset(squares, kMoveListEnd, sizeof squares);
        const int n = table.GetOpeningSquares(index, squares);
        // The line must hold together from the standard start before it is offered.
        CReversiEngine check;
        check.SetStartPosition();
        std::vector<uint8_t> line;
        for (int i = 0; i < n && i < kMaxMoves; ++i) {
            const int square = Orient(squares[i] & 0x7F, settings.orientation);
            if (check.GetSideToMove() == 0 || !check.board.IsLegalMove(square, check.GetSideToMove())) break;
            check.PlayMove(square, check.GetSideToMove());
            line.push_back(static_cast<uint8_t>(square));
        }
        if (line.empty()) {
            ctx_.frame.ShowWarning(kCaption,
                                   u"有効な定石が登録されていません。\n\n定石のデータ登録を先に行って下さい。");
            return false;
        }
        const std::u16string name = table.OpeningName(index);
        const std::u16string text = u"「" + name + u"」のトレーニングを開始します。\n\n開始着手は" +
                                    TrainingSquareName(line[0]) + u"です。(全" + Number(static_cast<int>(line.size())) +
                                    u"手)";
        if (!ctx_.frame.ConfirmInformation(u"", text)) return false;
        trainingLine_ = std::move(line);
        trainingName_ = name;
        training_ = settings;
        trainingKind_ = 0;
    } else if (trainingLine_.empty()) {
        return false;
    }
    // The line is analysed position by position before the training starts, so
    // the panel and the chart show its values from the start.
    ctx_.driver.RebuildRecordAnalysis(nullptr, COLOR_BLACK, trainingLine_.data(),
                                      static_cast<int>(trainingLine_.size()));
    trainingActive_ = true;
    mistakes_ = 0;
    ctx_.turn.GoToMove(0);
    ctx_.driver.StartGame();
    return true;
}

void Training::OnHumanTurn() {
    if (training_.delayAnswer)
        ctx_.driver.SetTimer(TIMER_TRAINING_DELAY, static_cast<unsigned>(std::max(1, training_.delaySeconds * 1000)));
    else if (ctx_.options.showCandidates)
        ctx_.turn.StartAutoMarks();
}

bool Training::CheckTrainingMove(int square) {
    ctx_.driver.KillTimer(TIMER_TRAINING_BLINK);
    ctx_.driver.KillTimer(TIMER_TRAINING_DELAY);
    if (ctx_.moves >= static_cast<int>(trainingLine_.size()) ||
        trainingLine_[static_cast<size_t>(ctx_.moves)] == square)
        return true;
    if (trainingKind_ == 1 && AcceptEquallyGoodMove(square)) return true;
    ctx_.board.ShowMessage(u"着手ミスです", ctx_.options.noticeMs);
    if (training_.restartOnMistake) {
        if (trainingKind_ == 1)
            StartEndgameTraining(false, training_, nullptr);
        else
            StartOpeningTraining(false, training_);
        return false;
    }
    ++mistakes_;
    ctx_.board.HideSquareMark();
    if (training_.blinkAnswer) {
        answerBlink_ = 0;
        ctx_.driver.SetTimer(TIMER_TRAINING_BLINK, 500);
    } else if (training_.delayAnswer) {
        ctx_.driver.SetTimer(TIMER_TRAINING_DELAY, static_cast<unsigned>(std::max(1, training_.delaySeconds * 1000)));
    } else if (ctx_.options.showCandidates) {
        ctx_.turn.StartAutoMarks();
    }
    return false;
}

bool Training::CheckTrainingEnd() {
    if (ctx_.moves < static_cast<int>(trainingLine_.size()) && ctx_.game.GetSideToMove() != 0) return false;
    ctx_.side = ctx_.game.GetSideToMove();
    ctx_.panel.BeginMove(ctx_.moves, ctx_.side);
    ctx_.turn.ShowBoard(-1);
    // A line that ends before the game does leaves its position's candidates on
    // show while the question is asked.
    if (ctx_.side != 0) ctx_.turn.AnalyseCurrentPosition();
    const int mistakes = mistakes_;
    ctx_.turn.StopGameLocal();
    const std::u16string text = (mistakes > 0 ? u"着手ミスは" + Number(mistakes) + u"回でした。"
                                              : std::u16string(u"着手ミスはありませんでした。")) +
                                ui_text::kBreak + u"このトレーニングを再度行いますか？";
    BoxAnswer answer = ctx_.frame.AskYesNo(u"", text, BoxStyle{});
    // Only a box closed by the program is asked again; Esc is the user's No.
    for (int tries = 0; answer == BoxAnswer::AskAgain && tries < 8; ++tries)
        answer = ctx_.frame.AskYesNo(u"", text, BoxStyle{});
    if (answer == BoxAnswer::Yes) {
        if (trainingKind_ == 1)
            StartEndgameTraining(false, training_, nullptr);
        else
            StartOpeningTraining(false, training_);
    } else {
        ctx_.frame.SetStatusText(u"");
        if (ctx_.driver.onTrainingChosenAgain) ctx_.driver.onTrainingChosenAgain(trainingKind_);
    }
    return true;
}

// ---------------------------------------------------------------- endgame training

bool Training::StartEndgameTraining(bool newPosition, const TrainingSettings& settings, const CGameDatabase* database) {
    if (ctx_.playState != PLAY_STOPPED) ctx_.turn.StopGameLocal();
    if (!newPosition) {
        if (trainingLine_.empty()) return false;
        ctx_.driver.SetupGame(&trainingCells_, trainingSide_);
        trainingActive_ = true;
        mistakes_ = 0;
        ctx_.driver.StartGame();
        return true;
    }
    if ((!database && settings.source != 0) || ctx_.viewJob != 0) return false;
    StopTrainingWorker();
    training_ = settings;
    ctx_.board.ShowBlinkingMessage(u"トレーニング局面作成中", 250, 1000);
    ctx_.turn.SetJob(kTrainingSetupJob);
    ctx_.frame.SetBusy(true);
    TrainingSetupWorker::Request request;
    request.empties = settings.empties;
    request.source = settings.source;
    request.generatorDiscs = settings.generatorDiscs;
    request.seed = static_cast<uint32_t>(ctx_.loop.NowMs());
    request.database = database;
    trainingWorker_.Start(request,
                          [posts = posts_.Handle(), this] { posts.Post([this] { OnTrainingPositionReady(); }); });
    return true;
}

void Training::StopTrainingWorker() { trainingWorker_.Stop(); }

void Training::OnTrainingPositionReady() {
    if (ctx_.viewJob != kTrainingSetupJob) return;
    trainingWorker_.Join(); // the worker has posted as its last step
    const TrainingSetupWorker::Result& found = trainingWorker_.GetResult();
    if (found.picked) {
        trainingCells_ = found.cells;
        trainingSide_ = found.side;
    }
    if (found.solved) {
        trainingLine_ = found.line;
        trainingValue_ = found.value;
        trainingName_ = found.name;
    }
    if (!found.found) {
        // No usable game, or a generator that found no position (which ends the job
        // with a message too, rather than leaving the program busy until the user
        // stops it): the warning, then the job ends as a stopped one.
        ctx_.board.ShowMessage(u"", 0);
        ctx_.frame.ShowWarning(u"終盤トレーニング",
                               training_.source == 0
                                   ? u"問題が発生したため処理を中止しました"
                                   : u"使用可能な対局がありません\n\n有効な対局をデータベースに先に登録して下さい");
        AbortTrainingSetup();
        return;
    }
    ctx_.board.ShowMessage(u"", 0);
    ctx_.frame.SetBusy(false);
    ctx_.viewJob = 0;
    trainingKind_ = 1;
    ctx_.driver.SetupGame(&trainingCells_, trainingSide_);
    const int discs = trainingValue_ / 500;
    std::u16string text = u"「" + trainingName_ + u"」トレーニングを開始します。\n\n";
    if (trainingValue_ > 0)
        text += u"最善手は先手の" + Number(discs) + u"石勝ちです。";
    else if (trainingValue_ < 0)
        text += u"最善手は後手の" + Number(-discs) + u"石勝ちです。";
    else
        text += u"最善手は引き分けです。";
    if (!ctx_.frame.ConfirmInformation(u"", text)) return;
    mistakes_ = 0;
    trainingActive_ = true;
    ctx_.driver.StartGame();
}

void Training::AbortTrainingSetup() {
    if (ctx_.viewJob != kTrainingSetupJob) return;
    StopTrainingWorker();
    ctx_.turn.ShowStopNoticeThenLeaveBusy();
    ctx_.frame.SetStatusText(u"");
    ctx_.viewJob = 0;
    trainingActive_ = false;
}

void Training::OnBlinkTimer() {
    if (ctx_.moves < static_cast<int>(trainingLine_.size())) {
        if (answerBlink_++ % 2 == 0)
            ctx_.board.ShowSquareMark(trainingLine_[static_cast<size_t>(ctx_.moves)]);
        else
            ctx_.board.HideSquareMark();
    }
}

void Training::OnDelayTimer() {
    ctx_.driver.KillTimer(TIMER_TRAINING_DELAY);
    answerBlink_ = 0;
    ctx_.driver.SetTimer(TIMER_TRAINING_BLINK, 500);
}

void Training::ApplyTransform(BaseTransform t) {
    // A training line is a line of the game, so it turns with it.
    const std::vector<BaseTransform> step{t};
    for (uint8_t& m : trainingLine_) m = MapMoveByte(step, m);
    if (trainingKind_ == 1) {
        BoardCells cells;
        for (int s = 0; s < 64; ++s)
            cells[static_cast<size_t>(MapSquare(t, s))] = trainingCells_[static_cast<size_t>(s)];
        trainingCells_ = cells;
    }
}

bool Training::AcceptEquallyGoodMove(int square) {
    // Solved on the spot: endgame positions of the training are small.
    const int side = ctx_.game.GetSideToMove();
    BoardCells cells;
    ctx_.game.GetCells(cells);
    CReversiEngine engine;
    engine.Configure(0, 0, TrainingSetupWorker::ExactSolve());
    engine.SetPosition(cells, side);
    if (!engine.PlayMove(square, side)) return false;
    const int next = engine.GetSideToMove();
    int value;
    std::vector<uint8_t> rest;
    if (next == 0) {
        int diff = 0, black = 0, white = 0;
        engine.GetFinalResult(&diff, &black, &white);
        value = black > white ? 32000 - 1000 * white : white > black ? 1000 * black - 32000 : 0;
    } else {
        BoardCells after;
        engine.GetCells(after);
        engine.SetPosition(after, next);
        SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 0, nullptr, 0, 0);
        if (!r || r->count <= 0) return false;
        value = next == COLOR_BLACK ? r->values[0] : -r->values[0];
        // The rest of the expected line, to the end of the game.
        if (value == trainingValue_) CompleteSolvedLines(engine, *r);
        for (int i = 0; i < 64 && r->lines[0][i] <= 63; ++i) rest.push_back(r->lines[0][i]);
    }
    if (value != trainingValue_) return false;
    trainingLine_.resize(static_cast<size_t>(ctx_.moves));
    trainingLine_.push_back(static_cast<uint8_t>(square));
    trainingLine_.insert(trainingLine_.end(), rest.begin(), rest.end());
    return true;
}

} // namespace gameplay
