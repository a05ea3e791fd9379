// The game as a player meets it, on the real main window offscreen: the computer
// keeps playing once a player file with phrases exists, an opened or pasted record
// shows its analysis in the panel and the chart, the record is stepped both ways
// with the panel's spin control, a typed number and the chart, the list turns to
// the history when a game ends, and the last move carries its mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/boardview/CandidateList.h"
#include "game/boardview/DlgMiniBoard.h"
#include "game/document/GameFile.h"
#include "game/document/GgfRecord.h"
#include "game/document/SgfRecord.h"
#include "game/document/TextRecord.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "game/gameplay/ChartPoints.h"
#include "platform/base/Random15.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ModalScript.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/BoardSquares.h"

namespace {

using namespace kestrivandole;
using gameplay::GameDriver;

enum : int { kViewRecordFromClipboard = 32930, kPlayersCommand = 32781, kOpenGame = commands::ID_FILE_OPEN_GAME };

// A random game to its end: each position's legal moves as its candidates with
// values of their own, the move played among them. Passes come as they fall.
GameFileData RandomFinishedGame(uint32_t seed) {
    GameFileData game;
    CReversiEngine scratch;
    scratch.SetStartPosition();
    scratch.GetInitialPosition(&game.start, &game.startSide);
    platform::Random15 random(seed);
    for (int move = 0;; ++move) {
        MoveAnalysis a{};
        scratch.GetCells(a.cells);
        a.side = static_cast<uint8_t>(scratch.GetSideToMove());
        a.played = kNoPlayedCandidate;
        if (a.side == 0) {
            game.records.push_back(a);
            break;
        }
        for (int sq = 0; sq < 64 && a.candidateCount < kMaxCandidates; ++sq) {
            if (!scratch.board.IsLegalMove(sq, a.side)) continue;
            const int i = a.candidateCount++;
            a.squares[i] = static_cast<uint8_t>(sq);
            a.values[i] = (move * 173 + i * 611) % 9000 - 4500;
            a.values16[i] = static_cast<int16_t>(kNoBookValue);
            a.flags[i] = 4;
            std::fill(a.lines[i].data(), a.lines[i].data() + 64, kMoveListEnd);
        }
        a.played = static_cast<uint8_t>(random.Next() % a.candidateCount);
        scratch.PlayMove(a.squares[a.played], a.side);
        game.records.push_back(a);
    }
    game.shownMove = static_cast<int>(game.records.size()) - 1;
    return game;
}

// The first seed whose random game has a pass, fills the board and ends with a
// move of white.
GameFileData RandomGameWithPass() {
    for (uint32_t seed = 1;; ++seed) {
        GameFileData g = RandomFinishedGame(seed);
        if (g.records.size() != 61 || g.records[59].side != COLOR_WHITE) continue;
        for (size_t k = 1; k < g.records.size() - 1; ++k)
            if (g.records[k].side == g.records[k - 1].side) return g;
    }
}

std::u16string MoveText(int square) {
    return {static_cast<char16_t>(u'A' + square % 8), static_cast<char16_t>(u'1' + square / 8)};
}

// A key as the window system delivers it to the focused window; every key is an
// event of its own for the application's key filter.
void SendKey(QWidget* target, int key) {
    static std::vector<std::unique_ptr<QKeyEvent>> sent;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        sent.push_back(std::make_unique<QKeyEvent>(type, key, Qt::NoModifier));
        QCoreApplication::sendEvent(target, sent.back().get());
    }
}

