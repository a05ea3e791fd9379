// Squares, marks, status texts and the picture export.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "tests/boardview/BoardTestSupport.h"

using boardtest::CanvasPixel;
using boardtest::FlatDesign;
using boardtest::Rgb;

namespace {

bool CellHasColour(CWndBoard& b, int index, uint32_t rgb) {
    const int s = b.CellSize();
    const int x0 = (index % 8 + 1) * s, y0 = (index / 8 + 1) * s;
    for (int y = y0; y < y0 + s; ++y)
        for (int x = x0; x < x0 + s; ++x)
            if (CanvasPixel(b, x, y) == rgb) return true;
    return false;
}

} // namespace

TEST(BoardSquares, MarksAreKeptUntilTheSquareIsSetAgain) {
    boardtest::EnsureQtApp();
    FlatDesign d;
    d.piece[PIECE_GLYPH1] = 0x00FF00;      // pure green
    d.piece[PIECE_GLYPH1_HIGH] = 0xFF00FF; // magenta
    CWndBoard board;
    d.ApplyTo(board);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 640, 640));
    board.WaitRenderIdle();
    board.SetSquare(2, 2, SQUARE_BLACK, false);
    board.SetSquareNumber(2, 2, 1, 7, 1, true);
    EXPECT_EQ(board.MarkKind(18), 1);
    EXPECT_TRUE(CellHasColour(board, 18, Rgb(0xFF00FF)));
    EXPECT_FALSE(CellHasColour(board, 18, Rgb(0x00FF00)));
    // A full redraw draws the mark again.
    board.RedrawSquares();
    EXPECT_EQ(board.MarkKind(18), 1);
    EXPECT_TRUE(CellHasColour(board, 18, Rgb(0xFF00FF)));
    // The same code on a marked square redraws it and removes the mark.
    board.SetSquare(2, 2, SQUARE_BLACK, true);
    EXPECT_EQ(board.MarkKind(18), 0);
    EXPECT_FALSE(CellHasColour(board, 18, Rgb(0xFF00FF)));
    // Every kind of mark with extreme values stays inside its square.
    board.SetSquareNumber(0, 0, 2, 12345, 0, false);
    board.SetSquareNumber(1, 0, 2, -1, 0, false);
    board.SetSquareScore(2, 0, 2, -1500, 0, false);
    board.SetSquareScore(3, 0, 2, INT32_MIN, 0, false);
    board.SetSquarePercent(4, 0, 2, -5, 0, false);
    board.SetSquarePercent(5, 0, 2, 1000, 0, false);
    board.SetSquareResult(6, 0, 2, 5, 0, false);
    for (int i = 0; i < 7; ++i) EXPECT_NE(board.MarkKind(i), 0) << i;
}

TEST(BoardSquares, NothingIsDrawnOrKeptDuringStretchMode) {
    boardtest::EnsureQtApp();
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
    board.WaitRenderIdle();
    board.ShowWindow(true);
    board.MoveWindow(0, 0, 500, 500);
    ASSERT_TRUE(board.StretchMode());
    board.SetSquareNumber(1, 1, 1, 5, 0, false);
    EXPECT_EQ(board.MarkKind(9), 0);
    board.SetSquare(1, 1, SQUARE_WHITE, false);
    EXPECT_EQ(board.GetSquare(9), SQUARE_WHITE);
    {
        boardtest::Watchdog dog("rebuild after a resize");
        board.SetCellSize(50, 0);
        board.WaitRenderIdle();
    }
    EXPECT_FALSE(board.StretchMode());
    EXPECT_EQ(board.CellSize(), 50);
    // The full redraw after the rebuild shows the square set meanwhile.
    EXPECT_EQ(CanvasPixel(board, 2 * 50 + 25, 2 * 50 + 20), Rgb(FlatDesign().piece[PIECE_WHITE_COLOR]));
}

