// The numbered-diagram entry, run modally with typing and keys sent to its cells:
// what OK hands back for a playable entry, the message and the cell it points at
// for each kind of wrong entry, and the cell-to-cell moves of the focus.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/database/ui/DlgKifuBoard.h"
#include "platform/ui/ModalScript.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

using D = CDlgKifuBoard;

// "F5" -> 37.
int Sq(const char* name) { return (name[0] - 'A') + 8 * (name[1] - '1'); }
int Cell(const char* name) { return D::CellId(Sq(name)); }

QLineEdit* Edit(D& d, int id) { return static_cast<QLineEdit*>(d.GetDlgItem(id)->Widget()); }

// Types text into a cell as the user does, the cell's old text selected first.
void Type(D& d, int id, const QString& text) {
    QLineEdit* e = Edit(d, id);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

void Key(D& d, int id, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(Edit(d, id), key, mods);
}

// The cell that has the focus in the dialog's window (0: none).
int FocusedCell(D& d) {
    QWidget* focus = d.Widget()->focusWidget();
    for (int id = D::IDC_FIRST_CELL; id <= D::IDC_LAST_CELL; ++id)
        if (d.GetDlgItem(id)->Widget() == focus) return id;
    return 0;
}

void RunModal(D& dlg, const std::function<void(D&)>& body) {
    test::PushModal([body](CWnd& w) {
        uitest::Activate(w.Widget());
        body(static_cast<D&>(w));
    });
    dlg.DoModal();
}

BoardCells Standard() {
    BoardCells c{};
    c[27] = c[36] = COLOR_WHITE;
    c[28] = c[35] = COLOR_BLACK;
    return c;
}

// The standard start typed into an empty grid.
void TypeStandardStart(D& d) {
    Type(d, Cell("D4"), "O");
    Type(d, Cell("E5"), "O");
    Type(d, Cell("E4"), "*");
    Type(d, Cell("D5"), "*");
}

struct Outcome {
    bool accepted = false;
    std::u16string message;
    int focus = 0;
};

// Runs the dialog on a fresh grid, types the cells and presses OK.
Outcome Enter(int positionMode, int side, const std::map<std::string, std::u16string>& cells, D* out = nullptr) {
    test::ShownMessages().clear();
    D local;
    D& dlg = out ? *out : local;
    dlg.positionMode = positionMode;
    dlg.sideToMove = side;
    Outcome o;
    RunModal(dlg, [&](D& d) {
        for (const auto& [name, text] : cells) Type(d, Cell(name.c_str()), QString::fromStdU16String(text));
        d.ClickButton(IDOK);
        o.accepted = d.HasEnded();
        o.focus = FocusedCell(d);
    });
    if (!test::ShownMessages().empty()) o.message = test::ShownMessages().back().text;
    return o;
}

const std::map<std::string, std::u16string> kStart = {{"D4", u"O"}, {"E5", u"O"}, {"E4", u"*"}, {"D5", u"*"}};

std::map<std::string, std::u16string> StartWith(std::map<std::string, std::u16string> more) {
    more.insert(kStart.begin(), kStart.end());
    return more;
}

TEST(NumberedDiagram, TwoNumberedMovesComeBackInOrder) {
    D dlg;
    const Outcome o = Enter(0, 0, StartWith({{"F5", u"1"}, {"D6", u"2"}}), &dlg);
    ASSERT_TRUE(o.accepted) << std::string(o.message.begin(), o.message.end());
    EXPECT_TRUE(test::ShownMessages().empty());
    EXPECT_EQ(dlg.startBoard, Standard());
    EXPECT_EQ(dlg.sideToMove, 0);
    EXPECT_EQ(dlg.moveCount, 2);
    EXPECT_EQ(dlg.moves[0], Sq("F5"));
    EXPECT_EQ(dlg.moves[1], Sq("D6"));
    EXPECT_EQ(dlg.moves[2], kMoveListEnd);
}

TEST(NumberedDiagram, WrongEntriesAreRefusedOneAtATimeAtTheirCell) {
    struct Case {
        const char* name;
        int positionMode, side;
        std::map<std::string, std::u16string> cells;
        std::u16string message;
        int focus;
    };
    const Case cases[] = {
        {"a gap in the numbers", 0, 0, StartWith({{"F5", u"1"}, {"D6", u"2"}, {"C5", u"4"}}),
         u"「3」が入力されていません", Cell("A1")},
        {"a number above 60", 0, 0, StartWith({{"F5", u"61"}}), u"入力値に問題があります。再入力して下さい。",
         Cell("F5")},
        {"a negative number", 0, 0, StartWith({{"F5", u"-1"}}), u"入力値に問題があります。再入力して下さい。",
         Cell("F5")},
        {"text before the number", 0, 0, StartWith({{"F5", u"a1"}}),
         u"初期石(*/O)または着手順（数字）を入力するか消去して下さい", Cell("F5")},
        {"a single letter", 0, 0, StartWith({{"F5", u"x"}}),
         u"初期石(*/O)または着手順（数字）を入力するか消去して下さい", Cell("F5")},
        {"black's move for white", 0, 1, StartWith({{"F5", u"1"}}), u"「1」へは着手できません", Cell("F5")},
        {"a second move that is not legal", 0, 0, StartWith({{"F5", u"1"}, {"A1", u"2"}}), u"「2」へは着手できません",
         Cell("A1")},
        // The later square takes the place; both count, so place 2 is missing.
        {"the same number twice", 0, 0, StartWith({{"F5", u"1"}, {"E6", u"1"}}), u"「2」が入力されていません",
         Cell("A1")},
    };
    for (const Case& c : cases) {
        const Outcome o = Enter(c.positionMode, c.side, c.cells);
        EXPECT_FALSE(o.accepted) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        EXPECT_EQ(test::ShownMessages().size(), 1u) << c.name;
        if (c.focus) {
            EXPECT_EQ(o.focus, c.focus) << c.name;
        }
    }
}

TEST(NumberedDiagram, APrefilledNumberInPositionModeIsRefused) {
    // Typing clears a digit at once; a number given to the grid stays until OK.
    D dlg;
    dlg.positionMode = 1;
    dlg.cellValuesMode = 1;
    dlg.cellValues[static_cast<size_t>(Sq("C3"))] = 5;
    test::ShownMessages().clear();
    RunModal(dlg, [](D& d) {
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        EXPECT_EQ(FocusedCell(d), Cell("C3"));
        Type(d, Cell("C3"), "*");
        d.ClickButton(IDOK);
        EXPECT_TRUE(d.HasEnded());
    });
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"*またはOを入力するか消去して下さい");
    EXPECT_EQ(dlg.startBoard[static_cast<size_t>(Sq("C3"))], COLOR_BLACK);
}

