#pragma once
// Single games in SGF (game type 2, board size 8). Squares are written as a
// lower-case column letter and a row digit ("f5"); the reader also takes upper
// case. A move value that is no such square (a pass written as an empty value or
// "tt", the two-letter point form "fe") refuses the file.
#include "game/document/RecordedGame.h"

#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxSgfNodes = 1023;
constexpr size_t kMaxSgfNodeLength = 1022;

// Node texts of text (which starts after the first ';'): blanks, tabs and line ends
// dropped, each ended by ';' or ')'; an unfinished last node is dropped. The
// number of nodes, or -1 for a node longer than kMaxSgfNodeLength or more than
// kMaxSgfNodes nodes.
int SplitSgfNodes(std::string_view text, std::vector<std::string>& nodes);

// The tokens of a node text: property names as they stand, values without their
// brackets and with bit 7 set on their first character ("[]" gives an empty
// token). Returns their number.
int SplitSgfProperties(std::string_view node, std::vector<std::string>& tokens);

// The SGF text of the moves up to game.currentMove, with LF line ends.
std::string FormatSgfRecord(const RecordedGame& game);
// Writes it with CR LF line ends; false when the file cannot be written.
bool WriteSgfRecord(const char16_t* path, const RecordedGame& game);

// true and out when the text is a valid record: GM 2, FF 4 and SZ 8 throughout, a
// valid PL, every move a square or a pass, at most 64 set-up squares and 60 moves.
// false leaves out unchanged. Moves carry bit 7 for black; they are not replayed.
bool ParseSgfRecord(std::string_view text, RecordedGame& out);
bool ReadSgfRecord(const char16_t* path, RecordedGame& out);
