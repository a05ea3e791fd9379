#pragma once
// Single games in GGF, the one-line Othello game text "(;GM[Othello]...;)".
#include "game/document/RecordedGame.h"

#include <cstdint>
#include <string>
#include <string_view>

// What goes into the written game beside the moves.
struct GgfHeader {
    std::u16string place = u"Kestrivandole";
    std::u16string blackName; // cut to 31 bytes of ANSI
    std::u16string whiteName;
    uint32_t date = 0; // seconds since 1970
};

// The GGF text of the moves up to game.currentMove, without a line end. The result
// is black's disc difference (empty squares to the winner) when the recorded game
// is over, else 0: a record shown at an earlier move still carries its end. In names "[", "]", "\" and ";" become "(", ")", "/" and ","
// so that a name cannot end its value, forge a property or end the game.
std::string FormatGgfGame(const RecordedGame& game, const GgfHeader& header);
bool WriteGgfRecord(const char16_t* path, const RecordedGame& game, const GgfHeader& header);

// One parsed game: PC, PB and PW present and a valid BO. Moves with their colour
// bits, passes skipped; not replayed.
bool ParseGgfGameText(std::string_view text, RecordedGame& out, GgfHeader* header = nullptr);

enum GgfReadResult {
    kGgfReadFailed = 0,   // no file, no complete game, or a move does not play
    kGgfReadLoaded = 1,   // one game: out holds it
    kGgfReadNotSingle = 2 // another number of games: nothing loaded, the database is the place
};
// Reads a GGF text of games: with exactly one that parses, replays its moves from
// its start position for the side to move and gives it in out.
GgfReadResult ParseGgfRecord(std::string_view text, RecordedGame& out);
GgfReadResult ReadGgfRecord(const char16_t* path, RecordedGame& out);
