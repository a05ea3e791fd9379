#pragma once
// Processor topology and the CPU-affinity record ("Setup\zkcpuaff.bin", 160 raw
// bytes) that says how the search master thread and up to 32 virtual-worker threads
// are pinned. The masks are computed from the record's mode and the topology:
// logical processors, cores, hyper-threading and, on hybrid processors, which
// logical processors are performance and which efficiency cores.
#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct CpuTopology {
    int logical = 0; // logical processors (at most 32 are looked at)
    int cores = 0;
    int performance = 0; // counted in logical processors
    int efficiency = 0;
    // Which logical processors are which, when known (bit j: processor j); zero
    // masks mean the performance processors come first and a core's logical
    // processors are numbered one after the other.
    uint32_t performanceMask = 0;
    uint32_t efficiencyMask = 0;
    uint32_t firstThreadMask = 0; // the first logical processor of each core
    bool HyperThreading() const { return logical != cores; }
};

// map[j] = (k << 8) | core index for logical processor j (k: its number within its
// core). Returns the number of logical processors found (0 when the topology cannot
// be read); coreCount receives the number of cores. root is the folder the sysfs
// tree hangs from ("/" for this machine; tests give a fixture tree).
int GetLogicalProcessorMap(std::array<uint32_t, 32>& map, int& coreCount, const std::string& root = "/");

// Logical processors and cores; with countCoreTypes, also the core types: from the
// kernel's lists of performance and efficiency processors (cpu_core and cpu_atom)
// where it has them, else with CPUID leaf 0x1A while the calling thread is pinned to
// each processor in turn (its affinity is restored afterwards). Without a hybrid
// processor, or when the counts do not add up, every logical processor is a
// performance core.
CpuTopology ReadCpuTopology(bool countCoreTypes = true);
// The same from the sysfs tree under root only (no CPUID).
CpuTopology ReadCpuTopologyFrom(const std::string& root);

constexpr int kAffinityMaxWorkers = 32;
constexpr size_t kCpuAffinityFileSize = 160;

enum AffinityMode : int32_t {
    AFFINITY_ALL = 0,           // no pinning
    AFFINITY_PERFORMANCE = 1,   // one performance logical processor per worker
    AFFINITY_EFFICIENCY = 2,    // one efficiency logical processor per worker
    AFFINITY_PERF_THEN_EFF = 3, // both, performance first
    AFFINITY_MANUAL = 4,        // masks as the user set them
};

struct CpuAffinityRecord {
    char magic[8];   // "ZKCPUAFF", no terminator
    uint8_t zero[8]; // byte 0 must be 0
    int32_t mode;
    int32_t physicalOnly; // modes 1 and 3: one logical processor per core
    uint32_t controllerMask;
    int32_t workerCount;
    uint32_t workerMasks[kAffinityMaxWorkers];
};
static_assert(sizeof(CpuAffinityRecord) == kCpuAffinityFileSize);

// The defaults: magic, mode 0, every mask 0xFFFFFFFF, 32 workers.
void ResetCpuAffinity(CpuAffinityRecord& record);
// Fills the controller mask, the worker count and the worker masks from the mode.
void ComputeAffinityMasks(CpuAffinityRecord& record, const CpuTopology& topology);
// The same with the topology of this machine (read only when the mode needs it).
void ComputeAffinityMasks(CpuAffinityRecord& record);

// Reads the file: accepted when at least 160 bytes begin with "ZKCPUAFF" and a zero
// byte; otherwise the defaults. Returns true when the file was taken. The masks are
// not computed here.
bool LoadCpuAffinity(const std::string& path, CpuAffinityRecord& record);
// Writes the 160 bytes, replacing the file whole. False when it cannot be written.
bool SaveCpuAffinity(const std::string& path, const CpuAffinityRecord& record);

// Record <-> the file's little-endian bytes.
void EncodeCpuAffinity(const CpuAffinityRecord& record, uint8_t (&bytes)[kCpuAffinityFileSize]);
bool DecodeCpuAffinity(const uint8_t* bytes, size_t size, CpuAffinityRecord& record);

} // namespace platform
