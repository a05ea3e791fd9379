// What the renderers put on the canvas: exact flat colours of the design, key
// colours read back as transparent, discs where the squares say, and golden
// checksums of pictures that involve no font (noise off, so they are stable).
#include <gtest/gtest.h>

#include <cstdint>

#include "game/boardview/BoardWnd.h"
#include "tests/boardview/BoardTestSupport.h"

using boardtest::CanvasPixel;
using boardtest::FlatDesign;
using boardtest::Rgb;

namespace {

uint32_t LayerPixel(CWndBoard& b, int32_t layer, int x, int y) {
    int32_t w = 0, h = 0;
    b.Canvas().GetLayerSize(layer, w, h);
    return b.Canvas().GetLayerPixels(layer)[static_cast<size_t>(y) * w + x];
}

uint64_t Fnv(const uint32_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i] & 0xFFFFFF;
        h *= 1099511628211ull;
    }
    return h;
}

// A design without any text on the canvas: no coordinates, counts or status.
FlatDesign NoText() {
    FlatDesign d;
    d.frame[FRAME_COORD_SIZE] = 0;
    d.frame[FRAME_SHOW_COUNTS] = 0;
    d.frame[FRAME_SHOW_STATUS] = 0;
    return d;
}

} // namespace

TEST(BoardRender, FlatColoursAreExactAtSeveralCellSizes) {
    boardtest::EnsureQtApp();
    for (int s : {20, 37, 64}) {
        SCOPED_TRACE(s);
        FlatDesign d;
        CWndBoard board;
        d.ApplyTo(board);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
        board.WaitRenderIdle();
        // Inside a square, off the grid and the star points: the board colour.
        for (int i : {0, 9, 27, 63}) {
            const int x = (i % 8 + 1) * s + s / 2, y = (i / 8 + 1) * s + s / 2;
            EXPECT_EQ(CanvasPixel(board, x, y), Rgb(d.board[BOARD_COLOR])) << i;
        }
        // Grid lines (one pixel, fully opaque) between the squares.
        for (int k = 1; k < 8; ++k) {
            EXPECT_EQ(CanvasPixel(board, s + k * s, s + s / 2), Rgb(d.board[BOARD_GRID_COLOR])) << k;
            EXPECT_EQ(CanvasPixel(board, s + s / 2, s + k * s), Rgb(d.board[BOARD_GRID_COLOR])) << k;
        }
        // The right margin shows the frame colour (bevels lie at the edges).
        EXPECT_EQ(CanvasPixel(board, 9 * s + s / 2, 5 * s), Rgb(d.frame[FRAME_COLOR]));
        // A black disc in the middle of its square.
        board.SetSquare(3, 3, SQUARE_BLACK, true);
        EXPECT_EQ(CanvasPixel(board, 4 * s + s / 2, 4 * s + s / 2 - s / 10), Rgb(d.piece[PIECE_BLACK_COLOR]));
        board.SetSquare(3, 3, SQUARE_WHITE, true);
        EXPECT_EQ(CanvasPixel(board, 4 * s + s / 2, 4 * s + s / 2 - s / 10), Rgb(d.piece[PIECE_WHITE_COLOR]));
        board.SetSquare(3, 3, SQUARE_EMPTY, true);
        EXPECT_EQ(CanvasPixel(board, 4 * s + s / 2, 4 * s + s / 2), Rgb(d.board[BOARD_COLOR]));
    }
}

TEST(BoardRender, RedGridIsReadBackWithAGreenKey) {
    boardtest::EnsureQtApp();
    const int s = 30;
    FlatDesign d;
    d.board[BOARD_GRID_COLOR] = 0x0000FF;
    CWndBoard board;
    d.ApplyTo(board);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    EXPECT_EQ(CanvasPixel(board, 3 * s, s + s / 2), 0xFF0000u);
    EXPECT_EQ(CanvasPixel(board, 2 * s + s / 2, s + s / 2), Rgb(d.board[BOARD_COLOR]));
}

TEST(BoardRender, DiscLayersAreTransparentAroundTheDisc) {
    boardtest::EnsureQtApp();
    const int s = 48;
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    for (int32_t layer = BOARDLAYER_DISC; layer <= BOARDLAYER_DISC + 36; ++layer) {
        int32_t w = 0, h = 0;
        board.Canvas().GetLayerSize(layer, w, h);
        ASSERT_EQ(w, s) << layer;
        ASSERT_EQ(h, s) << layer;
        EXPECT_EQ(LayerPixel(board, layer, 0, 0), 0u) << layer;
        EXPECT_EQ(LayerPixel(board, layer, s - 1, 0), 0u) << layer;
    }
    // Flat discs are opaque in the middle; hint marks are translucent.
    EXPECT_EQ(LayerPixel(board, BOARDLAYER_DISC, s / 2, s / 2) >> 24, 0x80u);
    const uint32_t hint = LayerPixel(board, BOARDLAYER_HINT_BLACK, s / 2, s / 2) >> 24;
    EXPECT_GT(hint, 0u);
    EXPECT_LT(hint, 0x80u);
    // Side-on (90 degrees) only the rim and the shadow remain: far less is covered.
    auto covered = [&](int32_t layer) {
        int n = 0;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) n += (LayerPixel(board, layer, x, y) >> 24) == 0x80;
        return n;
    };
    EXPECT_LT(covered(BOARDLAYER_DISC + 18) * 4, covered(BOARDLAYER_DISC));
    // Marker, icon and last-move sizes follow the cell size.
    int32_t w = 0, h = 0;
    board.Canvas().GetLayerSize(BOARDLAYER_MARKER_BLACK, w, h);
    EXPECT_EQ(w, 240 * s / 100 / 3);
    board.Canvas().GetLayerSize(BOARDLAYER_ICON_WHITE, w, h);
    EXPECT_EQ(w, 210 * s / 100 / 3);
    board.Canvas().GetLayerSize(BOARDLAYER_LAST_MOVE, w, h);
    EXPECT_EQ(w, s);
}