class RecordView : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
        ASSERT_TRUE(Settle());
        dir_ = home_.Root() / "files";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        ui::test::ClearModalScript();
        if (Driver().GetPlayState() != gameplay::PLAY_STOPPED) Trigger(ID_GAME_STOP);
        CloseAfterScriptedTest(app_);
    }

    GameDriver& Driver() { return app_->View().Driver(); }
    CWndInfo& Info() { return app_->View().Info(); }
    CWndPointGraph& Chart() { return app_->View().Chart(); }
    bool Settle() {
        return RunUntil(clock_, [&] { return !Driver().RecordLoadRunning() && !app_->View().Frame().Busy(); });
    }
    void Trigger(int id) {
        app_->Frame().UpdateCommandUI();
        app_->Frame().Trigger(id);
        ui::ProcessUntilIdle();
    }
    void OpenGame(const GameFileData& game, const char* name) {
        const fs::path path = dir_ / name;
        ASSERT_EQ(SaveGameFile(path.u16string().c_str(), nullptr, game), 1);
        ui::test::PushModal([path](ui::CWnd& w) {
            auto& dialog = static_cast<ui::CMyFileDialog&>(w);
            dialog.SetChosen({path.u16string()});
            dialog.EndDialog(ui::IDOK);
        });
        Trigger(kOpenGame);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(app_->View().Frame().StatusText(), u"対局を開く完了");
    }
    void Paste(const std::vector<uint8_t>& moves) {
        std::u16string text;
        for (uint8_t m : moves) text += MoveText(m);
        ui::SetClipboardText(text);
        // Playable from the untouched start and from the shown position: the chooser.
        ui::test::PushModal([](ui::CWnd& w) {
            auto& d = dynamic_cast<CDlgFileMode&>(w);
            d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).Choose(0);
            d.ClickButton(ui::IDOK);
        });
        Trigger(kViewRecordFromClipboard);
        ASSERT_TRUE(Settle());
    }

    // The panel's slot and the chart's column of move k hold record k.
    void ExpectShownRecords(const std::vector<MoveAnalysis>& records, const char* when) {
        ASSERT_EQ(Info().MoveCount(), static_cast<int>(records.size())) << when;
        const CEvalChartModel& m = Chart().Model();
        for (size_t k = 0; k < records.size(); ++k) {
            const MoveAnalysis& r = records[k];
            const MoveAnalysis& slot = Info().Slot(static_cast<int>(k)).analysis;
            EXPECT_EQ(slot.side, r.side) << when << ": move " << k;
            EXPECT_EQ(slot.candidateCount, r.candidateCount) << when << ": move " << k;
            EXPECT_EQ(slot.played, r.played) << when << ": move " << k;
            if (r.candidateCount > 0) {
                EXPECT_EQ(slot.squares[0], r.squares[0]) << when << ": move " << k;
            }
            const gameplay::ChartPointValues p = gameplay::ChartPointOfRecord(r);
            EXPECT_EQ(m.points[k].side, p.side) << when << ": column " << k;
            EXPECT_EQ(m.points[k].best, p.best) << when << ": column " << k;
            EXPECT_EQ(m.points[k].worst, p.worst) << when << ": column " << k;
            EXPECT_EQ(m.points[k].played, p.played) << when << ": column " << k;
            EXPECT_EQ(m.points[k].flags, p.flags) << when << ": column " << k;
        }
        for (size_t k = records.size(); k < static_cast<size_t>(kChartPoints); ++k)
            EXPECT_EQ(m.points[k].flags, 0) << when << ": column " << k << " beyond the record";
    }

    // Move n of the record is on show: board, panel list and chart cursor.
    void ExpectShown(const std::vector<MoveAnalysis>& records, int n, const std::string& how) {
        EXPECT_EQ(Driver().MovesPlayed(), n) << how;
        EXPECT_EQ(Info().CurrentSlot(), n) << how;
        EXPECT_EQ(Chart().Model().cursor, n) << how;
        const MoveAnalysis& r = records[static_cast<size_t>(n)];
        BoardCells cells;
        Driver().Game().GetCells(cells);
        EXPECT_EQ(cells, r.cells) << how;
        ui::CListCtrl* list = Info().List();
        std::set<std::u16string> want, shown;
        for (int i = 0; i < r.candidateCount; ++i) want.insert(candlist::SquareText(r.squares[i]));
        for (int row = 0; row < list->GetItemCount(); ++row) shown.insert(list->GetItemText(row, 0));
        if (r.candidateCount > 0) {
            EXPECT_EQ(Info().ListMode(), candlist::kCandidates) << how;
            EXPECT_EQ(shown, want) << how;
        }
        const std::string number = std::to_string(n + 1);
        EXPECT_EQ(Info().MoveEdit()->GetWindowText(), std::u16string(number.begin(), number.end())) << how;
    }

    TempHome home_{"recordview"};
    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
    fs::path dir_;
};

