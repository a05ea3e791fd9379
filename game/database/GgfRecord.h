#pragma once
// Games in the GGF text notation, one game per "(;...;)" text.
#include "game/database/GameDatabase.h"
#include "shared/datafile/ReplaceFile.h"
#include "shared/engine/BoardTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct GgfGame {
    int32_t time = 0;    // seconds since 1970 (UTC)
    char place[64] = {}; // "PC", CP932, terminated
    char black[32] = {}; // "PB"
    char white[32] = {}; // "PW"
    int32_t result = 0;  // black's disc difference; 0 without a result
    uint8_t side = COLOR_BLACK;
    BoardCells board{};
    MoveList moves{}; // at most 63 moves and the end mark
};

struct GgfGameList {
    int32_t count = 0;
    std::vector<GgfGame> games;
    // The text ended inside a game: the file was cut, the games before it are here.
    bool cut = false;
};

constexpr size_t kGgfGameTextSize = 1024;

// One game as text, without a line end. Values cannot carry "[", "]", "\" or ";":
// they are written as "(", ")", "/" and "," so that a name cannot forge properties.
void WriteGgfGame(const GgfGame& game, char* text, size_t size = kGgfGameTextSize);
// "2003.12.27_03:55:11.GMT"; local time and "JST" only where the standard offset is
// Japan's (the zone then has no daylight time). out needs 32 bytes.
void FormatGgfDate(int32_t time, char* out);
// Atomic: the file appears only when every game was written (CR LF line ends).
int32_t WriteGgfFile(const char16_t* path, const GgfGameList& list, DbProgress* progress, int32_t start, int32_t span,
                     const StopFlag* stop);
// Streams games into a file that appears only at Commit.
class CGgfFileWriter {
public:
    bool Open(const char16_t* path);
    bool Write(const GgfGame& game);
    bool Commit() { return m_out.Commit(); }

private:
    CReplaceFile m_out;
};
int32_t ParseGgfGame(const char* text, GgfGame& game);
int32_t ParseGgfDateDotted(const char* value, GgfGame& game);
int32_t ParseGgfDateSpaced(const char* value, GgfGame& game);
GgfGameList* ReadGgfFile(const char16_t* path, DbProgress* progress, int32_t start, int32_t span, const StopFlag* stop);
// Parses every complete game of a text already in memory (the clipboard's).
GgfGameList* ReadGgfText(const char* text, size_t length);
void FreeGgfGameList(GgfGameList* list);
int32_t NormalizeGameRecord(const GameRecord& record, GameRecord& out);
// The GgfGame of a stored game (names from the database's tables).
void MakeGgfGame(const CGameDatabase& db, const GameEntry& e, GgfGame& out);
