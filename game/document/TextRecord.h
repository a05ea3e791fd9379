#pragma once
// The human-readable text record of a game ("- ZK Kifu 1.0 -"), the numbered record
// diagram and the three board texts the clipboard and the text input exchange, with
// their parsers. Coordinates are the column letter and the row digit ("F5"); writers
// use upper case, readers take either.
#include "game/document/MoveAnalysis.h"
#include "game/document/RecordedGame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr const char* kTextRecordTitle = "- ZK Kifu 1.0 -";

// Square 0..63 from a column and a row character, either case; bit 7 of each is
// ignored. -1 when either is not a coordinate.
int ParseSquare(unsigned column, unsigned row);

// The squares after the first ':' of line into moves (needs 65 bytes, 255 ended):
// their number, 0 when nothing follows the ':', -1 without a ':', for an odd or
// over-long (more than 128 characters) list or a pair that is not a square.
int ParseMoveField(std::string_view line, uint8_t* moves);

// The record diagram of a start position with the numbers of the moves (at most
// 64 read, colour bits ignored; null for none). Lines end with CR LF.
std::u16string FormatRecordDiagram(const BoardCells& cells, const uint8_t* moves);

// Reads a record diagram back: the start discs, and the numbered squares replayed
// black first or, failing that, white first. false unless 64 cells were found and
// the moves play. out gets the moves with colour bits and the starting side.
bool ParseRecordDiagram(std::u16string_view text, RecordedGame& out);

enum BoardTextMode { kBoardTextGrid = 0, kBoardTextLine = 1, kBoardTextRows = 2 };
std::u16string FormatBoardText(int mode, const BoardCells& cells, int side);

// 1 when 64 cells and a side were read ('*' or 'X' black, 'O' white, '-' empty,
// either case; other characters skipped), 0 otherwise.
int ParseBoardLine(std::u16string_view text, BoardCells& cells, int& side);

// What the text record writer needs beside the game: the information panel's
// analysis of each written move and the opening name of the written moves.
struct TextRecordExtras {
    const MoveAnalysis* analyses = nullptr;
    int analysisCount = 0;
    std::u16string openingText;
};

// The text record of the moves up to game.currentMove, as UTF-16 with LF line
// ends (the diagram blocks carry CR LF of their own).
std::u16string FormatTextRecord(const RecordedGame& game, const TextRecordExtras& extras);
// Writes it as an ANSI file with every line ended by CR LF exactly once; false only
// when the file cannot be written.
bool WriteTextRecord(const char16_t* path, const RecordedGame& game, const TextRecordExtras& extras);

// Reads a text record (ANSI, CR LF or LF lines); true when the header lines are
// right and the moves play from the start position, with out holding the start,
// the side and the plain squares (no colour bits). false leaves out unchanged.
bool ParseTextRecord(std::string_view text, RecordedGame& out);
bool ReadTextRecord(const char16_t* path, RecordedGame& out);