// A resize and back before the cell-size timer fires leaves the cell size as it
// was: the stretched picture must still give way to the board, or the board keeps
// showing the old position until the next real resize.
TEST(BoardSquares, AResizeAndBackEndsStretchModeWithoutANewCellSize) {
    boardtest::EnsureQtApp();
    FlatDesign d;
    const uint32_t white = Rgb(d.piece[PIECE_WHITE_COLOR]);
    const uint32_t black = Rgb(d.piece[PIECE_BLACK_COLOR]);
    CWndBoard board;
    d.ApplyTo(board);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 600, 600));
    board.WaitRenderIdle();
    board.ShowWindow(true);
    board.MoveWindow(0, 0, 610, 610);
    board.MoveWindow(0, 0, 600, 600);
    ASSERT_TRUE(board.StretchMode());
    board.SetSquare(2, 2, SQUARE_WHITE, true); // set while the picture is stretched
    {
        boardtest::Watchdog dog("cell size unchanged after a resize and back");
        board.SetCellSize(60, 0);
        board.WaitRenderIdle();
    }
    EXPECT_FALSE(board.StretchMode());
    EXPECT_EQ(board.CellSize(), 60);
    EXPECT_EQ(CanvasPixel(board, 3 * 60 + 30, 3 * 60 + 24), white) << "the square set meanwhile is drawn";
    board.SetSquare(3, 3, SQUARE_BLACK, true);
    EXPECT_EQ(CanvasPixel(board, 4 * 60 + 30, 4 * 60 + 24), black) << "the board follows the game again";
}

// Records what the board asks of the wait message around a resize and a present.
struct WaitRecordingHost : IBoardHost {
    int hides = 0, suspends = 0, rebuilds = 0, wholeChanges = 0;
    int messageSuspends = 0, messageHides = 0;
    void SuspendMessageChild() override { ++messageSuspends; }
    void HideMessageChild() override { ++messageHides; }
    std::vector<ui::Rect> cellChanges;
    void HideWaitMessage() override { ++hides; }
    void SuspendWaitMessage() override { ++suspends; }
    void RebuildWaitMessage() override { ++rebuilds; }
    void WaitMessageBoardChanged(const ui::Rect& rect, bool whole) override {
        if (whole)
            ++wholeChanges;
        else
            cellChanges.push_back(rect);
    }
};

TEST(BoardSquares, TheWaitMessageIsHiddenDuringAResizeAndFollowsTheBoard) {
    boardtest::EnsureQtApp();
    WaitRecordingHost host;
    CWndBoard board;
    board.SetHost(&host);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
    board.WaitRenderIdle();
    board.ShowWindow(true);

    board.MoveWindow(0, 0, 500, 500);
    ASSERT_TRUE(board.StretchMode());
    EXPECT_EQ(host.suspends, 1);
    EXPECT_EQ(host.hides, 0) << "a resize hides the message, it does not close it";
    EXPECT_EQ(host.messageSuspends, 1);
    EXPECT_EQ(host.messageHides, 0) << "the message child keeps its text for the relayout";
    EXPECT_EQ(host.rebuilds, 0);
    {
        boardtest::Watchdog dog("rebuild after a resize");
        board.SetCellSize(50, 0);
        board.WaitRenderIdle();
    }
    EXPECT_EQ(host.rebuilds, 1) << "laid out again at the new size";
    EXPECT_GE(host.wholeChanges, 1) << "the redraw at the new size is taken under the message";

    host.wholeChanges = 0;
    board.Present();
    EXPECT_EQ(host.wholeChanges, 1);
    board.SetSquare(2, 3, SQUARE_BLACK, true);
    ASSERT_EQ(host.cellChanges.size(), 1u);
    EXPECT_EQ(host.cellChanges[0], (ui::Rect{150, 200, 200, 250})) << "one cell presented at once";
    board.SetHost(nullptr);
}

// Counts the pictures the board hands to the board-image delivery, and the
// cells it shows at once.
struct DeliveryRecordingHost : IBoardHost {
    int images = 0;
    std::vector<uint32_t> lastImage;
    std::vector<ui::Rect> cellsShown;
    bool ImageDeliveryRunning() override { return true; }
    void UpdateBoardImage(const uint32_t* pixels, int32_t width, int32_t height) override {
        ++images;
        lastImage.assign(pixels, pixels + static_cast<size_t>(width) * height);
    }
    void WaitMessageBoardChanged(const ui::Rect& rect, bool whole) override {
        if (!whole) cellsShown.push_back(rect);
    }
};

