// The information panel: its slots through a game, the list it shows, what the
// user's keys, clicks and menus send to the view, and docking into the frame.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

#include "game/boardview/InfoPanel.h"
#include "game/boardview/PointGraph.h"
#include "game/document/Player.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Frame.h"
#include "tests/boardview/PanelTestSupport.h"
#include "tests/support/UiInput.h"

using paneltest::Candidate;
using paneltest::CRecordingView;
using paneltest::MakeAnalysis;
using S = CRecordingView::Seen;

namespace {

// Message number the recording view notes for a request from the panel. The tests compare whole
// records: this message, then a request number, then one argument, such as {kCmd, 3, 2} for
// request 3 with slot 2.
constexpr unsigned kCmd = paneltest::kPanelRequest;

// Puts one panel on a view that only records. The view is both owner and receiver of events, so a
// test acts on the panel and then compares what view.Take() hands back. Take also empties the
// record, so each comparison covers just the steps since the previous Take.
struct PanelFixture : ::testing::Test {
    void SetUp() override {
        paneltest::EnsureApp();
        paneltest::EnsureTables();
        view.Create(nullptr, {0, 0, 400, 700}, 0);
        view.ShowWindow(true);
        info.SetOwner(&view, nullptr, 1.0);
        info.SetEvents(&view);
        // The first rectangle is the docked place, 165 by 600, and the second the floating one.
        // The panel is given the address of settings and writes the user's choice of columns
        // through it.
        ASSERT_TRUE(info.Create(&view, {0, 0, 165, 600}, {100, 100, 265, 700}, &settings));
        paneltest::ProcessEvents();
        // Drops whatever creating and showing the panel sent, so that a test's first comparison
        // holds only its own requests.
        view.Take();
    }
    // The modal script is shared by all tests. A handler that no menu consumed would otherwise
    // wait for the next test, with references to locals that are gone.
    void TearDown() override { ui::test::ClearModalScript(); }

    // Three candidates for black at the start: D3 3000, C4 1000, F5 -2000.
    void ThreeCandidates() {
        // Squares count from 0 along the rows, eight to a row: D3 is row 2, column 3, so 2 * 8 + 3
        // = 19. C4 is 3 * 8 + 2 = 26 and F5 is 4 * 8 + 5 = 37.
        const uint8_t squares[] = {19, 26, 37};
        const int32_t values[] = {3000, 1000, -2000};
        const uint8_t kinds[] = {12, 12, 12};
        info.SetCandidates(paneltest::StartCells(), 3, squares, values, kinds, nullptr, nullptr, true);
    }
    // Reads a column from top to bottom as the list shows it, so the result gives the sort order
    // as well as the texts.
    std::vector<std::u16string> Column(int column) {
        std::vector<std::u16string> out;
        for (int row = 0; row < info.List()->GetItemCount(); ++row)
            out.push_back(info.List()->GetItemText(row, column));
        return out;
    }
    // The window handle in the message is what tells the panel whether the key was meant for the
    // list or for the move edit. The tests pass it straight to PreTranslateKey, whose result says
    // whether the panel kept the key (true) or lets it go on to the control (false).
    ui::KeyMessage Key(ui::CWnd* target, int vk, unsigned msg = ui::WM_KEYDOWN) {
        return ui::KeyMessage{msg, vk, false, false, false, false, target->GetSafeHwnd()};
    }

    // Declared before the panel, which holds its address. Members are destroyed in reverse order,
    // so the panel goes first, then the view, then this value.
    int32_t settings = 0;
    CRecordingView view;
    CWndInfo info;
};

TEST_F(PanelFixture, CandidatesSortedByTheFirstStatistic) {
    // Slot 0 starts a new game. The candidates that follow go into the slot begun last, so this
    // call has to come first.
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    EXPECT_EQ(info.ListMode(), candlist::kCandidates);
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"D3", u"C4", u"F5"}));
    // The shown figure is the value divided by 500, with one decimal: 3000 gives 6.0, 1000 gives
    // 2.0 and -2000 gives -4.0.
    EXPECT_EQ(Column(1), (std::vector<std::u16string>{u"6.0", u"2.0", u"-4.0"}));
    EXPECT_EQ(Column(2), (std::vector<std::u16string>{u"----", u"----", u"----"}));
    EXPECT_EQ(info.List()->Tree()->headerItem()->text(1).toStdU16String(), u"評価");

    // With both flags false a click sorts. By square number D3 (19) would come before C4 (26), but
    // the order goes by the letter first, so C4 leads.
    info.ColumnClick(0, false, false);
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"C4", u"D3", u"F5"})) << "by square, column-major";

    // Stepping column 1 backwards from 評価 gives 手差 and tells the view.
    view.Take();
    // With both flags true the click changes which statistic the column shows, instead of sorting
    // by it.
    info.ColumnClick(1, true, true);
    int32_t t1, t2;
    // Reads the choice back from the fixture's own variable, which shows that the panel stored it
    // through the pointer given to Create. The header text and request 15 must agree with it.
    candlist::ColumnTypes(settings, t1, t2);
    EXPECT_EQ(t1, candlist::kStatMobility);
    EXPECT_EQ(info.List()->Tree()->headerItem()->text(1).toStdU16String(), u"手差");
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 15, 0}}));
}

