// Board window figures: frames per second of a flip animation of all 64 squares
// (every frame presents each square as it changes), and the time of a full layer
// rebuild after a resize, with one rendering worker and with one per processor.
// Runs headless (offscreen platform). One line per figure.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "game/boardview/BoardWnd.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/UiApplication.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void FlipAnimation(int pixels) {
    CWndBoard board;
    board.Create(nullptr, 0, 0, pixels, pixels);
    board.ShowWindow(true);
    board.WaitRenderIdle();
    constexpr int kRounds = 3;
    int frames = 0;
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k <= 36; ++k, ++frames) {
            const int code = round % 2 == 0 ? k : 36 - k;
            for (int i = 0; i < 64; ++i) board.SetSquare(i % 8, i / 8, code, true);
        }
    }
    const double t = Seconds(start);
    std::printf("flip animation %d px: %.1f frames/s (%d frames of 64 squares, %.2f ms per square)\n", pixels,
                frames / t, frames, 1000.0 * t / (frames * 64.0));
}

void Rebuild(int pixels, int workers) {
    CWndBoard board;
    board.SetWorkerCount(workers);
    board.Create(nullptr, 0, 0, 400, 400);
    board.WaitRenderIdle();
    const int cell = pixels / 10;
    const Clock::time_point start = Clock::now();
    board.SetCellSize(cell, 0);
    board.WaitRenderIdle();
    const double t = Seconds(start);
    const int used = workers > 0 ? workers : std::min(16, static_cast<int>(std::thread::hardware_concurrency()));
    std::printf("layer rebuild after resize to %d px, %d worker%s: %.1f ms\n", pixels, used, used == 1 ? "" : "s",
                1000.0 * t);
}

} // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::UiApplication app;
    InstallQtTextRasterizer();
    CBmpUtil::SeedNoiseTable(1);
    for (int px : {640, 1280}) FlipAnimation(px);
    for (int px : {640, 1280})
        for (int workers : {1, 0}) Rebuild(px, workers);
    return 0;
}