TEST_F(RecordView, TheComputerKeepsPlayingOnceThePlayerFileWithItsPhrasesExists) {
    gameplay::GameDocument& doc = app_->Document();
    // A user without computer players (the shipped ones removed).
    RemoveShippedPlayers(*app_);
    // 設定 → プレイヤー: the default player is created and confirmed.
    ui::test::PushModalResult(ui::IDYES);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    Trigger(kPlayersCommand);
    ASSERT_EQ(ui::test::PendingModalHandlers(), 0u);
    ASSERT_FALSE(doc.computers.empty());
    ASSERT_FALSE(doc.computers[0]->filePath.empty()) << "the player was written to its file";
    const CPlayerComp& player = *doc.computers[0];
    bool speaks = false;
    for (const auto& list : player.phrases[player.level])
        for (const auto& phrase : list) speaks |= !phrase.empty();
    ASSERT_TRUE(speaks) << "the created player comments its moves";

    const struct {
        const char* name;
        int commentsOn;
        int commentMs;
    } rows[] = {
        {"comments shown for their time", 1, 40},
        {"comments switched off", 0, 1000},
    };
    for (const auto& r : rows) {
        doc.options.visualSwitches[10] = r.commentsOn;
        doc.options.commentMs = r.commentMs;
        Driver().SelectPlayers(1, 1);
        Trigger(ID_GAME_NEW);
        EXPECT_TRUE(RunUntil(clock_, [&] { return Driver().MovesPlayed() >= 6; }))
            << r.name << ": stopped at move " << Driver().MovesPlayed();
        Trigger(ID_GAME_STOP);
        ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().GetPlayState() == gameplay::PLAY_STOPPED; }));
        // Every move the computer made is the played candidate of its slot, so the
        // history list names its square.
        for (int n = 0; n + 1 < Driver().MovesPlayed(); ++n) {
            const MoveAnalysis& slot = Info().Slot(n).analysis;
            const MoveAnalysis& record = Driver().Records()[static_cast<size_t>(n)];
            ASSERT_LT(slot.played, slot.candidateCount) << r.name << ": move " << n;
            EXPECT_EQ(slot.squares[slot.played], record.squares[record.played]) << r.name << ": move " << n;
        }
    }
}

// A game of two computers paused while a move is shown (its flips turning, its
// sound playing), before the next turn has begun: the history lists every move
// on the board, that one too, each with its square.
TEST_F(RecordView, AGamePausedWhileAMoveIsShownListsEveryMoveOnTheBoard) {
    const int computer = AddComputerPlayer(*app_);
    ASSERT_GT(computer, 0);
    app_->View().ChoosePlayers(computer, computer);
    Trigger(ID_GAME_NEW);
    Trigger(ID_GAME_START);
    // The third move is on the board and its turn is not over: the panel has no
    // slot for the position after it yet.
    ASSERT_TRUE(
        RunUntil(clock_, [&] { return Driver().MovesPlayed() >= 3 && Info().MoveCount() == Driver().MovesPlayed(); }));
    const int moves = Driver().MovesPlayed();
    Trigger(ID_GAME_STOP);
    ASSERT_EQ(Driver().GetPlayState(), gameplay::PLAY_STOPPED);
    ASSERT_EQ(Driver().MovesPlayed(), moves) << "the board keeps the move";

    EXPECT_EQ(Info().MoveCount(), moves + 1);
    EXPECT_EQ(Info().CurrentSlot(), moves);
    ASSERT_EQ(Info().ListMode(), candlist::kHistory);
    ui::CListCtrl* list = Info().List();
    ASSERT_EQ(list->GetItemCount(), moves);
    const MoveList& history = Driver().Game().GetHistory();
    for (int row = 0; row < moves; ++row)
        EXPECT_EQ(list->GetItemText(row, 1), candlist::SquareText(history[static_cast<size_t>(row)] & 0x7F))
            << "move " << row + 1;
}

