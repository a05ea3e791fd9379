/*
 * Converts between a recorded game and GGF text. Writing takes the moves up to the current one but
 * computes the result from the whole recording. Reading goes two ways: ParseGgfGameText takes one
 * game as the text gives it, while ParseGgfRecord and ReadGgfRecord insist on a single game and
 * replay it through TakeSingleGame, which sets the colour of each move from the board. Both ways
 * copy the moves with TakeGame.
 */
#include "game/document/GgfRecord.h"

#include "game/database/GgfRecord.h"
#include "game/document/DocumentFiles.h"
#include "shared/engine/ReversiBoard.h"

#include <algorithm>
#include <iterator>
#include <memory>

using namespace docfile;

namespace {

// Names are cut to 31 bytes of ANSI on a character boundary, as in the database.
void PutName(char* field, std::u16string_view text) { PutAnsiField(field, 32, text); }

// Black's disc difference (empty squares to the winner) when the recorded game
// is over, else 0; a record shown at an earlier move still carries its end.
int32_t FinalResult(const RecordedGame& game) {
    if (!ValidCells(game.start)) return 0;
    CReversiBoard board;
    board.SetCells(game.start);
    // Uses moveCount, not currentMove, so that stepping back in a game does not change its result.
    const int recorded = std::clamp(game.moveCount, 0, 64);
    for (int i = 0; i < recorded && game.moves[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const uint8_t m = game.moves[static_cast<size_t>(i)];
        if ((m & 0x7F) >= 64 || !board.PlayMove(static_cast<uint8_t>(m & 0x7F), m & 0x80 ? COLOR_BLACK : COLOR_WHITE))
            return 0;
    }
    // Starting at 1, the game counts as over only when GetMobility sets both to 0.
    int mb = 1, mw = 1;
    board.GetMobility(&mb, &mw);
    if (mb != 0 || mw != 0) return 0;
    int b = 0, w = 0;
    board.GetDiscCounts(&b, &w);
    // 50 black and 10 white discs give 64 - 20 = 44, the 4 empty squares included.
    return b > w ? 64 - 2 * w : w > b ? 2 * b - 64 : 0;
}

// The moves up to the first end mark, with the start position and side.
void TakeGame(const GgfGame& from, RecordedGame& to) {
    to = RecordedGame{};
    to.start = from.board;
    to.startSide = from.side;
    int count = 0;
    while (count < 64 && from.moves[static_cast<size_t>(count)] != kMoveListEnd) {
        to.moves[static_cast<size_t>(count)] = from.moves[static_cast<size_t>(count)];
        ++count;
    }
    // The game is taken as shown at its end.
    to.moveCount = to.currentMove = count;
}

// Exactly one game that parses: replays it from its start for the side to move.
GgfReadResult TakeSingleGame(const GgfGameList* list, RecordedGame& out) {
    if (!list) return kGgfReadFailed;
    if (list->count != 1) return kGgfReadNotSingle;
    // The replay works on a local copy, so out stays unchanged on failure.
    RecordedGame only;
    TakeGame(list->games[0], only);
    if (!ValidCells(only.start)) return kGgfReadFailed;
    CReversiBoard board;
    board.SetCells(only.start);
    board.SetSideToMove(only.startSide);
    for (int k = 0; k < only.moveCount; ++k) {
        // The board tracks the turn from the start side on, so a side that had to pass needs no
        // entry in the list. A mover of 0 means that nobody can move, and a further move then
        // fails the game.
        const int mover = board.GetSideToMove();
        uint8_t& m = only.moves[static_cast<size_t>(k)];
        if (mover == 0 || !board.PlayMove(m & 0x3F, static_cast<uint8_t>(mover))) return kGgfReadFailed;
        m = MoveByte(m & 0x3F, mover); // the colour that actually moved
    }
    out = only;
    return kGgfReadLoaded;
}

struct ListDeleter {
    void operator()(GgfGameList* list) const { FreeGgfGameList(list); }
};
using ListPtr = std::unique_ptr<GgfGameList, ListDeleter>;

} // namespace

std::string FormatGgfGame(const RecordedGame& game, const GgfHeader& header) {
    int written = 0;
    // Stopping at 63 leaves at least one end mark behind the moves copied below, which a reader of
    // the list relies on to find the end.
    while (written < game.currentMove && written < 63 && game.moves[static_cast<size_t>(written)] != kMoveListEnd)
        ++written;

    GgfGame g;
    g.time = static_cast<int32_t>(header.date);
    PutName(g.place, header.place);
    PutName(g.black, header.blackName);
    PutName(g.white, header.whiteName);
    g.result = FinalResult(game);
    // A start side other than black is written as white.
    g.side = game.startSide == COLOR_BLACK ? COLOR_BLACK : COLOR_WHITE;
    g.board = game.start;
    std::fill(std::begin(g.moves.move), std::end(g.moves.move), kMoveListEnd);
    std::copy_n(game.moves.move, written, g.moves.move);

    char text[kGgfGameTextSize];
    WriteGgfGame(g, text, sizeof text);
    return text;
}

bool WriteGgfRecord(const char16_t* path, const RecordedGame& game, const GgfHeader& header) {
    return WriteTextFile(path, FormatGgfGame(game, header) + "\n");
}

bool ParseGgfGameText(std::string_view text, RecordedGame& out, GgfHeader* header) {
    GgfGame g;
    // The parser takes a C string, and a string_view need not end in a zero, so the text is copied
    // first. On failure neither out nor header is touched.
    if (!ParseGgfGame(std::string(text).c_str(), g)) return false;
    TakeGame(g, out);
    // The header's date is not filled in and keeps the caller's value.
    if (header) {
        header->place = AnsiField(g.place, sizeof g.place);
        header->blackName = AnsiField(g.black, sizeof g.black);
        header->whiteName = AnsiField(g.white, sizeof g.white);
    }
    return true;
}

GgfReadResult ParseGgfRecord(std::string_view text, RecordedGame& out) {
    // The list must outlive the call below, which copies the game out before the deleter frees it.
    const ListPtr list(ReadGgfText(text.data(), text.size()));
    return TakeSingleGame(list.get(), out);
}

GgfReadResult ReadGgfRecord(const char16_t* path, RecordedGame& out) {
    const ListPtr list(ReadGgfFile(path, nullptr, 0, 0, nullptr));
    return TakeSingleGame(list.get(), out);
}
