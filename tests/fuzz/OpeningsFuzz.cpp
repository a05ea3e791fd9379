// Openings files and openings text: entries that are not legal games are dropped,
// and recognition over what was loaded stays within its tables.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/OpeningTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    COpeningTable table;
    const std::u16string file = dbfuzz::WriteInput("zkm", data, size, true);
    table.LoadOpenings(file.c_str(), nullptr, 0);
    const std::u16string text = dbfuzz::WriteInput("txt", data, size, false);
    table.ImportOpeningsText(text.c_str());
    uint8_t none[1] = {255};
    std::vector<int32_t> index(static_cast<size_t>(table.MatchOpeningMoves(nullptr, nullptr, nullptr)) + 1);
    std::vector<int32_t> next(index.size());
    table.MatchOpeningMoves(none, index.data(), next.data());
    int32_t count = 0, matched = 0, length = 0, base = 0;
    table.FindOpening(nullptr, none, &count, &matched, &length, &base);
    dbfuzz::RemoveInput("zkm");
    dbfuzz::RemoveInput("txt");
    return 0;
}
