#pragma once
// CGameDatabase: a collection of reversi games with shared player and remark name
// tables, its file, its search conditions and selection, and the foreign formats
// (GAM, GGF, WTHOR) it imports and exports.
//
// Locking: the database window's jobs change the games while the board panel's
// thread looks positions up. Writers hold LockForWriting() around a change;
// readers on other threads hold LockForReading() around their scan (or use
// CountGamesThroughPosition, which takes it). The members themselves take no lock,
// so one owner thread may call them freely.
#include "shared/datafile/BlockPool.h"
#include "shared/engine/BoardTypes.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

constexpr uint8_t GAMEFLAG_MOVE_COUNT_MASK = 0x3F;
constexpr uint8_t GAMEFLAG_NONSTANDARD_START = 0x40;
constexpr uint8_t GAMEFLAG_GAME_OVER = 0x80;
constexpr uint8_t CALCFLAG_DEPTH_MASK = 0x3F;
constexpr uint8_t CALCFLAG_COMPLETED = 0x40;
constexpr uint8_t CALCFLAG_GRADED = 0x80;

constexpr int32_t kNameTextSize = 32;
constexpr int32_t kGameChunk = 65536;
constexpr int32_t kMaxGameChunks = 1526;
constexpr int32_t kMaxNameChunks = 3052;
// The selection list numbers at most 512 pages of 65536 games; every count read
// from a file is held below it so that nothing can outgrow the list.
constexpr int32_t kMaxSelectableGames = 512 * 65536 - 1;
constexpr int32_t kMaxFileCount = 100000000;

#pragma pack(push, 1)
struct GameEntry {
    int32_t Date;
    uint32_t BlackPlayer; // handle in memory, player-table index in a file
    uint32_t WhitePlayer;
    uint32_t Remark; // handle in memory, remark-table index in a file
    int8_t Result;
    uint8_t Flags;
    uint8_t GradeInfo;
    uint8_t GradeExactEmpties;
    uint8_t ExactEndEmpties;
    uint8_t Grades;
    uint8_t BestValueEmpties;
    int8_t BestValue;
    GameRecord Record;
};
struct NameEntry {
    char Text[kNameTextSize]; // CP932, zero-padded; kept at most 31 bytes here
    int32_t RefCount;
    int32_t Index;
};
struct SearchConditions {
    int32_t LatinFont;
    int32_t NormalizeRecords;
    int32_t RegistrationOrder;
    int32_t UpdateExisting;
    int32_t UseDate;
    int32_t UseBlackPlayer;
    int32_t UseWhitePlayer;
    int32_t UseGameState;
    int32_t UseScore;
    int32_t UseBestValue;
    int32_t UseGrade;
    int32_t UseRemark;
    int32_t CombineAnd;
    int32_t NegateAll;
    int32_t LookaheadDepth;
    int32_t ExactEmpties;
    int32_t MaxListed;
    int32_t DateFrom;
    int32_t DateTo;
    int32_t DatePeriod;
    int32_t ScoreMin;
    int32_t ScoreMax;
    int32_t BestValueMin;
    int32_t BestValueMax;
    int32_t AllowStandardStart;
    int32_t AllowSpecialStart;
    int32_t AllowGameOver;
    int32_t AllowUnfinished;
    int32_t AllowCompleted;
    int32_t AllowNotCompleted;
    int32_t AllowReplaced;
    int32_t AllowNotReplaced;
    int32_t UsePosition;
    int32_t AllowOverallGrade[4];
    int32_t AllowBlackGrade[4];
    int32_t AllowWhiteGrade[4];
    int32_t BlackPlayerFilterCount;
    int32_t WhitePlayerFilterCount;
    int32_t RemarkFilterCount;
};
struct GameBaseHeader {
    char Magic[16];
    char Title[64];
    char Author[64];
    int32_t EditAllowed;
    int32_t PlayerCount;
    int32_t RemarkCount;
    int32_t GameCount;
    int32_t InfoTime;
};
#pragma pack(pop)
static_assert(sizeof(GameEntry) == 88);
static_assert(offsetof(GameEntry, Result) == 16 && offsetof(GameEntry, BestValue) == 23);
static_assert(offsetof(GameEntry, Record) == 24);
static_assert(sizeof(NameEntry) == 40 && offsetof(NameEntry, RefCount) == 32);
static_assert(sizeof(SearchConditions) == 192);
static_assert(offsetof(SearchConditions, UsePosition) == 128);
static_assert(offsetof(SearchConditions, AllowWhiteGrade) == 164);
static_assert(offsetof(SearchConditions, BlackPlayerFilterCount) == 180);
static_assert(sizeof(GameBaseHeader) == 164 && offsetof(GameBaseHeader, InfoTime) == 160);

