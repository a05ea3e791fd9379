// Picture export: the board rendered at another size on its own canvas, then given
// back at the screen size. The options and the cell size are restored on every way
// out, also when an allocation fails.
#include <QApplication>
#include <QCursor>

#include <algorithm>

#include "game/boardview/BoardWnd.h"

namespace {

// Restores what an export changed, whichever way the export ends.
class ExportScope {
public:
    explicit ExportScope(std::function<void()> restore) : restore_(std::move(restore)) {}
    ~ExportScope() { restore_(); }
    ExportScope(const ExportScope&) = delete;
    ExportScope& operator=(const ExportScope&) = delete;

private:
    std::function<void()> restore_;
};

} // namespace

int32_t CWndBoard::ExportCellSize(int32_t size) {
    // The picture is ten cells on a side: the size rounded down to a multiple of
    // ten. Sizes under ten (the dialogs take 1 to 9) would round down to nothing
    // and give the smallest picture there is, ten pixels on a side.
    return std::max(std::clamp(size, 0, kBoardMaxExportSize) / 10, 1);
}

std::unique_ptr<uint32_t[]> CWndBoard::RenderImagePixels(int32_t size, int32_t hideCounts, int32_t hideStatus,
                                                         int32_t noSmoothing, int32_t hideLastMove,
                                                         int64_t backgroundColor) {
    if (!created_) return nullptr;
    const bool cursor = QApplication::instance() != nullptr;
    if (cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    StopRenderThread(); // the export must not share the canvas or the workers with a rebuild
    const int32_t n = ExportCellSize(size);
    const int32_t s0 = cellSize_;
    const int32_t smooth0 = smoothText_, counts0 = frame_[FRAME_SHOW_COUNTS], status0 = frame_[FRAME_SHOW_STATUS];
    const int32_t bgFlag0 = system_[SYSTEM_BACKGROUND_PICTURE], bgColor0 = system_[SYSTEM_BACKGROUND_COLOR];
    std::unique_ptr<uint32_t[]> result;
    {
        ExportScope restore([&] {
            hideLastMove_ = 0;
            smoothText_ = smooth0;
            frame_[FRAME_SHOW_COUNTS] = counts0;
            frame_[FRAME_SHOW_STATUS] = status0;
            system_[SYSTEM_BACKGROUND_PICTURE] = bgFlag0;
            system_[SYSTEM_BACKGROUND_COLOR] = bgColor0;
            const int32_t now = cellSize_;
            cellSize_ = s0;
            canvas_.CreateCanvas(10 * s0, 10 * s0);
            {
                std::lock_guard lock(buildMutex_);
                RescaleLayers(s0, now);
            }
            BuildLayers(s0, true, false);
            DrawFullBoard();
            if (cursor) QApplication::restoreOverrideCursor();
        });
        if (noSmoothing) smoothText_ = 0;
        if (hideCounts) frame_[FRAME_SHOW_COUNTS] = 0;
        if (hideStatus) frame_[FRAME_SHOW_STATUS] = 0;
        if (backgroundColor >= 0) {
            system_[SYSTEM_BACKGROUND_PICTURE] = 0;
            system_[SYSTEM_BACKGROUND_COLOR] = static_cast<int32_t>(backgroundColor & 0xFFFFFF);
        }
        cellSize_ = n;
        canvas_.CreateCanvas(10 * n, 10 * n);
        {
            std::lock_guard lock(buildMutex_);
            RescaleLayers(n, s0);
        }
        BuildLayers(n, true, false);
        facesStale_ = 1;
        hideLastMove_ = hideLastMove;
        DrawFullBoard();
        hideLastMove_ = 0;
        const size_t words = static_cast<size_t>(10 * n) * static_cast<size_t>(10 * n);
        result.reset(new uint32_t[words]);
        std::copy(canvas_.GetCanvasPixels(), canvas_.GetCanvasPixels() + words, result.get());
    }
    return result;
}

void CWndBoard::RenderImage(int32_t size, int32_t hideCounts, int32_t hideStatus, int32_t noSmoothing,
                            int32_t hideLastMove, CBitmap* out) {
    if (!out) return;
    // The copied picture has cells of two pixels at least, so sizes under twenty
    // give twenty. The pixel export keeps cells of one there: its callers hand
    // it a picture of the rounded size, and larger cells would not fit in it.
    const int32_t side = 10 * std::max(ExportCellSize(size), 2);
    std::unique_ptr<uint32_t[]> pixels = RenderImagePixels(side, hideCounts, hideStatus, noSmoothing, hideLastMove, -1);
    if (!pixels) return;
    out->Create(side, side);
    std::copy(pixels.get(), pixels.get() + static_cast<size_t>(side) * side, out->Data());
}
