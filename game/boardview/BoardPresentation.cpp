// Presentation of the canvas and the status row.
//
// One path to the screen: the changed rectangle of the canvas is copied into the
// window's back buffer and shown at once; while a resize is in progress the window
// shows the snapshot taken when it began, smooth-scaled to the pending size. Every
// full presentation also feeds the board-image service.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <QPainter>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/StringTable.h"

namespace {

std::u16string FormatInt(const char16_t* pattern, int value) {
    // The patterns hold one "%d".
    std::u16string p(pattern);
    const size_t at = p.find(u"%d");
    if (at == std::u16string::npos) return p;
    const std::string digits = std::to_string(value);
    return p.substr(0, at) + std::u16string(digits.begin(), digits.end()) + p.substr(at + 2);
}

} // namespace

void CWndBoard::PresentRect(int x, int y, int cx, int cy, bool feedService) {
    if (paused_.load() || stretch_.load() || !Widget()) return;
    int32_t w = 0, h = 0;
    canvas_.GetCanvasSize(w, h);
    // Copies outside the canvas are clipped.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + cx, static_cast<int>(w)), y1 = std::min(y + cy, static_cast<int>(h));
    if (feedService) Host().UpdateBoardImage(canvas_.GetCanvasPixels(), w, h);
    if (x1 <= x0 || y1 <= y0) return;
    const QImage canvas = WrapSurface(canvas_.CanvasSurface());
    {
        QPainter p(&BackBuffer());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(x0, y0, x1 - x0, y1 - y0), canvas, QRect(x0, y0, x1 - x0, y1 - y0));
    }
    PresentNow(ui::Rect{x0, y0, x1, y1});
    Host().BalloonsBoardChanged(ui::Rect{x0, y0, x1, y1});
    Host().WaitMessageBoardChanged(ui::Rect{x0, y0, x1, y1}, x0 == 0 && y0 == 0 && x1 == w && y1 == h);
}

void CWndBoard::DrawSnapshot(QImage& target) {
    // The picture from before the resize, area-resampled to the pending size.
    const int32_t side = 10 * pendingCellSize_;
    std::vector<uint32_t> scaled(static_cast<size_t>(side) * side);
    CBmpUtil::Resample(snapshot_.data(), snapshotSide_, snapshotSide_, scaled.data(), side, side);
    const QImage image = WrapSurface(PixelSurface{scaled.data(), side, side, side});
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
}

void CWndBoard::Present() {
    if (!Widget()) return;
    if (suppress_ && !Host().ImageDeliveryRunning()) return;
    if (stretch_.load()) {
        if (snapshot_.empty()) return;
        DrawSnapshot(BackBuffer());
        PresentNow();
        return;
    }
    // While the layers are rebuilt for a new cell size the canvas is the build
    // thread's; the build presents the board itself when it ends.
    if (paused_.load()) return;
    int32_t w = 0, h = 0;
    canvas_.GetCanvasSize(w, h);
    PresentRect(0, 0, w, h, true);
}

ui::LRESULT CWndBoard::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    auto* pc = reinterpret_cast<ui::PaintContext*>(lp);
    if (!pc || !pc->buffer) return 0;
    QPainter p(pc->buffer);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect dirty(pc->dirty.left, pc->dirty.top, pc->dirty.Width(), pc->dirty.Height());
    if (stretch_.load()) {
        p.end();
        if (!snapshot_.empty()) DrawSnapshot(*pc->buffer);
        return 0;
    }
    if (paused_.load()) return 0;
    const QImage canvas = WrapSurface(canvas_.CanvasSurface());
    p.drawImage(dirty, canvas, dirty);
    return 0;
}

ui::LRESULT CWndBoard::OnSize(ui::WPARAM, ui::LPARAM lp) {
    const int cx = ui::LoWord(static_cast<uintptr_t>(lp)), cy = ui::HiWord(static_cast<uintptr_t>(lp));
    if (cx == lastSizeCx_ && cy == lastSizeCy_) return 0;
    lastSizeCx_ = cx;
    lastSizeCy_ = cy;
    if (!created_) return 0;
    pendingCellSize_ = std::max(cx / 10, kBoardMinCellSize);
    UpdateToolRects(pendingCellSize_);
    Host().SuspendWaitMessage();
    Host().SuspendMessageChild();
    if (!stretch_.load()) {
        if (!paused_.load()) {
            int32_t w = 0, h = 0;
            canvas_.GetCanvasSize(w, h);
            snapshot_.assign(canvas_.GetCanvasPixels(), canvas_.GetCanvasPixels() + static_cast<size_t>(w) * h);
            snapshotSide_ = w;
        }
        stretch_ = 1;
    }
    Present();
    return 0;
}

void CWndBoard::RedrawWhole() {
    if (!created_ || stretch_.load() || paused_.load()) return;
    DrawFullBoard();
}

