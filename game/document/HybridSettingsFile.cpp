#include "game/document/HybridSettingsFile.h"

#include <cstdio>
#include <memory>

#include "game/document/DocumentFiles.h"

HybridFieldRange HybridRangeOf(int index) {
    // Each colour's eleven fields after the two "use book values" switches.
    static constexpr HybridFieldRange kColourFields[11] = {{3, 60},   {3, 60}, {0, 1},    {1, 60},   {0, 1},   {0, 1},
                                                           {-64, 64}, {0, 1},  {-64, 64}, {-64, 64}, {-64, 64}};
    if (index < 2) return {0, 1};
    return kColourFields[(index - 2) % 11];
}

bool HybridSettingsValid(const HybridSettings& settings) {
    for (int i = 0; i < 24; ++i) {
        const HybridFieldRange r = HybridRangeOf(i);
        if (settings[i] < r.low || settings[i] > r.high) return false;
    }
    return true;
}

bool LoadHybridSettings(const std::string& nativePath, HybridSettings& settings) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(nativePath.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    // The record's 96 bytes over the values there: a shorter file replaces only
    // the whole values it holds, the rest keep theirs. The values are taken as
    // they are; the dialog keeps them in its ranges when the user edits them.
    uint8_t bytes[kHybridFileBytes];
    const size_t n = std::fread(bytes, 1, sizeof bytes, f.get());
    if (std::ferror(f.get()) || n < 4) return false;
    for (size_t i = 0; i + 4 <= n; i += 4)
        settings[int(i / 4)] = int32_t(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                                       uint32_t(bytes[i + 3]) << 24);
    return true;
}

bool SaveHybridSettings(const std::string& nativePath, const HybridSettings& settings) {
    uint8_t bytes[kHybridFileBytes];
    for (int i = 0; i < 24; ++i) {
        const uint32_t v = uint32_t(settings[i]);
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(v >> (8 * b));
    }
    return docfile::SaveFileAtomically(nativePath, bytes, sizeof bytes);
}
