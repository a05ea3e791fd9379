// The evaluation breakdown on a hand-made profile: one corner-row pattern whose
// empty index weighs half a disc and a parity row, so every figure can be worked
// out by hand. Targets, totals, lines, sorting, the highlight and the mini board
// are driven through the dialog's controls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPalette>
#include <QTest>
#include <QTreeWidget>

#include <cstring>
#include <string>
#include <vector>

#include "game/boardview/DlgMiniBoard.h"
#include "game/learning/ui/DlgEvalDisp.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/ReversiBoard.h"
#include "tests/support/ChildClearance.h"
#include "tests/support/EdgeColours.h"
#include "tests/support/SmallEvalProfile.h"
#include "tests/support/TemplateLayout.h"
#include "tests/support/UiInput.h"

using namespace ui;
using learning_ui::CDlgEvalDisp;
using D = CDlgEvalDisp;

namespace {

std::vector<std::u16string> Column(CDlgEvalDisp& d, int id, int column) {
    std::vector<std::u16string> texts;
    auto& list = d.Item<CListCtrl>(id);
    for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, column));
    return texts;
}

class EvalBreakdown : public testing::Test {
protected:
    void SetUp() override {
        test::SetScriptedModals(true);
        test::ClearModalScript();
        CReversiBoard::InitTables();
        // The corner-row pattern: the empty index weighs 0.5 discs (black's view).
        testsupport::SmallProfile({{0, 59}}, u"辺");
        g_EvalProfiles[0].patterns[0].weights[0] = 250;
        // The four built-in rows, only parity weighted: 1 disc at moves 2 and 3.
        ResetFeatureFunctions(0);
        EvalProfile& p = g_EvalProfiles[0];
        for (int i = 0; i < p.featureCount; ++i)
            std::fill(std::begin(p.features[i].weight), std::end(p.features[i].weight), 0);
        p.features[FEATURE_PARITY].weight[1] = 500;
        p.features[FEATURE_PARITY].weight[2] = 500;

        // The position after F5: white to move at move 2.
        CReversiBoard board;
        board.SetStartPosition();
        board.PlayMove(37, COLOR_BLACK);
        board.GetCells(cells_);
        side_ = board.GetSideToMove();
        ASSERT_EQ(side_, COLOR_WHITE);

        std::memset(&record_, 0, sizeof record_);
        record_.candidateCount = 2;
        record_.squares[0] = 43; // D6, solved exactly
        record_.values[0] = 1500;
        record_.flags[0] = kCandidateExact;
        std::memset(record_.lines[0].move, 255, 64);
        record_.lines[0][0] = 43;
        record_.squares[1] = 29; // F4, six moves deep, with a long line of mostly illegal moves
        record_.values[1] = -250;
        record_.flags[1] = 6;
        std::memset(record_.lines[1].move, 255, 64);
        const uint8_t line[] = {29, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        std::memcpy(record_.lines[1].move, line, sizeof line);
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        ResetEvalProfile(0);
    }
    intptr_t Run(CDlgEvalDisp& dlg, const std::function<void(CDlgEvalDisp&)>& body) {
        dlg.SetPosition(cells_, side_);
        dlg.SetRecord(record_);
        test::PushModal([&](CWnd& w) { body(static_cast<CDlgEvalDisp&>(w)); });
        return dlg.DoModal();
    }
    BoardCells cells_{};
    int side_ = 0;
    MoveAnalysis record_{};
};

TEST_F(EvalBreakdown, TargetsShowTheirTermsTotalsAndLinesFromTheSideToMove) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        auto& targets = d.Item<CComboBox>(D::IDC_TARGET);
        ASSERT_EQ(targets.GetCount(), 3);
        EXPECT_EQ(targets.GetLBText(0), u"局面 - 2手目");
        EXPECT_EQ(targets.GetLBText(1), u"着手 - D6");
        EXPECT_EQ(targets.GetLBText(2), u"着手 - F4");

