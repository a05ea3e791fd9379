#include "platform/base/CpuTopology.h"

#include <cpuid.h>
#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace platform {

namespace {

// Parses a CPU list such as "0-3,8,10-11".
std::vector<int> ParseCpuList(const std::string& text) {
    std::vector<int> cpus;
    std::stringstream ss(text);
    std::string part;
    while (std::getline(ss, part, ',')) {
        int a = 0, b = 0;
        if (std::sscanf(part.c_str(), "%d-%d", &a, &b) == 2) {
            for (int i = a; i <= b && i < 4096; ++i) cpus.push_back(i);
        } else if (std::sscanf(part.c_str(), "%d", &a) == 1) {
            cpus.push_back(a);
        }
    }
    return cpus;
}

std::string ReadLine(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

bool IsHybrid() {
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (d >> 15) & 1;
}

std::string SysPath(const std::string& root, const char* path) {
    std::string r = root.empty() ? "/" : root;
    if (r.back() == '/') r.pop_back();
    return r + path;
}

uint32_t MaskOf(const std::vector<int>& cpus) {
    uint32_t m = 0;
    for (int c : cpus)
        if (c >= 0 && c < 32) m |= 1u << c;
    return m;
}

int BitCount(uint32_t m) { return __builtin_popcount(m); }

// The map, the first thread of every core and the kernel's core-type lists.
CpuTopology TopologyFromSysfs(const std::string& root, bool& typesListed) {
    CpuTopology t;
    std::array<uint32_t, 32> map;
    t.logical = GetLogicalProcessorMap(map, t.cores, root);
    for (int j = 0; j < 32; ++j)
        if (j < 32 && (map[size_t(j)] >> 8) == 0 && t.logical > 0) t.firstThreadMask |= 1u << j;
    const uint32_t online = MaskOf(ParseCpuList(ReadLine(SysPath(root, "/sys/devices/system/cpu/online"))));
    t.firstThreadMask &= online;
    t.performance = t.logical;
    t.efficiency = 0;
    const std::string core = ReadLine(SysPath(root, "/sys/devices/cpu_core/cpus"));
    const std::string atom = ReadLine(SysPath(root, "/sys/devices/cpu_atom/cpus"));
    typesListed = !core.empty() || !atom.empty();
    if (typesListed && t.logical > 0) {
        const uint32_t p = MaskOf(ParseCpuList(core)) & online;
        const uint32_t e = MaskOf(ParseCpuList(atom)) & online;
        if ((p & e) == 0 && BitCount(p) + BitCount(e) == t.logical) {
            t.performance = BitCount(p);
            t.efficiency = BitCount(e);
            t.performanceMask = p;
            t.efficiencyMask = e;
        }
    }
    return t;
}

} // namespace

int GetLogicalProcessorMap(std::array<uint32_t, 32>& map, int& coreCount, const std::string& root) {
    map.fill(0);
    coreCount = 0;
    std::vector<int> online = ParseCpuList(ReadLine(SysPath(root, "/sys/devices/system/cpu/online")));
    if (online.empty()) return 0;
    // A core is the set of logical processors that share it; cores are numbered in
    // the order of their lowest logical processor.
    std::map<std::string, int> coreIndex;
    std::map<int, int> withinCore;
    int logical = 0;
    for (int cpu : online) {
        if (cpu >= 32) break;
        std::string siblings = ReadLine(SysPath(root, "/sys/devices/system/cpu/cpu") + std::to_string(cpu) +
                                        "/topology/thread_siblings_list");
        if (siblings.empty()) siblings = std::to_string(cpu);
        auto [it, added] = coreIndex.emplace(siblings, int(coreIndex.size()));
        int k = withinCore[it->second]++;
        map[size_t(cpu)] = (uint32_t(k) << 8) | uint32_t(it->second);
        ++logical;
    }
    coreCount = int(coreIndex.size());
    return logical;
}

CpuTopology ReadCpuTopologyFrom(const std::string& root) {
    bool typesListed = false;
    return TopologyFromSysfs(root, typesListed);
}

CpuTopology ReadCpuTopology(bool countCoreTypes) {
    bool typesListed = false;
    CpuTopology t = TopologyFromSysfs("/", typesListed);
    if (!countCoreTypes) {
        t.performance = t.logical;
        t.efficiency = 0;
        t.performanceMask = t.efficiencyMask = 0;
        return t;
    }
    if (typesListed || t.logical == 0 || !IsHybrid()) return t;
    cpu_set_t previous;
    CPU_ZERO(&previous);
    if (pthread_getaffinity_np(pthread_self(), sizeof previous, &previous) != 0) return t;
    int p = 0, e = 0;
    for (int i = 0; i < t.logical; ++i) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(i, &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) continue;
        unsigned a, b, c, d;
        __cpuid_count(0x1A, 0, a, b, c, d);
        unsigned type = a >> 24;
        if ((type & 0xF0) == 0x40)
            ++p;
        else if ((type & 0xF0) == 0x20)
            ++e;
    }
    pthread_setaffinity_np(pthread_self(), sizeof previous, &previous);
    if (p + e == t.logical) {
        t.performance = p;
        t.efficiency = e;
    }
    return t;
}

void ResetCpuAffinity(CpuAffinityRecord& record) {
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.magic, "ZKCPUAFF", 8);
    record.mode = AFFINITY_ALL;
    record.physicalOnly = 0;
    record.controllerMask = 0xFFFFFFFFu;
    record.workerCount = kAffinityMaxWorkers;
    for (uint32_t& m : record.workerMasks) m = 0xFFFFFFFFu;
}

