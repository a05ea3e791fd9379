// The child board: records from outside are checked before anything is shown.
#include <gtest/gtest.h>

#include <QColor>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/boardview/ChildBoard.h"
#include "platform/ui/DarkMode.h"
#include "tests/boardview/PanelTestSupport.h"

namespace {

using paneltest::Line;

// Reads the pixel in the middle of a square. The + 1 skips the label row and column, so square 19
// at cell size 12 is read at x = 4 * 12 + 6 = 54, y = 3 * 12 + 6 = 42. The mask drops the top
// byte, which is no part of the colour.
uint32_t CellCentre(const CWndChildBoard& b, int square, int cell) {
    const int x = (square % 8 + 1) * cell + cell / 2, y = (square / 8 + 1) * cell + cell / 2;
    return b.Picture().At(x, y) & 0xFFFFFF;
}

// True when the whole picture has the dialog face colour, which is how a board without a diagram
// looks. The face comes as a COLORREF with red in the low byte, while the picture keeps blue
// there, hence the swap.
bool AllFace(const CWndChildBoard& b) {
    const PixelBuffer32& p = b.Picture();
    for (size_t i = 0; i < p.Size(); ++i)
        if ((p.Data()[i] & 0xFFFFFF) != SwapRedBlue(ui::ButtonFaceColorRef())) return false;
    return true;
}

// A move byte holds the square in its low seven bits and the side in bit 7, and an end byte closes
// the list. ValidMoveCount gives the number of moves, or -1 when the record is refused as a whole.
TEST(ChildBoard, RecordChecks) {
    MoveList sixty;
    std::memset(sixty.data(), kMoveListEnd, 64);
    for (int i = 0; i < 60; ++i) sixty[i] = static_cast<uint8_t>(i);
    MoveList sixtyOne = sixty;
    // The end byte at index 61 remains, so this record is refused for its length and not for a
    // missing end.
    sixtyOne[60] = 0x80 | 60;
    MoveList unterminated;
    // Square 5 is on the board, so no single byte here is out of range; what the record lacks is
    // an end within its 64 bytes.
    std::memset(unterminated.data(), 5, 64);
    struct Row {
        const char* name;
        MoveList moves;
        int count;
    } rows[] = {
        {"empty", Line({}), 0},
        {"corners", Line({0x80 | 0, 63}), 2},
        {"square 64", Line({0x80 | 19, 64}), -1},
        {"bit 7 with square 127", Line({0xFF - 1}), -1},
        {"sixty moves", sixty, 60},
        {"sixty-one moves", sixtyOne, -1},
        {"no end byte", unterminated, -1},
    };
    for (const Row& r : rows) EXPECT_EQ(CWndChildBoard::ValidMoveCount(r.moves), r.count) << r.name;
}

// SetGame plays the moves by the rules, with flips, while DrawPosition only puts discs on their
// squares. The same board goes through good and bad records in turn, so each check also shows that
// the previous picture was replaced.
TEST(ChildBoard, GameAndDiagram) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 12, 12));
    // Ten cells of 12 pixels: one for the labels, eight for the squares and one for the far
    // margin.
    EXPECT_EQ(board.Picture().Width(), 120);
    const uint32_t black = 0x000000, white = 0xFFFFFF, empty = SwapRedBlue(0x808020);

    // D3 by black, then an illegal A1 by white (skipped), then C3 by white.
    ASSERT_TRUE(board.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 19, 0, 18})));
    EXPECT_EQ(CellCentre(board, 19, 12), black);
    EXPECT_EQ(CellCentre(board, 0, 12), empty) << "an illegal move is skipped";
    EXPECT_EQ(CellCentre(board, 18, 12), white);
    // D4 changes twice: black's D3 turns it black, then white's C3 encloses it on the diagonal
    // with E5 and turns it white again.
    EXPECT_EQ(CellCentre(board, 27, 12), white) << "C3 flipped D4 back";

    // Square 70 spoils the record although its first move is good. Nothing of it is played, and
    // the earlier diagram goes too.
    EXPECT_FALSE(board.SetGame(paneltest::StartCells(), COLOR_BLACK, Line({0x80 | 19, 70})));
    EXPECT_TRUE(AllFace(board)) << "a bad record shows no preview";
    // The empty move list is valid; the side to move, 3, is what gets this refused.
    EXPECT_FALSE(board.SetGame(paneltest::StartCells(), 3, Line({})));

    // Null cells stand for the usual starting position.
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    EXPECT_EQ(CellCentre(board, 27, 12), white);
    EXPECT_EQ(CellCentre(board, 28, 12), black);
    // A later move on the same square takes it over; nothing is flipped.
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({0x80 | 44, 44})));
    // Black on E6 would have flipped E5 had the move been played, so a white E5 shows that discs
    // are only placed.
    EXPECT_EQ(CellCentre(board, 36, 12), white);
    EXPECT_NE(CellCentre(board, 44, 12), black) << "white's later move on E6";
    EXPECT_FALSE(board.DrawPosition(nullptr, Line({200})));
    EXPECT_TRUE(AllFace(board));

    BoardCells odd = paneltest::StartCells();
    odd[0] = 7;
    board.DrawCells(odd);
    EXPECT_EQ(CellCentre(board, 0, 12), white) << "an unknown cell value draws a white disc";
}

