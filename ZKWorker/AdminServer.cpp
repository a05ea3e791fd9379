// The web administration's request handling: admission by the web access lists,
// Basic authorization, page files and the form commands.
#include "ZKWorker/AdminText.h"
#include "ZKWorker/WorkerService.h"

#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

constexpr size_t kMaxPageBytes = 1 << 20;
constexpr size_t kMaxRetaddr = 259;
const char16_t* const kFieldError = u"フィールドに問題があるため、更新は行いませんでした<br>\n";
const char16_t* const kSuccess = u"正常に終了しました<br>";
const char16_t* const kSaveFailed = u"設定の保存に失敗しました<br>";

// One rule of the web lists; an "all" entry matches every client on either list,
// so on the deny list it shuts the pages to everyone.
bool RuleMatches(const AccessRule& rule, uint32_t client) {
    std::string text =
        platform::Utf16ToAnsi(std::u16string_view(rule.parameter, platform::Utf16Length(rule.parameter)));
    uint32_t address = 0, mask = 0;
    switch (rule.type) {
    case ACCESS_IP_ADDRESS: return ParseIPv4Address(text, address) && address == client;
    case ACCESS_NETWORK: return ParseNetworkRule(text, address, mask) && (client & mask) == (address & mask);
    case ACCESS_ALL: return true;
    default: return false;
    }
}

// A form's checkbox counts as set when it is present at all.
// The check box beside a password field that empties the stored password.
constexpr const char* kClearPassword = "CLEARPASSWORD";

bool Checkbox(const std::string& form, const char* name) {
    std::string v;
    return HttpGetFormField(form, name, v) == 1;
}

std::string FileText(const std::string& path, bool& ok) {
    ok = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    std::string text = out.str();
    if (text.size() > kMaxPageBytes) return {};
    ok = true;
    return text;
}

// Percent escapes decoded, without turning '+' into a blank (it is literal in paths).
bool DecodePath(const std::string& raw, std::string& out) {
    out.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
            c = static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        if (c == '\0' || c == '\\') return false;
        out.push_back(c);
    }
    return true;
}

} // namespace

bool CWorkerService::StartWebAdmin() {
    WorkerSettings s = GetSettings();
    std::lock_guard lock(webMutex_);
    if (web_) return true;
    if (s.record.webUseAuth && GetSettingsText(s.record.webPassword, sizeof s.record.webPassword).empty()) {
        // Authorization with an empty password would let anybody in: the pages
        // stay off until a password is set. Whoever runs the service learns it
        // on the console (or in the journal), not only from the event log, which
        // may be off.
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_HTTP_FAILED, -1, u"(認証のパスワードが設定されていません)");
        std::fprintf(stderr, "ZKWorker: the administration pages stay off: they ask for a login and no password is "
                             "set (set one with ZKWorkerConf).\n");
        return true;
    }
    int slots = s.record.webConnections < 1 ? 1 : s.record.webConnections > 9999 ? 9999 : s.record.webConnections;
    auto server = std::make_unique<CHttpServer>();
    if (server->Start(
            s.record.webPort, this, HttpWorkerAdminVariant(slots),
            [this](HttpRequestInfo& r) { return OnHttpEvent(r); }, options_.webBindAddress) != 0) {
        const int error = errno;
        SetStartFailure("the administration page could not listen on TCP port " + std::to_string(s.record.webPort) +
                        ": " + std::strerror(error));
        server->Stop();
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_HTTP_FAILED, -1);
        return false;
    }
    web_ = std::move(server);
    webConfiguredPort_ = s.record.webPort;
    return true;
}

void CWorkerService::StopWebAdmin() {
    std::unique_ptr<CHttpServer> server;
    {
        std::lock_guard lock(webMutex_);
        server = std::move(web_);
    }
    if (!server) return;
    {
        std::lock_guard lock(loginWaitMutex_);
        webStopping_ = true;
    }
    loginWake_.notify_all();
    server->Stop();
    std::lock_guard lock(loginWaitMutex_);
    webStopping_ = false;
}

