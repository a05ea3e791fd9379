#pragma once
// How much of the opening book lies below each candidate of a position: the
// distinct leaves (up to a limit) and the inner nodes below the position after the
// candidate. The book tooltips show these counts; counting a large subtree takes a
// while, so the view has it done on a thread of its own.
//
// The count marks the nodes it visits in the book itself, so one count runs at a
// time and holds the book's lock exclusively while it walks.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "platform/base/Thread.h"

namespace gameplay {

// The leaves counted below one candidate stop here.
constexpr int32_t kBookCountLeafLimit = 1000;

struct BookCountJob {
    int book = 0;
    int move = 0;              // the number of the position's record (the shown move)
    BoardCells start{};        // the game's initial position
    std::vector<uint8_t> line; // the moves up to the position (history bytes)
    int side = 0;              // the side to move of the position
    int count = 0;
    uint8_t squares[kMaxCandidates] = {};
    int16_t bookValues[kMaxCandidates] = {};
    // The results, 0 for a candidate without a book value or a node.
    int32_t leaves[kMaxCandidates] = {};
    int32_t nodes[kMaxCandidates] = {};
};

// The counts of every candidate with a book value, on the calling thread.
void CountBookLeaves(BookCountJob& job);

class BookCountWorker {
public:
    BookCountWorker() = default;
    BookCountWorker(const BookCountWorker&) = delete;
    BookCountWorker& operator=(const BookCountWorker&) = delete;
    ~BookCountWorker() { Stop(); }

    // Counts job on the worker's thread once the previous count has ended; done
    // runs on that thread when the result can be taken.
    void Start(BookCountJob job, std::function<void()> done);
    // The finished count, once; nothing while none is waiting.
    std::optional<BookCountJob> Take();
    // Waits for a running count to end.
    void Stop();

private:
    platform::Thread thread_;
    std::mutex mutex_;
    std::optional<BookCountJob> result_;
};

} // namespace gameplay
