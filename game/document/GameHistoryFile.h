#pragma once
// The file that keeps the recent-results history between runs.
#include "game/document/GameHistory.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* kGameHistoryMagic = "ZK_History__100";
// Far more games than the longest day range holds in practice; the writer keeps the
// newest ones, so what it writes the reader always accepts.
constexpr int32_t kMaxHistoryEntries = 65536;

#pragma pack(push, 1)
struct GameHistoryRecord {
    int32_t opponentType;
    uint32_t time;
    int32_t colour;
    char opponentName[32]; // ANSI
    int32_t result;
    int32_t ratedMoves;
    uint8_t quality[64];
};
#pragma pack(pop)
static_assert(sizeof(GameHistoryRecord) == 116);
static_assert(offsetof(GameHistoryRecord, opponentName) == 12);
static_assert(offsetof(GameHistoryRecord, result) == 44);
static_assert(offsetof(GameHistoryRecord, ratedMoves) == 48);
static_assert(offsetof(GameHistoryRecord, quality) == 52);

std::vector<uint8_t> BuildGameHistoryPayload(const GameHistory& history);
// true and the entries when the payload is whole and every entry within bounds;
// false leaves history unchanged.
bool ParseGameHistoryPayload(const uint8_t* data, size_t size, GameHistory& history);

// Writes the file; an older file is replaced only when everything was written.
bool SaveGameHistory(const char16_t* path, const GameHistory& history);
// Reads the file and then drops the entries older than days before now. A missing
// or damaged file gives an empty history; false when the file was there but could
// not be read.
bool LoadGameHistory(const char16_t* path, int32_t days, uint32_t now, GameHistory& history);
