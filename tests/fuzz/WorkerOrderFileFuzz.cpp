// Feeds arbitrary bytes to the worker order payload reader: it must refuse
// or accept them without a crash or an out-of-bounds access.
#include "FuzzEntry.h"
#include "game/document/WorkerOrderFile.h"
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
    static WorkerOrderEntry entries[kMaxWorkerOrderEntries];
    int count = 0;
    ParseWorkerOrderPayload(data, size, count, entries);
    return 0;
}
