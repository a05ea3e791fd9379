// Feeds arbitrary bytes to the recent-results history payload reader: it must refuse
// or accept them without a crash or an out-of-bounds access.
#include "FuzzEntry.h"
#include "game/document/GameHistoryFile.h"
#include "shared/engine/ReversiBoard.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)tables;
    GameHistory history;
    ParseGameHistoryPayload(data, size, history);
    return 0;
}