        // The position: white to move, so the corner rows count against it.
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 0), (std::vector<std::u16string>{u"辺-0", u"辺-1", u"辺-2", u"辺-3"}));
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 2), std::vector<std::u16string>(4, u"-0.500"));
        EXPECT_EQ(d.GetDlgItemText(D::IDC_PATTERN_TOTAL), u"-2.000");
        EXPECT_EQ(Column(d, D::IDC_FUNCTIONS, 0).back(), u"パリティ");
        EXPECT_EQ(Column(d, D::IDC_FUNCTIONS, 1).back(), u"1");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_FUNCTION_TOTAL), u"1.000");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_TOTAL), u"-1.0") << "the sum of both subtotals";
        EXPECT_FALSE(d.GetDlgItem(D::IDC_MINI_BOARD)->IsWindowEnabled());

        // After D6 black is to move at move 2: the parity term is black's, while
        // the pattern terms stay white's.
        targets.Choose(1);
        EXPECT_EQ(d.GetDlgItemText(D::IDC_TOTAL), u"3.0 (完全読み)");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_LINE), u"最善手 D6 ");
        EXPECT_EQ(d.EvaluatedMove(), 2);
        EXPECT_EQ(d.EvaluatedCells()[43], COLOR_WHITE);
        EXPECT_EQ(Column(d, D::IDC_FUNCTIONS, 1).back(), u"-1");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_FUNCTION_TOTAL), u"-1.000");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_PATTERN_TOTAL), u"-2.000");
        EXPECT_TRUE(d.GetDlgItem(D::IDC_MINI_BOARD)->IsWindowEnabled());

        // A line past eight moves is cut with "....", its illegal moves skipped
        // but counted.
        targets.Choose(2);
        EXPECT_EQ(d.GetDlgItemText(D::IDC_TOTAL), u"-0.5 (6手読み)");
        EXPECT_EQ(d.GetDlgItemText(D::IDC_LINE), u"最善手 F4 A1 B1 C1 D1 E1 F1 G1 ....");
        EXPECT_EQ(d.EvaluatedMove(), 11);
        EXPECT_EQ(d.EvaluatedCells()[29], COLOR_WHITE);
        EXPECT_EQ(d.EvaluatedCells()[0], 0);
        d.ClickButton(IDOK);
    });
}

// The function rows are the side to move's of the evaluated position, whichever
// side the given position had to move; the pattern rows keep the given
// position's side. White is to move after F5; D6 leaves black to move at move 2
// (black has C3 C4 C5 C6 C7, white F3 F4 F6 G5); F6 E6 F4 leaves black to move
// at move 4, three discs to five, with nine moves to white's five.
TEST_F(EvalBreakdown, FunctionTermsAreTheEvaluatedSideToMoves) {
    EvalProfile& p = g_EvalProfiles[0];
    for (int stage : {0, 1}) {
        p.features[FEATURE_DISCS].weight[stage] = 500;
        p.features[FEATURE_MOBILITY].weight[stage] = 500;
    }
    p.features[FEATURE_PARITY].weight[4] = 500;
    record_.candidateCount = 3;
    record_.squares[2] = 45; // F6
    record_.values[2] = 750;
    record_.flags[2] = 4;
    std::memset(record_.lines[2].move, 255, 64);
    const uint8_t line[] = {45, 44 | 0x80, 29};
    std::memcpy(record_.lines[2].move, line, sizeof line);

    struct Case {
        int item;
        int side;
        std::u16string discs, mobility, parity; // raw value and term, "raw term"
        std::u16string functionTotal, total;
    };
    const Case cases[] = {
        {0, COLOR_WHITE, u"-3 -3.000", u"0 0.000", u"1 1.000", u"-2.000", u"-4.0"},
        {1, COLOR_BLACK, u"0 0.000", u"1 1.000", u"-1 -1.000", u"0.000", u"3.0 (完全読み)"},
        {3, COLOR_BLACK, u"-2 -2.000", u"4 4.000", u"-1 -1.000", u"1.000", u"1.5 (4手読み)"},
    };
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        auto& targets = d.Item<CComboBox>(D::IDC_TARGET);
        ASSERT_EQ(targets.GetCount(), 4);
        for (const Case& c : cases) {
            targets.Choose(c.item);
            const std::u16string target = targets.GetLBText(c.item);
            SCOPED_TRACE(QString::fromStdU16String(target).toStdString());
            ASSERT_EQ(d.EvaluatedSide(), c.side);
            const auto names = Column(d, D::IDC_FUNCTIONS, 0);
            const auto raws = Column(d, D::IDC_FUNCTIONS, 1);
            const auto terms = Column(d, D::IDC_FUNCTIONS, 2);
            ASSERT_EQ(names.size(), 4u);
            const auto row = [&](int i) { return raws[static_cast<size_t>(i)] + u" " + terms[static_cast<size_t>(i)]; };
            EXPECT_EQ(names[FEATURE_DISCS], u"石数");
            EXPECT_EQ(row(FEATURE_DISCS), c.discs);
            EXPECT_EQ(row(FEATURE_MOBILITY), c.mobility);
            EXPECT_EQ(row(FEATURE_PARITY), c.parity);
            EXPECT_EQ(d.GetDlgItemText(D::IDC_FUNCTION_TOTAL), c.functionTotal);
            EXPECT_EQ(Column(d, D::IDC_PATTERNS, 2), std::vector<std::u16string>(4, u"-0.500"));
            EXPECT_EQ(d.GetDlgItemText(D::IDC_PATTERN_TOTAL), u"-2.000");
            EXPECT_EQ(d.GetDlgItemText(D::IDC_TOTAL), c.total);
        }
        d.ClickButton(IDOK);
    });
}

