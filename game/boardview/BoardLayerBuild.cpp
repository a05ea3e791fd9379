// Layer builds: the job lists, the rendering worker pool fed through CQue queues,
// the quick resample of a resize and the rebuild thread, and the design setters.
//
// One build lock guards the worker slots: the build started by Create, a rebuild,
// an export and an options change never share them. A stop is honoured between
// jobs; whichever way a rebuild ends, the canvas is unpaused and stretch mode left,
// so that no draw waits on a rebuild that will not come.
//
// Memory running out in a job, in the thread started by Create or in a rebuild
// goes to the application's handler and ends that build or thread; the layers it
// did not make are left empty and valid, so that no draw waits for them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "game/boardview/BoardWnd.h"
#include "game/graphics/BmpUtil.h"
#include "platform/base/JobFailure.h"
#include "platform/ui/UiApplication.h"

namespace {

int Rnd(double v) { return static_cast<int>(v + 0.5); }

void* Token(int w) { return reinterpret_cast<void*>(static_cast<intptr_t>(w) + 1); }
int FromToken(void* p) { return static_cast<int>(reinterpret_cast<intptr_t>(p)) - 1; }

// The minus sign, not the hyphen: the hyphen of the Japanese face is a dot at the
// small text heights of the marks.
const char16_t* const kSymbols[7] = {u"+", u"\u2212", u"%", u"*", u"Loss", u"Draw", u"Win"};

} // namespace

int CWndBoard::WorkerCount() const {
    int n = workerLimit_ > 0 ? workerLimit_ : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, kBoardRenderSlots);
}

bool CWndBoard::Rendering() const { return createRunning_.load() != 0 || rebuildRunning_.load() != 0; }

void CWndBoard::WaitRenderIdle() {
    if (createThread_.Running()) createThread_.Join();
    if (rebuildThread_.Running()) rebuildThread_.Join();
    ui::ProcessUntilIdle();
}

void CWndBoard::RenderWorker(int w) {
    Slot& slot = slots_[w];
    for (;;) {
        slot.commands.Pop(CQue::kWaitForever);
        // The dispatcher leaves the job block alone until this worker replies.
        const RenderJob& job = slot.job;
        if (job.command == RENDER_END) {
            slot.reply->Push(Token(w));
            return;
        }
        // A job that fails still replies, or the dispatcher would wait for ever;
        // the dispatcher then issues no further job.
        try {
            RunJob(w, job);
        } catch (const std::bad_alloc&) {
            platform::HandJobExceptionToApplication(std::current_exception());
            jobFailed_ = 1;
        } catch (...) {
            jobFailed_ = 1;
        }
        slot.reply->Push(Token(w));
    }
}

void CWndBoard::RunJob(int w, const RenderJob& job) {
    switch (job.command) {
    case RENDER_COORDINATES: RenderCoordinateLayers(job.size); break;
    case RENDER_DISC:
        RenderDiscFrame(BOARDLAYER_SCRATCH + w, job.layer, job.angle, job.renderSize, job.faceColor, job.otherColor,
                        job.translucent != 0);
        break;
    case RENDER_TEXT:
        canvas_.SetTextLayer(job.layer, job.text, 0, job.height, 400, false, job.supersample != 0, job.shadowPercent);
        break;
    case RENDER_LAST_MOVE: RenderLastMoveMark(job.size); break;
    case RENDER_FACE: RenderBoardFace(job.size); break;
    default: break;
    }
}

bool CWndBoard::RunJobs(const std::vector<RenderJob>& jobs, size_t stopCheckFrom) {
    const int n = WorkerCount();
    CQue reply;
    jobFailed_ = 0;
    int started = 0;
    // Memory may run out here too: the workers started so far are ended all the
    // same before the exception goes on.
    std::exception_ptr dispatchFailure;
    try {
        for (; started < n; ++started) {
            Slot& slot = slots_[started];
            slot.commands.Clear();
            slot.reply = &reply;
            const int w = started;
            slot.thread.Start("board-render", [this, w] { RenderWorker(w); });
            reply.Push(Token(w));
        }
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (jobFailed_.load() || (i >= stopCheckFrom && stop_.load())) break;
            // Copied before a worker is taken: a worker taken is always given its job.
            RenderJob job = jobs[i];
            const int w = FromToken(reply.Pop(CQue::kWaitForever));
            slots_[w].job = std::move(job);
            slots_[w].commands.Push(Token(0));
        }
    } catch (...) {
        dispatchFailure = std::current_exception();
    }
    for (int i = 0; i < started; ++i) reply.Pop(CQue::kWaitForever);
    for (int w = 0; w < started; ++w) {
        slots_[w].job.command = RENDER_END;
        slots_[w].commands.Push(Token(0));
    }
    for (int i = 0; i < started; ++i) reply.Pop(CQue::kWaitForever);
    for (int w = 0; w < n; ++w) {
        slots_[w].thread.Join();
        slots_[w].reply = nullptr;
        slots_[w].job = RenderJob{};
    }
    if (dispatchFailure || jobFailed_.load()) ReleaseUnbuiltLayers();
    if (dispatchFailure) std::rethrow_exception(dispatchFailure);
    return jobFailed_.load() == 0;
}

