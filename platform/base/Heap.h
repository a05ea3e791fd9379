#pragma once
// The process's memory seen from the program: how much of it is resident, and
// handing back what the heap keeps free after a burst of short-lived allocations.
#include <cstddef>

namespace platform {

// Bytes of the process's memory present in RAM now (its resident set); 0 where
// the system does not tell.
size_t ResidentBytes();

// Returns the free memory the heap keeps to the system where the heap allows it.
void ReleaseFreeHeap();

} // namespace platform
