/*
 * Serves equal-sized blocks from chunks that carry their own occupancy bitmap behind the blocks. A
 * chunk lives in a fixed row of m_rows, which is what handles encode, while m_index lists the
 * occupied rows by address so that a plain pointer can be traced back to its chunk. Both
 * allocation calls go through FindRowForAlloc and TakeFromChunkIndexed, and both freeing calls end
 * in FreeBlock. m_firstRowWithRoom and each row's hint are lower bounds for the searches, so
 * freeing has to lower them. Until Init succeeds there are no rows and allocation fails.
 */
#include "shared/datafile/BlockPool.h"

#include <cstring>
#include <new>

namespace {
inline uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
} // namespace

bool CBlockPool::Init(int32_t blockSize, int32_t blocksPerChunk, int32_t maxChunks) {
    Destroy();
    // Whole bitmap bytes only: 100 becomes 96, and 7 becomes 0, which the next test refuses.
    blocksPerChunk &= ~7;
    // The upper limits keep the block index within the low 16 bits of a handle and row + 1 within
    // the high 16.
    if (blockSize <= 0 || blocksPerChunk <= 0 || blocksPerChunk > kMaxBlocksPerChunk || maxChunks <= 0 ||
        maxChunks > kMaxChunks)
        return false;
    m_rows.resize(static_cast<size_t>(maxChunks));
    m_index.reserve(static_cast<size_t>(maxChunks));
    m_blockSize = blockSize;
    m_blocksPerChunk = blocksPerChunk;
    m_maxChunks = maxChunks;
    return true;
}

void CBlockPool::Destroy() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_index.clear();
    m_index.shrink_to_fit();
    m_firstRowWithRoom = 0;
    m_chunksInUse = 0;
    m_maxChunks = 0;
}

// Unlike Destroy, this keeps the rows and sizes, so the pool can allocate again without Init.
// Pointers handed out before are dead.
void CBlockPool::FreeAll() {
    for (Row& r : m_rows) {
        r.memory.reset();
        r.freeBlocks = 0;
        r.hint = 0;
    }
    m_index.clear();
    m_chunksInUse = 0;
    m_firstRowWithRoom = 0;
}

// Prefers the lowest row with room over a new chunk, which lets higher chunks drain and be
// released. Returns -1 when no row is left or memory is refused.
int32_t CBlockPool::FindRowForAlloc() {
    for (int32_t row = m_firstRowWithRoom; row < m_maxChunks; ++row)
        if (m_rows[row].freeBlocks > 0) {
            m_firstRowWithRoom = row;
            return row;
        }
    // An empty row is looked for from the bottom: the hint tells only where the
    // first chunk with a free block may be, and chunks released below a chunk that
    // still has room leave empty rows under the hint.
    for (int32_t row = 0; row < m_maxChunks; ++row)
        if (!m_rows[row].memory) {
            if (!AddChunk(row)) return -1;
            m_firstRowWithRoom = row;
            return row;
        }
    return -1;
}

void* CBlockPool::Alloc() {
    int32_t row = FindRowForAlloc();
    return row < 0 ? nullptr : TakeFromChunk(row);
}

PoolHandle CBlockPool::AllocHandle() {
    int32_t row = FindRowForAlloc();
    if (row < 0) return 0;
    int32_t index = 0;
    TakeFromChunkIndexed(row, index);
    // Row 0, block 5 gives 65541. Adding 1 to the row keeps real handles above 65535, so 0 can
    // mean failure.
    return static_cast<PoolHandle>(row + 1) * 65536u + static_cast<PoolHandle>(index);
}

// The bitmap is not consulted: the handle of a freed block still yields an address while its chunk
// exists.
void* CBlockPool::HandleToPointer(PoolHandle handle) const {
    if (handle <= 0xFFFFu) return nullptr;
    int64_t row = static_cast<int64_t>(handle >> 16) - 1;
    int32_t index = static_cast<int32_t>(handle & 0xFFFFu);
    if (row >= m_maxChunks || !m_rows[row].memory || index >= m_blocksPerChunk) return nullptr;
    return m_rows[row].memory.get() + static_cast<size_t>(index) * static_cast<size_t>(m_blockSize);
}

uint8_t* CBlockPool::TakeFromChunk(int32_t row) {
    int32_t index = 0;
    return TakeFromChunkIndexed(row, index);
}

