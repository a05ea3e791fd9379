#pragma once
// Search drivers: what turns one request of CReversiEngine::Search into root
// searches (the driver functions themselves are CReversiEngine members), plus the
// progress output, the engine-wide driver options and the schedules the drivers
// follow, exposed so that they can be checked on their own.
#include <cstdint>
#include <vector>

#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"

// Engine-wide options of the drivers, set from the document's options.
struct SearchDriverOptions {
    int32_t firstMoveRule = 0;    // 0 random, 1 F5, 2 E6, 3 C4, any other D3
    int32_t fixedOpening = 0;     // nonzero: always the first matching named opening
    int32_t detailedProgress = 0; // principal lines and interim results while searching
};
void SetSearchDriverOptions(const SearchDriverOptions& options);
SearchDriverOptions GetSearchDriverOptions();

// Progress output of the drivers: a kind-0 line, then one line per candidate (kind 3
// with its own value, or with asBest kind 6 for the first and 9 for the others, all
// carrying the first value).
void ReportCandidates(CReversiEngine& engine, const CandidateList& list, int asBest);
// To the progress-record callback one kind-100 record per line, else to the
// progress-lines callback in one call, else nowhere.
void ReportProgress(CReversiEngine& engine, const ProgressLine* lines, int count);

// Completes the lines of the first count moves of a list to the end of the game with
// the solver (windows around each move's value, or win/draw/loss tests when target is
// SEARCHKIND_WLD). Used by the search master.
void SolveCandidateLines(CReversiEngine& engine, SearchSide own, SearchSide other, CandidateList& list, int count,
                         int target);
// The same for a solved result (exact or win/loss/draw) of CReversiEngine::Search on
// the engine's current position: what the search master does for its answers, for
// callers that search on an engine of their own. Other results stay as they are.
void CompleteSolvedLines(CReversiEngine& engine, SearchResult& result);
// line[index - base] = move, then out = line with 255 at index rootDepth.
void CopyLineWithMove(const CReversiEngine& engine, uint8_t* out, uint8_t* line, int base, int index, int move);

// ---- Schedules ----
// The first move of a game by the rule; for rule 0 `random` (0..32767) draws it.
int FirstMoveByRule(int rule, int random);
// Index of the named opening taken among k matches for a random 0..32767.
int PickOpeningIndex(int k, int random);
// The root ordering depth of the midgame drivers for a target depth D.
int BestMoveOrderingDepth(int D);
int MoveValuesOrderingDepth(int D);
// Raises iteration depth d before it runs (target D, e empties) and sets progress
// once the lines are to be sent; returns the depth to search.
int RaiseIterationDepth(int d, int D, int e, bool detailed, bool& progress);
// The iteration depths of a midgame driver for a requested depth and e empties.
std::vector<int> MidgameIterationDepths(int depth, int e, bool detailed);
// Percentiles of the iterations that search to the end of the game.
std::vector<int> SelectivityRamp(int target);
// x to a multiple of 1000, halves away from zero, clamped to +-32000.
int32_t SnapToThousand(int32_t x);

// Stages (percentiles) of the win/loss/draw and exact drivers. selectivity is the
// request's settings [3]; -1 selects the standard sets.
std::vector<int> ValuesSelectiveStages(int selectivity);
std::vector<int> ValuesFinalStages(int selectivity);
std::vector<int> MoveValueWldStages(int selectivity);
std::vector<int> MoveValueExactStages(int selectivity, int empties);

// ---- Evaluation data for workers ----
// The time stamp that identifies a profile's evaluation data (its header's
// modification time) into out; 0, or -1 for a profile index out of range.
int GetProfileEvalId(int profileIndex, int32_t* out);
// The whole file of a profile slot (the one it was loaded from at start-up) in a new
// malloc block that the caller frees; returns its size, or 0 (no block) when the
// slot has no file or it cannot be read or is empty.
int32_t ReadModuleFile(int profileIndex, uint8_t** out);