// A new design draws the panel anew; the list keeps its rows as the user left
// them: their order, the column it is sorted by and the selected row.
TEST_F(PanelFixture, ANewDesignKeepsTheListsOrderAndSelection) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    info.ColumnClick(0, false, false);
    ASSERT_EQ(Column(0), (std::vector<std::u16string>{u"C4", u"D3", u"F5"}));
    // Row 1 is D3 in the order by square. It was also row 0 in the order by value, so a redraw
    // that fell back to the first sort would move it and fail the checks below.
    info.List()->SetItemSelected(1, true);
    paneltest::ProcessEvents();
    const int image = info.List()->GetItemImage(1);
    info.RenderPanel();
    paneltest::ProcessEvents();
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"C4", u"D3", u"F5"}));
    EXPECT_TRUE(info.List()->IsItemSelected(1));
    EXPECT_EQ(info.List()->GetSelectedCount(), 1);
    EXPECT_EQ(info.List()->GetItemImage(1), image);
    // Fails only when the row has a picture number but an empty icon. A row that never had a
    // picture, with a negative number, passes.
    EXPECT_FALSE(info.List()->Tree()->topLevelItem(1)->icon(0).isNull() && image >= 0) << "the row keeps its picture";
    // The sort goes on from the column the user chose: a second click turns it.
    info.ColumnClick(0, false, false);
    EXPECT_EQ(Column(0), (std::vector<std::u16string>{u"F5", u"D3", u"C4"}));
}

// Follows slots through their life: BeginMove closes the slot being left and opens the next,
// ShowMove only looks at one, and BeginMove(0) clears them all. The played move is taken from the
// row selected at the moment the slot is left.
TEST_F(PanelFixture, SlotsThroughAGame) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    info.HighlightCandidate(26); // C4 played
    info.BeginMove(1, COLOR_WHITE);
    // The played move is kept as an index into the slot's candidates, not as a square: C4 was
    // given second, hence 1 and not 26.
    EXPECT_EQ(info.Slot(0).analysis.played, 1);
    EXPECT_EQ(info.MoveCount(), 2);
    // The edit counts moves from 1 while slots count from 0, so slot 1 reads as 2.
    EXPECT_EQ(info.MoveEdit()->GetWindowText(), u"2");
    EXPECT_EQ(info.ListMode(), candlist::kCandidates) << "the mode follows at the next fill";

    info.ShowMove(1);
    EXPECT_EQ(info.ListMode(), candlist::kHistory) << "a slot without candidates shows the history";
    // The history lists the slots before the shown one. Slot 1 is shown, so there is a single row,
    // with the move played in slot 0.
    EXPECT_EQ(Column(1), (std::vector<std::u16string>{u"C4"}));
    EXPECT_EQ(Column(2), (std::vector<std::u16string>{u"60"}));

    // Leaving a slot with no row selected records no played move.
    const uint8_t sq[] = {18};
    const int32_t val[] = {0};
    const uint8_t kind[] = {5};
    // Filling the list selects no row, so slot 1 has a candidate but nothing chosen when the next
    // BeginMove leaves it.
    info.SetCandidates(paneltest::StartCells(), 1, sq, val, kind, nullptr, nullptr, true);
    info.BeginMove(2, COLOR_BLACK);
    EXPECT_EQ(info.Slot(1).analysis.played, kNoPlayedCandidate);
    info.ShowMove(2);
    EXPECT_EQ(Column(2), (std::vector<std::u16string>{u"60", u""})) << "no played move reads no score";

    // Showing a slot selects its played candidate.
    info.ShowMove(0);
    EXPECT_EQ(info.GetSelectedCandidate(), 1);

    // Copy out and back in: same records, statistics to be made again.
    MoveAnalysis records[kMaxMoveAnalyses];
    // The array has room for the largest number of slots; the result is how many the game uses,
    // here 3 after BeginMove(2). The same count goes back into SetMoveAnalyses.
    const int32_t n = info.GetMoveAnalyses(records);
    EXPECT_EQ(n, 3);
    // Set by hand so that the 0 found afterwards can only come from SetMoveAnalyses marking the
    // statistics as not made.
    info.Slot(0).stats.statsDone = 1;
    info.SetMoveAnalyses(records, n);
    // Compares the raw bytes, padding included, so the records have to be copied whole in both
    // directions and not field by field.
    EXPECT_EQ(0, std::memcmp(&info.Slot(0).analysis, &records[0], sizeof(MoveAnalysis)));
    EXPECT_EQ(info.Slot(0).stats.statsDone, 0);

    // A new game.
    info.BeginMove(0, COLOR_BLACK);
    EXPECT_EQ(info.MoveCount(), 1);
    EXPECT_EQ(info.Slot(0).analysis.played, kNoPlayedCandidate);
    // Slot 2 lies past the end of the new one-move game. It can still be read and must hold
    // nothing of the old game.
    EXPECT_EQ(info.Slot(2).analysis.played, kNoPlayedCandidate);
    EXPECT_EQ(info.Slot(0).analysis.candidateCount, 0);
    EXPECT_EQ(info.MoveEdit()->GetWindowText(), u"1");
}

