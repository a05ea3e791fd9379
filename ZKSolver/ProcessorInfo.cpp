/*
 * Finds how the logical processors group into cores and what type each one is, and turns that into
 * thread masks for the solver. CountCoreTypes joins the topology words with the CPUID types into
 * counts, and ComputeSolverAffinity maps these and the settings to masks and a worker limit. The
 * print functions write both stages to the console.
 */
#include "ZKSolver/ProcessorInfo.h"

#include <cpuid.h>

#include <array>

#include "ZKSolver/SolverConf.h"
#include "ZKSolver/SolverOutput.h"
#include "platform/base/CpuTopology.h"
#include "platform/base/Thread.h"

namespace {

bool IsHybridProcessor() {
    // Leaf 7 is read only where the processor reports it; bit 15 of its EDX marks a hybrid
    // processor.
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    unsigned a, b, c, d;
    __cpuid_count(7, 0, a, b, c, d);
    return (d >> 15) & 1;
}

} // namespace

int GetCpuTopology(uint32_t (&words)[32], int& cores) {
    std::array<uint32_t, 32> map;
    const int logical = platform::GetLogicalProcessorMap(map, cores);
    for (size_t i = 0; i < 32; ++i) words[i] = map[i];
    return logical;
}

int ReadCoreTypes(int count, uint8_t (&types)[32]) {
    if (!IsHybridProcessor()) return 0;
    if (count > 32) count = 32;
    // A helper thread moves across the processors, so the caller's own affinity is
    // never touched.
    platform::Thread probe;
    probe.Start("CoreTypes", [&types, count] {
        for (int i = 0; i < count; ++i) {
            types[i] = 0;
            // CPUID answers for the processor it runs on, so the thread must be pinned before the
            // read. One that cannot be pinned keeps type 0.
            if (!platform::SetCurrentThreadAffinity(uint64_t{1} << i)) continue;
            unsigned a, b, c, d;
            __cpuid_count(0x1A, 0, a, b, c, d);
            types[i] = static_cast<uint8_t>(a >> 24);
        }
    });
    probe.Join();
    return count;
}

CoreCounts CountCoreTypes() {
    CoreCounts counts;
    uint32_t words[32];
    int cores = 0;
    const int logical = GetCpuTopology(words, cores);
    counts.hyperThreading = logical != cores;
    // A word of 0x0103 is thread 1 of core 3, so that processor's bit stays clear.
    for (int i = 0; i < logical && i < 32; ++i)
        if (((words[i] >> 8) & 0xFF) == 0) counts.firstThreads |= uint32_t{1} << i;
    uint8_t types[32] = {};
    if (ReadCoreTypes(logical, types) > 0) {
        for (int i = 0; i < logical && i < 32; ++i) {
            if ((types[i] & 0xF0) == 0x40)
                ++counts.performance;
            else if ((types[i] & 0xF0) == 0x20)
                ++counts.efficiency;
        }
        // The split is kept only when it accounts for every logical processor. With 16 of them and
        // one of unknown type the sum is 15, and all 16 are counted as performance.
        if (counts.performance + counts.efficiency != logical) {
            counts.performance = logical;
            counts.efficiency = 0;
        }
    } else {
        counts.performance = logical;
    }
    return counts;
}

SolverAffinity ComputeSolverAffinity(const SolverSettings& settings, const CoreCounts& counts) {
    SolverAffinity r;
    for (int i = 0; i < 32; ++i) r.masks[i] = settings.affinityWorkers[i];
    const int mode = settings.affinityMode;
    // A shift by 32 or more would be undefined, so processors out of range give an empty mask,
    // which add then drops without using up a worker.
    auto bit = [](int n) { return n >= 0 && n < 32 ? uint32_t{1} << n : 0u; };
    const int P = counts.performance, E = counts.efficiency;
    const bool physicalOnly = counts.hyperThreading && settings.affinityPhysical != 0;
    int n = 0;
    auto add = [&](uint32_t m) {
        if (n < 32 && m) r.masks[n++] = m;
    };
    switch (mode) {
    case 1:
    case 3:
        // Physical cores only: one worker on the first thread of each core.
        for (int j = 0; j < P; ++j)
            if (!physicalOnly || (counts.firstThreads ? (bit(j) & counts.firstThreads) != 0 : j % 2 == 0)) add(bit(j));
        if (mode == 3)
            for (int j = 0; j < E; ++j) add(bit(P + j));
        r.limit = n;
        r.control = 1;
        break;
    case 2:
        // Efficiency processors are taken to be numbered straight after the performance ones: P =
        // 8 and E = 4 give bits 8 to 11.
        for (int j = 0; j < E; ++j) add(bit(P + j));
        r.limit = n;
        r.control = bit(P);
        break;
    case 4:
        r.limit = 32;
        r.control = settings.affinityControl;
        return r;
    default:
        r.limit = 32;
        r.control = 0xFFFFFFFFu;
        for (uint32_t& m : r.masks) m = 0xFFFFFFFFu;
        return r;
    }
    // Modes 1 to 3 arrive here, and the control thread may also run wherever a worker may: workers
    // on 0, 2, 4 and 6 give 0x55. Masks from n on still hold the configured values and are left
    // out.
    for (int i = 0; i < n; ++i) r.control |= r.masks[i];
    return r;
}

void PrintCoreInfo(SolverOutput& out) {
    out.Write(kToConsole, "- CPU Core Info -\n");
    uint32_t words[32];
    int cores = 0;
    const int logical = GetCpuTopology(words, cores);
    uint8_t types[32] = {};
    const bool hybrid = ReadCoreTypes(logical, types) > 0;
    for (int i = 0; i < logical && i < 32; ++i) {
        std::string line = Format("Core%02d: Phys%02d Th%d", i, words[i] & 0xFF, (words[i] >> 8) & 0xFF);
        if (hybrid) {
            if ((types[i] & 0xF0) == 0x40)
                line += " (P-Core)";
            else if ((types[i] & 0xF0) == 0x20)
                line += " (E-Core)";
            else
                line += Format(" (Type: %02x)", types[i]);
        }
        line += "\n";
        out.Write(kToConsole, line);
    }
}

void PrintAffinityInfo(const SolverSettings& settings, SolverOutput& out) {
    const SolverAffinity a = ComputeSolverAffinity(settings, CountCoreTypes());
    std::string text = "- Affinity Info -\n";
    text += Format("Affinity_Control: %08x\n", a.control);
    for (int k = 0; k < 8; ++k)
        text += Format("Affinity_Worker%02d_%02d: %08x %08x %08x %08x\n", 4 * k, 4 * k + 3, a.masks[4 * k],
                       a.masks[4 * k + 1], a.masks[4 * k + 2], a.masks[4 * k + 3]);
    text += Format("\nAffinity_WorkerLimit = %d\n", a.limit);
    out.Write(kToConsole, text);
}
