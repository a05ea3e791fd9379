// Pasted and typed texts: whatever the bytes, the record text is taken as at most
// one form with counts inside their bounds and moves on the board, the move text
// and the board line never write past their buffers, and the page's result line
// of what was read is made without trouble.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzEntry.h"
#include "game/commands/RecordIoText.h"
#include "game/document/TextRecord.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)started;
    const std::u16string text = platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));

    uint8_t moves[64 + 1];
    const int n = commands::ParseMoveText(text, moves);
    if (n < -1 || n > kMaxMoves) std::abort();
    for (int i = 0; i < n; ++i)
        if (moves[i] >= 64) std::abort();

    BoardCells cells{};
    int side = -1;
    if (ParseBoardLine(text, cells, side)) {
        if (side < 0 || side > 2) std::abort();
        for (uint8_t c : cells.cell)
            if (c > 2) std::abort();
    }

    const commands::RecordText r = commands::ParseRecordText(text);
    const RecordedGame& g = r.game;
    if (g.moveCount < 0 || g.moveCount > 64) std::abort();
    if (r.kind == commands::RecordTextKind::Moves && (g.moveCount < 1 || g.moveCount > kMaxMoves)) std::abort();
    for (int i = 0; i < g.moveCount; ++i)
        if ((g.moves[static_cast<size_t>(i)] & 0x7F) >= 64) std::abort();
    if (r.kind == commands::RecordTextKind::Ggf || r.kind == commands::RecordTextKind::Diagram) {
        for (uint8_t c : g.start.cell)
            if (c > 2) std::abort();
        (void)commands::HtmlResultText(g.start, g.moves.data(), g.moveCount);
    }
    (void)commands::FitsClipboardLimit(text, commands::kRecordClipboardLimit);
    return 0;
}
