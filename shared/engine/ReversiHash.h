#pragma once
// CReversiHash: the one transposition table of the process, shared by every engine.
//
// Buckets of two 32-byte entries fill one 64-byte cache line. A bucket belongs to one
// of 256 spin-lock stripes, held only while a probe decides which entry it claims;
// afterwards the entry's busy bit is the lock, held by the claiming thread until it
// clears the bit. A probe never waits: a held stripe, a busy entry or a bucket it may
// not touch costs one failed probe and the caller searches without the table.
//
// Generations protect the deep results of recent requests ("counted" entries) from
// replacement and age them out as the table fills. The counters behind that are
// statistics updated with relaxed atomics; small drift between threads is clamped.
//
// Fields that other threads read while the holder of a busy entry writes them (keys,
// flags, depth, generation) are written through the atomic helpers below.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/base/SpinLock.h"

constexpr uint8_t HASHF_BUSY = 1;
constexpr uint8_t HASHF_COUNTED = 2;
constexpr uint8_t HASHF_OLDER = 4;

constexpr int kHashMoveSlots = 7;
constexpr uint8_t kHashNoMove = 255;
// Missing bounds: the midgame and the endgame use different sentinels so that an
// entry tells which search wrote it.
constexpr int16_t kMidgameNoUpper = 32500;
constexpr int16_t kMidgameNoLower = -32500;
constexpr int16_t kEndgameNoUpper = 32501;
constexpr int16_t kEndgameNoLower = -32501;
// Probe tag: generation in bits 0-7, count flag in bit 8.
constexpr int32_t kHashTagCount = 256;

// One entry; also the record of the cache file, byte for byte.
struct HashEntry {
    uint8_t depth;     // remaining depth (midgame) or empty squares (endgame)
    uint8_t precision; // probabilistic-cut percentile, 100 without
    uint8_t flags;     // HASHF_*
    uint8_t generation;
    uint8_t owner;                 // cache owner id of the request that stored it
    uint8_t moves[kHashMoveSlots]; // best first, 255 ends a shorter list
    int16_t upper;
    int16_t lower;
    uint64_t keyOwn; // discs of the side to move
    uint64_t keyOpp; // discs of the other side

    static constexpr uint64_t kEmptyKey = ~0ull;

    uint8_t LoadFlags() const { return std::atomic_ref<const uint8_t>(flags).load(std::memory_order_acquire); }
    uint64_t LoadKeyOwn() const { return std::atomic_ref<const uint64_t>(keyOwn).load(std::memory_order_relaxed); }
    uint64_t LoadKeyOpp() const { return std::atomic_ref<const uint64_t>(keyOpp).load(std::memory_order_relaxed); }
    uint8_t LoadDepth() const { return std::atomic_ref<const uint8_t>(depth).load(std::memory_order_relaxed); }
    uint8_t LoadGeneration() const {
        return std::atomic_ref<const uint8_t>(generation).load(std::memory_order_relaxed);
    }

    void StoreKeys(uint64_t own, uint64_t opp) {
        std::atomic_ref<uint64_t>(keyOwn).store(own, std::memory_order_relaxed);
        std::atomic_ref<uint64_t>(keyOpp).store(opp, std::memory_order_relaxed);
    }
    void StoreDepth(uint8_t d) { std::atomic_ref<uint8_t>(depth).store(d, std::memory_order_relaxed); }
    void StoreGeneration(uint8_t g) { std::atomic_ref<uint8_t>(generation).store(g, std::memory_order_relaxed); }
    void StoreFlags(uint8_t f) { std::atomic_ref<uint8_t>(flags).store(f, std::memory_order_release); }
    void AddFlags(uint8_t f) { std::atomic_ref<uint8_t>(flags).fetch_or(f, std::memory_order_acq_rel); }
    // Ends the claim; the release order publishes everything the holder wrote.
    void Release() {
        std::atomic_ref<uint8_t>(flags).fetch_and(static_cast<uint8_t>(~HASHF_BUSY), std::memory_order_release);
    }

    bool Matches(uint64_t own, uint64_t opp) const { return LoadKeyOwn() == own && LoadKeyOpp() == opp; }
};
static_assert(sizeof(HashEntry) == 32);
static_assert(offsetof(HashEntry, flags) == 2);
static_assert(offsetof(HashEntry, owner) == 4);
static_assert(offsetof(HashEntry, moves) == 5);
static_assert(offsetof(HashEntry, upper) == 12);
static_assert(offsetof(HashEntry, lower) == 14);
static_assert(offsetof(HashEntry, keyOwn) == 16);
static_assert(offsetof(HashEntry, keyOpp) == 24);

// Bucket count for a candidate count b: the largest prime below b, or for b from 2^23
// on the largest prime below a whole multiple of 2^20 (at most 64 x 2^20).
uint32_t LargestPrimeBelow(uint64_t b);

class CReversiHash {
public:
    static constexpr int kStripes = 256;
    static constexpr int kGenerations = 256;
    static constexpr int kEntriesPerPage = 256;
    static constexpr size_t kPageBytes = kEntriesPerPage * sizeof(HashEntry);
    static constexpr char kCacheMagic[16] = "ZK_Cache____100";

    CReversiHash();
    ~CReversiHash();
    CReversiHash(const CReversiHash&) = delete;
    CReversiHash& operator=(const CReversiHash&) = delete;

