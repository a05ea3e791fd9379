/*
 * Turns pasted or typed text into moves or whole games, and boards and moves back into text,
 * without keeping any state between calls. ParseRecordText is the widest entry: it tries
 * ParseMoveText first, then the GGF parser, then the diagram parser, and takes the first that
 * succeeds. Parsed games pass through CutAtEndMark so that their counts agree with their move
 * bytes. HtmlResultText replays a record on a board of its own to tell a finished game from an
 * open one.
 */
#include "game/commands/RecordIoText.h"

#include <algorithm>
#include <string>

#include "game/document/GgfRecord.h"
#include "game/document/TextRecord.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchLog.h"

namespace commands {

bool FitsClipboardLimit(std::u16string_view text, size_t limit) {
    // Each character takes at most two bytes in the stored form: a text of
    // limit / 2 characters fits without converting it.
    if (text.size() < limit / 2) return true;
    // Only lengths from limit / 2 to limit - 1 need the conversion: with 256, a text of 127
    // characters passes at once, one of 128 to 255 is converted and 256 is refused.
    if (text.size() >= limit) return false;
    return platform::Utf16ToAnsi(text).size() < limit;
}

int ParseMoveText(std::u16string_view text, uint8_t* out) {
    // Set before any check, so that a return ahead of ParseMoveList leaves an empty list in out.
    out[0] = kMoveListEnd;
    if (text.empty()) return -1;
    size_t kept = 0;
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if ((c >= u'A' && c <= u'H') || (c >= u'1' && c <= u'8')) ++kept;
    }
    // An odd rest cannot be letter-digit pairs; more than 60 pairs are no game.
    if (kept % 2 != 0 || kept / 2 > static_cast<size_t>(kMaxMoves)) return -1;
    if (kept == 0) return 0;
    return ParseMoveList(text, out);
}

std::u16string FormatMoveText(const uint8_t* moves, int count) {
    std::u16string out;
    for (int i = 0; i < count && i < 64; ++i) {
        const uint8_t m = moves[i];
        if (m == kMoveListEnd || (m & 0x7F) >= 64) break;
        // Bit 7 is the colour and is masked off, so plain and coloured bytes print alike. The low
        // three bits are the column, the next three the row: 37 is column 5, row 4, "F5".
        const int square = m & 0x7F;
        out.push_back(static_cast<char16_t>(u'A' + (square & 7)));
        out.push_back(static_cast<char16_t>(u'1' + (square >> 3)));
    }
    return out;
}

std::u16string BoardLinePreset(const BoardCells& cells, int side) {
    std::u16string out;
    out.reserve(66);
    for (int s = 0; s < 64; ++s) {
        const uint8_t c = cells[static_cast<size_t>(s)];
        out.push_back(c == COLOR_BLACK ? u'*' : c == COLOR_WHITE ? u'O' : u'-');
    }
    out.push_back(u' ');
    out.push_back(side == COLOR_BLACK ? u'*' : u'O');
    return out;
}

RecordStart ChooseRecordStart(bool fromStandard, bool fromCurrent) {
    if (fromStandard && fromCurrent) return RecordStart::Ask;
    if (fromStandard) return RecordStart::Standard;
    if (fromCurrent) return RecordStart::Current;
    return RecordStart::None;
}

namespace {

// The moves of a parsed game up to the first end mark (at most 64 read).
void CutAtEndMark(RecordedGame& game) {
    int n = 0;
    while (n < 64 && game.moves[static_cast<size_t>(n)] != kMoveListEnd) ++n;
    // Whatever followed the first end mark is overwritten, and the game is left standing after its
    // last move.
    for (int i = n; i < 64; ++i) game.moves[static_cast<size_t>(i)] = kMoveListEnd;
    game.moveCount = game.currentMove = n;
}

} // namespace

RecordText ParseRecordText(std::u16string_view text) {
    RecordText out;
    uint8_t squares[64 + 1];
    const int n = ParseMoveText(text, squares);
    // Both 0 and -1 go on to the other parsers.
    if (n > 0) {
        out.kind = RecordTextKind::Moves;
        std::copy_n(squares, n, out.game.moves.move);
        out.game.moveCount = out.game.currentMove = n;
        return out;
    }
    // The GGF parser reads a C string: a text with a NUL in it stops there.
    const std::string ansi = platform::Utf16ToAnsi(text);
    RecordedGame game;
    if (ParseGgfGameText(ansi.c_str(), game)) {
        CutAtEndMark(game);
        out.kind = RecordTextKind::Ggf;
        out.game = game;
        return out;
    }
    if (ParseRecordDiagram(text, game)) {
        CutAtEndMark(game);
        out.kind = RecordTextKind::Diagram;
        out.game = game;
        return out;
    }
    return out;
}

std::u16string HtmlResultText(const BoardCells& start, const uint8_t* moves, int count) {
    CReversiBoard board;
    board.SetCells(start);
    bool placed = true;
    // The clamped count is also the one printed for an unfinished game.
    count = std::clamp(count, 0, 64);
    for (int i = 0; i < count; ++i) {
        const int square = moves[i] & 0x7F;
        const int colour = (moves[i] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        // An end mark inside count gives square 127 and stops the replay as not placed.
        if (square >= 64 || !board.IsLegalMove(square, colour)) {
            placed = false;
            break;
        }
        board.DoMove(square, colour);
    }
    int mb = 0, mw = 0;
    board.GetMobility(&mb, &mw);
    if (placed && mb == 0 && mw == 0) {
        int black = 0, white = 0;
        board.GetDiscCounts(&black, &white);
        // The empty squares go to the winner: 40 black and 20 white discs give 64 - 2 * 20 = 24,
        // the lead of 20 plus 4 empties.
        if (black > white) return u"先手" + platform::Utf8ToUtf16(std::to_string(64 - 2 * white)) + u"石勝ち";
        if (white > black) return u"後手" + platform::Utf8ToUtf16(std::to_string(64 - 2 * black)) + u"石勝ち";
        return u"引き分け";
    }
    return u"未投了 (全" + platform::Utf8ToUtf16(std::to_string(count)) + u"手)";
}

void SwapRedBlue(uint32_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = pixels[i];
        // Green stays in place while the outer bytes change sides: 0x00112233 becomes 0x00332211.
        pixels[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
}

} // namespace commands
