#pragma once
// The size-keyed pool of message blocks. Every block that travels through a CQue of
// the distributed search is taken here and given back by its receiver under the
// size it was taken with. Blocks come from std::malloc, so a block the datagram
// client allocated (a NetEvent or its data) may be given back here too.
#include <cstddef>

// A block of size bytes (contents undefined). Never null: an exhausted heap throws
// std::bad_alloc, which the thread entries of the distributed search catch.
void* AllocMsgBlock(size_t size);
// Keeps block for the next AllocMsgBlock(size) when that size is registered and
// its free list is not full; otherwise frees it. Null is ignored.
void FreeMsgBlock(void* block, size_t size);

// Limits of the pool.
constexpr int kMsgPoolMaxSizes = 128;
constexpr int kMsgPoolMaxFreePerSize = 1024;

// For tests and statistics: free blocks kept for size (-1 when it is not registered)
// and the number of registered sizes.
int MsgBlockPoolFreeCount(size_t size);
int MsgBlockPoolSizeCount();