TEST(NumberedDiagram, TextAfterTheNumberAndZeroAreIgnored) {
    D dlg;
    const Outcome o = Enter(0, 0, StartWith({{"F5", u"1a"}, {"A1", u"0"}}), &dlg);
    ASSERT_TRUE(o.accepted) << std::string(o.message.begin(), o.message.end());
    EXPECT_EQ(dlg.moveCount, 1);
    EXPECT_EQ(dlg.moves[0], Sq("F5"));
    EXPECT_EQ(dlg.moves[1], kMoveListEnd);
}

TEST(NumberedDiagram, AMoveAfterTheEndOfTheGameIsRefused) {
    // Black takes the only white disc: nobody can move after 1.
    std::map<std::string, std::u16string> cells = {{"A1", u"*"}, {"B1", u"O"}, {"C1", u"1"}, {"H8", u"2"}};
    const Outcome o = Enter(0, 0, cells);
    EXPECT_FALSE(o.accepted);
    EXPECT_EQ(o.message, u"「2」へは着手できません");
    EXPECT_EQ(o.focus, Cell("H8"));
}

TEST(NumberedDiagram, MoreNumberedCellsThanMovesAreRefusedWithinTheList) {
    // No start discs and every cell numbered 1 to 60 with four repeats: the count
    // passes 60 and the list never gets an end mark of its own.
    D dlg;
    RunModal(dlg, [](D& d) {
        test::ShownMessages().clear();
        for (int s = 0; s < 64; ++s) {
            const std::string n = std::to_string(s % 60 + 1);
            d.SetDlgItemText(D::CellId(s), std::u16string(n.begin(), n.end()));
        }
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
    });
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    // Move 1 is on A1 with no disc anywhere: not playable.
    EXPECT_EQ(test::ShownMessages().back().text, u"「1」へは着手できません");
}

