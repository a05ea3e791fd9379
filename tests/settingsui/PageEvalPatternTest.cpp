/*
 * Tests the page that edits the evaluation patterns: adding and deleting them, their ranges of
 * moves, and the placements of their squares on the board. Run shows the page in a modal sheet,
 * the body operates it, and the outcome is compared with the patterns in a profile slot of the
 * tests' own. Squares are picked with real mouse events on the grid, and PlacingIndex tells how
 * far the picking has come: the number of squares so far, or -1 when none is under way. A pick is
 * written to the profile only with its last square, and any earlier end restores the old squares.
 * Other tests check the grid's position and its drawn pixels, and the last one uses the addition
 * dialog without the page.
 */
#include <gtest/gtest.h>

#include <QRect>
#include <QSize>
#include <QTest>
#include <QWidget>

#include "game/settingsui/DlgAddPattern.h"
#include "game/settingsui/DlgStageRange.h"
#include "game/settingsui/PageEvalPattern.h"
#include "game/settingsui/PatternEdits.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"

using namespace settingsui;
using namespace ui;
using P = CPageEvalPattern;

namespace {

constexpr int kPatternSlot = 2; // a slot of the test's own

// Numbers the squares row by row from A1 = 0 to H8 = 63. B2 gives ('2' - '1') * 8 + ('B' - 'A') =
// 9. The name must be a capital A to H followed by 1 to 8, as nothing is checked.
int Sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'A'); }

class PageEvalPatternTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        ResetEvalProfile(kPatternSlot);
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        FreeEvalProfile(kPatternSlot);
    }
    static EvalProfile& profile() { return g_EvalProfiles[kPatternSlot]; }
    // Runs the page in a sheet of its own with body inside; the change level.
    int Run(const std::function<void(P&)>& body) {
        P page(kPatternSlot);
        CPropertySheet sheet(u"評価方式の設定");
        sheet.AddPage(&page);
        // The body runs while DoModal is active, and OK follows it in any case, even when an
        // ASSERT has left the body early.
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            body(static_cast<P&>(*s.GetPage(0)));
            s.PressButton(IDOK);
        });
        sheet.DoModal();
        return page.changeLevel;
    }
    // Adds a pattern through the page's dialog and leaves it selected.
    static void AddPattern(P& page, const char16_t* name, int squares, int pairs) {
        // Only the pointer to the name is copied into the handler. That is enough, because the
        // click below runs the handler before this function returns.
        test::PushModal([=](CWnd& w) {
            auto& d = static_cast<CDlgAddPattern&>(w);
            d.SetDlgItemText(CDlgAddPattern::IDC_NAME, name);
            d.SetDlgItemInt(CDlgAddPattern::IDC_SQUARES, squares);
            d.SetDlgItemInt(CDlgAddPattern::IDC_PAIRS, pairs);
            d.ClickButton(IDOK);
        });
        page.ClickButton(P::IDC_ADD_PATTERN);
    }
    // A real mouse click on a square of the grid (or beside it with square -1).
    static void ClickSquare(P& page, int square, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* w = page.Grid().Widget();
        const auto& g = page.Grid().GridGeometry();
        // The geometry is relative to the grid's own widget. Square 9 (B2) has column 1 and row 1,
        // so the click lands one and a half cells from the left and top edges, in the middle of
        // the square. The point (2, 2) lies in the margin outside the squares.
        const QPoint at = square < 0 ? QPoint(2, 2)
                                     : QPoint(g.left + (square % 8) * g.cell + g.cell / 2,
                                              g.top + (square / 8) * g.cell + g.cell / 2);
        QTest::mouseClick(w, button, Qt::NoModifier, at);
    }
    // During a pick these are the squares picked so far, otherwise those of the selected
    // placement.
    static std::vector<int> Shown(P& page) { return page.Grid().Squares(); }
    // New patterns are appended, so this is the one a test has just added. It needs at least one
    // pattern, since a count of 0 would index -1. It is looked up again at each call, so it
    // follows later additions and deletions.
    static const PatternDef& Last() { return profile().patterns[profile().patternCount - 1]; }
};

