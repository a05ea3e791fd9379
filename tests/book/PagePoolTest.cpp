#include "game/book/PagePool.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PagePool, FirstHandleAndSequentialLayout) {
    CPagePool pool;
    pool.mode = 1;
    pool.nextUnit = CPagePool::kUnitsPerPage; // the first allocation opens a page
    const uint32_t first = pool.Alloc(8);
    EXPECT_EQ(first, 262144u);
    EXPECT_EQ(pool.PageCount(), 1);
    EXPECT_EQ(pool.Alloc(12), 262144u + 2);
    EXPECT_EQ(pool.LengthAt(262144u + 2), 3);
    EXPECT_EQ(pool.FreeUnits(0), CPagePool::kUnitsPerPage - 5);
    // Data addresses follow the unit offsets.
    EXPECT_EQ(pool.GetData(262144u + 2) - pool.GetData(first), 2);

    // A block that still fits ends exactly at the page end; the next opens page 2.
    pool.nextUnit = CPagePool::kUnitsPerPage - 4;
    EXPECT_EQ(pool.Alloc(16), (1u << 18) | (CPagePool::kUnitsPerPage - 4));
    EXPECT_EQ(pool.Alloc(4), 2u << 18);
    EXPECT_EQ(pool.PageCount(), 2);
    EXPECT_EQ(pool.nextUnit, 1);
}

TEST(PagePool, FirstFitReusesFreedSpace) {
    CPagePool pool;
    uint32_t h[20];
    for (uint32_t& x : h) x = pool.Alloc(8);
    EXPECT_EQ(h[0], 262144u);
    EXPECT_EQ(h[5], 262144u + 10);
    pool.Free(h[5]);
    EXPECT_EQ(pool.LengthAt(h[5]), 0);
    // The freed two units are the first run that fits.
    EXPECT_EQ(pool.Alloc(8), h[5]);
    // A block that does not fit the hole goes after the last block.
    pool.Free(h[7]);
    EXPECT_EQ(pool.Alloc(12), 262144u + 40);
    EXPECT_EQ(pool.Alloc(4), h[7]);
}

TEST(PagePool, FreedSpaceInAFullPageIsFoundAgain) {
    // Fill one page with 255-unit blocks and a tail, so that a failed search lowers
    // the page's largest-run hint; space freed afterwards must still be used.
    CPagePool pool;
    std::vector<uint32_t> blocks;
    int32_t used = 0;
    while (used + 255 <= CPagePool::kUnitsPerPage) {
        blocks.push_back(pool.Alloc(255 * 4));
        used += 255;
    }
    while (used < CPagePool::kUnitsPerPage) {
        blocks.push_back(pool.Alloc(4));
        ++used;
    }
    ASSERT_EQ(pool.PageCount(), 1);
    EXPECT_EQ(pool.FreeUnits(0), 0);
    // Two single free units apart: a two-unit block does not fit, and the failed
    // search lowers the hint to the longest run it saw.
    pool.Free(blocks[blocks.size() - 1]);
    pool.Free(blocks[blocks.size() - 3]);
    const uint32_t other = pool.Alloc(8);
    EXPECT_EQ(other >> 18, 2u);
    EXPECT_EQ(pool.LargestRunHint(0), 1);
    pool.Free(blocks[3]);
    EXPECT_GE(pool.LargestRunHint(0), 255);
    EXPECT_EQ(pool.Alloc(255 * 4), blocks[3]);
    EXPECT_EQ(pool.PageCount(), 2);
}

TEST(PagePool, RefusesSizesOutsideItsRangeAndFreesEverything) {
    CPagePool pool;
    EXPECT_EQ(pool.Alloc(0), 0u);
    EXPECT_EQ(pool.Alloc(1024), 0u);
    EXPECT_NE(pool.Alloc(1020), 0u);
    pool.Free(0); // no block: nothing happens
    pool.FreeAll();
    EXPECT_EQ(pool.PageCount(), 0);
}

TEST(PagePool, AnAllocationInAPageMakesItsWholeFreeSpaceUsableAgain) {
    // A full page of one-unit blocks; two single free units let a two-unit search
    // fail and lower the hint to 1.
    CPagePool pool;
    std::vector<uint32_t> units;
    for (int32_t u = 0; u < CPagePool::kUnitsPerPage; ++u) units.push_back(pool.Alloc(4));
    ASSERT_EQ(pool.PageCount(), 1);
    pool.Free(units[5]);
    pool.Free(units[7]);
    ASSERT_EQ(pool.Alloc(8) >> 18, 2u);
    ASSERT_EQ(pool.LargestRunHint(0), 1);
    // 125 units freed from the front, each next to a block still in use when it
    // is freed: freeing alone does not show the run.
    for (int32_t u = 1000; u < 1125; ++u) pool.Free(units[static_cast<size_t>(u)]);
    // A one-unit block takes unit 5; the page, with 125 of its free units in one
    // run, then serves a 64-unit request instead of a page after it.
    EXPECT_EQ(pool.Alloc(4), units[5]);
    EXPECT_EQ(pool.FreeUnits(0), 126);
    EXPECT_EQ(pool.Alloc(64 * 4), units[1000]);
}