// Design pictures that cannot be read (the board's host names none here) are the
// 64 x 64 "No Data" placeholder, the frame's stretched over the frame.
TEST(BoardRender, UnreadableDesignPicturesShowThePlaceholder) {
    boardtest::EnsureQtApp();
    const int s = 40;
    FlatDesign d = NoText();
    d.frame[FRAME_PICTURE_MODE] = 1;
    d.frame[FRAME_PICTURE_OPACITY] = 100;
    d.board[BOARD_PICTURE_MODE] = 1;
    d.piece[PIECE_BLACK_PICTURE] = 1;
    d.piece[PIECE_WHITE_PICTURE] = 1;
    CWndBoard board;
    d.ApplyTo(board);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
    board.WaitRenderIdle();
    constexpr uint32_t kPlaceholderFill = 0x8080FF;
    const struct {
        int32_t layer;
        int32_t side;
    } layers[] = {
        {BOARDLAYER_FRAME_PICTURE, 64},
        {BOARDLAYER_BOARD_PICTURE, 64},
        {BOARDLAYER_BLACK_PICTURE, 3 * s},
        {BOARDLAYER_WHITE_PICTURE, 3 * s},
    };
    for (const auto& l : layers) {
        int32_t w = 0, h = 0;
        board.Canvas().GetLayerSize(l.layer, w, h);
        ASSERT_EQ(w, l.side) << l.layer;
        ASSERT_EQ(h, l.side) << l.layer;
        EXPECT_EQ(LayerPixel(board, l.layer, 0, 0) & 0xFFFFFF, SwapRedBlue(kPlaceholderFill)) << l.layer;
    }
    // The middle of the frame's corner cell, clear of the bevels.
    EXPECT_EQ(CanvasPixel(board, s / 2, s / 2), LayerPixel(board, BOARDLAYER_FRAME_PICTURE, 0, 0) & 0xFFFFFF);
}

TEST(BoardRender, ThickGridLinesAreTwoPixelsAtFortyPercent) {
    boardtest::EnsureQtApp();
    for (int s : {20, 45}) {
        SCOPED_TRACE(s);
        FlatDesign d;
        d.board[BOARD_THICK_GRID] = 1;
        d.board[BOARD_COLOR] = 0x000000;
        d.board[BOARD_GRID_COLOR] = 0xFFFFFF;
        CWndBoard board;
        d.ApplyTo(board);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * s, 10 * s));
        board.WaitRenderIdle();
        const int y = s + s / 2;
        const int x = 3 * s; // area x = 2s: the bar covers 2s - 1 and 2s
        const uint32_t line = CanvasPixel(board, x, y);
        EXPECT_EQ(CanvasPixel(board, x - 1, y), line);
        EXPECT_EQ(CanvasPixel(board, x - 2, y), 0u);
        EXPECT_EQ(CanvasPixel(board, x + 1, y), 0u);
        // 40 % of white over black.
        EXPECT_NEAR(static_cast<int>(line & 0xFF), 102, 2);
    }
}

TEST(BoardRender, GoldenPicturesWithoutText) {
    boardtest::EnsureQtApp();
    struct Row {
        int s;
        uint64_t face, disc, frame;
    } rows[] = {
        {20, 0x4bb70a15b98a48adull, 0x341180cf9b4512b7ull, 0x4e99c0465452972full},
        {33, 0x195aba364796c913ull, 0x5f0feece67bee6a9ull, 0x10db7db53bcf7fb3ull},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s);
        FlatDesign d = NoText();
        CWndBoard board;
        d.ApplyTo(board);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 10 * r.s, 10 * r.s));
        board.WaitRenderIdle();
        auto hash = [&](int32_t layer) {
            int32_t w = 0, h = 0;
            board.Canvas().GetLayerSize(layer, w, h);
            return Fnv(board.Canvas().GetLayerPixels(layer), static_cast<size_t>(w) * h);
        };
        EXPECT_EQ(hash(BOARDLAYER_FACE), r.face);
        EXPECT_EQ(hash(BOARDLAYER_DISC), r.disc);
        EXPECT_EQ(hash(BOARDLAYER_DISC + 9), r.frame);
    }
}