TEST_F(PageEvalPatternTest, AddingAPatternChecksThePairsAndStartsItOnTheFirstColumn) {
    const int before = profile().patternCount;
    const int level = Run([&](P& p) {
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAddPattern&>(w);
            d.SetDlgItemText(CDlgAddPattern::IDC_NAME, u"四石");
            // Three pairs would take six squares, so five are refused, while one pair in four
            // squares is accepted afterwards. The answer to the message is queued within the
            // handler because the box opens inside this dialog's OK.
            d.SetDlgItemInt(CDlgAddPattern::IDC_SQUARES, 5);
            d.SetDlgItemInt(CDlgAddPattern::IDC_PAIRS, 3);
            test::PushModalResult(IDOK); // the message
            d.ClickButton(IDOK);
            // The refused OK must leave the dialog open, or the corrected entry below would go
            // nowhere.
            EXPECT_FALSE(d.HasEnded()) << "5 squares cannot hold 3 pairs";
            EXPECT_EQ(test::ShownMessages().back().text, u"入力値に問題があります。再入力して下さい。");
            d.SetDlgItemInt(CDlgAddPattern::IDC_SQUARES, 4);
            d.SetDlgItemInt(CDlgAddPattern::IDC_PAIRS, 1);
            d.ClickButton(IDOK);
        });
        p.ClickButton(P::IDC_ADD_PATTERN);
        auto& patterns = p.Item<CComboBox>(P::IDC_PATTERN);
        // The old count is also the index of the appended pattern, so this checks that the new one
        // is selected.
        EXPECT_EQ(patterns.GetCurSel(), before);
        EXPECT_EQ(patterns.GetLBText(before), u"四石");
        EXPECT_EQ(p.GetDlgItemText(P::IDC_SQUARE_COUNT), u"4");
        EXPECT_EQ(p.GetDlgItemText(P::IDC_PAIR_COUNT), u"1");
        EXPECT_EQ(p.Item<CComboBox>(P::IDC_RANGE).GetLBText(0), u"局面1-60");
        EXPECT_EQ(p.Item<CComboBox>(P::IDC_PLACEMENT).GetLBText(0), u"盤面1/1");
        EXPECT_FALSE(p.GetDlgItem(P::IDC_DELETE_RANGE)->IsWindowEnabled()) << "one range";
        EXPECT_FALSE(p.GetDlgItem(P::IDC_ADD_RANGE)->IsWindowEnabled()) << "every move covered";
        EXPECT_FALSE(p.GetDlgItem(P::IDC_DELETE_PLACEMENT)->IsWindowEnabled()) << "one placement";
        EXPECT_EQ(Shown(p), (std::vector<int>{Sq("A1"), Sq("A2"), Sq("A3"), Sq("A4")}));
    });
    EXPECT_EQ(level, 1);
    ASSERT_EQ(profile().patternCount, before + 1);
    EXPECT_EQ(Last().instanceCount, 1);
    // Each square has three states, so four squares give 3 * 3 * 3 * 3 = 81.
    EXPECT_EQ(Last().stateCount, 81);
    EXPECT_NE(Last().weights, nullptr);
}