// The clock text is hours, minutes and seconds from a count of seconds: 3725 is 3600 + 2 * 60 + 5,
// so 01:02:05. 360000 seconds are 100 hours, which two digits cannot hold, so the hours stop at
// 99.
TEST_F(PanelFixture, ClocksThinkingAndStart) {
    EXPECT_EQ(CWndInfo::ClockText(59), u"00:00:59");
    EXPECT_EQ(CWndInfo::ClockText(600), u"00:10:00");
    EXPECT_EQ(CWndInfo::ClockText(3725), u"01:02:05");
    EXPECT_EQ(CWndInfo::ClockText(360000), u"99:00:00");
    info.SetClocks(59, 600);
    EXPECT_EQ(info.Box(COLOR_BLACK).ClockText(), u"00:00:59");
    EXPECT_EQ(info.Box(COLOR_WHITE).ClockText(), u"00:10:00");

    // Makes white the side to move, which decides whose box SetThinking lights.
    info.BeginMove(1, COLOR_WHITE);
    // Lit by hand to show the difference between the two calls: SetThinking(true) touches only the
    // box of the side to move, while SetThinking(false) puts out both.
    info.Box(COLOR_BLACK).SetActive(true);
    info.SetThinking(true);
    EXPECT_TRUE(info.Box(COLOR_WHITE).IsActive());
    EXPECT_TRUE(info.Box(COLOR_BLACK).IsActive()) << "the other box is left as it was";
    EXPECT_EQ(info.StartButton().GetState(), CWndColorButton::kOn);
    EXPECT_EQ(info.Logo().GetState(), 1);
    info.SetThinking(false);
    EXPECT_FALSE(info.Box(COLOR_WHITE).IsActive());
    EXPECT_FALSE(info.Box(COLOR_BLACK).IsActive());
    EXPECT_EQ(info.StartButton().GetState(), CWndColorButton::kOff);

    CWndColorButton& b = info.StartButton();
    // Press and release at the same point inside the button make one click. The button was off
    // before it, and request 8 carries 1.
    b.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(2, 2));
    b.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(2, 2));
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 8, 1}}));

    CPlayer a, c;
    a.handle = u"あなた";
    c.handle = u"コンピュータ";
    info.AddPlayer(&a);
    info.AddPlayer(&c);
    // Selecting a player from code sends nothing. Only the user's choice in the combo box below
    // does, which is why the next Take holds request 9 alone.
    info.SelectPlayer(COLOR_WHITE, 1);
    EXPECT_EQ(info.GetSelectedPlayer(COLOR_WHITE), 1);
    // An argument other than the two colours gives 0, even though white has player 1 selected.
    EXPECT_EQ(info.GetSelectedPlayer(3), 0);
    info.Box(COLOR_BLACK).Combo()->Choose(1);
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 9, 0}}));
    info.Rescale(1.25);
    EXPECT_EQ(info.Box(COLOR_WHITE).PlayerCount(), 2) << "the players come back after a rescale";
    EXPECT_EQ(info.GetSelectedPlayer(COLOR_WHITE), 1);
    info.WaitIdle();
}

// A row becoming selected names its candidate's square; taking a row out of the
// selection names nothing while others stay selected, and -1 once none is left.
TEST_F(PanelFixture, SelectionChangesNameTheNewlySelectedCandidate) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    // Starts the table from an empty selection and an empty record, so that its first row is
    // really a change.
    info.List()->SetItemSelected(0, false);
    view.Take();
    // The rows build on one another. After the first two, rows 0 and 2 are selected; taking out 2
    // leaves 0, so nothing is sent. Row 1 joins, 0 leaves in silence, and taking out 1 empties the
    // selection and sends -1. Changing the order of the rows changes what they expect.
    struct Row {
        int row;
        bool selected;
        std::vector<S> sent;
    } rows[] = {
        {0, true, {{kCmd, 4, 19}}}, {2, true, {{kCmd, 4, 37}}}, {2, false, {}},
        {1, true, {{kCmd, 4, 26}}}, {0, false, {}},             {1, false, {{kCmd, 4, -1}}},
    };
    for (const Row& r : rows) {
        info.List()->SetItemSelected(r.row, r.selected);
        EXPECT_EQ(view.Take(), r.sent) << r.row << (r.selected ? " selected" : " deselected");
    }
}

// A highlight leaves the selected and focused states on the matching row only, and
// a list filled anew has neither.
TEST_F(PanelFixture, OnlyTheHighlightedRowKeepsTheFocusState) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    // The tree's current item is where the list keeps its focused row, so a null current item
    // means that no row has the focus state.
    QTreeWidget* tree = info.List()->Tree();
    info.HighlightCandidate(37); // F5, row 2
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->indexOfTopLevelItem(tree->currentItem()), 2);
    // No candidate lies on square 0, so there is no matching row and both states have to go from
    // the row highlighted before.
    info.HighlightCandidate(0); // no candidate
    EXPECT_EQ(tree->currentItem(), nullptr);
    EXPECT_EQ(info.List()->GetSelectedCount(), 0);
    // Gives a row the focus state again. Without it the check after the refill would pass on a
    // list that had none to lose.
    info.HighlightCandidate(26);
    ThreeCandidates();
    EXPECT_EQ(tree->currentItem(), nullptr) << "the filled list keeps no focus state";
}

