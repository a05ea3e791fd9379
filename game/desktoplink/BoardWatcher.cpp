#include "game/desktoplink/BoardWatcher.h"

namespace desktoplink {

namespace {
// How long a window pushed away from the board is given to uncover it.
constexpr unsigned kPushedAsideMs = 500;
} // namespace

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
    // A capture under way ends before the hold starts: an overlay drawn once this
    // returns never shows in a picture of the board.
    std::unique_lock<std::mutex> capture(captureLock_, std::defer_lock);
    if (on) capture.lock();
    std::lock_guard<std::mutex> guard(lock_);
    hold_ = on;
}

void BoardWatcher::Pause(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = on;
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

int BoardWatcher::SeenDiscs() const {
    std::lock_guard<std::mutex> guard(lock_);
    int discs = 0;
    for (int cell : previous_)
        if (cell == COLOR_BLACK || cell == COLOR_WHITE) ++discs;
    return discs;
}

void BoardWatcher::Run() {
    std::unique_ptr<desktop::Desktop> desk = open_ ? open_() : nullptr;
    if (!desk) return;
    TargetProfile profile = profile_;
    TargetWindow target(*desk, profile);
    // The window is known: find it again by its id (no title search).
    for (;;) {
        wake_.Wait(periodMs_);
        std::unique_lock<std::mutex> capturing(captureLock_);
        bool skip = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stop_) return;
            skip = hold_ || paused_;
        }
        if (skip) continue;
        // A window over the board would be captured instead of it: it goes to the
        // bottom for the capture and is given its place back after it.
        desktop::WindowId pushed = 0;
        if (pushAside_) {
            const desktop::WindowId front = desk->ActiveWindow();
            if (front != 0 && front != window_) {
                desk->Lower(front);
                desk->Sync();
                pushed = front;
                wake_.Wait(kPushedAsideMs);
            }
        }
        CapturedCells capture{};
        const bool captured = target.CaptureBoardOf(window_, capture);
        if (pushed) {
            desk->Raise(pushed);
            desk->Sync();
        }
        if (!captured) continue;
        // The capture is compared and reported before a hold can start: whoever
        // holds the watcher and then reads the last result (the assist marks are
        // drawn only over a board found quiet) reads this capture's, and its report
        // comes before anything drawn over the board. (The report only hands the
        // result on: it must not wait for the holder.)
        WatchReport r;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stop_) return;
            r.result = CompareCapture(capture, previous_, known_, startFromPosition_, reserved_, r.moves);
            lastResult_ = r.result;
            for (uint8_t m : r.moves) known_.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        }
        if (report_) report_(r);
    }
}

} // namespace desktoplink
