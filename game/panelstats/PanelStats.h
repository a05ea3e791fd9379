#pragma once
// Candidate statistics of a panel slot from the game database: over every game
// that passes through the slot's position (under any board symmetry) and goes on
// with one of the candidates, how often each candidate was chosen and how the side
// to move fared. The games are split over worker threads; the caller waits for all.
#include <cstdint>

#include "game/boardview/CandidateList.h"

class CGameDatabase;
class COpeningTable;

class CPanelStatistics : public ICandidateStatistics {
public:
    // Either source may be null (no games, no openings). threads is clamped to 1..32,
    // priority is the index 0 (idle) .. 6 (time critical).
    CPanelStatistics(const CGameDatabase* database, const COpeningTable* openings, int32_t threads = 1,
                     int32_t priority = 3);

    void SetThreads(int32_t threads);
    void SetPriority(int32_t priority) { priority_ = priority; }
    int32_t Threads() const { return threads_; }
    int32_t Priority() const { return priority_; }

    void AnalyzeCandidates(InfoSlot& slot) override;
    int32_t CountMatchingOpenings(const BoardCells& cells, int32_t side, int32_t square) override;

    // The inclusive game ranges the workers take for games games.
    struct Range {
        int32_t first, last;
    };
    static int32_t SplitGames(int32_t games, int32_t threads, Range* out);

    // The game's result from black's point of view, when the entry knows it: the
    // stored result of a finished game, else the value of a "BookValue:" remark.
    static bool GameResult(uint8_t flags, int8_t result, const char* remark, int32_t& out);

private:
    const CGameDatabase* database_;
    const COpeningTable* openings_;
    int32_t threads_ = 1;
    int32_t priority_ = 3;
};
