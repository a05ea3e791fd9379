/*
 * Exercises an in-memory file table through its public calls, with a fresh table in each test. A
 * file is created by name, and the slot number that comes back is then used for writing, reading
 * and asking its size. Find and Lookup both turn a name into its slot, but Find also moves the
 * reading position back to the start. The tests fill the table in two separate ways, by using up
 * its slots and by using up its shared pool of pages, and check what each limit refuses and what
 * removing or replacing a file gives back.
 */
#include "shared/datafile/MemFileTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a distinct name for each slot from two letters: i % 26 picks the capital and i / 26 the
// small one. Slot 40 gives 14 and 1, hence "|FileOb". Names stay distinct while i / 26 is below
// 26, that is up to 675.
std::u16string Name(int i) {
    return u"|File" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
           std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
}

TEST(MemFileTable, SlotsRunOutAndAreReusedLowestFirst) {
    CMemFileTable table;
    // Each new file must get the lowest free slot, so the slot equals the loop index. ASSERT stops
    // here on a mismatch because the checks below need a full table.
    for (int i = 0; i < CMemFileTable::kSlotCount; ++i) ASSERT_EQ(table.Create(Name(i).c_str()), i);
    EXPECT_EQ(table.Create(u"|one too many"), -1);
    EXPECT_EQ(table.FindFreeSlot(), -1);
    EXPECT_TRUE(table.Remove(Name(40).c_str()));
    EXPECT_FALSE(table.Remove(Name(40).c_str()));
    // Slot 40 is the only free one now, so the name refused above must land there.
    EXPECT_EQ(table.Create(u"|one too many"), 40);
    // Re-creating an existing name needs no free slot: the old file goes first.
    EXPECT_EQ(table.Create(Name(3).c_str()), 3);
}

TEST(MemFileTable, NamesAreExactAndCreateReplaces) {
    CMemFileTable table;
    int a = table.Create(u"|Board.dat");
    // Differs from the first name only in the case of one letter, and must still become a second
    // file.
    int b = table.Create(u"|board.dat");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.Write(a, "abc", 3), 3);
    // The three bytes written to the first file must not show up in the second.
    EXPECT_EQ(table.GetSize(b), 0);
    EXPECT_EQ(table.Lookup(u"|Board.dat"), a);
    EXPECT_EQ(table.Lookup(u"|BOARD.DAT"), -1);

    // The old file is dropped before a slot is picked, so the same slot comes back, now empty.
    EXPECT_EQ(table.Create(u"|Board.dat"), a);
    EXPECT_EQ(table.GetSize(a), 0);
}

