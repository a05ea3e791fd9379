#pragma once
// The worker protocol: the messages and records between a search master, its
// requesters and its workers (local virtual-worker threads and remote worker
// processes reached through CNetClient). WKMSG_* numbers travel both as CNetClient
// message codes and as queue codes inside a process.
//
// The message codes, ValueResult and SearchReply live with the engine's request
// records (SearchMessages.h). Records here that cross a process boundary
// (WorkerTask, WorkerInfo, CacheOwnerRef) are wire formats: little-endian, packed,
// checked below. The rest are in-process records handed over through CQue blocks.
#include "shared/distsearch/NetPacket.h"
#include "shared/engine/BoardTypes.h"
#include "shared/engine/EngineSettings.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchRecords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CQue;

constexpr int kWorkerTaskSize = 233;

// Thread priority table of the task priority index 0..5 (idle .. highest).
constexpr int kPriorityIndexCount = 6;

#pragma pack(push, 1)
// The task record of WKMSG_TASK (and, as a window update, of WKMSG_TASK_WINDOW).
// Its first 224 bytes have the layout of the head of SearchRequest.
struct WorkerTask {
    int32_t progressMode;  // 1: report progress lines
    int32_t splitFlag;     // 1: one move of a distributed search; may be split
    int32_t priorityIndex; // 0..5
    int32_t optionFlags;   // book index of the requester's engine + colour-switch bits 4 / 2
    int32_t profileIndex;
    int32_t settings[12]; // EngineSettings
    int32_t kind;         // SearchRequestKind; per-move tasks use 4 or 5
    int32_t taskId;       // the master's task slot
    int32_t timeLimitMs;
    uint8_t position[64];   // GameRecord
    int32_t sideToMove;     // window updates: the colour whose window changes
    int32_t candidateCount; // per-move tasks: 5
    uint8_t candidates[64]; // per-move tasks: [0] the move, [1..4] its estimated value
    int32_t alpha;
    int32_t beta;
    int32_t serial; // the master-wide task serial
    int32_t cacheOwnerKey;
    uint8_t cacheOwnerId; // 0 the master's own requests, 255 none free
};

// A worker's announcement to the program that connected it.
struct WorkerInfo {
    int32_t acceptsEvalData; // the worker takes WKMSG_EVAL_DATA
    int32_t evalIdentity;
    int32_t threadCount;
    int32_t hyperThreading;
    int32_t cacheMegabytes;
};

// Body of WKMSG_CACHE_CLEAR (ownerKey 0) and WKMSG_CACHE_RELEASE.
struct CacheOwnerRef {
    int32_t ownerId;
    int32_t ownerKey;
};
#pragma pack(pop)

static_assert(sizeof(WorkerTask) == kWorkerTaskSize);
static_assert(offsetof(WorkerTask, splitFlag) == 4);
static_assert(offsetof(WorkerTask, priorityIndex) == 8);
static_assert(offsetof(WorkerTask, optionFlags) == 12);
static_assert(offsetof(WorkerTask, profileIndex) == 16);
static_assert(offsetof(WorkerTask, settings) == 20);
static_assert(offsetof(WorkerTask, kind) == 68);
static_assert(offsetof(WorkerTask, taskId) == 72);
static_assert(offsetof(WorkerTask, timeLimitMs) == 76);
static_assert(offsetof(WorkerTask, position) == 80);
static_assert(offsetof(WorkerTask, sideToMove) == 144);
static_assert(offsetof(WorkerTask, candidateCount) == 148);
static_assert(offsetof(WorkerTask, candidates) == 152);
static_assert(offsetof(WorkerTask, alpha) == 216);
static_assert(offsetof(WorkerTask, beta) == 220);
static_assert(offsetof(WorkerTask, serial) == 224);
static_assert(offsetof(WorkerTask, cacheOwnerKey) == 228);
static_assert(offsetof(WorkerTask, cacheOwnerId) == 232);

static_assert(sizeof(WorkerInfo) == 20);
static_assert(sizeof(CacheOwnerRef) == 8);

// The estimated value of a per-move task (candidate bytes 1..4, unaligned).
int32_t TaskEstimate(const WorkerTask& task);
void SetTaskMove(WorkerTask& task, int square, int32_t estimate);
EngineSettings TaskSettings(const WorkerTask& task);
void SetTaskSettings(WorkerTask& task, const EngineSettings& settings);
GameRecord TaskPosition(const WorkerTask& task);

