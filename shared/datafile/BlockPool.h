#pragma once
// Equal-sized blocks handed out from large chunks, by address or by a 32-bit
// PoolHandle. Chunks are allocated on demand and returned to the system as soon as
// their last block is freed. Not thread-safe: one owner thread at a time.
#include <cstdint>
#include <memory>
#include <vector>

// (row + 1) * 65536 + block index in the chunk; 65535 or less names no block.
using PoolHandle = uint32_t;

class CBlockPool {
public:
    static constexpr int32_t kMaxBlocksPerChunk = 65536;
    static constexpr int32_t kMaxChunks = 65534;

    CBlockPool() = default;
    ~CBlockPool() { Destroy(); }
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    // blocksPerChunk is rounded down to a multiple of 8. Returns false (and the
    // pool hands out nothing) for sizes it cannot serve.
    bool Init(int32_t blockSize, int32_t blocksPerChunk, int32_t maxChunks);
    void Destroy();

    // Blocks are not cleared. Null (0 for a handle) when every chunk is full or
    // the system refuses a new chunk.
    void* Alloc();
    PoolHandle AllocHandle();
    void* HandleToPointer(PoolHandle handle) const;

    // Freeing an address or handle that does not name a handed-out block
    // (outside every chunk, inside a block, or already free) does nothing.
    void Free(void* block);
    void FreeHandle(PoolHandle handle);
    // Releases every chunk at once.
    void FreeAll();

    // Row whose blocks contain the address (the bitmap does not count); -1 when none.
    int32_t FindChunk(const void* address) const;

    int32_t BlockSize() const { return m_blockSize; }
    int32_t BlocksPerChunk() const { return m_blocksPerChunk; }
    int32_t ChunksInUse() const { return m_chunksInUse; }

private:
    struct Row {
        std::unique_ptr<uint8_t[]> memory; // blocks, then the occupancy bitmap
        int32_t freeBlocks = 0;
        int32_t hint = 0; // first bitmap byte that may have a clear bit
    };

    int32_t FindRowForAlloc();
    uint8_t* TakeFromChunk(int32_t row);
    uint8_t* TakeFromChunkIndexed(int32_t row, int32_t& index);
    bool AddChunk(int32_t row);
    void ReleaseChunk(int32_t row);
    void FreeBlock(int32_t row, int32_t index);
    uint8_t* Bitmap(int32_t row) const { return m_rows[row].memory.get() + ChunkBlockBytes(); }
    size_t ChunkBlockBytes() const { return static_cast<size_t>(m_blocksPerChunk) * static_cast<size_t>(m_blockSize); }

    std::vector<Row> m_rows;
    int32_t m_firstRowWithRoom = 0;
    int32_t m_blockSize = 0;
    int32_t m_blocksPerChunk = 0;
    int32_t m_maxChunks = 0;
    int32_t m_chunksInUse = 0;
    std::vector<int32_t> m_index; // rows in use, by ascending chunk address
};
