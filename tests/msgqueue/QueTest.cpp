/*
 * Checks a bounded first-in, first-out queue of pointers that is shared between threads. Push
 * blocks while the queue is full, TryPush refuses instead, and Pop waits up to the given time and
 * returns null if nothing came. The tests fill the queue or drive it round its ring, then compare
 * what comes out with the order of pushing. Where a second thread takes part, the checks must hold
 * however the threads are scheduled.
 */
#include "shared/msgqueue/Que.h"

#include "platform/base/Thread.h"
#include "platform/base/Tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Turns a number into an item that is compared but never dereferenced. The number must not be 0,
// since a null from Pop means that nothing came.
void* Token(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(CQue, PopTimesOutOnEmptyQueue) {
    CQue q;
    EXPECT_EQ(q.Pop(0), nullptr);
    EXPECT_EQ(q.Pop(100), nullptr);
}

TEST(CQue, FullQueueBlocksThePushUntilAPop) {
    CQue q;
    for (uintptr_t i = 1; i <= CQue::kCapacity; ++i) q.Push(Token(i));
    EXPECT_EQ(q.GetCount(), CQue::kCapacity);

    std::atomic<bool> pushed{false};
    platform::Thread producer;
    producer.Start("producer", [&] {
        q.Push(Token(9999));
        pushed = true;
    });
    // This holds whether or not the producer has run yet: pushed is set only after Push returns,
    // and that needs a free slot.
    EXPECT_FALSE(pushed.load()); // the queue is full: only a Pop lets it in
    EXPECT_EQ(q.GetCount(), CQue::kCapacity);

    EXPECT_EQ(q.Pop(0), Token(1));
    producer.Join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(q.GetCount(), CQue::kCapacity);
    for (uintptr_t i = 2; i <= CQue::kCapacity; ++i) ASSERT_EQ(q.Pop(0), Token(i));
    EXPECT_EQ(q.Pop(0), Token(9999));
}

TEST(CQue, ClearDropsItemsAndReleasesABlockedProducer) {
    CQue q;
    for (uintptr_t i = 1; i <= CQue::kCapacity; ++i) q.Push(Token(i));
    platform::Thread producer;
    producer.Start("producer", [&] { q.Push(Token(7)); });
    q.Clear(); // before or after the producer blocked: it gets in either way
    producer.Join();
    // The 7 survives because it could only enter once Clear had emptied the queue.
    EXPECT_EQ(q.Pop(0), Token(7));
    EXPECT_EQ(q.Pop(0), nullptr);
}

TEST(CQue, TwoProducersStayInOrderThroughTheWrap) {
    CQue q;
    constexpr uintptr_t kPerProducer = 20000; // several wraps of the 4096 slots
    auto produce = [&](uintptr_t tag) {
        // The producer goes in the upper 32 bits and its running number in the lower ones:
        // producer 2's fifth item is 0x200000005.
        for (uintptr_t i = 1; i <= kPerProducer; ++i) q.Push(Token((tag << 32) | i));
    };
    platform::Thread a, b;
    a.Start("a", [&] { produce(1); });
    b.Start("b", [&] { produce(2); });

    uintptr_t last[3] = {0, 0, 0};
    for (uintptr_t n = 0; n < 2 * kPerProducer; ++n) {
        auto v = reinterpret_cast<uintptr_t>(q.Pop(5000));
        ASSERT_NE(v, 0u);
        uintptr_t tag = v >> 32, seq = v & 0xFFFFFFFFu;
        ASSERT_TRUE(tag == 1 || tag == 2);
        // Items of the two producers may interleave freely, but each producer's numbers must rise
        // by exactly 1, which exposes a lost, doubled or overtaken item.
        ASSERT_EQ(seq, last[tag] + 1) << "producer " << tag;
        last[tag] = seq;
    }
    a.Join();
    b.Join();
    EXPECT_EQ(q.GetCount(), 0);
}

// Taking one item out of the queue, where the ring wraps or not: the oldest
// match goes and the others come out in their order.
TEST(CQue, TakeFirstRemovesTheOldestMatchAndKeepsTheOrderOfTheRest) {
    struct Case {
        const char* name;
        int offset; // items pushed and popped first: the ring then wraps inside the five
        uintptr_t wanted;
        std::vector<uintptr_t> left;
    } cases[] = {
        {"first", 0, 1, {2, 3, 2, 5}},
        {"oldest of two", 0, 2, {1, 3, 2, 5}},
        {"last", 0, 5, {1, 2, 3, 2}},
        {"wrapped, oldest of two", CQue::kSlots - 2, 2, {1, 3, 2, 5}},
        {"wrapped, after the wrap", CQue::kSlots - 2, 3, {1, 2, 2, 5}},
        {"wrapped, last", CQue::kSlots - 2, 5, {1, 2, 3, 2}},
        {"none", CQue::kSlots - 2, 9, {1, 2, 3, 2, 5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CQue q;
        // Each round moves the ring on by one slot and leaves it empty. After kSlots - 2 rounds, 1
        // and 2 fill the last two slots and 3, 2, 5 go on from the first.
        for (int i = 0; i < k.offset; ++i) {
            q.Push(Token(100));
            ASSERT_EQ(q.Pop(0), Token(100));
        }
        // The 2 occurs twice so that taking the newer one shows: it would leave 1, 2, 3, 5 instead
        // of 1, 3, 2, 5.
        for (uintptr_t v : {1, 2, 3, 2, 5}) q.Push(Token(v));
        const uintptr_t wanted = k.wanted;
        EXPECT_EQ(q.TakeFirst([wanted](const void* p) { return p == Token(wanted); }),
                  wanted == 9 ? nullptr : Token(wanted));
        EXPECT_EQ(q.GetCount(), static_cast<int>(k.left.size()));
        std::vector<uintptr_t> left;
        while (void* p = q.Pop(0)) left.push_back(reinterpret_cast<uintptr_t>(p));
        EXPECT_EQ(left, k.left);
    }
}

TEST(CQue, TakeFirstFreesASlotOfAFullQueue) {
    CQue q;
    for (uintptr_t i = 1; i <= CQue::kCapacity; ++i) q.Push(Token(i));
    // TryPush proves that the queue is full; a Push would wait forever, as no other thread pops
    // here.
    ASSERT_FALSE(q.TryPush(Token(9999)));
    EXPECT_EQ(q.TakeFirst([](const void* p) { return p == Token(2); }), Token(2));
    EXPECT_EQ(q.GetCount(), CQue::kCapacity - 1);
    EXPECT_TRUE(q.TryPush(Token(9999)));
    EXPECT_EQ(q.Pop(0), Token(1));
    for (uintptr_t i = 3; i <= CQue::kCapacity; ++i) ASSERT_EQ(q.Pop(0), Token(i));
    EXPECT_EQ(q.Pop(0), Token(9999));
}

TEST(CQue, ConsumerWaitingForeverWakesOnPush) {
    CQue q;
    void* got = nullptr;
    platform::Thread consumer;
    consumer.Start("consumer", [&] { got = q.Pop(CQue::kWaitForever); });
    q.Push(Token(42));
    consumer.Join();
    EXPECT_EQ(got, Token(42));
}

// Ping-pong between two threads whose queues poll before they sleep: every hand-over
// arrives, in order, whether it lands during the poll or after the consumer slept.
TEST(CQue, PollingConsumersMissNothing) {
    for (uint32_t spinUs : {1u, 50u, 5000u}) {
        SCOPED_TRACE(spinUs);
        CQue toWorker, toMaster;
        toWorker.SetSpinBeforeWait(spinUs);
        toMaster.SetSpinBeforeWait(spinUs);
        constexpr uintptr_t kRounds = 3000;
        platform::Thread worker;
        worker.Start("worker", [&] {
            for (;;) {
                auto v = reinterpret_cast<uintptr_t>(toWorker.Pop(CQue::kWaitForever));
                toMaster.Push(Token(v + 1));
                // The master sends 1, 3, ... 5999 and gets 2, 4, ... 6000 back. The worker tests
                // for 5999 after its reply, so the last round is answered too.
                if (v == 2 * kRounds - 1) return;
            }
        });
        for (uintptr_t i = 1; i < 2 * kRounds; i += 2) {
            toWorker.Push(Token(i));
            ASSERT_EQ(toMaster.Pop(5000), Token(i + 1));
        }
        worker.Join();
        EXPECT_EQ(toMaster.Pop(0), nullptr);
        EXPECT_EQ(toWorker.Pop(1), nullptr); // polls, then times out on an empty queue
    }
}

} // namespace
