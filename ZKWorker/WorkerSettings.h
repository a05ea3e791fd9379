#pragma once
// "ZKWorker.conf": the 528-byte WorkerSettings record followed by the four access
// lists (passive allow, passive deny, web allow, web deny) of 68-byte entries. A raw
// little-endian image without magic or digest, shared with the configuration
// utility, so the layout below is fixed to the byte.
#include "shared/distsearch/NetAccess.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct WorkerSettingsRecord {
    int32_t conService; // 0x000 CONSERVICE
    uint8_t conUpdate;  // 0x004 CONUPDATE
    uint8_t pad005;
    uint16_t affinityHigh;   // 0x006 AFFINITYMASK bits 16-31
    int32_t conActive;       // 0x008 CONACTIVE
    uint8_t conPassive;      // 0x00C CONPASSIVE
    uint8_t affinityCheck;   // 0x00D AFFINITYCHECK
    uint16_t affinityLow;    // 0x00E AFFINITYMASK bits 0-15
    int32_t eventLog;        // 0x010 EVENTLOG
    int32_t webAdminEnabled; // 0x014
    int32_t hyperThread;     // 0x018 HYPERTHREAD
    int32_t workerNum;       // 0x01C WORKERNUM
    int32_t cache;           // 0x020 CACHE (MB)
    uint16_t workerPort;     // 0x024 WorkerPort
    char workerName[32];     // 0x026 WORKERNAME
    char profile[64];        // 0x046 PROFILE
    uint8_t pad086[2];
    int32_t threadPriority;  // 0x088 THREADPRIORITY 0..5
    int32_t timeout;         // 0x08C TIMEOUT (s)
    int32_t sendRetry;       // 0x090 SendRetry
    char address[128];       // 0x094 ADDRESS
    uint16_t serverPort;     // 0x114 ServerPort
    char serverPassword[32]; // 0x116 ServerPassword
    uint8_t pad136[2];
    int32_t connectRetry;     // 0x138 ConnectRetry
    int32_t retrySec;         // 0x13C RETRYSEC
    int32_t confirm;          // 0x140 CONFIRM
    int32_t confirmSec;       // 0x144 CONFIRMSEC
    int32_t usePassword;      // 0x148 USEPASSWORD
    char passivePassword[32]; // 0x14C PassivePassword
    int32_t useConNum;        // 0x16C USECONNUM
    int32_t conNum;           // 0x170 CONNUM
    int32_t useList;          // 0x174 USELIST
    int32_t logFlags[14];     // 0x178 SERVICEON .. DATERR (see WorkerLogFlag)
    uint16_t webPort;         // 0x1B0 WebPort
    uint8_t pad1B2[2];
    int32_t webConnections; // 0x1B4 WebConnections
    int32_t webUseAuth;     // 0x1B8 WebUseAuth
    char webLogon[32];      // 0x1BC WebLogon
    char webPassword[32];   // 0x1DC WebPassword
    int32_t webUseList;     // 0x1FC WebUseList
    int32_t listCount[4];   // 0x200 PassiveAllow, PassiveDeny, WebAllow, WebDeny
};
#pragma pack(pop)
static_assert(sizeof(WorkerSettingsRecord) == 528);
static_assert(offsetof(WorkerSettingsRecord, affinityHigh) == 0x006);
static_assert(offsetof(WorkerSettingsRecord, affinityLow) == 0x00E);
static_assert(offsetof(WorkerSettingsRecord, workerPort) == 0x024);
static_assert(offsetof(WorkerSettingsRecord, workerName) == 0x026);
static_assert(offsetof(WorkerSettingsRecord, profile) == 0x046);
static_assert(offsetof(WorkerSettingsRecord, threadPriority) == 0x088);
static_assert(offsetof(WorkerSettingsRecord, address) == 0x094);
static_assert(offsetof(WorkerSettingsRecord, serverPort) == 0x114);
static_assert(offsetof(WorkerSettingsRecord, serverPassword) == 0x116);
static_assert(offsetof(WorkerSettingsRecord, connectRetry) == 0x138);
static_assert(offsetof(WorkerSettingsRecord, passivePassword) == 0x14C);
static_assert(offsetof(WorkerSettingsRecord, logFlags) == 0x178);
static_assert(offsetof(WorkerSettingsRecord, webPort) == 0x1B0);
static_assert(offsetof(WorkerSettingsRecord, webConnections) == 0x1B4);
static_assert(offsetof(WorkerSettingsRecord, webLogon) == 0x1BC);
static_assert(offsetof(WorkerSettingsRecord, webPassword) == 0x1DC);
static_assert(offsetof(WorkerSettingsRecord, webUseList) == 0x1FC);
static_assert(offsetof(WorkerSettingsRecord, listCount) == 0x200);

// Indexes of WorkerSettingsRecord::logFlags, in file order.
enum WorkerLogFlag : int {
    LOG_SERVICEON,
    LOG_SERVICEOFF,
    LOG_SERVERON,
    LOG_SERVEROFF,
    LOG_CLIENTON,
    LOG_CLIENTOFF,
    LOG_CONFIRMERR,
    LOG_SENDRETRY,
    LOG_SENDERR,
    LOG_DUPRECV,
    LOG_DUPACK,
    LOG_SEQERR,
    LOG_CONDENY,
    LOG_DATERR,
    LOG_FLAG_COUNT
};
extern const char* const kWorkerLogFlagNames[LOG_FLAG_COUNT];

enum WorkerAccessList : int { LIST_PASSIVE_ALLOW, LIST_PASSIVE_DENY, LIST_WEB_ALLOW, LIST_WEB_DENY, LIST_COUNT };

constexpr int kAccessRuleFileSize = 68;
// The network client's tables hold this many entries per list; no list is
// allowed to grow beyond it.
constexpr int kMaxAccessListEntries = 1024;

struct WorkerSettings {
    WorkerSettingsRecord record{};
    std::array<std::vector<AccessRule>, LIST_COUNT> lists;

    uint32_t AffinityMask() const { return (uint32_t{record.affinityHigh} << 16) | record.affinityLow; }
    void SetAffinityMask(uint32_t mask) {
        record.affinityHigh = static_cast<uint16_t>(mask >> 16);
        record.affinityLow = static_cast<uint16_t>(mask);
    }
    // Keeps each list count in the record equal to its list's size.
    void SyncCounts();
};

enum class SettingsReadResult {
    Ok,
    Missing,     // no file or it cannot be opened
    ShortRecord, // fewer than 528 bytes
    BadCount,    // a list count negative or beyond kMaxAccessListEntries
    ShortList,   // a list shorter than its count
};

// Reads path into settings. Service mode applies ServiceFallbackSettings on any
// failure; utility mode keeps what was read so far. Returns 1 for a whole file.
int ReadWorkerSettings(const std::string& path, WorkerSettings& settings, bool serviceMode,
                       SettingsReadResult* result = nullptr);
// Writes the record and its lists under a temporary name with mode 0600 and
// renames it over path. A missing folder of path is made (mode 0700); a new file
// gets the folder's owner and group where permitted, an existing one keeps its
// owner and mode. 1 on success, 0 when anything failed (path untouched).
int WriteWorkerSettings(const std::string& path, const WorkerSettings& settings);

void SetDefaultWorkerSettings(WorkerSettings& settings);
void ServiceFallbackSettings(WorkerSettings& settings);

// Copies an ANSI text into a fixed field, cut so that the terminator fits.
void SetSettingsText(char* field, size_t size, const std::string& text);
std::string GetSettingsText(const char* field, size_t size);
