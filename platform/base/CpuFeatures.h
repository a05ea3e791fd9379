#pragma once
// Processor features that choose the engine's kernels.
namespace platform {

// True when the processor has AVX2 and BMI2 and the OS saves the AVX state:
// the bit-extraction kernels may run. Probed once; the answer never changes.
bool CpuHasAvx2Bmi2();

// Number of logical processors the process may run on.
int LogicalProcessorCount();

} // namespace platform