TEST(ChildBoard, RecreatedOnScreenItTakesTheNewPlaceAndCellSize) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 12, 12));
    ASSERT_TRUE(board.Recreate(30, 40, 20, 20));
    EXPECT_EQ(board.Widget()->geometry(), QRect(30, 40, 200, 200));
    // The picture must follow the cell size, 10 * 20 = 200. Left at the old size, the drawing
    // below would not match the widget.
    EXPECT_EQ(board.Picture().Width(), 200);
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    EXPECT_EQ(CellCentre(board, 27, 20), 0xFFFFFFu) << "drawn at the new cell size";
}

// The board takes no input: a click on it leaves the focus on the dialog's control.
TEST(ChildBoard, AClickLeavesTheFocusWhereItWas) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    paneltest::CRecordingView dialog;
    ASSERT_TRUE(dialog.Create(nullptr, {0, 0, 300, 200}, 0));
    dialog.ShowWindow(true);
    dialog.Widget()->setFocusPolicy(Qt::NoFocus); // as a dialog's own window
    auto* control = new QWidget(dialog.Widget());
    control->setFocusPolicy(Qt::StrongFocus);
    control->setGeometry(200, 10, 40, 20);
    control->show();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(&dialog, 10, 10, 12, 12));
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    paneltest::ProcessEvents();
    // Focus is set after the pending show events have run, so that they cannot move it between
    // here and the clicks.
    control->setFocus();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mouseClick(board.Widget(), button, Qt::NoModifier, QPoint(60, 60));
        // focusWidget() names the child that holds the focus within this window, so the check does
        // not depend on the desktop having activated the window.
        EXPECT_EQ(dialog.Widget()->focusWidget(), control) << (button == Qt::LeftButton ? "left" : "right");
    }
}

// Lightness from 0 to 255, which lets pixels be compared as darker or lighter whatever their hue.
// Swapping red and blue does not change it.
int Lightness(uint32_t pixel) { return QColor::fromRgb(pixel & 0xFFFFFF).lightness(); }

// A disc is drawn in its own colour out to its edge: a white disc has no dark ring.
TEST(ChildBoard, ADiscHasNoRingOfAnotherColour) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    CWndChildBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 12, 12));
    const int cell = 12;
    ASSERT_TRUE(board.DrawPosition(nullptr, Line({})));
    // Pixels of a square's cell (inside its grid lines) darker than the square's
    // own colour, or lighter than it.
    auto count = [&](int square, bool darker) {
        const int left = (square % 8 + 1) * cell, top = (square / 8 + 1) * cell;
        // The square's colour has a lightness of about 80, midway between its channels 0x20 and
        // 0x80. A white disc may only add lighter pixels to that, a black disc only darker ones.
        const int face = Lightness(SwapRedBlue(0x808020));
        int n = 0;
        // Starting one pixel in leaves out the grid lines on the left and top edges: 11 by 11
        // pixels of a 12 pixel cell.
        for (int y = top + 1; y < top + cell; ++y)
            for (int x = left + 1; x < left + cell; ++x) {
                const int l = Lightness(board.Picture().At(x, y));
                if (darker ? l < face : l > face) ++n;
            }
        return n;
    };
    EXPECT_EQ(count(27, true), 0) << "the white disc on D4";
    EXPECT_EQ(count(28, false), 0) << "the black disc on E4";
    // These two checks show that the discs are there at all; an empty square would pass the two
    // above.
    EXPECT_GT(count(27, false), 0);
    EXPECT_GT(count(28, true), 0);
}

// The margins and the label cells show the dialogs' face, dark on a dark desktop as
// the dialogs are; the coordinate labels stand out from it either way.
TEST(ChildBoard, FaceFollowsTheDialogsFace) {
    paneltest::EnsureApp();
    paneltest::EnsureTables();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        // The hook takes the place of the desktop's setting: a value of 0 means dark, 1 means
        // light.
        ui::ResetDarkModeForTest([dark](int& lightTheme) {
            lightTheme = dark ? 0 : 1;
            return true;
        });
        // Read after the hook is set, since the face colour depends on the mode.
        const uint32_t face = SwapRedBlue(ui::ButtonFaceColorRef());
        if (dark) {
            // If the face were not dark here, the dark pass would only repeat the light one.
            ASSERT_LT(Lightness(face), 64);
        }
        CWndChildBoard board;
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 16, 16));
        EXPECT_TRUE(AllFace(board)) << "an empty picture is the face";
        ASSERT_TRUE(board.DrawPosition(nullptr, Line({0x80 | 19})));
        const PixelBuffer32& p = board.Picture();
        struct Spot {
            const char* name;
            int x, y;
        } margins[] = {{"corner", 2, 2}, {"right margin", 9 * 16 + 8, 5 * 16}, {"bottom margin", 5 * 16, 9 * 16 + 8}};
        for (const Spot& m : margins) EXPECT_EQ(p.At(m.x, m.y) & 0xFFFFFF, face) << m.name;
        // The strongest contrast within the label cells of A and of 1.
        int contrast = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 16; x < 32; ++x) {
                // The label A lies at x 16 to 31, y 0 to 15, and the label 1 is its mirror image
                // across the diagonal, so swapping x and y covers both in one loop.
                contrast = std::max(contrast, std::abs(Lightness(p.At(x, y)) - Lightness(face)));
                contrast = std::max(contrast, std::abs(Lightness(p.At(y, x)) - Lightness(face)));
            }
        // Only the strongest pixel counts, because the smoothed edges of a glyph come close to the
        // face.
        EXPECT_GT(contrast, 120) << "the labels can be read on the face";
        board.DestroyWindow();
    }
    // Removes the hook, so that tests run later in the same process do not inherit this one's
    // desktop.
    ui::ResetDarkModeForTest({});
}

} // namespace
