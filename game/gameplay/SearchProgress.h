#pragma once
// What a running search shows while it works: the root moves being searched in
// the status line (with how many searches work on each), marks with the values
// found on the board's squares, and, with the engine's detailed progress option,
// the best line so far with its depth, precision and value.
//
// Fed with the progress records of the search master on the user-interface
// thread; the searches of the view run one at a time, so one state serves all.
#include <cstdint>
#include <functional>
#include <string>

#include "shared/engine/SearchRecords.h"

namespace gameplay {

class IGameFrame;

// The board's marks for the searched squares.
class ISearchMarks {
public:
    virtual ~ISearchMarks() = default;
    // The square back as the position shows it.
    virtual void RestoreSquare(int square) = 0;
    // A win, draw or loss mark by the sign of value.
    virtual void MarkResult(int square, int32_t value) = 0;
    // A signed number of discs.
    virtual void MarkScore(int square, int discs) = 0;
    // A number; -1 shows that nothing better was found.
    virtual void MarkNumber(int square, int number) = 0;
};

// Values in discs as the marks show them: rounded half away from zero.
int DiscsOf(int32_t value);
// "A1" .. "H8".
std::u16string SquareName(int square);

class SearchProgressDisplay {
public:
    explicit SearchProgressDisplay(IGameFrame& frame) : frame_(frame) {}

    void SetMarks(ISearchMarks* marks) { marks_ = marks; }
    // With the detailed option the best lines replace the list of searched squares.
    void SetDetailed(bool on) { detailed_ = on; }
    // The expected precision in percent of the active evaluation for a number of
    // moves made (discs - 4); used when a line gives none.
    std::function<int(int movesMade)> expectedPercent;
    // Each best line as the status line shows it, also for a desktop link.
    std::function<void(const std::u16string& line)> onSearchLine;

    // One progress record (result kind SEARCHRESULT_PROGRESS).
    void OnProgress(const SearchResult& record);
    void OnProgress(const ProgressLine& line);
    // Forgets the running searches and the best mark (a new search).
    void Reset();

    // The status line as it stands and the last best-line text.
    const std::u16string& StatusLine() const { return status_; }
    std::u16string FormatSearchLine(const ProgressLine& line, int discsOnBoard) const;
    int Counter(int square) const { return square >= 0 && square < 64 ? counters_[square] : 0; }
    int BestSquare() const { return bestSquare_; }

    // Number of discs on the board of the search; used for the expected precision.
    void SetDiscsOnBoard(int discs) { discs_ = discs; }

private:
    void Decrement(int mode, int square);
    void Restore(int square);
    std::u16string CountersLine(int mode) const;

    IGameFrame& frame_;
    ISearchMarks* marks_ = nullptr;
    bool detailed_ = false;
    int counters_[64] = {};
    int bestSquare_ = -1;
    bool bestWld_ = false;
    int32_t bestValue_ = 0;
    int discs_ = 4;
    std::u16string status_;
};

// The node and rate panes of a search: what has been searched since it started.
// While it runs the time is the clock's; once its answer is in, the engine's own
// search-time counter gives the time the search really took.
class SearchRate {
public:
    void Start(double nodes, uint64_t nowMs, uint32_t engineMs = 0) {
        startNodes_ = nodes;
        startMs_ = nowMs;
        startEngineMs_ = engineMs;
    }
    // The nodes since the start ("999", "10.00kn", ...).
    std::u16string NodeText(double nodes) const;
    // Nodes per second since the start ("%.0lfn/sec", "%.0lfkn/sec" from 1000 on);
    // no time elapsed counts as one millisecond.
    std::u16string RateText(double nodes, uint64_t nowMs) const;
    // The same by the engine's time counter (which wraps as a 32-bit count).
    std::u16string EngineRateText(double nodes, uint32_t engineMs) const;

private:
    std::u16string RateOver(double nodes, uint64_t elapsedMs) const;

    double startNodes_ = 0;
    uint64_t startMs_ = 0;
    uint32_t startEngineMs_ = 0;
};

} // namespace gameplay
