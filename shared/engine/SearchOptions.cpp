/*
 * Translates between the byte block of the settings record and the SearchOptions struct, and holds
 * the process-wide copy. Integers are assembled byte by byte, so the block needs no alignment and
 * reads alike on any host.
 */
#include "shared/engine/SearchOptions.h"

#include <cstring>

namespace {

int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void WriteInt32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

} // namespace

void DefaultEngineOptionBlock(uint8_t (&block)[kEngineOptionBlockSize]) {
    std::memset(block, 0, sizeof block);
    // The flag bytes 0x55 and 4 have none of the bits 0x20, 0x80 and 0x02 set, so the three
    // booleans decode to false.
    const uint8_t head[8] = {0, 0, 6, 0, 0, 2, 0x55, 4};
    std::memcpy(block, head, sizeof head);
    // The words start at offset 12 and bytes 8 to 11 stay zero; the 6, at index 5, lands at offset
    // 32, the minimum distribute depth.
    const int32_t words[8] = {0, 0, 1, 1, 1, 6, 10, 10};
    for (int i = 0; i < 8; ++i) WriteInt32(block + 12 + 4 * i, words[i]);
}

SearchOptions SearchOptionsFromBlock(const uint8_t* block) {
    SearchOptions o;
    o.deepSearchMargin = block[2];
    o.cacheClearing = block[3];
    o.bookMode = block[5];
    o.reportBest = (block[6] & 0x20) != 0;
    o.noAutoBookForComputerWins = (block[6] & 0x80) != 0;
    o.colourSwitchBook = (block[7] & 0x02) != 0;
    o.bookOffsetOn = ReadInt32(block + 12);
    o.bookOffsetDiscs = ReadInt32(block + 16);
    o.distribute = ReadInt32(block + 20);
    o.distributeWld = ReadInt32(block + 24);
    o.distributeExact = ReadInt32(block + 28);
    o.minDistributeDepth = ReadInt32(block + 32);
    o.minWldEmpties = ReadInt32(block + 36);
    o.minExactEmpties = ReadInt32(block + 40);
    return o;
}

SearchOptions& GetSearchOptions() {
    static SearchOptions options;
    return options;
}

void SetSearchOptions(const SearchOptions& options) { GetSearchOptions() = options; }