TEST_F(PageEvalPatternTest, RangesAreSplitDeletedAndAddedBackWithTheWeightTableRemade) {
    Run([&](P& p) {
        // Two squares keep the weight table small: 3 * 3 = 9 states for each range.
        AddPattern(p, u"範囲", 2, 0);
        test::PushModal([&p](CWnd& w) {
            auto& d = static_cast<CDlgDivide&>(w);
            EXPECT_EQ(&d, &p.Divide()) << "the page's own";
            EXPECT_EQ(d.GetWindowText(), u"分割 - 適用局面");
            // Parts of 25 moves give 1-25, 26-50 and the remainder 51-60.
            d.SetDlgItemInt(CDlgDivide::IDC_MOVES, 25);
            d.ClickButton(IDOK);
        });
        p.ClickButton(P::IDC_SPLIT_RANGE);
        auto& ranges = p.Item<CComboBox>(P::IDC_RANGE);
        ASSERT_EQ(ranges.GetCount(), 3);
        EXPECT_EQ(ranges.GetLBText(1), u"局面26-50");
        EXPECT_EQ(ranges.GetLBText(2), u"局面51-60");
        EXPECT_EQ(Last().stageCount, 3);
        EXPECT_TRUE(p.GetDlgItem(P::IDC_DELETE_RANGE)->IsWindowEnabled());

        // Deleting the middle range leaves a gap between two others, so the next addition has to
        // be fitted in between and cannot simply go to the end.
        ranges.Choose(1);
        p.ClickButton(P::IDC_DELETE_RANGE);
        EXPECT_EQ(ranges.GetCount(), 2);
        // The selection stays at index 1, where 51-60 has moved up.
        EXPECT_EQ(ranges.GetCurSel(), 1);
        ASSERT_TRUE(p.GetDlgItem(P::IDC_ADD_RANGE)->IsWindowEnabled()) << "moves 26-50 are free";

        int proposedStart = 0, proposedEnd = 0;
        test::PushModal([&](CWnd& w) {
            auto& a = static_cast<CDlgArea&>(w);
            EXPECT_EQ(a.GetWindowText(), u"追加 - 適用局面");
            // The proposal is exactly the gap, 26-50. A narrower 31-40 is entered to show that
            // part of a gap may be covered.
            proposedStart = a.GetDlgItemInt(CDlgArea::IDC_START);
            proposedEnd = a.GetDlgItemInt(CDlgArea::IDC_END);
            a.SetDlgItemInt(CDlgArea::IDC_START, 31);
            a.SetDlgItemInt(CDlgArea::IDC_END, 40);
            a.ClickButton(IDOK);
        });
        p.ClickButton(P::IDC_ADD_RANGE);
        EXPECT_EQ(proposedStart, 26);
        EXPECT_EQ(proposedEnd, 50);
        ASSERT_EQ(ranges.GetCount(), 3);
        // Ranges are kept in the order of their moves: 31-40 goes between 1-25 and 51-60 and is
        // selected there.
        EXPECT_EQ(ranges.GetLBText(1), u"局面31-40");
        EXPECT_EQ(ranges.GetCurSel(), 1);
    });
    EXPECT_EQ(Last().stageCount, 3);
    EXPECT_EQ(Last().stageFrom[1], 30);
    ASSERT_NE(Last().weights, nullptr);
    // Three ranges of nine states make 27 weights. All are 0 because the table is made anew when
    // the ranges change.
    for (int i = 0; i < 3 * 9; ++i) EXPECT_EQ(Last().weights[i], 0);
}