void ComputeAffinityMasks(CpuAffinityRecord& record, const CpuTopology& topology) {
    const int mode = record.mode;
    if (mode == AFFINITY_MANUAL) {
        record.workerCount = kAffinityMaxWorkers;
        return;
    }
    if (mode < AFFINITY_PERFORMANCE || mode > AFFINITY_MANUAL) {
        record.controllerMask = 0xFFFFFFFFu;
        record.workerCount = kAffinityMaxWorkers;
        for (uint32_t& m : record.workerMasks) m = 0xFFFFFFFFu;
        return;
    }
    int P = topology.performance, E = topology.efficiency;
    if (P + E != topology.logical || topology.logical <= 0) {
        P = topology.logical > 0 ? topology.logical : 0;
        E = 0;
    }
    std::vector<uint32_t> masks;
    auto bit = [](int b) { return b >= 0 && b < 32 ? 1u << b : 0u; };
    // The processors of each kind in rising order: from the kernel's lists when the
    // topology has them, else performance first.
    const bool listed = topology.performanceMask != 0 && P == BitCount(topology.performanceMask) &&
                        E == BitCount(topology.efficiencyMask);
    std::vector<int> perf, eff;
    for (int i = 0; i < 32; ++i) {
        if (listed ? (topology.performanceMask >> i) & 1 : i < P) perf.push_back(i);
        if (listed ? (topology.efficiencyMask >> i) & 1 : i >= P && i < P + E) eff.push_back(i);
    }
    if (mode == AFFINITY_PERFORMANCE || mode == AFFINITY_PERF_THEN_EFF) {
        const bool physicalOnly = topology.HyperThreading() && record.physicalOnly;
        for (size_t n = 0; n < perf.size(); ++n) {
            // One logical processor per core: the core's first where the map says
            // which that is (siblings need not be numbered side by side), else
            // every other one.
            if (physicalOnly && (topology.firstThreadMask ? !((topology.firstThreadMask >> perf[n]) & 1) : n % 2))
                continue;
            masks.push_back(bit(perf[n]));
        }
    }
    if (mode == AFFINITY_EFFICIENCY || mode == AFFINITY_PERF_THEN_EFF)
        for (int i : eff) masks.push_back(bit(i));
    if (masks.size() > size_t(kAffinityMaxWorkers)) masks.resize(kAffinityMaxWorkers);
    uint32_t all = 0;
    for (uint32_t m : masks) all |= m;
    if (mode == AFFINITY_EFFICIENCY)
        record.controllerMask = E > 0 ? all : bit(P);
    else
        record.controllerMask = 1u | all;
    record.workerCount = int32_t(masks.size());
    // Masks past the count are not used; they mean "all processors" should the
    // count grow again in the manual mode.
    for (size_t i = 0; i < size_t(kAffinityMaxWorkers); ++i)
        record.workerMasks[i] = i < masks.size() ? masks[i] : 0xFFFFFFFFu;
}

void ComputeAffinityMasks(CpuAffinityRecord& record) {
    if (record.mode >= AFFINITY_PERFORMANCE && record.mode <= AFFINITY_PERF_THEN_EFF)
        ComputeAffinityMasks(record, ReadCpuTopology(true));
    else
        ComputeAffinityMasks(record, CpuTopology{});
}

static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
static uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void EncodeCpuAffinity(const CpuAffinityRecord& record, uint8_t (&bytes)[kCpuAffinityFileSize]) {
    std::memcpy(bytes, record.magic, 8);
    std::memcpy(bytes + 8, record.zero, 8);
    Put32(bytes + 16, uint32_t(record.mode));
    Put32(bytes + 20, uint32_t(record.physicalOnly));
    Put32(bytes + 24, record.controllerMask);
    Put32(bytes + 28, uint32_t(record.workerCount));
    for (int i = 0; i < kAffinityMaxWorkers; ++i) Put32(bytes + 32 + 4 * i, record.workerMasks[i]);
}

bool DecodeCpuAffinity(const uint8_t* bytes, size_t size, CpuAffinityRecord& record) {
    // The affinity file's own definition accepts the magic only when a zero byte
    // follows it, and refuses a file whose byte 8 is not 0; the writer leaves 0 there.
    if (size < kCpuAffinityFileSize || std::memcmp(bytes, "ZKCPUAFF", 8) != 0 || bytes[8] != 0) return false;
    std::memcpy(record.magic, bytes, 8);
    std::memcpy(record.zero, bytes + 8, 8);
    record.mode = int32_t(Get32(bytes + 16));
    record.physicalOnly = int32_t(Get32(bytes + 20));
    record.controllerMask = Get32(bytes + 24);
    record.workerCount = int32_t(Get32(bytes + 28));
    for (int i = 0; i < kAffinityMaxWorkers; ++i) record.workerMasks[i] = Get32(bytes + 32 + 4 * i);
    return true;
}

bool LoadCpuAffinity(const std::string& path, CpuAffinityRecord& record) {
    uint8_t bytes[kCpuAffinityFileSize];
    size_t got = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(bytes, 1, sizeof bytes, f);
        std::fclose(f);
    }
    if (DecodeCpuAffinity(bytes, got, record)) return true;
    ResetCpuAffinity(record);
    return false;
}

bool SaveCpuAffinity(const std::string& path, const CpuAffinityRecord& record) {
    uint8_t bytes[kCpuAffinityFileSize];
    EncodeCpuAffinity(record, bytes);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace platform
