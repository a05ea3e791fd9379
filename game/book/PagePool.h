#pragma once
// Allocator of the book's child lists: blocks of 4 to 256 bytes (multiples of 4)
// named by 32-bit handles, so that a handle fits the 4-byte child link of a node.
// Pages of 262,144 four-byte units; a handle is (page + 1) << 18 | unit, 0 is none.
// Sequential mode lays blocks out one after another (bulk loading); first-fit mode
// reuses freed space (editing). Not thread-safe: only the book's editing thread
// allocates and frees.
#include <cstddef>
#include <cstdint>
#include <memory>

class CPagePool {
public:
    static constexpr int32_t kUnitsPerPage = 262144;
    static constexpr int32_t kMaxPages = 8192;
    static constexpr int32_t kPageBytes = 12 + kUnitsPerPage + 4 * kUnitsPerPage; // 1,310,732

    CPagePool() = default;
    ~CPagePool() { FreeAll(); }
    CPagePool(const CPagePool&) = delete;
    CPagePool& operator=(const CPagePool&) = delete;

    // Handle of a new block of bytes / 4 units (1 to 255 units), or 0 when no page
    // can take it and no new page can be had; the pool is then unchanged.
    uint32_t Alloc(int32_t bytes);
    uint32_t* GetData(uint32_t handle) const {
        Page* page = pages_[(handle >> 18) - 1];
        return reinterpret_cast<uint32_t*>(page->data) + (handle & (kUnitsPerPage - 1));
    }
    void Free(uint32_t handle);
    // Index of a new empty page, or -1 when the table is full or memory is short.
    int32_t AddPage();
    // Releases every page; mode and next unit are the owner's to reset.
    void FreeAll();

    int32_t mode = 0;     // 1 sequential, 0 first fit
    int32_t nextUnit = 0; // sequential mode: first free unit of the last page
    int32_t PageCount() const { return pageCount_; }
    // Largest-run hint, free units and length-map entry, for tests of the arithmetic.
    int32_t LargestRunHint(int32_t page) const { return pages_[page]->largestRun; }
    int32_t FreeUnits(int32_t page) const { return pages_[page]->freeUnits; }
    uint8_t LengthAt(uint32_t handle) const;

private:
    struct Page {
        int32_t firstFree;
        int32_t freeUnits;
        int32_t largestRun; // upper bound of the longest free run
        uint8_t lengths[kUnitsPerPage];
        alignas(4) uint8_t data[4 * kUnitsPerPage];
    };
    static_assert(sizeof(Page) == kPageBytes);
    static_assert(offsetof(Page, data) == 12 + kUnitsPerPage);
    static uint32_t Handle(int32_t page, int32_t unit) {
        return (static_cast<uint32_t>(page) + 1) << 18 | static_cast<uint32_t>(unit);
    }
    uint32_t Place(int32_t page, int32_t unit, int32_t units);

    int32_t pageCount_ = 0;
    std::unique_ptr<Page* []> pages_ { new Page* [kMaxPages] {} };
};
