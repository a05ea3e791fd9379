#include "game/gameplay/BookCountWorker.h"

#include <mutex>
#include <shared_mutex>

#include "game/book/ReversiBook.h"

namespace gameplay {

void CountBookLeaves(BookCountJob& job) {
    const int n = job.book & 1;
    for (int i = 0; i < job.count && i < kMaxCandidates; ++i) job.leaves[i] = job.nodes[i] = 0;
    // The count follows transpositions through the position index: without it (the
    // memory-saving mode) the book offers no counts, and the tooltips show the
    // values alone.
    if (!g_BookOptions.indexOn || GetBucketCount(n) == 0) return;
    std::vector<uint8_t> line = job.line;
    line.resize(line.size() + 2);
    const size_t at = job.line.size();
    for (int i = 0; i < job.count && i < kMaxCandidates; ++i) {
        if (job.bookValues[i] == kNoBookValue || job.squares[i] >= 64) continue;
        line[at] = static_cast<uint8_t>(job.squares[i] | (job.side == COLOR_BLACK ? 0x80 : 0));
        line[at + 1] = kMoveListEnd;
        // The walk writes visit marks into the book: nobody else may read or edit it meanwhile.
        std::unique_lock<std::shared_mutex> lock(BookLock(n));
        if (GetBookRoot(n) == 0) return;
        const uint32_t node = FindBookNode(n, &job.start, line.data());
        if (node == 0) continue;
        int32_t internal = 0, leaves = 0;
        CollectBookLeaves(n, node, 0, &internal, &leaves, kBookCountLeafLimit);
        ClearBookVisitMarks(n, 0);
        job.leaves[i] = leaves;
        job.nodes[i] = internal;
    }
}

void BookCountWorker::Start(BookCountJob job, std::function<void()> done) {
    Stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        result_.reset();
    }
    thread_.Start("book counts", [this, job = std::move(job), done = std::move(done)]() mutable {
        CountBookLeaves(job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result_ = std::move(job);
        }
        if (done) done();
    });
}

std::optional<BookCountJob> BookCountWorker::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<BookCountJob> out = std::move(result_);
    result_.reset();
    return out;
}

void BookCountWorker::Stop() { thread_.Join(); }

} // namespace gameplay