// The grid stands where its rule puts it on the page, at the page's own size, when
// the sheet grows and on either side of 400 pixels of height; it stays clear of the
// commands beside it, and a click still finds its square.
TEST_F(PageEvalPatternTest, GridIsPlacedByThePageSize) {
    Run([](P& p) {
        QWidget* page = p.Widget();
        // The sheet keeps the page's shape as it grows: the widths at which the page
        // is 400 and 401 pixels high.
        const QSize first = page->size();
        // Whole-number division keeps the page's proportions to within a pixel, while the height
        // is exact. The height is what has to fall on 400 and on 401.
        const auto ofHeight = [&](int height) { return QSize(first.width() * height / first.height(), height); };
        const struct {
            const char* name;
            QSize size;
        } rows[] = {
            {"as opened", first},
            {"half as large again", first * 3 / 2},
            {"400 high", ofHeight(400)},
            {"401 high", ofHeight(401)},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            // Only the page is resized, not the sheet. The grid has to follow from the page's own
            // resizing.
            page->resize(r.size);
            const PatternGridPlace want = PatternGridOf(r.size.width(), r.size.height());
            const QRect window = p.Grid().Widget()->geometry();
            const CPatternGridWnd::Geometry& g = p.Grid().GridGeometry();
            // The grid's geometry starts at its own widget, whereas the rule speaks of the page,
            // so the widget's position is added before the two are compared.
            EXPECT_EQ((PatternGridPlace{window.left() + g.left, window.top() + g.top, g.cell}), want);
            // QRect::right() is the last column inside the rectangle, so "less than" still allows
            // the two to touch. The same holds for bottom() in the next check.
            EXPECT_LT(window.right(), p.GetDlgItem(P::IDC_PLACEMENT)->Widget()->geometry().left());
            EXPECT_GT(window.top(), p.GetDlgItem(P::IDC_ADD_PATTERN)->Widget()->geometry().bottom());
            EXPECT_LE(want.top + 8 * want.cell, r.size.height());
            // Picking a square at each size shows that the hit test uses the same geometry as the
            // layout. The click beside the grid ends the pick, so the next size begins with the
            // page enabled.
            p.ClickButton(P::IDC_CHOOSE);
            ClickSquare(p, Sq("B2"));
            EXPECT_EQ(Shown(p), std::vector<int>{Sq("B2")});
            ClickSquare(p, -1); // cancelled: the squares from before
        }
    });
}

// The grid's letters are drawn without antialiasing, in the text colour alone, on
// the page's own face, and a chosen square's label starts 4 pixels below the
// square's top, however large the cells are.
TEST_F(PageEvalPatternTest, GridLabelsAreSharpAndStandAtTheTopOfTheirSquares) {
    Run([](P& p) {
        // Enlarged so that a cell is clearly taller than a line of text. In a tight cell, a label
        // at the top could not be told from one in the middle.
        p.Widget()->resize(p.Widget()->size() * 3 / 2);
        p.ClickButton(P::IDC_CHOOSE);
        ClickSquare(p, Sq("B2"));
        ASSERT_EQ(Shown(p), std::vector<int>{Sq("B2")});
        // What the sheet shows, the grid's part of it in the grid's own coordinates.
        QWidget* grid = p.Grid().Widget();
        // The whole window is captured, so the grid is seen as it is painted over the page. One
        // fixed pixel format lets colours be compared as plain numbers.
        const QImage sheet = grid->window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place(grid->mapTo(grid->window(), QPoint(0, 0)), grid->size());
        // Pixels just outside the grid are read on both sides below, so both must lie within the
        // image.
        ASSERT_GT(place.left(), 0);
        ASSERT_LT(place.right() + 1, sheet.width()) << "the page on both sides of the grid";
        const QImage shown = sheet.copy(place);
        const CPatternGridWnd::Geometry& g = p.Grid().GridGeometry();
        ASSERT_GT(g.cell, 3 * p.Grid().FontPixels() / 2) << "cells taller than a line of text";
        // Above the grid: the column letters on the page's own face, nothing in
        // between, and that face the one the sheet shows beside the grid.
        const QRgb face = sheet.pixel(place.left() - 1, place.top() + 1);
        const QRgb text = p.Widget()->palette().color(QPalette::WindowText).rgb();
        EXPECT_EQ(shown.pixel(1, 1), face) << "the grid's corner beside the page";
        EXPECT_EQ(shown.pixel(place.width() - 2, 1), sheet.pixel(place.right() + 1, place.top() + 1));
        // Counts pixels that are neither background nor text colour. Smoothed letters have blended
        // edges, so even one such pixel reveals antialiasing.
        int shades = 0;
        for (int y = 0; y < g.top; ++y)
            for (int x = g.left; x < g.left + 8 * g.cell; ++x) {
                const QRgb c = shown.pixel(x, y);
                shades += c != face && c != text;
            }
        EXPECT_EQ(shades, 0) << "antialiased letters";
        // B2's label: its first row of white ink, within the square.
        const int left = g.left + g.cell, top = g.top + g.cell;
        // The distance from the square's top to the first white row. Both loops stop at the first
        // hit, and the search starts one pixel inside the square to keep off its border. If no
        // white is found, the value stays -1 and fails the lower bound.
        int ink = -1;
        for (int y = top + 1; y < top + g.cell && ink < 0; ++y)
            for (int x = left + 1; x < left + g.cell && ink < 0; ++x)
                if (shown.pixel(x, y) == qRgb(255, 255, 255)) ink = y - top;
        // The same font at the grid's pixel size gives the lowest row at which the ink may begin.
        // The ascent leads down to the baseline, and the negative top of a small "a" leads back up
        // to its upper edge: with an ascent of 12 and a top of -7 the limit is 4 + 12 - 7 + 1 =
        // 10.
        QFont font = p.Grid().Widget()->font();
        font.setPixelSize(p.Grid().FontPixels());
        const QFontMetrics metrics(font);
        EXPECT_GE(ink, 4);
        EXPECT_LE(ink, 4 + metrics.ascent() + metrics.tightBoundingRect(QStringLiteral("a")).top() + 1);
        ClickSquare(p, -1);
    });
}

