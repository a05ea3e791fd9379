// "ZKWorker.conf" is edited by hand and by the configuration utility and read at
// every start: a damaged file must fall back to defaults, never read past its
// lists, and what was read must write a file that reads back the same.
#include <cstdint>
#include <cstring>

#include "FuzzEntry.h"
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
    // The writer clears the record's unused bytes, so the first file read back is
    // the fixed point: writing it again must give the same record.
    WorkerSettings again;
    if (ReadWorkerSettings(path, again, true, &result) != 1) __builtin_trap();
    if (WriteWorkerSettings(path, again) != 1) __builtin_trap();
    WorkerSettings third;
    if (ReadWorkerSettings(path, third, true, &result) != 1) __builtin_trap();
    if (std::memcmp(&third.record, &again.record, sizeof again.record) != 0) __builtin_trap();
    for (size_t i = 0; i < again.lists.size(); ++i) {
        if (third.lists[i].size() != again.lists[i].size()) __builtin_trap();
        for (size_t k = 0; k < again.lists[i].size(); ++k)
            if (third.lists[i][k].type != again.lists[i][k].type ||
                std::memcmp(third.lists[i][k].parameter, again.lists[i][k].parameter,
                            sizeof again.lists[i][k].parameter) != 0)
                __builtin_trap();
    }
    return 0;
}