TEST_F(RecordView, AnOpenedGameShowsItsAnalysisAndIsSteppedBothWaysByPanelAndChart) {
    // A short game first, so that the long one has something to replace.
    GameFileData shortGame = RandomFinishedGame(7);
    shortGame.records.resize(5);
    shortGame.records.back().played = kNoPlayedCandidate;
    shortGame.shownMove = 4;
    OpenGame(shortGame, "short.zkg");
    ExpectShownRecords(Driver().Records(), "the short game");

    const GameFileData game = RandomGameWithPass();
    OpenGame(game, "long.zkg");
    const std::vector<MoveAnalysis>& records = Driver().Records();
    ASSERT_EQ(records.size(), game.records.size());
    const int last = static_cast<int>(records.size()) - 1;
    ExpectShownRecords(records, "the opened game");
    ExpectShown(records, last, "opened at its end");

    // The spin control down to move 16 and up again to the end.
    for (int n = last - 1; n >= 16; --n) {
        Info().Spin()->Step(-1);
        ui::ProcessUntilIdle();
        ExpectShown(records, n, "spin down to " + std::to_string(n));
    }
    for (int n = 17; n <= last; ++n) {
        Info().Spin()->Step(1);
        ui::ProcessUntilIdle();
        ExpectShown(records, n, "spin up to " + std::to_string(n));
    }

    // A typed move number, down and up; a number past the end shows the end.
    const struct {
        const char* typed;
        int shown;
    } typed[] = {{"17", 16}, {"40", 39}, {"99", last}, {"1", 0}};
    QWidget* edit = Info().MoveEdit()->Widget();
    for (const auto& t : typed) {
        edit->setFocus();
        Info().MoveEdit()->SetWindowText(std::u16string(t.typed, t.typed + std::char_traits<char>::length(t.typed)));
        SendKey(edit, Qt::Key_Return);
        ui::ProcessUntilIdle();
        ExpectShown(records, t.shown, std::string("typed ") + t.typed);
    }

    // A click on a column of the chart, shown as the user shows it.
    if (!app_->Frame().IsControlBarVisible(BAR_CHART)) Trigger(ID_VIEW_CHART);
    ASSERT_TRUE(app_->Frame().IsControlBarVisible(BAR_CHART));
    ui::ProcessUntilIdle();
    QWidget* chart = Chart().Widget();
    const CEvalChartModel& model = Chart().Model();
    int x = -1, y = -1;
    for (int py = 0; py < model.height && x < 0; ++py)
        for (int px = 0; px < model.width; ++px) {
            int32_t drag = kDragNone;
            const std::optional<int32_t> column = model.PressRequest(px, py, drag);
            if (column && *column == 30) {
                x = px;
                y = py;
                break;
            }
        }
    ASSERT_GE(x, 0) << "column 30 of the chart";
    LeftClick(chart, QPoint(x, y));
    ui::ProcessUntilIdle();
    ExpectShown(records, 30, "chart column 30");

    // The arrow keys of the chart.
    chart->setFocus();
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right}) {
        const std::optional<int32_t> wanted =
            Chart().Model().KeyRequest(key == Qt::Key_Left ? ui::VK_LEFT : ui::VK_RIGHT);
        ASSERT_TRUE(wanted.has_value());
        SendKey(chart, key);
        ui::ProcessUntilIdle();
        ExpectShown(records, *wanted, "chart arrow key");
    }

    // The jumps of the chart's menu.
    const struct {
        const char* name;
        int id;
    } jumps[] = {
        {"開始局面へ", ID_CHART_FIRST},          {"先手-最悪手へ", ID_CHART_BLACK_WORST},
        {"後手-最悪手へ", ID_CHART_WHITE_WORST}, {"後手-次の悪手へ", ID_CHART_WHITE_NEXT},
        {"最終局面へ", ID_CHART_LAST},
    };
    for (const auto& j : jumps) {
        CEvalChartModel expected = Chart().Model();
        const int target = j.id == ID_CHART_FIRST         ? 0
                           : j.id == ID_CHART_LAST        ? last
                           : j.id == ID_CHART_BLACK_WORST ? expected.GoToWorstMove(COLOR_BLACK)
                           : j.id == ID_CHART_WHITE_WORST ? expected.GoToWorstMove(COLOR_WHITE)
                                                          : expected.GoToNextBadMove(COLOR_WHITE);
        ui::SendCommand(&Chart(), j.id);
        ui::ProcessUntilIdle();
        ExpectShown(records, std::min(target, last), j.name);
    }

    // The last move played on the board ends the game: the list shows the moves.
    Info().Spin()->Step(-1);
    ui::ProcessUntilIdle();
    ExpectShown(records, last - 1, "the last move again");
    // The square is taken now: starting the game rewrites the driver's records.
    const MoveAnalysis& before = records[static_cast<size_t>(last - 1)];
    ASSERT_LT(before.played, before.candidateCount);
    const int lastSquare = before.squares[before.played];
    Driver().SelectPlayers(0, 0);
    Trigger(ID_GAME_START);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().GetPlayState() == gameplay::PLAY_HUMAN; }));
    ClickSquare(app_->View().Board(), lastSquare);
    // The flips turn first; the end of the game follows them.
    ASSERT_TRUE(RunUntil(clock_, [&] {
        return Driver().Game().GetSideToMove() == 0 && Driver().GetPlayState() == gameplay::PLAY_STOPPED;
    }));
    EXPECT_EQ(Info().CurrentSlot(), last);
    EXPECT_EQ(Info().ListMode(), candlist::kHistory);
    EXPECT_EQ(Info().List()->GetItemCount(), last);
    // The chart's closing point is nobody's and drawn nowhere; it carries the last
    // position's candidates turned over: the highest as best, the lowest as worst
    // and the move played as played.
    const MoveAnalysis& ended = Driver().Records()[static_cast<size_t>(last - 1)];
    ASSERT_GT(ended.candidateCount, 0);
    ASSERT_LT(ended.played, ended.candidateCount);
    int32_t best = -100000, worst = 100000;
    for (int i = 0; i < ended.candidateCount; ++i) {
        best = std::max(best, -ended.Value(i));
        worst = std::min(worst, -ended.Value(i));
    }
    const auto& closing = Chart().Model().points[last];
    EXPECT_EQ(closing.side, 0);
    EXPECT_EQ(closing.flags, 0);
    EXPECT_EQ(closing.best, best);
    EXPECT_EQ(closing.worst, worst);
    EXPECT_EQ(closing.played, -ended.Value(ended.played));
}