// Escape takes the selected and focused states from the first selected row only:
// the board's mark goes and no row is left marked for the keys, while a focus on
// another selected row stays where it is.
TEST_F(PanelFixture, EscapeTakesTheFocusFromTheFirstSelectedRow) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    ui::CListCtrl& list = *info.List();
    list.SetMultiSelect(true);
    // In the last two cases rows 0 and 2 are selected and row 0 is the first. With the focus on 0,
    // Escape takes both states from it and leaves no focus (-1). With the focus on 2, row 0 is
    // only deselected and 2 stays focused.
    struct Row {
        const char* name;
        std::vector<int> selected;
        int focused;
        std::vector<int> selectedAfter;
        int focusedAfter;
    } rows[] = {
        {"one row, focused", {2}, 2, {}, -1},
        {"two rows, the first focused", {0, 2}, 0, {2}, -1},
        {"two rows, the second focused", {0, 2}, 2, {2}, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int row = 0; row < 3; ++row) list.SetItemSelected(row, false);
        for (int row : r.selected) list.SetItemSelected(row, true);
        list.SetItemFocused(r.focused);
        // Selecting the rows has sent requests of its own, which must not count as Escape's.
        view.Take();
        EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_ESCAPE)));
        std::vector<int> selected;
        for (int row = 0; row < 3; ++row)
            if (list.IsItemSelected(row)) selected.push_back(row);
        EXPECT_EQ(selected, r.selectedAfter);
        EXPECT_EQ(list.GetFocusedItem(), r.focusedAfter);
        // Escape sends -1 once in each case, even where row 2 stays selected. That differs from
        // deselecting a row through the list, which sends nothing while another row is still
        // selected.
        EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 4, -1}}));
    }
}

TEST_F(PanelFixture, KeysInTheListAndTheMoveEdit) {
    info.BeginMove(0, COLOR_BLACK);
    ThreeCandidates();
    // Two more slots make a game of three moves, so slot 2 is the last one for the edit and the
    // spin below. Nothing was selected on leaving slot 0, so showing it again selects no played
    // move.
    info.BeginMove(1, COLOR_WHITE);
    info.BeginMove(2, COLOR_BLACK);
    info.ShowMove(0);
    info.List()->SetItemSelected(0, false);
    view.Take();

    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_ESCAPE)));
    EXPECT_TRUE(view.Take().empty()) << "Escape without a selected row sends nothing";
    // Highlighting from code sends nothing: the first request in the Take below is already the one
    // for Return.
    info.HighlightCandidate(37); // F5, row 2
    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_RETURN)));
    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_LEFT)));
    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_RIGHT)));
    EXPECT_FALSE(info.PreTranslateKey(Key(info.List(), ui::VK_DOWN))) << "other keys go on to the list";
    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_ESCAPE)));
    // In order: Return sends 7, Left 4 and Right 5, each with the selected candidate's square, and
    // Escape sends 4 with -1.
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 7, 37}, {kCmd, 4, 37}, {kCmd, 5, 37}, {kCmd, 4, -1}}));

    info.SetListInput(false);
    EXPECT_TRUE(info.PreTranslateKey(Key(info.List(), ui::VK_DOWN))) << "swallowed while busy";
    EXPECT_EQ(info.List()->Tree()->viewport()->cursor().shape(), Qt::WaitCursor);
    info.SetListInput(true);
    EXPECT_NE(info.List()->Tree()->viewport()->cursor().shape(), Qt::WaitCursor);

    // Request 3 carries a slot, one less than the number typed, held within the game: 2 gives slot
    // 1, 0 gives slot 0, and 99 in a game of three moves gives slot 2.
    struct Row {
        const char* name;
        std::u16string text;
        std::vector<S> sent;
    } rows[] = {
        {"zero goes to the start", u"0", {{kCmd, 3, 0}}},
        {"a number past the game goes to the last slot", u"99", {{kCmd, 3, 2}}},
        {"second move", u"2", {{kCmd, 3, 1}}},
        {"no number", u"", {}},
    };
    for (const Row& r : rows) {
        info.MoveEdit()->SetWindowText(r.text);
        // Return is kept from the edit even when there is no number and nothing is sent.
        EXPECT_TRUE(info.PreTranslateKey(Key(info.MoveEdit(), ui::VK_RETURN))) << r.name;
        EXPECT_EQ(view.Take(), r.sent) << r.name;
    }

    // Spin steps outside 1 .. move count send nothing.
    info.ShowMove(0);
    view.Take();
    // Slot 0 reads as move 1, so a step down would give 0 and is dropped, and a step up gives move
    // 2, sent as slot 1. From move 3, the last, a step up would give 4 and is dropped too. One
    // request remains of the three steps.
    info.Spin()->Step(-1);
    info.Spin()->Step(1);
    info.ShowMove(2);
    info.Spin()->Step(1);
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 3, 1}}));
    // A number typed but not entered is where the step starts.
    info.ShowMove(1);
    // Slot 1 is shown, yet the typed 1 plus 1 gives move 2, sent as slot 1. The typed 3 minus 1
    // gives the same. Text that is no number falls back to the shown move: 2 - 1 is move 1, sent
    // as slot 0.
    info.MoveEdit()->SetWindowText(u"1");
    info.Spin()->Step(1);
    info.MoveEdit()->SetWindowText(u"3");
    info.Spin()->Step(-1);
    info.MoveEdit()->SetWindowText(u"x");
    info.Spin()->Step(-1);
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 3, 1}, {kCmd, 3, 1}, {kCmd, 3, 0}}));
}

