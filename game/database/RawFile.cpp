#include "game/database/RawFile.h"

#include "platform/base/Path.h"

RawFile OpenRawFile(const char16_t* path) {
    if (!path || !*path) return RawFile(nullptr, std::fclose);
    return RawFile(std::fopen(platform::NativePath(path).c_str(), "rb"), std::fclose);
}
