#pragma once
// Forces a stdio stream's data to the storage device, so that a file can safely
// replace another by rename once this returned true.
#include <cstdio>

#include <unistd.h>

namespace platform {

inline bool SyncFile(std::FILE* f) { return f && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0; }

} // namespace platform
