// The administration pages' variables and the event-log viewer.
#include "ZKWorker/AdminText.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/WorkerService.h"

#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/engine/SearchLog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A value never grows beyond this many ANSI bytes; long lists end at a whole line.
constexpr size_t kMaxValueBytes = 16383;

std::u16string Number(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    return platform::AnsiToUtf16(buf);
}

std::u16string Text(const char* field, size_t size) {
    return EscapeHtml(platform::AnsiToUtf16(std::string_view(field, strnlen(field, size))));
}

std::u16string Checked(bool on) { return on ? u"checked" : u""; }

// The utility sits beside the service in a build tree, and in bin/ of an
// install, which gives the service a folder of its own. Its path, or empty when
// it is not installed.
std::string ConfigUtilityPath(const std::string& serviceFolder) {
    struct stat st {};
    for (const std::string& path :
         {serviceFolder + "/ZKWorkerConf", serviceFolder + "/" KS_ZKWORKERCONF_FROM_SERVICE "/ZKWorkerConf"})
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    return {};
}

// The utility's version text, read from its file (at most 511 characters);
// "--------" when the file cannot be read or holds none.
std::u16string ConfigUtilityVersion(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) return u"--------";
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text = platform::Utf8ToUtf16(FindConfigUtilityString(file, 100));
    if (text.empty()) return u"--------";
    if (text.size() > 511) text.resize(511);
    return EscapeHtml(text);
}

// Appends line unless the value would then exceed the value limit.
bool AppendLine(std::u16string& value, size_t& bytes, const std::u16string& line) {
    size_t lineBytes = platform::Utf16ToAnsi(line).size();
    if (bytes + lineBytes > kMaxValueBytes) return false;
    value += line;
    bytes += lineBytes;
    return true;
}

std::u16string Handle(const NetPeerInfo& p) {
    size_t n = 0;
    while (n < 32 && p.handle[n]) ++n;
    return std::u16string(p.handle, n);
}

} // namespace

bool CWorkerService::AdminFillTemplate(std::string& page) {
    std::u16string text = platform::AnsiToUtf16(page);
    bool met = FillTemplateText(
        text, [this](const std::string& name, std::u16string& value) { return LookupVariable(name, value); });
    if (met) page = platform::Utf16ToAnsi(text);
    return met;
}

LogViewerState CWorkerService::GetLogViewerState() {
    std::lock_guard lock(adminMutex_);
    return viewer_;
}

void CWorkerService::LogViewerCommand(const std::string& query) {
    // Moves are clamped to the log as it is now, not as the last page saw it.
    int count = log_.Count();
    std::lock_guard lock(adminMutex_);
    LogViewerState& v = viewer_;
    v.count = count;
    if (v.position < 0) v.position = 0;
    std::string field;
    int64_t command = 0, n = 0;
    if (!HttpGetFormField(query, "LOGVIEWERCMD", field) || !ParseIntField(field, command, INT32_MIN, INT32_MAX)) return;
    // A page size beyond what a value can hold is cut to a sensible page.
    if (HttpGetFormField(query, "SIZE", field) && ParseIntField(field, n, INT32_MIN, INT32_MAX))
        v.pageSize = static_cast<int>(std::clamp<int64_t>(n, 1, 100));
    bool jump = HttpGetFormField(query, "JUMPPOS", field) && ParseIntField(field, n, INT32_MIN, INT32_MAX);
    if (jump) v.jumpPosition = static_cast<int>(n);
    if (HttpGetFormField(query, "ORDER", field) && ParseIntField(field, n, INT32_MIN, INT32_MAX))
        v.order = n == 1 ? 1 : 0;
    v.filter = (HttpGetFormField(query, "INFO", field) ? 1 : 0) | (HttpGetFormField(query, "WARN", field) ? 2 : 0) |
               (HttpGetFormField(query, "ERR", field) ? 4 : 0);
    if (HttpGetFormField(query, "CURPOS", field) && ParseIntField(field, n, INT32_MIN, INT32_MAX))
        v.position = static_cast<int>(n);
    int forward = v.order == 1 ? 1 : -1;
    switch (command) {
    case 0: v.position = v.order == 1 ? 0 : v.count - 1; break;
    case 1: v.position += forward * v.pageSize; break;
    case 2: v.position -= forward * v.pageSize; break;
    case 3:
        if (jump) v.position = v.jumpPosition;
        break;
    default: break;
    }
    if (v.position >= v.count) v.position = v.count - 1;
    if (v.position < 0) v.position = 0;
}

