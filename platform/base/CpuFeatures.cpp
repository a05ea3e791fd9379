#include "platform/base/CpuFeatures.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

namespace platform {

bool CpuHasAvx2Bmi2() {
    // __builtin_cpu_supports consults CPUID and, for AVX, the OS's XSAVE state.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    }();
    return has;
}

bool CpuidShowsAvx2(uint32_t highestLeaf, uint32_t leaf7Ebx) { return highestLeaf > 6 && (leaf7Ebx >> 5 & 1) != 0; }

bool ProcessorReportsAvx2() {
    const unsigned highest = __get_cpuid_max(0, nullptr);
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (highest > 6) __cpuid_count(7, 0, a, b, c, d);
    return CpuidShowsAvx2(highest, b);
}

int LogicalProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

} // namespace platform
