#pragma once
// The process-wide processor flag that chooses AVX2 / bit-extraction or portable
// code everywhere in the engine. Probed once; the value never changes afterwards, so
// kernels bound from it (flip tables, engine kernel pointers) stay consistent.

// Runs the processor test once per process (idempotent, thread-safe). The flag is set
// only when the processor offers AVX2 and BMI2 and the OS saves the AVX state: the
// fast kernels use both instruction sets.
void ProbeCpu();

// The flag (runs ProbeCpu first when nothing has probed yet).
bool CpuAvx2Enabled();

// Tests and benchmarks only: forces the portable choice for everything bound after
// the call (true), or back to the probe's answer (false). Never while engine threads
// run.
void ForcePortableKernels(bool portable);
