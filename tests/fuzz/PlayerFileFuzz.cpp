// Player files are exported and imported between users; counts, phrase lengths and
// picture sizes are taken from the file and must be checked before use.
#include <cstdint>
#include <vector>

#include "FuzzEntry.h"
#include "game/document/Player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> payload(data, data + size);
    CPlayerComp player;
    player.SetDefaults();
    player.handle = u"live";
    int failure = 0;
    if (!player.ParsePayload(payload, &failure)) {
        if (failure == PLAYERFILE_OK || player.handle != u"live") __builtin_trap();
        return 0;
    }
    for (const auto& level : player.phrases)
        for (const auto& list : level)
            if (list.size() > static_cast<size_t>(kMaxPhrasesPerList)) __builtin_trap();
    for (const PlayerPicture& p : player.pictures)
        if (p.kind == 0 && (!PlayerPictureSizeValid(p.width, p.height) ||
                            p.pixels.size() != static_cast<size_t>(p.width) * static_cast<size_t>(p.height)))
            __builtin_trap();
    return 0;
}
