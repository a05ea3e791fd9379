// The recent games dialog over a history file: the summary, the list, the sort
// by each column and the two filters.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTreeWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/document/GameHistory.h"
#include "game/document/GameHistoryFile.h"
#include "game/document/ui/DlgGameHistory.h"
#include "platform/base/Path.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowMessages.h"
#include "tests/support/TempFolder.h"

using namespace ui;

namespace {

// One game to be entered. The time is in seconds since 1970, the sign of result tells win, loss or
// draw, and scores holds one value for each scored move, with 100 as the full mark.
struct Game {
    int32_t kind;
    uint32_t time;
    const char16_t* name;
    int32_t result;
    std::vector<uint8_t> scores;
};

// Three games: a computer win with one full mark among eight scored moves, a
// network draw without scored moves, a computer loss with two full marks.
const Game kGames[] = {
    {kHistoryOpponentComputer, 1000000, u"Zeta", 10, {100, 50, 0, 0, 0, 0, 0, 0}},
    {kHistoryOpponentOther, 2000000, u"Alpha", 0, {}},
    {kHistoryOpponentComputer, 1500000, u"Alphabet", -4, {100, 100}},
};

// SetUp takes the games through a file into history_, and Run shows them in a modal dialog and
// hands that dialog to the test's body. The checks therefore happen while the dialog is open.
class DlgGameHistoryTest : public testing::Test {
protected:
    void SetUp() override {
        // The script is shared between tests, so leftovers of an earlier one have to go first.
        test::ClearModalScript();
        // The games go through the history file as the program keeps it.
        GameHistory written;
        for (const Game& g : kGames)
            AddGameHistoryEntry(written, g.kind, 0, g.name, g.result, int32_t(g.scores.size()), g.scores.data(),
                                g.time);
        const std::u16string path = platform::ProgramPath(dir_.File("GameHistory.zky"));
        ASSERT_TRUE(SaveGameHistory(path.c_str(), written));
        // The current time is given as one second after the newest game, which keeps the result
        // free of the real clock. The oldest game is then about 11.6 days old, and the count below
        // proves that none was dropped for its age.
        ASSERT_TRUE(LoadGameHistory(path.c_str(), kMaxHistoryDays, 2000001, history_));
        ASSERT_EQ(history_.entries.size(), 3u);
    }
    void TearDown() override {
        // The first count finds a dialog that opened without a script, the second a scripted one
        // that never opened.
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    void Run(const std::function<void(CDlgGameHistory&)>& body) {
        CDlgGameHistory dlg;
        dlg.SetEntries(history_.entries.data(), int(history_.entries.size()));
        dlg.SetTitle(GameHistoryTitle(u"最近の戦歴", 7));
        // The handler must be in place before DoModal, which does not return until the dialog
        // ends. It closes the dialog itself after the body, so a body must not do so.
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgGameHistory&>(w);
            body(d);
            d.ClickButton(IDCANCEL);
        });
        dlg.DoModal();
    }
    // Reads the rows from top to bottom as they stand in the list, so the result shows the present
    // sort order.
    static std::vector<std::u16string> Column(CDlgGameHistory& d, int column) {
        auto& list = d.Item<CListCtrl>(CDlgGameHistory::IDC_LIST);
        std::vector<std::u16string> out;
        for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(list.GetItemText(i, column));
        return out;
    }
    static std::vector<std::u16string> Summary(CDlgGameHistory& d) {
        return {d.GetDlgItemText(CDlgGameHistory::IDC_GAMES), d.GetDlgItemText(CDlgGameHistory::IDC_WIN_RATE),
                d.GetDlgItemText(CDlgGameHistory::IDC_MOVES), d.GetDlgItemText(CDlgGameHistory::IDC_AVERAGE)};
    }
    using Names = std::vector<std::u16string>;

    testsupport::TempFolder dir_{"gamehistory_"};
    GameHistory history_;
};

