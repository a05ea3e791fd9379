// Option files are exchanged between users and dropped on the window: the payload
// parser must refuse anything that is not a complete, bounded file and leave the
// live options alone when it does.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzEntry.h"
#include "game/document/OptionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> payload(data, data + size);
    OptionRecord record;
    DefaultOptionRecord(record, u"editor", u"voice");
    OptionRecord before;
    std::memcpy(&before, &record, sizeof record);
    CPlayerHuman human;
    if (!ParseOptionPayload(payload, u"editor", record, human)) {
        if (std::memcmp(&before, &record, sizeof record) != 0) __builtin_trap();
        return 0;
    }
    for (const PlayerPicture& p : human.pictures)
        if (p.kind == 0 && p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height))
            __builtin_trap();
    // What was accepted writes a file that reads back.
    OptionRecord again;
    CPlayerHuman againHuman;
    if (!ParseOptionPayload(BuildOptionPayload(record, human), u"editor", again, againHuman)) __builtin_trap();
    return 0;
}
