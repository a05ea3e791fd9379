#pragma once
// Record loading: the moves of a record are checked one by one, then replayed
// position by position while the engine analyses each (job 5), so the record
// arrives with its candidates; a stop keeps the positions analysed so far. The
// rebuild does the same at once, for the callers that need the record before
// they go on (a network game taken over, an opening training's line).
#include <cstdint>
#include <vector>

#include "game/gameplay/DriverContext.h"

namespace gameplay {

class RecordLoader final {
public:
    explicit RecordLoader(DriverContext& ctx) : ctx_(ctx) {}
    RecordLoader(const RecordLoader&) = delete;
    RecordLoader& operator=(const RecordLoader&) = delete;

    // Starts the load; the result is the number of the given moves that are loaded.
    // With append the moves follow the game's current move (cells and side unused).
    int LoadRecord(const BoardCells* cells, int side, const uint8_t* moves, int count, bool append = false);
    // An engine answer of the load (null: the load starts).
    void OnRecordLoadStep(const SearchResult* r);
    void FinishRecordLoad(bool stopped);
    // The whole record set up and analysed at once (see GameDriver).
    void RebuildRecordAnalysis(const BoardCells* cells, int side, const uint8_t* moves, int count);

private:
    // A stopped load: the game and its records end at the last analysed position.
    void KeepAnalysedPositions();
    void PostRecordLoadRequest();
    // The candidate-value request of the game's current position, with the
    // analysis depths of the options.
    EngineRequest PositionRequest() const;

    DriverContext& ctx_;
    std::vector<uint8_t> loadMoves_;
    int loadIndex_ = 0;
};

} // namespace gameplay
