// The analysis report dialog driven as a user does: the texts it shows, sorting
// by a column header click, and a double click on a move that asks the owner to
// show that position while the report stays open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "game/gameplay/ui/DlgAnaReport.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/WindowMessages.h"
#include "tests/gameplay/AnalysedPosition.h"
#include "tests/support/TemplateLayout.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace gameplay {
namespace {

using gameplay::test::AnalysedPosition;

// Six moves; the losses per move in 1/500 disc: 0, 1500, 500, 0, 2500, 1000. The
// first two moves follow a registered opening.
AnalysisReportInput Fixture() {
    AnalysisReportInput in;
    const int losses[] = {0, 1500, 500, 0, 2500, 1000};
    for (int j = 0; j < 6; ++j)
        in.records.push_back(
            AnalysedPosition(j % 2 ? COLOR_WHITE : COLOR_BLACK, {3000, 3000 - losses[j]}, losses[j] ? 1 : 0));
    in.records.push_back(AnalysedPosition(COLOR_BLACK, {1000}, kNoPlayedCandidate));
    in.moveCount = 6;
    in.gameFinished = false;
    in.result = 2;
    in.hasOpening = true;
    in.openingName = u"兎";
    in.openingLength = 10;
    in.openingMatched = 2;
    return in;
}

class AnaReportDialog : public testing::Test {
protected:
    void SetUp() override {
        ui::test::SetScriptedModals(true);
        ui::test::ClearModalScript();
    }
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
    }
};

std::vector<int> ShownOrder(CDlgAnaReport& d) {
    std::vector<int> order;
    const int rows = d.Item<CListCtrl>(CDlgAnaReport::IDC_MOVES).GetItemCount();
    for (int r = 0; r < rows; ++r) order.push_back(d.RecordAtRow(r));
    return order;
}

TEST_F(AnaReportDialog, ShowsTheReportSortsByAHeaderClickAndJumpsOnADoubleClick) {
    std::vector<int> jumps;
    CDlgAnaReport dlg;
    dlg.SetJump([&jumps](int record) { jumps.push_back(record); });
    dlg.SetReport(Fixture(), u"分析レポート");
    std::vector<int> initial, lossDown, lossUp, scoreDown;
    ui::test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgAnaReport&>(w);
        EXPECT_EQ(d.GetWindowText(), u"分析レポート");
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_OPENING_LABEL), u"【序盤 1～20手】");
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_OPENING_LINE), u"兎定石 (全10手中3手目で先手変化)");
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_OPENING_MOVES),
                  u"着手: 先手 ミス2回 6石損 0点 / 後手 ミス1回 2石損 50点");
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_MIDDLE_EXPECT), u"着手未");
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_RESULT_LABEL), u"【結果】");
        // Losses 0+3+1+0+5+2 = 11 discs over 6 moves: 1 (B); black 6 / 3 = 2 (C),
        // white 5 / 3 = 1 (B).
        EXPECT_EQ(d.GetDlgItemText(CDlgAnaReport::IDC_RESULT), u"第7手目で先手2石勝ちの見込み (格付 BCB)");
        auto& list = d.Item<CListCtrl>(CDlgAnaReport::IDC_MOVES);
        EXPECT_EQ(list.GetColumnCount(), 8);
        for (int c = 0; c < 8; ++c) EXPECT_TRUE(list.IsColumnRightAligned(c)) << "all eight: " << c;
        ASSERT_EQ(list.GetItemCount(), 4);
        EXPECT_EQ(list.GetItemText(0, 0), u"3");
        EXPECT_EQ(list.GetItemText(0, 1), u"先手");
        EXPECT_EQ(list.GetItemText(0, 3), u"6.0");
        EXPECT_EQ(list.GetItemText(0, 6), u"1.0");
        EXPECT_EQ(list.GetItemText(0, 7), u"0");
        initial = ShownOrder(d);
        uitest::ClickHeader(list.Tree(), 6);
        lossDown = ShownOrder(d);
        uitest::ClickHeader(list.Tree(), 6);
        lossUp = ShownOrder(d);
        uitest::ClickHeader(list.Tree(), 7);
        scoreDown = ShownOrder(d);
        // A double click on the first row (the move with the best score).
        QTreeWidget* tree = list.Tree();
        const QRect r = tree->visualItemRect(tree->topLevelItem(0));
        // As a mouse does: a press and release, then the second press as a double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        EXPECT_FALSE(d.HasEnded()) << "the report stays open";
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
    ProcessUntilIdle();
    EXPECT_EQ(initial, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(lossDown, (std::vector<int>{4, 5, 2, 3}));
    EXPECT_EQ(lossUp, (std::vector<int>{3, 2, 5, 4}));
    EXPECT_EQ(scoreDown, (std::vector<int>{3, 2, 5, 4}));
    EXPECT_EQ(jumps, (std::vector<int>{3}));
}

