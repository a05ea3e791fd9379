#pragma once
// CPlayLog: played games kept as learning data. Games are stored as compact
// records (result + GameRecord) in a block pool and replayed move by move by up
// to 32 worker threads, each on a board slot of its own.
//
// Records are added before the workers start and only read while they run;
// each worker touches only its own slot.
//
// The log holds games and nothing else. Reading databases into it lives beside
// it in game/learning/PlayLogDatabase.h (AddDatabaseFile, CountDatabaseGames),
// which hand the error code back to the caller; the learning dialog keeps its
// list of files with their paths and passwords. Counting a file's games never
// raises RecordCount: the workers index records by that count, so it always
// equals the records held.
#include <cstdint>
#include <memory>
#include <vector>

#include "shared/datafile/BlockPool.h"
#include "shared/engine/BoardTypes.h"
#include "shared/engine/ReversiBoard.h"

// One pool block: the result byte of the game (sign-extended, discs from black's
// view), one unused byte, the game record, three unused bytes.
#pragma pack(push, 1)
struct PlayLogRecord {
    int32_t result;
    uint8_t unused0;
    GameRecord game;
    uint8_t unused1[3];
};
#pragma pack(pop)
static_assert(sizeof(PlayLogRecord) == 72);
static_assert(offsetof(PlayLogRecord, game) == 5);

class CPlayLog {
public:
    static constexpr int kSlots = 32;
    static constexpr int32_t kRecordsPerChunk = 50000;
    static constexpr int32_t kMaxChunks = 200;

    CPlayLog();
    virtual ~CPlayLog();
    CPlayLog(const CPlayLog&) = delete;
    CPlayLog& operator=(const CPlayLog&) = delete;

    // Appends one game. False when the log is full or memory runs out; the
    // records already held stay usable.
    bool AddGame(int32_t result, const GameRecord& game);
    // Room for count more record pointers, so a batch of additions cannot fail
    // half-way for want of the array. False when memory runs out.
    bool Reserve(int32_t count);

    int32_t RecordCount() const { return static_cast<int32_t>(records_.size()); }
    const PlayLogRecord& Record(int32_t index) const { return *records_[static_cast<size_t>(index)]; }

    // Sets slot (0-31) to the start position of record index. Returns the move
    // index of that position (discs - 4, at least 0) and the record's result in
    // *result; -1 for a slot or index out of range.
    int StartReplay(int slot, int32_t index, int32_t* result);
    // Plays the slot's next move. Returns the new move index, or -1 at the end of
    // the game or at an illegal move.
    int ReplayNextMove(int slot);
    const CReversiBoard& Board(int slot) const { return slots_[slot].board; }
    // The colour that moves next on the slot (from the recorded colours).
    int SideToMove(int slot) const { return slots_[slot].sideToMove; }

    void ClearRecords();

private:
    struct Slot {
        CReversiBoard board;
        int sideToMove = COLOR_BLACK;
        int moveCount = 0;
        int next = 0;
        uint8_t moves[64] = {};
    };

    CBlockPool pool_;
    std::vector<PlayLogRecord*> records_;
    std::unique_ptr<Slot[]> slots_;
};

// The start cells, the first side to move and the move bytes (move n at place
// n - 1, bit 7 for black, 255 where none) of a game record. Move numbers above
// 60 are ignored.
void SplitGameRecord(const GameRecord& game, BoardCells& start, int& firstColour, uint8_t (&moves)[64]);
