/*
 * Tests a hash table of two-entry buckets that search threads share through claims. A probe hands
 * out an entry marked busy, on a hit or a miss, or none; the holder writes keys, generation and
 * values and must release it. The probe's tag carries the generation in its low 8 bits and a count
 * flag; counted entries are protected and add to the fill, which decides when the table trims.
 * Keys are built for a chosen bucket, so several positions can be made to compete for its two
 * entries. Cache files, resizing and a stress run with several threads follow.
 */
#include "shared/engine/ReversiHash.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keys that land in bucket b of a table with n buckets: the bucket is
// (high half of keyOpp + low half of keyOwn) mod n.
struct Keys {
    uint64_t own, opp;
};
// The low half cancels out the variant: for b = 3, n = 13 and variant 1, low is (3 + 13 - 1) % 13
// + 91 = 93, and (1 + 93) % 13 = 3. Adding n * 7 leaves the remainder alone, and the variant in
// bits 40 and up lies outside the part of own that picks the bucket. Different variants thus give
// different positions in one bucket.
Keys KeysForBucket(uint32_t b, uint32_t n, uint32_t variant) {
    const uint64_t high = variant; // keyOpp's high half
    const uint32_t low = static_cast<uint32_t>((b + n - (variant % n)) % n) + n * 7u;
    return {low | (uint64_t{variant} << 40), (high << 32) | 0x5A5Au};
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class ReversiHashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(table.Allocate(1024), 0u); // 13 buckets
        // Tests build their keys from this copy, so one that allocates the table again has to keep
        // the size of 1024 bytes.
        n = table.GetBucketCount();
    }

    // Claims the position (tag: generation | count flag) and leaves the entry busy.
    HashEntry* Claim(Keys k, int32_t tag, int* hit = nullptr) {
        HashEntry* e = nullptr;
        // Probe returns 1 only for a stored position; 0 can mean a miss with an entry to fill or
        // no entry, so the pointer decides whether there is something to write.
        const int r = table.Probe(k.own, k.opp, &e, tag);
        if (hit) *hit = r;
        if (e) {
            e->StoreKeys(k.own, k.opp);
            e->StoreGeneration(static_cast<uint8_t>(tag & 255));
        }
        return e;
    }
    // Claims, fills and releases.
    HashEntry* Store(Keys k, int32_t tag, uint8_t depth) {
        HashEntry* e = Claim(k, tag);
        if (e) {
            e->StoreDepth(depth);
            e->Release();
        }
        return e;
    }

    CReversiHash table;
    uint32_t n = 0;
};

TEST(LargestPrimeBelowTest, SizesOfTheTable) {
    struct Row {
        const char* name;
        uint64_t bytes;
        uint32_t buckets;
    };
    // A bucket takes 64 bytes, so 1024 bytes allow 16 buckets and the largest prime below that is
    // 13; one megabyte allows 16384 and gives 16381.
    const Row rows[] = {
        {"minimal table", 1024, 13},
        {"one megabyte", 1ull << 20, 16381},
        {"512 MB, largest prime below 2^23", 512ull << 20, 8388593},
        {"1 GB", 1024ull << 20, 16777213},
        {"2 GB", 2048ull << 20, 33554393},
        {"4 GB, end of the prime table", 4096ull << 20, 67108859},
        {"above 4 GB is clamped", 64ull << 30, 67108859},
    };
    for (const Row& r : rows) EXPECT_EQ(LargestPrimeBelow(r.bytes / 64), r.buckets) << r.name;
}

TEST(ReversiHashAllocTest, ZeroAndTinySizesGiveTheMinimalTable) {
    CReversiHash table;
    // Allocate returns the bytes taken up by buckets, 13 * 64 = 832, while GetSizeBytes reports
    // the size after it was raised to 1024.
    EXPECT_EQ(table.Allocate(0), 832u);
    EXPECT_EQ(table.GetBucketCount(), 13u);
    EXPECT_EQ(table.GetSizeBytes(), 1024u);
    EXPECT_EQ(table.Allocate(100), 832u);
    EXPECT_EQ(table.Allocate(1u << 20), 16381u * 64);
    for (uint32_t i = 0; i < 2 * table.GetBucketCount(); ++i) {
        const HashEntry* e = table.EntryAt(i);
        ASSERT_EQ(e->keyOwn, ~0ull);
        ASSERT_EQ(e->keyOpp, ~0ull);
        ASSERT_EQ(e->flags, 0);
    }
}