TEST_F(PageEvalPatternTest, SquaresAreChosenWithTheMouseAndAnEarlyClickBesideTheGridRestoresThem) {
    const int level = Run([&](P& p) {
        // Four squares leave room to stop a pick at each stage: after none, one, two or three
        // squares, and after the last.
        AddPattern(p, u"四", 4, 1);
        const std::vector<int> before = Shown(p);

        // Cancelled by a click beside the grid after two squares.
        p.ClickButton(P::IDC_CHOOSE);
        EXPECT_EQ(p.PlacingIndex(), 0);
        EXPECT_TRUE(Shown(p).empty());
        // The casts give the braced list a single element type, which the loop needs in order to
        // deduce it.
        for (int id : {int(P::IDC_ADD_PATTERN), int(P::IDC_ROTATE), int(P::IDC_PATTERN), int(P::IDC_RANGE)})
            EXPECT_FALSE(p.GetDlgItem(id)->IsWindowEnabled()) << id;
        // Restoring the defaults stays possible during a pick.
        EXPECT_TRUE(p.GetDlgItem(P::IDC_DEFAULTS)->IsWindowEnabled());
        ClickSquare(p, Sq("C3"));
        ClickSquare(p, Sq("D4"));
        EXPECT_EQ(p.PlacingIndex(), 2);
        // Two of four squares were picked. A click outside drops both and shows the placement from
        // before.
        ClickSquare(p, -1);
        EXPECT_EQ(p.PlacingIndex(), -1);
        EXPECT_EQ(Shown(p), before);
        EXPECT_TRUE(p.GetDlgItem(P::IDC_ROTATE)->IsWindowEnabled());

        // A repeated square does not count; a right click takes the last one back.
        p.ClickButton(P::IDC_CHOOSE);
        ClickSquare(p, Sq("C3"));
        // A square can occur only once in a placement, so the second click leaves the index at 1.
        ClickSquare(p, Sq("C3"));
        EXPECT_EQ(p.PlacingIndex(), 1);
        ClickSquare(p, Sq("H8"));
        ClickSquare(p, Sq("H8"), Qt::RightButton);
        EXPECT_EQ(Shown(p), (std::vector<int>{Sq("C3")}));
        ClickSquare(p, Sq("D4"));
        ClickSquare(p, Sq("E5"));
        EXPECT_EQ(p.PlacingIndex(), 3);
        // The grid already shows three new squares while the profile still holds the old ones.
        // Cancelling at this point therefore has nothing to undo there.
        EXPECT_EQ(PlacementSquares(Last(), 0), before) << "nothing written before the last square";
        // The fourth square completes the pattern: the placement is stored and the pick ends by
        // itself.
        ClickSquare(p, Sq("F6"));
        EXPECT_EQ(p.PlacingIndex(), -1);

        // A press on the page's background is a press beside the grid too.
        p.ClickButton(P::IDC_CHOOSE);
        ClickSquare(p, Sq("A1"));
        // The point is given in dialog units and converted, so it follows the page's scale and
        // stays on the bare background.
        QTest::mouseClick(p.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.DluX(60), p.DluY(172)));
        EXPECT_EQ(p.PlacingIndex(), -1);

        // A right click before any square, or beside the grid, cancels.
        p.ClickButton(P::IDC_CHOOSE);
        // There is no square to take back yet, so the right click ends the pick instead.
        ClickSquare(p, Sq("A1"), Qt::RightButton);
        EXPECT_EQ(p.PlacingIndex(), -1);
        p.ClickButton(P::IDC_CHOOSE);
        ClickSquare(p, Sq("A1"));
        ClickSquare(p, -1, Qt::RightButton);
        EXPECT_EQ(p.PlacingIndex(), -1);
    });
    EXPECT_EQ(level, 1);
    // The three picks cancelled after the completed one must not have altered what it stored.
    EXPECT_EQ(PlacementSquares(Last(), 0), (std::vector<int>{Sq("C3"), Sq("D4"), Sq("E5"), Sq("F6")}));
}

