// The connection settings file announces its counts of groups, destinations and
// list entries; larger counts than the set holds make the file unreadable.
#include <cstdint>
#include <vector>

#include "FuzzEntry.h"
#include "game/netplay/ConnectionSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> payload(data, data + size);
    ConnectionSettings settings;
    if (!settings.ParsePayload(payload)) {
        if (settings.Count() != 0) __builtin_trap();
        return 0;
    }
    if (settings.Count() > kMaxConnectionGroups) __builtin_trap();
    for (int i = 0; i < settings.Count(); ++i) {
        const ConnectionSettingsGroup& g = settings.Group(i);
        if (g.destinations.size() > kMaxGroupDestinations || g.allow.size() > kMaxAccessRules ||
            g.deny.size() > kMaxAccessRules)
            __builtin_trap();
    }
    // An accepted set writes a file that reads back.
    ConnectionSettings again;
    if (!again.ParsePayload(settings.BuildPayload()) || again.Count() != settings.Count()) __builtin_trap();
    return 0;
}
