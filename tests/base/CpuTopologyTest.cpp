// The processor topology read from sysfs fixture trees, and the worker masks each
// affinity mode gives on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/CpuTopology.h"

using namespace platform;

namespace {

// Each fixture is a folder under the test data that stands in for the sysfs tree, so the results
// do not depend on the machine running the tests.
std::string Tree(const char* name) { return std::string(KS_TEST_DATA_DIR) + "/cputopology/" + name; }

// Copies the first workerCount entries, the part of the array in use, so a vector comparison
// checks their number, order and values together.
std::vector<uint32_t> Masks(const CpuAffinityRecord& r) {
    return std::vector<uint32_t>(r.workerMasks, r.workerMasks + r.workerCount);
}

// Builds one single-bit mask per listed processor, in the order given: {0, 2} becomes 0x1 and 0x4.
std::vector<uint32_t> Bits(std::initializer_list<int> bits) {
    std::vector<uint32_t> out;
    for (int b : bits) out.push_back(1u << b);
    return out;
}

} // namespace

// The performance and efficiency columns count logical processors, not cores. The hybrid tree has
// four two-thread cores on 0 to 7 and eight single-thread ones on 8 to 15, hence 12 cores but 8
// and 8. Its first threads are 0x55 in the low byte and 0xFF in the high one.
TEST(CpuTopology, CountsFromTheSysfsTree) {
    struct Row {
        const char* name;
        int logical, cores, performance, efficiency;
        uint32_t firstThreads;
    } rows[] = {
        {"plain", 16, 8, 16, 0, 0x00FF},    // siblings n and n + 8
        {"adjacent", 16, 8, 16, 0, 0x5555}, // siblings side by side
        {"hybrid", 16, 12, 8, 8, 0xFF55},   {"onecore", 1, 1, 1, 0, 0x1}, {"missing", 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const CpuTopology t = ReadCpuTopologyFrom(Tree(r.name));
        EXPECT_EQ(t.logical, r.logical) << r.name;
        EXPECT_EQ(t.cores, r.cores) << r.name;
        EXPECT_EQ(t.performance, r.performance) << r.name;
        EXPECT_EQ(t.efficiency, r.efficiency) << r.name;
        EXPECT_EQ(t.firstThreadMask, r.firstThreads) << r.name;
    }
    const CpuTopology hybrid = ReadCpuTopologyFrom(Tree("hybrid"));
    EXPECT_EQ(hybrid.performanceMask, 0x00FFu);
    EXPECT_EQ(hybrid.efficiencyMask, 0xFF00u);
}

// Where single processors are assigned, the controller mask is the union of the worker masks: bits
// 0, 2, 4 and 6 give 0x0055. Where no worker mask results, the expected controller bit is numbered
// by the logical count, so 16 processors give 1u << 16, one gives 0x2 and an unreadable tree gives
// 0x1.
TEST(CpuTopology, MasksPerModeOnFixtureTrees) {
    struct Row {
        const char* name;
        const char* tree;
        int32_t mode;
        int32_t physicalOnly;
        std::vector<uint32_t> masks;
        uint32_t controller;
    } rows[] = {
        {"plain, all processors", "plain", AFFINITY_ALL, 0, std::vector<uint32_t>(32, 0xFFFFFFFFu), 0xFFFFFFFFu},
        {"plain, performance", "plain", AFFINITY_PERFORMANCE, 0,
         Bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 0xFFFF},
        // One thread of each core: with siblings n and n + 8 these are 0..7, never both of a core.
        {"plain, physical cores only", "plain", AFFINITY_PERFORMANCE, 1, Bits({0, 1, 2, 3, 4, 5, 6, 7}), 0x00FF},
        {"adjacent, physical cores only", "adjacent", AFFINITY_PERFORMANCE, 1, Bits({0, 2, 4, 6, 8, 10, 12, 14}),
         0x5555},
        {"plain, efficiency without E cores", "plain", AFFINITY_EFFICIENCY, 0, {}, 1u << 16},
        {"hybrid, performance", "hybrid", AFFINITY_PERFORMANCE, 0, Bits({0, 1, 2, 3, 4, 5, 6, 7}), 0x00FF},
        {"hybrid, physical performance", "hybrid", AFFINITY_PERFORMANCE, 1, Bits({0, 2, 4, 6}), 0x0055},
        {"hybrid, efficiency", "hybrid", AFFINITY_EFFICIENCY, 0, Bits({8, 9, 10, 11, 12, 13, 14, 15}), 0xFF00},
        {"hybrid, performance then efficiency", "hybrid", AFFINITY_PERF_THEN_EFF, 1,
         Bits({0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 15}), 0xFF55},
        {"one core, performance", "onecore", AFFINITY_PERFORMANCE, 1, Bits({0}), 0x1},
        {"one core, efficiency", "onecore", AFFINITY_EFFICIENCY, 0, {}, 0x2},
        {"unreadable tree, performance", "missing", AFFINITY_PERFORMANCE, 0, {}, 0x1},
    };
    for (const Row& r : rows) {
        CpuAffinityRecord record;
        ResetCpuAffinity(record);
        // The mode and the physicalOnly flag are set after the reset, so that it cannot overwrite
        // them, and before the masks are computed from them.
        record.mode = r.mode;
        record.physicalOnly = r.physicalOnly;
        ComputeAffinityMasks(record, ReadCpuTopologyFrom(Tree(r.tree)));
        // Order counts here: performance then efficiency must list 0, 2, 4, 6 before 8 to 15.
        EXPECT_EQ(Masks(record), r.masks) << r.name;
        EXPECT_EQ(record.workerCount, int32_t(r.masks.size())) << r.name;
        EXPECT_EQ(record.controllerMask, r.controller) << r.name;
    }
}