bool CWorkerService::HoldWrongLogin(uint64_t ms, HttpConnectionWait* wait) {
    if (ms == 0) return true;
    // The answer waits without its slot, so that guessers' held answers cannot
    // hold every slot. When too many connections wait so already, it waits in
    // its slot, which the server may then take back for a newcomer.
    const auto givenUp = [wait] { return wait && wait->abandoned.load(); };
    bool lent = false;
    if (wait && wait->lendSlot) {
        lent = wait->lendSlot(true);
        if (!lent) {
            wait->wake = [this] {
                std::lock_guard lock(loginWaitMutex_);
                loginWake_.notify_all();
            };
            wait->yielding.store(true);
        }
    }
    {
        std::unique_lock lock(loginWaitMutex_);
        ++waitingLogins_;
        loginWake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return webStopping_ || givenUp(); });
        --waitingLogins_;
    }
    if (lent) wait->lendSlot(false);
    return !givenUp();
}

int CWorkerService::WaitingLoginCount() {
    std::lock_guard lock(loginWaitMutex_);
    return waitingLogins_;
}

uint64_t CWorkerService::ReportFailedLogin(uint32_t address, const std::string& user) {
    uint32_t failures = 0;
    const uint64_t hold = loginThrottle_.Wrong(address, platform::GetTickCount64Ms(), failures);
    char where[48];
    std::snprintf(where, sizeof where, "@%u.%u.%u.%u, %u", address & 0xFF, (address >> 8) & 0xFF,
                  (address >> 16) & 0xFF, address >> 24, failures);
    // The user name as given (cut short), never the password.
    ReportServiceEvent(SVCEVT_WARNING, ZKWORKER_EVENT_LOGIN_FAILED, -1,
                       platform::AnsiToUtf16(user.substr(0, 32)) + platform::Utf8ToUtf16(where));
    return hold;
}

uint16_t CWorkerService::WebPort() const {
    std::lock_guard lock(webMutex_);
    return web_ ? web_->GetPort() : 0;
}

bool CWorkerService::AdmitClient(uint32_t address) {
    WorkerSettings s = GetSettings();
    if (!s.record.webUseList) return true;
    bool allowed = false;
    for (const AccessRule& r : s.lists[LIST_WEB_ALLOW])
        if (RuleMatches(r, address)) {
            allowed = true;
            break;
        }
    if (!allowed) return false;
    for (const AccessRule& r : s.lists[LIST_WEB_DENY])
        if (RuleMatches(r, address)) return false;
    return true;
}

int32_t CWorkerService::OnHttpEvent(HttpRequestInfo& r) {
    if (r.kind == HTTPEV_CONNECT) return r.open ? (AdmitClient(r.clientAddress) ? 1 : 0) : 0;
    if (r.kind != HTTPEV_REQUEST) return -1;
    WorkerSettings s = GetSettings();
    if (s.record.webUseAuth) {
        std::string logon = GetSettingsText(s.record.webLogon, sizeof s.record.webLogon);
        std::string password = GetSettingsText(s.record.webPassword, sizeof s.record.webPassword);
        const bool present = !r.user.empty() || !r.password.empty();
        bool granted = false;
        if (present) {
            // Every login is checked at once, and a right one is answered at
            // once, however many guess beside it from its address. Only the
            // answer to a wrong one waits (longer after each wrong one from
            // there); its connection may be closed meanwhile to make room.
            const bool userOk = ConstantTimeEqual(r.user, logon);
            const bool passwordOk = ConstantTimeEqual(r.password, password);
            // An empty stored password opens nothing: anyone who knew or guessed
            // the user name would otherwise have the administration pages.
            granted = !password.empty() && userOk && passwordOk;
            if (!granted && !HoldWrongLogin(ReportFailedLogin(r.clientAddress, r.user), r.wait)) {
                // The connection has been closed to make room: nobody reads an answer.
                r.status = 401;
                r.reason = "Unauthorized";
                return 0;
            }
        }
        // A browser's first request carries no login at all: it is answered at
        // once and counts as no failure.
        if (!granted) {
            r.status = 401;
            r.reason = "Unauthorized";
            r.realm = GetSettingsText(s.record.workerName, sizeof s.record.workerName);
            r.contentType = "Text/Html";
            r.lastModified = r.expires = std::time(nullptr); // never kept by a cache
            r.body = platform::Utf16ToAnsi(u"<HTML><BODY>認証エラー</BODY></HTML>");
            return static_cast<int32_t>(r.body.size());
        }
    }
    if (r.method == HTTPMETHOD_GET) return ServePage(r);
    if (r.method == HTTPMETHOD_POST) return ExecuteCommand(r);
    return -1;
}

