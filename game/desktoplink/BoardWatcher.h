#pragma once
// The thread that follows the other program's board while a linked game runs:
// about ten times a second it captures the board, compares it with the position it
// believes is shown and plays the moves it finds on that position, reporting every
// comparison (a quiet one too: what waits for a settled board goes on after it).
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "game/desktoplink/BoardWatch.h"
#include "game/desktoplink/TargetWindow.h"
#include "platform/base/Event.h"
#include "platform/base/Thread.h"
#include "shared/engine/ReversiBoard.h"

namespace desktoplink {

struct WatchReport {
    int result = 0;             // moves found (> 0) or a CompareResult / -k
    std::vector<uint8_t> moves; // square | 0x80 for black, in playing order
};

class BoardWatcher {
public:
    // open makes the watcher's own connection to the desktop (a connection serves
    // one thread). The position starts at start with side to move (null: the
    // standard start, black to move).
    BoardWatcher(std::function<std::unique_ptr<desktop::Desktop>()> open, TargetProfile profile,
                 desktop::WindowId window, const BoardCells* start, int side, bool startFromPosition);
    ~BoardWatcher();
    BoardWatcher(const BoardWatcher&) = delete;
    BoardWatcher& operator=(const BoardWatcher&) = delete;

    // report runs on the watcher's thread after every comparison, whatever its result,
    // before a hold can start (it must not wait for Hold's caller).
    bool Start(std::function<void(const WatchReport&)> report, unsigned periodMs = 100);
    // Ends the thread and waits for it.
    void Stop();

    // While held the watcher captures nothing. Holding waits for a capture under way
    // to finish, compared and reported, so that what is drawn over the board after it
    // is never captured and LastResult is that capture's.
    void Hold(bool on);
    // While paused it does not compare either (engine play compares only while the
    // game runs or waits for the engine's move to show); the two are independent.
    void Pause(bool on);
    // Before each capture a window in front of the board's (with the focus) goes to
    // the bottom of the stacking order, and comes back on top after the capture.
    // Set before Start.
    void PushAsideWindowsInFront(bool on) { pushAside_ = on; }
    // The square of the engine's move being entered, taken only by its colour.
    void Reserve(const ReservedMove& reserved);

    // The position as the watcher knows it now.
    void KnownPosition(BoardCells& cells, int& side) const;
    // The result of the last comparison (0 before the first).
    int LastResult() const;
    // The discs of the last capture, whether or not its moves are known yet (the
    // known position's before the first capture).
    int SeenDiscs() const;

private:
    void Run();

    std::function<std::unique_ptr<desktop::Desktop>()> open_;
    TargetProfile profile_;
    desktop::WindowId window_;
    bool startFromPosition_;
    std::function<void(const WatchReport&)> report_;
    unsigned periodMs_ = 100;

    // Held by the thread for a whole capture with its comparison and report (taken
    // before lock_ where both are).
    std::mutex captureLock_;
    mutable std::mutex lock_;
    CReversiBoard known_;
    CapturedCells previous_{};
    ReservedMove reserved_;
    bool hold_ = false;
    bool paused_ = false;
    bool pushAside_ = false;
    bool stop_ = false;
    int lastResult_ = 0;
    platform::Event wake_;
    platform::Thread thread_;
};

} // namespace desktoplink