void CWndBoard::RedrawAll() {
    const int32_t s = cellSize_;
    canvas_.DrawLayer(BOARDLAYER_FACE, 0, 0, 0, 0, 10 * s, 10 * s, false);
    DrawCoordinates();
    DrawStatus();
    Present();
    // The face first, then the discs: the pause lets the eye see the board cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RedrawSquares();
    Present();
    Host().BalloonsRelayout();
}

void CWndBoard::SetMoveStatus(int move, int side, int blackCount, int whiteCount) {
    boardInput_ = 0;
    if (move == -1) {
        statusText_ = ui::LoadStringField(362, side != 0 ? 0 : 1);
        boardInput_ = 1;
    } else if (side != 0) {
        statusText_ = FormatInt(ui::LoadStringField(363, 0), move + 1);
    } else {
        statusText_ = FormatInt(ui::LoadStringField(363, 1), move);
    }
    if (statusText_.size() > 15) statusText_.resize(15);
    sideToMove_ = side;
    blackCount_ = blackCount;
    whiteCount_ = whiteCount;
    if (created_) DrawStatus();
}

void CWndBoard::RefreshAreaTips() {
    // The tips follow what the status row shows: a player or the status text that
    // the design hides has none.
    if (created_)
        for (int tool : {1, 2, 3}) SetToolText(tool, ToolText(tool));
}

void CWndBoard::DrawStatus() {
    RefreshAreaTips();
    // Drawn into the canvas even while the board is suppressed: only the squares
    // and the present wait, so the row is right when the window comes back.
    if (!created_ || stretch_.load()) return;
    const int32_t s = cellSize_;
    if (frame_[FRAME_SHOW_STATUS]) {
        const int bx = 604 * s / 100, by = 918 * s / 100;
        canvas_.DrawLayer(BOARDLAYER_FACE, bx, by, bx, by, 3 * s, 70 * s / 100, false);
        const int mx = 8 * s + 14 * s / 100, my = 9 * s + 12 * s / 100;
        if (sideToMove_ == 1)
            canvas_.DrawLayerAt(BOARDLAYER_MARKER_BLACK, mx, my, true);
        else if (sideToMove_ == 2)
            canvas_.DrawLayerAt(BOARDLAYER_MARKER_WHITE, mx, my, true);
        canvas_.SetTextLayer(BOARDLAYER_TEXT, statusText_, 0, 4 * s / 10, 400, false, smoothText_ != 0,
                             frame_[FRAME_TEXT_SHADOW]);
        canvas_.DrawLayerTinted(BOARDLAYER_TEXT, 6 * s + 25 * s / 100, 9 * s + 34 * s / 100, TextColorref(), false);
    }
    if (frame_[FRAME_SHOW_COUNTS]) {
        DrawPlayerFace(1);
        DrawPlayerFace(2);
        canvas_.DrawLayerAt(BOARDLAYER_ICON_BLACK, static_cast<int>(1.14 * s), static_cast<int>(9.18 * s), true);
        canvas_.DrawLayerAt(BOARDLAYER_ICON_WHITE, static_cast<int>(3.14 * s), static_cast<int>(9.18 * s), true);
        for (int side = 0; side < 2; ++side) {
            const std::string digits = std::to_string(side == 0 ? blackCount_ : whiteCount_);
            canvas_.SetTextLayer(BOARDLAYER_TEXT, std::u16string(digits.begin(), digits.end()), 0,
                                 static_cast<int32_t>(0.4 * s), 400, false, smoothText_ != 0,
                                 piece_[side == 0 ? PIECE_SHADOW1 : PIECE_SHADOW2]);
            int32_t tw = 0, th = 0;
            canvas_.GetLayerSize(BOARDLAYER_TEXT, tw, th);
            const int x = static_cast<int>((s - tw) * 0.5 + (side == 0 ? s : 3 * s));
            const int y = static_cast<int>((s - th) * 0.5 + 9.02 * s);
            canvas_.DrawLayerTinted(BOARDLAYER_TEXT, x, y,
                                    static_cast<uint32_t>(piece_[side == 0 ? PIECE_GLYPH1 : PIECE_GLYPH2]), false);
        }
    }
}

void CWndBoard::SetGameState(int32_t state) {
    gameState_ = state;
    RefreshAreaTips();
}

void CWndBoard::SetOnline(int32_t online) {
    online_ = online;
    RefreshAreaTips();
}

const char16_t* CWndBoard::GetStatusText() {
    int id;
    if (gameState_ == 1) {
        const int black = players_[0] ? players_[0]->kind : 0;
        const int white = players_[1] ? players_[1]->kind : 0;
        if (black == PLAYER_NETWORK)
            id = white == PLAYER_HUMAN ? 364 : white == PLAYER_NETWORK ? 365 : 366;
        else if (black == PLAYER_HUMAN && white == PLAYER_NETWORK)
            id = 364;
        else
            id = 366;
    } else if (gameState_ == 2) {
        id = 367;
    } else {
        id = boardInput_ ? 368 : online_ ? 370 : 369;
    }
    statusTip_ = ui::LoadText(static_cast<unsigned>(id));
    return statusTip_.c_str();
}
