// What the board tells about the game through the real program's view, offscreen:
// the information modes of the top margin with their marks, tooltips and status
// lines (the database, book and opening modes with the shipped data), the balloons
// of the left margin and of the status area.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SearchMarks.h"
#include "Kestrivandole/ViewStatistics.h"
#include "game/database/OpeningTable.h"
#include "game/document/OptionFile.h"
#include "game/gameplay/GameTexts.h"
#include "tests/kestrivandole/AppFixture.h"
#include "tests/support/BoardSquares.h"

namespace {

using namespace kestrivandole;
using gameplay::ui_text::Number;

bool StartsWith(const std::u16string& text, std::u16string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The program with two human players after F5 D6, the candidates of black's
// third move analysed and the game stopped there, the margins switched on.
class BoardInfo : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock);
        ASSERT_TRUE(app.Start(TestAppSettings()));
        ASSERT_TRUE(RunUntil(clock, [&] { return Board().CellSize() > 0 && !Board().Rendering(); }));
        View().ChoosePlayers(0, 0);
        Panel().OnPanelStart(true);
        for (int square : {F5, D6}) {
            const int side = Driver().SideToMove();
            ASSERT_TRUE(RunUntil(clock, [&] { return Driver().GetPlayState() == gameplay::PLAY_HUMAN; }));
            Panel().OnPanelPlay(square);
            ASSERT_TRUE(RunUntil(clock, [&] { return Driver().SideToMove() != side; }));
        }
        ASSERT_TRUE(RunUntil(clock, [&] {
            return Driver().MovesPlayed() == 2 && Driver().Records().size() > 2 &&
                   Driver().Records()[2].candidateCount == 5 && Driver().GetPlayState() == gameplay::PLAY_HUMAN;
        }));
        Panel().OnPanelStart(false);
        ASSERT_EQ(Driver().GetPlayState(), gameplay::PLAY_STOPPED);
        // The margins answer.
        app.Document().options.extendedInfo = 1;
    }
    void TearDown() override {
        ui::test::PushModalResult(ui::IDNO);
        app.Close();
        app.Stop();
        ui::test::SetScriptedModals(false);
        ui::test::ClearModalScript();
        ui::SetClock(nullptr);
    }

    MainView& View() { return app.View(); }
    CWndBoard& Board() { return app.View().Board(); }
    gameplay::GameDriver& Driver() { return app.View().Driver(); }
    const MoveAnalysis& Shown() { return Driver().Records()[2]; }
    // What the board would report after a press or a release on a cell.
    void Press(int cell, bool withRight = false) { static_cast<IBoardEvents&>(View()).OnBoardPress(cell, withRight); }
    void Release(int cell) { static_cast<IBoardEvents&>(View()).OnBoardRelease(cell); }
    IPanelEvents& Panel() { return View(); }
    const std::u16string& Balloon() { return View().Balloons().LastMessage(); }
    const std::u16string& Status() { return View().Frame().StatusText(); }

    TempHome home{"boardinfo"};
    ui::FakeClock clock;
    KestrivandoleApp app;
};

TEST_F(BoardInfo, TopMarginShowsEachModeWithItsLabel) {
    struct Row {
        int cell;
        int mark;
        const char16_t* label;
        const char16_t* status; // how the status line begins
    } rows[] = {
        {101, 1, u"着手候補", u"着手候補: 全5箇所"}, {102, 11, u"定石数", u"定石数: "},
        {103, 9, u"Book値", u"Bookポイント: "},      {104, 10, u"評価値", u"評価ポイント: "},
        {105, 7, u"着手比率", u"着手比率: "},        {106, 8, u"着手勝率", u"着手勝率: "},
        {107, 2, u"確定石", u"確定石: 先手"},        {108, 5, u"棋譜", u"棋譜: 全2手/残58"},
    };
    for (const Row& r : rows) {
        Press(r.cell);
        EXPECT_EQ(View().BoardMark(), r.mark) << r.cell;
        EXPECT_EQ(Balloon(), r.label) << r.cell;
        EXPECT_TRUE(StartsWith(Status(), r.status)) << r.cell;
        // Letting go over the margin keeps the marks.
        Release(r.cell);
        EXPECT_EQ(View().BoardMark(), r.mark) << r.cell;
    }
    // Switching to another mode leaves no number of the one before.
    Press(105);
    Press(101);
    for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(Board().MarkKind(sq), 0) << sq;
    // Without the margin option the margins do nothing.
    app.Document().options.extendedInfo = 0;
    Press(106);
    EXPECT_EQ(View().BoardMark(), 1);
}

