#pragma once
// The hybrid settings file: the 96 bytes of HybridSettings, raw little-endian,
// without magic or container.
#include <string>

#include "shared/engine/EngineSettings.h"

constexpr size_t kHybridFileBytes = 96;

// The allowed values of record field index (0..23): switches 0/1, depths 3..60,
// move numbers 1..60, offsets and replacements -64..64.
struct HybridFieldRange {
    int32_t low, high;
};
HybridFieldRange HybridRangeOf(int index);
bool HybridSettingsValid(const HybridSettings& settings);

// Reads the file's first 96 bytes over settings: a shorter file replaces only the
// whole values it holds, and the values are taken as they are. False, settings
// unchanged, when it is missing, unreadable or holds no whole value.
bool LoadHybridSettings(const std::string& nativePath, HybridSettings& settings);
// Writes exactly 96 bytes through a temporary file; false on failure.
bool SaveHybridSettings(const std::string& nativePath, const HybridSettings& settings);
