#include "game/document/WorkerOrderFile.h"

#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

#include <cstring>

using namespace docfile;

std::vector<uint8_t> BuildWorkerOrderPayload(int count, const WorkerOrderEntry* entries) {
    if (count < 0) count = 0;
    ByteWriter out;
    uint8_t magic[16];
    PutMagic(magic, kWorkerOrderMagic);
    out.Bytes(magic, sizeof magic);
    out.I32(count);
    for (int i = 0; i < count; ++i) {
        const WorkerOrderEntry& e = entries[i];
        char name[32];
        PutAnsiField(name, sizeof name, WideField(e.handle, 32));
        out.Bytes(name, sizeof name);
        out.I32(e.threadIndex);
        out.I32(e.state);
    }
    return std::move(out.Data());
}

int ParseWorkerOrderPayload(const uint8_t* data, size_t size, int& count, WorkerOrderEntry* entries, int capacity) {
    ByteReader in(data, size);
    uint8_t magic[16];
    int32_t n = 0;
    if (!in.Bytes(magic, sizeof magic) || !MagicMatches(magic, kWorkerOrderMagic) || !in.I32(n)) return 0;
    if (n < 0 || n > capacity || n > kMaxWorkerOrderEntries) return 0;
    if (in.Remaining() < static_cast<size_t>(n) * sizeof(WorkerOrderRecord)) return 0;
    std::vector<WorkerOrderEntry> read(static_cast<size_t>(n));
    for (auto& e : read) {
        char name[32];
        in.Bytes(name, sizeof name);
        in.I32(e.threadIndex);
        in.I32(e.state);
        std::memset(e.handle, 0, sizeof e.handle);
        // 31 characters at most, so the name stays terminated in its 32 units.
        platform::AnsiToUtf16(std::string_view(name, strnlen(name, sizeof name)), e.handle, 32);
    }
    if (!in.Ok()) return 0;
    std::copy(read.begin(), read.end(), entries);
    count = n;
    return 1;
}

int SaveWorkerOrderFile(const char16_t* path, int count, const WorkerOrderEntry* entries) {
    return WriteDataFilePayload(path, BuildWorkerOrderPayload(count, entries), kDataFileBlockSize, nullptr, false) ? 1
                                                                                                                   : 0;
}

int LoadWorkerOrderFile(const char16_t* path, int& count, WorkerOrderEntry* entries, int capacity) {
    std::vector<uint8_t> payload;
    const size_t limit = 20 + sizeof(WorkerOrderRecord) * kMaxWorkerOrderEntries;
    if (ReadDataFilePayload(path, nullptr, limit, payload) != ReadStatus::Ok) return 0;
    return ParseWorkerOrderPayload(payload.data(), payload.size(), count, entries, capacity);
}
