#include "shared/datafile/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(BlockPool, BlocksPerChunkRoundDownToWholeBitmapBytes) {
    struct Case {
        const char* name;
        int32_t requested;
        int32_t expected;
    } cases[] = {{"multiple of 8", 50000, 50000}, {"17", 17, 16}, {"65536", 65536, 65536}};
    for (const Case& c : cases) {
        CBlockPool pool;
        ASSERT_TRUE(pool.Init(8, c.requested, 2)) << c.name;
        EXPECT_EQ(pool.BlocksPerChunk(), c.expected) << c.name;
    }
    CBlockPool pool;
    EXPECT_FALSE(pool.Init(8, 7, 2)); // no whole bitmap byte
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_FALSE(pool.Init(8, 65544, 2));
    EXPECT_FALSE(pool.Init(0, 64, 2));
    EXPECT_FALSE(pool.Init(8, 64, 65535));
}

TEST(BlockPool, FirstAllocationsTakeRowZeroInOrder) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(17, 64, 4));
    EXPECT_EQ(pool.AllocHandle(), 65536u);
    EXPECT_EQ(pool.AllocHandle(), 65537u);
    uint8_t* block0 = static_cast<uint8_t*>(pool.HandleToPointer(65536));
    uint8_t* block1 = static_cast<uint8_t*>(pool.HandleToPointer(65537));
    ASSERT_NE(block0, nullptr);
    EXPECT_EQ(block1 - block0, 17);
    EXPECT_EQ(pool.Alloc(), block0 + 2 * 17);
    EXPECT_EQ(pool.ChunksInUse(), 1);
    EXPECT_EQ(pool.HandleToPointer(0), nullptr);
    EXPECT_EQ(pool.HandleToPointer(65535), nullptr);
}

TEST(BlockPool, FreeingLastBlockReleasesChunkAndLowerRowsAreReused) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(4, 8, 3));
    std::vector<void*> row0, row1;
    for (int i = 0; i < 8; ++i) row0.push_back(pool.Alloc());
    for (int i = 0; i < 8; ++i) row1.push_back(pool.Alloc());
    EXPECT_EQ(pool.ChunksInUse(), 2);
    EXPECT_EQ(pool.FindChunk(row1[0]), 1);

    pool.Free(row0[5]);
    EXPECT_EQ(pool.Alloc(), row0[5]); // the lower row with room comes first

    for (void* p : row1) pool.Free(p);
    EXPECT_EQ(pool.ChunksInUse(), 1);
    EXPECT_EQ(pool.FindChunk(row1[0]), -1);
    void* again = pool.Alloc(); // lowest empty row gets a new chunk
    EXPECT_EQ(pool.FindChunk(again), 1);
    EXPECT_EQ(pool.ChunksInUse(), 2);
}

// Chunks released below a chunk that still has room leave their rows to be used
// again: the pool hands out every block it can hold, not only those above.
TEST(BlockPool, RowsReleasedBelowAChunkWithRoomAreUsedAgain) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(4, 8, 3));
    std::vector<void*> low;
    for (int i = 0; i < 16; ++i) low.push_back(pool.Alloc());
    void* kept = pool.Alloc(); // row 2, with room left
    ASSERT_EQ(pool.FindChunk(kept), 2);
    for (void* p : low) pool.Free(p);
    ASSERT_EQ(pool.ChunksInUse(), 1);
    int taken = 0;
    while (pool.Alloc()) ++taken;
    EXPECT_EQ(taken, 23) << "row 2's seven free blocks and both released rows";
    EXPECT_EQ(pool.ChunksInUse(), 3);
}

TEST(BlockPool, FullPoolReportsNothingAndInvalidHandlesDoNothing) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(8, 8, 2));
    for (int i = 0; i < 16; ++i) ASSERT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.AllocHandle(), 0u);
    pool.FreeHandle(0);
    pool.FreeHandle(65535);
    pool.FreeHandle(99u * 65536u); // row beyond the table
    EXPECT_EQ(pool.Alloc(), nullptr);
    pool.FreeHandle(2u * 65536u + 3u); // row 1, block 3
    EXPECT_EQ(pool.AllocHandle(), 2u * 65536u + 3u);
}

TEST(BlockPool, FreeingWhatIsNotHandedOutIsIgnored) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(16, 8, 2));
    uint8_t* a = static_cast<uint8_t*>(pool.Alloc());
    uint8_t* b = static_cast<uint8_t*>(pool.Alloc());
    int outside = 0;
    pool.Free(&outside);   // not in any chunk
    pool.Free(a + 3);      // inside a block
    pool.Free(a + 2 * 16); // a block never handed out
    pool.Free(nullptr);
    pool.Free(b);
    pool.Free(b);                 // twice
    pool.FreeHandle(65536u + 5u); // a free block by handle
    EXPECT_EQ(pool.ChunksInUse(), 1);
    // a is still taken: the next blocks are b's slot, then fresh ones, never a.
    std::set<void*> seen;
    for (int i = 0; i < 7; ++i) {
        void* p = pool.Alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, a);
        EXPECT_TRUE(seen.insert(p).second);
    }
    EXPECT_EQ(pool.FindChunk(pool.Alloc()), 1); // row 0 was full with a kept
}

TEST(BlockPool, FindChunkBoundaries) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(10, 8, 12));
    std::vector<uint8_t*> first;
    for (int row = 0; row < 12; ++row) {
        first.push_back(static_cast<uint8_t*>(pool.Alloc()));
        for (int i = 1; i < 8; ++i) pool.Alloc();
    }
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(pool.FindChunk(first[row]), row);
        EXPECT_EQ(pool.FindChunk(first[row] + 79), row);
        // Just past the last block lies the bitmap, which holds no block.
        EXPECT_EQ(pool.FindChunk(first[row] + 80), -1);
    }
}

TEST(BlockPool, RandomUseMatchesAModel) {
    CBlockPool pool;
    ASSERT_TRUE(pool.Init(24, 64, 8));
    std::mt19937 rng(7);
    std::vector<std::pair<uint8_t*, uint32_t>> live; // block and the stamp written into it
    uint32_t stamp = 0;
    for (int step = 0; step < 20000; ++step) {
        const bool alloc = live.empty() || (rng() % 100) < (live.size() < 400 ? 60u : 40u);
        if (alloc) {
            uint8_t* p = static_cast<uint8_t*>(pool.Alloc());
            if (!p) {
                EXPECT_EQ(live.size(), 512u);
                continue;
            }
            ++stamp;
            std::memcpy(p, &stamp, 4);
            std::memset(p + 4, 0xAB, 20);
            live.push_back({p, stamp});
        } else {
            size_t i = rng() % live.size();
            uint32_t s;
            std::memcpy(&s, live[i].first, 4);
            ASSERT_EQ(s, live[i].second) << "a live block was handed out twice";
            pool.Free(live[i].first);
            live[i] = live.back();
            live.pop_back();
        }
    }
    for (auto& [p, s] : live) {
        uint32_t got;
        std::memcpy(&got, p, 4);
        EXPECT_EQ(got, s);
        pool.Free(p);
    }
    EXPECT_EQ(pool.ChunksInUse(), 0);
    pool.Alloc();
    pool.FreeAll();
    EXPECT_EQ(pool.ChunksInUse(), 0);
    EXPECT_EQ(pool.AllocHandle(), 65536u);
}

} // namespace
