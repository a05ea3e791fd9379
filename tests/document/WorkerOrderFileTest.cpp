/*
 * Checks the worker order file at two levels. Whole files are saved and loaded through a temporary
 * folder, while the payload functions are run on byte vectors in memory, where the layout can be
 * compared byte by byte and damaged at a chosen place. The functions return 1 for success and 0
 * for a refusal, and the entry count comes back through a reference.
 */
#include "game/document/WorkerOrderFile.h"

#include "DocumentTestSupport.h"
#include "game/document/DocumentFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace doctest;

namespace {

// The memset clears the name's tail as well, so the copied text ends in a zero and the payload
// bytes after it are known. The name field is 32 bytes in the payload, so a name of up to 15
// UTF-16 units keeps its closing zero.
WorkerOrderEntry Entry(const char16_t* name, int32_t number, int32_t state) {
    WorkerOrderEntry e;
    std::memset(&e, 0, sizeof e);
    std::u16string_view n(name);
    std::copy(n.begin(), n.end(), e.handle);
    e.threadIndex = number;
    e.state = state;
    return e;
}

} // namespace

TEST(WorkerOrderFile, RoundTripKeepsOrderNamesAndFlags) {
    TempFolder dir;
    const WorkerOrderEntry list[] = {Entry(u"書斎のPC", 3, 1), Entry(u"laptop", 0, 0), Entry(u"rack-7", 12, 1)};
    ASSERT_EQ(1, SaveWorkerOrderFile(dir.Wide("w.zkw").c_str(), 3, list));
    WorkerOrderEntry back[kMaxWorkerOrderEntries];
    int count = -1;
    ASSERT_EQ(1, LoadWorkerOrderFile(dir.Wide("w.zkw").c_str(), count, back));
    ASSERT_EQ(3, count);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::u16string(list[i].handle), std::u16string(back[i].handle));
        EXPECT_EQ(list[i].threadIndex, back[i].threadIndex);
        EXPECT_EQ(list[i].state, back[i].state);
    }
}

TEST(WorkerOrderFile, PayloadLayout) {
    const WorkerOrderEntry one = Entry(u"ab", 0x0102, -1);
    const auto payload = BuildWorkerOrderPayload(1, &one);
    // 16 bytes of magic, 4 of count and 40 for the one record make 60.
    std::vector<uint8_t> want(60, 0);
    std::memcpy(want.data(), "ZK_Worker___100", 15);
    want[16] = 1;
    // Numbers and UTF-16 units are stored low byte first. The record starts at 20, its name takes
    // 32 bytes, the number follows at 52 (0x0102 becomes 2, 1) and the state at 56 (-1 becomes
    // four 0xFF).
    want[20] = 'a', want[21] = 'b';
    want[52] = 2, want[53] = 1;
    want[56] = want[57] = want[58] = want[59] = 0xFF;
    EXPECT_EQ(want, payload);

    const auto empty = BuildWorkerOrderPayload(0, nullptr);
    EXPECT_EQ(20u, empty.size());
    int count = -1;
    WorkerOrderEntry none[1];
    EXPECT_EQ(1, ParseWorkerOrderPayload(empty.data(), empty.size(), count, none));
    EXPECT_EQ(0, count);
}

TEST(WorkerOrderFile, HostilePayloadsAreRefused) {
    const WorkerOrderEntry list[] = {Entry(u"a", 1, 1), Entry(u"b", 2, 1)};
    const auto good = BuildWorkerOrderPayload(2, list);
    // Each row damages a fresh copy of a good payload in one way; capacity is the room that the
    // parser is told it has.
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int capacity;
    };
    const Row rows[] = {
        {"magic differs in its first byte", [](auto& p) { p[0] = 'z'; }, 128},
        {"magic differs in its 15th byte", [](auto& p) { p[14] = '1'; }, 128},
        {"records cut", [](auto& p) { p.erase(p.end() - 1, p.end()); }, 128},
        {"count negative", [](auto& p) { p[19] = 0x80; }, 128},
        {"count beyond the file", [](auto& p) { p[16] = 3; }, 128},
        {"count beyond 128",
         [](auto& p) {
             // The payload is lengthened to match 129 records and the capacity is 1000, so the
             // limit of 128 is the one reason left to refuse it.
             p[16] = 129;
             p.resize(20 + 129 * 40);
         },
         1000},
        {"more than the caller's room", [](auto&) {}, 1},
    };
    for (const Row& row : rows) {
        auto bad = good;
        row.damage(bad);
        WorkerOrderEntry out[2];
        // An unlikely start value shows that a refusal leaves the caller's count alone.
        int count = -7;
        EXPECT_EQ(0, ParseWorkerOrderPayload(bad.data(), bad.size(), count, out, row.capacity)) << row.name;
        EXPECT_EQ(-7, count) << row.name;
    }
    // The 16th magic byte carries no meaning.
    auto sixteenth = good;
    sixteenth[15] = 'Q';
    int count = 0;
    WorkerOrderEntry out[2];
    EXPECT_EQ(1, ParseWorkerOrderPayload(sixteenth.data(), sixteenth.size(), count, out));
}

TEST(WorkerOrderFile, MissingOrForeignFileGivesZero) {
    TempFolder dir;
    int count = 0;
    WorkerOrderEntry out[4];
    EXPECT_EQ(0, LoadWorkerOrderFile(dir.Wide("none.zkw").c_str(), count, out));
    WriteBytes(dir.File("junk.zkw"), "not a data file at all");
    EXPECT_EQ(0, LoadWorkerOrderFile(dir.Wide("junk.zkw").c_str(), count, out));
}
