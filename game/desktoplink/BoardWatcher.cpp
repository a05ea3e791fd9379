#include "game/desktoplink/BoardWatcher.h"

namespace desktoplink {

BoardWatcher::BoardWatcher(std::function<std::unique_ptr<desktop::Desktop>()> open, TargetProfile profile,
                           desktop::WindowId window, const BoardCells* start, int side, bool startFromPosition)
    : open_(std::move(open)), profile_(std::move(profile)), window_(window), startFromPosition_(startFromPosition) {
    if (start) {
        known_.SetCells(*start);
        known_.SetSideToMove(side);
    } else {
        known_.SetStartPosition();
        known_.SetSideToMove(COLOR_BLACK);
    }
    BoardCells cells{};
    known_.GetCells(cells);
    for (int sq = 0; sq < 64; ++sq) previous_[sq] = cells[sq];
}

BoardWatcher::~BoardWatcher() { Stop(); }

bool BoardWatcher::Start(std::function<void(const WatchReport&)> report, unsigned periodMs) {
    if (thread_.Running()) return false;
    report_ = std::move(report);
    periodMs_ = periodMs;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = false;
    }
    return thread_.Start("board watcher", [this] { Run(); });
}

void BoardWatcher::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.Set();
    thread_.Join();
}

void BoardWatcher::Hold(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    hold_ = on;
}

void BoardWatcher::Reserve(const ReservedMove& reserved) {
    std::lock_guard<std::mutex> guard(lock_);
    reserved_ = reserved;
}

void BoardWatcher::KnownPosition(BoardCells& cells, int& side) const {
    std::lock_guard<std::mutex> guard(lock_);
    known_.GetCells(cells);
    side = known_.GetSideToMove();
}

int BoardWatcher::LastResult() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastResult_;
}

void BoardWatcher::Run() {
    std::unique_ptr<desktop::Desktop> desk = open_ ? open_() : nullptr;
    if (!desk) return;
    TargetProfile profile = profile_;
    TargetWindow target(*desk, profile);
    // The window is known: find it again by its id (no title search).
    for (;;) {
        wake_.Wait(periodMs_);
        bool held = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stop_) return;
            held = hold_;
        }
        if (held) continue;
        CapturedCells capture{};
        if (!target.CaptureBoardOf(window_, capture)) continue;
        WatchReport r;
        {
            std::lock_guard<std::mutex> guard(lock_);
            r.result = CompareCapture(capture, previous_, known_, startFromPosition_, reserved_, r.moves);
            lastResult_ = r.result;
            for (uint8_t m : r.moves) known_.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        }
        if (r.result != kNoChange && r.result != kStillChanging && report_) report_(r);
    }
}

} // namespace desktoplink
