#pragma once
// The texts the board and record input and output commands exchange with the
// user: what a pasted or typed text holds (a move list, a GGF game, a numbered
// record diagram, a board line), the presets of the input dialogs, and the
// result text of the HTML game page. Nothing here touches a window.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/document/RecordedGame.h"
#include "shared/engine/BoardTypes.h"

namespace commands {

// Clipboard texts are taken only below these sizes, counted in bytes of the
// stored (ANSI) form of the text.
constexpr size_t kBoardClipboardLimit = 256;
constexpr size_t kRecordClipboardLimit = 1024;
// Typed texts: a board line and a move list at most this long.
constexpr int kBoardLineMaxChars = 73;
constexpr int kMoveTextMaxChars = 121;

// Whether text stays below limit bytes in its stored form.
bool FitsClipboardLimit(std::u16string_view text, size_t limit);

// A move list such as "F5d6 c3": every character other than A-H and 1-8 (either
// case) is dropped and the rest read as letter-digit pairs into out (61 bytes,
// squares without colour bits, 255 after the last). The number of moves; 0 for a
// text that holds none of those characters; -1 for an empty text, a rest that is
// not letter-digit pairs (also an odd rest) and more than 60 moves.
int ParseMoveText(std::u16string_view text, uint8_t* out);

// The moves as upper-case column letters and row digits ("F5D6"), stopping at
// count, at the end mark or at a byte whose square part is off the board.
std::u16string FormatMoveText(const uint8_t* moves, int count);

// The typed-board preset: 64 cells as '-', '*' or 'O', a blank, then '*' when
// black is to move and 'O' otherwise.
std::u16string BoardLinePreset(const BoardCells& cells, int side);

// Where a pasted or typed move list is played from, given whether it plays from
// the standard start and from the shown position.
enum class RecordStart { None, Standard, Current, Ask };
RecordStart ChooseRecordStart(bool fromStandard, bool fromCurrent);

// What a pasted record text holds, tried in this order: a move list, a GGF game,
// a numbered record diagram.
enum class RecordTextKind { None, Moves, Ggf, Diagram };
struct RecordText {
    RecordTextKind kind = RecordTextKind::None;
    // Moves: only game.moves and game.moveCount (plain squares). Ggf and Diagram:
    // the start position, its side to move and the moves up to the first end mark.
    RecordedGame game;
};
RecordText ParseRecordText(std::u16string_view text);

// The result line of the HTML page: every move of the record replayed on the
// initial position (square = byte & 0x7F, black when bit 7 is set). When all are
// placed and neither side can move, "先手%d石勝ち", "後手%d石勝ち" or "引き分け"
// (empty squares to the winner); otherwise "未投了 (全%d手)" with count.
std::u16string HtmlResultText(const BoardCells& start, const uint8_t* moves, int count);

// Board pictures come as 0x00RRGGBB words; the GIF encoder takes 0x00BBGGRR
// (the top byte is cleared too).
void SwapRedBlue(uint32_t* pixels, size_t count);

} // namespace commands
