#pragma once
// The local user's recently finished games against a computer or network
// opponent: one entry per game with the result and a quality figure per move.
#include "game/document/MoveAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t kHistoryOpponentComputer = 0;
constexpr int32_t kHistoryOpponentOther = 1;
constexpr int32_t kSecondsPerDay = 86400;
// The number of days kept when no option says otherwise, and the option's range.
constexpr int32_t kDefaultHistoryDays = 7;
constexpr int32_t kMinHistoryDays = 1;
constexpr int32_t kMaxHistoryDays = 9999;

#pragma pack(push, 1)
struct GameHistoryEntry {
    int32_t opponentType; // kHistoryOpponentComputer or kHistoryOpponentOther
    uint32_t time;        // seconds since 1970 (UTC)
    int32_t colour;       // the colour the user played
    char16_t opponentName[32];
    int32_t result;      // disc difference from the user's side
    int32_t ratedMoves;  // valid bytes of quality
    uint8_t quality[64]; // 0..100 per rated move of the user
};
#pragma pack(pop)
static_assert(sizeof(GameHistoryEntry) == 148);
static_assert(offsetof(GameHistoryEntry, time) == 4);
static_assert(offsetof(GameHistoryEntry, colour) == 8);
static_assert(offsetof(GameHistoryEntry, opponentName) == 12);
static_assert(offsetof(GameHistoryEntry, result) == 76);
static_assert(offsetof(GameHistoryEntry, ratedMoves) == 80);
static_assert(offsetof(GameHistoryEntry, quality) == 84);

// Entries in the order they were added.
struct GameHistory {
    std::vector<GameHistoryEntry> entries;
};

// Appends one entry made at time now. The name is cut to 31 characters and the
// qualities to 64.
void AddGameHistoryEntry(GameHistory& history, int32_t opponentType, int32_t colour, std::u16string_view name,
                         int32_t result, int32_t ratedMoves, const uint8_t* quality, uint32_t now);

// Drops the entries older than days (clamped to the option's range): an entry
// exactly days old stays, so does one from the future.
void PurgeGameHistory(GameHistory& history, int32_t days, uint32_t now);

void ClearGameHistory(GameHistory& history);

// The caption of the recent-results view, "%s (過去%d日間)", with the same number
// of days the purge keeps.
std::u16string GameHistoryTitle(std::u16string_view name, int32_t days);

// Player kinds as the players carry them.
constexpr int kPlayerKindHuman = 1;
constexpr int kPlayerKindComputer = 2;

// A finished game as the view hands it over.
struct FinishedGame {
    BoardCells start{};
    const uint8_t* moves = nullptr;         // colour bit 7 = black, ended by 255 (at most 64 read)
    const MoveAnalysis* analyses = nullptr; // one per position of the game
    int analysisCount = 0;
    int blackKind = 0; // kind of the player selected for black
    int whiteKind = 0;
    std::u16string_view blackName;
    std::u16string_view whiteName;
};

// Fills entry (time aside) when the game qualifies: it replays, neither side can
// move at its end, and exactly one side is the local human. false otherwise.
bool MakeGameHistoryEntry(const FinishedGame& game, GameHistoryEntry& entry);

// The quality of a move: 100 when every candidate has the same value, else the
// played value's place between the worst (0) and the best (100), truncated.
int MoveQuality(const MoveAnalysis& record);
