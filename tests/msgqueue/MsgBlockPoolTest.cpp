/*
 * Checks the process-wide pool that recycles message blocks by exact size: reuse of a freed block,
 * registration of a size, the cap on free blocks and use from several threads. The pool outlives
 * each test, so the tests work on sizes of their own; otherwise the counts they expect would
 * depend on what ran before.
 */
#include "shared/msgqueue/MsgBlockPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MsgBlockPoolTest, FreedBlockIsHandedOutAgain) {
    constexpr size_t kSize = 7001; // a size no other code of the test uses
    void* a = AllocMsgBlock(kSize);
    FreeMsgBlock(a, kSize);
    EXPECT_EQ(1, MsgBlockPoolFreeCount(kSize));
    void* b = AllocMsgBlock(kSize);
    EXPECT_EQ(a, b);
    EXPECT_EQ(0, MsgBlockPoolFreeCount(kSize));
    FreeMsgBlock(b, kSize);
}

TEST(MsgBlockPoolTest, OddSizeRegistersOnce) {
    constexpr size_t kSize = 7013;
    // A count of -1 means that the size is not registered, while 0 means registered with no free
    // block.
    EXPECT_EQ(-1, MsgBlockPoolFreeCount(kSize));
    const int before = MsgBlockPoolSizeCount();
    void* a = AllocMsgBlock(kSize);
    void* b = AllocMsgBlock(kSize);
    EXPECT_EQ(before + 1, MsgBlockPoolSizeCount());
    FreeMsgBlock(a, kSize);
    FreeMsgBlock(b, kSize);
    EXPECT_EQ(2, MsgBlockPoolFreeCount(kSize));
}

TEST(MsgBlockPoolTest, UnregisteredSizeGoesToTheHeap) {
    // Freeing under a size never taken from the pool must not register it.
    void* block = std::malloc(7027);
    FreeMsgBlock(block, 7027);
    EXPECT_EQ(-1, MsgBlockPoolFreeCount(7027));
    FreeMsgBlock(nullptr, 7027);
}

TEST(MsgBlockPoolTest, KeepsAtMost1024FreeBlocksPerSize) {
    constexpr size_t kSize = 7039;
    std::vector<void*> blocks;
    for (int i = 0; i < kMsgPoolMaxFreePerSize + 1; ++i) blocks.push_back(AllocMsgBlock(kSize));
    // One block more than the cap is out at this point, so the last free finds the list full and
    // the count stays at the cap.
    for (void* b : blocks) FreeMsgBlock(b, kSize);
    EXPECT_EQ(kMsgPoolMaxFreePerSize, MsgBlockPoolFreeCount(kSize));
    blocks.clear();
    for (int i = 0; i < kMsgPoolMaxFreePerSize; ++i) blocks.push_back(AllocMsgBlock(kSize));
    EXPECT_EQ(0, MsgBlockPoolFreeCount(kSize));
    for (void* b : blocks) FreeMsgBlock(b, kSize);
}

TEST(MsgBlockPoolTest, ThreadsShareThePoolSafely) {
    // Every thread registers the same new sizes at once and recycles blocks; the
    // sanitizer builds check the lock-free registry reads.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                const size_t size = 7100 + (i % 5);
                auto* p = static_cast<unsigned char*>(AllocMsgBlock(size));
                p[0] = p[size - 1] = 1;
                FreeMsgBlock(p, size);
            }
        });
    for (auto& t : threads) t.join();
    for (size_t size = 7100; size < 7105; ++size) {
        EXPECT_GE(MsgBlockPoolFreeCount(size), 1);
        // A thread holds one block at a time, so four threads never need more than four of a size.
        EXPECT_LE(MsgBlockPoolFreeCount(size), 4);
    }
}

} // namespace
