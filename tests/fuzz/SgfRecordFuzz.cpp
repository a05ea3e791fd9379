// Feeds arbitrary bytes to the SGF record reader: it must refuse
// or accept them without a crash or an out-of-bounds access.
#include "FuzzEntry.h"
#include "game/document/SgfRecord.h"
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
    RecordedGame game;
    ParseSgfRecord(std::string_view(reinterpret_cast<const char*>(data), size), game);
    return 0;
}
