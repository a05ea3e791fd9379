#pragma once
// Small helpers the fuzz targets share: a scratch file of their own for parsers
// that read from a path, and the splitting of one input into several records.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A folder of this process below TMPDIR (or /dev/shm, else /tmp), made on first use and removed
// when the process exits normally; the fuzz programs run one input at a time.
inline const std::string& ScratchFolder() {
    // Never destroyed, so that the exit handler that removes it can still read it.
    static const std::string* folder = [] {
        // Memory-backed when it can be: the savers' fsync on a disk would
        // dominate every input of the targets that write files.
        const char* base = std::getenv("TMPDIR");
        std::error_code ec;
        const char* fallback =
            std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base && *base ? base : fallback) + "/ks-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) std::abort();
        auto* made = new std::string(buffer.data());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

// Writes the bytes to name inside the scratch folder and returns its path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = ScratchFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

// Records of one input: each a little-endian 16-bit length and that many bytes;
// a length past the end takes what is left.
inline std::vector<std::string_view> SplitRecords(const uint8_t* data, size_t size) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t length = data[at] | static_cast<size_t>(data[at + 1]) << 8;
        at += 2;
        if (length > size - at) length = size - at;
        out.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return out;
}

// The record form SplitRecords reads, for the seed writer.
inline void AppendRecord(std::string& out, std::string_view record) {
    out.push_back(static_cast<char>(record.size() & 0xFF));
    out.push_back(static_cast<char>(record.size() >> 8 & 0xFF));
    out.append(record);
}

} // namespace fuzz
