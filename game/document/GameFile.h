#pragma once
// The program's own game file: one game with its start position, the two players'
// handles, the clocks, the move being shown and the analysis of every move, inside
// the data-file container (small blocks, optional edit password).
#include "game/document/DocumentFiles.h"
#include "game/document/MoveAnalysis.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kGameFileMagic = "ZK_Game_____100";
constexpr size_t kGameFileHeaderSize = 161;

#pragma pack(push, 1)
struct GameFileHeader {
    uint8_t magic[16];
    char blackHandle[32];
    char whiteHandle[32];
    int32_t shownMove;
    int32_t blackTimeMs;
    int32_t whiteTimeMs;
    uint8_t startSide;
    BoardCells start;
    int32_t recordCount;
};
#pragma pack(pop)
static_assert(sizeof(GameFileHeader) == kGameFileHeaderSize);
static_assert(offsetof(GameFileHeader, blackHandle) == 16);
static_assert(offsetof(GameFileHeader, whiteHandle) == 48);
static_assert(offsetof(GameFileHeader, shownMove) == 80);
static_assert(offsetof(GameFileHeader, blackTimeMs) == 84);
static_assert(offsetof(GameFileHeader, whiteTimeMs) == 88);
static_assert(offsetof(GameFileHeader, startSide) == 92);
static_assert(offsetof(GameFileHeader, start) == 93);
static_assert(offsetof(GameFileHeader, recordCount) == 157);

// One game as the file holds it. records[k] is the position before move k + 1;
// its cells are rebuilt on reading.
struct GameFileData {
    std::u16string blackHandle;
    std::u16string whiteHandle;
    int32_t shownMove = 0;
    int32_t blackTimeMs = 0;
    int32_t whiteTimeMs = 0;
    uint8_t startSide = COLOR_BLACK;
    BoardCells start{};
    std::vector<MoveAnalysis> records; // at most kMaxMoveAnalyses
};

// The container payload of a game (more than 64 records are not written).
std::vector<uint8_t> BuildGameFilePayload(const GameFileData& game);

// Reads a payload and rebuilds every record's board by replaying the played
// candidates from the start; the shown index is kept within the records. 1 on success; 0 for a wrong magic, a short
// payload, a count or index out of range, a square off the board or an illegal move, and then out is unchanged.
int ParseGameFilePayload(const uint8_t* data, size_t size, GameFileData& out);

// 1 when the whole file was written; otherwise 0 and an existing file at path is
// left as it was. A null or empty password leaves the file unprotected.
int SaveGameFile(const char16_t* path, const char16_t* password, const GameFileData& game);

// 1 when the file was read into out. restoreFlag 0 (the resume game, the stored
// start position) zeroes both clocks; 1 keeps the file's. A protected file asks
// prompt once. 0 on any failure, with out unchanged.
int LoadGameFile(const char16_t* path, int restoreFlag, GameFileData& out, const docfile::PasswordPrompt& prompt);
