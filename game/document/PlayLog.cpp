/*
 * Turns finished games into replayable records. LoadTemporary reads a database file into a
 * short-lived CGameDatabase, from which games are either copied into pool blocks through AddGame
 * or merely counted. StartReplay then unpacks one record into a slot's board and move list, and
 * ReplayNextMove steps that slot forward. The records and the error code are shared by the whole
 * log, whereas replay state is kept per slot, so StartReplay must come before ReplayNextMove on
 * the same slot.
 */
#include "game/document/PlayLog.h"

#include <cstring>
#include <new>

#include "game/database/GameDatabase.h"

CPlayLog::CPlayLog() : slots_(new Slot[kSlots]) {
    // A log may be made while searches run (the learning window makes one at any
    // time): the tables are built once and never written again under them.
    CReversiBoard::EnsureTables();
    pool_.Init(sizeof(PlayLogRecord), kRecordsPerChunk, kMaxChunks);
}

CPlayLog::~CPlayLog() { ClearRecords(); }

bool CPlayLog::Reserve(int32_t count) {
    try {
        records_.reserve(records_.size() + static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPlayLog::AddGame(int32_t result, const GameRecord& game) {
    // The pointer array gets its room before a block is taken, so push_back below needs no memory
    // and cannot fail with a block already in hand.
    if (!Reserve(1)) return false;
    auto* r = static_cast<PlayLogRecord*>(pool_.Alloc());
    if (!r) return false;
    std::memset(r, 0, sizeof *r);
    r->result = result;
    r->game = game;
    records_.push_back(r);
    return true;
}

// The pointers go before the blocks they point to; references obtained from Record end here.
void CPlayLog::ClearRecords() {
    counted_ = 0;
    records_.clear();
    records_.shrink_to_fit();
    pool_.FreeAll();
}

std::unique_ptr<CGameDatabase> CPlayLog::LoadTemporary(const char16_t* path, const char16_t* password,
                                                       const char16_t* conditions) {
    constexpr size_t kMaxPath = 259;
    // A null path is remembered as an empty one. The cut to 259 applies to the remembered copy,
    // while Load receives the path as given.
    databasePath_ = std::u16string(path ? path : u"").substr(0, kMaxPath);
    conditionsPath_ = std::u16string(conditions ? conditions : u"").substr(0, kMaxPath);
    // The database is large (its pools and indexes), so it lives on the heap.
    std::unique_ptr<CGameDatabase> db;
    try {
        db = std::make_unique<CGameDatabase>();
    } catch (const std::bad_alloc&) {
        error_ = -1;
        return nullptr;
    }
    if (conditions && *conditions) db->LoadConditions(conditions);
    if (!db->Load(path, password, nullptr, 0, 100, nullptr, 1)) {
        // The code is copied out now because the temporary database dies on return.
        error_ = db->LoadError;
        return nullptr;
    }
    return db;
}

bool CPlayLog::AddDatabaseGames(const CGameDatabase& database) {
    const int32_t games = database.GameCount();
    // Reserves for unfinished games too, an upper bound that spares a counting pass. AddGame can
    // still fail when the pool is full.
    if (!Reserve(games)) return false;
    for (int32_t n = 0; n < games; ++n) {
        const GameEntry* e = database.Game(n);
        if (!e || !(e->Flags & GAMEFLAG_GAME_OVER)) continue;
        if (!AddGame(e->Result, e->Record)) return false;
    }
    return true;
}

bool CPlayLog::AddDatabaseFile(const char16_t* path, const char16_t* password, const char16_t* conditions) {
    const auto db = LoadTemporary(path, password, conditions);
    if (!db) return false;
    if (!AddDatabaseGames(*db)) {
        // AddDatabaseGames reports failure without touching error_, so the code is set here.
        error_ = -1;
        return false;
    }
    return true;
}

bool CPlayLog::LoadDatabase(const char16_t* path, const char16_t* password, const char16_t* conditions,
                            int32_t* count) {
    const auto db = LoadTemporary(path, password, conditions);
    if (!db) {
        if (count) *count = RecordCount();
        return false;
    }
    int32_t n = 0;
    for (int32_t i = 0; i < db->GameCount(); ++i)
        if (const GameEntry* e = db->Game(i); e && (e->Flags & GAMEFLAG_GAME_OVER)) ++n;
    // Counts add up over calls. With 10 records held and 5 games counted, RecordCount gives 15 but
    // StartReplay refuses index 10.
    counted_ += n;
    if (count) *count = n;
    return true;
}

void SplitGameRecord(const GameRecord& game, BoardCells& start, int& firstColour, uint8_t (&moves)[64]) {
    std::memset(moves, kMoveListEnd, sizeof moves);
    std::memset(start.cell, 0, sizeof start.cell);
    firstColour = COLOR_BLACK;
    for (int sq = 0; sq < 64; ++sq) {
        const uint8_t v = game[sq];
        if (v == kRecordNeverPlayed) continue;
        // Zero low six bits mark a start disc: bit 7 set is black, clear is white, and bit 6 on
        // such a disc gives white the first move. So 0xC0 is a black disc with white to begin.
        if ((v & 0x3F) == 0) {
            start[sq] = (v & 0x80) ? COLOR_BLACK : COLOR_WHITE;
            if (v & 0x40) firstColour = COLOR_WHITE;
            continue;
        }
        const int n = v & 0x7F;
        // For example, 0x85 on square 19 is black's move 5, so moves[4] becomes 0x93. If two
        // squares carry the same number, the later square wins.
        if (n >= 1 && n <= kMaxMoves) moves[n - 1] = static_cast<uint8_t>(sq | (v & 0x80));
    }
}

int CPlayLog::StartReplay(int slot, int32_t index, int32_t* result) {
    if (slot < 0 || slot >= kSlots || index < 0 || index >= HeldRecords()) return -1;
    const PlayLogRecord& r = *records_[static_cast<size_t>(index)];
    Slot& s = slots_[slot];
    BoardCells start;
    SplitGameRecord(r.game, start, s.sideToMove, s.moves);
    s.board.SetCells(start);
    int black = 0, white = 0;
    s.board.GetDiscCounts(&black, &white);
    // A start position of 4 discs gives index 0, one of 10 discs gives 6.
    s.moveCount = black + white - 4 > 0 ? black + white - 4 : 0;
    s.next = 0;
    if (result) *result = r.result;
    return s.moveCount;
}

int CPlayLog::ReplayNextMove(int slot) {
    if (slot < 0 || slot >= kSlots) return -1;
    Slot& s = slots_[slot];
    if (s.next >= kMaxMoves || s.moves[s.next] == kMoveListEnd) return -1;
    // A refused move leaves next and moveCount as they were.
    if (!s.board.DoMove(s.moves[s.next] & 0x7F, s.sideToMove)) return -1;
    ++s.next;
    ++s.moveCount;
    // The recorded colour of the following move decides who moves, so passes
    // replay as they were played.
    if (s.next < kMaxMoves && s.moves[s.next] != kMoveListEnd)
        s.sideToMove = (s.moves[s.next] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
    return s.moveCount;
}
