// Rendering threads: a whole flip animation, resizes, design changes and exports
// overlapping the rebuilds never hang and leave the layers at the last size.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "game/boardview/BoardWnd.h"
#include "tests/boardview/BoardTestSupport.h"
#include "tests/support/ApplicationHandler.h"
#include "tests/support/FailingAllocation.h"

using boardtest::FlatDesign;

namespace {

void ExpectLayersAt(CWndBoard& board, int s) {
    int32_t w = 0, h = 0;
    board.Canvas().GetLayerSize(BOARDLAYER_FACE, w, h);
    EXPECT_EQ(w, 10 * s);
    board.Canvas().GetLayerSize(BOARDLAYER_DISC + 17, w, h);
    EXPECT_EQ(w, s);
    int32_t cw = 0, ch = 0;
    board.Canvas().GetCanvasSize(cw, ch);
    EXPECT_EQ(cw, 10 * s);
    EXPECT_FALSE(board.StretchMode());
    EXPECT_FALSE(board.Paused());
}

} // namespace

TEST(BoardThreads, FullFlipAnimationWhileGlyphsAreStillBuilding) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("flip animation");
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 320, 320));
    // No wait for the frame-and-glyph thread: each frame waits for its layer.
    for (int k = 0; k <= 36; ++k)
        for (int i = 0; i < 64; ++i) board.SetSquare(i % 8, i / 8, k, true);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(board.GetSquare(i), SQUARE_WHITE);
    board.SetSquareNumber(0, 0, 1, 42, 0, true);
    board.WaitRenderIdle();
    EXPECT_FALSE(board.Rendering());
}

TEST(BoardThreads, DesignChangeRightAfterAResize) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("design change after a resize");
    FlatDesign d;
    CWndBoard board;
    d.ApplyTo(board);
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 400, 400));
    board.ShowWindow(true);
    board.MoveWindow(0, 0, 600, 600);
    board.SetCellSize(60, 0);
    // The design change stops the rebuild, wherever it is, and builds itself.
    d.board[BOARD_COLOR] = 0x00336699;
    d.ApplyTo(board);
    board.ApplyDesign();
    board.SetSquare(3, 3, SQUARE_BLACK, true);
    board.WaitRenderIdle();
    ExpectLayersAt(board, 60);
    EXPECT_EQ(boardtest::CanvasPixel(board, 2 * 60 + 30, 2 * 60 + 30), boardtest::Rgb(0x00336699));
}

TEST(BoardThreads, QuickSuccessionOfSizesEndsAtTheLast) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("cell sizes in quick succession");
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 300, 300));
    board.SetCellSize(45, 0);
    board.SetCellSize(52, 0);
    board.SetCellSize(3, 0); // below the minimum
    board.WaitRenderIdle();
    ExpectLayersAt(board, 5);
    board.SetCellSize(5, 0); // same size: nothing
    EXPECT_FALSE(board.Rendering());
    board.SetCellSize(5, 1); // forced
    board.WaitRenderIdle();
    ExpectLayersAt(board, 5);
}

TEST(BoardThreads, OptionsAndExportDuringARebuild) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("options and export during a rebuild");
    for (int workers : {1, 0}) {
        CWndBoard board;
        board.SetWorkerCount(workers);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 300, 300));
        board.SetCellSize(40, 0);
        board.SetRenderOptions(1, 0);
        board.SetCellSize(44, 0);
        CBitmap picture;
        board.RenderImage(200, 0, 0, 0, 0, &picture);
        EXPECT_EQ(picture.Width(), 200);
        board.SetCellSize(48, 0);
        board.SetPieceDesign(ThemePiece{});
        board.WaitRenderIdle();
        ExpectLayersAt(board, 48);
    }
}

static std::vector<uint32_t> LayerCopy(CWndBoard& board, int32_t layer) {
    int32_t w = 0, h = 0;
    board.Canvas().GetLayerSize(layer, w, h);
    const uint32_t* p = board.Canvas().GetLayerPixels(layer);
    return p ? std::vector<uint32_t>(p, p + size_t(w) * size_t(h)) : std::vector<uint32_t>{};
}

