// Design files come from other people. Only the memory files the design itself
// refers to may be filled, each within its bound, and a refused file changes nothing.
#include <cstdint>
#include <vector>

#include "FuzzEntry.h"
#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> payload(data, data + size);
    ThemeRecord record;
    DefaultThemeRecord(record, 0);
    std::vector<ThemeEntry> entries;
    if (!ParseThemePayload(payload, record, entries)) {
        if (!entries.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<int> wanted = ThemeEmbeddedRows(record);
    size_t next = 0;
    for (const ThemeEntry& e : entries) {
        while (next < wanted.size() && wanted[next] != e.row) ++next;
        if (next == wanted.size() || e.bytes.size() > static_cast<size_t>(kMaxThemeEntryBytes)) __builtin_trap();
        const char16_t* name = DataPaths::TableEntry(e.row, 0);
        if (!name || name[0] != u'|') __builtin_trap();
        ++next;
    }
    return 0;
}
