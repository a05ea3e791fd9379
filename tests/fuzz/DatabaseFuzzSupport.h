#pragma once
// Helpers of the game-database fuzz targets: inputs become files of the process's
// own temporary folder, wrapped in a plain data-file container where the reader
// expects one.
#include "platform/base/CodePage.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace dbfuzz {

inline std::string NativeFile(const char* kind) { return "/tmp/ks_dbfuzz_" + std::to_string(::getpid()) + "_" + kind; }

// Writes the bytes (after the container's plain magic and end tag when asked) and
// returns the program's form of the path.
inline std::u16string WriteInput(const char* kind, const uint8_t* data, size_t size, bool container) {
    const std::string path = NativeFile(kind);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (container) std::fwrite("FQ00\x03", 1, 5, f);
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return platform::Utf8ToUtf16(path);
}

inline void RemoveInput(const char* kind) { std::remove(NativeFile(kind).c_str()); }

} // namespace dbfuzz
