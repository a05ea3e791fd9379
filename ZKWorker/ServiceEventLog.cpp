/*
 * Turns event ids into Japanese messages, reports them to syslog and stores them as fixed-size
 * records that can be read back. Write builds the text once through ServiceEventMessage, sends it
 * to syslog as UTF-8, then trims the file if it has grown too long and appends the record. ReadAll
 * decodes the same layout, and Count relies on it. One mutex covers the path and the file access
 * within an object, so a reader of that object never meets a half-finished trim or append.
 */
#include "ZKWorker/ServiceEventLog.h"

#include "platform/base/CodePage.h"
#include "platform/base/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// On disk: int32 type, uint32 id, int64 time, 128 bytes of text.
constexpr size_t kRecordSize = 144;

struct MessageText {
    uint32_t id;
    const char16_t* text; // "%1" stands for the insertion text
};

const MessageText kMessages[] = {
    {ZKWORKER_EVENT_SERVICE_START, u"サービスを開始しました"},
    {ZKWORKER_EVENT_SERVICE_STOP, u"サービスを停止しました"},
    {ZKWORKER_EVENT_SERVER_CONNECT, u"サーバーに接続しました (%1)"},
    {ZKWORKER_EVENT_SERVER_DISCONNECT, u"サーバーとの接続が切れました (%1)"},
    {ZKWORKER_EVENT_CLIENT_CONNECT, u"クライアントが接続しました (%1)"},
    {ZKWORKER_EVENT_CLIENT_DISCONNECT, u"クライアントが切断しました (%1)"},
    {ZKWORKER_EVENT_SEND_RETRY, u"送信をリトライしました (%1)"},
    {ZKWORKER_EVENT_REFUSED, u"接続要求を拒否しました (%1)"},
    {ZKWORKER_EVENT_DUP_ACK, u"重複した確認応答を受信しました (%1)"},
    {ZKWORKER_EVENT_DUP_PACKET, u"重複したパケットを受信しました (%1)"},
    {ZKWORKER_EVENT_LOGIN_FAILED, u"Web管理のログインに失敗しました (%1)"},
    {ZKWORKER_EVENT_SEND_ERROR, u"送信エラーのため切断しました (%1)"},
    {ZKWORKER_EVENT_SEQUENCE_ERROR, u"セッションのない相手からパケットを受信しました (%1)"},
    {ZKWORKER_EVENT_ILLEGAL_PACKET, u"不正なパケットを受信しました (%1)"},
    {ZKWORKER_EVENT_START_FAILED, u"サービスの開始に失敗しました %1"},
    {ZKWORKER_EVENT_NETWORK_FAILED, u"ネットワークの開始に失敗しました %1"},
    {ZKWORKER_EVENT_HTTP_FAILED, u"Web管理サーバーの開始に失敗しました %1"},
    {ZKWORKER_EVENT_SETTINGS_DAMAGED, u"設定ファイルに問題があるため既定の設定で動作します %1"},
};

void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutI64(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }

} // namespace

// Looks the id up in table order and copies its text, replacing each %1. Trailing spaces go
// afterwards, so a text ending in " %1" has no dangling blank when the insertion is empty.
std::u16string ServiceEventMessage(uint32_t id, const std::u16string& insertion) {
    for (const MessageText& m : kMessages) {
        if (m.id != id) continue;
        std::u16string out;
        for (const char16_t* p = m.text; *p; ++p) {
            if (p[0] == u'%' && p[1] == u'1') {
                out += insertion;
                ++p;
            } else {
                out.push_back(*p);
            }
        }
        while (!out.empty() && out.back() == u' ') out.pop_back();
        return out;
    }
    return u"No Message String Found.";
}

void CServiceEventLog::SetFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
}

void CServiceEventLog::Write(int32_t type, uint32_t id, const std::u16string& insertion) {
    std::u16string message = ServiceEventMessage(id, insertion);
    if (syslog_) {
        int priority = type == SVCEVT_ERROR ? LOG_ERR : type == SVCEVT_WARNING ? LOG_WARNING : LOG_INFO;
        ::syslog(LOG_DAEMON | priority, "[%08X] %s", id, platform::Utf16ToUtf8(message).c_str());
    }
    std::lock_guard lock(mutex_);
    if (path_.empty()) return;
    uint8_t record[kRecordSize] = {};
    PutU32(record, static_cast<uint32_t>(type));
    PutU32(record + 4, id);
    PutI64(record + 8, static_cast<int64_t>(std::time(nullptr)));
    platform::Utf16ToAnsi(message, reinterpret_cast<char*>(record + 16), 128);

    struct stat st {};
    // Trimming waits until 2 * 1000 * 144 = 288000 bytes, so the costly rewrite runs about once
    // per thousand events and the file can hold up to 2000 records in between. It keeps 999, and
    // the record appended below makes 1000.
    if (::stat(path_.c_str(), &st) == 0 && st.st_size >= static_cast<off_t>(2 * kMaxStoredEvents * kRecordSize)) {
        // Keep the newest records: rewrite them under a temporary name.
        std::FILE* in = std::fopen(path_.c_str(), "rb");
        std::string temp;
        int fd = in ? platform::CreateTemporaryBeside(path_, temp, true) : -1;
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            size_t keep = (kMaxStoredEvents - 1) * kRecordSize;
            std::fseek(in, -static_cast<long>(keep), SEEK_END);
            std::string data(keep, '\0');
            size_t got = std::fread(data.data(), 1, keep, in);
            bool ok = ::write(fd, data.data(), got) == static_cast<ssize_t>(got);
            ok = ::close(fd) == 0 && ok;
            // A failed copy or rename only drops the temporary file; the old log stays in place
            // and the append below goes on with it.
            if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) ::unlink(temp.c_str());
        }
        if (in) std::fclose(in);
    }
    // Opened only after the trim, since a descriptor taken earlier would still point at the file
    // that the rename replaced.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // A record cut by a crash or a full disk is dropped first: appended behind it,
    // this and every later record would be read out of step.
    struct stat now {};
    // With 300 bytes, 300 % 144 = 12, so the file is cut back to 288, two whole records.
    if (::fstat(fd, &now) == 0 && now.st_size % static_cast<off_t>(kRecordSize) != 0)
        (void)::ftruncate(fd, now.st_size - now.st_size % static_cast<off_t>(kRecordSize));
    ssize_t n = ::write(fd, record, sizeof record);
    (void)n;
    ::close(fd);
}

std::vector<ServiceEventEntry> CServiceEventLog::ReadAll() const {
    std::vector<ServiceEventEntry> out;
    std::lock_guard lock(mutex_);
    if (path_.empty()) return out;
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return out;
    uint8_t record[kRecordSize];
    // A partial record at the end stops the loop and is not returned.
    while (std::fread(record, 1, sizeof record, f) == sizeof record) {
        ServiceEventEntry e;
        uint32_t type, id;
        std::memcpy(&type, record, 4);
        std::memcpy(&id, record + 4, 4);
        std::memcpy(&e.time, record + 8, 8);
        e.type = static_cast<int32_t>(type);
        e.id = id;
        std::memcpy(e.text, record + 16, 127);
        e.text[127] = 0;
        out.push_back(e);
    }
    std::fclose(f);
    return out;
}

// Reads the whole file, so it costs as much as ReadAll. It must not take mutex_ itself, because
// ReadAll locks it and std::mutex is not recursive.
int CServiceEventLog::Count() const { return static_cast<int>(ReadAll().size()); }