TEST(MemFileTable, FindRewindsLookupDoesNot) {
    CMemFileTable table;
    int slot = table.Create(u"|f");
    ASSERT_EQ(table.Write(slot, "hello", 5), 5);
    ASSERT_EQ(table.Find(u"|f"), slot);
    char buf[8] = {};
    EXPECT_EQ(table.Read(slot, buf, 2), 2);
    EXPECT_EQ(table.Lookup(u"|f"), slot);
    // Two of the five bytes are already read and Lookup left the position at 2, so a request for 8
    // gets the remaining 3.
    EXPECT_EQ(table.Read(slot, buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "llo");
    uint8_t byte;
    // At the end of the file ReadByte reports false; byte is only looked at after the later call
    // that succeeds.
    EXPECT_FALSE(table.ReadByte(slot, byte));
    EXPECT_EQ(table.Find(u"|f"), slot);
    EXPECT_TRUE(table.ReadByte(slot, byte));
    EXPECT_EQ(byte, 'h');
}

TEST(MemFileTable, ContentAcrossPageBoundaries) {
    CMemFileTable table;
    const int page = CMemFileTable::kPageSize;
    // The sizes end just before, on and just after a page boundary, and inside a fourth page. The
    // single byte added later moves each end by one, so the exact page then has to start a new
    // one.
    for (int size : {page - 1, page, page + 1, 3 * page + 7}) {
        int slot = table.Create(u"|pages");
        std::vector<uint8_t> data(static_cast<size_t>(size));
        // i * 31 alone repeats every 256 bytes, which would hide pages read back in the wrong
        // order. Adding i / 251 makes the same offset in different pages differ.
        for (int i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 251);
        // Uneven pieces so that writes straddle pages.
        int done = 0;
        // Pieces grow as 1, 4, 13, 40, 121 and so on; the minimum cuts the last one to what is
        // left.
        for (int piece = 1; done < size; piece = piece * 3 + 1) {
            int n = std::min(piece, size - done);
            ASSERT_EQ(table.Write(slot, data.data() + done, n), n);
            done += n;
        }
        ASSERT_TRUE(table.WriteByte(slot, 0x5A));
        EXPECT_EQ(table.GetSize(slot), size + 1);
        ASSERT_EQ(table.Find(u"|pages"), slot);
        // Ten bytes more than the data, so that the read has to stop at the file's end and not at
        // the buffer's.
        std::vector<uint8_t> back(static_cast<size_t>(size) + 10);
        EXPECT_EQ(table.Read(slot, back.data(), size + 10), size + 1);
        back.resize(static_cast<size_t>(size) + 1);
        data.push_back(0x5A);
        EXPECT_EQ(back, data) << size;
    }
}

TEST(MemFileTable, PoolLimitStopsWritesAndRemoveGivesPagesBack) {
    CMemFileTable table;
    const int32_t total = CMemFileTable::kPageSize * CMemFileTable::kPagesPerChunk * CMemFileTable::kMaxChunks;
    std::vector<uint8_t> chunk(1 << 20, 0x11);
    int a = table.Create(u"|a");
    int b = table.Create(u"|b");
    // An exact page count leaves the 16385th byte of the next file without a page.
    ASSERT_EQ(table.Write(a, chunk.data(), CMemFileTable::kPageSize), CMemFileTable::kPageSize);
    int32_t stored = 0;
    // A short count is how Write reports that the pool ran out, so the first one ends the loop;
    // the bytes it did store are counted too.
    for (;;) {
        int32_t n = table.Write(b, chunk.data(), static_cast<int32_t>(chunk.size()));
        stored += n;
        if (n < static_cast<int32_t>(chunk.size())) break;
    }
    EXPECT_EQ(stored, total - CMemFileTable::kPageSize);
    EXPECT_EQ(table.GetSize(b), stored);
    // The first file's only page is full, so even one more byte needs a page that no longer
    // exists.
    EXPECT_FALSE(table.WriteByte(a, 1));
    EXPECT_EQ(table.Write(a, "x", 1), 0);

    EXPECT_TRUE(table.Remove(u"|a"));
    int c = table.Create(u"|c");
    // The removal freed exactly one page, so of a page and one byte only the page is stored.
    EXPECT_EQ(table.Write(c, chunk.data(), CMemFileTable::kPageSize + 1), CMemFileTable::kPageSize);
}

// The room for a file is what a write of it would get: the free pages and the
// pages of the file of that name, which the write replaces.
TEST(MemFileTable, RoomForCountsTheFileReplaced) {
    CMemFileTable table;
    const int64_t total = int64_t{CMemFileTable::kPageSize} * CMemFileTable::kPagesPerChunk * CMemFileTable::kMaxChunks;
    EXPECT_EQ(table.RoomFor(u"|a"), total);
    // Three pages and one byte take up four pages. With one page for the second file, five are in
    // use: replacing the first leaves total - 5 + 4 pages, the second total - 5 + 1, and a new
    // name total - 5.
    std::vector<uint8_t> bytes(3 * CMemFileTable::kPageSize + 1, 0x22);
    const int a = table.Create(u"|a");
    ASSERT_EQ(table.Write(a, bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    const int b = table.Create(u"|b");
    ASSERT_EQ(table.Write(b, bytes.data(), CMemFileTable::kPageSize), CMemFileTable::kPageSize);
    EXPECT_EQ(table.RoomFor(u"|a"), total - CMemFileTable::kPageSize);
    EXPECT_EQ(table.RoomFor(u"|b"), total - 4 * CMemFileTable::kPageSize);
    EXPECT_EQ(table.RoomFor(u"|new"), total - 5 * CMemFileTable::kPageSize);
    // What it promises is what a new file of the name takes.
    const int64_t room = table.RoomFor(u"|b");
    // One byte more than the promised room, so the write must be cut at exactly that figure.
    std::vector<uint8_t> fill(static_cast<size_t>(room) + 1, 0x33);
    const int again = table.Create(u"|b");
    EXPECT_EQ(table.Write(again, fill.data(), static_cast<int32_t>(fill.size())), room);
    // No slot left and no file of the name: no room at all.
    CMemFileTable full;
    for (int i = 0; i < CMemFileTable::kSlotCount; ++i) ASSERT_GE(full.Create(Name(i).c_str()), 0);
    EXPECT_EQ(full.RoomFor(u"|other"), 0);
    // A full table still has room for a name it holds, and as these files are all empty the whole
    // pool is free.
    EXPECT_EQ(full.RoomFor(Name(0).c_str()), total);
}

TEST(MemFileTable, InvalidSlotsTouchNothing) {
    CMemFileTable table;
    char buf[4];
    // One slot below the range, one inside it that holds no file, and one just past the end.
    for (int slot : {-1, 5, CMemFileTable::kSlotCount}) {
        EXPECT_EQ(table.Write(slot, "ab", 2), 0);
        EXPECT_EQ(table.Read(slot, buf, 2), 0);
        EXPECT_EQ(table.GetSize(slot), 0);
    }
    EXPECT_EQ(table.Find(nullptr), -1);
    EXPECT_EQ(table.Create(nullptr), -1);
}

} // namespace