// A record dropped on the board is reported by its loader: the step it is at,
// then the end of the load. It is not reported as a game file opened.
TEST_F(RecordView, ADroppedRecordIsReportedByItsLoaderAlone) {
    RecordedGame game;
    game.start.cell[D4] = COLOR_WHITE;
    game.start.cell[E4] = COLOR_BLACK;
    game.start.cell[D5] = COLOR_BLACK;
    game.start.cell[E5] = COLOR_WHITE;
    game.startSide = COLOR_BLACK;
    const uint8_t moves[] = {MoveByte(F5, COLOR_BLACK), MoveByte(D6, COLOR_WHITE), MoveByte(C3, COLOR_BLACK)};
    std::copy(std::begin(moves), std::end(moves), game.moves.move);
    game.moveCount = game.currentMove = 3;
    const struct {
        const char* name;
        const char* file;
        std::function<bool(const char16_t*)> write;
    } rows[] = {
        {"text record", "game.txt", [&](const char16_t* p) { return WriteTextRecord(p, game, TextRecordExtras{}); }},
        {"SGF", "game.sgf", [&](const char16_t* p) { return WriteSgfRecord(p, game); }},
        {"GGF", "game.ggf", [&](const char16_t* p) { return WriteGgfRecord(p, game, GgfHeader{}); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = dir_ / r.file;
        ASSERT_TRUE(r.write(path.u16string().c_str()));
        app_->View().OnFileDropped(path.u16string());
        EXPECT_EQ(app_->View().Frame().StatusText(), u"処理中:1手目");
        ASSERT_TRUE(Settle());
        EXPECT_EQ(app_->View().Frame().StatusText(), u"棋譜入力完了");
        EXPECT_EQ(Driver().MovesPlayed(), 3);
    }
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
}

// Stepping back along a record names the shown position's opening in the status
// line, not the one of the position left.
TEST_F(RecordView, SteppingAlongTheRecordNamesTheShownPositionInTheStatusLine) {
    app_->Document().options.openingInStatus = 1;
    app_->Document().options.predictionInStatus = 0;
    const GameFileData game = RandomGameWithPass();
    OpenGame(game, "status.zkg");
    const int last = static_cast<int>(Driver().Records().size()) - 1;
    ASSERT_GT(last, 0);
    for (int n = last; n > 0; --n) {
        Info().Spin()->Step(-1);
        ui::ProcessUntilIdle();
    }
    EXPECT_EQ(app_->Frame().StatusBar().GetPaneText(0), u"初期盤面");
}

TEST_F(RecordView, PastedRecordsPutEachAnalysisInItsColumnWithTheRightColours) {
    gameplay::GameDocument& doc = app_->Document();
    // Shallow analyses keep the test quick; the placement is what counts.
    doc.options.hintDepth = 0x101;
    doc.options.hintWldEmpties = 0;
    doc.options.hintExactEmpties = 0;
    const GameFileData game = RandomGameWithPass();
    std::vector<uint8_t> moves;
    for (size_t k = 0; k + 1 < game.records.size(); ++k)
        moves.push_back(game.records[k].squares[game.records[k].played]);

    const struct {
        const char* name;
        size_t count;
    } rows[] = {{"ten moves", 10}, {"a whole game with a pass", moves.size()}};
    for (const auto& r : rows) {
        Driver().NewGame();
        ASSERT_TRUE(Settle());
        Paste(std::vector<uint8_t>(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(r.count)));
        const std::vector<MoveAnalysis>& records = Driver().Records();
        ASSERT_EQ(records.size(), r.count + 1) << r.name;
        for (size_t k = 0; k < records.size(); ++k)
            EXPECT_EQ(records[k].side, game.records[k].side) << r.name << ": move " << k;
        ExpectShownRecords(records, r.name);
        EXPECT_EQ(Info().CurrentSlot(), static_cast<int>(r.count)) << r.name;
    }
    // The history row of white's last move shows the white disc.
    const int lastMove = static_cast<int>(moves.size()) - 1;
    ASSERT_EQ(game.records[static_cast<size_t>(lastMove)].side, COLOR_WHITE) << "the chosen game ends with white";
    ASSERT_EQ(Info().ListMode(), candlist::kHistory);
    ui::CListCtrl* list = Info().List();
    bool found = false;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemData(row) != lastMove) continue;
        found = true;
        EXPECT_EQ(list->GetItemImage(row), 4) << "the white disc";
    }
    EXPECT_TRUE(found);
}