TEST_F(EvalBreakdown, HeadersSortEachListAndAPatternRowHighlightsItsSquares) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        auto* patterns = d.Item<CListCtrl>(D::IDC_PATTERNS).Tree();
        auto* functions = d.Item<CListCtrl>(D::IDC_FUNCTIONS).Tree();
        uitest::ClickHeader(patterns, 0);
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 0).front(), u"辺-3") << "the first click sorts descending";
        uitest::ClickHeader(patterns, 0);
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 0).front(), u"辺-0");
        uitest::ClickHeader(functions, 0);
        EXPECT_EQ(Column(d, D::IDC_FUNCTIONS, 0).front(), u"パリティ") << "its own direction flags";

        uitest::ClickRow(patterns, 1); // 辺-1: H1 G1 F1 E1
        const uint8_t* mask = d.Board().Mask();
        std::vector<int> lit;
        for (int sq = 0; sq < 64; ++sq)
            if (mask[sq]) lit.push_back(sq);
        EXPECT_EQ(lit, (std::vector<int>{4, 5, 6, 7}));
        const Point p = d.Board().SquareCentre(27);
        QTest::mouseClick(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
        int all = 0;
        for (int sq = 0; sq < 64; ++sq) all += d.Board().Mask()[sq];
        EXPECT_EQ(all, 64) << "a click on the board shows it whole again";
        d.ClickButton(IDOK);
    });
}

TEST_F(EvalBreakdown, TheHighlightFollowsThePatternListsFocusAndABackgroundClickEndsIt) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        auto lit = [&] {
            std::vector<int> squares;
            for (int sq = 0; sq < 64; ++sq)
                if (d.Board().Mask()[sq]) squares.push_back(sq);
            return squares;
        };
        const std::vector<int> placement{4, 5, 6, 7}; // 辺-1: H1 G1 F1 E1
        uitest::Activate(d.Widget()); // the focus moves within the active window only
        uitest::ClickRow(d.Item<CListCtrl>(D::IDC_PATTERNS).Tree(), 1);
        ASSERT_EQ(lit(), placement);
        d.GotoDlgCtrl(D::IDC_TARGET);
        EXPECT_EQ(lit().size(), 64u) << "the list lost the focus";
        d.GotoDlgCtrl(D::IDC_PATTERNS);
        EXPECT_EQ(lit(), placement) << "the focus came back to the selected row";
        // A left-button release on the dialog itself, beside its controls.
        QTest::mouseClick(d.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(3, d.Widget()->height() - 4));
        EXPECT_EQ(lit().size(), 64u);
        EXPECT_TRUE(d.GetDlgItem(D::IDC_TARGET)->Widget()->hasFocus());
        d.ClickButton(IDOK);
    });
}