void CWndBoard::ReleaseUnbuiltLayers() {
    // Every worker has ended: a layer that is neither held nor valid now was left
    // unmade by the failed build, and a draw would wait for it for ever.
    for (int32_t layer = 0; layer < BOARDLAYER_SCRATCH; ++layer)
        if ((canvas_.GetLayerFlags(layer) & (LAYER_VALID | LAYER_BUSY)) == 0) canvas_.SetLayerValid(layer, true);
}

void CWndBoard::AppendDiscJobs(std::vector<RenderJob>& jobs, int32_t s) const {
    const uint32_t black = static_cast<uint32_t>(piece_[PIECE_BLACK_COLOR]) & 0xFFFFFF;
    const uint32_t white = static_cast<uint32_t>(piece_[PIECE_WHITE_COLOR]) & 0xFFFFFF;
    auto disc = [&](int32_t layer, int32_t angle, int32_t z, bool swapped, bool translucent) {
        RenderJob j;
        j.command = RENDER_DISC;
        j.size = s;
        j.layer = layer;
        j.angle = angle;
        j.renderSize = z;
        j.faceColor = swapped ? white : black;
        j.otherColor = swapped ? black : white;
        j.translucent = translucent;
        jobs.push_back(j);
    };
    disc(BOARDLAYER_DISC, 0, 3 * s, false, false);
    disc(BOARDLAYER_DISC + 36, 180, 3 * s, false, false);
    disc(BOARDLAYER_HINT_BLACK, 0, 3 * s, false, true);
    disc(BOARDLAYER_HINT_WHITE, 180, 3 * s, false, true);
    disc(BOARDLAYER_MARKER_BLACK, 40, 240 * s / 100, false, false);
    disc(BOARDLAYER_MARKER_WHITE, 220, 240 * s / 100, true, false);
    disc(BOARDLAYER_ICON_BLACK, 0, 210 * s / 100, false, false);
    disc(BOARDLAYER_ICON_WHITE, 180, 210 * s / 100, false, false);
}

void CWndBoard::AppendFrameAndGlyphJobs(std::vector<RenderJob>& jobs, int32_t s) const {
    const uint32_t black = static_cast<uint32_t>(piece_[PIECE_BLACK_COLOR]) & 0xFFFFFF;
    const uint32_t white = static_cast<uint32_t>(piece_[PIECE_WHITE_COLOR]) & 0xFFFFFF;
    for (int k = 1; k <= 35; ++k) {
        RenderJob j;
        j.command = RENDER_DISC;
        j.size = s;
        j.layer = BOARDLAYER_DISC + k;
        j.angle = 5 * k;
        j.renderSize = 3 * s;
        j.faceColor = black;
        j.otherColor = white;
        jobs.push_back(j);
    }
    auto text = [&](int32_t layer, std::u16string t, int32_t height, int32_t shadow) {
        RenderJob j;
        j.command = RENDER_TEXT;
        j.layer = layer;
        j.text = std::move(t);
        j.height = height;
        j.supersample = smoothText_;
        j.shadowPercent = shadow;
        jobs.push_back(j);
    };
    for (int i = 0; i < 10; ++i) {
        const std::u16string digit(1, static_cast<char16_t>(u'0' + i));
        text(BOARDLAYER_GLYPH1 + i, digit, 4 * s / 10, piece_[PIECE_SHADOW1]);
        text(BOARDLAYER_GLYPH2 + i, digit, 4 * s / 10, piece_[PIECE_SHADOW2]);
    }
    for (int i = 0; i < 7; ++i) text(BOARDLAYER_GLYPH1 + 10 + i, kSymbols[i], 3 * s / 10, piece_[PIECE_SHADOW1]);
    for (int i = 0; i < 7; ++i) text(BOARDLAYER_GLYPH2 + 10 + i, kSymbols[i], 3 * s / 10, piece_[PIECE_SHADOW2]);
}

void CWndBoard::BuildInitialLayers(int32_t s) {
    std::lock_guard lock(buildMutex_);
    LoadDiscPictures(s);
    std::vector<RenderJob> jobs(3);
    jobs[0].command = RENDER_FACE;
    jobs[1].command = RENDER_COORDINATES;
    jobs[2].command = RENDER_LAST_MOVE;
    for (RenderJob& j : jobs) j.size = s;
    AppendDiscJobs(jobs, s);
    RunJobs(jobs, 2);
    // The faces are made even after a failed job: the first paint needs them.
    facesStale_ = 1;
    RebuildFacesIfStale();
}

