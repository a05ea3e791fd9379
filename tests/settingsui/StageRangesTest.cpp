/*
 * Checks the editing of stage range lists and the two dialogs that ask for their bounds. Tables
 * give moves from 1 as the user sees them, while the range functions count from 0, so List
 * converts on the way in and out. The dialog tests queue a handler before DoModal; it types into
 * the fields, presses OK, and cancels if the dialog stays open, so that the modal call returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/StageRanges.h"
#include "platform/ui/ModalScript.h"

using namespace settingsui;

namespace {

// A list of 1-based ranges with a value per range.
struct List {
    // Parallel arrays: entry k of each belongs to range k, and only the first count entries are in
    // use. There is room for 60, one range per move.
    int32_t count = 0;
    int32_t from[60] = {};
    int32_t to[60] = {};
    int16_t values[60] = {};
    explicit List(std::vector<std::pair<int, int>> ranges) {
        for (auto [a, b] : ranges) {
            from[count] = a - 1;
            to[count] = b - 1;
            // Values 100, 101, 102 and so on mark each range by its original place, which shows
            // whether a value travelled with its range.
            values[count] = int16_t(100 + count);
            ++count;
        }
    }
    // The view points into this object, so edits made through it show up in Ranges() and count.
    // The List must outlive it.
    StageList View() { return StageList{&count, from, to, values}; }
    std::vector<std::pair<int, int>> Ranges() const {
        std::vector<std::pair<int, int>> out;
        for (int k = 0; k < count; ++k) out.push_back({from[k] + 1, to[k] + 1});
        return out;
    }
};

using Ranges = std::vector<std::pair<int, int>>;

} // namespace

TEST(StageRanges, CoverageAndTheFirstGap) {
    struct Row {
        const char* name;
        Ranges ranges;
        // Moves in no range; for 5-10 and 21-50 that is 4 + 10 + 10 = 24.
        int uncovered;
        std::pair<int, int> gap; // 1-based, {0, 0} for none
    } rows[] = {
        {"empty", {}, 60, {1, 60}},
        {"all covered", {{1, 30}, {31, 60}}, 0, {0, 0}},
        {"a hole in the middle", {{1, 10}, {21, 60}}, 10, {11, 20}},
        {"the first of two holes", {{5, 10}, {21, 50}}, 24, {1, 4}},
        {"a reversed range marks nothing", {{10, 5}}, 60, {1, 60}},
    };
    for (Row r : rows) {
        List l(r.ranges);
        EXPECT_EQ(UncoveredMoves(l.View()), r.uncovered) << r.name;
        const auto gap = FirstGap(l.View());
        // With no gap FirstGap gives {-1, -1}, which the shift by one turns into the table's {0,
        // 0}.
        EXPECT_EQ(std::make_pair(gap.first + 1, gap.second + 1), r.gap) << r.name;
    }
}

TEST(StageRanges, DeletingFromAFullListFreesExactlyItsMoves) {
    List l({{1, 20}, {21, 40}, {41, 60}});
    EXPECT_EQ(UncoveredMoves(l.View()), 0);
    DeleteStageRange(l.View(), 1);
    EXPECT_EQ(l.Ranges(), (Ranges{{1, 20}, {41, 60}}));
    EXPECT_EQ(l.values[1], 102) << "the later range's value moves with it";
    const auto gap = FirstGap(l.View());
    // Counted from 0: these are moves 21-40, which the deleted range had held.
    EXPECT_EQ(gap, std::make_pair(20, 39));
}

TEST(StageRanges, AddingKeepsMoveOrderAndSelectsTheNewRange) {
    List l({{1, 30}, {41, 60}});
    // Moves 31-40 in 1-based terms, so the new range belongs between the two existing ones, at
    // index 1.
    const int at = AddStageRange(l.View(), 30, 39);
    EXPECT_EQ(l.Ranges(), (Ranges{{1, 30}, {31, 40}, {41, 60}}));
    EXPECT_EQ(at, 1);
    Ranges single;
    // Sixty ranges of one move each use up every entry of the arrays.
    for (int m = 1; m <= 60; ++m) single.push_back({m, m});
    List full(single); // a list at its limit refuses more
    EXPECT_EQ(AddStageRange(full.View(), 0, 0), -1);
    EXPECT_EQ(full.count, 60);
}

TEST(StageRanges, ChangingKeepsThePlace) {
    List l({{1, 10}, {41, 60}});
    // The index names the range to overwrite; the other range and the count stay as they were.
    ChangeStageRange(l.View(), 0, 20, 29);
    EXPECT_EQ(l.Ranges(), (Ranges{{21, 30}, {41, 60}}));
}

TEST(StageRanges, AreaChecksAgainstTheOtherRanges) {
    List l({{1, 10}, {11, 20}});
    struct Row {
        const char* name;
        // The index of a range to leave out of the coverage map, as when that range itself is
        // being changed; -1 leaves none out. With range 0 out, moves 3-8 are free although 1-10
        // held them.
        int except, start, end;
        bool free;
    } rows[] = {
        {"overlaps another range", 0, 5, 15, false},
        {"overlaps only its own old bounds", 0, 3, 8, true},
        {"end before start", -1, 30, 25, false},
        {"free moves", -1, 21, 60, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RangeFree(CoverageMap(l.View(), r.except), r.start - 1, r.end - 1), r.free) << r.name;
}

TEST(StageRanges, Splitting) {
    struct Row {
        const char* name;
        Ranges before;
        // The range to split and the length of each piece. The last piece takes what remains: 60
        // moves by 25 give 25, 25 and 10. Ranges behind the split one move back to make room, and
        // the result is the index of the first piece.
        int index, moves;
        Ranges after;
        int selected;
    } rows[] = {
        {"1-60 by 25", {{1, 60}}, 0, 25, {{1, 25}, {26, 50}, {51, 60}}, 0},
        {"7 moves by 7", {{1, 10}, {11, 17}}, 1, 7, {{1, 10}, {11, 17}}, 1},
        {"the middle range by 5",
         {{1, 10}, {11, 30}, {41, 60}},
         1,
         5,
         {{1, 10}, {11, 15}, {16, 20}, {21, 25}, {26, 30}, {41, 60}},
         1},
    };
    for (Row r : rows) {
        List l(r.before);
        EXPECT_EQ(SplitStageRange(l.View(), r.index, r.moves), r.selected) << r.name;
        EXPECT_EQ(l.Ranges(), r.after) << r.name;
    }
}

TEST(StageRanges, RangeText) { EXPECT_EQ(StageRangeText(0, 59), u"局面1-60"); }

namespace {

// Runs the area dialog once with the given 1-based bounds. It returns the DoModal result and
// reports through the references whether OK left the dialog open and which bounds it held at the
// end.
int RunArea(int start, int end, const std::array<int32_t, kStageMoves>& coverage, bool refused, bool& stayedOpen,
            int& outStart, int& outEnd) {
    settingsui::CDlgArea dlg;
    dlg.title = StageDialogTitle(u"追加(&A)", u"適用局面(&S)");
    dlg.coverage = coverage;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<settingsui::CDlgArea&>(w);
        // The title is joined from both captions with their "(&A)" style access keys removed.
        EXPECT_EQ(d.GetWindowText(), u"追加 - 適用局面");
        d.SetDlgItemInt(settingsui::CDlgArea::IDC_START, start);
        d.SetDlgItemInt(settingsui::CDlgArea::IDC_END, end);
        // The answer must be queued before the click, since the click is what brings the message
        // up.
        if (refused) ui::test::PushModalResult(ui::IDOK); // the refusal's message
        d.ClickButton(ui::IDOK);
        stayedOpen = !d.HasEnded();
        // A refused dialog is still running, and without this DoModal would not come back.
        if (stayedOpen) d.ClickButton(ui::IDCANCEL);
    });
    const int r = int(dlg.DoModal());
    outStart = dlg.start;
    outEnd = dlg.end;
    return r;
}

} // namespace

TEST(StageRangeDialogs, AreaRefusesReversedAndTakenMoves) {
    List l({{11, 20}});
    const auto coverage = CoverageMap(l.View());
    struct Row {
        const char* name;
        int start, end;
        bool accepted;
    } rows[] = {
        {"reversed", 20, 10, false},
        {"takes a move of another range", 5, 15, false},
        {"outside 1..60", 0, 5, false},
        {"free moves", 21, 60, true},
    };
    for (const Row& r : rows) {
        // Cleared for each row, so that back() below can't find a message left by an earlier one.
        ui::test::ShownMessages().clear();
        bool stayed = false;
        int s = 0, e = 0;
        const int result = RunArea(r.start, r.end, coverage, !r.accepted, stayed, s, e);
        // Nothing left in the queue shows that the dialog ran and that each refusal used up its
        // queued answer, including the row that starts at 0.
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u) << r.name;
        EXPECT_EQ(result, r.accepted ? ui::IDOK : ui::IDCANCEL) << r.name;
        EXPECT_EQ(stayed, !r.accepted) << r.name;
        if (r.accepted) {
            // The accepted bounds come back 1-based, just as they were typed.
            EXPECT_EQ(std::make_pair(s, e), std::make_pair(r.start, r.end)) << r.name;
        } else if (r.start >= 1) {
            // Bounds within 1..60 reach the dialog's own check and its message.
            ASSERT_FALSE(ui::test::ShownMessages().empty()) << r.name;
            EXPECT_EQ(ui::test::ShownMessages().back().text, u"入力値に問題があります。再入力して下さい。") << r.name;
        }
    }
}

TEST(StageRangeDialogs, DivideRefusesZeroAndMoreThanTheLength) {
    struct Row {
        const char* name;
        const char16_t* text;
        bool accepted;
    } rows[] = {
        {"zero", u"0", false}, {"above the length", u"8", false}, {"the length", u"7", true}, {"two", u"2", true}};
    for (const Row& r : rows) {
        ui::test::ShownMessages().clear();
        settingsui::CDlgDivide dlg;
        // The upper limit for the moves per piece, which also appears in the refusal text as 1 to
        // 7.
        dlg.largest = 7;
        bool stayed = false;
        ui::test::PushModal([&](ui::CWnd& w) {
            auto& d = static_cast<settingsui::CDlgDivide&>(w);
            d.SetDlgItemText(settingsui::CDlgDivide::IDC_MOVES, r.text);
            if (!r.accepted) ui::test::PushModalResult(ui::IDOK);
            d.ClickButton(ui::IDOK);
            stayed = !d.HasEnded();
            if (stayed) d.ClickButton(ui::IDCANCEL);
        });
        const int result = int(dlg.DoModal());
        EXPECT_EQ(result, r.accepted ? ui::IDOK : ui::IDCANCEL) << r.name;
        EXPECT_EQ(stayed, !r.accepted) << r.name;
        if (!r.accepted) {
            ASSERT_FALSE(ui::test::ShownMessages().empty()) << r.name;
            EXPECT_EQ(ui::test::ShownMessages().back().text, u"1から7の値を入力して下さい。") << r.name;
        } else {
            // Enough for the accepted rows, whose texts are single digits: u"7" gives 7.
            EXPECT_EQ(dlg.moves, r.text[0] - u'0') << r.name;
        }
    }
}