// A mark shown at once goes to the window with its cell alone; the board-image
// delivery gets it with the whole board that its owner presents after a batch.
TEST(BoardSquares, SquareMarksShownAtOnceReachTheBoardImageWithTheNextPresent) {
    boardtest::EnsureQtApp();
    DeliveryRecordingHost host;
    CWndBoard board;
    board.SetHost(&host);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
    board.WaitRenderIdle();
    board.ShowWindow(true);
    using Mark = void (CWndBoard::*)(int, int, int, int, int, bool);
    struct Row {
        const char* name;
        Mark mark;
    } rows[] = {
        {"number", &CWndBoard::SetSquareNumber},
        {"result", &CWndBoard::SetSquareResult},
        {"score", &CWndBoard::SetSquareScore},
        {"percent", &CWndBoard::SetSquarePercent},
    };
    const int s = board.CellSize();
    int value = 5;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        board.SetSquare(3, 4, SQUARE_EMPTY, false);
        host.images = 0;
        host.cellsShown.clear();
        (board.*r.mark)(3, 4, 1, value++, 0, false);
        EXPECT_EQ(host.images, 0) << "drawn only, shown later";
        EXPECT_TRUE(host.cellsShown.empty());
        (board.*r.mark)(3, 4, 1, value++, 0, true);
        EXPECT_EQ(host.images, 0) << "shown at once, not delivered on its own";
        EXPECT_EQ(host.cellsShown, (std::vector<ui::Rect>{{4 * s, 5 * s, 5 * s, 6 * s}})) << "its cell is shown";
        board.Present();
        ASSERT_EQ(host.images, 1) << "the owner's present delivers the board";
        int32_t w = 0, h = 0;
        board.Canvas().GetCanvasSize(w, h);
        const uint32_t* canvas = board.Canvas().GetCanvasPixels();
        EXPECT_TRUE(host.lastImage == std::vector<uint32_t>(canvas, canvas + static_cast<size_t>(w) * h))
            << "with the mark on it";
    }
    board.SetHost(nullptr);
}

// Counts the board's requests to lay its balloons out again.
struct RelayoutRecordingHost : IBoardHost {
    int relayouts = 0;
    void BalloonsRelayout() override { ++relayouts; }
};

// A new design also asks for the redraw that follows a build of the layers, which lays
// the balloons out again over the board drawn in it.
TEST(BoardSquares, ANewDesignAsksForTheRedrawAfterItsBuild) {
    boardtest::EnsureQtApp();
    RelayoutRecordingHost host;
    CWndBoard board;
    board.SetHost(&host);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
    board.WaitRenderIdle();
    board.ShowWindow(true);
    QCoreApplication::sendPostedEvents();
    host.relayouts = 0;
    board.ApplyDesign();
    board.WaitRenderIdle();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(host.relayouts, 1);
    board.SetHost(nullptr);
}

TEST(BoardSquares, StatusTexts) {
    boardtest::EnsureQtApp();
    CWndBoard board;
    EXPECT_EQ(board.StatusText(), u"初期化中");
    struct Row {
        const char* name;
        int move, side;
        std::u16string text;
    } rows[] = {
        {"board input, erasing", -1, 0, u"盤面入力　消去"},
        {"board input, placing", -1, 1, u"盤面入力"},
        {"next move", 12, 1, u"第13手目"},
        {"game over", 60, 0, u"終局 - 全60手"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        board.SetMoveStatus(r.move, r.side, 8, 9);
        EXPECT_EQ(board.StatusText(), r.text);
    }
    board.SetMoveStatus(-1, 0, 0, 0);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"盤面入力中");
    board.SetMoveStatus(3, 1, 2, 2);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"停止中 (オフライン)");
    board.SetOnline(1);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"停止中 (オンライン)");
    CPlayer net(PLAYER_NETWORK), comp(PLAYER_COMPUTER), human(PLAYER_HUMAN);
    board.SetGameState(1);
    board.SetPlayers(&net, &comp);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"対局中");
    board.SetPlayers(&net, &human);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"ネット対局中");
    board.SetPlayers(&net, &net);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"ネット対局観戦中");
    board.SetGameState(2);
    EXPECT_EQ(std::u16string(board.GetStatusText()), u"トレーニング中");
}

