/*
 * Tests the page for the pruning settings: for each search depth, ranges of moves with a
 * prediction depth, and a required precision for every move. The handlers drive the page and the
 * dialogs it opens, and the results are read from the mpc entries of a profile slot of the tests'
 * own. Two kinds of change are told apart by the change level: 1 after a change to ranges or
 * depths, 2 after one to precisions alone. Depth and precision are stored differently, the depth
 * per range and the precision per move, which explains most of the expected values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/settingsui/DlgAccuracy.h"
#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PageEvalFunc.h"
#include "game/settingsui/PageEvalMPC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"
#include "tests/support/UiInput.h"

using namespace settingsui;
using namespace ui;
using M = CPageEvalMPC;

namespace {

constexpr int kMpcSlot = 2; // a slot of the test's own

class PageEvalMPCTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        ResetEvalProfile(kMpcSlot);
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        FreeEvalProfile(kMpcSlot);
    }
    // The index is the same as the position in the page's target list: choosing target 3 edits
    // entry(3).
    static MpcEntry& entry(int j) { return g_EvalProfiles[kMpcSlot].mpc[j]; }
    // Runs the page in a sheet of its own with body inside, then OK; the change level.
    int Run(const std::function<void(M&)>& body) {
        M page(kMpcSlot);
        CPropertySheet sheet(u"評価方式の設定");
        sheet.AddPage(&page);
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            body(static_cast<M&>(*s.GetPage(0)));
            s.PressButton(IDOK);
        });
        sheet.DoModal();
        return page.changeLevel;
    }
    // An entry whose only range is 41-60 with depth 2 and 99 % on every move.
    static void OneRange(int j) {
        MpcEntry& e = entry(j);
        e.rangeCount = 1;
        // Stored from 0, so 40 to 59 is the range shown as 41-60. The precisions are not tied to
        // ranges, which is why all 60 are filled although the range covers only 20 moves.
        e.from[0] = 40;
        e.to[0] = 59;
        e.predictionDepth[0] = 2;
        for (int m = 0; m < 60; ++m) e.precision[m] = 99;
    }
};

TEST_F(PageEvalMPCTest, TheTargetsRunFromTheExactSolveToSixteenAndMoreAndANewRangeGetsDepthOneAt75) {
    // Without any range, adding is the only range command that makes sense; the rest have nothing
    // to work on.
    entry(0).rangeCount = 0;
    const int level = Run([&](M& p) {
        auto& target = p.Item<CComboBox>(M::IDC_TARGET);
        // Position 0 is the exact solve and position i stands for depth i + 1: 1 is depth 2, and
        // 15 is depth 16, which also covers anything deeper.
        ASSERT_EQ(target.GetCount(), 16);
        EXPECT_EQ(target.GetLBText(0), u"先読みの深さ 読切");
        EXPECT_EQ(target.GetLBText(1), u"先読みの深さ 2");
        EXPECT_EQ(target.GetLBText(15), u"先読みの深さ 16 以上");
        for (int id : {M::IDC_DELETE, M::IDC_CHANGE, M::IDC_SPLIT, M::IDC_UPDATE, M::IDC_RANGE})
            EXPECT_FALSE(p.GetDlgItem(id)->IsWindowEnabled()) << id;
        int proposedEnd = 0;
        test::PushModal([&](CWnd& w) {
            auto& a = static_cast<CDlgArea&>(w);
            proposedEnd = a.GetDlgItemInt(CDlgArea::IDC_END);
            a.SetDlgItemInt(CDlgArea::IDC_END, 30);
            a.ClickButton(IDOK);
        });
        // The dialog runs inside this click, so proposedEnd is filled when the next line reads it.
        // The 60 shows that the whole game was free.
        p.ClickButton(M::IDC_ADD);
        EXPECT_EQ(proposedEnd, 60);
        EXPECT_EQ(p.GetDlgItemText(M::IDC_PRECISION), u"75 %");
        EXPECT_EQ(p.GetDlgItemInt(M::IDC_DEPTH), 1);
    });
    EXPECT_EQ(level, 1);
    EXPECT_EQ(entry(0).rangeCount, 1);
    EXPECT_EQ(entry(0).predictionDepth[0], 1);
}

TEST_F(PageEvalMPCTest, SplittingKeepsTheDepthAndPrecisionAndSelectsTheLastPart) {
    OneRange(3);
    Run([&](M& p) {
        p.Item<CComboBox>(M::IDC_TARGET).Choose(3);
        // Parts of 5 moves cut 41-60 into 41-45, 46-50, 51-55 and 56-60, hence four ranges.
        test::PushModal([&p](CWnd& w) {
            auto& d = static_cast<CDlgDivide&>(w);
            EXPECT_EQ(&d, &p.Divide()) << "the page's own";
            d.SetDlgItemInt(CDlgDivide::IDC_MOVES, 5);
            d.ClickButton(IDOK);
        });
        p.ClickButton(M::IDC_SPLIT);
        auto& ranges = p.Item<CComboBox>(M::IDC_RANGE);
        ASSERT_EQ(ranges.GetCount(), 4);
        // Here the last part is selected, whereas the page of the evaluation functions selects the
        // first after a split.
        EXPECT_EQ(ranges.GetCurSel(), 3);
        EXPECT_EQ(ranges.GetLBText(3), u"局面56-60");
        EXPECT_EQ(p.GetDlgItemText(M::IDC_PRECISION), u"99 %");
    });
    // The depth belongs to a range, so a split has to copy it into every part; a part left out
    // would not hold 2.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(entry(3).predictionDepth[k], 2) << k;
}

TEST_F(PageEvalMPCTest, ARefusedDepthKeepsTheSheetOpenOnThePruningPage) {
    OneRange(0);
    // The pruning page is the second of the sheet, so an active index of 1 after the refusal shows
    // that the sheet did not go back to the first page.
    CPageEvalFunc function(kMpcSlot);
    M page(kMpcSlot);
    CPropertySheet sheet(u"評価方式の設定");
    sheet.HideApplyButton();
    sheet.AddPage(&function);
    sheet.AddPage(&page);
    bool stayed = false;
    int failed = 0, depthAfterRefusal = 0;
    test::PushModal([&](CWnd& w) {
        auto& s = static_cast<CPropertySheet&>(w);
        ASSERT_TRUE(s.SetActivePage(1));
        // The depth may be 1 to 16, so 20 is refused twice: by the update command and, because the
        // field still holds it, by OK. Each refusal opens a message that needs its own queued
        // answer.
        page.SetDlgItemText(M::IDC_DEPTH, u"20");
        test::PushModalResult(IDOK);     // the range message of the update
        page.ClickButton(M::IDC_UPDATE); // refused: nothing stored
        depthAfterRefusal = entry(0).predictionDepth[0];
        test::PushModalResult(IDOK); // the range message on OK
        s.PressButton(IDOK);
        // Reading the sheet here is possible because the refused OK did not end it. The handler
        // goes on within the same DoModal and closes the sheet with a second OK once the depth is
        // valid.
        stayed = s.GetActiveIndex() == 1;
        failed = page.FailedControl();
        page.SetDlgItemText(M::IDC_DEPTH, u"3");
        page.ClickButton(M::IDC_UPDATE);
        s.PressButton(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(failed, M::IDC_DEPTH);
    // The 2 set by OneRange is still there after the refusal, so the value was checked before it
    // was stored.
    EXPECT_EQ(depthAfterRefusal, 2);
    ASSERT_FALSE(test::ShownMessages().empty());
    EXPECT_EQ(test::ShownMessages().front().text, RangeMessage(1, 16));
    EXPECT_EQ(entry(0).predictionDepth[0], 3);
    EXPECT_EQ(page.changeLevel, 1);
}

TEST_F(PageEvalMPCTest, BulkPrecisionsChangeOnlyTheSetMovesOfEveryEntryAndMarkLevelTwo) {
    // Copied before the page runs, because the untouched moves are compared with their earlier
    // values and those need not be alike in all entries.
    int16_t precision[kMpcEntries][60];
    for (int j = 0; j < kMpcEntries; ++j)
        for (int m = 0; m < 60; ++m) precision[j][m] = entry(j).precision[m];
    const int level = Run([&](M& p) {
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAccuracy&>(w);
            EXPECT_EQ(d.GetWindowText(), u"規定精度の一括入力");
            auto& list = d.Item<CListCtrl>(CDlgAccuracy::IDC_LIST);
            ASSERT_EQ(list.GetItemCount(), 60);
            // Two asterisks mark a move without a new value. Rows still showing them at OK leave
            // the stored precisions alone.
            EXPECT_EQ(list.GetItemText(0, 1), u"**");
            EXPECT_FALSE(d.GetDlgItem(CDlgAccuracy::IDC_SET)->IsWindowEnabled());
            uitest::ClickRow(list.Tree(), 0);
            // The Ctrl key adds the second row to the selection; a plain click would replace it
            // and leave a count of 1.
            uitest::ClickRow(list.Tree(), 1, Qt::ControlModifier);
            EXPECT_EQ(d.GetDlgItemText(CDlgAccuracy::IDC_COUNT), u"対象数: 2");
            // Out of range: refused, no row changes.
            d.SetDlgItemText(CDlgAccuracy::IDC_VALUE, u"150");
            test::PushModalResult(IDOK);
            d.ClickButton(CDlgAccuracy::IDC_SET);
            EXPECT_EQ(list.GetItemText(0, 1), u"**");
            EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 100));
            d.SetDlgItemText(CDlgAccuracy::IDC_VALUE, u"30");
            d.ClickButton(CDlgAccuracy::IDC_SET);
            EXPECT_EQ(list.GetItemText(1, 1), u"30");
            d.ClickButton(IDOK);
        });
        p.ClickButton(M::IDC_BULK);
    });
    // Nothing but precisions changed, so the level is 2 and not the 1 of a change to ranges or
    // depths.
    EXPECT_EQ(level, 2);
    // Rows 0 and 1 were set to 30, and that reaches every entry, not just the target selected on
    // the page. From move 2 on the copied values must stand.
    for (int j = 0; j < kMpcEntries; ++j)
        for (int m = 0; m < 60; ++m) EXPECT_EQ(entry(j).precision[m], m < 2 ? 30 : precision[j][m]) << j << " " << m;
}

// The page keeps one precision dialog for its whole life; each opening shows only
// what its command gives it: the range's own precisions, then for the bulk input
// every move unset, and the value back at 50.
TEST_F(PageEvalMPCTest, ThePagesOwnPrecisionDialogStartsEachOpeningAfresh) {
    OneRange(0);
    // The moves outside the range get 60, so the dialog for the range can be told from one that
    // shows the wrong moves: its first row must be move 41 with 99.
    for (int m = 0; m < 40; ++m) entry(0).precision[m] = 60;
    Run([&](M& p) {
        std::vector<CWnd*> opened;
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgAccuracy&>(w);
            opened.push_back(&w);
            auto& list = d.Item<CListCtrl>(CDlgAccuracy::IDC_LIST);
            ASSERT_EQ(list.GetItemCount(), 20);
            EXPECT_EQ(list.GetItemText(0, 0), u"41");
            EXPECT_EQ(list.GetItemText(0, 1), u"99");
            // Typed and then cancelled, so that a 70 carried over to the next opening would be
            // noticed there.
            d.SetDlgItemText(CDlgAccuracy::IDC_VALUE, u"70");
            d.ClickButton(IDCANCEL);
        });
        p.ClickButton(M::IDC_SET_PRECISION);
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgAccuracy&>(w);
            opened.push_back(&w);
            auto& list = d.Item<CListCtrl>(CDlgAccuracy::IDC_LIST);
            ASSERT_EQ(list.GetItemCount(), 60);
            // The rows lie at both ends and on either side of the border at move 41, where values
            // left from the first opening would show up.
            for (int row : {0, 39, 40, 59}) EXPECT_EQ(list.GetItemText(row, 1), u"**") << row;
            EXPECT_EQ(d.GetDlgItemText(CDlgAccuracy::IDC_VALUE), u"50");
            d.ClickButton(IDOK);
        });
        p.ClickButton(M::IDC_BULK);
        ASSERT_EQ(opened.size(), 2u);
        // The same address twice, and that of the page's own dialog, proves that the object is
        // reused. Only then does the fresh content of the second opening say anything.
        EXPECT_EQ(opened[0], static_cast<CWnd*>(&p.Accuracy()));
        EXPECT_EQ(opened[1], static_cast<CWnd*>(&p.Accuracy()));
    });
    EXPECT_EQ(entry(0).precision[0], 60) << "nothing set in the bulk input";
    EXPECT_EQ(entry(0).precision[40], 99);
}

TEST_F(PageEvalMPCTest, APrecisionChangeAfterAStructuralOneKeepsLevelOne) {
    // Deleting and adding a range comes first, giving level 1. The later precision change would
    // give 2 alone, but must not replace the 1.
    OneRange(0);
    const int level = Run([&](M& p) {
        p.ClickButton(M::IDC_DELETE);
        // Accepting the proposal unchanged makes the new range 1-60, which is why the precision
        // dialog below lists 60 rows.
        test::PushModal([](CWnd& w) {
            auto& a = static_cast<CDlgArea&>(w);
            a.ClickButton(IDOK);
        });
        p.ClickButton(M::IDC_ADD);
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAccuracy&>(w);
            EXPECT_EQ(d.GetWindowText(), u"設定 - 探索枝狩りの規定精度");
            EXPECT_EQ(d.Item<CListCtrl>(CDlgAccuracy::IDC_LIST).GetItemCount(), 60);
            d.ClickButton(IDOK);
        });
        p.ClickButton(M::IDC_SET_PRECISION);
    });
    EXPECT_EQ(level, 1) << "the prediction errors still need their reset";
}

} // namespace
