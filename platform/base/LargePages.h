#pragma once
// Large memory tables touched at random (the transposition table) spend much of
// their time in address translation with small pages. These helpers align such a
// block to the large-page size and ask the system to back it with large pages
// where it can; elsewhere they change nothing.
#include <cstddef>

namespace platform {

// The alignment that lets a block be backed by large pages (2 MB on x86-64 Linux).
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// A hint only: the block stays valid and usable whether or not it is honoured.
void AdviseLargePages(void* block, std::size_t bytes);

} // namespace platform