// A setting made while a rebuild runs either leaves the rebuild to finish or
// stops it and builds every layer again: no layer may stay the quick resample of
// the old size. The rebuild is held on its last layer until the setting has
// either returned or asked the rebuild to stop.
TEST(BoardThreads, ASettingDuringARebuildLeavesNoLayerResampled) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("a setting during a rebuild");
    const FlatDesign d;
    const struct {
        const char* setting;
        std::function<void(CWndBoard&)> apply;
    } rows[] = {
        {"the same render options", [](CWndBoard& b) { b.SetRenderOptions(1, 1); }},
        {"another last-move mark", [](CWndBoard& b) { b.SetRenderOptions(0, 1); }},
        {"another text smoothing", [](CWndBoard& b) { b.SetRenderOptions(1, 0); }},
        {"the frame design", [&d](CWndBoard& b) { b.SetFrameDesign(d.frame); }},
        {"the board design", [&d](CWndBoard& b) { b.SetBoardDesign(d.board); }},
        {"the piece design", [&d](CWndBoard& b) { b.SetPieceDesign(d.piece); }},
        {"the system design", [&d](CWndBoard& b) { b.SetSystemDesign(d.system); }},
    };
    constexpr int32_t kHeld = BOARDLAYER_DISC + 70; // the last layer a rebuild resamples
    const int32_t layers[] = {BOARDLAYER_FACE, BOARDLAYER_LETTERS, BOARDLAYER_LAST_MOVE, BOARDLAYER_DISC,
                              BOARDLAYER_DISC + 17, BOARDLAYER_DISC + 40, kHeld};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setting);
        auto make = [&d](CWndBoard& b) {
            d.ApplyTo(b);
            b.SetRenderOptions(1, 1);
            ASSERT_TRUE(b.Create(nullptr, 0, 0, 300, 300));
            b.WaitRenderIdle();
        };
        CWndBoard expected;
        make(expected);
        expected.SetCellSize(45, 0);
        expected.WaitRenderIdle();
        row.apply(expected);
        expected.WaitRenderIdle();

        CWndBoard board;
        make(board);
        board.Canvas().LockLayer(kHeld);
        board.SetCellSize(45, 0);
        std::atomic<bool> returned{false};
        std::thread release([&] {
            while (!board.Stopping() && !returned.load()) std::this_thread::yield();
            board.Canvas().UnlockLayer(kHeld);
        });
        row.apply(board);
        returned = true;
        release.join();
        board.WaitRenderIdle();
        ExpectLayersAt(board, 45);
        for (int32_t layer : layers) EXPECT_TRUE(LayerCopy(board, layer) == LayerCopy(expected, layer)) << "layer " << layer;
    }
}

// A rebuild that has ended, though nothing has joined its thread yet, is not
// taken for one a stop cut short: the next setting builds only its own layers.
TEST(BoardThreads, AFinishedRebuildIsNotReportedAsStopped) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("a finished rebuild");
    CWndBoard board;
    ASSERT_TRUE(board.Create(nullptr, 0, 0, 300, 300));
    board.WaitRenderIdle();
    board.SetCellSize(45, 0);
    while (board.Rendering()) std::this_thread::yield();
    EXPECT_FALSE(board.StopRenderThread());
    board.SetCellSize(50, 0);
    EXPECT_TRUE(board.StopRenderThread()) << "a running rebuild is";
    board.WaitRenderIdle();
}

TEST(BoardThreads, DestroyDuringARebuild) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("destroy during a rebuild");
    auto board = std::make_unique<CWndBoard>();
    ASSERT_TRUE(board->Create(nullptr, 0, 0, 300, 300));
    board->SetCellSize(70, 0);
    board.reset();
    ui::ProcessUntilIdle();
}

// Memory running out in a rendering job, in the thread Create starts or in the
// rebuild thread reaches the application's handler once and ends that build or
// thread: nothing waits for ever, the board draws every layer and rebuilds after.
TEST(BoardThreads, MemoryRunningOutInARenderingThreadReachesTheApplication) {
    boardtest::EnsureQtApp();
    boardtest::Watchdog dog("memory running out in a rendering thread");
    const struct {
        const char* thread;
        bool onResize;
    } cases[] = {
        {"board-glyphs", false}, // the thread Create starts
        {"board-render", true},  // a job of the rebuild's build
        {"board-rebuild", true}, // the rebuild thread's own resample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thread);
        testsupport::ApplicationHandler handler;
        CWndBoard board;
        if (!c.onResize) testsupport::FailNextAllocationOn(c.thread);
        ASSERT_TRUE(board.Create(nullptr, 0, 0, 300, 300));
        if (c.onResize) {
            board.WaitRenderIdle();
            testsupport::FailNextAllocationOn(c.thread);
            board.SetCellSize(40, 0);
        }
        board.WaitRenderIdle();
        EXPECT_TRUE(testsupport::AllocationFailed());
        EXPECT_EQ(handler.handled, 1);
        EXPECT_EQ(handler.outOfMemory, 1);
        EXPECT_FALSE(board.Rendering());
        EXPECT_FALSE(board.Paused());
        for (int k = 0; k <= 36; ++k)
            for (int i = 0; i < 64; ++i) board.SetSquare(i % 8, i / 8, k, true);
        board.SetSquareNumber(0, 0, 1, 42, 0, true);
        board.SetCellSize(45, 0);
        board.WaitRenderIdle();
        ExpectLayersAt(board, 45);
    }
}