void CWndBoard::BuildFrameAndGlyphLayers(int32_t s) {
    std::lock_guard lock(buildMutex_);
    std::vector<RenderJob> jobs;
    AppendFrameAndGlyphJobs(jobs, s);
    RunJobs(jobs, 0);
}

void CWndBoard::BuildLayers(int32_t s, bool withFace, bool postEarly) {
    std::lock_guard lock(buildMutex_);
    LoadDiscPictures(s);
    std::vector<RenderJob> jobs;
    if (withFace) {
        RenderJob j;
        j.command = RENDER_FACE;
        j.size = s;
        jobs.push_back(j);
    }
    RenderJob coords;
    coords.command = RENDER_COORDINATES;
    coords.size = s;
    jobs.push_back(coords);
    const size_t stopFrom = jobs.size();
    RenderJob mark;
    mark.command = RENDER_LAST_MOVE;
    mark.size = s;
    jobs.push_back(mark);
    AppendDiscJobs(jobs, s);
    if (!RunJobs(jobs, stopFrom) || stop_.load()) return;
    // Faces come from the players, which belong to the user-interface thread: the
    // next full redraw rebuilds them there.
    facesStale_ = 1;
    if (postEarly) PostMessage(ui::WM_APP, 0, 0);
    jobs.clear();
    AppendFrameAndGlyphJobs(jobs, s);
    RunJobs(jobs, 0);
}

void CWndBoard::RescaleLayers(int32_t s1, int32_t s0) {
    const double f = s0 > 0 ? static_cast<double>(s1) / s0 : 1.0;
    auto rescale = [&](int32_t layer) {
        canvas_.LockLayer(layer);
        int32_t w = 0, h = 0;
        canvas_.GetLayerSize(layer, w, h);
        const uint32_t* src = canvas_.GetLayerPixels(layer);
        if (!src || w <= 0 || h <= 0) {
            canvas_.UnlockLayer(layer);
            return;
        }
        const int32_t nw = std::max(1, Rnd(w * f)), nh = std::max(1, Rnd(h * f));
        std::unique_ptr<uint32_t[]> out;
        try {
            out.reset(new uint32_t[static_cast<size_t>(nw) * nh]);
            CBmpUtil::Resample(src, w, h, out.get(), nw, nh);
        } catch (...) {
            // The layer is given back before the failure ends the rebuild.
            canvas_.UnlockLayer(layer);
            throw;
        }
        canvas_.UnlockLayer(layer);
        canvas_.AttachLayerPixels(layer, nw, nh, std::move(out));
    };
    for (int32_t l = 0; l <= 11; ++l) rescale(l);
    rescale(BOARDLAYER_DISC);
    rescale(BOARDLAYER_DISC + 36);
    for (int32_t l = 21; l <= 55; ++l) rescale(l);
    for (int32_t l = 57; l <= 90; ++l) rescale(l);
}

void CWndBoard::FinishStop() {
    // Whatever the rebuild got to, nothing may stay paused or stretched.
    paused_ = 0;
    canvas_.SetPaused(0);
    stretch_ = 0;
    stop_ = 0;
}

bool CWndBoard::StopRenderThread() {
    if (createThread_.Running()) createThread_.Join();
    // A rebuild that has finished is only joined here: it was not stopped. Read
    // before the stop is asked for, so that no rebuild the stop ends is missed (one
    // that ends by itself meanwhile counts too, which costs only a build).
    const bool cut = rebuildRunning_.load() != 0;
    stop_ = 1;
    if (rebuildThread_.Running()) rebuildThread_.Join();
    const bool wasHeld = paused_.load() != 0 || stretch_.load() != 0;
    FinishStop();
    if (cut && wasHeld && created_) {
        // The stopped rebuild never redrew at the new size.
        DrawFullBoard();
    }
    return cut;
}

void CWndBoard::SetCellSize(int32_t n, int32_t force) {
    if (!created_) return;
    n = std::max(n, kBoardMinCellSize);
    // A resize and back before the timer leaves the size as it was, but the
    // resize began stretch mode, and only a rebuild ends it: the board would
    // keep its stretched picture of the old position.
    if (!force && n == cellSize_ && !stretch_.load()) return;
    // The balloons read the canvas: they lay themselves out once no rebuild runs.
    StopRenderThread();
    Host().RebuildWaitMessage();
    Host().BalloonsRelayout();
    paused_ = 1;
    canvas_.SetPaused(1);
    previousCellSize_ = cellSize_;
    cellSize_ = n;
    UpdateToolRects(n);
    const int32_t previous = previousCellSize_;
    // The canvas is read here, on the user-interface thread, by paints and the
    // balloons: it is replaced here too, never by the rebuild thread. Until the
    // rebuild posts, paused (and stretch) mode keeps it out of sight.
    canvas_.CreateCanvas(10 * n, 10 * n);
    rebuildRunning_ = 1;
    platform::StartJobThread(
        rebuildThread_, "board-rebuild", [this, n, previous] { RebuildThreadBody(n, previous); },
        [this] {
            // Memory ran out: the rebuild ends here, and nothing may stay paused or
            // stretched waiting for it.
            paused_ = 0;
            canvas_.SetPaused(0);
            stretch_ = 0;
            ReleaseUnbuiltLayers();
            PostMessage(ui::WM_APP, 0, 0);
            rebuildRunning_ = 0;
        });
}

