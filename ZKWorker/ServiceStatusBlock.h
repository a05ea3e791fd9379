#pragma once
// The shared status block between the service and its configuration utility: a
// POSIX shared-memory object of exactly 737,296 bytes and a named semaphore that
// plays the auto-reset command event. Both are created by the service with mode
// 0600 (stale objects of a crashed run are removed first) and exist only while
// its network part runs. Who owns the names is decided by a lock on a third
// object beside them, so a second service never removes a live one's objects. The layout is fixed to the byte: the
// utility reads it.
#include "shared/distsearch/NetPacket.h"
#include "shared/engine/SearchRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kStatusBlockSize = 737296;
constexpr size_t kStatusCommandOffset = 0;
constexpr size_t kStatusAnswerOffset = 4;
constexpr size_t kStatusArgumentOffset = 8;
constexpr size_t kStatusPeersOffset = 12;
constexpr int kStatusMaxRecords = 1024;
constexpr size_t kStatusTaskCountOffset = 356364;
constexpr size_t kStatusTasksOffset = 356368;
static_assert(kStatusPeersOffset + kStatusMaxRecords * sizeof(NetPeerInfo) == kStatusTaskCountOffset);

enum : int32_t {
    SVCCMD_STATUS = 1,
    SVCCMD_KILLCONNECT = 2,
    SVCCMD_KILLTASK = 3,
    SVCCMD_STATISTICS = 4,
    SVCCMD_RESETSTATISTICS = 5,
    SVCCMD_RELOADCONFIG = 6,
    SVCCMD_CONNECT = 7,
    SVCCMD_CONFIRM = 8,
};

// Work kinds of ServiceTaskInfo: SEARCHKIND_WLD and SEARCHKIND_EXACT, as in search results.

struct ServiceTaskInfo {
    int32_t unused;
    NetPeerInfo requester;
    int32_t workKind;    // 1..60 look-ahead depth, SEARCHKIND_WLD, SEARCHKIND_EXACT
    int32_t preparation; // 0 = none
    int32_t emptySquares;
    uint32_t startTick; // milliseconds
    int32_t serial;     // argument of SVCCMD_KILLTASK
};
static_assert(sizeof(ServiceTaskInfo) == 372);
static_assert(offsetof(ServiceTaskInfo, requester) == 4);
static_assert(offsetof(ServiceTaskInfo, workKind) == 352);
static_assert(offsetof(ServiceTaskInfo, serial) == 368);
static_assert(kStatusTasksOffset + kStatusMaxRecords * sizeof(ServiceTaskInfo) == kStatusBlockSize);

// The event counters in the order of the statistics answer.
enum ServiceCounter : int {
    CNT_SERVERON,
    CNT_CLIENTON,
    CNT_SENDRETRY,
    CNT_DUPACK,
    CNT_CONFIRMERR,
    CNT_SEQERR,
    CNT_SERVEROFF,
    CNT_CLIENTOFF,
    CNT_CONDENY,
    CNT_DUPRECV,
    CNT_SENDERR,
    CNT_DATERR,
    CNT_COUNT
};

#pragma pack(push, 4)
// Written over the block from offset 8 by SVCCMD_STATISTICS.
struct ServiceStatistics {
    int32_t periodStart; // seconds since 1970
    int32_t now;
    double nodes;
    int32_t evaluations; // tasks received
    uint32_t busySeconds;
    uint32_t busyMilliseconds;
    uint32_t largestIdleSeconds;
    uint32_t maxParallel;
    int32_t counters[CNT_COUNT];
};
#pragma pack(pop)
static_assert(sizeof(ServiceStatistics) == 84);
static_assert(offsetof(ServiceStatistics, nodes) == 8);
static_assert(offsetof(ServiceStatistics, counters) == 36);

// The names of the two objects; tests append a suffix so that runs in parallel
// never meet.
std::string StatusBlockName(const std::string& suffix);
std::string StatusEventName(const std::string& suffix);

class CServiceChannel {
public:
    CServiceChannel() = default;
    ~CServiceChannel() { Close(); }
    CServiceChannel(const CServiceChannel&) = delete;
    CServiceChannel& operator=(const CServiceChannel&) = delete;

    // Service side: takes the names' lock (held until Close), removes objects a
    // run that ended left behind, creates both with mode 0600, maps the zeroed
    // block and sets its answer counter to 0. The service unlinks them on Close.
    // False when anything fails; HeldByAnother then tells whether a live service
    // owns the names, whose objects are left as they are.
    bool Create(const std::string& suffix = std::string());
    bool HeldByAnother() const { return heldByAnother_; }
    // Utility side: opens the objects of a running service.
    bool Open(const std::string& suffix = std::string());
    void Close();
    bool IsOpen() const { return block_ != nullptr; }

    uint8_t* Block() const { return block_; }
    int32_t ReadInt(size_t offset) const;
    void WriteInt(size_t offset, int32_t value);

    // Service side: waits for a command signal; several signals before the wait
    // count as one, as with an auto-reset event. False on time-out.
    bool WaitCommand(uint32_t timeoutMs);
    void Signal();
    void Flush();

    // Utility side: copies localCopy (kStatusBlockSize bytes) into the block while
    // keeping the service's answer counter, signals, and polls the counter (10 ms,
    // then up to 10 times 100 ms). Copies the block back in any case. 1 when the
    // service answered.
    int SendCommand(uint8_t* localCopy);

private:
    bool TakeLock();
    void ReleaseLock();

    uint8_t* block_ = nullptr;
    void* semaphore_ = nullptr; // sem_t*
    bool owner_ = false;
    bool heldByAnother_ = false;
    int lockFd_ = -1; // flock'ed object beside the block, for the owner's life
    std::string lockName_;
    std::string blockName_;
    std::string eventName_;
};
