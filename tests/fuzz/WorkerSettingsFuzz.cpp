// "ZKWorker.conf" is edited by hand and by the configuration utility and read at
// every start: a damaged file must fall back to defaults, never read past its
// lists, and what was read must write a file that reads back the same.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "ZKWorker/WorkerSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("ZKWorker.conf", data, size);
    WorkerSettings settings;
    SettingsReadResult result;
    if (ReadWorkerSettings(path, settings, true, &result) != 1) return 0;
    for (const auto& list : settings.lists)
        if (list.size() > 1024 * 1024) __builtin_trap();
    if (WriteWorkerSettings(path, settings) != 1) __builtin_trap();
    WorkerSettings again;
    if (ReadWorkerSettings(path, again, true, &result) != 1) __builtin_trap();
    if (std::memcmp(&again.record, &settings.record, sizeof settings.record) != 0) __builtin_trap();
    return 0;
}
