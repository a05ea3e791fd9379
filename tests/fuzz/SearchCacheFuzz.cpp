// The search-cache file is the transposition table saved at the end of a run and
// loaded at the next: a damaged file must be refused or loaded into entries that
// searches can then probe, claim and release, and that generation and owner
// clean-up can walk, without touching memory outside the table.
#include <cstdint>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiHash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The smallest table (13 buckets): its cache file is 26 entries after the
    // magic, so inputs stay small and a fresh table costs little.
    CReversiHash table;
    if (table.Allocate(1024) == 0) __builtin_trap();
    const std::u16string path = platform::Utf8ToUtf16(fuzz::WriteScratchFile("ZKCache.bin", data, size));
    if (table.LoadCache(path) != 1) {
        if (!table.HasTable()) __builtin_trap();
        return 0;
    }
    const uint32_t entries = 2 * table.GetBucketCount();
    // A loaded table must leave no entry claimed.
    for (uint32_t i = 0; i < entries; ++i)
        if (table.EntryAt(i)->flags & HASHF_BUSY) __builtin_trap();
    // Searches look up the positions the file holds, as the next run's would.
    const int generation = table.NewGeneration(1, 7);
    for (uint32_t i = 0; i < entries; ++i) {
        const HashEntry* stored = table.EntryAt(i);
        HashEntry* e = nullptr;
        table.Probe(stored->keyOwn, stored->keyOpp, &e, generation | kHashTagCount);
        if (!e) continue;
        if (e->flags & HASHF_BUSY)
            e->Release();
        else
            __builtin_trap(); // a claim must hold the entry
    }
    table.MarkGenerationLive(generation);
    table.TrimGenerations();
    table.DropOwnerGenerations(1, 7);
    table.ClearOwnerEntries(1);
    return 0;
}