TEST(ReversiHashAllocTest, NoTableMeansNoEntry) {
    CReversiHash table;
    HashEntry* e = nullptr;
    EXPECT_EQ(table.Probe(1, 2, &e, 0), 0);
    EXPECT_EQ(e, nullptr);
}

TEST_F(ReversiHashTest, MissThenHitOnTheSamePosition) {
    const Keys k = KeysForBucket(3, n, 1);
    int hit = -1;
    HashEntry* e = Claim(k, 5, &hit);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(hit, 0);
    // The busy bit stands alone because tag 5 lacks the count flag, so the entry is claimed but
    // not protected.
    EXPECT_EQ(e->flags, HASHF_BUSY);
    e->Release();
    HashEntry* again = Claim(k, 5, &hit);
    EXPECT_EQ(again, e);
    EXPECT_EQ(hit, 1);
    again->Release();
}

TEST_F(ReversiHashTest, BusyEntryRefusesASecondClaimUntilReleased) {
    const Keys k = KeysForBucket(4, n, 1);
    HashEntry* e = Claim(k, 1);
    ASSERT_NE(e, nullptr);
    HashEntry* other = nullptr;
    // The second probe comes back at once with 0 and no entry; waiting here would hang, since the
    // holder is this same thread.
    EXPECT_EQ(table.Probe(k.own, k.opp, &other, 1), 0);
    EXPECT_EQ(other, nullptr);
    e->Release();
    EXPECT_EQ(table.Probe(k.own, k.opp, &other, 1), 1);
    EXPECT_EQ(other, e);
    other->Release();
}

// A peek copies a settled entry of the position and nothing else, and leaves the
// bucket as it was: the entry is neither claimed nor aged.
TEST_F(ReversiHashTest, PeekCopiesOnlyASettledEntryOfThePosition) {
    struct Row {
        const char* name;
        bool releaseFirst; // the stored entry's claim ended
        bool sameKeys;     // the peek asks for the stored position
        bool found;
    };
    const Row rows[] = {
        {"settled entry of the position", true, true, true},
        {"entry still claimed", false, true, false},
        {"another position of the same bucket", true, false, false},
    };
    for (const Row& row : rows) {
        ASSERT_NE(table.Allocate(1024), 0u) << row.name;
        const Keys k = KeysForBucket(6, n, 1);
        HashEntry* e = Claim(k, 3);
        ASSERT_NE(e, nullptr) << row.name;
        e->StoreDepth(17);
        e->precision = 100;
        e->upper = -4000;
        e->lower = -6000;
        e->moves[0] = 19;
        if (row.releaseFirst) e->Release();
        const HashEntry* partner = table.EntryAt(e == table.EntryAt(12) ? 13 : 12); // bucket 6
        const uint8_t flagsBefore = e->flags, partnerFlags = partner->flags;
        const Keys asked = row.sameKeys ? k : KeysForBucket(6, n, 2);
        HashEntry copy{};
        EXPECT_EQ(table.Peek(asked.own, asked.opp, &copy), row.found) << row.name;
        if (row.found) {
            EXPECT_EQ(copy.depth, 17) << row.name;
            EXPECT_EQ(copy.upper, -4000) << row.name;
            EXPECT_EQ(copy.lower, -6000) << row.name;
            EXPECT_EQ(copy.moves[0], 19) << row.name;
        }
        EXPECT_EQ(e->flags, flagsBefore) << row.name;
        EXPECT_EQ(partner->flags, partnerFlags) << row.name;
        if (!row.releaseFirst) e->Release();
    }
}

TEST_F(ReversiHashTest, VictimIsTheOlderUnprotectedEntry) {
    const uint32_t b = 5;
    HashEntry* first = Store(KeysForBucket(b, n, 1), 1, 10);
    HashEntry* second = Store(KeysForBucket(b, n, 2), 1, 10);
    ASSERT_NE(first, second) << "two positions of one bucket share it";
    // `first` is now marked older; a third position replaces it.
    EXPECT_TRUE(first->flags & HASHF_OLDER);
    HashEntry* third = Store(KeysForBucket(b, n, 3), 1, 10);
    EXPECT_EQ(third, first);
    // Now `second` is the older one.
    HashEntry* fourth = Store(KeysForBucket(b, n, 4), 1, 10);
    EXPECT_EQ(fourth, second);
}