// A menu command first gathers the selected candidates into Selection() and then sends its
// request; the message itself does not carry them. The receiver reads them from the panel.
TEST_F(PanelFixture, MenusSendSelections) {
    info.BeginMove(0, COLOR_BLACK);
    const uint8_t squares[] = {19, 26, 37, 44, 20, 29};
    const int32_t values[] = {600, 500, 400, 300, 200, 100};
    const uint8_t kinds[] = {9, 9, 9, 9, 9, 9};
    info.SetCandidates(paneltest::StartCells(), 6, squares, values, kinds, nullptr, nullptr, true);
    view.Take();
    // Rows 2 and 5 are squares 37 and 29, with values 400 and 100. Selection() lists them in row
    // order, so index 1 is the candidate of row 5.
    info.List()->SetItemSelected(2, true);
    info.List()->SetItemSelected(5, true);
    view.Take();
    ui::SendCommand(&info, ID_PANEL_LOOKAHEAD);
    std::vector<S> seen = view.Take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wp, 12u);
    EXPECT_EQ(info.Selection().count, 2);
    EXPECT_EQ(info.Selection().squares[0], 37);
    EXPECT_EQ(info.Selection().squares[1], 29);
    ui::SendCommand(&info, ID_PANEL_ADD_BOOK);
    EXPECT_EQ(info.Selection().values[1], 100);
    ui::SendCommand(&info, ID_PANEL_REPORT);
    EXPECT_EQ(info.CommandCaption(), u"評価レポート");
    ui::SendCommand(&info, ID_PANEL_LAST);
    seen = view.Take();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].wp, 16u);
    EXPECT_EQ(seen[1], (S{kCmd, 10, 0}));
    // The command for the last move sends 100 although this game has one slot. Unlike a number
    // typed into the edit, it is not brought down to the last slot.
    EXPECT_EQ(seen[2], (S{kCmd, 3, 100}));

    // The list's menu: the candidates' pop-up with a row selected; none while busy.
    ui::CMenu* opened = nullptr;
    // The handler stands in for the user at the next menu that opens and notes which one it was.
    // If no menu opens, it is not called and opened stays null.
    ui::test::PushModal([&](ui::CWnd& w) { opened = static_cast<ui::CMenu*>(&w); });
    info.List()->RightClick(2);
    EXPECT_EQ(opened, &info.Popup(1));
    info.SetMenuEnabled(false);
    opened = nullptr;
    ui::test::PushModal([&](ui::CWnd& w) { opened = static_cast<ui::CMenu*>(&w); });
    info.List()->RightClick(2);
    EXPECT_EQ(opened, nullptr);
    // The click while busy opened no menu, so its handler is still waiting. It has to go before
    // the next one is pushed.
    ui::test::ClearModalScript();
    ui::test::PushModal([&](ui::CWnd& w) { opened = static_cast<ui::CMenu*>(&w); });
    info.SendMessage(ui::WM_RBUTTONUP, 0, ui::MakeLParam(30, 20));
    EXPECT_EQ(opened, &info.Popup(0)) << "the panel's own menu opens while busy too";
}