// Stored records are the in-memory structs byte for byte: the host is little-endian.
static_assert(std::endian::native == std::endian::little);

// Where a long operation reports its position (0..100 of the bar); a position is
// passed on only when it changes.
class DbProgress {
public:
    explicit DbProgress(std::function<void(int32_t)> sink = {}) : m_sink(std::move(sink)) {}
    void Send(int32_t pos) {
        if (pos != m_last) {
            m_last = pos;
            if (m_sink) m_sink(pos);
        }
    }
    int32_t Last() const { return m_last; }

private:
    std::function<void(int32_t)> m_sink;
    int32_t m_last = -1;
};
using StopFlag = std::atomic<int32_t>;

class CDataFile;
enum class DataFileForm : int;
struct GgfGameList;

class CGameDatabase {
public:
    CGameDatabase();
    ~CGameDatabase();
    CGameDatabase(const CGameDatabase&) = delete;
    CGameDatabase& operator=(const CGameDatabase&) = delete;

    std::unique_lock<std::shared_mutex> LockForWriting() { return std::unique_lock(m_lock); }
    std::shared_lock<std::shared_mutex> LockForReading() const { return std::shared_lock(m_lock); }
    // Does not wait: owns_lock() is false while a writer holds the lock.
    std::shared_lock<std::shared_mutex> TryLockForReading() const { return std::shared_lock(m_lock, std::try_to_lock); }

    // ---- store ----
    int32_t EnsureCapacity(int32_t games, int32_t players, int32_t remarks);
    // moves: squares 0..63 with bit 7 for black, ended by 255; discs negative while
    // the game is not over. Refuses a square above 63 and more than 60 moves.
    int32_t AddGame(int32_t date, const char* black, const char* white, const BoardCells* start, uint8_t firstMover,
                    const MoveList& moves, int32_t blackDiscs, int32_t whiteDiscs, uint8_t moveCount,
                    const char* remark);
    // A copy of a stored game (date, results, calculation information and record)
    // under the given names; the entry's own name handles are not used.
    int32_t AppendEntry(const GameEntry& entry, const char* black, const char* white, const char* remark);
    // Replays the moves for their colours and disc counts; an illegal list adds nothing.
    int32_t AddGameFromMoves(int32_t date, const char* black, const char* white, const BoardCells* start,
                             uint8_t firstMover, const MoveList& moves, const char* remark);
    // list: game numbers ended by a negative value; null deletes everything.
    void DeleteGames(const int32_t* list, int32_t keepSelection);
    PoolHandle AddName(int32_t kind, const char* text);
    PoolHandle FindName(int32_t kind, const char* text) const;
    PoolHandle FindOrAddName(int32_t kind, const char* text);
    void ReleaseName(int32_t kind, PoolHandle handle);
    void RemoveFromFilters(int32_t kind, PoolHandle handle);
    // Sets the three name handles of a game; false (and no reference kept) when a
    // name table is full.
    bool AssignNames(GameEntry& e, const char* black, const char* white, const char* remark);
    void CompactIndexes();

    GameEntry* Game(int32_t n) const;
    GameEntry* GameByHandle(PoolHandle h) const { return static_cast<GameEntry*>(m_gamePool.HandleToPointer(h)); }
    NameEntry* Name(PoolHandle h) const { return static_cast<NameEntry*>(m_namePool.HandleToPointer(h)); }
    // The name's text (never longer than 31 bytes); "" for no entry.
    std::string NameText(PoolHandle h) const;
    PoolHandle PlayerAt(int32_t i) const { return m_playerIndex[i]; }
    PoolHandle RemarkAt(int32_t i) const { return m_remarkIndex[i]; }
    std::vector<PoolHandle>& GameIndex() { return m_gameIndex; }
    const std::vector<PoolHandle>& GameIndex() const { return m_gameIndex; }
    std::vector<PoolHandle>& Filter(int32_t which); // 0 black, 1 white, 2 remark