// The arrow keys move the pattern list's selection and leave the board alone; a
// click on a row, or the focus coming back to the list, shows the selected row's
// squares.
TEST_F(EvalBreakdown, OnlyAClickOrTheFocusMovesTheHighlightNotTheArrowKeys) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        auto lit = [&] {
            std::vector<int> squares;
            for (int sq = 0; sq < 64; ++sq)
                if (d.Board().Mask()[sq]) squares.push_back(sq);
            return squares;
        };
        auto& list = d.Item<CListCtrl>(D::IDC_PATTERNS);
        QTreeWidget* rows = list.Tree();
        uitest::Activate(d.Widget());
        uitest::ClickRow(rows, 2);
        const std::vector<int> second = lit();
        ASSERT_LT(second.size(), 64u);
        uitest::ClickRow(rows, 1);
        const std::vector<int> first = lit();
        ASSERT_LT(first.size(), 64u);
        ASSERT_NE(first, second);

        uitest::Key(rows, Qt::Key_Down);
        EXPECT_EQ(list.GetNextSelected(), 2);
        EXPECT_EQ(lit(), first) << "an arrow key moved the highlight";
        uitest::ClickRow(rows, 2);
        EXPECT_EQ(lit(), second);
        uitest::Key(rows, Qt::Key_Up);
        EXPECT_EQ(list.GetNextSelected(), 1);
        EXPECT_EQ(lit(), second) << "an arrow key moved the highlight";
        d.GotoDlgCtrl(D::IDC_TARGET);
        d.GotoDlgCtrl(D::IDC_PATTERNS);
        EXPECT_EQ(lit(), first) << "the focus coming back shows the selected row";
        d.ClickButton(IDOK);
    });
}

// Around the grid the board shows what the group it stands in shows beside it,
// with no frame of another shade, and its letters take the face's text colour.
TEST_F(EvalBreakdown, TheBoardStandsOnTheGroupsFace) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        QPalette colours = d.Widget()->palette();
        colours.setColor(QPalette::Window, QColor(200, 220, 180));
        colours.setColor(QPalette::WindowText, QColor(150, 0, 150));
        d.Widget()->setPalette(colours);
        const uitest::EdgeColours edge = uitest::EdgeColoursOf(d.Board().Widget());
        EXPECT_EQ(edge.insideLeft, edge.outsideLeft);
        EXPECT_EQ(edge.insideTop, edge.outsideTop);
        const QImage image = d.Board().Widget()->grab().toImage();
        const Point a1 = d.Board().SquareCentre(0);
        int letters = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < a1.y - 2; ++y) letters += QColor(image.pixel(x, y)) == QColor(150, 0, 150);
        EXPECT_GT(letters, 0) << "the column letters in the face's text colour";
        d.ClickButton(IDOK);
    });
}

TEST_F(EvalBreakdown, TheMiniBoardShowsTheCandidateLineAndOutlivesTheDialog) {
    CDlgEvalDisp dlg;
    dlg.initialTarget = 0;
    CDlgMiniBoard* mini = nullptr;
    const int before = CDlgMiniBoard::OpenCount();
    Run(dlg, [&](CDlgEvalDisp& d) {
        EXPECT_EQ(d.Item<CComboBox>(D::IDC_TARGET).GetCurSel(), 1);
        d.ClickButton(D::IDC_MINI_BOARD);
        mini = d.LastMiniBoard();
        ASSERT_NE(mini, nullptr);
        EXPECT_EQ(mini->GetWindowText(), u"着手 - D6");
        EXPECT_EQ(mini->Line().Moves()[0], 43) << "a white move, without the black mark";
        EXPECT_EQ(mini->Line().Moves()[1], 255);
        EXPECT_EQ(mini->RecordMode(), 1);
        d.ClickButton(IDOK);
    });
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before + 1);
    mini->OnClose();
    QCoreApplication::processEvents();
    EXPECT_EQ(CDlgMiniBoard::OpenCount(), before);
}

