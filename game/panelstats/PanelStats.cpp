/*
 * Counts, for one board position, how often the database games go on with each candidate move and
 * how those games ended for the side to move. AnalyzeCandidates clears the slot's counters,
 * prepares the search target, splits the game numbers into ranges and starts one thread for each
 * range. The threads write to separate records, so counting needs no lock, and the sums are made
 * after all have been joined. A slot whose statsDone is 1 is left as it is, so a new position
 * needs that flag reset first.
 */
#include "game/panelstats/PanelStats.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "platform/base/Thread.h"

namespace {

constexpr int32_t kMaxWorkers = 32;

// One worker's share and its counts; each worker writes only its own record.
struct WorkRecord {
    int32_t first = 0, last = -1;
    int32_t matched = 0;
    int32_t games[kMaxCandidates] = {};
    int32_t wins = 0, draws = 0, losses = 0;
    int32_t winsOf[kMaxCandidates] = {};
    int32_t drawsOf[kMaxCandidates] = {};
    int32_t lossesOf[kMaxCandidates] = {};
};

void CountGames(const CGameDatabase& db, const MoveAnalysis& a, const CGameDatabase::PositionTarget& target,
                WorkRecord& w) {
    // The record is compared by move number, with bit 7 set for black. If 20 moves were played and
    // black is to move, a matching square holds 21 | 0x80 = 0x95.
    const uint8_t mover = a.side == COLOR_BLACK ? 0x80 : 0;
    for (int32_t n = w.first; n <= w.last; ++n) {
        GameRecord record;
        int32_t played = 0;
        if (a.candidateCount == 0 || !db.FindGamesByPosition(n, target.cells, target.empties, target.probes,
                                                             target.probeCount, &record, &played))
            continue;
        const uint8_t next = static_cast<uint8_t>((played + 1) | mover);
        for (int32_t i = 0; i < a.candidateCount; ++i) {
            // Squares above 63 are skipped before they can serve as an index into the record.
            if (a.squares[i] > 63 || record[a.squares[i]] != next) continue;
            ++w.games[i];
            ++w.matched;
            const GameEntry* e = db.Game(n);
            int32_t result = 0;
            // A game without a known result still counts as chosen and matched, so wins, draws and
            // losses can add up to less than the matched games.
            if (!e || !CPanelStatistics::GameResult(e->Flags, e->Result, db.NameText(e->Remark).c_str(), result)) break;
            // Results are given from black's side: with white to move, -6 becomes 6 and counts as
            // a win.
            const int32_t forMover = a.side == COLOR_BLACK ? result : -result;
            if (forMover > 0) {
                ++w.winsOf[i];
                ++w.wins;
            } else if (forMover < 0) {
                ++w.lossesOf[i];
                ++w.losses;
            } else {
                ++w.drawsOf[i];
                ++w.draws;
            }
            // A game has one next move, so the remaining candidates need no check.
            break;
        }
    }
}

} // namespace

CPanelStatistics::CPanelStatistics(const CGameDatabase* database, const COpeningTable* openings, int32_t threads,
                                   int32_t priority)
    : database_(database), openings_(openings), priority_(priority) {
    SetThreads(threads);
}

void CPanelStatistics::SetThreads(int32_t threads) {
    threads_ = threads < 1 ? 1 : threads > kMaxWorkers ? kMaxWorkers : threads;
}

// The last range also takes the remainder: 10 games on 4 threads become 0-1, 2-3, 4-5 and 6-9.
// With fewer games than threads the quotient is 0 and a single range takes them all. threads must
// be at least 1, and out needs room for that many ranges.
int32_t CPanelStatistics::SplitGames(int32_t games, int32_t threads, Range* out) {
    if (games <= 0) return 0;
    const int32_t chunk = games / threads;
    int32_t count = 0;
    int32_t first = 0;
    for (;;) {
        Range& r = out[count++];
        r.first = first;
        if (chunk != 0 && count != threads) {
            r.last = first + chunk - 1;
            first = r.last + 1;
            continue;
        }
        r.last = games - 1;
        return count;
    }
}

bool CPanelStatistics::GameResult(uint8_t flags, int8_t result, const char* remark, int32_t& out) {
    if (flags & GAMEFLAG_GAME_OVER) {
        out = result;
        return true;
    }
    // Ten characters and the terminator: the width in the format keeps sscanf inside the buffer,
    // and the expected word is exactly ten long.
    char word[11] = {};
    if (!remark || std::sscanf(remark, "%10s", word) != 1 || std::strcmp(word, "BookValue:") != 0) return false;
    // The number starts after the word and one blank; a remark that ends sooner
    // holds none.
    if (std::strlen(remark) < 11) return false;
    double value = 0;
    if (std::sscanf(remark + 11, "%lf", &value) != 1) return false;
    // The fraction is cut toward zero, so 0.8 and -0.8 both count as a draw.
    out = static_cast<int32_t>(value);
    return true;
}

void CPanelStatistics::AnalyzeCandidates(InfoSlot& slot) {
    CandidateStats& s = slot.stats;
    if (s.statsDone == 1) return;
    const MoveAnalysis& a = slot.analysis;
    const int32_t count = a.candidateCount <= kMaxCandidates ? a.candidateCount : 0;
    for (int32_t i = 0; i < count; ++i) s.gamesPlayed[i] = s.wins[i] = s.draws[i] = s.losses[i] = 0;
    s.databaseGames = s.matchedGames = s.totalWins = s.totalDraws = s.totalLosses = 0;

    CGameDatabase::PositionTarget target;
    CGameDatabase::PrepareTargetFromCells(a.cells, target);
    if (target.empties == 0) return;
    if (!database_) {
        s.statsDone = 1;
        return;
    }
    // Held until the function returns, so the game count used for the ranges still fits while the
    // workers read.
    auto lock = database_->LockForReading();
    const int32_t games = database_->GameCount();
    Range ranges[kMaxWorkers];
    const int32_t workers = SplitGames(games, threads_, ranges);
    std::vector<WorkRecord> work(static_cast<size_t>(workers));
    {
        std::vector<platform::Thread> threads(static_cast<size_t>(workers));
        const platform::ThreadPriority priority = platform::ThreadPriorityFromIndex(priority_);
        for (int32_t k = 0; k < workers; ++k) {
            work[k].first = ranges[k].first;
            work[k].last = ranges[k].last;
            // Each thread gets a reference to its own record. The captured references stay valid
            // because the threads are joined before this block ends.
            threads[k].Start("PanelStats", [this, &a, &target, &w = work[k], priority] {
                platform::SetCurrentThreadPriority(priority);
                CountGames(*database_, a, target, w);
            });
        }
        for (platform::Thread& t : threads) t.Join();
    }
    for (const WorkRecord& w : work) {
        for (int32_t i = 0; i < count; ++i) {
            s.gamesPlayed[i] += w.games[i];
            s.wins[i] += w.winsOf[i];
            s.draws[i] += w.drawsOf[i];
            s.losses[i] += w.lossesOf[i];
        }
        s.matchedGames += w.matched;
        s.totalWins += w.wins;
        s.totalDraws += w.draws;
        s.totalLosses += w.losses;
    }
    s.databaseGames = games;
    s.statsDone = 1;
}

int32_t CPanelStatistics::CountMatchingOpenings(const BoardCells& cells, int32_t side, int32_t square) {
    if (!openings_ || square < 0 || square > 63) return 0;
    return openings_->CountMatchingOpenings(&cells, side, square);
}
