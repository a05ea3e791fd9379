#pragma once
// CPlayLog: played games kept as learning data. Games are stored as compact
// records (result + GameRecord) in a block pool and replayed move by move by up
// to 32 worker threads, each on a board slot of its own.
//
// Records are added before the workers start and only read while they run;
// each worker touches only its own slot.
//
// Databases are read into the log by AddDatabaseFile, or only counted by
// LoadDatabase; either remembers the last file's paths and, on failure, its
// error code. Counted games raise RecordCount without a record behind them, so
// StartReplay refuses any index past the records held: a log that has counted is
// never read past what it holds.
#include <cstdint>
#include <memory>
#include <string>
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

class CGameDatabase;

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

    // Appends the finished games of a database (game-over flag set) in list order.
    // False when the log is full or memory runs out; what was appended before
    // stays usable.
    bool AddDatabaseGames(const CGameDatabase& database);
    // Loads a database file (with its conditions file when one is given, and the
    // password of a protected file) into a temporary database and appends its
    // finished games. On failure Error() holds
    // the database's error code (-2 wrong password, -1 unreadable or out of memory).
    bool AddDatabaseFile(const char16_t* path, const char16_t* password, const char16_t* conditions);
    // Loads a database file the same way and counts its finished games without
    // keeping them: the count is added to RecordCount and given in *count. On
    // failure Error() holds the error code and *count gets RecordCount.
    bool LoadDatabase(const char16_t* path, const char16_t* password, const char16_t* conditions, int32_t* count);

    // The last database file given to AddDatabaseFile or LoadDatabase, and its
    // conditions file (empty when none was given).
    const std::u16string& DatabasePath() const { return databasePath_; }
    const std::u16string& ConditionsPath() const { return conditionsPath_; }
    // The error code of the last database whose loading failed (0 while none has).
    int32_t Error() const { return error_; }

    // The records held plus the games counted by LoadDatabase.
    int32_t RecordCount() const { return static_cast<int32_t>(records_.size()) + counted_; }
    int32_t HeldRecords() const { return static_cast<int32_t>(records_.size()); }
    const PlayLogRecord& Record(int32_t index) const { return *records_[static_cast<size_t>(index)]; }

    // Sets slot (0-31) to the start position of record index. Returns the move
    // index of that position (discs - 4, at least 0) and the record's result in
    // *result; -1 for a slot out of range or an index past the records held.
    int StartReplay(int slot, int32_t index, int32_t* result);
    // Plays the slot's next move. Returns the new move index, or -1 at the end of
    // the game or at an illegal move.
    int ReplayNextMove(int slot);
    const CReversiBoard& Board(int slot) const { return slots_[slot].board; }
    // The colour that moves next on the slot (from the recorded colours).
    int SideToMove(int slot) const { return slots_[slot].sideToMove; }

    // Drops every record and every counted game.
    void ClearRecords();

private:
    struct Slot {
        CReversiBoard board;
        int sideToMove = COLOR_BLACK;
        int moveCount = 0;
        int next = 0;
        uint8_t moves[64] = {};
    };

    std::unique_ptr<CGameDatabase> LoadTemporary(const char16_t* path, const char16_t* password,
                                                 const char16_t* conditions);

    // Paths as the loader was given them, at most 259 characters each.
    std::u16string databasePath_;
    std::u16string conditionsPath_;
    int32_t error_ = 0;
    int32_t counted_ = 0;
    CBlockPool pool_;
    std::vector<PlayLogRecord*> records_;
    std::unique_ptr<Slot[]> slots_;
};

// The start cells, the first side to move and the move bytes (move n at place
// n - 1, bit 7 for black, 255 where none) of a game record. Move numbers above
// 60 are ignored.
void SplitGameRecord(const GameRecord& game, BoardCells& start, int& firstColour, uint8_t (&moves)[64]);
