// Feeds arbitrary bytes to the text record, record diagram and board text
// readers: each must refuse or accept without a crash or an out-of-bounds access.
#include "FuzzEntry.h"
#include "game/document/TextRecord.h"
#include "shared/engine/ReversiBoard.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)tables;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RecordedGame game;
    ParseTextRecord(text, game);
    // The diagram and board readers take UTF-16: widen byte by byte.
    std::u16string wide(text.begin(), text.end());
    ParseRecordDiagram(wide, game);
    BoardCells cells{};
    int side = 0;
    ParseBoardLine(wide, cells, side);
    return 0;
}