// While squares are chosen, a press on a control the choosing has disabled is a
// press beside the grid as well (a left press, a right release): the old squares
// come back and the page is enabled again. The clicks leave the keyboard with the
// sheet: Esc then closes it.
TEST_F(PageEvalPatternTest, PressesOnTheDisabledControlsCancelPlacementAndEscStillCloses) {
    struct Row {
        const char* name;
        int control;
        Qt::MouseButton button;
    } const rows[] = {
        {"left on 90度回転", P::IDC_ROTATE, Qt::LeftButton},
        {"right on 90度回転", P::IDC_ROTATE, Qt::RightButton},
        {"left on the pattern list", P::IDC_PATTERN, Qt::LeftButton},
        {"right on the range list", P::IDC_RANGE, Qt::RightButton},
        {"left on 追加(&1)", P::IDC_ADD_PLACEMENT, Qt::LeftButton},
    };
    // Each row needs a sheet of its own, because the Esc at its end closes the sheet.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        P page(kPatternSlot);
        CPropertySheet sheet(u"評価方式の設定");
        sheet.AddPage(&page);
        bool closedByEsc = false;
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            P& p = static_cast<P&>(*s.GetPage(0));
            QWidget* window = s.Widget()->window();
            ASSERT_TRUE(window->isVisible());
            const std::vector<int> before = Shown(p);
            QWidget* choose = p.GetDlgItem(P::IDC_CHOOSE)->Widget();
            // A real click is used here instead of ClickButton, since where it leaves the keyboard
            // focus is part of what the Esc below depends on.
            QTest::mouseClick(choose, Qt::LeftButton, Qt::NoModifier, choose->rect().center());
            ClickSquare(p, Sq("C3"));
            ASSERT_EQ(p.PlacingIndex(), 1);
            QWidget* control = p.GetDlgItem(r.control)->Widget();
            // If the control were still enabled, the click would carry out its command and the row
            // would say nothing about disabled controls.
            ASSERT_FALSE(control->isEnabled());
            QTest::mouseClick(control, r.button, Qt::NoModifier, control->rect().center());
            EXPECT_EQ(p.PlacingIndex(), -1);
            EXPECT_EQ(Shown(p), before);
            EXPECT_TRUE(control->isEnabled());
            // There may be no widget with the focus; the key then goes to the window itself.
            QWidget* focus = window->focusWidget();
            QTest::keyClick(focus ? focus : window, Qt::Key_Escape);
            closedByEsc = !window->isVisible();
            // If Esc did not work, the sheet is cancelled here so that DoModal returns. The row
            // then fails on closedByEsc instead of hanging.
            if (!closedByEsc) s.PressButton(IDCANCEL);
        });
        // Esc and the fallback both end in IDCANCEL, so this value alone does not tell them apart.
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_TRUE(closedByEsc);
    }
}