int32_t CWorkerService::ServePage(HttpRequestInfo& r) {
    std::string v;
    if (HttpGetFormField(r.query, "LOGVIEWERCMD", v)) LogViewerCommand(r.query);

    auto answer = [&r](int status, const char* reason) {
        r.status = status;
        r.reason = reason;
        r.body.clear();
        return 0;
    };
    // The path is resolved before anything is opened: escapes decoded, no ".."
    // segment, and the real path (links followed) inside the page folder.
    std::string decoded;
    if (!DecodePath(r.path, decoded)) return answer(403, "Forbidden Access");
    for (size_t start = 0; start <= decoded.size();) {
        size_t slash = decoded.find('/', start);
        std::string segment = decoded.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (segment == "..") return answer(403, "Forbidden Access");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    char base[PATH_MAX];
    if (!::realpath(pageFolder_.c_str(), base)) return answer(404, "Not Found");
    std::string joined = pageFolder_ + (decoded.size() && decoded[0] == '/' ? decoded.substr(1) : decoded);
    char resolved[PATH_MAX];
    if (!::realpath(joined.c_str(), resolved)) return answer(404, "Not Found");
    if (std::string(resolved) == base) return answer(404, "Not Found"); // the folder itself: no default page
    std::string prefix = std::string(base) + "/";
    if (std::string(resolved).compare(0, prefix.size(), prefix) != 0) return answer(403, "Forbidden Access");
    struct stat st {};
    if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return answer(404, "Not Found");
    bool ok = false;
    std::string page = FileText(resolved, ok);
    if (!ok) return answer(404, "Not Found");
    bool variables = AdminFillTemplate(page);
    r.status = 200;
    r.reason = "OK";
    r.body = std::move(page);
    if (variables) {
        r.lastModified = r.expires = std::time(nullptr); // made now, never kept by a cache
    } else {
        r.lastModified = st.st_mtime;
        r.expires = -1;
    }
    return static_cast<int32_t>(r.body.size());
}

int32_t CWorkerService::AnswerResultPage(HttpRequestInfo& r) {
    bool ok = false;
    std::string page = FileText(pageFolder_ + "ZKWorker_PostStat.html", ok);
    if (!ok) {
        r.status = 404;
        r.reason = "Not Found";
        r.body.clear();
        return 0;
    }
    AdminFillTemplate(page);
    r.status = 200;
    r.reason = "OK";
    r.body = std::move(page);
    r.lastModified = r.expires = std::time(nullptr); // made now, never kept by a cache
    return static_cast<int32_t>(r.body.size());
}

int32_t CWorkerService::ExecuteCommand(HttpRequestInfo& r) {
    const std::string& form = r.query;
    std::string cmd, retaddr, token;
    auto notFound = [&r] {
        r.status = 404;
        r.reason = "Not Found";
        r.body.clear();
        return 0;
    };
    if (!HttpGetFormField(form, "cmd", cmd) || !IsAdminCommand(cmd)) return notFound();
    // The return address becomes a link on the result page: a scheme such as
    // "javascript:" is not a page to go back to.
    if (!HttpGetFormField(form, "retaddr", retaddr) || retaddr.find(':') != std::string::npos) return notFound();
    if (retaddr.size() > kMaxRetaddr) retaddr.resize(kMaxRetaddr);
    // State-changing forms carry this process's token, so a foreign page cannot
    // make the administrator's browser post them.
    if (!HttpGetFormField(form, "token", token) || !ConstantTimeEqual(token, formToken_)) {
        r.status = 403;
        r.reason = "Forbidden";
        r.body.clear();
        return 0;
    }
    std::u16string stat = RunCommand(cmd, form);
    {
        std::lock_guard lock(adminMutex_);
        textRetaddr_ = platform::AnsiToUtf16(retaddr);
        textCmd_ = AdminCommandText(cmd);
        textStat_ = stat;
    }
    return AnswerResultPage(r);
}

// The pages edit a copy of the settings: only a copy that was written takes the
// place of the live settings, so a failed write leaves the running service with the
// lists and values that the settings file still holds.
bool CWorkerService::SaveAndApply(WorkerSettings& copy, int group) {
    copy.SyncCounts();
    if (!WriteWorkerSettings(SettingsPath(), copy)) return false;
    {
        std::lock_guard lock(settingsMutex_);
        SettingsReadResult result;
        ReadWorkerSettings(SettingsPath(), settings_, true, &result);
    }
    switch (group) {
    case 0: ApplyBasicSettings(); break;
    case 1: ApplyActiveSettings(); break;
    case 2: ApplyPassiveSettings(); break;
    default: break;
    }
    return true;
}

std::u16string CWorkerService::RunCommand(const std::string& cmd, const std::string& form) {
    auto fieldError = [](const char16_t* label) { return std::u16string(label) + kFieldError; };
    std::string v;
    if (cmd == "RebootService") {
        RequestRestart();
        return kSuccess;
    }
    if (cmd == "KillConnect" || cmd == "KillTask") {
        bool connect = cmd == "KillConnect";
        int64_t n = 0;
        if (!HttpGetFormField(form, connect ? "CONLIST" : "TASKLIST", v) || !ParseIntField(v, n, INT32_MIN, INT32_MAX))
            return fieldError(connect ? u"接続リスト" : u"タスクリスト");
        if (connect)
            KillConnection(static_cast<int32_t>(n));
        else if (executor_)
            executor_->KillServiceTask(static_cast<int32_t>(n));
        return kSuccess;
    }
    if (cmd == "ResetStatistics") {
        ResetServiceStatistics();
        return kSuccess;
    }
    if (cmd == "Connect") {
        ConnectNow();
        return kSuccess;
    }
    if (cmd == "Confirm") {
        ConfirmNow();
        return kSuccess;
    }

    WorkerSettings copy = GetSettings();
    WorkerSettingsRecord& rec = copy.record;
    if (cmd == "DelAllowList" || cmd == "DelDenyList" || cmd == "AddAllowList" || cmd == "AddDenyList") {
        bool allow = cmd == "DelAllowList" || cmd == "AddAllowList";
        auto& list = copy.lists[allow ? LIST_PASSIVE_ALLOW : LIST_PASSIVE_DENY];
        const char16_t* label = allow ? u"アクセス許可リスト" : u"アクセス禁止リスト";
        if (cmd[0] == 'D') {
            int64_t index = 0;
            if (!HttpGetFormField(form, "ACCESSLIST", v) ||
                !ParseIntField(v, index, 0, static_cast<int64_t>(list.size()) - 1))
                return fieldError(label);
            list.erase(list.begin() + index);
        } else {
            int64_t type = 0;
            if (!HttpGetFormField(form, "ITEMTYPE", v) || !ParseIntField(v, type, 0, allow ? 4 : 3))
                return fieldError(u"タイプ");
            std::string parameter;
            if (!HttpGetFormField(form, "PARAMETER", parameter) || parameter.size() >= 64)
                return fieldError(u"パラメータ");
            if (list.size() >= static_cast<size_t>(kMaxAccessListEntries)) return fieldError(label);
            AccessRule rule;
            rule.type = static_cast<int32_t>(type + 1);
            platform::AnsiToUtf16(parameter, rule.parameter, 64);
            list.push_back(rule);
        }
        return SaveAndApply(copy, 2) ? kSuccess : kSaveFailed;
    }

    // Text and number fields: an absent field keeps its value; the first unusable
    // one ends the command and nothing is changed.
    auto text = [&](const char* name, char* field, size_t size, const char16_t* label, bool keepWhenEmpty,
                    std::u16string& error) {
        std::string value;
        if (!HttpGetFormField(form, name, value)) return true;
        if (value.size() > size - 1) {
            error = fieldError(label);
            return false;
        }
        // Passwords are never sent to the pages, so an empty field means unchanged;
        // the pages' clear check box (kClearPassword) empties a password.
        if (keepWhenEmpty && value.empty()) return true;
        SetSettingsText(field, size, value);
        return true;
    };
    // The record is packed, so fields are set through small setters.
    auto number = [&](const char* name, const std::function<void(int64_t)>& set, int64_t lo, int64_t hi,
                      const char16_t* label, std::u16string& error) {
        std::string value;
        if (!HttpGetFormField(form, name, value)) return true;
        int64_t n = 0;
        if (!ParseIntField(value, n, lo, hi)) {
            error = fieldError(label);
            return false;
        }
        set(n);
        return true;
    };
    std::u16string error;
    if (cmd == "WriteBasicConfig") {
        rec.conService = Checkbox(form, "CONSERVICE");
        rec.conUpdate = Checkbox(form, "CONUPDATE");
        rec.conActive = Checkbox(form, "CONACTIVE");
        rec.conPassive = Checkbox(form, "CONPASSIVE");
        rec.eventLog = Checkbox(form, "EVENTLOG");
        rec.hyperThread = Checkbox(form, "HYPERTHREAD");
        rec.affinityCheck = Checkbox(form, "AFFINITYCHECK");
        // Numbers outside the ranges of the configuration utility's pages are refused
        // as that field's error: a value the service cannot run with never reaches
        // the settings file.
        bool ok = text("WORKERNAME", rec.workerName, sizeof rec.workerName, u"ワーカー名", false, error) &&
                  text("PROFILE", rec.profile, sizeof rec.profile, u"説明", false, error) &&
                  number(
                      "WORKERNUM", [&](int64_t n) { rec.workerNum = static_cast<decltype(rec.workerNum)>(n); }, 1, 32,
                      u"ワーカー数", error) &&
                  number(
                      "CACHE", [&](int64_t n) { rec.cache = static_cast<decltype(rec.cache)>(n); }, 0, 4096,
                      u"キャッシュ", error);
        if (ok && HttpGetFormField(form, "AFFINITYMASK", v)) {
            uint32_t mask = 0;
            if (!ParseHexField(v, mask)) {
                error = fieldError(u"CPU Affinityマスク");
                ok = false;
            } else {
                copy.SetAffinityMask(mask == 0 ? 0xFFFFFFFFu : mask);
            }
        }
        ok =
            ok &&
            number(
                "PORT", [&](int64_t n) { rec.workerPort = static_cast<decltype(rec.workerPort)>(n); }, 1, 65535,
                u"ポート番号", error) &&
            number(
                "RETRY", [&](int64_t n) { rec.sendRetry = static_cast<decltype(rec.sendRetry)>(n); }, 0, 99,
                u"リトライ", error) &&
            number(
                "TIMEOUT", [&](int64_t n) { rec.timeout = static_cast<decltype(rec.timeout)>(n); }, 1, 99,
                u"タイムアウト", error) &&
            number(
                "THREADPRIORITY", [&](int64_t n) { rec.threadPriority = static_cast<decltype(rec.threadPriority)>(n); },
                0, 5, u"スレッド優先度", error);
        if (!ok) return error;
        return SaveAndApply(copy, 0) ? kSuccess : kSaveFailed;
    }
    if (cmd == "WriteActiveConfig") {
        rec.connectRetry = Checkbox(form, "RETRY");
        rec.confirm = Checkbox(form, "CONFIRM");
        bool ok = text("ADDRESS", rec.address, sizeof rec.address, u"アドレス", false, error) &&
                  text("PASSWORD", rec.serverPassword, sizeof rec.serverPassword, u"パスワード", true, error) &&
                  number(
                      "PORT", [&](int64_t n) { rec.serverPort = static_cast<decltype(rec.serverPort)>(n); }, 1, 65535,
                      u"ポート番号", error) &&
                  number(
                      "RETRYSEC", [&](int64_t n) { rec.retrySec = static_cast<decltype(rec.retrySec)>(n); }, 1, 3600,
                      u"リトライ間隔", error) &&
                  number(
                      "CONFIRMSEC", [&](int64_t n) { rec.confirmSec = static_cast<decltype(rec.confirmSec)>(n); }, 1,
                      3600, u"確認間隔", error);
        if (!ok) return error;
        if (Checkbox(form, kClearPassword)) SetSettingsText(rec.serverPassword, sizeof rec.serverPassword, "");
        return SaveAndApply(copy, 1) ? kSuccess : kSaveFailed;
    }
    if (cmd == "WritePassiveConfig") {
        rec.usePassword = Checkbox(form, "USEPASSWORD");
        rec.useConNum = Checkbox(form, "USECONNUM");
        rec.useList = Checkbox(form, "USELIST");
        bool ok = text("PASSWORD", rec.passivePassword, sizeof rec.passivePassword, u"パスワード", true, error) &&
                  number(
                      "CONNUM", [&](int64_t n) { rec.conNum = static_cast<decltype(rec.conNum)>(n); }, 1, 256,
                      u"接続数", error);
        if (!ok) return error;
        if (Checkbox(form, kClearPassword)) SetSettingsText(rec.passivePassword, sizeof rec.passivePassword, "");
        return SaveAndApply(copy, 2) ? kSuccess : kSaveFailed;
    }
    if (cmd == "WriteEventConfig") {
        for (int i = 0; i < LOG_FLAG_COUNT; ++i) rec.logFlags[i] = Checkbox(form, kWorkerLogFlagNames[i]);
        return SaveAndApply(copy, 3) ? kSuccess : kSaveFailed;
    }
    return kSuccess;
}