// On a touch screen a finger held still on the panel itself is a right click: the
// panel's menu opens. A finger held on one of its controls is that control's.
TEST_F(PanelFixture, AFingerHeldOnThePanelOpensItsMenu) {
    // The hold is measured on this clock, so the test moves time forward instead of sleeping. The
    // clock is a local, so the pointer set here must be taken back before the test ends.
    ui::FakeClock clock;
    ui::SetClock(&clock);
    // Static, so the touch device is made once in the process and not again for each use.
    static QPointingDevice* const finger = QTest::createTouchDevice();
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    QWidget* panel = info.Widget();
    // A point of the panel's own face, where no control lies.
    QPoint face(-1, -1);
    // Tries every third pixel from (2, 2), row by row, and stops at the first with no child
    // widget. The search follows the layout, so moving a control does not break the test; the
    // assertion after it catches a panel without a free point.
    for (int y = 2; y < panel->height() && face.x() < 0; y += 3)
        for (int x = 2; x < panel->width() && face.x() < 0; x += 3)
            if (!panel->childAt(x, y)) face = QPoint(x, y);
    ASSERT_GE(face.x(), 0);
    struct Row {
        const char* name;
        int heldMs;
        bool opens;
    } rows[] = {{"held", hold, true}, {"tapped", hold / 4, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ui::CMenu* opened = nullptr;
        ui::test::PushModal([&](ui::CWnd& w) { opened = static_cast<ui::CMenu*>(&w); });
        QTest::touchEvent(panel, finger).press(0, face);
        // Time passes while the finger is still down, and the timers that are due run before the
        // release. Releasing first would turn the held case into a tap as well.
        clock.Advance(static_cast<uint64_t>(r.heldMs));
        ui::ProcessUntilIdle();
        QTest::touchEvent(panel, finger).release(0, face);
        paneltest::ProcessEvents();
        EXPECT_EQ(opened, r.opens ? &info.Popup(0) : nullptr);
        // A tap leaves its handler unused, and that handler refers to a variable that ends with
        // this round.
        ui::test::ClearModalScript();
    }
    ui::SetClock(nullptr);
}

TEST_F(PanelFixture, AFloatRectangleOfNoWidthFallsBackToTheDefault) {
    ui::CFrameWnd frame;
    paneltest::ShowFrame(frame, 900, 700);
    // The frame, the host and the panel are declared in the order in which each uses the one
    // before, so they are destroyed the other way round and no panel outlives its host.
    panel::CFrameDockHost host(&frame);
    CWndInfo narrow;
    narrow.SetOwner(&view, &host, 1.0);
    // Left and right are both 300, so the floating width is 0. The panel then takes its default
    // place, at about 16 from the left and 165 wide.
    ASSERT_TRUE(narrow.Create(&view, {}, {300, 40, 300, 600}, nullptr));
    host.AddPanel(6, u"操作パネル", &narrow, ui::CFrameWnd::kRight);
    // Despite its name, the argument is the docked state: false makes the panel float and true
    // docks it.
    narrow.SetFloating(false);
    paneltest::ProcessEvents();
    const ui::Rect r = narrow.GetFloatRect();
    EXPECT_NEAR(r.left, 16, 8);
    EXPECT_NEAR(r.Width(), 165, 8);
    EXPECT_GT(r.Height(), 100);
}

// A host whose floating windows add a caption and borders around the panel, and
// that keeps the window's rectangle, frame and all, as the frame does.
struct FramedHost final : panel::IPanelDockHost {
    void DockPanel(ui::CWnd*) override {}
    void FloatPanel(ui::CWnd*, const ui::Rect& rect) override { window = rect; }
    ui::Rect FloatingRect(ui::CWnd*) const override { return window; }
    // Accepts every rectangle, so the panel has no cause to move the saved one onto a monitor.
    bool IsRectOnMonitor(const ui::Rect&) const override { return true; }
    // The frame takes 2 pixels of the width and 22 of the height. A window of 167 by 600 therefore
    // holds a panel of 165 by 578.
    ui::Rect FloatingFrame(ui::CWnd*) const override { return {0, 0, 2, 22}; }
    ui::Rect window;
};

TEST_F(PanelFixture, AFloatingPanelComesBackAtTheSizeItsWindowWasLeftAt) {
    // The window's rectangle as the last run left it: the panel's width and its
    // frame's two pixels.
    const ui::Rect left{40, 60, 40 + 165 + 2, 60 + 600};
    ui::Rect saved = left;
    // Each round is one start of the program: a new host and panel get the rectangle read back in
    // the round before. Mixing up window and panel size would change the width by 2 each time, so
    // a drift would show at the latest after several starts.
    for (int start = 1; start <= 4; ++start) {
        FramedHost host;
        CWndInfo panel;
        panel.SetOwner(&view, &host, 1.0);
        ASSERT_TRUE(panel.Create(&view, {}, saved, nullptr));
        panel.SetFloating(false);
        paneltest::ProcessEvents();
        saved = panel.GetFloatRect();
        EXPECT_EQ(saved, left) << "start " << start;
    }
}

// Sizing a floating window at its border with the pointer as the system delivers
// it: the drag leaves the window, which keeps the pointer until the release. The
// size follows every step of the drag, and the release ends it: the pointer
// passing over the window afterwards, with no button held, changes nothing.
TEST_F(PanelFixture, SizingAFloatingPanelOrChartFollowsTheDragAndTheReleaseEndsIt) {
    ui::CFrameWnd frame;
    paneltest::ShowFrame(frame, 300, 200);
    // Nothing else of the program under the path of the drag.
    frame.Widget()->move(1200, 800);
    view.Widget()->window()->move(1200, 0);
    panel::CFrameDockHost host(&frame);
    CWndInfo panelWnd;
    panelWnd.SetOwner(&view, &host, 1.0);
    ASSERT_TRUE(panelWnd.Create(&view, {}, {16, 16, 181, 416}, nullptr));
    host.AddPanel(5, u"操作パネル", &panelWnd, ui::CFrameWnd::kView);
    CWndPointGraph chart;
    chart.SetOwner(&view, &host, 1.0);
    ASSERT_TRUE(chart.Create(&view, {300, 16, 700, 116}));
    host.AddPanel(7, u"ポイントチャート", &chart, ui::CFrameWnd::kView);
    panelWnd.SetFloating(false);
    chart.SetFloating(false);
    frame.ShowControlBar(5, true);
    frame.ShowControlBar(7, true);
    paneltest::ProcessEvents();
    ASSERT_TRUE(panelWnd.IsFloating());

    struct Row {
        const char* what;
        ui::CWnd* window;
        // Reads the floating rectangle anew at each call. The panel and the chart are different
        // classes, and the table keeps them only as plain windows.
        std::function<ui::Rect()> rect;
        QPoint grip; // in the window, on the border sized
        QPoint step; // of the drag, ten times
    };
    QWidget* panelWidget = panelWnd.Widget();
    QWidget* chartWidget = chart.Widget();
    // Both grips lie two pixels inside the edge they size. Ten steps of 5 pixels make the panel 50
    // higher and the chart 50 wider, and the other dimension must not change.
    const Row rows[] = {
        {"panel, bottom edge", &panelWnd, [&] { return panelWnd.GetFloatRect(); },
         QPoint(80, panelWidget->height() - 2), QPoint(0, 5)},
        {"chart, right edge", &chart, [&] { return chart.GetFloatRect(); },
         QPoint(chartWidget->width() - 2, chartWidget->height() / 2), QPoint(5, 0)},
    };
    for (const Row& r : rows) {
        QWidget* w = r.window->Widget();
        const ui::Rect before = r.rect();
        uitest::SystemPointer pointer;
        // The start is turned into screen coordinates once, and each step is counted from it. The
        // window changes size during the drag, so positions taken from it again would move along.
        const QPoint from = w->mapToGlobal(r.grip);
        pointer.Press(from);
        for (int i = 1; i <= 10; ++i) pointer.Move(from + r.step * i);
        pointer.Release(from + r.step * 10);
        paneltest::ProcessEvents();
        const ui::Rect after = r.rect();
        EXPECT_EQ(after.Width(), before.Width() + r.step.x() * 10) << r.what;
        EXPECT_EQ(after.Height(), before.Height() + r.step.y() * 10) << r.what;
        EXPECT_EQ(after.left, before.left) << r.what;
        EXPECT_EQ(after.top, before.top) << r.what;
        // Away, then over the window and its border again.
        pointer.Move(QPoint(1100, 700));
        pointer.Move(w->mapToGlobal(w->rect().center()));
        pointer.Move(w->mapToGlobal(r.grip) - r.step);
        pointer.Move(QPoint(1100, 700));
        paneltest::ProcessEvents();
        EXPECT_EQ(r.rect(), after) << r.what << ": the drag ended at the release";
    }
}

// The cue covers the control's area with the panel's background for a moment;
// the control itself stays shown and keeps the focus.
TEST_F(PanelFixture, FocusCueCoversTheControlForAMoment) {
    struct Row {
        const char* name;
        bool list;
        QWidget* control;
        QRect area;
    };
    // The areas as far as they lie on the panel.
    const QRect panel = info.Widget()->rect();
    // The wanted areas are cut to the panel, which is 165 wide. The list's ends at 156 and stays
    // whole; the start button's runs from 93 to 193 and keeps 72 of its 100 pixels.
    const Row rows[] = {{"list", true, info.List()->Widget(), QRect(8, 182, 148, 300) & panel},
                        {"start button", false, info.StartButton().Widget(), QRect(93, 153, 100, 20) & panel}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.control->setFocus();
        // The flag picks the control: true for the list, false for the start button.
        info.RepaintControl(r.list);
        QWidget* cover = info.FocusCue();
        ASSERT_NE(cover, nullptr);
        EXPECT_TRUE(cover->isVisible());
        EXPECT_EQ(cover->geometry(), r.area);
        // A cover that could take the focus would pull it away from the very control it is meant
        // to point out.
        EXPECT_EQ(cover->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(r.control->isHidden());
        EXPECT_TRUE(r.control->isEnabled());
        // The cover shows the panel's own background there.
        const QImage shown = cover->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const PixelBuffer32& back = info.Background();
        // Compares the first and last pixel of the area, without the alpha byte, since the two
        // images may fill it differently.
        for (const QPoint p : {QPoint(0, 0), QPoint(r.area.width() - 1, r.area.height() - 1)})
            EXPECT_EQ(shown.pixel(p) & 0xFFFFFFu, back.At(r.area.x() + p.x(), r.area.y() + p.y()) & 0xFFFFFFu);
        // Calls the timer's handler directly instead of waiting for it. This is the step that
        // takes the cover away.
        info.OnTimer(1);
        EXPECT_FALSE(cover->isVisible());
        EXPECT_FALSE(r.control->isHidden());
    }
}

TEST_F(PanelFixture, DocksIntoTheFrameAndFloats) {
    ui::CFrameWnd frame;
    paneltest::ShowFrame(frame, 900, 700);
    panel::CFrameDockHost host(&frame);
    CWndInfo docked;
    docked.SetOwner(&view, &host, 1.0);
    docked.SetEvents(&view);
    // The floating rectangle is 200 by 400, twice as high as wide. At scale 1.0 the width goes
    // back to 165 and only the ratio is kept, so the height becomes 165 * 2 = 330.
    ASSERT_TRUE(docked.Create(&view, {}, {16, 16, 216, 416}, nullptr));
    host.AddPanel(5, u"操作パネル", &docked, ui::CFrameWnd::kLeft);
    paneltest::ProcessEvents();
    EXPECT_EQ(docked.Widget()->window(), frame.Widget());
    view.Take();
    docked.SetFloating(false);
    paneltest::ProcessEvents();
    EXPECT_TRUE(docked.IsFloating());
    EXPECT_TRUE(paneltest::FloatsAsToolWindow(frame, 5, docked));
    const ui::Rect r = docked.GetFloatRect();
    EXPECT_NEAR(r.Width(), 165, 8) << "the tool window adds its frame";
    EXPECT_NEAR(r.Height(), 330, 12) << "the remembered aspect ratio";
    // A double click on the floating panel docks it again.
    docked.SendMessage(ui::WM_LBUTTONDBLCLK, 0, ui::MakeLParam(50, 50));
    paneltest::ProcessEvents();
    EXPECT_FALSE(docked.IsFloating());
    EXPECT_EQ(docked.Widget()->window(), frame.Widget());
    // Floating sends request 1 and docking request 2, both with -1.
    EXPECT_EQ(view.Take(), (std::vector<S>{{kCmd, 1, -1}, {kCmd, 2, -1}}));
}

TEST_F(PanelFixture, FloatingPanelFollowsTheDpiOfItsMonitorAndShowsTheSizingCursor) {
    ui::CFrameWnd frame;
    paneltest::ShowFrame(frame, 900, 700);
    panel::CFrameDockHost host(&frame);
    CWndInfo panel;
    panel.SetOwner(&view, &host, 1.0);
    ASSERT_TRUE(panel.Create(&view, {}, {16, 16, 216, 416}, nullptr));
    host.AddPanel(5, u"操作パネル", &panel, ui::CFrameWnd::kLeft);
    paneltest::ProcessEvents();

    // 144 dpi is 1.5 times the base of 96. While docked the panel ignores it, since it is laid out
    // within the frame.
    panel.OnDpiChanged(144);
    EXPECT_EQ(panel.GetScale(), 1.0) << "docked: the application's scale stays";
    panel.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(50, 2));
    EXPECT_EQ(panel.Widget()->cursor().shape(), Qt::ArrowCursor) << "no sizing while docked";

    panel.SetFloating(false);
    paneltest::ProcessEvents();
    ASSERT_TRUE(panel.IsFloating());
    const double before = panel.GetScale();
    const ui::Rect was = panel.GetFloatRect();
    panel.OnDpiChanged(144);
    paneltest::ProcessEvents();
    EXPECT_EQ(panel.GetScale(), 1.5);
    const ui::Rect now = panel.GetFloatRect();
    // The default width of 165 times 1.5 is 247.5. The height grows by the same factor, measured
    // from the scale before, and the top left corner stays in place.
    EXPECT_NEAR(now.Width(), 247, 8);
    EXPECT_NEAR(now.Height(), was.Height() * 1.5 / before, 16) << "the aspect ratio stays";
    EXPECT_EQ(now.left, was.left);
    EXPECT_EQ(now.top, was.top);
    EXPECT_EQ(panel.MoveEdit()->Widget()->geometry().top(), 229) << "laid out at the new scale";
    panel.OnDpiChanged(96);
    EXPECT_EQ(panel.GetScale(), 1.0);

    // The edges of the floating panel show the sizing cursor; its middle does not.
    const int height = panel.GetClientRect().Height();
    struct Row {
        int y;
        Qt::CursorShape shape;
    };
    // The points 2 and height - 3 both lie two pixels in from their edge, one at the top and one
    // at the bottom.
    for (const Row r :
         {Row{2, Qt::SizeVerCursor}, Row{height / 2, Qt::ArrowCursor}, Row{height - 3, Qt::SizeVerCursor}}) {
        panel.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(50, r.y));
        EXPECT_EQ(panel.Widget()->cursor().shape(), r.shape) << r.y;
    }

    panel.SetFloating(true);
    paneltest::ProcessEvents();
    panel.OnDpiChanged(144);
    EXPECT_EQ(panel.GetScale(), 1.0) << "docked again: DPI changes are the frame's";
}

