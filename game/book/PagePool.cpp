#include "game/book/PagePool.h"

#include <cstdlib>
#include <cstring>
#include <new>

uint32_t CPagePool::Place(int32_t page, int32_t unit, int32_t units) {
    Page* p = pages_[page];
    p->lengths[unit] = static_cast<uint8_t>(units);
    p->freeUnits -= units;
    // A page that takes a block is searched again by the next request: the hint of
    // a failed scan, or one that freeing raised only by the run after the freed
    // block, may be below what the page holds by now.
    p->largestRun = kUnitsPerPage;
    return Handle(page, unit);
}

int32_t CPagePool::AddPage() {
    if (pageCount_ >= kMaxPages) return -1;
    Page* p = static_cast<Page*>(std::malloc(sizeof(Page)));
    if (!p) return -1;
    // The data area is left as it is: a unit is written before it is read.
    std::memset(p->lengths, 0, sizeof p->lengths);
    p->firstFree = 0;
    p->freeUnits = kUnitsPerPage;
    p->largestRun = kUnitsPerPage;
    pages_[pageCount_] = p;
    return pageCount_++;
}

uint32_t CPagePool::Alloc(int32_t bytes) {
    const int32_t a = bytes / 4;
    if (a < 1 || a > 255) return 0;
    if (mode == 1) {
        if (pageCount_ > 0 && nextUnit + a <= kUnitsPerPage) {
            const uint32_t h = Place(pageCount_ - 1, nextUnit, a);
            nextUnit += a;
            return h;
        }
        const int32_t page = AddPage();
        if (page < 0) return 0;
        nextUnit = a;
        return Place(page, 0, a);
    }
    for (int32_t i = 0; i < pageCount_; ++i) {
        Page* p = pages_[i];
        if (p->largestRun < a || p->freeUnits < a) continue;
        while (p->firstFree < kUnitsPerPage && p->lengths[p->firstFree] != 0) p->firstFree += p->lengths[p->firstFree];
        int32_t runStart = p->firstFree, run = 0, longest = 0;
        for (int32_t u = p->firstFree; u < kUnitsPerPage;) {
            const uint8_t len = p->lengths[u];
            if (len != 0) {
                if (run > longest) longest = run;
                run = 0;
                u += len;
                runStart = u;
                continue;
            }
            if (++run == a) return Place(i, runStart, a);
            ++u;
        }
        if (run > longest) longest = run;
        p->largestRun = longest;
    }
    const int32_t page = AddPage();
    if (page < 0) return 0;
    return Place(page, 0, a);
}

void CPagePool::Free(uint32_t handle) {
    if (handle == 0) return;
    const int32_t page = static_cast<int32_t>(handle >> 18) - 1;
    const int32_t unit = static_cast<int32_t>(handle & (kUnitsPerPage - 1));
    if (page < 0 || page >= pageCount_) return;
    Page* p = pages_[page];
    const uint8_t len = p->lengths[unit];
    if (len == 0) return;
    if (unit < p->firstFree) p->firstFree = unit;
    p->freeUnits += len;
    p->lengths[unit] = 0;
    // Without raising the hint a page whose hint once dropped would never be searched
    // again and its freed space would be lost for good. The freed block and the free
    // units after it (as far as the largest block) are a run of at least that length.
    int32_t run = len;
    for (int32_t u = unit + len; u < kUnitsPerPage && run < 255 && p->lengths[u] == 0; ++u) ++run;
    if (run > p->largestRun) p->largestRun = run;
}

void CPagePool::FreeAll() {
    for (int32_t i = 0; i < pageCount_; ++i) {
        std::free(pages_[i]);
        pages_[i] = nullptr;
    }
    pageCount_ = 0;
}

uint8_t CPagePool::LengthAt(uint32_t handle) const {
    const int32_t page = static_cast<int32_t>(handle >> 18) - 1;
    if (handle == 0 || page >= pageCount_) return 0;
    return pages_[page]->lengths[handle & (kUnitsPerPage - 1)];
}
