/*
 * Pins the byte layout and the helper functions of the records that a master and its workers
 * exchange for a distributed search. The layout tests fill a record with distinct values and read
 * them back at fixed offsets, so a moved, resized or swapped field fails by name or offset. Others
 * check the packing of one move with its estimate, the cache owner id and the start state of a
 * local task. The last two cover CheckRemoteTask, which corrects a received task in place and
 * returns false for kinds that workers do not run. Each test builds its own records, so they can
 * run in any order.
 */
#include "shared/distsearch/WorkerProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Copies the four bytes out because a record offset need not suit an int32_t pointer. The value is
// read in the host's byte order.
int32_t Int32At(const void* record, size_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}

TEST(WorkerProtocolTest, WorkerTaskFieldsSitAtTheirWireOffsets) {
    WorkerTask task;
    std::memset(&task, 0, sizeof task);
    task.progressMode = 1;
    task.splitFlag = 2;
    task.priorityIndex = 3;
    task.optionFlags = 4;
    task.profileIndex = 5;
    // Twelve settings of four bytes start at offset 20, so the last one is at 20 + 11 * 4 = 64 and
    // kind follows at 68.
    EngineSettings settings{{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}};
    SetTaskSettings(task, settings);
    task.kind = 22;
    task.taskId = 23;
    task.timeLimitMs = 24;
    task.position[0] = 0xAB;
    task.sideToMove = 25;
    task.candidateCount = 26;
    task.alpha = 27;
    task.beta = 28;
    task.serial = 29;
    task.cacheOwnerKey = 30;
    task.cacheOwnerId = 31;
    const struct {
        const char* name;
        size_t offset;
        int32_t value;
    } rows[] = {
        {"progress mode", 0, 1}, {"split flag", 4, 2},    {"priority", 8, 3},       {"option flags", 12, 4},
        {"profile", 16, 5},      {"settings[0]", 20, 10}, {"settings[11]", 64, 21}, {"kind", 68, 22},
        {"task id", 72, 23},     {"time limit", 76, 24},  {"side", 144, 25},        {"candidate count", 148, 26},
        {"alpha", 216, 27},      {"beta", 220, 28},       {"serial", 224, 29},      {"owner key", 228, 30},
    };
    for (const auto& row : rows) EXPECT_EQ(row.value, Int32At(&task, row.offset)) << row.name;
    EXPECT_EQ(0xAB, reinterpret_cast<const uint8_t*>(&task)[80]);
    // The owner id is a single byte at offset 232, the last of the 233 that make up a task, so
    // Int32At would read past the end here.
    EXPECT_EQ(31, reinterpret_cast<const uint8_t*>(&task)[232]);
    EXPECT_EQ(settings, TaskSettings(task));
}

TEST(WorkerProtocolTest, TaskHeadMatchesTheSearchRequestHead) {
    // The master copies a request's first 233 bytes into a task.
    SearchRequest request{};
    request.kind = SEARCH_BEST_MOVE;
    request.tag = 77;
    request.candidates.count = 3;
    request.candidates.alpha = -500;
    request.candidates.beta = 1500;
    request.sideToMove = COLOR_WHITE;
    WorkerTask task;
    // No field is translated: tag arrives as taskId and candidates.count as candidateCount only
    // because both structs place them at the same offsets. Moving a field in one struct means
    // moving it in the other.
    std::memcpy(&task, &request, sizeof task);
    EXPECT_EQ(SEARCH_BEST_MOVE, task.kind);
    EXPECT_EQ(77, task.taskId);
    EXPECT_EQ(3, task.candidateCount);
    EXPECT_EQ(-500, task.alpha);
    EXPECT_EQ(1500, task.beta);
    EXPECT_EQ(COLOR_WHITE, task.sideToMove);
}

TEST(WorkerProtocolTest, PerMoveEstimateIsUnalignedLittleEndian) {
    WorkerTask task{};
    for (int32_t estimate : {0, 500, -1500, 32000, -1000000}) {
        SetTaskMove(task, 19, estimate);
        // The count is in bytes here: one for the move and four for the estimate.
        EXPECT_EQ(5, task.candidateCount);
        EXPECT_EQ(19, task.candidates[0]);
        EXPECT_EQ(estimate, TaskEstimate(task)) << estimate;
        // The low byte comes straight after the move. For 500, which is 0x1F4, candidates[1] must
        // be 0xF4.
        EXPECT_EQ(static_cast<uint8_t>(estimate & 0xFF), task.candidates[1]);
    }
}

TEST(WorkerProtocolTest, RemoteOwnerIdZeroBecomesTheFirstAddressByte) {
    const uint8_t bytes[4] = {192, 168, 1, 20}; // network order as stored in a peer record
    uint32_t address;
    // Copying the bytes keeps their order in memory, so the first one is 192 whatever the host's
    // byte order.
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(192, RemoteCacheOwnerId(0, address));
    EXPECT_EQ(7, RemoteCacheOwnerId(7, address));
}

