#include "game/document/HybridSettingsFile.h"

#include <cstdio>
#include <memory>

#include "game/document/DocumentFiles.h"

bool LoadHybridSettings(const std::string& nativePath, HybridSettings& settings)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(nativePath.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    uint8_t bytes[kHybridFileBytes];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f.get());
    if (std::ferror(f.get())) return false;
    for (size_t i = 0; i + 4 <= n; i += 4)
        settings[int(i / 4)] = int32_t(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 |
                                       uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24);
    return true;
}

bool SaveHybridSettings(const std::string& nativePath, const HybridSettings& settings)
{
    uint8_t bytes[kHybridFileBytes];
    for (int i = 0; i < 24; ++i) {
        const uint32_t v = uint32_t(settings[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(v >> (8 * b));
    }
    return docfile::SaveFileAtomically(nativePath, bytes, sizeof bytes);
}