TEST(NumberedDiagram, TheGridShowsTheGameOrTheCellValuesItIsGiven) {
    D record;
    record.startBoard = Standard();
    record.sideToMove = 1;
    record.moves[0] = MoveByte(Sq("F5"), COLOR_BLACK);
    record.moves[1] = Sq("D6");
    record.moves[2] = kMoveListEnd;
    record.moves[3] = Sq("A1"); // after the end: not shown
    RunModal(record, [](D& d) {
        EXPECT_EQ(d.GetDlgItemText(Cell("F5")), u"1");
        EXPECT_EQ(d.GetDlgItemText(Cell("D6")), u"2");
        EXPECT_EQ(d.GetDlgItemText(Cell("D4")), u"O");
        EXPECT_EQ(d.GetDlgItemText(Cell("E4")), u"*");
        EXPECT_EQ(d.GetDlgItemText(Cell("A1")), u"");
        EXPECT_EQ(d.GetCheckedRadioButton(D::IDC_SIDE_BLACK, D::IDC_SIDE_WHITE), D::IDC_SIDE_WHITE);
        EXPECT_EQ(FocusedCell(d), Cell("A1"));
        d.ClickButton(IDCANCEL);
    });

    D values;
    values.cellValuesMode = 1;
    values.cellValues[static_cast<size_t>(Sq("A1"))] = D::kBlackDisc;
    values.cellValues[static_cast<size_t>(Sq("B1"))] = D::kWhiteDisc;
    values.cellValues[static_cast<size_t>(Sq("C1"))] = 12;
    RunModal(values, [](D& d) {
        EXPECT_EQ(d.GetDlgItemText(Cell("A1")), u"*");
        EXPECT_EQ(d.GetDlgItemText(Cell("B1")), u"O");
        EXPECT_EQ(d.GetDlgItemText(Cell("C1")), u"12");
        EXPECT_EQ(d.GetDlgItemText(Cell("D1")), u"");
        d.ClickButton(IDCANCEL);
    });
}

TEST(NumberedDiagram, PositionModeTakesDiscsOnly) {
    D dlg;
    dlg.positionMode = 1;
    RunModal(dlg, [](D& d) {
        Type(d, Cell("C3"), "7");
        EXPECT_EQ(d.GetDlgItemText(Cell("C3")), u"") << "a digit is cleared at once";
        TypeStandardStart(d);
        Type(d, Cell("C4"), "o");
        d.CheckRadioButton(D::IDC_SIDE_BLACK, D::IDC_SIDE_WHITE, D::IDC_SIDE_WHITE);
        d.ClickButton(IDOK);
        EXPECT_TRUE(d.HasEnded());
    });
    BoardCells expected = Standard();
    expected[static_cast<size_t>(Sq("C4"))] = COLOR_WHITE;
    EXPECT_EQ(dlg.startBoard, expected);
    EXPECT_EQ(dlg.sideToMove, 1);
    EXPECT_EQ(dlg.moveCount, 0);
    EXPECT_EQ(dlg.moves[0], kMoveListEnd);
}

