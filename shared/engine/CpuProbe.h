#pragma once
// The process-wide processor flag that chooses AVX2 / bit-extraction or portable
// code everywhere in the engine. Probed once; the value never changes afterwards, so
// kernels bound from it (flip tables, engine kernel pointers) stay consistent.
#include <atomic>

// Runs the processor test once per process (idempotent, thread-safe). The flag is set
// only when the processor offers AVX2 and BMI2 and the OS saves the AVX state: the
// fast kernels use both instruction sets.
void ProbeCpu();

namespace cpuprobe {
// 0 before the probe; otherwise kProbed, plus kAvx2 when the fast kernels may run.
constexpr int kProbed = 1;
constexpr int kAvx2 = 2;
extern std::atomic<int> g_state;
} // namespace cpuprobe

// The flag (runs ProbeCpu first when nothing has probed yet). Cheap enough for
// per-call dispatch: one relaxed load.
inline bool CpuAvx2Enabled() {
    int state = cpuprobe::g_state.load(std::memory_order_relaxed);
    if (state == 0) {
        ProbeCpu();
        state = cpuprobe::g_state.load(std::memory_order_relaxed);
    }
    return (state & cpuprobe::kAvx2) != 0;
}

// Tests and benchmarks only: forces the portable choice for everything bound after
// the call (true), or back to the probe's answer (false). Never while engine threads
// run.
void ForcePortableKernels(bool portable);