TEST(BoardSquares, ExportRendersAtItsSizeAndGivesTheScreenBack) {
    boardtest::EnsureQtApp();
    FlatDesign d;
    d.frame[FRAME_COLOR_OPACITY] = 0;
    d.frame[FRAME_OUTER_BEVEL] = 0;
    d.system[SYSTEM_BACKGROUND_COLOR] = 0x00FFFFFF;
    CWndBoard board;
    d.ApplyTo(board);
    board.SetRenderOptions(1, 1);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 300, 300));
    board.WaitRenderIdle();
    board.SetSquare(4, 4, SQUARE_BLACK_LAST, false);
    {
        boardtest::Watchdog dog("export");
        // The pixel export's side (the picture file's) is the size rounded down
        // to a multiple of ten, at every remainder; below ten it is the smallest
        // picture, ten pixels. The copied picture has cells of two pixels at
        // least: sizes under twenty give twenty.
        struct Row {
            int32_t size, side, copied;
        };
        for (const Row& r : {Row{1, 10, 20}, Row{9, 10, 20}, Row{10, 10, 20}, Row{15, 10, 20}, Row{19, 10, 20},
                             Row{20, 20, 20}, Row{29, 20, 20}, Row{305, 300, 300}, Row{2048, 2040, 2040}}) {
            SCOPED_TRACE(r.size);
            CBitmap picture;
            board.RenderImage(r.size, 0, 0, 0, 0, &picture);
            EXPECT_EQ(picture.Width(), r.copied);
            EXPECT_EQ(picture.Height(), r.copied);
            EXPECT_EQ(10 * CWndBoard::ExportCellSize(r.size), r.side);
        }

        // Hidden last-move mark: the square shows a plain disc in the picture.
        const int n = 40, s = 10 * n;
        auto plain = board.RenderImagePixels(s, 1, 1, 1, 1, 0x000000);
        auto marked = board.RenderImagePixels(s, 1, 1, 1, 0, 0x000000);
        ASSERT_TRUE(plain && marked);
        EXPECT_EQ(plain[0] & 0xFFFFFF, 0u); // the given background colour
        bool differs = false;
        for (int y = 5 * n; y < 6 * n; ++y)
            for (int x = 5 * n; x < 6 * n; ++x) differs |= (plain[y * 10 * n + x] != marked[y * 10 * n + x]);
        EXPECT_TRUE(differs);
        // A huge size is capped.
        EXPECT_EQ(CWndBoard::ExportCellSize(1 << 30), kBoardMaxExportSize / 10);
        EXPECT_EQ(CWndBoard::ExportCellSize(-3), 1);
    }
    EXPECT_EQ(board.GetSquare(36), SQUARE_BLACK_LAST);
    EXPECT_EQ(board.CellSize(), 30);
    int32_t w = 0, h = 0;
    board.Canvas().GetLayerSize(BOARDLAYER_FACE, w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(CanvasPixel(board, 1, 1), Rgb(0xFFFFFF)); // the design's own background again
}

TEST(BoardSquares, LastMoveMarkFollowsTheOption) {
    boardtest::EnsureQtApp();
    const int s = 40;
    auto cell = [&](CWndBoard& b, int index) {
        std::vector<uint32_t> px;
        const int x0 = (index % 8 + 1) * s, y0 = (index / 8 + 1) * s;
        for (int y = y0; y < y0 + s; ++y)
            for (int x = x0; x < x0 + s; ++x) px.push_back(CanvasPixel(b, x, y));
        return px;
    };
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    board.SetSquare(0, 0, SQUARE_BLACK, false);
    board.SetSquare(1, 0, SQUARE_BLACK_LAST, false);
    EXPECT_EQ(cell(board, 0), cell(board, 1));
    board.SetRenderOptions(1, 1);
    EXPECT_NE(cell(board, 0), cell(board, 1));
    EXPECT_EQ(board.GetSquare(1), SQUARE_BLACK_LAST);
}