    int32_t GameCount() const { return static_cast<int32_t>(m_gameIndex.size()); }
    int32_t PlayerCount() const { return static_cast<int32_t>(m_playerIndex.size()); }
    int32_t RemarkCount() const { return static_cast<int32_t>(m_remarkIndex.size()); }
    int32_t SelectedCount() const { return static_cast<int32_t>(m_selection.size()); }
    int32_t Selected(int32_t i) const { return m_selection[i]; }
    const std::vector<int32_t>& Selection() const { return m_selection; }
    std::vector<int32_t>& SelectionList() { return m_selection; }

    // Record functions (no member used).
    static int32_t NormalizeMoveList(const BoardCells* start, const MoveList& source, MoveList& dest,
                                     uint8_t* firstMover, uint8_t* blackDiscs, uint8_t* whiteDiscs, uint8_t* moveCount);
    static int32_t MakeGameRecord(const BoardCells* start, uint8_t firstMover, const MoveList& moves, GameRecord& out);
    static int32_t GameRecordToCells(const GameRecord& record, BoardCells* start, uint8_t* firstMover, MoveList& moves);
    static int32_t IsStandardStart(const BoardCells* cells);
    static int32_t DiscDifference(int32_t black, int32_t white);
    static void ClearCalcInfo(GameEntry& e);
    static std::u16string GetFileNamePart(std::u16string_view path);

    // ---- file ----
    int32_t Save(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start, int32_t span,
                 const StopFlag* stop);
    int32_t Load(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start, int32_t span,
                 const StopFlag* stop, int32_t allowEditProhibited);
    int32_t MergeFile(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start,
                      const StopFlag* stop);
    int32_t LoadFile(const char16_t* path, const char16_t* password);
    int32_t ReadNextGame(GameEntry& out);
    void CloseReading();
    int32_t PeekGameCount(const char16_t* path, const char16_t* password);
    // Streams the selected games (all when every game is selected) into a new
    // database file; the database itself is not changed. editAllowed is the
    // permission the file carries (-1: the database's own).
    int32_t ExportSelectedGames(const char16_t* path, const char16_t* password, DbProgress* progress,
                                const StopFlag* stop, int32_t editAllowed = -1);

    // ---- conditions and selection ----
    void ResetConditions();
    int32_t SaveConditions(const char16_t* path) const;
    int32_t LoadConditions(const char16_t* path);
    int32_t MatchConditions(int32_t n) const;
    // The games the conditions admit, in the selection's order, without touching
    // the selection: a reader works it out under the read lock.
    std::vector<int32_t> MatchingGames() const;
    void RebuildSelection();
    void KeepSelectedGames();
    // Target position, its empty count E and probe squares as PrepareTarget gives them.
    int32_t FindGamesByPosition(int32_t n, const BoardCells& target, int32_t empties, const uint8_t* probes,
                                int32_t probeCount, GameRecord* recordOut, int32_t* moveNumberOut) const;
    struct PositionTarget {
        BoardCells cells{};
        int32_t empties = 0;
        uint8_t probes[64] = {};
        int32_t probeCount = 0;
    };
    static bool PrepareTarget(const GameRecord& record, PositionTarget& out);
    static void PrepareTargetFromCells(const BoardCells& cells, PositionTarget& out);
    // For the board panel's own thread: takes the read lock and visits every game
    // that passes through the position (in the position's orientation).
    int32_t CountGamesThroughPosition(
        const BoardCells& target,
        const std::function<void(int32_t game, const GameRecord&, int32_t moveNumber)>& visit) const;

    // ---- foreign formats ----
    int32_t ImportGamFile(const char16_t* path, DbProgress* progress, int32_t start, const StopFlag* stop);
    PoolHandle ParseGamLine(const char* line, size_t length, const char* remark);
    PoolHandle ParseGamBoardLine(const char* line, size_t length, const char* remark);
    int32_t ImportGgfFile(const char16_t* path, DbProgress* progress, int32_t start, const StopFlag* stop);
    int32_t ExportSelectedGgf(const char16_t* path, DbProgress* progress, const StopFlag* stop);
    // Games in registration order: the first n (all for n < 0).
    GgfGameList* MakeGgfGames(int32_t n) const;
    int32_t AddWthorGames(const char16_t* tournamentsPath, const char16_t* playersPath, const char16_t* gamesPath,
                          DbProgress* progress, int32_t base, const StopFlag* stop, uint8_t depth);
    // On refusal errorText (when given) says why; all three outputs are then removed.
    int32_t WriteWthorFiles(const char16_t* tournamentsPath, const char16_t* playersPath, const char16_t* gamesPath,
                            DbProgress* progress, const StopFlag* stop, std::string* errorText = nullptr);
    // The clock whose local date the WTHOR writer stamps into the headers (null:
    // the system clock); tests fix it.
    static void SetWthorClock(time_t (*now)());

