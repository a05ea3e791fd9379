#pragma once
// The service's event log: every event goes to syslog and to a small file of the
// service's own ("ZKWorker.events" in the install folder), which the
// administration's log viewer reads back. Records are fixed-size; the file keeps
// the newest kMaxStoredEvents.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum : int32_t { SVCEVT_ERROR = 1, SVCEVT_WARNING = 2, SVCEVT_INFORMATION = 4 };

constexpr uint32_t ZKWORKER_EVENT_SERVICE_START = 0x40020001;
constexpr uint32_t ZKWORKER_EVENT_SERVICE_STOP = 0x40020002;
constexpr uint32_t ZKWORKER_EVENT_SERVER_CONNECT = 0x40020003;
constexpr uint32_t ZKWORKER_EVENT_SERVER_DISCONNECT = 0x40020004;
constexpr uint32_t ZKWORKER_EVENT_CLIENT_CONNECT = 0x40020005;
constexpr uint32_t ZKWORKER_EVENT_CLIENT_DISCONNECT = 0x40020006;
constexpr uint32_t ZKWORKER_EVENT_SEND_RETRY = 0x80020065;
constexpr uint32_t ZKWORKER_EVENT_REFUSED = 0x80020066;
constexpr uint32_t ZKWORKER_EVENT_DUP_ACK = 0x80020067;
constexpr uint32_t ZKWORKER_EVENT_DUP_PACKET = 0x80020068;
// A wrong user or password on the administration pages (never the password itself).
constexpr uint32_t ZKWORKER_EVENT_LOGIN_FAILED = 0x80020069;
constexpr uint32_t ZKWORKER_EVENT_SEND_ERROR = 0xC00200C9;
constexpr uint32_t ZKWORKER_EVENT_SEQUENCE_ERROR = 0xC00200CA;
constexpr uint32_t ZKWORKER_EVENT_ILLEGAL_PACKET = 0xC00200CB;
constexpr uint32_t ZKWORKER_EVENT_START_FAILED = 0xC002012C;
constexpr uint32_t ZKWORKER_EVENT_NETWORK_FAILED = 0xC002012D;
constexpr uint32_t ZKWORKER_EVENT_HTTP_FAILED = 0xC002012E;
// The settings file was damaged; the service runs on its fallback settings.
constexpr uint32_t ZKWORKER_EVENT_SETTINGS_DAMAGED = 0xC002012F;

struct ServiceEventEntry {
    int32_t type = 0; // SVCEVT_*
    int64_t time = 0; // seconds since 1970
    uint32_t id = 0;
    char text[128] = {}; // ANSI (CP932) message text
};

constexpr int kMaxStoredEvents = 1000;

// The message text of an event id with its insertion text, UTF-16.
std::u16string ServiceEventMessage(uint32_t id, const std::u16string& insertion);

class CServiceEventLog {
public:
    // path of the event file; an empty path keeps events in syslog only.
    void SetFile(const std::string& path);
    void SetSyslog(bool on) { syslog_ = on; }
    // Writes one event (no gating here: the caller decides whether to log).
    void Write(int32_t type, uint32_t id, const std::u16string& insertion);
    // Oldest first.
    std::vector<ServiceEventEntry> ReadAll() const;
    int Count() const;

private:
    mutable std::mutex mutex_;
    std::string path_;
    bool syslog_ = true;
};