TEST(WorkerProtocolTest, SmallWireRecords) {
    WorkerInfo info{1, 2, 3, 4, 5};
    EXPECT_EQ(1, Int32At(&info, 0));  // accepts evaluation data
    EXPECT_EQ(2, Int32At(&info, 4));  // evaluation identity
    EXPECT_EQ(3, Int32At(&info, 8));  // thread count
    EXPECT_EQ(4, Int32At(&info, 12)); // hyper-threading
    EXPECT_EQ(5, Int32At(&info, 16)); // cache size
    CacheOwnerRef ref{9, 10};
    EXPECT_EQ(9, Int32At(&ref, 0));
    EXPECT_EQ(10, Int32At(&ref, 4));
}

TEST(WorkerProtocolTest, LocalTaskStartsWithOpenWindowsAndClearWords) {
    WorkerTask task{};
    task.serial = 42;
    LocalTask* local = NewLocalTask(task);
    EXPECT_EQ(42, local->task.serial);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(-1000000, local->alpha[c].load());
        EXPECT_EQ(1000000, local->beta[c].load());
    }
    EXPECT_EQ(0, local->stop.load());
    EXPECT_EQ(0, local->split.load());
    EXPECT_EQ(0, local->cancel.load());
    EXPECT_EQ(0, local->done.load());
    // The checks above use EXPECT, which carries on after a failure, so the task is still
    // released.
    DeleteLocalTask(local);
}

} // namespace

TEST(WorkerProtocolTest, RemoteTaskFieldsAreClampedToTheEngineRanges) {
    WorkerTask task{};
    task.kind = SEARCH_MOVE_VALUES;
    // Each value lies outside its own setting's range and must land on the nearer bound: 1000
    // becomes 60, -3 becomes 0 and 65 becomes 64.
    const int32_t hostile[ES_COUNT] = {INT32_MAX, INT32_MIN,  1000,       INT32_MAX, 7,  -3,
                                       500,       0x40000000, 0x40000000, -9,        65, INT32_MAX};
    std::memcpy(task.settings, hostile, sizeof task.settings);
    task.candidateCount = 1000;
    task.alpha = INT32_MIN;
    task.beta = INT32_MAX;
    task.progressMode = 7;
    task.splitFlag = -1;
    task.taskId = 77;
    task.serial = -5;
    ASSERT_TRUE(CheckRemoteTask(task));
    const EngineSettings s = TaskSettings(task);
    EXPECT_EQ(s, (EngineSettings{{60, 0, 60, 100, 1, 0, 100, 100, 100, 0, 64, 64}}));
    // 64 is also the room for candidates between the count at offset 148 and alpha at 216.
    EXPECT_EQ(task.candidateCount, 64);
    EXPECT_EQ(task.alpha, -1000000);
    EXPECT_EQ(task.beta, 1000000);
    EXPECT_EQ(task.progressMode, 1);
    // A plain clamp to 0..1 would turn -1 into 0, but a nonzero flag has to stay set.
    EXPECT_EQ(task.splitFlag, 1);
    EXPECT_EQ(task.taskId, 77); // echoed fields stay
    EXPECT_EQ(task.serial, -5);

    WorkerTask sound{};
    sound.kind = SEARCH_BEST_MOVE;
    // The -1 in the fourth place must survive, so that setting's lower bound is below zero, unlike
    // those pulled up to 0 above.
    SetTaskSettings(sound, EngineSettings{{12, 18, 16, -1, 1, 1, 10, 20, 30, 30, 64, 64}});
    sound.candidateCount = 5;
    sound.alpha = -4000;
    sound.beta = 2000;
    WorkerTask copy = sound;
    ASSERT_TRUE(CheckRemoteTask(copy));
    EXPECT_EQ(std::memcmp(&copy, &sound, sizeof sound), 0) << "a sound task is left as it is";
}

TEST(WorkerProtocolTest, RemoteTaskOfAKindNoWorkerRunsIsRefused) {
    struct Row {
        const char* name;
        int32_t kind;
        bool accepted;
    } rows[] = {
        {"none", 0, false},
        {"best move", SEARCH_BEST_MOVE, true},
        {"move values", SEARCH_MOVE_VALUES, true},
        {"book values", SEARCH_BOOK_VALUES, true},
        {"position value", SEARCH_POSITION_VALUE, true},
        {"quiet value", SEARCH_POSITION_VALUE_QUIET, true},
        {"abort", SEARCH_ABORT, false},
        {"book move", SEARCH_BOOK_MOVE, true},
        {"play move", SEARCH_PLAY_MOVE, false},
        {"negative", -1, false},
        {"huge", INT32_MAX, false},
    };
    for (const Row& r : rows) {
        // All other fields stay zero, so the kind alone decides the result.
        WorkerTask task{};
        task.kind = r.kind;
        EXPECT_EQ(CheckRemoteTask(task), r.accepted) << r.name;
    }
}