    // ---- information ----
    int32_t CompressionMode = -1;
    std::u16string HeaderMagic;
    std::u16string Title;
    std::u16string Author;
    int32_t EditAllowed = 1;
    int32_t HeaderPlayerCount = 0;
    int32_t HeaderRemarkCount = 0;
    int32_t HeaderGameCount = 0;
    int32_t InfoTime = 0;
    std::u16string ConditionsPath;
    std::u16string MainPath;
    int32_t Modified = 0;
    int32_t MergeError = -1;
    int32_t LoadError = -1;
    const GameRecord* PositionRecord = nullptr;
    SearchConditions Conditions{};

private:
    using NameLookup = std::unordered_map<std::string, std::vector<PoolHandle>>;
    struct NameTable {
        std::vector<PoolHandle>* index;
        NameLookup* lookup;
    };
    NameTable Table(int32_t kind);
    // Takes the entry h of text out of its table's lookup.
    void ForgetName(NameTable t, const NameEntry& e, PoolHandle h);
    // Takes a block for a parsed GAM game and its names (columns 13 and 39).
    PoolHandle StoreGamGame(GameEntry& e, const char* line, const char* remark);
    // Opens a database file and reads its header: 0 read, -1 not a database file,
    // -2 password refused, -4 cannot be opened.
    static int32_t OpenDatabaseFile(CDataFile& file, const char16_t* path, const char16_t* password,
                                    GameBaseHeader& header);
    bool StoredNamesValid(int32_t black, int32_t white, int32_t remark, size_t players, size_t remarks) const;
    const std::vector<PoolHandle>& TableIndex(int32_t kind) const { return kind == 0 ? m_playerIndex : m_remarkIndex; }
    void ResetAll();
    void ApplyFailedConditions();
    bool SelectedMask(std::vector<uint8_t>& mask) const;
    bool MatchesForExport(int32_t n, const PositionTarget* target) const;
    // Writes games (null: all) as a database file of the given form with compact
    // name tables, carrying the edit permission given.
    int32_t WriteDatabaseFile(const char16_t* path, const char16_t* password, DataFileForm form,
                              const std::vector<int32_t>* games, DbProgress* progress, int32_t start, int32_t span,
                              const StopFlag* stop, int32_t editAllowed);
    int32_t ReadTablesForLoad(CDataFile& file, const GameBaseHeader& h, DbProgress* progress, int32_t start,
                              int32_t span, const StopFlag* stop, bool& stopped);

    mutable std::shared_mutex m_lock;
    mutable CBlockPool m_gamePool;
    mutable CBlockPool m_namePool;
    std::vector<PoolHandle> m_gameIndex; // game number -> handle
    std::vector<PoolHandle> m_playerIndex;
    std::vector<PoolHandle> m_remarkIndex;
    // Not stored: text -> the entries of that text, so that adding a name is not a
    // scan of its table. A file may hold one text twice; the entry found is the
    // one a scan of the table meets first, the lowest position.
    NameLookup m_playerLookup;
    NameLookup m_remarkLookup;
    std::vector<PoolHandle> m_blackFilter;
    std::vector<PoolHandle> m_whiteFilter;
    std::vector<PoolHandle> m_remarkFilter;
    std::vector<int32_t> m_selection;
    CDataFile* m_reader = nullptr;
};

// True for the first byte of a CP932 double-byte character.
bool IsAnsiLeadByte(uint8_t b);
// Cuts CP932 text to at most maxBytes bytes without splitting a double-byte character.
std::string CutAnsi(const char* text, size_t maxBytes);
// Bounded length of a name field.
size_t NameLength(const char* text, size_t field);