std::u16string CWorkerService::LogTable() {
    std::vector<ServiceEventEntry> entries = log_.ReadAll();
    std::lock_guard lock(adminMutex_);
    LogViewerState& v = viewer_;
    v.count = static_cast<int>(entries.size());
    std::u16string out = u"<tr><th>No</th><th>種別</th><th>日時</th><th>内容</th></tr>\n";
    size_t bytes = platform::Utf16ToAnsi(out).size();
    int rows = 0;
    int step = v.order == 1 ? 1 : -1;
    for (int i = std::min(v.position, v.count - 1); i >= 0 && i < v.count && rows < v.pageSize; i += step) {
        const ServiceEventEntry& e = entries[static_cast<size_t>(i)];
        int bit = e.type == SVCEVT_ERROR ? 4 : e.type == SVCEVT_WARNING ? 2 : 1;
        if (!(v.filter & bit)) continue;
        std::u16string row =
            u"<tr><td>" + Number(i) + u"</td><td>" +
            (bit == 4   ? u"エラー"
             : bit == 2 ? u"警告"
                        : u"情報") +
            u"</td><td>" + FormatLocalTime(e.time) + u"</td><td>" +
            EscapeHtml(platform::AnsiToUtf16(std::string_view(e.text, strnlen(e.text, sizeof e.text)))) +
            u"</td></tr>\n";
        if (!AppendLine(out, bytes, row)) break;
        ++rows;
    }
    if (rows == 0)
        out +=
            u"<tr><td>--</td><td>------</td><td>-----------------------</td><td>--------------------------</td></tr>\n";
    return out;
}

std::u16string CWorkerService::ConnectionOptions() {
    std::vector<NetPeerInfo> peers;
    int count = 0;
    if (net_) {
        peers.resize(kStatusMaxRecords);
        count = std::min(net_->GetPeers(peers.data(), kStatusMaxRecords), kStatusMaxRecords);
    }
    if (count == 0) return u"<option value=\"X\">-- 現在接続はありません --</option>\n";
    std::u16string out;
    size_t bytes = 0;
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    for (int i = 0; i < count; ++i) {
        const NetPeerInfo& p = peers[static_cast<size_t>(i)];
        char address[32];
        std::snprintf(address, sizeof address, "@%u.%u.%u.%u", p.address & 0xFF, (p.address >> 8) & 0xFF,
                      (p.address >> 16) & 0xFF, p.address >> 24);
        std::u16string line = u"<option value=\"" + Number(p.nodeId) + u"\">" + EscapeHtml(Handle(p)) +
                              platform::AnsiToUtf16(address) + u" (" +
                              FormatElapsed(now >= p.connectTime ? now - p.connectTime : 0) + u")</option>\n";
        if (!AppendLine(out, bytes, line)) break;
    }
    return out;
}

std::u16string CWorkerService::TaskOptions() {
    std::vector<ServiceTaskInfo> tasks(kStatusMaxRecords);
    int count = executor_ ? executor_->GetServiceTasks(tasks.data(), kStatusMaxRecords) : 0;
    if (count == 0) return u"<option value=\"X\">-- 現在タスクはありません --</option>\n";
    std::u16string out;
    size_t bytes = 0;
    uint32_t now = platform::GetTickCount32();
    for (int i = 0; i < count; ++i) {
        const ServiceTaskInfo& t = tasks[static_cast<size_t>(i)];
        std::u16string line = u"<option value=\"" + Number(t.serial) + u"\">" + EscapeHtml(FormatTaskText(t)) + u" (" +
                              FormatElapsed(platform::TicksSince(t.startTick, now) / 1000) + u")</option>\n";
        if (!AppendLine(out, bytes, line)) break;
    }
    return out;
}

