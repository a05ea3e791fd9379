#pragma once
// Processor features that choose the engine's kernels.
#include <cstdint>

namespace platform {

// True when the processor has AVX2 and BMI2 and the OS saves the AVX state:
// the bit-extraction kernels may run. Probed once; the answer never changes.
bool CpuHasAvx2Bmi2();

// Whether CPUID reports AVX2: bit 5 of EBX of leaf 7, sub-leaf 0, which is read
// only when leaf 0 names a highest leaf above 6. BMI2 plays no part.
bool CpuidShowsAvx2(uint32_t highestLeaf, uint32_t leaf7Ebx);
// That answer for this processor: what the programs' titles name as AVX2.
bool ProcessorReportsAvx2();

// Number of logical processors the process may run on.
int LogicalProcessorCount();

} // namespace platform
