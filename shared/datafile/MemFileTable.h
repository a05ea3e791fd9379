#pragma once
// Named byte files kept in memory, so that data can take the form of a data file
// without touching the disk (data-file paths beginning with '|'). Pages come from
// one pool of 16 KiB blocks shared by all files (32 MiB in all). Not thread-safe.
#include "shared/datafile/BlockPool.h"

#include <cstdint>
#include <string>
#include <vector>

class CMemFileTable {
public:
    static constexpr int32_t kSlotCount = 128;
    static constexpr int32_t kPageSize = 16384;
    static constexpr int32_t kPagesPerChunk = 64;
    static constexpr int32_t kMaxChunks = 32;

    CMemFileTable();
    ~CMemFileTable();
    CMemFileTable(const CMemFileTable&) = delete;
    CMemFileTable& operator=(const CMemFileTable&) = delete;

    // Slot of the file of exactly this name (case matters), rewound to its start;
    // -1 when absent.
    int32_t Find(const char16_t* name);
    // As Find, without touching the position.
    int32_t Lookup(const char16_t* name) const;
    // Replaces any file of the name by a new empty one in the lowest free slot;
    // -1 when all slots are in use.
    int32_t Create(const char16_t* name);
    // True when the file existed; its pages go back to the pool.
    bool Remove(const char16_t* name);

    // Slots come from Find, Lookup or Create; any other value reads and writes nothing.
    int32_t Read(int32_t slot, void* buffer, int32_t count);
    // Appends; returns the bytes stored (fewer when the page pool is exhausted).
    int32_t Write(int32_t slot, const void* bytes, int32_t count);
    bool ReadByte(int32_t slot, uint8_t& byte);
    bool WriteByte(int32_t slot, uint8_t byte);
    int32_t GetSize(int32_t slot) const;
    int32_t FindFreeSlot() const;
    // The bytes a file of this name could hold if it were written anew now: the
    // pool's free pages and those of the file it would replace. 0 when neither a
    // file of the name nor a free slot exists.
    int64_t RoomFor(const char16_t* name) const;
    bool Close() { return true; }

private:
    struct MemFileSlot {
        bool inUse = false;
        std::u16string name;
        int32_t position = 0;
        int32_t size = 0;
        std::vector<uint8_t*> pages;
    };

    bool Valid(int32_t slot) const { return slot >= 0 && slot < kSlotCount && m_slots[slot].inUse; }
    void ReleaseSlot(MemFileSlot& s);

    CBlockPool m_pagePool;
    MemFileSlot m_slots[kSlotCount];
};

// The process's table, created at start-up by the application; data-file paths
// beginning with '|' go to it. Null: memory-file paths cannot be opened.
extern CMemFileTable* g_pMemFileTable;