// The narrow columns are 40 pixels wide at a client width of 431 and in
// proportion at others; the score column takes the rest of the list, at least its
// header, at the first size and after every resize.
TEST_F(AnaReportDialog, ResizingScalesTheControlsAndTheColumnsWithTheWidth) {
    CDlgAnaReport dlg;
    dlg.SetReport(Fixture(), u"分析レポート");
    ui::test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgAnaReport&>(w);
        QWidget* dw = d.Widget();
        const QSize first = dw->size();
        EXPECT_EQ(dw->minimumSize(), first) << "the first size is the smallest";
        EXPECT_EQ(first, QSize(d.DluX(246), d.DluY(282))) << "the template's size";
        auto& list = d.Item<CListCtrl>(CDlgAnaReport::IDC_MOVES);
        QTreeWidget* tree = list.Tree();
        const QRect moves = list.Widget()->geometry();
        const QRect result = d.GetDlgItem(CDlgAnaReport::IDC_RESULT)->Widget()->geometry();
        const auto expectColumns = [&](int width) {
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ(list.GetColumnWidth(c), int(width * 0.09280742459396751))
                    << "column " << c << " at " << width;
            int used = 0;
            for (int c = 0; c < 7; ++c) used += list.GetColumnWidth(c);
            EXPECT_GE(list.GetColumnWidth(7), tree->header()->sectionSizeHint(7)) << "its header shows, at " << width;
            EXPECT_EQ(list.GetColumnWidth(7),
                      std::max(tree->header()->sectionSizeHint(7), tree->viewport()->width() - used))
                << "the rest of the list, at " << width;
        };
        EXPECT_DOUBLE_EQ(d.Scale(), first.width() / 431.0);
        expectColumns(first.width());
        // (wider, taller), (wider only), (back to the first size)
        const struct {
            int width, height;
        } sizes[] = {{first.width() * 2, first.height() * 3 / 2},
                     {first.width() * 3 / 2, first.height()},
                     {first.width(), first.height()}};
        for (const auto& size : sizes) {
            dw->resize(size.width, size.height);
            QCoreApplication::processEvents();
            const double sx = double(size.width) / first.width(), sy = double(size.height) / first.height();
            EXPECT_DOUBLE_EQ(d.Scale(), size.width / 431.0);
            const QRect grown = list.Widget()->geometry();
            EXPECT_NEAR(grown.left(), moves.left() * sx, 1) << size.width;
            EXPECT_NEAR(grown.width(), moves.width() * sx, 1) << size.width;
            EXPECT_NEAR(grown.top(), moves.top() * sy, 1) << size.height;
            EXPECT_NEAR(grown.height(), moves.height() * sy, 1) << size.height;
            EXPECT_NEAR(d.GetDlgItem(CDlgAnaReport::IDC_RESULT)->Widget()->width(), result.width() * sx, 1);
            EXPECT_LE(d.GetDlgItem(IDCANCEL)->Widget()->geometry().bottom(), size.height);
            expectColumns(size.width);
        }
        EXPECT_EQ(list.GetItemCount(), 4) << "the rows stay";
        d.ClickButton(IDCANCEL);
    });
    dlg.DoModal();
}

TEST_F(AnaReportDialog, TemplateTextsFit) {
    CDlgAnaReport dlg;
    uitest::ExpectEveryTemplateTextFits(1);
}

} // namespace
} // namespace gameplay
