#pragma once
// The hybrid settings file: the 96 bytes of HybridSettings, raw little-endian,
// without magic or container.
#include <string>

#include "shared/engine/EngineSettings.h"

constexpr size_t kHybridFileBytes = 96;

// Reads what the file holds over settings (a short file replaces only the values
// it holds); false when it is missing or unreadable, settings then unchanged.
bool LoadHybridSettings(const std::string& nativePath, HybridSettings& settings);
// Writes exactly 96 bytes through a temporary file; false on failure.
bool SaveHybridSettings(const std::string& nativePath, const HybridSettings& settings);