TEST_F(ReversiHashTest, FreshBucketFillsTheSecondEntryFirst) {
    const uint32_t b = 6;
    HashEntry* e = Store(KeysForBucket(b, n, 1), 1, 3);
    // With both entries empty the choice falls on the second, index 2 * 6 + 1 = 13; EntryAt
    // numbers entries across the buckets.
    EXPECT_EQ(e, table.EntryAt(2 * b + 1));
}

TEST_F(ReversiHashTest, CountedProbeOfProtectedBucketReplacesByDepthAndAge) {
    const uint32_t b = 7;
    const int32_t counted = 9 | kHashTagCount;
    // Depth decides first and age second: at 20 against 20 the newer entry is given up, and the
    // older one goes only once its depth of 5 is below 20.
    HashEntry* deep = Store(KeysForBucket(b, n, 1), counted, 20);
    HashEntry* newer = Store(KeysForBucket(b, n, 2), counted, 20);
    ASSERT_TRUE(deep->flags & HASHF_OLDER);
    // Equally deep: the more recently claimed one (without HASHF_OLDER) goes.
    HashEntry* victim = Store(KeysForBucket(b, n, 3), counted, 20);
    EXPECT_EQ(victim, newer);
    // Now `victim` is newer and `deep` older; make the older one strictly shallower.
    deep->StoreDepth(5);
    HashEntry* next = Store(KeysForBucket(b, n, 4), counted, 20);
    EXPECT_EQ(next, deep);
}

TEST_F(ReversiHashTest, NonCountingProbeLeavesAFullyProtectedBucketAlone) {
    const uint32_t b = 8;
    const int32_t counted = 2 | kHashTagCount;
    const Keys k1 = KeysForBucket(b, n, 1);
    Store(k1, counted, 12);
    Store(KeysForBucket(b, n, 2), counted, 12);
    HashEntry* e = nullptr;
    // Tag 2 names the same generation but lacks the count flag, and both entries are protected, so
    // the probe may not claim either one. No entry is busy here; the refusal comes from the
    // protection alone.
    EXPECT_EQ(table.Probe(k1.own, k1.opp, &e, 2), 0) << "even the stored position itself";
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(table.Probe(KeysForBucket(b, n, 3).own, KeysForBucket(b, n, 3).opp, &e, 2), 0);
    EXPECT_EQ(e, nullptr);
}

TEST_F(ReversiHashTest, CountingKeepsFillAndGenerationCounts) {
    const int32_t g = 4;
    Store(KeysForBucket(1, n, 1), g | kHashTagCount, 10);
    Store(KeysForBucket(2, n, 1), g | kHashTagCount, 10);
    Store(KeysForBucket(3, n, 1), g, 10); // not counted
    EXPECT_EQ(table.GetFill(), 2);
    EXPECT_EQ(table.GetGenerationCount(g), 2);
    // Re-storing a protected entry moves its count to the new generation.
    Store(KeysForBucket(1, n, 1), 6 | kHashTagCount, 10);
    EXPECT_EQ(table.GetFill(), 2);
    EXPECT_EQ(table.GetGenerationCount(g), 1);
    EXPECT_EQ(table.GetGenerationCount(6), 1);
}

TEST_F(ReversiHashTest, ReusedGenerationDropsItsLiveMarkAndItsOldCount) {
    const int first = table.NewGeneration(0, 0);
    table.MarkGenerationLive(first);
    Store(KeysForBucket(1, n, 1), first | kHashTagCount, 10);
    ASSERT_EQ(table.GetLiveCount(), 1);
    ASSERT_EQ(table.GetFill(), 1);
    int g = first;
    // Generation numbers fit in 8 bits, so 256 further calls come round to the first number, which
    // must not inherit its old live mark or count.
    for (int i = 0; i < 256; ++i) g = table.NewGeneration(0, 0);
    EXPECT_EQ(g, first);
    EXPECT_FALSE(table.IsGenerationLive(g));
    EXPECT_EQ(table.GetLiveCount(), 0);
    // The stale count leaves the fill, so it cannot keep the table "full" for good.
    EXPECT_EQ(table.GetGenerationCount(g), 0);
    EXPECT_EQ(table.GetFill(), 0);
}