// Draws a filled panel into a picture for looking at. The test itself checks only the width and
// that the file could be saved; no pixels are compared.
TEST_F(PanelFixture, Picture) {
    CPlayer a, c;
    a.handle = u"あなた";
    c.handle = u"Kestrivandole Lv.5";
    info.AddPlayer(&a);
    info.AddPlayer(&c);
    info.SelectPlayer(COLOR_BLACK, 0);
    info.SelectPlayer(COLOR_WHITE, 1);
    info.BeginMove(0, COLOR_BLACK);
    const uint8_t squares[] = {19, 26, 37, 44};
    // Two candidates share the value 1250, and the kinds and book values differ from row to row,
    // so that the picture shows a tie, special kinds and rows with and without a book value.
    const int32_t values[] = {1500, 1250, 1250, -750};
    const uint8_t kinds[] = {14, 14, kCandidateExact, kCandidateWinLossDraw};
    const int16_t book[] = {1000, kNoBookValue, 250, kNoBookValue};
    info.SetCandidates(paneltest::StartCells(), 4, squares, values, kinds, book, nullptr, true);
    info.SetClocks(754, 1321);

    info.SetThinking(true);
    // The picture is taken only after the panel's pending work is done and its events are handled;
    // earlier it could show a half-finished state.
    info.WaitIdle();
    paneltest::ProcessEvents();
    const QImage shot = info.Grab();
    EXPECT_EQ(shot.width(), 165);
    EXPECT_TRUE(shot.save(QString::fromStdString(paneltest::ArtefactPath("info_panel.png"))));
}

