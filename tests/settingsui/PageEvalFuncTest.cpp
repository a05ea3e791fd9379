/*
 * Tests the page that edits the ranges of moves in which the built-in evaluation functions apply,
 * using the parity row as the example. Each test prepares a profile slot, runs the page in a modal
 * sheet through Run and then checks both the controls and the stored ranges. Dialogs are answered
 * by handlers queued before the click that opens them. Moves are shown as 1 to 60 but stored as 0
 * to 59, so expected values differ by one between the two.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PageEvalFunc.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"

using namespace settingsui;
using namespace ui;

namespace {

constexpr int kSlot = 2; // a slot of the test's own

class PageEvalFuncTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        ResetEvalProfile(kSlot);
        // Row 3 begins with one range over the whole game, whatever the defaults hold. The tests
        // rely on that: nothing is free to add, and a split has all 60 moves to work on.
        profile().features[3].stageCount = 1;
        profile().features[3].stageFrom[0] = 0;
        profile().features[3].stageTo[0] = 59;
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        FreeEvalProfile(kSlot);
    }
    static EvalProfile& profile() { return g_EvalProfiles[kSlot]; }
    // Runs the page in a sheet of its own with body inside.
    int Run(const std::function<void(CPageEvalFunc&)>& body) {
        CPageEvalFunc page(kSlot);
        CPropertySheet sheet(u"評価方式の設定");
        sheet.AddPage(&page);
        // The handler waits in the queue until DoModal opens the sheet. The page is a local of
        // Run, so its change level can still be read after the sheet has closed.
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            body(static_cast<CPageEvalFunc&>(*s.GetPage(0)));
            s.PressButton(IDOK);
        });
        sheet.DoModal();
        return page.changeLevel;
    }
};

TEST_F(PageEvalFuncTest, DeletingTheOnlyRangeLeavesOnlyAdd) {
    // The entry holds the control ids of the row that edits features[3], so the same index has to
    // be used for the controls and for the profile.
    const auto& parity = CPageEvalFunc::kRows[3];
    int proposedStart = 0, proposedEnd = 0;
    const int level = Run([&](CPageEvalFunc& p) {
        EXPECT_FALSE(p.GetDlgItem(parity.add)->IsWindowEnabled()) << "all 60 moves covered";
        p.ClickButton(parity.remove);
        EXPECT_EQ(profile().features[3].stageCount, 0);
        EXPECT_FALSE(p.GetDlgItem(parity.combo)->IsWindowEnabled());
        for (int id : {parity.remove, parity.change, parity.split}) EXPECT_FALSE(p.GetDlgItem(id)->IsWindowEnabled());
        EXPECT_TRUE(p.GetDlgItem(parity.add)->IsWindowEnabled());
        // With no range left the whole game is free, so the dialog proposes 1-60. Only the end is
        // changed, which gives 1-20 on the page and 0 to 19 in the profile.
        test::PushModal([&](CWnd& w) {
            auto& a = static_cast<CDlgArea&>(w);
            proposedStart = a.GetDlgItemInt(CDlgArea::IDC_START);
            proposedEnd = a.GetDlgItemInt(CDlgArea::IDC_END);
            EXPECT_EQ(a.GetWindowText(), u"追加 - パリティーの適用局面");
            a.SetDlgItemInt(CDlgArea::IDC_END, 20);
            a.ClickButton(IDOK);
        });
        p.ClickButton(parity.add);
        EXPECT_EQ(p.Item<CComboBox>(parity.combo).GetLBText(0), u"局面1-20");
    });
    EXPECT_EQ(proposedStart, 1);
    EXPECT_EQ(proposedEnd, 60);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(profile().features[3].stageCount, 1);
    EXPECT_EQ(profile().features[3].stageTo[0], 19);
    // A range added by hand starts without weight; the weight of the deleted range is not carried
    // over.
    EXPECT_EQ(profile().features[3].weight[0], 0);
}

TEST_F(PageEvalFuncTest, SplitSelectsThePartAtTheOldStart) {
    const auto& parity = CPageEvalFunc::kRows[3];
    Run([&](CPageEvalFunc& p) {
        // Parts of 25 moves turn 1-60 into 1-25, 26-50 and a shorter 51-60. The remainder becomes
        // a part of its own and is not joined to the one before.
        test::PushModal([&p](CWnd& w) {
            auto& d = static_cast<CDlgDivide&>(w);
            EXPECT_EQ(&d, &p.Divide()) << "the page's own";
            EXPECT_EQ(d.GetWindowText(), u"分割 - パリティーの適用局面");
            d.SetDlgItemInt(CDlgDivide::IDC_MOVES, 25);
            d.ClickButton(IDOK);
        });
        p.ClickButton(parity.split);
        auto& combo = p.Item<CComboBox>(parity.combo);
        EXPECT_EQ(combo.GetCount(), 3);
        EXPECT_EQ(combo.GetCurSel(), 0);
        EXPECT_EQ(combo.GetLBText(2), u"局面51-60");
    });
}

TEST_F(PageEvalFuncTest, CancelledDialogsChangeNothingAndDefaultsKeepModuleRows) {
    const auto& parity = CPageEvalFunc::kRows[3];
    // The row at index 4 stands in for a module function behind the built-in ones. It must survive
    // when the defaults are restored.
    profile().featureCount = 5;
    SetFieldText(profile().features[4].name, u"外部");
    profile().features[4].stageCount = 1;
    const int level = Run([&](CPageEvalFunc& p) {
        test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDCANCEL); });
        p.ClickButton(parity.split);
        test::PushModalResult(IDCANCEL); // the defaults question
        p.ClickButton(CPageEvalFunc::IDC_DEFAULTS);
    });
    // Both commands were opened and cancelled, so the page must not report a change.
    EXPECT_EQ(level, 0);
    EXPECT_EQ(profile().features[3].stageCount, 1);
    // A second run has a new page, whose change level owes nothing to the first run.
    const int after = Run([&](CPageEvalFunc& p) {
        test::PushModalResult(IDOK);
        p.ClickButton(CPageEvalFunc::IDC_DEFAULTS);
    });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(profile().featureCount, 5);
    EXPECT_EQ(std::u16string(profile().features[4].name), u"外部");
    // Compared with the default function itself and not with a number, so the test stays right if
    // the defaults are altered.
    EXPECT_EQ(profile().features[3].stageCount, DefaultFeatureFunction(3).stageCount);
}

} // namespace