bool CWorkerService::LookupVariable(const std::string& name, std::u16string& value) {
    size_t underscore = name.find('_');
    if (underscore == std::string::npos) return false;
    std::string group = name.substr(0, underscore);
    std::string var = name.substr(underscore + 1);
    WorkerSettings s = GetSettings();
    const WorkerSettingsRecord& r = s.record;

    if (group == "SYSTEM") {
        if (var == "TEXT_WORKERNAME") return value = Text(r.workerName, sizeof r.workerName), true;
        if (var == "TEXT_TOKEN") return value = platform::AnsiToUtf16(formToken_), true;
        return false;
    }
    if (group == "POSTSTAT") {
        std::lock_guard lock(adminMutex_);
        if (var == "TEXT_RETADDR") return value = EscapeHtml(textRetaddr_), true;
        // The command and status texts are the service's own markup.
        if (var == "TEXT_CMD") return value = textCmd_, true;
        if (var == "TEXT_STAT") return value = textStat_, true;
        return false;
    }
    if (group == "VERSION") {
        const std::string conf = ConfigUtilityPath(options_.folder);
        if (var == "TEXT_WORKERFILE") return value = u"ZKWorker", true;
        if (var == "TEXT_WORKERVER") return value = u"" ZKWORKER_VERSION_LINE, true; // entry 100 of the table
        if (var == "TEXT_EVALNAME") return value = EscapeHtml(DescribeWorkerEval().name), true;
        if (var == "TEXT_EVALCREATOR") return value = EscapeHtml(DescribeWorkerEval().creator), true;
        if (var == "TEXT_EVALUPDATE") return value = FormatLocalTime(DescribeWorkerEval().modifiedTime), true;
        if (var == "TEXT_CONFIGFILE")
            return value = conf.empty() ? u"インストールされていません" : u"ZKWorkerConf", true;
        if (var == "TEXT_CONFIGVER") return value = ConfigUtilityVersion(conf), true;
        return false;
    }
    if (group == "BASIC") {
        if (var == "CHECKED_SERVICE") return value = Checked(r.conService), true;
        if (var == "CHECKED_UPDATE") return value = Checked(r.conUpdate), true;
        if (var == "CHECKED_ACTIVE") return value = Checked(r.conActive), true;
        if (var == "CHECKED_PASSIVE") return value = Checked(r.conPassive), true;
        if (var == "CHECKED_EVENT") return value = Checked(r.eventLog), true;
        if (var == "CHECKED_HYPERTHREAD") return value = Checked(r.hyperThread), true;
        if (var == "CHECKED_AFFINITY") return value = Checked(r.affinityCheck), true;
        if (var == "VAL_WORKERNUM") return value = Number(r.workerNum), true;
        if (var == "VAL_CACHE") return value = Number(r.cache), true;
        if (var == "VAL_PORT") return value = Number(r.workerPort), true;
        if (var == "VAL_TIMEOUT") return value = Number(r.timeout), true;
        if (var == "VAL_RETRY") return value = Number(r.sendRetry), true;
        if (var == "VAL_AFFINITY") {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08X", s.AffinityMask());
            return value = platform::AnsiToUtf16(buf), true;
        }
        if (var == "TEXT_NAME") return value = Text(r.workerName, sizeof r.workerName), true;
        if (var == "TEXT_PROFILE") return value = Text(r.profile, sizeof r.profile), true;
        if (var == "OPTIONS_PRIORITY") {
            static const char16_t* const kNames[] = {u"アイドルレベル", u"最低レベル", u"低レベル",
                                                     u"通常レベル",     u"高レベル",   u"最高レベル"};
            value.clear();
            for (int i = 0; i < 6; ++i)
                value += u"<option value=\"" + Number(i) + (i == r.threadPriority ? u"\" selected>" : u"\">") +
                         kNames[i] + u"</option>\n";
            return true;
        }
        return false;
    }
    if (group == "ACTIVE") {
        if (var == "TEXT_ADDRESS") return value = Text(r.address, sizeof r.address), true;
        if (var == "VAL_PORT") return value = Number(r.serverPort), true;
        // Passwords never leave the service; an empty field keeps the stored one.
        if (var == "TEXT_PASSWORD") return value.clear(), true;
        if (var == "CHECKED_RETRY") return value = Checked(r.connectRetry), true;
        if (var == "CHECKED_CONFIRM") return value = Checked(r.confirm), true;
        if (var == "VAL_RETRY") return value = Number(r.retrySec), true;
        if (var == "VAL_CONFIRM") return value = Number(r.confirmSec), true;
        return false;
    }
    if (group == "PASSIVE") {
        if (var == "CHECKED_PASSWORD") return value = Checked(r.usePassword), true;
        if (var == "CHECKED_CONNUM") return value = Checked(r.useConNum), true;
        if (var == "CHECKED_LIST") return value = Checked(r.useList), true;
        if (var == "TEXT_PASSWORD") return value.clear(), true;
        if (var == "VAL_CONNUM") return value = Number(r.conNum), true;
        if (var == "OPTIONS_ALLOWLIST" || var == "OPTIONS_DENYLIST") {
            const auto& list = s.lists[var == "OPTIONS_ALLOWLIST" ? LIST_PASSIVE_ALLOW : LIST_PASSIVE_DENY];
            value.clear();
            if (list.empty()) return value = u"<option value=\"ClientListDummy\">-- 設定項目はありません --", true;
            size_t bytes = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                static const char16_t* const kTypes[] = {u"Address -----> ", u"Network -----> ", u"Community ---> ",
                                                         u"Handle ------> "};
                const AccessRule& rule = list[i];
                std::u16string param =
                    EscapeHtml(std::u16string_view(rule.parameter, platform::Utf16Length(rule.parameter)));
                std::u16string line = u"<option value=\"" + Number(static_cast<int64_t>(i)) + u"\">";
                if (rule.type >= ACCESS_IP_ADDRESS && rule.type <= ACCESS_HANDLE)
                    line += kTypes[rule.type - 1] + param + u"\n";
                else if (rule.type == ACCESS_ALL)
                    line += u"All\n";
                else
                    continue;
                if (!AppendLine(value, bytes, line)) break;
            }
            return true;
        }
        if (var == "DISABLED_ALLOW") return value = s.lists[LIST_PASSIVE_ALLOW].empty() ? u"disabled" : u"", true;
        if (var == "DISABLED_DENY") return value = s.lists[LIST_PASSIVE_DENY].empty() ? u"disabled" : u"", true;
        return false;
    }
    if (group == "EVENT") {
        for (int i = 0; i < LOG_FLAG_COUNT; ++i)
            if (var == std::string("CHECKED_") + kWorkerLogFlagNames[i]) return value = Checked(r.logFlags[i]), true;
        return false;
    }
    if (group == "STATISTICS") {
        static const struct {
            const char* name;
            int counter;
        } kCounters[] = {
            {"VAL_SERVERON", CNT_SERVERON},   {"VAL_SERVEROFF", CNT_SERVEROFF}, {"VAL_CLIENTON", CNT_CLIENTON},
            {"VAL_CLIENTOFF", CNT_CLIENTOFF}, {"VAL_SENDRETRY", CNT_SENDRETRY}, {"VAL_CONDENY", CNT_CONDENY},
            {"VAL_DUPACK", CNT_DUPACK},       {"VAL_DUPRECV", CNT_DUPRECV},     {"VAL_CONFIRMERR", CNT_CONFIRMERR},
            {"VAL_SENDERR", CNT_SENDERR},     {"VAL_SEQERR", CNT_SEQERR},       {"VAL_DATERR", CNT_DATERR}};
        for (const auto& c : kCounters)
            if (var == c.name) return value = Number(Counter(c.counter)), true;
        bool known = var == "TEXT_DURATION" || var == "VAL_EVALNUM" || var == "VAL_MAXPARALLEL" ||
                     var == "TEXT_EVALTIME" || var == "TEXT_IDLETIME" || var == "TEXT_ALLNODES" ||
                     var == "TEXT_EVALSPEED";
        if (!known) return false;
        ServiceStatistics st = CollectStatistics();
        if (var == "TEXT_DURATION") value = FormatLocalTime(st.periodStart) + u" - " + FormatLocalTime(st.now);
        if (var == "VAL_EVALNUM") value = Number(st.evaluations);
        if (var == "VAL_MAXPARALLEL") value = Number(st.maxParallel);
        if (var == "TEXT_EVALTIME") value = FormatHours(st.busySeconds);
        if (var == "TEXT_IDLETIME") value = FormatHours(st.largestIdleSeconds);
        char buf[64];
        if (var == "TEXT_ALLNODES") value = FormatNodeCount(st.nodes);
        if (var == "TEXT_EVALSPEED") {
            if (st.busySeconds == 0) {
                std::snprintf(buf, sizeof buf, "%.0fn/sec", 0.0);
            } else {
                double speed = st.nodes / (st.busyMilliseconds * 0.001 + st.busySeconds);
                if (speed < 1000)
                    std::snprintf(buf, sizeof buf, "%.0fn/sec", speed);
                else
                    std::snprintf(buf, sizeof buf, "%.0fkn/sec", speed * 0.001);
            }
            value = platform::AnsiToUtf16(buf);
        }
        return true;
    }
    if (group == "STATUS") {
        if (var == "VAL_CONNUM") return value = Number(net_ ? net_->GetPeerCount() : 0), true;
        if (var == "VAL_TASKNUM") return value = Number(executor_ ? executor_->RunningCount() : 0), true;
        if (var == "OPTIONS_CON") return value = ConnectionOptions(), true;
        if (var == "OPTIONS_TASK") return value = TaskOptions(), true;
        if (var == "DISABLED_CON") return value = (net_ && net_->GetPeerCount() > 0) ? u"" : u"disabled", true;
        return false;
    }
    if (group == "LOGVIEWER") {
        if (var == "TABLES_LOG") return value = LogTable(), true;
        LogViewerState v = GetLogViewerState();
        if (var == "VAL_NUM") return value = Number(v.count), true;
        if (var == "VAL_CURPOS") return value = Number(v.position), true;
        if (var == "VAL_JUMPPOS") return value = Number(v.jumpPosition), true;
        if (var == "CHECKED_ORDERNEW") return value = Checked(v.order == 0), true;
        if (var == "CHECKED_ORDEROLD") return value = Checked(v.order == 1), true;
        if (var == "CHECKED_INFO") return value = Checked(v.filter & 1), true;
        if (var == "CHECKED_WARN") return value = Checked(v.filter & 2), true;
        if (var == "CHECKED_ERR") return value = Checked(v.filter & 4), true;
        return false;
    }
    return false;
}