TEST_F(PanelFixture, PanelAndChartDockedInTheFrame) {
    ui::CFrameWnd frame;
    paneltest::ShowFrame(frame, 900, 820);
    // The board's place in the middle of the frame.
    ui::CView board;
    auto* boardArea = new QWidget;
    // The minimum size keeps the docked panel and chart from squeezing the middle of the frame to
    // nothing.
    boardArea->setMinimumSize(560, 560);
    boardArea->setStyleSheet("background-color: #1e5a1e;");
    board.AttachViewWidget(boardArea);
    frame.SetActiveView(&board);
    panel::CFrameDockHost host(&frame);
    CWndInfo panelWnd;
    panelWnd.SetOwner(&view, &host, 1.0);
    ASSERT_TRUE(panelWnd.Create(&view, {}, {16, 16, 181, 616}, nullptr));
    host.AddPanel(5, u"操作パネル", &panelWnd, ui::CFrameWnd::kLeft);
    CWndPointGraph chart;
    chart.SetOwner(&view, &host, 1.0);
    ASSERT_TRUE(chart.Create(&view, {40, 40, 440, 160}));
    chart.Widget()->setMinimumHeight(150);
    host.AddPanel(7, u"ポイントチャート", &chart, ui::CFrameWnd::kBottom);
    chart.ShowWindow(true);
    const int values[] = {0, 300, -500, 1200, 800, -900, -2500, -1500, 500, 2000, 3000, 2500};
    for (int i = 0; i < 12; ++i)
        chart.SetPoint(i, i % 2 ? 2 : 1, values[i] + 1000, values[i] - 1500, values[i], 15, true);
    chart.SetCurrentMove(9);
    panelWnd.BeginMove(0, COLOR_BLACK);
    const uint8_t squares[] = {19, 26, 37, 44};
    const int32_t v[] = {1000, 500, 500, -1500};
    const uint8_t kinds[] = {12, 12, 12, 12};
    panelWnd.SetCandidates(paneltest::StartCells(), 4, squares, v, kinds, nullptr, nullptr, true);
    panelWnd.WaitIdle();
    paneltest::ProcessEvents();
    // Both docked windows must belong to the frame's top-level window, or the picture of the frame
    // below would not contain them.
    EXPECT_EQ(panelWnd.Widget()->window(), frame.Widget());
    EXPECT_EQ(chart.Widget()->window(), frame.Widget());
    const QImage shot = frame.Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(paneltest::ArtefactPath("frame_with_panels.png"))));
}

} // namespace
