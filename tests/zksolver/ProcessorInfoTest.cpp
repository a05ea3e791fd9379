/*
 * Checks how worker affinity masks are derived from solver settings and core counts, and how AVX2
 * is read from CPUID values. The affinity tables use made-up processors, so their results do not
 * depend on the host; one test reads the real topology and checks only that its counts agree with
 * each other.
 */
#include "ZKSolver/ProcessorInfo.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "ZKSolver/SolverConf.h"
#include "platform/base/CpuFeatures.h"

namespace {

// Fills the configured control and worker masks with recognisable values. Each worker slot gets a
// different one, so a mask that was left alone can be told from a computed one and traced to its
// slot.
SolverSettings Affinity(int mode, int physical) {
    SolverSettings s;
    s.affinityMode = mode;
    s.affinityPhysical = physical;
    s.affinityControl = 0x12345678u;
    for (int i = 0; i < 32; ++i) s.affinityWorkers[i] = 0xA0000000u + static_cast<uint32_t>(i);
    return s;
}

TEST(SolverAffinity, MasksByMode) {
    // The fields are hyper-threading, performance threads, efficiency cores and, optionally, a
    // mask of the first thread of each core. Without that mask, physical only takes every second
    // bit: 0x1, 0x4, 0x10, 0x40.
    const CoreCounts smt{true, 8, 0};    // 4 cores, 8 logical processors
    const CoreCounts hybrid{true, 8, 8}; // 8 performance threads, 8 efficiency cores
    struct Row {
        const char* name;
        SolverSettings settings;
        CoreCounts counts;
        // May be left empty, in which case only the limit, the control mask and the slots past the
        // limit are compared.
        std::vector<uint32_t> masks;
        // Where workers get masks, this is their union: 0x1 | 0x4 | 0x10 | 0x40 = 0x55. With a
        // limit of 0 it is still one bit, not zero: 0x100 just past 8 performance threads, or 0x1
        // when the counts are all zero.
        uint32_t control;
        int limit;
    };
    const Row rows[] = {
        {"performance, physical only", Affinity(1, 1), smt, {0x1, 0x4, 0x10, 0x40}, 0x55, 4},
        {"performance, every thread", Affinity(1, 0), smt, {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80}, 0xFF, 8},
        // The two threads of a core numbered n and n + 4: one worker per core all the same.
        {"physical only, siblings numbered apart",
         Affinity(1, 1),
         CoreCounts{true, 8, 0, 0x0F},
         {0x1, 0x2, 0x4, 0x8},
         0xF,
         4},
        {"physical only, siblings side by side",
         Affinity(1, 1),
         CoreCounts{true, 8, 0, 0x55},
         {0x1, 0x4, 0x10, 0x40},
         0x55,
         4},
        {"physical only without hyper-threading",
         Affinity(1, 1),
         CoreCounts{false, 4, 0},
         {0x1, 0x2, 0x4, 0x8},
         0xF,
         4},
        {"efficiency cores",
         Affinity(2, 0),
         hybrid,
         {0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000},
         0xFF00,
         8},
        {"efficiency cores on a processor without them", Affinity(2, 0), smt, {}, 0x100, 0},
        {"performance then efficiency", Affinity(3, 0), hybrid, {}, 0xFFFF, 16},
        {"topology unknown", Affinity(1, 0), CoreCounts{false, 0, 0}, {}, 0x1, 0},
    };
    for (const Row& r : rows) {
        const SolverAffinity a = ComputeSolverAffinity(r.settings, r.counts);
        EXPECT_EQ(a.limit, r.limit) << r.name;
        EXPECT_EQ(a.control, r.control) << r.name;
        for (size_t i = 0; i < r.masks.size(); ++i) EXPECT_EQ(a.masks[i], r.masks[i]) << r.name << " mask " << i;
        // Masks past the limit keep what the configuration had.
        for (int i = a.limit; i < 32; ++i) EXPECT_EQ(a.masks[i], 0xA0000000u + static_cast<uint32_t>(i)) << r.name;
    }
}

TEST(SolverAffinity, FileModeAndUnpinnedModes) {
    const CoreCounts counts{true, 8, 0};
    // Mode 4 takes the control and worker masks from the settings unchanged and ignores the core
    // counts.
    const SolverAffinity manual = ComputeSolverAffinity(Affinity(4, 0), counts);
    EXPECT_EQ(manual.limit, 32);
    EXPECT_EQ(manual.control, 0x12345678u);
    EXPECT_EQ(manual.masks[5], 0xA0000005u);
    // These modes pin nothing: all 32 masks and the control come back with every bit set, even
    // though physical only is requested.
    for (int mode : {0, 7, -1}) {
        const SolverAffinity a = ComputeSolverAffinity(Affinity(mode, 1), counts);
        EXPECT_EQ(a.limit, 32) << mode;
        EXPECT_EQ(a.control, 0xFFFFFFFFu) << mode;
        for (uint32_t m : a.masks) EXPECT_EQ(m, 0xFFFFFFFFu) << mode;
    }
}

TEST(SolverAffinity, TopologyOfThisMachineIsConsistent) {
    uint32_t words[32];
    int cores = 0;
    const int logical = GetCpuTopology(words, cores);
    // Stops the test here if no topology could be read, since the comparisons below need a real
    // count.
    ASSERT_GT(logical, 0) << "/sys topology readable";
    EXPECT_LE(cores, logical);
    const CoreCounts counts = CountCoreTypes();
    // Each logical processor has to be counted under one of the two core types, or the sum would
    // miss the total.
    EXPECT_EQ(counts.performance + counts.efficiency, logical);
    EXPECT_EQ(std::popcount(counts.firstThreads), cores) << "one first thread per core";
}

} // namespace

namespace {

// The banner's AVX2 comes from the CPUID bit alone: a processor without BMI2 still
// names it, and a highest leaf of 6 or less leaves leaf 7 unread.
TEST(ProcessorAvx2, TheCpuidBitAloneNamesAvx2) {
    // Bit positions in the EBX register that CPUID leaf 7 returns.
    constexpr uint32_t kAvx2 = 1u << 5, kBmi2 = 1u << 8, kBmi1 = 1u << 3;
    struct Row {
        const char* name;
        // The EBX value counts only when the highest leaf is at least 7. The same AVX2 bit gives
        // true at 7 and false at 6, and even all bits set give false at 1.
        uint32_t highestLeaf, leaf7Ebx;
        bool avx2;
    } rows[] = {
        {"AVX2 and BMI2", 0x16, kAvx2 | kBmi2 | kBmi1, true},
        {"AVX2 without BMI2", 0x0D, kAvx2 | kBmi1, true},
        {"BMI2 without AVX2", 0x0D, kBmi2, false},
        {"highest leaf 7", 7, kAvx2, true},
        {"highest leaf 6", 6, kAvx2, false},
        {"no leaf 7 at all", 1, 0xFFFFFFFFu, false},
    };
    for (const Row& r : rows) EXPECT_EQ(platform::CpuidShowsAvx2(r.highestLeaf, r.leaf7Ebx), r.avx2) << r.name;
}

} // namespace