TEST_F(EvalBreakdown, ResizingScalesTheControlsAndColumnsAndRestartsTheSorting) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        QWidget* w = d.Widget();
        const QSize first = w->size();
        EXPECT_EQ(w->minimumSize(), first) << "the first size is the smallest";
        for (int id : {int(D::IDC_FUNCTIONS), int(D::IDC_PATTERNS)})
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(d.Item<CListCtrl>(id).IsColumnRightAligned(c)) << "list " << id << " column " << c;
        auto* patterns = d.Item<CListCtrl>(D::IDC_PATTERNS).Tree();
        const QRect list = d.GetDlgItem(D::IDC_PATTERNS)->Widget()->geometry();
        // The columns are 60, 50 and 50 pixels at the scale of 1, the client height
        // over 296.
        const auto expectColumns = [&](const char* when) {
            const double s = w->height() / 296.0;
            EXPECT_DOUBLE_EQ(d.Scale(), s) << when;
            for (int id : {int(D::IDC_FUNCTIONS), int(D::IDC_PATTERNS)})
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(d.Item<CListCtrl>(id).GetColumnWidth(c), int(s * (c == 0 ? 60 : 50)))
                        << when << ": list " << id << " column " << c;
        };
        expectColumns("first size");
        const QRect close = d.GetDlgItem(IDOK)->Widget()->geometry();

        uitest::ClickHeader(patterns, 0);
        ASSERT_EQ(Column(d, D::IDC_PATTERNS, 0).front(), u"辺-3");
        w->resize(first.width() * 5 / 2, first.height() * 2);
        QCoreApplication::processEvents();

        const QRect grown = d.GetDlgItem(D::IDC_PATTERNS)->Widget()->geometry();
        EXPECT_NEAR(grown.left(), list.left() * 5 / 2, 1);
        EXPECT_NEAR(grown.width(), list.width() * 5 / 2, 1);
        EXPECT_NEAR(grown.top(), list.top() * 2, 1);
        EXPECT_NEAR(grown.height(), list.height() * 2, 1);
        EXPECT_EQ(d.Board().Widget()->height(), 9 * int(20 * w->height() / 296.0) + 1);
        EXPECT_LE(d.GetDlgItem(IDOK)->Widget()->geometry().right(), w->width());
        EXPECT_GT(d.GetDlgItem(IDOK)->Widget()->geometry().top(), close.top());
        expectColumns("grown");

        // The lists are filled again in their first order, and the next click
        // sorts descending again.
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 0), (std::vector<std::u16string>{u"辺-0", u"辺-1", u"辺-2", u"辺-3"}));
        EXPECT_EQ(d.GetDlgItemText(D::IDC_PATTERN_TOTAL), u"-2.000");
        uitest::ClickHeader(patterns, 0);
        EXPECT_EQ(Column(d, D::IDC_PATTERNS, 0).front(), u"辺-3");
        d.ClickButton(IDOK);
    });
}

// The board's grid lies at (35, 93) with cells of 20, in parts of a client height
// of 296, at the first size, at twice that, in a window made only taller (which
// the dialog then makes as much wider) and in one made only wider; every other
// control keeps clear of it and inside the client area.
TEST_F(EvalBreakdown, TheBoardLiesWhereTheClientHeightPutsItAndTheControlsKeepClearOfIt) {
    CDlgEvalDisp dlg;
    Run(dlg, [&](CDlgEvalDisp& d) {
        QWidget* w = d.Widget();
        const QSize first = w->size();
        const auto expectBoard = [&](const std::string& when) {
            const double s = w->height() / 296.0;
            const int x0 = int(35 * s), y0 = int(93 * s), cell = int(20 * s);
            // One cell above and to the left of the grid holds the letters and
            // digits; the last lines lie on the window's last pixels.
            EXPECT_EQ(d.Board().Widget()->geometry(), QRect(x0 - cell, y0 - cell, 9 * cell + 1, 9 * cell + 1)) << when;
            const Point a1 = d.Board().SquareCentre(0), h8 = d.Board().SquareCentre(63);
            EXPECT_EQ(QPoint(a1.x, a1.y) + d.Board().Widget()->pos(), QPoint(x0 + cell / 2, y0 + cell / 2)) << when;
            EXPECT_EQ(h8.y - a1.y, 7 * cell) << when;
            uitest::ExpectChildrenClearOf(w, d.Board().Widget(), when);
        };
        expectBoard("first size");
        struct Size {
            int width, height; // in halves of the first size
            const char* what;
        };
        for (const Size& c : {Size{4, 4, "twice the size"}, Size{2, 3, "only taller"}, Size{4, 2, "only wider"}}) {
            w->resize(first.width() * c.width / 2, first.height() * c.height / 2);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(w->height(), first.height() * c.height / 2) << c.what;
            EXPECT_GE(w->width(), first.width() * c.height / 2) << c.what << ": as much wider as taller";
            expectBoard(c.what);
        }
        d.ClickButton(IDOK);
    });
}

TEST_F(EvalBreakdown, EveryTextFits) {
    CDlgEvalDisp dlg;
    Run(dlg, [](CDlgEvalDisp& d) { d.ClickButton(IDOK); });
    uitest::ExpectEveryTemplateTextFits(2);
}

} // namespace
