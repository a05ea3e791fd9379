/*
 * Stores each named file as a list of fixed-size pages taken from one shared pool, with the slot
 * index as its handle. Create or Find gives the slot, and Read and Write then work on that slot's
 * single position. Byte n of a file lies in page n / kPageSize at offset n % kPageSize. Slot
 * numbers are reused, so one kept after its file is removed may later name another file.
 */
#include "shared/datafile/MemFileTable.h"

#include <algorithm>
#include <cstring>

CMemFileTable* g_pMemFileTable = nullptr;

namespace {
constexpr size_t kPageArrayStep = 1024;
}

CMemFileTable::CMemFileTable() { m_pagePool.Init(kPageSize, kPagesPerChunk, kMaxChunks); }

CMemFileTable::~CMemFileTable() {
    // Pages must go back while the pool still exists, hence before Destroy.
    for (MemFileSlot& s : m_slots)
        if (s.inUse) ReleaseSlot(s);
    m_pagePool.Destroy();
}

int32_t CMemFileTable::Lookup(const char16_t* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i].inUse && m_slots[i].name == name) return i;
    return -1;
}

int32_t CMemFileTable::Find(const char16_t* name) {
    int32_t slot = Lookup(name);
    if (slot >= 0) m_slots[slot].position = 0;
    return slot;
}

int32_t CMemFileTable::FindFreeSlot() const {
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!m_slots[i].inUse) return i;
    return -1;
}

int32_t CMemFileTable::Create(const char16_t* name) {
    if (!name) return -1;
    // Removing first lets a file be replaced even when the table is full. It also means that once
    // an old file has been dropped, a free slot is certain.
    Remove(name);
    int32_t slot = FindFreeSlot();
    if (slot < 0) return -1;
    MemFileSlot& s = m_slots[slot];
    s.name = name;
    s.position = 0;
    s.size = 0;
    s.pages.clear();
    s.inUse = true;
    return slot;
}

void CMemFileTable::ReleaseSlot(MemFileSlot& s) {
    for (uint8_t* page : s.pages) m_pagePool.Free(page);
    s.pages.clear();
    s.pages.shrink_to_fit();
    s.name.clear();
    s.name.shrink_to_fit();
    s.position = 0;
    s.size = 0;
    s.inUse = false;
}

bool CMemFileTable::Remove(const char16_t* name) {
    int32_t slot = Lookup(name);
    if (slot < 0) return false;
    ReleaseSlot(m_slots[slot]);
    return true;
}

int32_t CMemFileTable::Read(int32_t slot, void* buffer, int32_t count) {
    if (!Valid(slot) || !buffer || count <= 0) return 0;
    MemFileSlot& s = m_slots[slot];
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && s.position < s.size) {
        int32_t offset = s.position % kPageSize;
        // Each copy stops at the request, the file's end or the page's end, whichever is nearest.
        // Reading 10 bytes at position 16380 of a 20000-byte file takes 4 from page 0, then 6 from
        // page 1.
        int32_t take = std::min({count - done, s.size - s.position, kPageSize - offset});
        std::memcpy(out + done, s.pages[static_cast<size_t>(s.position / kPageSize)] + offset,
                    static_cast<size_t>(take));
        done += take;
        s.position += take;
    }
    return done;
}

int32_t CMemFileTable::Write(int32_t slot, const void* bytes, int32_t count) {
    if (!Valid(slot) || !bytes || count <= 0) return 0;
    MemFileSlot& s = m_slots[slot];
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    // Writing always appends, whatever a reader left the position at.
    s.position = s.size;
    int32_t done = 0;
    while (done < count) {
        int32_t offset = s.size % kPageSize;
        // A page is added only when the size stands on a boundary no page covers yet: size 16384
        // with one page gives index 1, equal to the page count. An empty file gets its first page
        // the same way.
        if (offset == 0 && static_cast<size_t>(s.size / kPageSize) == s.pages.size()) {
            uint8_t* page = static_cast<uint8_t*>(m_pagePool.Alloc());
            // Bytes already copied stay in the file, and the return value tells how many.
            if (!page) break;
            if (s.pages.size() == s.pages.capacity()) s.pages.reserve(s.pages.size() + kPageArrayStep);
            s.pages.push_back(page);
        }
        int32_t take = std::min(count - done, kPageSize - offset);
        std::memcpy(s.pages[static_cast<size_t>(s.size / kPageSize)] + offset, in + done, static_cast<size_t>(take));
        done += take;
        s.size += take;
    }
    // The position ends up at the file's end, so a Read straight after a Write returns 0 until
    // Find rewinds it.
    s.position = s.size;
    return done;
}

bool CMemFileTable::ReadByte(int32_t slot, uint8_t& byte) { return Read(slot, &byte, 1) == 1; }

bool CMemFileTable::WriteByte(int32_t slot, uint8_t byte) { return Write(slot, &byte, 1) == 1; }

int32_t CMemFileTable::GetSize(int32_t slot) const { return Valid(slot) ? m_slots[slot].size : 0; }

int64_t CMemFileTable::RoomFor(const char16_t* name) const {
    const int32_t own = Lookup(name);
    if (own < 0 && FindFreeSlot() < 0) return 0;
    int64_t freePages = int64_t{kPagesPerChunk} * kMaxChunks;
    // Pages of the file being replaced are not subtracted, since Create would free them. If other
    // files hold 48 of the 2048 pages, the room is 2000 * 16384 = 32768000 bytes.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (m_slots[i].inUse && i != own) freePages -= static_cast<int64_t>(m_slots[i].pages.size());
    return std::max<int64_t>(freePages, 0) * kPageSize;
}