TEST_F(DlgGameHistoryTest, SummaryAndRowsOfEveryGameNewestFirst) {
    Run([](CDlgGameHistory& d) {
        EXPECT_EQ(d.GetWindowText(), u"最近の戦歴 (過去7日間)");
        // One win in three games gives 33%. The moves are 8 + 0 + 2 = 10, and their average is
        // (150 + 0 + 200) / 10 = 35.
        EXPECT_EQ(Summary(d),
                  (Names{u"対局数: 3 (1勝1敗1分)", u"勝率 33%", u"着手数: 10 (満点数: 3)", u"平均得点 35点"}));
        EXPECT_EQ(Column(d, 1), (Names{u"Alpha", u"Alphabet", u"Zeta"}));
        EXPECT_EQ(Column(d, 2), (Names{u"0", u"-4", u"+10"}));
        EXPECT_EQ(Column(d, 3), (Names{u"0", u"100", u"18"})) << "150 / 8 moves is 18";
        // The expected text is made in local time from the same seconds, so the test holds in any
        // time zone.
        const std::u16string when =
            FromQ(QDateTime::fromSecsSinceEpoch(2000000).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        EXPECT_EQ(Column(d, 0)[0], when);
    });
}

TEST_F(DlgGameHistoryTest, HeaderClicksToggleEachColumnsOwnDirection) {
    Run([](CDlgGameHistory& d) {
        auto& list = d.Item<CListCtrl>(CDlgGameHistory::IDC_LIST);
        // The steps build on each other and cannot be reordered: a click turns the direction that
        // its own column had before. The date starts newest first, so its first click gives oldest
        // first, and its second click at the end turns it back despite the clicks on other columns
        // between.
        const struct {
            int column;
            Names order;
        } steps[] = {
            {0, {u"Zeta", u"Alphabet", u"Alpha"}}, // oldest first
            {1, {u"Zeta", u"Alphabet", u"Alpha"}}, // names descending: the flag starts clear and toggles
            {1, {u"Alpha", u"Alphabet", u"Zeta"}}, // a prefix sorts first
            {2, {u"Zeta", u"Alpha", u"Alphabet"}}, // disc difference descending
            {3, {u"Alphabet", u"Zeta", u"Alpha"}}, // score descending
            {0, {u"Alpha", u"Alphabet", u"Zeta"}}, // the date's own flag: newest first again
        };
        for (const auto& s : steps) {
            list.ClickColumn(s.column);
            EXPECT_EQ(d.SortColumn(), s.column);
            EXPECT_EQ(Column(d, 1), s.order) << "column " << s.column;
        }
    });
}

TEST_F(DlgGameHistoryTest, FiltersHideGamesAndResortNewestFirst) {
    Run([](CDlgGameHistory& d) {
        // Names now run downward, Zeta before Alphabet. Newest first is the opposite order for
        // these two, so the next check can tell whether the filter change reset the sort.
        d.Item<CListCtrl>(CDlgGameHistory::IDC_LIST).ClickColumn(1);
        // Both filters start switched on, so the first click hides the network game.
        d.ClickButton(CDlgGameHistory::IDC_SHOW_NETWORK);
        EXPECT_EQ(Column(d, 1), (Names{u"Alphabet", u"Zeta"})) << "newest first after a filter change";
        // Without the draw the rate is 1 of 2. The moves and the average stay the same because the
        // draw had no scored moves.
        EXPECT_EQ(Summary(d),
                  (Names{u"対局数: 2 (1勝1敗0分)", u"勝率 50%", u"着手数: 10 (満点数: 3)", u"平均得点 35点"}));
        d.ClickButton(CDlgGameHistory::IDC_SHOW_COMPUTER);
        EXPECT_TRUE(Column(d, 1).empty());
        // With no game and no move left, both quotients are shown as 0.
        EXPECT_EQ(Summary(d), (Names{u"対局数: 0 (0勝0敗0分)", u"勝率 0%", u"着手数: 0 (満点数: 0)", u"平均得点 0点"}));
        d.ClickButton(CDlgGameHistory::IDC_SHOW_NETWORK);
        EXPECT_EQ(Column(d, 1), (Names{u"Alpha"}));
    });
}

TEST_F(DlgGameHistoryTest, ColumnsKeepTheirSharesOfTheWidthAfterAResize) {
    Run([](CDlgGameHistory& d) {
        auto& list = d.Item<CListCtrl>(CDlgGameHistory::IDC_LIST);
        EXPECT_FALSE(list.IsColumnRightAligned(0));
        EXPECT_FALSE(list.IsColumnRightAligned(1));
        EXPECT_TRUE(list.IsColumnRightAligned(2));
        EXPECT_TRUE(list.IsColumnRightAligned(3));
        // The loop below reads the first row, which must exist.
        ASSERT_GT(list.GetItemCount(), 0);
        for (int c = 0; c < 4; ++c) {
            const bool right = (list.Tree()->topLevelItem(0)->textAlignment(c) & Qt::AlignRight) != 0;
            EXPECT_EQ(right, c >= 2) << "column " << c << " of a row";
        }
        // The size the window reports to the dialog (it arrives at creation, and
        // again whenever the window changes size).
        const int startWidth = d.GetClientRect().Width();
        const int height = d.GetClientRect().Height();
        // The widths of the first three columns when the window is 389 wide. Others are scaled and
        // cut to whole pixels: a width of 583 gives 130 * 583 / 389 = 194.8, so 194.
        const int shares[] = {130, 80, 40};
        // Ending with 389 after the larger widths shows that the columns are worked out from the
        // fixed shares and not from their last widths, which would pile up rounding.
        for (const int width : {startWidth, startWidth * 3 / 2, startWidth * 2, 389}) {
            d.SendMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(list.GetColumnWidth(c), int(shares[c] * (width / 389.0)))
                    << "width " << width << ", column " << c;
        }
        EXPECT_EQ(list.GetColumnWidth(0), 130);
    });
}

} // namespace