    // Builds a new empty table for a size in bytes (below 1024 means 1024); returns
    // its size (2N x 32) or 0 when memory ran out (no table then).
    uint64_t Allocate(uint64_t bytes);
    void FreeTable();
    // Waits until no search uses the table (see SearchUse), then reallocates under
    // all stripes. 1 on success, 0 when the allocation failed.
    int Resize(uint64_t bytes);
    // Resizes that wait for the table's searches to leave (for tests that must know
    // a resize is blocked before they let it go).
    int WaitingResizes() {
        std::lock_guard<std::mutex> lock(useMutex_);
        return resizers_;
    }
    uint64_t GetSizeBytes() const { return configuredBytes_; }
    uint32_t GetBucketCount() const { return buckets_; }
    bool HasTable() const { return entries_ != nullptr; }

    // 1 = hit, 0 = miss or no entry; *out is set only when an entry was claimed.
    int Probe(uint64_t keyOwn, uint64_t keyOpp, HashEntry** out, int32_t tag);
    // The bucket of a position, for unlocked peeks and prefetches. Needs a table.
    const HashEntry* Bucket(uint64_t keyOwn, uint64_t keyOpp) const {
        return entries_ + 2 * BucketIndex(keyOwn, keyOpp);
    }
    void Prefetch(uint64_t keyOwn, uint64_t keyOpp) const {
        if (entries_) __builtin_prefetch(Bucket(keyOwn, keyOpp));
    }
    // A copy of the position's entry when the bucket holds it and nobody has it
    // claimed; false also when the stripe is held (a peek never waits). Unlike Probe
    // it claims and replaces nothing.
    bool Peek(uint64_t keyOwn, uint64_t keyOpp, HashEntry* out);
    // Whether either entry of the bucket holds the position (no claim, no lock).
    bool IsKnown(uint64_t keyOwn, uint64_t keyOpp) const {
        if (!entries_) return false;
        const HashEntry* b = Bucket(keyOwn, keyOpp);
        return b[0].Matches(keyOwn, keyOpp) || b[1].Matches(keyOwn, keyOpp);
    }

    int NewGeneration(uint8_t ownerId, int32_t ownerKey);
    int MarkGenerationLive(int generation);
    void TrimGenerations();
    void DropOwnerGenerations(uint8_t ownerId, int32_t ownerKey);
    void ClearOwnerEntries(uint8_t ownerId);

    // path: UTF-16 with '\' or '/'. 1 on success (also when there is no table).
    int SaveCache(std::u16string_view path);
    int LoadCache(std::u16string_view path);

    // Searches hold one of these for their whole run so that a resize waits for
    // them and new searches wait for a pending resize. Nesting on one thread is
    // allowed (a search that starts another on the same thread).
    class SearchUse {
    public:
        explicit SearchUse(CReversiHash& table);
        ~SearchUse();
        SearchUse(const SearchUse&) = delete;
        SearchUse& operator=(const SearchUse&) = delete;

    private:
        CReversiHash& table_;
    };

    // Statistics, for tests and the statistics display.
    int32_t GetFill() const { return fill_.load(std::memory_order_relaxed); }
    int32_t GetLiveCount() const { return liveCount_.load(std::memory_order_relaxed); }
    int32_t GetGenerationCount(int g) const { return count_[g & 255].load(std::memory_order_relaxed); }
    bool IsGenerationLive(int g) const { return live_[g & 255].load(std::memory_order_relaxed) != 0; }
    int GetCurrentGeneration() const { return current_.load(std::memory_order_relaxed); }
    // Entry i (0 .. 2N-1), for tests and the cache file.
    HashEntry* EntryAt(uint32_t i) { return entries_ + i; }

private:
    struct alignas(64) Stripe {
        platform::SpinLock lock;
    };

    uint32_t BucketIndex(uint64_t keyOwn, uint64_t keyOpp) const {
        // mix mod N without a division (exact for 32-bit operands): the ordering kernels
        // compute this for every child they prefetch.
        const uint32_t mix = static_cast<uint32_t>(keyOpp >> 32) + static_cast<uint32_t>(keyOwn);
        const uint64_t low = bucketMagic_ * mix;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * buckets_) >> 64);
    }
    bool IsProtected(const HashEntry& e) const {
        return (e.LoadFlags() & HASHF_COUNTED) && count_[e.LoadGeneration()].load(std::memory_order_relaxed) > 0;
    }
    void Trim();
    void DropGeneration(int g);
    void ClampCounters();
    void LockAll();
    void UnlockAll();
    void FreeEntries();

    std::unique_ptr<Stripe[]> stripes_;
    HashEntry* entries_ = nullptr;
    uint32_t buckets_ = 0;
    uint64_t bucketMagic_ = 0; // 2^64 / N rounded up
    uint64_t configuredBytes_ = 0;

    std::atomic<int32_t> current_{0};
    std::atomic<int32_t> count_[kGenerations];
    std::atomic<int32_t> live_[kGenerations];
    std::atomic<uint8_t> owner_[kGenerations];
    std::atomic<int32_t> ownerKey_[kGenerations];
    std::atomic<int32_t> fill_{0};
    std::atomic<int32_t> liveCount_{0};

    // Search use against resize: a resize waits for the users to leave and keeps
    // new ones out while it waits.
    std::mutex useMutex_;
    std::condition_variable useChanged_;
    int users_ = 0;
    int resizers_ = 0;
};

// The process-wide table every engine uses.
extern CReversiHash g_ReversiHash;
