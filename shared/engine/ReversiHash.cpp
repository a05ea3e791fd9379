/*
 * Stores searched positions in one block of two-entry buckets, indexed modulo a prime bucket
 * count. A probe picks an entry under a stripe lock it does not wait for, marks it busy and hands
 * it to the caller, who writes it and clears the mark. Counters per generation number, with fill_
 * as their running sum, decide which entries resist replacement; dropping a generation lowers the
 * counters and leaves its entries in place. Searches register as users and resizes as resizers
 * under one mutex, so Resize does not exchange the block under a registered search. The cache file
 * is a raw image of the entries behind a magic string.
 */
#include "shared/engine/ReversiHash.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/LargePages.h"
#include "platform/base/Path.h"
#include "shared/datafile/ReplaceFile.h"

CReversiHash g_ReversiHash;

namespace {

bool IsPrime(uint64_t n) {
    if (n < 2) return false;
    if (n % 2 == 0) return n == 2;
    for (uint64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0) return false;
    return true;
}

// The test n-- > 2 looks before it decrements, so candidates run from b - 1 down to 2: b = 16
// tries 15 and 14 and returns 13.
uint32_t PrimeBelow(uint64_t b) {
    for (uint64_t n = b; n-- > 2;)
        if (IsPrime(n)) return static_cast<uint32_t>(n);
    return b > 1 ? static_cast<uint32_t>(b - 1) : 1;
}

// Entry k (1..64): the largest prime below k x 2^20. Entry 0 is never used.
const std::array<uint32_t, 65>& LargePrimeTable() {
    static const std::array<uint32_t, 65> table = [] {
        std::array<uint32_t, 65> t{};
        for (uint64_t k = 1; k <= 64; ++k) t[k] = PrimeBelow(k << 20);
        return t;
    }();
    return table;
}

constexpr uint64_t kSieveLimit = 1ull << 23;
constexpr uint64_t kLargestTableStep = 64;

thread_local int t_searchUseDepth = 0;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

uint32_t LargestPrimeBelow(uint64_t b) {
    if (b < kSieveLimit) return PrimeBelow(b);
    uint64_t k = b >> 20;
    // The prime table ends at 64 x 2^20 buckets (4 GB); larger sizes get its last entry.
    if (k > kLargestTableStep) k = kLargestTableStep;
    return LargePrimeTable()[k];
}

CReversiHash::CReversiHash() : stripes_(new Stripe[kStripes]) {
    for (int g = 0; g < kGenerations; ++g) {
        count_[g].store(0, std::memory_order_relaxed);
        live_[g].store(0, std::memory_order_relaxed);
        owner_[g].store(0, std::memory_order_relaxed);
        ownerKey_[g].store(0, std::memory_order_relaxed);
    }
}

CReversiHash::~CReversiHash() { FreeEntries(); }

void CReversiHash::FreeEntries() {
    std::free(entries_);
    entries_ = nullptr;
}

void CReversiHash::FreeTable() { FreeEntries(); }

// Takes no lock itself, so the caller keeps other threads out, as Resize does. The old block is
// freed first, so a failure leaves no table. For 1048576 bytes the bucket count is the prime below
// 16384, 16381; its 32762 entries need 128 pages of 256, and the return value is 32762 x 32 =
// 1048384.
uint64_t CReversiHash::Allocate(uint64_t bytes) {
    FreeEntries();
    // Below 1024 bytes the prime search would give no bucket at all.
    if (bytes < 1024) bytes = 1024;
    configuredBytes_ = bytes;

    uint32_t n = LargestPrimeBelow(bytes / 64);
    uint64_t pages = (2ull * n) / kEntriesPerPage + 1;
    size_t allocBytes = static_cast<size_t>(pages * kPageBytes);
    // One allocation of the pages: the system backs a large block with memory page by
    // page as it is touched, so even a table of gigabytes needs no contiguous memory,
    // and the probes address it without a page directory. Probes land anywhere in the
    // table: with large pages they miss the address translation far less often. Below
    // one large page the alignment would only waste.
    const size_t alignment = allocBytes >= platform::kLargePageBytes ? platform::kLargePageBytes : 64;
    // aligned_alloc wants a size that is a multiple of the alignment.
    allocBytes = (allocBytes + alignment - 1) / alignment * alignment;
    entries_ = static_cast<HashEntry*>(std::aligned_alloc(alignment, allocBytes));
    if (entries_) platform::AdviseLargePages(entries_, allocBytes);
    if (!entries_) {
        configuredBytes_ = 0;
        buckets_ = 0;
        return 0;
    }
    std::memset(static_cast<void*>(entries_), 0, allocBytes);
    // All ones in both words would put both sides on every square, so no real position matches an
    // empty entry. Padding past 2n is not addressed by any bucket.
    for (uint64_t i = 0; i < 2ull * n; ++i) {
        entries_[i].keyOwn = HashEntry::kEmptyKey;
        entries_[i].keyOpp = HashEntry::kEmptyKey;
    }
    buckets_ = n;
    // Must change together with buckets_. BucketIndex keeps the low 64 bits of mix times this, the
    // fraction of mix / N, and scales it by N: for N = 13 and mix = 30 the fraction 4/13 gives
    // bucket 4.
    bucketMagic_ = ~0ull / n + 1;
    for (int g = 0; g < kGenerations; ++g) {
        count_[g].store(0, std::memory_order_relaxed);
        live_[g].store(0, std::memory_order_relaxed);
    }
    fill_.store(0, std::memory_order_relaxed);
    liveCount_.store(0, std::memory_order_relaxed);
    return 2ull * n * sizeof(HashEntry);
}

// Takes the stripes in ascending order, so two callers cannot deadlock. Holding them stops new
// claims, but a holder of a busy entry goes on writing it.
void CReversiHash::LockAll() {
    for (int i = 0; i < kStripes; ++i) stripes_[i].lock.lock();
}

void CReversiHash::UnlockAll() {
    for (int i = 0; i < kStripes; ++i) stripes_[i].lock.unlock();
}

int CReversiHash::Resize(uint64_t bytes) {
    {
        std::unique_lock<std::mutex> lock(useMutex_);
        // Raised before the wait, so no new search slips in. A thread that holds a SearchUse
        // itself must not come here: it would wait for its own use to end.
        ++resizers_;
        useChanged_.wait(lock, [this] { return users_ == 0; });
    }
    LockAll();
    uint64_t result = Allocate(bytes);
    UnlockAll();
    {
        std::lock_guard<std::mutex> lock(useMutex_);
        --resizers_;
    }
    useChanged_.notify_all();
    return result != 0 ? 1 : 0;
}

CReversiHash::SearchUse::SearchUse(CReversiHash& table) : table_(table) {
    // A nested use must not wait: a pending resize waits for the outer use, and neither would ever
    // go on.
    if (t_searchUseDepth++ > 0) return;
    std::unique_lock<std::mutex> lock(table_.useMutex_);
    table_.useChanged_.wait(lock, [this] { return table_.resizers_ == 0; });
    ++table_.users_;
}

CReversiHash::SearchUse::~SearchUse() {
    if (--t_searchUseDepth > 0) return;
    {
        std::lock_guard<std::mutex> lock(table_.useMutex_);
        --table_.users_;
    }
    table_.useChanged_.notify_all();
}

void CReversiHash::ClampCounters() {
    if (fill_.load(std::memory_order_relaxed) < 0) fill_.store(0, std::memory_order_relaxed);
    if (liveCount_.load(std::memory_order_relaxed) < 0) liveCount_.store(0, std::memory_order_relaxed);
}

// Zeroing the count is what ends protection: IsProtected then fails for the generation's entries,
// which still answer probes until replaced.
void CReversiHash::DropGeneration(int g) {
    // The exchange makes two threads that drop the same generation subtract it once.
    if (live_[g].exchange(0, std::memory_order_relaxed) == 0) return;
    int32_t c = count_[g].exchange(0, std::memory_order_relaxed);
    fill_.fetch_sub(c, std::memory_order_relaxed);
    liveCount_.fetch_sub(1, std::memory_order_relaxed);
}

void CReversiHash::Trim() {
    int64_t entries = 2ll * buckets_;
    if (entries == 0) return;
    // With 2000 entries this acts from a fill of 500 on and stops at 499 or less, both through
    // integer division. A new generation is not live until it is marked so, and until then the
    // pass skips it.
    if (int64_t(fill_.load(std::memory_order_relaxed)) * 100 / entries < 25) return;
    // One bounded pass from the current generation on; whatever is not live stays.
    int start = current_.load(std::memory_order_relaxed);
    for (int i = 0; i < kGenerations; ++i) {
        int g = (start + i) & 255;
        if (live_[g].load(std::memory_order_relaxed)) DropGeneration(g);
        if (int64_t(fill_.load(std::memory_order_relaxed)) * 100 / entries <= 24) break;
    }
    ClampCounters();
}

void CReversiHash::TrimGenerations() { Trim(); }

bool CReversiHash::Peek(uint64_t keyOwn, uint64_t keyOpp, HashEntry* out) {
    if (!entries_) return false;
    const uint32_t b = BucketIndex(keyOwn, keyOpp);
    platform::SpinLock& stripe = stripes_[b & (kStripes - 1)].lock;
    if (!stripe.try_lock()) return false;
    // Under the stripe nobody can claim the entry, and an entry that is not busy has
    // no holder writing it: the copy is whole.
    bool found = false;
    for (const HashEntry* e = entries_ + 2 * b; e != entries_ + 2 * b + 2 && !found; ++e)
        if (e->Matches(keyOwn, keyOpp) && !(e->LoadFlags() & HASHF_BUSY)) {
            *out = *e;
            found = true;
        }
    stripe.unlock();
    return found;
}

// A miss still claims an entry when it can: 0 with *out set means the old contents are there to be
// overwritten, 0 with *out untouched means no entry, so the caller presets *out. Tag 263 is
// generation 7, counted.
int CReversiHash::Probe(uint64_t keyOwn, uint64_t keyOpp, HashEntry** out, int32_t tag) {
    if (!entries_) return 0;
    const int g = tag & 255;
    const bool counted = (tag >> 8) != 0;
    const uint32_t b = BucketIndex(keyOwn, keyOpp);
    HashEntry* e0 = entries_ + 2 * b;
    HashEntry* e1 = e0 + 1;
    __builtin_prefetch(e0);

    Trim();

    platform::SpinLock& stripe = stripes_[b & (kStripes - 1)].lock;
    if (!stripe.try_lock()) return 0;

    const bool p0 = IsProtected(*e0);
    const bool p1 = IsProtected(*e1);
    if (!counted && p0 && p1) {
        stripe.unlock();
        return 0;
    }

    const uint8_t f0 = e0->LoadFlags();
    const uint8_t f1 = e1->LoadFlags();
    HashEntry* x;
    HashEntry* y;
    bool px;
    int hit = 0;
    if (e0->Matches(keyOwn, keyOpp)) {
        // Falling through to the other entry would store the position twice.
        if (f0 & HASHF_BUSY) {
            stripe.unlock();
            return 0;
        }
        x = e0, y = e1, px = p0, hit = 1;
    } else if (e1->Matches(keyOwn, keyOpp)) {
        if (f1 & HASHF_BUSY) {
            stripe.unlock();
            return 0;
        }
        x = e1, y = e0, px = p1, hit = 1;
    } else {
        const bool busy0 = f0 & HASHF_BUSY;
        const bool busy1 = f1 & HASHF_BUSY;
        const uint8_t d0 = e0->LoadDepth();
        const uint8_t d1 = e1->LoadDepth();
        bool takeFirst;
        // The preferred victim is the entry marked older. If it is protected, a counted probe may
        // still take it when it is the shallower one; otherwise the choice moves to the other
        // entry unless that is busy. With e0 older, protected at depth 12 and e1 free at depth 10,
        // e1 is taken.
        if (!busy0 && (f0 & HASHF_OLDER)) {
            if (!p0)
                takeFirst = true;
            else if (counted && d0 < d1)
                takeFirst = true;
            else
                takeFirst = busy1;
        } else {
            if (busy1) {
                stripe.unlock();
                return 0;
            }
            if (!p1)
                takeFirst = false;
            else if (counted && d1 < d0)
                takeFirst = false;
            else
                takeFirst = !busy0;
        }
        if (takeFirst)
            x = e0, y = e1, px = p0;
        else
            x = e1, y = e0, px = p1;
    }

    // Clears the counted and older marks too, which is why protection was read earlier. The other
    // entry may be busy, so its mark goes in by an atomic or that cannot undo its holder's
    // release.
    x->StoreFlags(HASHF_BUSY);
    y->AddFlags(HASHF_OLDER);
    stripe.unlock();

    if (counted) {
        // A protected entry moves from its old generation to g and the fill stays; any other adds
        // one to the fill. Probe leaves the generation field alone, so the holder has to store g
        // there for the counts to stay true.
        if (px)
            count_[x->LoadGeneration()].fetch_sub(1, std::memory_order_relaxed);
        else
            fill_.fetch_add(1, std::memory_order_relaxed);
        x->AddFlags(HASHF_COUNTED);
        count_[g].fetch_add(1, std::memory_order_relaxed);
    }
    *out = x;
    return hit;
}

int CReversiHash::NewGeneration(uint8_t ownerId, int32_t ownerKey) {
    int cur = current_.load(std::memory_order_relaxed);
    int n;
    do {
        n = (cur + 1) & 255;
    } while (!current_.compare_exchange_weak(cur, n, std::memory_order_relaxed));
    owner_[n].store(ownerId, std::memory_order_relaxed);
    ownerKey_[n].store(ownerKey, std::memory_order_relaxed);
    if (live_[n].exchange(0, std::memory_order_relaxed)) liveCount_.fetch_sub(1, std::memory_order_relaxed);
    // A reused number starts afresh: its old count would otherwise stay in the fill
    // for good once the number is no longer live, and trimming would never end.
    int32_t old = count_[n].exchange(0, std::memory_order_relaxed);
    fill_.fetch_sub(old, std::memory_order_relaxed);
    ClampCounters();
    return n;
}

int CReversiHash::MarkGenerationLive(int generation) {
    int g = generation & 255;
    if (live_[g].exchange(1, std::memory_order_relaxed) == 0) liveCount_.fetch_add(1, std::memory_order_relaxed);
    return generation;
}

void CReversiHash::DropOwnerGenerations(uint8_t ownerId, int32_t ownerKey) {
    LockAll();
    for (int g = 0; g < kGenerations; ++g) {
        if (live_[g].load(std::memory_order_relaxed) && owner_[g].load(std::memory_order_relaxed) == ownerId &&
            ownerKey_[g].load(std::memory_order_relaxed) == ownerKey)
            DropGeneration(g);
    }
    ClampCounters();
    UnlockAll();
}

void CReversiHash::ClearOwnerEntries(uint8_t ownerId) {
    LockAll();
    if (entries_) {
        const uint64_t n = 2ull * buckets_;
        for (uint64_t i = 0; i < n; ++i) {
            HashEntry& e = entries_[i];
            const uint8_t flags = e.LoadFlags();
            // A busy entry belongs to a running search; it releases it itself.
            if (flags & HASHF_BUSY) continue;
            if (e.owner != ownerId) continue;
            // An entry of a dropped generation keeps its counted mark while the count is 0;
            // subtracting again would push it below zero.
            if ((flags & HASHF_COUNTED) && count_[e.generation].load(std::memory_order_relaxed) >= 1) {
                count_[e.generation].fetch_sub(1, std::memory_order_relaxed);
                fill_.fetch_sub(1, std::memory_order_relaxed);
            }
            e.StoreKeys(HashEntry::kEmptyKey, HashEntry::kEmptyKey);
            e.StoreFlags(0);
            e.owner = 0;
        }
    }
    ClampCounters();
    UnlockAll();
}

int CReversiHash::SaveCache(std::u16string_view path) {
    const std::string native = platform::NativePath(path);
    if (!entries_) {
        std::remove(native.c_str());
        return 1;
    }
    // Written beside the old file and renamed over it, so a failed save keeps it.
    CReplaceFile out;
    if (!out.Open(native)) return 0;
    if (!out.Write(kCacheMagic, sizeof(kCacheMagic))) return 0;
    if (!out.Write(entries_, 2ull * buckets_ * sizeof(HashEntry))) return 0;
    return out.Commit() ? 1 : 0;
}

int CReversiHash::LoadCache(std::u16string_view path) {
    if (!entries_) return 1;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(platform::NativePath(path).c_str(), "rb"));
    if (!file) return 0;
    if (fseeko(file.get(), 0, SEEK_END) != 0) return 0;
    const int64_t length = ftello(file.get());
    const uint64_t entries = 2ull * buckets_;
    // The file fits only a table with the same bucket count: 13 buckets need 26 x 32 + 16 = 848
    // bytes.
    if (length < 0 || static_cast<uint64_t>(length) != entries * sizeof(HashEntry) + sizeof(kCacheMagic)) return 0;
    if (fseeko(file.get(), 0, SEEK_SET) != 0) return 0;
    char magic[sizeof(kCacheMagic)];
    if (std::fread(magic, 1, sizeof(magic), file.get()) != sizeof(magic)) return 0;
    if (std::memcmp(magic, kCacheMagic, sizeof(magic)) != 0) return 0;
    if (std::fread(entries_, sizeof(HashEntry), entries, file.get()) != entries) {
        // A short read leaves old and new entries mixed; reallocating the same size gives an empty
        // table.
        Allocate(configuredBytes_);
        return 0;
    }
    // No thread of this run holds any entry; a busy mark from the file would lock
    // its entry for the whole run.
    for (uint64_t i = 0; i < entries; ++i) entries_[i].flags &= static_cast<uint8_t>(~HASHF_BUSY);
    return 1;
}
