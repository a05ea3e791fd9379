#pragma once
// Clean-up over many games: the entry order of the database, duplicate removal and
// the same-shape check that marks related openings in the remarks.
#include "game/database/GameDatabase.h"

#include <functional>
#include <string>
#include <vector>

// The entry order: date, black, white and remark texts (unsigned bytes), then the
// record bytes. <0, 0 or >0.
int CompareGameEntries(const CGameDatabase& db, const GameEntry& a, const GameEntry& b);
int CompareNormalizedRecords(const GameEntry& a, const GameEntry& b);
int CompareGameDates(const GameEntry& a, const GameEntry& b);
// Sorts the games into the entry order; the selection is cleared.
void SortGameEntries(CGameDatabase& db);

// Number of kinds of calculation information a game carries (0..4).
int CalcInfoScore(const GameEntry& e);

// Deletes games registered more than once and returns how many were deleted. In
// whole-entry mode games equal in every stored field are duplicates; otherwise
// games whose records are equal after turning them to F5. Every member of a run of
// duplicates is weighed against the run's survivor: the higher score stays; on a
// tie the earlier entry stays in whole-entry mode, and in record mode the older
// game with newerFirst (the newer is deleted), the newer without. The games end in
// entry order and the selection is cleared.
int32_t RemoveDuplicates(CGameDatabase& db, bool wholeEntry, bool newerFirst, DbProgress* progress,
                         const StopFlag* stop);
// The same on a database that other threads read while it runs: the duplicates are
// found under the read lock (readers go on), and only the deletion holds the write
// lock. The caller holds no lock.
int32_t RemoveDuplicatesShared(CGameDatabase& db, bool wholeEntry, bool newerFirst, DbProgress* progress,
                               const StopFlag* stop);

// 1 identical, 2 the same shape under one board symmetry, -1 different; squares
// holding move numbers from `moves` on are not compared.
int CompareShapes(int moves, const GameEntry& a, const GameEntry& b);

struct SameShapeOptions {
    int movesCompared = 40;
    int startNumber = 1;
    int minDigits = 3;
    std::u16string familyText = u"同系あり";
    std::u16string identicalText = u"一致対局";
    std::u16string symmetricText = u"対称対局";
    bool clearRemarks = false;
    bool numbering = false;
};

// Marks the remarks of the examined games (game numbers) by their relations.
// Returns the codes: -1 no relative, 4k identical to examined game k, 4k + 1
// symmetric to it, 4k + 2 the first game of a family. step(remarks, done), when
// given, hears each game before it is compared (remarks false) or re-marked
// (remarks true), so a status line can follow both passes. The progress counts
// games, not percent: the examined game's place, in each pass from 0 again.
std::vector<int32_t> CheckSameShapes(CGameDatabase& db, const std::vector<int32_t>& games,
                                     const SameShapeOptions& options, DbProgress* progress, const StopFlag* stop,
                                     const std::function<void(bool remarks, int32_t done)>& step = {});
// The same on a database that other threads read while it runs: the games are
// compared on copies with no lock held, and the remarks change under short write
// locks. The caller holds no lock.
std::vector<int32_t> CheckSameShapesShared(CGameDatabase& db, const std::vector<int32_t>& games,
                                           const SameShapeOptions& options, DbProgress* progress, const StopFlag* stop,
                                           const std::function<void(bool remarks, int32_t done)>& step = {});

// n written with at least `digits` digits, zero-padded.
std::string FormatZeroPadded(int n, int digits);
