#include "shared/engine/CpuProbe.h"

#include "platform/base/CpuFeatures.h"

#include <atomic>

namespace {

// Relaxed is enough: the flag is written before any engine thread starts, and a racing
// second probe writes the same value.
std::atomic<int> g_probed{0};
std::atomic<int> g_avx2{0};
std::atomic<int> g_forcePortable{0};

} // namespace

void ProbeCpu()
{
    if (g_probed.load(std::memory_order_relaxed))
        return;
    // AVX2 alone is not enough: the bit-extraction kernels also need BMI2, and some
    // processors (and virtual machines) report one without the other.
    g_avx2.store(platform::CpuHasAvx2Bmi2() ? 1 : 0, std::memory_order_relaxed);
    g_probed.store(1, std::memory_order_relaxed);
}

bool CpuAvx2Enabled()
{
    ProbeCpu();
    return g_avx2.load(std::memory_order_relaxed) != 0 && !g_forcePortable.load(std::memory_order_relaxed);
}

void ForcePortableKernels(bool portable)
{
    g_forcePortable.store(portable ? 1 : 0, std::memory_order_relaxed);
}
