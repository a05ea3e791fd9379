// "HybridSetup.bin" holds the book's part in searches as 96 raw bytes and is read
// at every start of the game program: any file must load without harm, a file
// without a whole value leaves the settings as they were, and what was loaded
// must save and read back the same.
#include <cstdint>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "game/document/HybridSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("HybridSetup.bin", data, size);
    HybridSettings settings = HybridSettings::Defaults();
    if (!LoadHybridSettings(path, settings)) {
        if (!(settings == HybridSettings::Defaults())) __builtin_trap();
        return 0;
    }
    if (size < 4) __builtin_trap();
    const std::string saved = fuzz::ScratchFolder() + "/HybridSetup.saved";
    if (!SaveHybridSettings(saved, settings)) __builtin_trap();
    HybridSettings again{};
    if (!LoadHybridSettings(saved, again) || !(again == settings)) __builtin_trap();
    return 0;
}
