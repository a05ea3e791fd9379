// Pictures of the board for people to look at: a game position with marks and the
// status row, saved as PNG files in "boardview-artefacts" beside the test program
// (kept as artefacts of the build).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "game/graphics/qt/Raster.h"
#include "tests/boardview/BoardTestSupport.h"

namespace {

// The deep copy gives the image its own pixels, so later drawing on the canvas cannot change it.
QImage CanvasImage(CWndBoard& board) { return WrapSurface(board.Canvas().CanvasSurface()).copy(); }

// Squares are addressed column first, while the strings are indexed row first. The calls that take
// a present flag pass false, so the whole position appears with the one Present at the end.
void SetUpPosition(CWndBoard& board) {
    const char* rows[8] = {"--------", "--------", "---O----", "---OX---",
                           "---XXO--", "----X---", "--------", "--------"};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            board.SetSquare(c, r,
                            rows[r][c] == 'X'   ? SQUARE_BLACK
                            : rows[r][c] == 'O' ? SQUARE_WHITE
                                                : SQUARE_EMPTY,
                            false);
    // Replaces the plain black disc that the loop put on this square.
    board.SetSquare(4, 5, SQUARE_BLACK_LAST, false);
    board.SetSquare(2, 2, SQUARE_HINT_BLACK, false);
    board.SetSquare(5, 5, 12, false);
    board.SetSquare(6, 5, 24, false);
    // The marks come after the squares because setting a square again removes its mark. All four
    // lie on squares the strings leave empty.
    board.SetSquareNumber(2, 4, 2, 12, 0, false);
    board.SetSquareScore(5, 3, 2, -6, 1, false);
    board.SetSquarePercent(2, 3, 1, 45, 0, false);
    board.SetSquareResult(4, 2, 2, 1, 0, false);
    // Five moves made, so the status text names the sixth.
    board.SetMoveStatus(5, 1, 5, 3);
    board.Present();
}

} // namespace

TEST(BoardScreenshot, ThemedBoardAtTwoSizes) {
    // Must come first: applicationDirPath needs an application object.
    boardtest::EnsureQtApp();
    const QString dir = QCoreApplication::applicationDirPath() + "/boardview-artefacts/";
    QDir().mkpath(dir);
    for (int size : {400, 640}) {
        // Declared before the board, so the players outlive the board that is given their
        // addresses.
        CPlayerHuman black;
        black.handle = u"あなた";
        CPlayerComp white;
        white.handle = u"コンピュータ";
        CWndBoard board;
        board.SetPlayers(&black, &white);
        board.SetRenderOptions(1, 1);
        ThemeBoard b;
        ThemeFrame f;
        ThemePiece p;
        ThemeMess m;
        ThemeSystem s;
        // Fills in all five parts, so the changes below have to follow it.
        DefaultBoardDesign(b, f, p, m, s);
        f[FRAME_NOISE] = 30;
        b[BOARD_NOISE] = 20;
        // Thin lines at 400, thick ones at 640.
        b[BOARD_THICK_GRID] = size == 640;
        board.SetDesign(b, f, p, m, s);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, size, size));
        board.WaitRenderIdle();
        SetUpPosition(board);
        const QString name = QString(dir + "board-%1.png").arg(size);
        EXPECT_TRUE(CanvasImage(board).save(name));
        // What the window shows: the presented back buffer, then, mid-resize, the
        // stretched snapshot.
        board.ShowWindow(true);
        board.Present();
        EXPECT_TRUE(board.Widget()->grab().save(QString(dir + "window-%1.png").arg(size)));
        // A quarter larger (400 becomes 500, 640 becomes 800) with the old cell size, which puts
        // the board in stretch mode.
        board.MoveWindow(0, 0, size + size / 4, size + size / 4);
        ASSERT_TRUE(board.StretchMode());
        EXPECT_TRUE(board.Widget()->grab().save(QString(dir + "window-%1-resizing.png").arg(size)));
        // Ten cells span the window, eight squares and a margin on each side: 500 gives 50, 800
        // gives 80. The grab must wait for the rebuild this starts.
        board.SetCellSize((size + size / 4) / 10, 0);
        board.WaitRenderIdle();
        EXPECT_TRUE(board.Widget()->grab().save(QString(dir + "window-%1-resized.png").arg(size)));
    }
}