TEST_F(RecordView, TheLastMoveCarriesItsMark) {
    // Black's F5 carries the mark until white answers with D6, which leaves F5 as
    // it was: the cell's pixels then differ by the mark alone.
    Driver().SelectPlayers(0, 0);
    Trigger(ID_GAME_NEW);
    ASSERT_TRUE(RunUntil(clock_, [&] { return Driver().GetPlayState() == gameplay::PLAY_HUMAN; }));
    CWndBoard& board = app_->View().Board();
    const auto cellPixels = [&](int square) {
        int32_t w = 0, h = 0;
        board.Canvas().GetCanvasSize(w, h);
        const uint32_t* pixels = board.Canvas().GetCanvasPixels();
        const int s = board.CellSize();
        std::vector<uint32_t> out;
        for (int y = (square / 8 + 1) * s; y < (square / 8 + 2) * s; ++y)
            for (int x = (square % 8 + 1) * s; x < (square % 8 + 2) * s; ++x)
                out.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] &
                              0xFFFFFF);
        return out;
    };
    const auto played = [&](int moves) {
        return RunUntil(clock_, [&] {
            return Driver().MovesPlayed() == moves && Driver().GetPlayState() == gameplay::PLAY_HUMAN &&
                   !board.Rendering();
        });
    };
    ClickSquare(board, F5);
    ASSERT_TRUE(played(1));
    EXPECT_EQ(board.GetSquare(F5), SQUARE_BLACK_LAST) << "the mark stays while white thinks";
    const std::vector<uint32_t> marked = cellPixels(F5);
    ClickSquare(board, D6);
    ASSERT_TRUE(played(2));
    EXPECT_EQ(board.GetSquare(F5), SQUARE_BLACK);
    EXPECT_EQ(board.GetSquare(D6), SQUARE_WHITE_LAST);
    EXPECT_NE(cellPixels(F5), marked) << "the mark was drawn over the last move";
}

TEST_F(RecordView, AMiniBoardLoadsItsWholeLineIntoTheMainBoard) {
    // The mini board shows its first move only; the main board gets the start and
    // the whole line.
    BoardCells start;
    Driver().Game().GetCells(start);
    MoveList line;
    std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
    line[0] = 0x80 | F5;
    line[1] = D6;
    line[2] = 0x80 | C3;
    auto* mini = new CDlgMiniBoard;
    ASSERT_TRUE(mini->Create(u"定石", 40, 40));
    mini->SetGame(start, COLOR_BLACK, line);
    mini->ShowMove(1);
    ui::SendCommand(mini, ID_MINI_LOAD);
    EXPECT_TRUE(RunUntil(clock_, [&] { return Driver().Game().GetRecordedMoveCount() == 3; }))
        << "the line is the main board's record";
    mini->OnClose();
    ui::ProcessUntilIdle();

    // A block whose moves carry no end mark is taken as its position alone.
    auto* block = new uint8_t[129];
    block[0] = COLOR_BLACK;
    std::memcpy(block + 1, start.cell, 64);
    std::fill(block + 65, block + 129, static_cast<uint8_t>(0x80 | F5));
    block[66] = D6;
    ASSERT_TRUE(app_->View().PostMessage(WM_VIEW_LOADRECORD, 0, reinterpret_cast<ui::LPARAM>(block)));
    ASSERT_TRUE(Settle());
    ui::ProcessUntilIdle();
    EXPECT_EQ(Driver().Game().GetRecordedMoveCount(), 0);
    EXPECT_EQ(Driver().MovesPlayed(), 0);
}

} // namespace
