#include "game/document/PlayLog.h"

#include <cstring>
#include <new>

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
    if (!Reserve(1)) return false;
    auto* r = static_cast<PlayLogRecord*>(pool_.Alloc());
    if (!r) return false;
    std::memset(r, 0, sizeof *r);
    r->result = result;
    r->game = game;
    records_.push_back(r);
    return true;
}

void CPlayLog::ClearRecords() {
    records_.clear();
    records_.shrink_to_fit();
    pool_.FreeAll();
}

void SplitGameRecord(const GameRecord& game, BoardCells& start, int& firstColour, uint8_t (&moves)[64]) {
    std::memset(moves, kMoveListEnd, sizeof moves);
    std::memset(start.cell, 0, sizeof start.cell);
    firstColour = COLOR_BLACK;
    for (int sq = 0; sq < 64; ++sq) {
        const uint8_t v = game[sq];
        if (v == kRecordNeverPlayed) continue;
        if ((v & 0x3F) == 0) {
            start[sq] = (v & 0x80) ? COLOR_BLACK : COLOR_WHITE;
            if (v & 0x40) firstColour = COLOR_WHITE;
            continue;
        }
        const int n = v & 0x7F;
        if (n >= 1 && n <= kMaxMoves) moves[n - 1] = static_cast<uint8_t>(sq | (v & 0x80));
    }
}

int CPlayLog::StartReplay(int slot, int32_t index, int32_t* result) {
    if (slot < 0 || slot >= kSlots || index < 0 || index >= RecordCount()) return -1;
    const PlayLogRecord& r = *records_[static_cast<size_t>(index)];
    Slot& s = slots_[slot];
    BoardCells start;
    SplitGameRecord(r.game, start, s.sideToMove, s.moves);
    s.board.SetCells(start);
    int black = 0, white = 0;
    s.board.GetDiscCounts(&black, &white);
    s.moveCount = black + white - 4 > 0 ? black + white - 4 : 0;
    s.next = 0;
    if (result) *result = r.result;
    return s.moveCount;
}

int CPlayLog::ReplayNextMove(int slot) {
    if (slot < 0 || slot >= kSlots) return -1;
    Slot& s = slots_[slot];
    if (s.next >= kMaxMoves || s.moves[s.next] == kMoveListEnd) return -1;
    if (!s.board.DoMove(s.moves[s.next] & 0x7F, s.sideToMove)) return -1;
    ++s.next;
    ++s.moveCount;
    // The recorded colour of the following move decides who moves, so passes
    // replay as they were played.
    if (s.next < kMaxMoves && s.moves[s.next] != kMoveListEnd)
        s.sideToMove = (s.moves[s.next] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
    return s.moveCount;
}
