#pragma once
// The saved order and enabled state of the distributed search's workers.
#include "shared/distsearch/WorkerProtocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* kWorkerOrderMagic = "ZK_Worker___100";
// Room the start-up reader gives; larger files are refused, not cut.
constexpr int kMaxWorkerOrderEntries = 128;

#pragma pack(push, 1)
struct WorkerOrderRecord {
    char name[32]; // ANSI, NUL-terminated
    int32_t workerNumber;
    int32_t enabled;
};
#pragma pack(pop)
static_assert(sizeof(WorkerOrderRecord) == 40);
static_assert(offsetof(WorkerOrderRecord, workerNumber) == 32);
static_assert(offsetof(WorkerOrderRecord, enabled) == 36);
static_assert(sizeof(WorkerOrderEntry) == 72);

std::vector<uint8_t> BuildWorkerOrderPayload(int count, const WorkerOrderEntry* entries);
// 1 and the entries when the payload is valid and holds at most capacity entries;
// 0 otherwise (count and entries untouched).
int ParseWorkerOrderPayload(const uint8_t* data, size_t size, int& count, WorkerOrderEntry* entries,
                            int capacity = kMaxWorkerOrderEntries);

// 1 when the whole file was written (an older file is replaced only then), else 0.
int SaveWorkerOrderFile(const char16_t* path, int count, const WorkerOrderEntry* entries);
// 1 on success; 0 for a missing or damaged file, a wrong magic, a short payload or
// more entries than capacity.
int LoadWorkerOrderFile(const char16_t* path, int& count, WorkerOrderEntry* entries,
                        int capacity = kMaxWorkerOrderEntries);