TEST(BoardSquares, ExportWithoutCountsAndStatusLeavesThemOut) {
    boardtest::EnsureQtApp();
    const int s = 30;
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    auto statusRow = [&](int move, int side, int black, int white, int32_t hide) {
        board.SetMoveStatus(move, side, black, white);
        auto picture = board.RenderImagePixels(10 * s, hide, hide, 0, 0, -1);
        std::vector<uint32_t> row;
        for (int y = 9 * s; y < 10 * s; ++y)
            for (int x = 0; x < 10 * s; ++x) row.push_back(picture[y * 10 * s + x] & 0xFFFFFF);
        return row;
    };
    // Hidden, nothing of the counts, the marker or the text reaches the picture.
    EXPECT_EQ(statusRow(10, 1, 20, 11, 1), statusRow(59, 2, 3, 61, 1));
    EXPECT_NE(statusRow(10, 1, 20, 11, 0), statusRow(59, 2, 3, 61, 0));
}

// The status row is drawn into the canvas while the board is suppressed (its
// window minimised), so a move made meanwhile shows its counts once it is back.
TEST(BoardSquares, TheStatusRowIsDrawnWhileSuppressed) {
    boardtest::EnsureQtApp();
    const int s = 30;
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    auto statusRow = [&] {
        int32_t w = 0, h = 0;
        board.Canvas().GetCanvasSize(w, h);
        const uint32_t* pixels = board.Canvas().GetCanvasPixels();
        std::vector<uint32_t> row;
        for (int y = 9 * s; y < std::min(h, 10 * s); ++y)
            for (int x = 0; x < w; ++x) row.push_back(pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
        return row;
    };
    board.SetMoveStatus(10, 1, 20, 11);
    const std::vector<uint32_t> before = statusRow();
    board.SetSuppress(1);
    board.SetMoveStatus(59, 2, 3, 61);
    const std::vector<uint32_t> latest = statusRow();
    EXPECT_NE(latest, before);
    board.SetSuppress(0);
    // Drawn again whole (as when the window comes back), the row is the latest
    // one even where something drew over it meanwhile.
    board.Canvas().DrawLayer(BOARDLAYER_FACE, 0, 0, 0, 0, 10 * s, 10 * s, false);
    EXPECT_NE(statusRow(), latest);
    board.RedrawWhole();
    EXPECT_EQ(statusRow(), latest);
}

// A negative value's sign is a dash, not a dot, at every square size the board
// takes: at 46-pixel squares the hyphen's glyph came out as one dot.
TEST(BoardSquares, ANegativeValueShowsItsMinusAtEverySize) {
    boardtest::EnsureQtApp();
    FlatDesign d;
    d.piece[PIECE_SHADOW2] = 0; // the glyph's own pixels only
    for (int s : {20, 23, 30, 36, 40, 44, 46, 49, 56, 64, 72, 80, 90}) {
        CWndBoard board;
        d.ApplyTo(board);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
        board.WaitRenderIdle();
        // The sign is drawn from 20 % of the square, the tens digit from 40 %.
        const int x0 = 4 * s, y0 = 4 * s, signWidth = 40 * s / 100;
        std::vector<uint32_t> before;
        for (int y = y0; y < y0 + s; ++y)
            for (int x = x0; x < x0 + signWidth; ++x) before.push_back(CanvasPixel(board, x, y));
        board.SetSquareScore(3, 3, 2, -37, 0, false);
        int left = s, right = -1, top = s, bottom = -1;
        size_t i = 0;
        for (int y = y0; y < y0 + s; ++y)
            for (int x = x0; x < x0 + signWidth; ++x)
                if (CanvasPixel(board, x, y) != before[i++]) {
                    left = std::min(left, x - x0);
                    right = std::max(right, x - x0);
                    top = std::min(top, y - y0);
                    bottom = std::max(bottom, y - y0);
                }
        const int width = right - left + 1, height = bottom - top + 1;
        ASSERT_GT(right, -1) << "no sign at " << s << " px";
        // A dash: twice as wide as it is thick at least, and a quarter of the
        // sign's text height (30 % of the square) long.
        EXPECT_GE(width, 2 * height) << s << " px: " << width << " x " << height;
        EXPECT_GE(width, 3 * s / 10 / 4) << s << " px: " << width << " x " << height;
    }
}