TEST_F(PageEvalPatternTest, PlacementsAreAddedTurnedAndDeleted) {
    Run([&](P& p) {
        AddPattern(p, u"二", 2, 0);
        // A new pattern of two squares stands on A1, A2.
        p.ClickButton(P::IDC_ROTATE);
        // A quarter turn clockwise takes column c and row r to column 7 - r and row c: A1 goes to
        // H1, and A2 to G1. The order of the squares is kept and is part of the comparison.
        EXPECT_EQ(PlacementSquares(Last(), 0), (std::vector<int>{Sq("H1"), Sq("G1")}));
        p.ClickButton(P::IDC_MIRROR);
        // Mirroring swaps left and right, column c becoming 7 - c, so H1 and G1 become A1 and B1.
        EXPECT_EQ(PlacementSquares(Last(), 0), (std::vector<int>{Sq("A1"), Sq("B1")}));

        p.ClickButton(P::IDC_ADD_PLACEMENT);
        auto& placements = p.Item<CComboBox>(P::IDC_PLACEMENT);
        ASSERT_EQ(placements.GetCount(), 2);
        EXPECT_EQ(placements.GetCurSel(), 1);
        EXPECT_EQ(placements.GetLBText(1), u"盤面2/2");
        // The added placement starts with the squares of the existing one, turned and mirrored as
        // they are, and not with the A1, A2 of a new pattern.
        EXPECT_EQ(Shown(p), (std::vector<int>{Sq("A1"), Sq("B1")}));
        p.ClickButton(P::IDC_MIRROR); // on the second placement only
        EXPECT_EQ(PlacementSquares(Last(), 1), (std::vector<int>{Sq("H1"), Sq("G1")}));
        EXPECT_EQ(PlacementSquares(Last(), 0), (std::vector<int>{Sq("A1"), Sq("B1")}));

        p.ClickButton(P::IDC_ADD_PLACEMENT);
        ASSERT_EQ(placements.GetCount(), 3);
        EXPECT_EQ(placements.GetCurSel(), 2);
        p.ClickButton(P::IDC_DELETE_PLACEMENT);
        EXPECT_EQ(placements.GetCount(), 2);
        // Index 2 no longer exists after the deletion, and the selection goes to 0, not to the new
        // last placement.
        EXPECT_EQ(placements.GetCurSel(), 0) << "the deleted last place falls back to the first";
        // Placement 0 is selected now, so the one that remains is the former second, on H1 and G1,
        // as checked after the run.
        p.ClickButton(P::IDC_DELETE_PLACEMENT);
        EXPECT_FALSE(p.GetDlgItem(P::IDC_DELETE_PLACEMENT)->IsWindowEnabled());
    });
    EXPECT_EQ(Last().instanceCount, 1);
    EXPECT_EQ(PlacementSquares(Last(), 0), (std::vector<int>{Sq("H1"), Sq("G1")}));
}

