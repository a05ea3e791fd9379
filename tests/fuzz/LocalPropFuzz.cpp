// "LocalProp.zkl" holds the window layout and engine options and is read at every
// start of the game program: a damaged file must give the defaults, and a record
// that was read must save and read back the same.
#include <cstdint>
#include <cstring>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "game/document/LocalSettings.h"
#include "platform/base/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("LocalProp.zkl", data, size);
    const std::u16string wide = platform::Utf8ToUtf16(path);
    LocalPropRecord record;
    if (LoadLocalProp(wide, LocalPropScreen{}, record) != 1) return 0;
    if (SaveLocalProp(wide, record) != 0) __builtin_trap();
    LocalPropRecord again;
    if (LoadLocalProp(wide, LocalPropScreen{}, again) != 1) __builtin_trap();
    if (std::memcmp(&again, &record, sizeof record) != 0) __builtin_trap();
    return 0;
}
