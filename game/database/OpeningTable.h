#pragma once
// The named openings: a list of named move sequences from the standard start, the
// recognition of the opening a game follows (by position, under the four
// symmetries of the start), the openings file and its text form, and the engine's
// openings service.
//
// One process-wide table (Openings()). The engine's search threads read it while
// the openings dialog may edit it, so every member takes the table's
// reader-writer lock itself.
#include "game/database/RecordReplay.h"
#include "shared/engine/BoardTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

constexpr int32_t kOpeningCapacity = 10000;
constexpr int32_t kOpeningAddLimit = 9999;
constexpr size_t kOpeningNameUnits = 64; // 63 characters and the terminator

#pragma pack(push, 1)
struct OpeningFileHeader {
    char Magic[16];
    char Name[64];
    char Author[64];
    int32_t EditAllowed;
    int32_t Count;
    int32_t Time;
};
struct OpeningFileRecord {
    char Name[64];
    uint8_t Moves[64];
};
#pragma pack(pop)
static_assert(sizeof(OpeningFileHeader) == 156 && offsetof(OpeningFileHeader, EditAllowed) == 144);
static_assert(sizeof(OpeningFileRecord) == 128);

class COpeningTable {
public:
    COpeningTable();

    void ClearOpenings();
    int32_t GetOpeningCount() const;
    // out: 64 UTF-16 units, terminated.
    void GetOpeningName(int32_t index, char16_t* out) const;
    std::u16string OpeningName(int32_t index) const;
    // out: 64 bytes, squares only, 255 after the last. Returns the number of moves.
    int32_t GetOpeningSquares(int32_t index, uint8_t* out) const;
    MoveList OpeningMoves(int32_t index) const;
    int32_t OpeningNameExists(std::u16string_view name) const;
    // 0 added; -1 the name exists, -2 the moves exist, -3 both, -4 the table is full.
    int32_t AddOpening(const MoveList& moves, std::u16string_view name);
    int32_t RenameOpeningByMoves(const MoveList& moves, std::u16string_view name);
    int32_t DeleteOpeningByName(std::u16string_view name);

    // Edits by index (the openings dialog). An index outside the table does nothing.
    // Appends an entry without moves; -1 when the name exists, -4 when the table is full.
    int32_t AppendOpening(std::u16string_view name);
    // The first entry other than skip whose moves equal moves (colours included), or -1.
    int32_t FindOpeningByMoves(const MoveList& moves, int32_t skip) const;
    void SetOpeningName(int32_t index, std::u16string_view name);
    void SetOpeningMoves(int32_t index, const MoveList& moves);
    void DeleteOpening(int32_t index);
    // Takes the entry at from out and puts it back at to (the others keep their order).
    void MoveOpening(int32_t from, int32_t to);
    void SwapOpenings(int32_t a, int32_t b);
    // order[k] is the index of the entry that becomes entry k (a permutation).
    void ReorderOpenings(const std::vector<int32_t>& order);
    // Removes every entry whose moves equal an earlier entry's; returns how many.
    int32_t RemoveDuplicateOpenings();

    // moves null: the entry count. Otherwise every entry longer than the game whose
    // position after as many moves equals the game's under a symmetry gives its
    // index and its next square (turned into the game's orientation).
    int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) const;
    int32_t CountMatchingOpenings(const BoardCells* position, int32_t colour, int32_t square) const;
    int32_t FindOpening(const BoardCells* start, const uint8_t* moves, int32_t* moveCount, int32_t* matchedLength,
                        int32_t* openingLength, int32_t* base) const;
    std::u16string FindOpeningName(const BoardCells* start, const uint8_t* moves, int32_t* moveCount,
                                   int32_t* matchedLength, int32_t* openingLength, int32_t* base) const;

    int32_t SaveOpenings(const char16_t* path, const char16_t* password, int32_t editAllowed) const;
    // 0 loaded; -1 unreadable, foreign, cut short, a name cannot be made unique or the
    // table is full; -2 password; -3 edit-prohibited data cannot be appended. An entry
    // that is not a legal game from the start is dropped.
    int32_t LoadOpenings(const char16_t* path, const char16_t* password, int32_t append);
    int32_t LoadOpeningsOrClear(const char16_t* path);
    int32_t ExportOpeningsText(const char16_t* path) const;
    int32_t ImportOpeningsText(const char16_t* path);

    std::u16string NameAndVersion() const;
    std::u16string Author() const;
    void SetInformation(std::u16string_view nameAndVersion, std::u16string_view author, int32_t time);
    int32_t EditAllowed() const;
    int32_t Time() const;

    // The whole table, to be put back as it was: the openings dialog's Cancel when
    // the file it would read back is missing or cannot be read.
    struct Contents;
    Contents TakeContents() const;
    void PutContents(const Contents& contents);

private:
    struct Entry {
        std::u16string name;
        MoveList moves{};
        int32_t length = 0;
        std::vector<recordreplay::Discs> positions; // after 0..length moves
    };
    static Entry MakeEntry(std::u16string_view name, const MoveList& moves);
    int32_t FindNameLocked(std::u16string_view name) const;
    bool UniqueNameLocked(std::u16string& name) const;

    // Entries by depth, contiguous for the recognition scans: at depth m every entry
    // of at least m moves with its position after m moves, in table order. Rebuilt
    // on the first query after a change (changes take the lock exclusively).
    struct DepthItem {
        int32_t entry;
        int32_t length;
        recordreplay::Discs position;
    };
    const std::vector<std::vector<DepthItem>>& ByDepth() const;
    void Changed() { m_depthDirty.store(true, std::memory_order_release); }

    mutable std::shared_mutex m_lock;
    mutable std::mutex m_depthMutex;
    mutable std::atomic<bool> m_depthDirty{true};
    mutable std::vector<std::vector<DepthItem>> m_byDepth;
    std::u16string m_nameAndVersion;
    std::u16string m_author;
    int32_t m_editAllowed = 1;
    int32_t m_time = 0;
    std::vector<Entry> m_entries;
};

struct COpeningTable::Contents {
    std::vector<std::pair<std::u16string, MoveList>> entries;
    std::u16string nameAndVersion, author;
    int32_t editAllowed = 1;
    int32_t time = 0;
};

// The process-wide table.
COpeningTable& Openings();

// Whether the coloured moves are a legal game from the standard start (passes
// allowed, colours as played).
bool IsLegalOpeningLine(const MoveList& moves);
// A move text of a named opening ("F5D6", "f5 d6 c3", "F5-D6"): ParseMoveList, and
// a letter that no digit follows is refused too. The number of moves, or -1.
int ParseOpeningMoveText(std::u16string_view text, uint8_t* out);
