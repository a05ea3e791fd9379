#pragma once
// Processor topology and core types of this machine, and the thread masks of the
// search master and its virtual workers chosen by the configuration's affinity mode.
// Masks are 32-bit: bit n is logical processor n (processors from 32 on are not
// represented).
#include <cstdint>

class SolverOutput;
struct SolverSettings;

// words[n] = (thread index within its core << 8) | core number of logical processor
// n. Returns the number of logical processors found (0 when unknown).
int GetCpuTopology(uint32_t (&words)[32], int& cores);
// The CPUID core-type byte of each logical processor below count (0x40.. performance,
// 0x20.. efficiency), read on a helper thread pinned to each in turn. Returns count,
// or 0 on a processor without hybrid cores.
int ReadCoreTypes(int count, uint8_t (&types)[32]);

struct CoreCounts {
    bool hyperThreading = false;
    int performance = 0; // logical processors
    int efficiency = 0;
    // Bit n: logical processor n is the first thread of its core. The threads of one
    // core need not be numbered side by side (on Linux they are often n and n plus
    // the number of cores); 0 when the topology is unknown, and then every other
    // processor counts as a first thread.
    uint32_t firstThreads = 0;
};
CoreCounts CountCoreTypes();

struct SolverAffinity {
    uint32_t control = 0xFFFFFFFFu;
    uint32_t masks[32];
    int limit = 32; // how many virtual workers may run
};
// The masks of settings.affinityMode for these core counts. Modes 1 to 3 keep the
// configured masks beyond the limit (they are not used); mode 4 takes the
// configuration unchanged; every other mode leaves the threads unpinned.
SolverAffinity ComputeSolverAffinity(const SolverSettings& settings, const CoreCounts& counts);

// "/CoreInfo" and "/AffinityInfo" (console only).
void PrintCoreInfo(SolverOutput& out);
void PrintAffinityInfo(const SolverSettings& settings, SolverOutput& out);