TEST_F(BoardInfo, RightButtonOnADiscShowsTheHintModeOfTheOptions) {
    struct Row {
        int hintMode; // the low byte of the information word
        int mark;
        const char16_t* status;
    } rows[] = {
        {5, 10, u"評価ポイント: "},
        {6, 7, u"着手比率: "},
        {3, 11, u"定石数: "},
        {0, 1, u"着手候補: 全5箇所"},
    };
    for (const Row& r : rows) {
        app.Document().options.infoShown = 0x100 | r.hintMode;
        Press(F5, true);
        EXPECT_EQ(View().BoardMark(), r.mark) << r.hintMode;
        EXPECT_TRUE(StartsWith(Status(), r.status)) << r.hintMode;
    }
}

// The database modes end as a job without a result ends: once their marks are
// drawn and the handler is over, busy mode is left. The other modes leave it be.
TEST_F(BoardInfo, TheDatabaseModesLeaveBusyModeOnceTheirMarksAreDrawn) {
    struct Row {
        const char* name;
        int cell;
        bool withRight;
        int hintMode; // the low byte of the information word, for the right button
        int mark;
        bool leavesBusyMode;
    } rows[] = {
        {"move ratio from the margin", 105, false, 0, 7, true},
        {"win rate from the margin", 106, false, 0, 8, true},
        {"move ratio as the hint mode", F5, true, 6, 7, true},
        {"win rate as the hint mode", F5, true, 7, 8, true},
        {"evaluation points from the margin", 104, false, 0, 10, false},
        {"openings as the hint mode", F5, true, 3, 11, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        app.Document().options.infoShown = 0x100 | r.hintMode;
        View().Frame().SetBusy(true);
        Press(r.cell, r.withRight);
        EXPECT_EQ(View().BoardMark(), r.mark);
        ui::ProcessUntilIdle();
        EXPECT_EQ(View().Frame().Busy(), !r.leavesBusyMode);
        EXPECT_EQ(View().BusyCursor(), !r.leavesBusyMode);
        EXPECT_EQ(Board().Widget()->isEnabled(), r.leavesBusyMode);
        View().Frame().SetBusy(false);
    }
    // A job that runs in busy mode keeps it when the marks are drawn meanwhile.
    app.Document().options.infoShown = 0x100;
    View().Jobs().BeginJob(gameplay::VIEWJOB_DESIGN_LOAD, [] {});
    View().Frame().SetBusy(true);
    Press(105);
    ui::ProcessUntilIdle();
    EXPECT_TRUE(View().Frame().Busy());
    EXPECT_FALSE(Board().Widget()->isEnabled());
    View().Jobs().EndJob(gameplay::VIEWJOB_DESIGN_LOAD);
    View().Frame().SetBusy(false);
}

TEST_F(BoardInfo, DatabaseModesMarkEveryCandidateWithItsShare) {
    const int32_t games = app.Document().database->GameCount();
    ASSERT_GT(games, 0) << "the shipped database";
    const MoveAnalysis a = Shown();

    Press(105);
    int matched = -1, marked = 0;
    for (int i = 0; i < a.candidateCount; ++i) {
        const int sq = a.squares[i];
        const std::u16string& tip = Board().SquareTip(sq);
        if (Board().MarkValue(sq) == -1) {
            EXPECT_TRUE(tip.empty()) << sq << ": no game went on here";
            continue;
        }
        // "着手比率: played/matched", drawn as played * 100 / matched percent.
        ASSERT_TRUE(StartsWith(tip, u"着手比率: ")) << sq;
        const std::string numbers(tip.begin() + 6, tip.end());
        int played = 0;
        ASSERT_EQ(std::sscanf(numbers.c_str(), "%d/%d", &played, &matched), 2) << sq;
        EXPECT_EQ(Board().MarkValue(sq), played * 100 / matched) << sq;
        ++marked;
    }
    ASSERT_GT(marked, 0) << "the tiger is in the shipped database";
    EXPECT_EQ(Status(), u"着手比率: " + Number(matched) + u"/" + Number(games) + u"件");

    Press(106);
    EXPECT_TRUE(StartsWith(Status(), u"着手勝率: " + Number(matched) + u"/" + Number(games) + u"件 (Win:")) << "";
    for (int i = 0; i < a.candidateCount; ++i) {
        const int sq = a.squares[i];
        if (Board().MarkValue(sq) == -1) continue;
        const std::u16string& tip = Board().SquareTip(sq);
        int wins = 0, losses = 0, draws = 0;
        ASSERT_TRUE(StartsWith(tip, u"着手勝率: ")) << sq;
        // The numbers are ASCII: read them past the label.
        std::string text;
        for (char16_t c : tip) text += c < 0x80 ? static_cast<char>(c) : ' ';
        ASSERT_EQ(std::sscanf(text.c_str() + 6, "%d %d %d", &wins, &losses, &draws), 3) << sq;
        EXPECT_EQ(Board().MarkValue(sq), wins * 100 / (wins + losses + draws)) << sq;
    }
}

TEST_F(BoardInfo, PanelStatisticsRunOnTheWorkerThreadsAndPriorityOfTheOptions) {
    auto* stats = dynamic_cast<ViewStatistics*>(View().Statistics());
    ASSERT_NE(stats, nullptr);
    struct Row {
        int32_t threads, priority;
    };
    for (const Row r : {Row{1, 0}, Row{5, 2}, Row{32, 6}}) {
        app.Document().options.threads = r.threads;
        app.Document().options.priorityIndex = r.priority;
        const CPanelStatistics made = stats->Make();
        EXPECT_EQ(made.Threads(), r.threads);
        EXPECT_EQ(made.Priority(), r.priority);
    }
    // The counts do not depend on how the games are shared out.
    InfoSlot one{Shown(), {}}, many{Shown(), {}};
    app.Document().options.threads = 1;
    stats->AnalyzeCandidates(one);
    app.Document().options.threads = 7;
    stats->AnalyzeCandidates(many);
    ASSERT_EQ(one.stats.statsDone, 1);
    ASSERT_EQ(many.stats.statsDone, 1);
    EXPECT_GT(one.stats.matchedGames, 0);
    EXPECT_EQ(many.stats.matchedGames, one.stats.matchedGames);
    EXPECT_EQ(many.stats.totalWins, one.stats.totalWins);
    EXPECT_EQ(many.stats.databaseGames, app.Document().database->GameCount());
}

TEST_F(BoardInfo, PanelListColumnsAreTheOptionsListSettings) {
    CWndInfo& info = View().Info();
    QTreeWidget* tree = info.List()->Tree();
    auto heading = [&](int column) { return tree->headerItem()->text(column).toStdU16String(); };
    int32_t& settings = app.Document().options.panelValues;
    settings = 0x0304; // column 1 定石, column 2 比率
    info.ShowMove(2);
    info.SetListMode(candlist::kHistory);
    info.SetListMode(candlist::kCandidates);
    ASSERT_EQ(info.ListMode(), candlist::kCandidates);
    EXPECT_EQ(heading(1), u"定石");
    EXPECT_EQ(heading(2), u"比率");

    // A stepped type lands in the options, which are saved with it.
    info.ColumnClick(1, true, false);
    EXPECT_EQ(settings, 0x0404);
    EXPECT_EQ(heading(1), u"比率");
    info.ColumnClick(2, true, true);
    EXPECT_EQ(settings, 0x0403);
    EXPECT_EQ(heading(2), u"定石");
    OptionRecord saved{};
    CPlayerHuman human;
    ASSERT_EQ(ReadOptionFile(app.Document().Path(DATAPATH_SETUP, 1), u"", u"", saved, human), 1);
    EXPECT_EQ(saved.panelValues, 0x0403);
}

TEST_F(BoardInfo, PanelFlagsOptionShowsTheCandidatesRowPicturesByValue) {
    CWndInfo& info = View().Info();
    info.ShowMove(2);
    ASSERT_EQ(info.ListMode(), candlist::kCandidates);
    const MoveAnalysis& a = *info.CurrentAnalysis();
    auto images = [&] {
        std::vector<int> out;
        for (int row = 0; row < info.List()->GetItemCount(); ++row) out.push_back(info.List()->GetItemImage(row));
        return out;
    };
    auto byValue = [&] {
        std::vector<int> out;
        for (int row = 0; row < info.List()->GetItemCount(); ++row)
            out.push_back(candlist::CandidateImage(a, static_cast<int>(info.List()->GetItemData(row)), true));
        return out;
    };
    ASSERT_EQ(app.Document().options.panelFlags, 1) << "the flags are on by default";
    EXPECT_TRUE(info.ValueColouring());
    EXPECT_EQ(images(), byValue());

    app.Document().options.panelFlags = 0;
    View().ApplyRenderOptions();
    EXPECT_FALSE(info.ValueColouring());
    EXPECT_EQ(images(), std::vector<int>(a.candidateCount, 3)) << "black to move: the black disc";

    app.Document().options.panelFlags = 1;
    View().ApplyRenderOptions();
    EXPECT_EQ(images(), byValue());
}

TEST_F(BoardInfo, OpeningsAndBookModesWithTheShippedData) {
    const int32_t registered = Openings().GetOpeningCount();
    ASSERT_GT(registered, 0);
    Press(102);
    int total = 0;
    const MoveAnalysis a = Shown();
    for (int i = 0; i < a.candidateCount; ++i) {
        const int sq = a.squares[i];
        const int count = Board().MarkValue(sq);
        if (count == -1) continue;
        total += count;
        EXPECT_TRUE(StartsWith(Board().SquareTip(sq), u"定石: ")) << sq;
        EXPECT_GT(Board().SquareTip(sq).size(), 4u) << sq;
    }
    ASSERT_GT(total, 0) << "openings go on from the tiger";
    EXPECT_EQ(Status(), u"定石数: " + Number(std::min(total, registered)) + u"/" + Number(registered) + u"件");

    // The book's candidates first say their counts are coming, then show them.
    int booked = -1;
    for (int i = 0; i < a.candidateCount; ++i)
        if (a.values16[i] != kNoBookValue) booked = a.squares[i];
    ASSERT_GE(booked, 0) << "the tiger is in the shipped book";
    Press(103);
    ASSERT_TRUE(RunUntil(clock, [&] { return Board().SquareTip(booked).find(u"計算中") == std::u16string::npos; }))
        << std::string(Board().SquareTip(booked).begin(), Board().SquareTip(booked).end());
    EXPECT_TRUE(StartsWith(Board().SquareTip(booked), u"Book値: ")) << booked;
    EXPECT_NE(Board().SquareTip(booked).find(u"参照リーフ数: "), std::u16string::npos) << "a book below the move";
    // Shown again, the counts are at hand at once.
    Press(101);
    Press(103);
    EXPECT_EQ(Board().SquareTip(booked).find(u"計算中"), std::u16string::npos);
}

TEST_F(BoardInfo, LeftMarginAndStatusAreaBalloons) {
    CPlayer* black = Driver().GetSelectedPlayer(COLOR_BLACK);
    CPlayer* white = Driver().GetSelectedPlayer(COLOR_WHITE);
    ASSERT_TRUE(black && white);
    struct Row {
        int cell;
        std::u16string text;
    } rows[] = {
        {201, u"第3手目 先手"},
        {202, u"石数 3 - 3"},
        {203, u"手数 5 - 4"},
        {204, Driver().GetOpeningText()},
        {205, u"先手 " + black->handle},
        {206, u"後手 " + white->handle},
        {207, Driver().FormatExpectedResult()},
        {208, u"停止中 (オフライン)"},
    };
    for (const Row& r : rows) {
        ASSERT_FALSE(r.text.empty()) << r.cell;
        View().Balloons().HideWaitMessage();
        Press(r.cell);
        EXPECT_EQ(Balloon(), r.text) << r.cell;
    }
    // While the game runs the state says so.
    Panel().OnPanelStart(true);
    Press(208);
    EXPECT_EQ(Balloon(), u"対局中");
    Panel().OnPanelStart(false);
    // The right button on the status area: the record's order, and the opening by name.
    Press(201);
    Press(BOARDHIT_STATUS, true);
    EXPECT_EQ(View().BoardMark(), 5);
    EXPECT_EQ(Balloon(), Driver().GetOpeningText());
    EXPECT_EQ(Board().MarkValue(F5), 1);
    EXPECT_EQ(Board().MarkValue(D6), 2);
    // At the start the opening is the start position.
    Panel().OnPanelGoToMove(0);
    Press(BOARDHIT_STATUS, true);
    EXPECT_EQ(Balloon(), u"初期盤面");
}

// A press on the board, even on the corner of the margins that shows nothing,
// keeps the hint marks of the turn away.
// The hint marks the options show after every move put their summary into the
// status line, as the same mode picked by hand does.
TEST_F(BoardInfo, TheHintMarksAfterAMoveWriteTheirSummary) {
    struct Row {
        int hintMode;
        const char16_t* status;
    } rows[] = {{5, u"評価ポイント: "}, {0, u"着手候補: 全5箇所"}};
    for (const Row& r : rows) {
        app.Document().options.infoShown = 0x100 | r.hintMode;
        app.Document().options.showCandidates = 0;
        View().Frame().SetStatusText(u"");
        Panel().OnPanelStart(true);
        EXPECT_TRUE(RunUntil(clock, [&] { return StartsWith(Status(), r.status); })) << r.hintMode;
        Panel().OnPanelStart(false);
    }
}

// The automatic candidate marks blink without tooltips, which would open and
// vanish with every blink; the candidate marks shown after them have theirs.
TEST_F(BoardInfo, BlinkingCandidateMarksHaveNoTooltips) {
    app.Document().options.showCandidates = 1;
    app.Document().options.candidateSeconds = 1;
    app.Document().options.infoShown = 0x100; // the candidate moves after the blinking
    const std::vector<int> legal = [&] {
        std::vector<int> squares;
        for (int sq = 0; sq < 64; ++sq)
            if (Driver().Game().board.IsLegalMove(sq, COLOR_BLACK)) squares.push_back(sq);
        return squares;
    }();
    ASSERT_EQ(legal.size(), 5u);
    const auto allMarked = [&] {
        return std::all_of(legal.begin(), legal.end(),
                           [&](int sq) { return Board().GetSquare(sq) == SQUARE_HINT_BLACK; });
    };
    Panel().OnPanelStart(true);
    ASSERT_TRUE(RunUntil(clock, [&] { return Driver().AutoMarksRunning() && allMarked(); }));
    for (int sq : legal) EXPECT_EQ(Board().SquareTip(sq), u"") << sq;
    ASSERT_TRUE(RunUntil(clock, [&] { return !Driver().AutoMarksRunning() && allMarked(); }));
    for (int sq : legal) EXPECT_TRUE(StartsWith(Board().SquareTip(sq), u"着手候補: ")) << sq;
    Panel().OnPanelStart(false);
}

TEST_F(BoardInfo, APressOnTheMarginCornerHidesTheMarksOfTheTurn) {
    ASSERT_FALSE(Driver().MarksHiddenForUser());
    Press(100);
    EXPECT_TRUE(Driver().MarksHiddenForUser());
    EXPECT_EQ(View().BoardMark(), 0);
}

// A square the running search restores shows the mover's hint mark again, as
// the information modes put it under every number: black's when black is to
// move, white's otherwise. A disc is left alone.
TEST_F(BoardInfo, ASquareTheSearchRestoresShowsTheMoversHintMark) {
    SearchMarks marks(Board(), Driver());
    struct Row {
        const char* name;
        int side;
        int square; // an empty square of the position
        int32_t code;
    };
    const Row rows[] = {
        {"black to move", COLOR_BLACK, C4, SQUARE_HINT_BLACK},
        {"white to move", COLOR_WHITE, C3, SQUARE_HINT_WHITE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BoardCells cells;
        Driver().Game().GetCells(cells);
        Driver().SetupGame(&cells, row.side);
        ASSERT_EQ(Driver().Game().GetSideToMove(), row.side);
        ASSERT_EQ(cells[row.square], 0);
        marks.MarkScore(row.square, 4);
        ASSERT_NE(Board().MarkKind(row.square), 0);
        marks.RestoreSquare(row.square);
        EXPECT_EQ(Board().GetSquare(row.square), row.code);
        EXPECT_EQ(Board().MarkKind(row.square), 0) << "the number goes";
        const int32_t disc = Board().GetSquare(D4);
        marks.RestoreSquare(D4);
        EXPECT_EQ(Board().GetSquare(D4), disc);
    }
}

// The board-image viewers get the pictures the board presents.
class ViewerHost final : public IBoardHost {
public:
    bool ImageDeliveryRunning() override { return true; }
    void UpdateBoardImage(const uint32_t* pixels, int32_t width, int32_t height) override {
        images.emplace_back(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    std::vector<std::vector<uint32_t>> images;
};

// A mode drawn over another takes the marks before away without presenting the
// board: the viewers of the board's image never get the board between the two,
// only pictures of the new marks. Taking the marks away alone presents the board.
TEST_F(BoardInfo, AModeSwitchReachesTheBoardImageOnlyWithItsMarks) {
    ViewerHost viewers;
    Board().SetHost(&viewers);
    struct Restore {
        MainView& view;
        ~Restore() { view.Board().SetHost(&view.Balloons()); }
    } restore{View()};
    struct Row {
        const char* name;
        std::function<void()> show;
        int mark;
    };
    const Row rows[] = {
        {"record order", [&] { View().ShowRecordOrder(); }, 5},
        {"stable discs over the record order", [&] { View().ShowStableDiscs(); }, 2},
        {"evaluation points over the stable discs",
         [&] {
             app.Document().options.infoShown = 0x105;
             View().ShowHints();
         },
         10},
        {"record order over the evaluation points", [&] { View().ShowRecordOrder(); }, 5},
        {"the record's move over the record order", [&] { View().ShowLastMove(); }, 12},
        {"no marks", [&] { View().RemoveBoardMark(); }, 0},
    };
    View().RemoveBoardMark();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        viewers.images.clear();
        r.show();
        EXPECT_EQ(View().BoardMark(), r.mark);
        ASSERT_FALSE(viewers.images.empty()) << "the board is presented";
        for (size_t i = 0; i + 1 < viewers.images.size(); ++i)
            EXPECT_TRUE(viewers.images[i] == viewers.images.back()) << "picture " << i << " is not the last";
    }
}

// The record's move at the shown position in the mark of the colour that plays
// it; at the end of the record there is none.
TEST_F(BoardInfo, TheRecordsMoveAtTheShownPositionIsMarkedInItsColour) {
    View().ShowRecordOrder();
    Panel().OnPanelGoToMove(1);
    ASSERT_EQ(Driver().MovesPlayed(), 1);
    View().ShowLastMove();
    EXPECT_EQ(View().BoardMark(), 12);
    EXPECT_EQ(Board().GetSquare(D6), SQUARE_HINT_WHITE) << "white's D6";
    for (int sq = 0; sq < 64; ++sq) EXPECT_EQ(Board().MarkKind(sq), 0) << sq;
    Panel().OnPanelGoToMove(0);
    View().ShowLastMove();
    EXPECT_EQ(Board().GetSquare(F5), SQUARE_HINT_BLACK) << "black's F5";
    EXPECT_EQ(Board().GetSquare(D6), SQUARE_EMPTY);
    Panel().OnPanelGoToMove(2);
    ASSERT_EQ(Driver().MovesPlayed(), 2);
    View().ShowLastMove();
    EXPECT_EQ(View().BoardMark(), 12);
    for (int sq = 0; sq < 64; ++sq)
        EXPECT_TRUE(Board().GetSquare(sq) != SQUARE_HINT_BLACK && Board().GetSquare(sq) != SQUARE_HINT_WHITE) << sq;
}

} // namespace