TEST_F(PageEvalPatternTest, DeletingEveryPatternLeavesAddAndDefaultsAndDefaultsEndTheChoosing) {
    // Taken before the page opens; it is the number of deletions needed and also the count that
    // the defaults must restore.
    const int builtin = profile().patternCount;
    Run([&](P& p) {
        test::PushModalResult(IDCANCEL);
        p.ClickButton(P::IDC_DELETE_PATTERN);
        EXPECT_EQ(profile().patternCount, builtin) << "cancelled";
        EXPECT_EQ(test::ShownMessages().back().text,
                  std::u16string(u"「") + profile().patterns[0].name + u"」を削除します");
        // Each deletion asks for confirmation, so every round queues one answer. The page has to
        // select a remaining pattern by itself for the next round to have a target.
        for (int i = 0; i < builtin; ++i) {
            test::PushModalResult(IDOK);
            p.ClickButton(P::IDC_DELETE_PATTERN);
        }
        EXPECT_EQ(profile().patternCount, 0);
        for (int id : {int(P::IDC_DELETE_PATTERN), int(P::IDC_ADD_RANGE), int(P::IDC_CHOOSE), int(P::IDC_PATTERN),
                       int(P::IDC_PLACEMENT), int(P::IDC_RANGE)})
            EXPECT_FALSE(p.GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_TRUE(p.GetDlgItem(P::IDC_ADD_PATTERN)->IsWindowEnabled());
        EXPECT_TRUE(p.GetDlgItem(P::IDC_DEFAULTS)->IsWindowEnabled());

        // The defaults bring the patterns back first, because with an empty list there is nothing
        // to pick squares for.
        test::PushModalResult(IDOK);
        p.ClickButton(P::IDC_DEFAULTS);
        p.ClickButton(P::IDC_CHOOSE);
        ClickSquare(p, Sq("A1"));
        // The second restore comes in the middle of a pick. It has to end the pick as well, or the
        // page would stay disabled with a placement that no longer belongs to it.
        test::PushModalResult(IDOK);
        p.ClickButton(P::IDC_DEFAULTS);
        EXPECT_EQ(p.PlacingIndex(), -1);
        EXPECT_TRUE(p.GetDlgItem(P::IDC_ROTATE)->IsWindowEnabled());
    });
    EXPECT_EQ(profile().patternCount, builtin);
}

// The page keeps its addition dialog between uses: an OK refused (the dialog's own
// check after every field was read, or a range) and then cancelled leaves the
// entry of the last accepted OK for the next addition.
TEST_F(PageEvalPatternTest, ACancelledAdditionAfterARefusedOkKeepsTheLastAcceptedEntry) {
    struct Row {
        const char* name;
        int squares, pairs;
    };
    // The first row has each number acceptable on its own but two pairs in three squares, so it
    // fails after the fields were read. The second already fails on a single field.
    const Row rows[] = {{"more pairs than the squares hold", 3, 2}, {"pairs out of range", 8, 9}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        test::ClearModalScript();
        // One object is opened twice, because the point is what its members hold between two
        // openings.
        CDlgAddPattern dlg;
        test::PushModal([](CWnd& w) {
            auto& d = static_cast<CDlgAddPattern&>(w);
            d.SetDlgItemText(CDlgAddPattern::IDC_NAME, u"edge");
            d.SetDlgItemInt(CDlgAddPattern::IDC_SQUARES, 8);
            d.SetDlgItemInt(CDlgAddPattern::IDC_PAIRS, 2);
            d.ClickButton(IDOK);
        });
        // This accepted OK sets the entry that has to survive: "edge", 8 squares and 2 pairs.
        ASSERT_EQ(dlg.DoModal(), IDOK);
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgAddPattern&>(w);
            d.SetDlgItemText(CDlgAddPattern::IDC_NAME, u"typed");
            d.SetDlgItemInt(CDlgAddPattern::IDC_SQUARES, r.squares);
            d.SetDlgItemInt(CDlgAddPattern::IDC_PAIRS, r.pairs);
            test::PushModalResult(IDOK); // the message
            d.ClickButton(IDOK);
            EXPECT_FALSE(d.HasEnded());
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // The typed values were read during the refused OK, at least in the first row, so the
        // members must have been put back by the time the dialog is cancelled.
        EXPECT_EQ(dlg.name, u"edge");
        EXPECT_EQ(dlg.squares, 8);
        EXPECT_EQ(dlg.pairs, 2);
    }
}

} // namespace