TEST(ReversiHashTrimTest, ProbeDropsLiveGenerationsFromTheCurrentOneAtAQuarterFull) {
    CReversiHash table;
    table.Allocate(64 * 100); // 97 buckets, 194 entries: 25 percent is 49 entries
    const uint32_t n = table.GetBucketCount();
    ASSERT_EQ(n, 97u);
    std::vector<int> generations;
    for (int i = 0; i < 3; ++i) generations.push_back(table.NewGeneration(0, i));
    // 16 counted entries in each of the three generations: 48 entries, 24 percent.
    int stored = 0;
    for (int gi = 0; gi < 3; ++gi) {
        table.MarkGenerationLive(generations[gi]);
        for (int i = 0; i < 16; ++i, ++stored) {
            HashEntry* e = nullptr;
            // The running number gives each of the 48 positions its own bucket and leaves 60 and
            // 61 free as well, so no counted entry displaces another.
            const Keys k = KeysForBucket(static_cast<uint32_t>(stored), n, 1);
            table.Probe(k.own, k.opp, &e, generations[gi] | kHashTagCount);
            ASSERT_NE(e, nullptr);
            e->StoreKeys(k.own, k.opp);
            e->StoreGeneration(static_cast<uint8_t>(generations[gi]));
            e->Release();
        }
    }
    ASSERT_EQ(table.GetFill(), 48);
    ASSERT_EQ(table.GetLiveCount(), 3);
    // One more counted store reaches 25 percent; the next probe trims, starting with the
    // current generation (the last one made).
    HashEntry* e = nullptr;
    Keys k = KeysForBucket(60, n, 1);
    // The claim alone raises the fill: no keys or generation are written before the release, and
    // the count still reaches 49.
    table.Probe(k.own, k.opp, &e, generations[2] | kHashTagCount);
    ASSERT_NE(e, nullptr);
    e->Release();
    ASSERT_EQ(table.GetFill(), 49);
    k = KeysForBucket(61, n, 1);
    // This probe is not counted, so it adds nothing itself. Trimming takes 16 + 1 = 17 entries off
    // with the current generation, and 49 - 17 = 32 is about 16 percent, so the two older
    // generations stay live.
    table.Probe(k.own, k.opp, &e, generations[2]);
    e->Release();
    EXPECT_FALSE(table.IsGenerationLive(generations[2]));
    EXPECT_TRUE(table.IsGenerationLive(generations[0]));
    EXPECT_TRUE(table.IsGenerationLive(generations[1]));
    EXPECT_EQ(table.GetFill(), 32);
    EXPECT_EQ(table.GetLiveCount(), 2);
}

TEST(ReversiHashTrimTest, TrimEndsWhenNothingLiveIsLeft) {
    CReversiHash table;
    table.Allocate(64 * 13);
    const uint32_t n = table.GetBucketCount();
    // Counted entries of a generation that is not live cannot be trimmed; the probe
    // must still return after one pass.
    for (uint32_t b = 0; b < n; ++b) {
        HashEntry* e = nullptr;
        const Keys k = KeysForBucket(b, n, 1);
        // Generation 1 is never marked live. After the loop 13 of 26 entries are counted, which is
        // 50 percent and well over the trim limit.
        table.Probe(k.own, k.opp, &e, 1 | kHashTagCount);
        ASSERT_NE(e, nullptr);
        e->StoreKeys(k.own, k.opp);
        e->StoreGeneration(1);
        e->Release();
    }
    HashEntry* e = nullptr;
    table.Probe(123, 456, &e, 1);
    EXPECT_GE(table.GetFill(), static_cast<int32_t>(n));
}

TEST_F(ReversiHashTest, DropOwnerGenerationsForgetsOnlyThatOwner) {
    // Both generations carry 77, so a drop that compared that value without the owner would remove
    // the wrong one too.
    const int mine = table.NewGeneration(3, 77);
    const int theirs = table.NewGeneration(4, 77);
    table.MarkGenerationLive(mine);
    table.MarkGenerationLive(theirs);
    Store(KeysForBucket(1, n, 1), mine | kHashTagCount, 10);
    Store(KeysForBucket(2, n, 1), theirs | kHashTagCount, 10);
    table.DropOwnerGenerations(9, 1); // never recorded: nothing changes
    EXPECT_EQ(table.GetLiveCount(), 2);
    EXPECT_EQ(table.GetFill(), 2);
    table.DropOwnerGenerations(3, 77);
    EXPECT_FALSE(table.IsGenerationLive(mine));
    EXPECT_TRUE(table.IsGenerationLive(theirs));
    EXPECT_EQ(table.GetFill(), 1);
    EXPECT_EQ(table.GetLiveCount(), 1);
}