// A task received from the network, made safe to run before any field is used:
// false (refuse it) for a request kind a worker does not run; otherwise every
// field is brought into the range the engine's own settings allow (depths and
// empties 0..60, precision -1..100, switches 0 or 1, percentages 0..100, margins
// 0..64, at most 64 candidates, windows within +-1000000). What a worker never
// reads, reads with its own bound (priority) or only echoes (time limit, side,
// indexes, ids, cache key) stays as it came.
bool CheckRemoteTask(WorkerTask& task);
// A window end received from the network, within +-1000000 (the open window).
int32_t ClampRemoteWindow(int32_t value);

// The owner id a remote worker files a task's entries under: id 0 (a requester's
// own searches) becomes the first byte of the requester's IPv4 address as stored in
// the event's peer record (network order).
uint8_t RemoteCacheOwnerId(uint8_t ownerId, uint32_t requesterAddress);

// ---- In-process records ----

// The copy of a task a virtual worker runs. The master writes the control words and
// the windows while the engine polls them.
struct LocalTask {
    WorkerTask task;
    std::atomic<int32_t> stop{0};
    std::atomic<int32_t> split{0};
    std::atomic<int32_t> cancel{0};
    std::atomic<int32_t> alpha[3]; // [colour]
    std::atomic<int32_t> beta[3];
    std::atomic<int32_t> done{0};
    std::atomic<uint32_t> splitTick{0};
    std::atomic<uint32_t> stopTick{0};
    // For the search profile: when the master handed the copy over, and the pass.
    int64_t sentNs = 0;
    int32_t stage = 0;
    std::atomic<int64_t> splitNs{0};   // when the split was asked for
    int64_t answeredNs = 0;            // when the worker posted its answer
    std::atomic<int32_t> stopCause{0}; // why the master stopped it (searchprofile::StopCause)
};

// A pool block holding a LocalTask made from the first 233 bytes of task.
LocalTask* NewLocalTask(const WorkerTask& task);
void DeleteLocalTask(LocalTask* task);

// Data of WKMSG_LOCAL_MOVES_RESULT (a MovesResult block) and WKMSG_LOCAL_VALUE_RESULT
// (a ValueResult block).
struct LocalResult {
    void* result;
    LocalTask* task;
};

// Body of SMREQ_ADD_WORKER.
struct WorkerDescriptor {
    NetPeerInfo peer; // address 0: this program's virtual workers
    int32_t threadCount;
    int32_t hyperThreading;
    int32_t cacheMegabytes;
    int32_t evalIdentity;
    int32_t acceptsEvalData;
};

// Body of SMREQ_ADD_CLIENT.
struct ClientDescriptor {
    NetPeerInfo peer;
    int32_t capacity;      // worker-list capacity; nonzero marks the slot in use
    int32_t priorityLimit; // 0..6; 6 is no limit
};

// A worker thread of the master's table; copied whole into worker lists.
struct WorkerEntry {
    NetPeerInfo peer;
    int32_t threadIndex = -1; // -1: entry free
    int32_t taskCount = 0;
    int32_t hyperThreading = 0;
    int32_t sibling = -1;
    double nodes = 0;
    uint32_t busyMs = 0;
    uint32_t busyStart = 0;
    uint8_t enabled = 1;
    int32_t evalIdentity = 0;
    int32_t acceptsEvalData = 0;
    int32_t cacheMegabytes = 0;
};

struct WorkerListRow {
    WorkerEntry entry;
    uint8_t enabledForRequester;
};

// Body of SMREQ_GET_WORKER_TASKS (on the caller's stack): the master stores a
// new[] array (null when empty) in *rows; the caller deletes it.
struct WorkerListQuery {
    WorkerListRow** rows;
    int32_t requesterSlot;
};

struct WorkerOrderEntry {
    char16_t handle[32];
    int32_t threadIndex;
    int32_t state; // 1 enabled; anything else disables the thread
};

// Body of SMREQ_SET_WORKER_ORDER (on the caller's stack).
struct WorkerOrderUpdate {
    int32_t requesterSlot;
    int32_t count; // at most 128
    const WorkerOrderEntry* entries;
};

// One row of the statistics list: row 0 totals, row 1 "System", then each worker.
struct StatRow {
    char16_t name[48];
    char16_t description[64];
    double nodes;
    int32_t busyMs;
};

// One running search (SMREQ_GET_TASKS).
struct RunningSearchInfo {
    int32_t slot;
    NetPeerInfo requester;
    int32_t target; // midgame depth, or 103 / 104
    int32_t stage;
    int32_t empties;
    uint32_t startTick;
};

// A zeroed NetEvent from the pool with code, value and data.
struct NetEvent;
NetEvent* NewMsgEvent(int32_t code, int32_t value, void* data);
// Returns the event block to the pool (not its data).
void DeleteMsgEvent(NetEvent* event);
