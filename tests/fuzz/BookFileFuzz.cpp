// Book files from elsewhere: loading, merging and then walking whatever was taken
// must never crash, and a refused stream must leave a usable book.
#include <cstddef>
#include <cstdint>

#include "FuzzEntry.h"
#include "game/book/ReversiBook.h"
#include "shared/datafile/MemFileTable.h"
#include "shared/engine/ReversiBoard.h"

namespace {

const char16_t kPath[] = u"|fuzz.zkb";

void StartOnce() {
    static CMemFileTable table;
    static const bool done = [] {
        g_pMemFileTable = &table;
        CReversiBoard::InitTables();
        InitBooks(nullptr);
        g_BookOptions.workerCount = 0;
        // The position index is rebuilt whole on every clear (hundreds of
        // thousands of buckets): with it each input would spend its time there
        // instead of in the parser.
        g_BookOptions.indexOn = false;
        return true;
    }();
    (void)done;
}

void Exercise() {
    int32_t internal = 0, leaves = 0;
    CollectBookLeaves(0, GetBookRoot(0), 0, &internal, &leaves, 10000);
    ClearBookVisitMarks(0, 0);
    const uint8_t moves[] = {0x80 | 37, 255};
    const uint8_t candidates[] = {43, 45, 29};
    int16_t values[3];
    uint8_t marks[3];
    CReversiBook::GetBookMoves(0, nullptr, moves, candidates, 3, COLOR_WHITE, values, marks);
    UpdateBookValues(1, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    const int32_t slot = g_pMemFileTable->Create(kPath);
    if (slot < 0) return 0;
    g_pMemFileTable->Write(slot, data, static_cast<int32_t>(size));
    if (LoadBook(0, kPath, nullptr) == 0) Exercise();
    // The same stream merged into a book that already has lines.
    ClearBook(0);
    const uint8_t line[] = {0x80 | 37, 43, 0x80 | 18, 255};
    AddBookLine(0, 0, line, 0);
    LoadOrMergeBook(0, kPath, nullptr, nullptr);
    Exercise();
    g_pMemFileTable->Remove(kPath);
    ClearBook(0);
    return 0;
}