TEST_F(ReversiHashTest, ClearOwnerEntriesSkipsEntriesHeldBusy) {
    const Keys a = KeysForBucket(1, n, 1);
    const Keys b = KeysForBucket(2, n, 1);
    HashEntry* free = Claim(a, 1 | kHashTagCount);
    free->owner = 5;
    free->Release();
    HashEntry* held = Claim(b, 1 | kHashTagCount);
    held->owner = 5;
    ASSERT_EQ(table.GetFill(), 2);
    // The fill goes from 2 to 1: the released entry is emptied and uncounted, while the busy one
    // keeps its keys because its holder may still be writing to it.
    table.ClearOwnerEntries(5);
    EXPECT_EQ(free->keyOwn, ~0ull);
    EXPECT_EQ(free->owner, 0);
    EXPECT_EQ(table.GetFill(), 1);
    // The held entry is still its holder's.
    EXPECT_EQ(held->keyOwn, b.own);
    EXPECT_EQ(held->flags & HASHF_BUSY, HASHF_BUSY);
    held->Release();
}

class ReversiHashCacheTest : public ReversiHashTest {
protected:
    void SetUp() override {
        ReversiHashTest::SetUp();
        // The test name in the directory keeps the tests of this fixture from writing to the same
        // cache file.
        dir = std::filesystem::temp_directory_path() /
              ("kshash-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        path = (dir / "CacheData.zkh").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string path;
};

TEST_F(ReversiHashCacheTest, SaveAndLoadRestoreEntries) {
    const Keys k = KeysForBucket(9, n, 1);
    HashEntry* e = Claim(k, 3);
    e->StoreDepth(17);
    e->lower = -2000;
    e->upper = 4000;
    e->moves[0] = 42;
    e->Release();
    ASSERT_EQ(table.SaveCache(U16(path)), 1);
    // The file has the 13 buckets of 64 bytes plus 16 more bytes, 848 in all, so its length tells
    // which table size it was saved from.
    EXPECT_EQ(std::filesystem::file_size(path), 64u * n + 16);

    CReversiHash other;
    other.Allocate(1024);
    ASSERT_EQ(other.LoadCache(U16(path)), 1);
    HashEntry* found = nullptr;
    ASSERT_EQ(other.Probe(k.own, k.opp, &found, 3), 1);
    EXPECT_EQ(found->depth, 17);
    EXPECT_EQ(found->lower, -2000);
    EXPECT_EQ(found->upper, 4000);
    EXPECT_EQ(found->moves[0], 42);
    found->Release();
}

TEST_F(ReversiHashCacheTest, RefusesOtherSizesAndWrongMagic) {
    ASSERT_EQ(table.SaveCache(U16(path)), 1);
    CReversiHash bigger;
    bigger.Allocate(1u << 20);
    EXPECT_EQ(bigger.LoadCache(U16(path)), 0) << "length of another table size";

    {
        // Opening for both reading and writing keeps the contents, where output alone would
        // truncate the file. The inner scope closes the stream, so the changed byte is written out
        // before the load.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3);
        f.put('X');
    }
    const Keys k = KeysForBucket(2, n, 9);
    // This position is stored after the save and is therefore absent from the file, so finding it
    // afterwards shows that the table was not overwritten.
    Store(k, 1, 4);
    EXPECT_EQ(table.LoadCache(U16(path)), 0);
    EXPECT_TRUE(table.IsKnown(k.own, k.opp)) << "a refused file leaves the table untouched";
    EXPECT_EQ(table.LoadCache(U16((dir / "missing.zkh").string())), 0);
}

TEST_F(ReversiHashCacheTest, BusyMarksOfAFileAreNotLoaded) {
    HashEntry* e = Claim(KeysForBucket(3, n, 1), 1);
    ASSERT_EQ(table.SaveCache(U16(path)), 1); // saved while held
    e->Release();
    CReversiHash other;
    other.Allocate(1024);
    ASSERT_EQ(other.LoadCache(U16(path)), 1);
    // A busy bit taken from the file would have no holder to release it, and its entry could never
    // be claimed in the new table.
    for (uint32_t i = 0; i < 2 * n; ++i) EXPECT_EQ(other.EntryAt(i)->flags & HASHF_BUSY, 0);
}

TEST(ReversiHashCacheNoTableTest, SaveDeletesAndLoadSucceedsWithoutATable) {
    const auto path = std::filesystem::temp_directory_path() / "kshash-notable.zkh";
    { std::ofstream(path) << "old"; }
    CReversiHash table;
    // With no table, saving counts as success and removes the old file, and loading succeeds even
    // though that file is gone.
    EXPECT_EQ(table.SaveCache(U16(path.string())), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(table.LoadCache(U16(path.string())), 1);
}

TEST(ReversiHashResizeTest, ResizeWaitsForRunningSearches) {
    CReversiHash table;
    table.Allocate(1024);
    std::atomic<bool> resized{false};
    // The thread is declared outside the block and joined after it, because the resize cannot end
    // until the use object is destroyed; a join inside the block would wait for ever.
    std::thread resizer;
    {
        CReversiHash::SearchUse use(table);
        resizer = std::thread([&] {
            table.Resize(1u << 20);
            resized = true;
        });
        // Waiting until the resize is registered matters: a thread that had not yet started would
        // leave resized false as well and prove nothing.
        EXPECT_TRUE(netwait::WaitUntil([&] { return table.WaitingResizes() == 1; })) << "the resize never began";
        EXPECT_FALSE(resized.load()) << "resized under a running search";
        EXPECT_EQ(table.GetBucketCount(), 13u);
    }
    resizer.join();
    EXPECT_TRUE(resized.load());
    EXPECT_EQ(table.GetBucketCount(), 16381u);
}

// Many threads claim, fill and release entries of a small table at once. While a thread
// holds an entry no other thread may get it: each holder stamps the entry with its own
// pattern and checks that the stamp is still there when it lets go.
TEST(ReversiHashStressTest, ClaimedEntriesAreExclusive) {
    CReversiHash table;
    // At most 61 buckets, or 122 entries, serve 200 * 3 = 600 possible positions, so the threads
    // collide often.
    table.Allocate(64 * 61);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<int> violations{0};
    std::atomic<int> claims{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(static_cast<uint64_t>(t) * 7919 + 1);
            for (int i = 0; i < kRounds; ++i) {
                const uint64_t own = rng() % 200;
                const uint64_t opp = rng() % 3;
                HashEntry* e = nullptr;
                const int32_t tag = static_cast<int32_t>(rng() % 4) | ((i & 1) ? kHashTagCount : 0);
                const int hit = table.Probe(own, opp, &e, tag);
                if (!e) continue;
                claims.fetch_add(1, std::memory_order_relaxed);
                // The keys must be compared before StoreKeys overwrites them, or a false hit would
                // go unnoticed.
                if (hit && (e->keyOwn != own || e->keyOpp != opp)) violations.fetch_add(1);
                e->StoreKeys(own, opp);
                e->StoreGeneration(static_cast<uint8_t>(tag & 255));
                e->owner = static_cast<uint8_t>(t);
                e->StoreDepth(static_cast<uint8_t>(t * 10));
                e->lower = static_cast<int16_t>(t);
                // Yielding while the entry is held gives other threads a chance to break in
                // between the stamp and the check.
                std::this_thread::yield();
                if (e->owner != t || e->lower != t) violations.fetch_add(1);
                e->Release();
                if (i % 5000 == 0) table.NewGeneration(static_cast<uint8_t>(t), i);
            }
        });
    }
    // One thread keeps releasing an owner's entries while the others probe.
    std::thread clearer([&] {
        for (int i = 0; i < 50; ++i) {
            table.ClearOwnerEntries(static_cast<uint8_t>(i % kThreads));
            table.DropOwnerGenerations(static_cast<uint8_t>(i % kThreads), i);
        }
    });
    for (auto& th : threads) th.join();
    clearer.join();
    EXPECT_EQ(violations.load(), 0);
    // A probe never waits for a busy entry, so how many claims succeed depends on
    // scheduling; the test only needs some to have happened.
    EXPECT_GT(claims.load(), 0);
    // The joins come first, so no thread holds a claim any more, and a bit still set would block
    // its entry for good.
    for (uint32_t i = 0; i < 2 * table.GetBucketCount(); ++i)
        EXPECT_EQ(table.EntryAt(i)->flags & HASHF_BUSY, 0) << "entry " << i << " left busy";
}

} // namespace