void CWndBoard::RebuildThreadBody(int32_t n, int32_t previous) {
    {
        std::lock_guard lock(buildMutex_);
        RescaleLayers(n, previous);
    }
    if (!stop_.load()) {
        paused_ = 0;
        canvas_.SetPaused(0);
        stretch_ = 0;
        PostMessage(ui::WM_APP, 0, 0);
        BuildLayers(n, true, true);
        if (!stop_.load()) PostMessage(ui::WM_APP, 0, 0);
    }
    rebuildRunning_ = 0;
}

void CWndBoard::SetRenderOptions(int32_t lastMoveMark, int32_t smoothText) {
    const int32_t oldMark = lastMoveOption_, oldSmooth = smoothText_;
    // Unchanged options leave a running rebuild to finish its layers.
    if (created_ && oldMark == lastMoveMark && oldSmooth == smoothText) return;
    // The options are read by the builds. A rebuild stopped here has built only
    // some of its layers at the new size: they are all built again below.
    const bool cut = created_ && StopRenderThread();
    lastMoveOption_ = lastMoveMark;
    smoothText_ = smoothText;
    if (!created_) return;
    if (oldSmooth != smoothText || cut) {
        Host().BalloonsDesign(mess_, system_, smoothText_);
        BuildLayers(cellSize_, cut, false);
        DrawFullBoard();
        Present();
    } else if (oldMark != lastMoveMark) {
        RedrawSquares();
        Present();
    }
}

void CWndBoard::SetDesign(const ThemeBoard& board, const ThemeFrame& frame, const ThemePiece& piece,
                          const ThemeMess& mess, const ThemeSystem& system) {
    if (created_) StopRenderThread();
    board_ = board;
    frame_ = frame;
    piece_ = piece;
    mess_ = mess;
    system_ = system;
}

void CWndBoard::ApplyDesign() {
    if (!created_) return;
    StopRenderThread();
    LoadDesignPicture(BOARDLAYER_FRAME_PICTURE);
    LoadDesignPicture(BOARDLAYER_BOARD_PICTURE);
    Host().BalloonsDesign(mess_, system_, smoothText_);
    BuildLayers(cellSize_, true, true);
    DrawFullBoard();
    Present();
}

// The design setters below build only the layers their design draws, unless
// they stopped a rebuild: then every layer is built again at the new size.

void CWndBoard::SetFrameDesign(const ThemeFrame& frame) {
    const bool cut = created_ && StopRenderThread();
    frame_ = frame;
    if (!created_) return;
    LoadDesignPicture(BOARDLAYER_FRAME_PICTURE);
    if (cut) {
        BuildLayers(cellSize_, true, false);
    } else {
        RenderBoardFace(cellSize_);
        RenderCoordinateLayers(cellSize_);
    }
    DrawFullBoard();
    Present();
}

void CWndBoard::SetBoardDesign(const ThemeBoard& board) {
    const bool cut = created_ && StopRenderThread();
    board_ = board;
    if (!created_) return;
    LoadDesignPicture(BOARDLAYER_BOARD_PICTURE);
    if (cut) {
        BuildLayers(cellSize_, true, false);
    } else {
        RenderBoardFace(cellSize_);
        RenderLastMoveMark(cellSize_);
    }
    DrawFullBoard();
    Present();
}

void CWndBoard::SetPieceDesign(const ThemePiece& piece) {
    const bool cut = created_ && StopRenderThread();
    piece_ = piece;
    if (!created_) return;
    BuildLayers(cellSize_, cut, false);
    DrawFullBoard();
    Present();
}

void CWndBoard::SetMessDesign(const ThemeMess& mess) {
    mess_ = mess;
    Host().BalloonsDesign(mess_, system_, smoothText_);
}

void CWndBoard::SetSystemDesign(const ThemeSystem& system) {
    const bool cut = created_ && StopRenderThread();
    system_ = system;
    Host().BalloonsDesign(mess_, system_, smoothText_);
    if (!created_) return;
    if (cut)
        BuildLayers(cellSize_, true, false);
    else
        RenderBoardFace(cellSize_);
    DrawFullBoard();
    Present();
}