TEST(NumberedDiagram, TheFocusWalksTheCells) {
    D record;
    RunModal(record, [](D& d) {
        Key(d, Cell("A1"), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusedCell(d), Cell("A1")) << "Shift+Tab stays on A1";
        Key(d, Cell("A1"), Qt::Key_Tab);
        EXPECT_EQ(FocusedCell(d), Cell("B1"));
        d.GetDlgItem(Cell("H8"))->SetFocus();
        Key(d, Cell("H8"), Qt::Key_Tab);
        EXPECT_EQ(FocusedCell(d), Cell("H8")) << "Tab stays on H8";
        Key(d, Cell("H8"), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(FocusedCell(d), Cell("G8"));
        // Enter and Esc in a cell neither end nor cancel the dialog.
        Key(d, Cell("G8"), Qt::Key_Return);
        Key(d, Cell("G8"), Qt::Key_Escape);
        EXPECT_FALSE(d.HasEnded());
        // Arrows stay inside the cell's own text in record mode.
        d.GetDlgItem(Cell("C3"))->SetFocus();
        Key(d, Cell("C3"), Qt::Key_Down);
        EXPECT_EQ(FocusedCell(d), Cell("C3"));

        // Auto-advance: a disc, or a second digit, moves on; one digit stays.
        d.ClickButton(D::IDC_AUTO_ADVANCE);
        d.GetDlgItem(Cell("A2"))->SetFocus();
        Type(d, Cell("A2"), "1");
        EXPECT_EQ(FocusedCell(d), Cell("A2"));
        QTest::keyClicks(Edit(d, Cell("A2")), "2");
        EXPECT_EQ(FocusedCell(d), Cell("B2"));
        Type(d, Cell("B2"), "*");
        EXPECT_EQ(FocusedCell(d), Cell("C2"));
        Type(d, Cell("C2"), " ");
        EXPECT_EQ(d.GetDlgItemText(Cell("C2")), u"") << "a blank clears";
        EXPECT_EQ(FocusedCell(d), Cell("D2"));

        d.ClickButton(D::IDC_CLEAR_ALL);
        EXPECT_EQ(d.GetDlgItemText(Cell("A2")), u"");
        EXPECT_EQ(d.GetDlgItemText(Cell("B2")), u"");
        EXPECT_EQ(FocusedCell(d), Cell("A1"));
        d.ClickButton(IDCANCEL);
    });

    D position;
    position.positionMode = 1;
    RunModal(position, [](D& d) {
        struct Step {
            Qt::Key key;
            const char* to;
        };
        const Step steps[] = {{Qt::Key_Up, "A1"},    {Qt::Key_Left, "A1"}, {Qt::Key_Down, "A2"},
                              {Qt::Key_Right, "B2"}, {Qt::Key_Up, "B1"},   {Qt::Key_Left, "A1"}};
        for (const Step& s : steps) {
            Key(d, FocusedCell(d), s.key);
            EXPECT_EQ(FocusedCell(d), Cell(s.to)) << s.to;
        }
        d.GetDlgItem(Cell("H8"))->SetFocus();
        Key(d, Cell("H8"), Qt::Key_Right);
        Key(d, Cell("H8"), Qt::Key_Down);
        EXPECT_EQ(FocusedCell(d), Cell("H8"));
        d.ClickButton(IDCANCEL);
    });
}

// The scale is the client width over 257 at every width, whatever the height: a
// wider dialog grows taller, so the controls below the grid stay clear of it
// and inside the dialog.
TEST(NumberedDiagram, TheGridFollowsTheWidthAndKeepsClearOfTheButtons) {
    for (int positionMode : {0, 1}) {
        SCOPED_TRACE(positionMode ? "position mode" : "record mode");
        D dlg;
        dlg.positionMode = positionMode;
        RunModal(dlg, [](D& d) {
            QWidget* w = d.Widget();
            const int opening = w->width();
            auto geometry = [&](int id) { return d.GetDlgItem(id)->Widget()->geometry(); };
            const int cellWidth = geometry(Cell("A1")).width();
            // Each remainder of the width over 257, then two and three times the
            // opening width, each with the height left as it was.
            std::vector<int> widths;
            for (int r = 0; r < 8; ++r) widths.push_back(opening + 257 + r * 37);
            widths.push_back(opening * 2);
            widths.push_back(opening * 3);
            for (int width : widths) {
                SCOPED_TRACE(width);
                w->resize(width, w->height());
                QCoreApplication::processEvents();
                ASSERT_EQ(w->width(), width);
                EXPECT_DOUBLE_EQ(d.LayoutScale(), width / 257.0);
                EXPECT_GT(geometry(Cell("A1")).width(), cellWidth);
                EXPECT_LE(geometry(Cell("H8")).right(), width);
                EXPECT_LT(geometry(Cell("H8")).bottom(), geometry(D::IDC_SIDE_BLACK).top());
                EXPECT_LT(geometry(Cell("H8")).bottom(), geometry(D::IDC_AUTO_ADVANCE).top());
                for (int id : {int(D::IDC_CLEAR_ALL), int(IDOK), int(IDCANCEL)}) {
                    EXPECT_LE(geometry(id).right(), w->width()) << id;
                    EXPECT_LE(geometry(id).bottom(), w->height()) << id;
                }
            }
            // Narrowed again: the grid shrinks with the width.
            w->resize(opening, w->height());
            QCoreApplication::processEvents();
            EXPECT_DOUBLE_EQ(d.LayoutScale(), opening / 257.0);
            EXPECT_EQ(geometry(Cell("A1")).width(), cellWidth);
            d.ClickButton(IDCANCEL);
        });
    }
}

} // namespace