// The row must have a free block, or the scan would run off the bitmap.
uint8_t* CBlockPool::TakeFromChunkIndexed(int32_t row, int32_t& index) {
    Row& r = m_rows[row];
    uint8_t* bitmap = Bitmap(row);
    const int32_t bytes = m_blocksPerChunk / 8;
    int32_t byte = r.hint;
    while (bitmap[byte] == 0xFF) ++byte; // a row with free blocks has a clear bit at or after the hint
    // Inverting turns free blocks into set bits: 0x07 becomes 0xF8, whose lowest set bit is 3, so
    // block byte * 8 + 3 is taken.
    int bit = __builtin_ctz(static_cast<unsigned>(~bitmap[byte]) & 0xFFu);
    bitmap[byte] = static_cast<uint8_t>(bitmap[byte] | (1u << bit));
    --r.freeBlocks;
    int32_t next = byte;
    while (next < bytes && bitmap[next] == 0xFF) ++next;
    // A chunk that has just filled up keeps its old hint; FreeBlock lowers it if an earlier byte
    // gets a free block.
    if (next < bytes) r.hint = next;
    index = byte * 8 + bit;
    return r.memory.get() + static_cast<size_t>(index) * static_cast<size_t>(m_blockSize);
}

bool CBlockPool::AddChunk(int32_t row) {
    const size_t size = ChunkBlockBytes() + static_cast<size_t>(m_blocksPerChunk / 8);
    std::unique_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[size]);
    if (!mem) return false;
    Row& r = m_rows[row];
    r.memory = std::move(mem);
    r.freeBlocks = m_blocksPerChunk;
    r.hint = 0;
    std::memset(Bitmap(row), 0, static_cast<size_t>(m_blocksPerChunk / 8));
    const uintptr_t a = Addr(r.memory.get());
    // Insertion by address keeps m_index sorted, which the halving in FindChunk depends on. The
    // row must already own its memory here.
    size_t pos = 0;
    while (pos < m_index.size() && Addr(m_rows[m_index[pos]].memory.get()) <= a) ++pos;
    m_index.insert(m_index.begin() + static_cast<ptrdiff_t>(pos), row);
    ++m_chunksInUse;
    return true;
}

void CBlockPool::ReleaseChunk(int32_t row) {
    Row& r = m_rows[row];
    r.memory.reset();
    r.freeBlocks = 0;
    r.hint = 0;
    for (size_t i = 0; i < m_index.size(); ++i)
        if (m_index[i] == row) {
            m_index.erase(m_index.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    --m_chunksInUse;
}

int32_t CBlockPool::FindChunk(const void* address) const {
    const uintptr_t a = Addr(address);
    const uintptr_t span = ChunkBlockBytes();
    size_t lo = 0, hi = m_index.size();
    // Narrow to a few entries, then test them in order.
    while (hi - lo > 4) {
        size_t mid = lo + (hi - lo) / 2;
        uintptr_t base = Addr(m_rows[m_index[mid]].memory.get());
        if (a < base)
            hi = mid;
        else
            lo = mid;
    }
    for (size_t i = lo; i < hi; ++i) {
        int32_t row = m_index[i];
        uintptr_t base = Addr(m_rows[row].memory.get());
        if (a >= base && a - base < span) return row;
    }
    return -1;
}

void CBlockPool::FreeBlock(int32_t row, int32_t index) {
    Row& r = m_rows[row];
    uint8_t* bitmap = Bitmap(row);
    const uint8_t mask = static_cast<uint8_t>(1u << (index & 7));
    if (!(bitmap[index / 8] & mask)) return; // not handed out: ignore rather than corrupt the counts
    // This was the last block in use, so the chunk goes, and its bitmap with it; the bitmap may
    // not be touched after this. A lone block allocated and freed repeatedly therefore costs a
    // chunk allocation each time.
    if (r.freeBlocks + 1 == m_blocksPerChunk) {
        ReleaseChunk(row);
    } else {
        ++r.freeBlocks;
        bitmap[index / 8] = static_cast<uint8_t>(bitmap[index / 8] & ~mask);
        if (index / 8 < r.hint) r.hint = index / 8;
    }
    if (row < m_firstRowWithRoom) m_firstRowWithRoom = row;
}

void CBlockPool::Free(void* block) {
    if (!block) return;
    int32_t row = FindChunk(block);
    if (row < 0) return;
    size_t offset = Addr(block) - Addr(m_rows[row].memory.get());
    // With 48-byte blocks, offset 96 is block 2, while offset 100 is ignored.
    if (offset % static_cast<size_t>(m_blockSize) != 0) return; // inside a block, not its start
    FreeBlock(row, static_cast<int32_t>(offset / static_cast<size_t>(m_blockSize)));
}

void CBlockPool::FreeHandle(PoolHandle handle) {
    if (handle <= 0xFFFFu) return;
    int64_t row = static_cast<int64_t>(handle >> 16) - 1;
    int32_t index = static_cast<int32_t>(handle & 0xFFFFu);
    if (row >= m_maxChunks || !m_rows[row].memory || index >= m_blocksPerChunk) return;
    FreeBlock(static_cast<int32_t>(row), index);
}
