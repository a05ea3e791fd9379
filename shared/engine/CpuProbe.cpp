#include "shared/engine/CpuProbe.h"

#include "platform/base/CpuFeatures.h"

namespace cpuprobe {
// Relaxed is enough: the flag is written before any engine thread starts, and a racing
// second probe writes the same value.
std::atomic<int> g_state{0};
} // namespace cpuprobe

namespace {

std::atomic<bool> g_forcePortable{false};

int ProbedState() {
    // AVX2 alone is not enough: the bit-extraction kernels also need BMI2, and some
    // processors (and virtual machines) report one without the other.
    const bool fast = platform::CpuHasAvx2Bmi2() && !g_forcePortable.load(std::memory_order_relaxed);
    return cpuprobe::kProbed | (fast ? cpuprobe::kAvx2 : 0);
}

} // namespace

void ProbeCpu() {
    if (cpuprobe::g_state.load(std::memory_order_relaxed) == 0)
        cpuprobe::g_state.store(ProbedState(), std::memory_order_relaxed);
}

void ForcePortableKernels(bool portable) {
    g_forcePortable.store(portable, std::memory_order_relaxed);
    cpuprobe::g_state.store(ProbedState(), std::memory_order_relaxed);
}
