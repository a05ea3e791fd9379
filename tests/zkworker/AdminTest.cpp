#include "ZKWorker/AdminText.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/WorkerService.h"
#include "shared/engine/EvalProfile.h"

#include "TestFolder.h"
#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

std::string Ansi(const char16_t* text) { return platform::Utf16ToAnsi(text); }

TEST(AdminTextTest, TemplateFiller) {
    auto lookup = [](const std::string& name, std::u16string& value) {
        if (name == "G_V") return value = u"<x>", true;
        if (name == "G_LONG_NAME") return value = u"L", true;
        return false;
    };
    struct Row {
        const char* name;
        std::u16string in, out;
        bool met;
    } rows[] = {
        {"known variable", u"a%%G_V%%b", u"a<x>b", true},
        {"name with underscores", u"%%G_LONG_NAME%%", u"L", true},
        {"unknown group kept, still a variable", u"%%NOGROUP_NAME%%", u"%%NOGROUP_NAME%%", true},
        {"no underscore kept", u"%%PLAIN%%", u"%%PLAIN%%", true},
        {"single percent and d", u"100%d", u"100%d", false},
        {"percent inside a name", u"%%G%V%%", u"%%G%V%%", true},
        {"never closed: rest lost", u"100%% left", u"100%% left", false},
        {"closed later swallows text", u"100%% text %%G_V%%", u"100%% text %%G_V", true},
    };
    for (const Row& r : rows) {
        std::u16string text = r.in;
        EXPECT_EQ(FillTemplateText(text, lookup), r.met) << r.name;
        if (r.met) {
            EXPECT_EQ(text, r.out) << r.name;
        }
    }
}

TEST(AdminTextTest, AddressRulesAndFormNumbers) {
    uint32_t a = 0, m = 0;
    EXPECT_TRUE(ParseIPv4Address("192.168.1.5", a));
    EXPECT_EQ(a, 0x0501A8C0u);
    for (const char* bad : {"192.168.1", "192.168.1.256", "1.2.3.4.5", "1..2.3", "1.2.3.0004", "1.2.3.x", ""})
        EXPECT_FALSE(ParseIPv4Address(bad, a)) << bad;
    EXPECT_TRUE(ParseNetworkRule("192.168.0.0/255.255.0.0", a, m));
    EXPECT_FALSE(ParseNetworkRule("192.168.0.0", a, m));
    int64_t n = 0;
    EXPECT_TRUE(ParseIntField(" 12abc", n, 0, 99));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(ParseIntField("X", n, 0, 99));
    EXPECT_FALSE(ParseIntField("100", n, 0, 99));
    EXPECT_FALSE(ParseIntField("-1", n, 0, 99));
    uint32_t h = 0;
    EXPECT_TRUE(ParseHexField("0000000c", h));
    EXPECT_EQ(h, 12u);
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
    EXPECT_FALSE(ConstantTimeEqual("", "a"));
}

TEST(AdminTextTest, TaskTextAndEscaping) {
    ServiceTaskInfo t{};
    const char16_t* handle = u"<b>evil</b>";
    for (int i = 0; handle[i]; ++i) t.requester.handle[i] = handle[i];
    t.emptySquares = 18;
    t.workKind = SEARCHKIND_WLD;
    EXPECT_EQ(FormatTaskText(t), u"勝敗読み(18手)@<b>evil</b>");
    t.preparation = 4;
    EXPECT_EQ(FormatTaskText(t), u"勝敗準備(18手)@<b>evil</b>");
    t.workKind = SEARCHKIND_EXACT;
    t.preparation = 0;
    EXPECT_EQ(FormatTaskText(t), u"完全読み(18手)@<b>evil</b>");
    t.workKind = 24;
    EXPECT_EQ(FormatTaskText(t), u"先読み(18手)@<b>evil</b>");
    EXPECT_EQ(EscapeHtml(FormatTaskText(t)), u"先読み(18手)@&lt;b&gt;evil&lt;/b&gt;");
    EXPECT_EQ(EscapeHtml(u"a\"'&"), u"a&quot;&#39;&amp;");
    EXPECT_EQ(FormatElapsed(3725), u"1:02:05");
    EXPECT_EQ(FormatHours(3725), u"1時間2分5秒");
}

// A service without a network client, its web pages on a loopback port.
class AdminFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(ZKWORKER_WEB_DIR, dir_.File("Web"));
        std::ofstream(dir_.File("secret.txt")) << "outside";
        std::filesystem::create_symlink(dir_.File("secret.txt"), dir_.File("Web/link.html"));
        std::ofstream(dir_.File("Web/plain.html")) << "<p>no variables</p>";
        SetDefaultWorkerSettings(settings_);
        settings_.record.webAdminEnabled = 1;
        settings_.record.webPort = 0;
        settings_.record.webUseAuth = 1;
        SetSettingsText(settings_.record.webLogon, 32, "admin");
        SetSettingsText(settings_.record.webPassword, 32, "pa55");
        SetSettingsText(settings_.record.passivePassword, 32, "hidden-pass");
        SetSettingsText(settings_.record.workerName, 32, "W<i>");
    }
    void StartService() {
        ASSERT_EQ(WriteWorkerSettings(dir_.File("ZKWorker.conf"), settings_), 1);
        WorkerServiceOptions o;
        o.folder = dir_.Path();
        o.channelSuffix = UniqueSuffix("admin");
        o.network = false;
        o.webBindAddress = htonl(INADDR_LOOPBACK);
        service_ = std::make_unique<CWorkerService>(o);
        ASSERT_EQ(service_->Startup(), 0);
        ASSERT_TRUE(service_->StartWebAdmin());
    }
    void TearDown() override {
        if (service_) {
            service_->StopWebAdmin();
            service_->Shutdown();
        }
    }
    // One request on a fresh connection; returns the status and fills body.
    int Request(const std::string& method, const std::string& target, const std::string& auth,
                std::string* body = nullptr, const std::string& form = std::string(), uint32_t from = INADDR_LOOPBACK) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from != INADDR_LOOPBACK) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(service_->WebPort());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{30, 0}; // a hang guard, generous for the sanitizer builds
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return -1;
        }
        std::string req = method + " " + target + " HTTP/1.1\r\n";
        if (!auth.empty()) req += "Authorization: Basic " + auth + "\r\n";
        if (method == "POST") req += "Content-Length: " + std::to_string(form.size()) + "\r\n";
        req += "\r\n" + form;
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        std::string answer;
        char buf[4096];
        size_t need = std::string::npos;
        for (;;) {
            size_t end = answer.find("\r\n\r\n");
            if (end != std::string::npos && need == std::string::npos) {
                size_t p = answer.find("Content-Length: ");
                need = end + 4 + (p != std::string::npos ? std::stoul(answer.substr(p + 16)) : 0);
            }
            if (need != std::string::npos && answer.size() >= need) break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        if (answer.size() < 12) return 0;
        if (body) *body = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
        lastHeader_ = answer.substr(0, answer.find("\r\n\r\n"));
        return std::atoi(answer.c_str() + 9);
    }
    std::string Form(const std::string& fields) {
        return fields + "&retaddr=status.html&token=" + service_->FormToken();
    }

    const std::string kGood = "YWRtaW46cGE1NQ=="; // admin:pa55
    TestFolder dir_;
    WorkerSettings settings_;
    std::unique_ptr<CWorkerService> service_;
    std::string lastHeader_;
};

TEST_F(AdminFixture, AuthorizationIsRequired) {
    StartService();
    struct Row {
        const char* name;
        std::string auth;
        int status;
    } rows[] = {
        {"no header", "", 401},
        {"wrong password", "YWRtaW46cGE1Ng==", 401}, // admin:pa56
        {"wrong user", "QWRtaW46cGE1NQ==", 401},     // Admin:pa55
        {"empty credentials", "Og==", 401},          // ":"
        {"right", kGood, 200},
    };
    for (const Row& r : rows) {
        std::string body;
        EXPECT_EQ(Request("GET", "/index.html", r.auth, &body), r.status) << r.name;
        if (r.status == 401) {
            EXPECT_NE(lastHeader_.find("WWW-Authenticate: Basic realm=\"W<i>\""), std::string::npos) << r.name;
            EXPECT_EQ(body, Ansi(u"<HTML><BODY>認証エラー</BODY></HTML>")) << r.name;
        }
    }
}

TEST_F(AdminFixture, EmptyPasswordKeepsThePagesOff) {
    SetSettingsText(settings_.record.webPassword, 32, "");
    StartService();
    EXPECT_EQ(service_->WebPort(), 0);
}

TEST_F(AdminFixture, PathsNeverLeaveThePageFolder) {
    StartService();
    struct Row {
        const char* name;
        const char* path;
        int status;
    } rows[] = {
        {"dot dot", "/../ZKWorker.conf", 403},
        {"escaped dot dot", "/%2e%2e/ZKWorker.conf", 403},
        {"dot dot deeper", "/x/../../secret.txt", 403},
        {"backslash", "/..%5cZKWorker.conf", 403},
        {"link out of the folder", "/link.html", 403},
        {"folder itself", "/", 404},
        {"missing file", "/none.html", 404},
        {"page", "/status.html", 200},
    };
    for (const Row& r : rows) EXPECT_EQ(Request("GET", r.path, kGood), r.status) << r.name << " " << lastHeader_;
}

TEST_F(AdminFixture, PagesWithVariablesAreNeverCached) {
    StartService();
    std::string body;
    // A page made now says so: modified when it expires.
    const auto header = [&](const std::string& name) {
        const size_t at = lastHeader_.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        const size_t from = at + name.size() + 4;
        return lastHeader_.substr(from, lastHeader_.find("\r\n", from) - from);
    };
    ASSERT_EQ(Request("GET", "/plain.html", kGood, &body), 200);
    EXPECT_EQ(header("Expires"), "");
    EXPECT_NE(header("Last-Modified"), "");
    ASSERT_EQ(Request("GET", "/basic.html", kGood, &body), 200);
    EXPECT_NE(header("Expires"), "");
    EXPECT_EQ(header("Last-Modified"), header("Expires"));
    std::string refused;
    ASSERT_EQ(Request("GET", "/basic.html", "", &refused), 401);
    const std::string refusedExpires = header("Expires"), refusedModified = header("Last-Modified");
    EXPECT_NE(refusedExpires, "");
    EXPECT_EQ(refusedModified, refusedExpires);
    ASSERT_EQ(Request("GET", "/basic.html", kGood, &body), 200);
    // Texts are escaped; passwords never appear.
    EXPECT_NE(body.find("W&lt;i&gt;"), std::string::npos);
    EXPECT_EQ(body.find("W<i>"), std::string::npos);
    ASSERT_EQ(Request("GET", "/passive.html", kGood, &body), 200);
    EXPECT_EQ(body.find("hidden-pass"), std::string::npos);
    EXPECT_NE(body.find("ClientListDummy"), std::string::npos);
}

TEST_F(AdminFixture, CommandsCheckTokenAndFields) {
    StartService();
    std::string body;
    // Without the page's token nothing runs.
    EXPECT_EQ(Request("POST", "/cmd", kGood, &body, "cmd=AddAllowList&ITEMTYPE=4&PARAMETER=&retaddr=x.html"), 403);
    EXPECT_EQ(Request("POST", "/cmd", kGood, &body, Form("cmd=Nothing")), 404);
    EXPECT_EQ(Request("POST", "/cmd", kGood, &body, "cmd=ResetStatistics&token=" + service_->FormToken()), 404);

    struct Row {
        const char* name;
        std::string fields;
        std::u16string stat;
    } rows[] = {
        {"add all to allow list", "cmd=AddAllowList&ITEMTYPE=4&PARAMETER=", u"正常に終了しました<br>"},
        {"type 4 refused for deny list", "cmd=AddDenyList&ITEMTYPE=4&PARAMETER=1.2.3.4",
         u"タイプフィールドに問題があるため、更新は行いませんでした<br>\n"},
        {"delete with the dummy value", "cmd=DelAllowList&ACCESSLIST=X",
         u"アクセス許可リストフィールドに問題があるため、更新は行いませんでした<br>\n"},
        {"delete beyond the list", "cmd=DelAllowList&ACCESSLIST=1",
         u"アクセス許可リストフィールドに問題があるため、更新は行いませんでした<br>\n"},
        {"worker count out of range", "cmd=WriteBasicConfig&WORKERNUM=33",
         u"ワーカー数フィールドに問題があるため、更新は行いませんでした<br>\n"},
        {"priority out of range", "cmd=WriteBasicConfig&THREADPRIORITY=6",
         u"スレッド優先度フィールドに問題があるため、更新は行いませんでした<br>\n"},
        {"basic settings", "cmd=WriteBasicConfig&WORKERNUM=4&CACHE=128&CONUPDATE=on", u"正常に終了しました<br>"},
        {"empty password keeps the stored one", "cmd=WritePassiveConfig&PASSWORD=&CONNUM=2", u"正常に終了しました<br>"},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(Request("POST", "/cmd", kGood, &body, Form(r.fields)), 200) << r.name;
        EXPECT_NE(body.find(Ansi(r.stat.c_str())), std::string::npos) << r.name;
    }
    WorkerSettings file;
    ASSERT_EQ(ReadWorkerSettings(dir_.File("ZKWorker.conf"), file, false), 1);
    ASSERT_EQ(file.lists[LIST_PASSIVE_ALLOW].size(), 1u);
    EXPECT_EQ(file.lists[LIST_PASSIVE_ALLOW][0].type, ACCESS_ALL);
    EXPECT_EQ(file.record.workerNum, 4);
    EXPECT_EQ(file.record.cache, 128);
    EXPECT_EQ(file.record.conUpdate, 1);
    EXPECT_EQ(file.record.conService, 0); // an absent checkbox turns it off
    EXPECT_EQ(GetSettingsText(file.record.passivePassword, 32), "hidden-pass");
    EXPECT_EQ(file.record.conNum, 2);
    // The result page shows the return address escaped.
    ASSERT_EQ(Request("POST", "/cmd", kGood, &body,
                      "cmd=ResetStatistics&retaddr=a%22onclick%3D%22x.html&token=" + service_->FormToken()),
              200);
    EXPECT_NE(body.find("a&quot;onclick=&quot;x.html"), std::string::npos);
    EXPECT_EQ(Request("POST", "/cmd", kGood, &body,
                      "cmd=ResetStatistics&retaddr=javascript:alert(1)&token=" + service_->FormToken()),
              404);
}

// Passwords are never sent to the browser, so an empty password field keeps the
// stored one; the check box beside it clears it.
TEST_F(AdminFixture, PasswordsAreKeptChangedOrClearedByTheirCheckBox) {
    SetSettingsText(settings_.record.serverPassword, 32, "server-pass");
    StartService();
    for (const char* page : {"/active.html", "/passive.html"}) {
        std::string body;
        ASSERT_EQ(Request("GET", page, kGood, &body), 200) << page;
        EXPECT_NE(body.find("name=\"CLEARPASSWORD\""), std::string::npos) << page;
        EXPECT_EQ(body.find("-pass"), std::string::npos) << page;
    }
    struct Row {
        const char* name;
        std::string fields;
        const char* stored;
    } rows[] = {
        {"empty field keeps it", "PASSWORD=", "kept"},
        {"absent field keeps it", "", "kept"},
        {"a new one", "PASSWORD=n3w", "n3w"},
        {"cleared", "PASSWORD=&CLEARPASSWORD=on", ""},
        {"clearing wins over a typed one", "PASSWORD=typed&CLEARPASSWORD=on", ""},
    };
    for (const bool active : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(active ? "active: " : "passive: ") + r.name);
            // Each row starts from a known password.
            std::string body;
            const std::string cmd = active ? "cmd=WriteActiveConfig&" : "cmd=WritePassiveConfig&";
            ASSERT_EQ(Request("POST", "/cmd", kGood, &body, Form(cmd + "PASSWORD=kept")), 200);
            ASSERT_EQ(Request("POST", "/cmd", kGood, &body, Form(cmd + r.fields)), 200);
            EXPECT_NE(body.find(Ansi(u"正常に終了しました<br>")), std::string::npos);
            WorkerSettings file;
            ASSERT_EQ(ReadWorkerSettings(dir_.File("ZKWorker.conf"), file, false), 1);
            EXPECT_EQ(GetSettingsText(active ? file.record.serverPassword : file.record.passivePassword, 32),
                      r.stored);
        }
    }
}

TEST_F(AdminFixture, WebAccessLists) {
    settings_.record.webUseList = 1;
    AccessRule net, host;
    net.type = ACCESS_NETWORK;
    std::u16string n = u"192.168.0.0/255.255.0.0";
    std::copy(n.begin(), n.end(), net.parameter);
    host.type = ACCESS_IP_ADDRESS;
    std::u16string h = u"192.168.1.5";
    std::copy(h.begin(), h.end(), host.parameter);
    settings_.lists[LIST_WEB_ALLOW].push_back(net);
    settings_.lists[LIST_WEB_DENY].push_back(host);
    StartService();
    auto admit = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        HttpRequestInfo r;
        r.kind = HTTPEV_CONNECT;
        r.open = 1;
        r.clientAddress = a | (b << 8) | (c << 16) | (d << 24);
        return service_->OnHttpEvent(r);
    };
    EXPECT_EQ(admit(192, 168, 1, 5), 0);
    EXPECT_NE(admit(192, 168, 1, 6), 0);
    EXPECT_EQ(admit(10, 0, 0, 1), 0);
    EXPECT_EQ(Request("GET", "/index.html", kGood), 0); // loopback is not on the allow list: closed

    // An "all" entry on the deny list shuts out every address the allow list lets in.
    service_->StopWebAdmin();
    service_->Shutdown();
    service_.reset();
    AccessRule all;
    all.type = ACCESS_ALL;
    settings_.lists[LIST_WEB_DENY] = {all};
    StartService();
    EXPECT_EQ(admit(192, 168, 1, 6), 0);
    EXPECT_EQ(admit(192, 168, 200, 1), 0);
}

TEST_F(AdminFixture, LogViewerPages) {
    StartService();
    for (int i = 0; i < 25; ++i) service_->EventLog().Write(SVCEVT_INFORMATION, ZKWORKER_EVENT_CLIENT_CONNECT, u"x");
    auto rowsShown = [&](const std::string& query) {
        std::string body;
        EXPECT_EQ(Request("GET", "/log.html" + query, kGood, &body), 200);
        std::vector<int> rows;
        for (size_t p = body.find("<tr><td>"); p != std::string::npos; p = body.find("<tr><td>", p + 1))
            rows.push_back(std::atoi(body.c_str() + p + 8));
        return rows;
    };
    std::string all = "&INFO=on&WARN=on&ERR=on&ORDER=0";
    auto first = rowsShown("?LOGVIEWERCMD=0" + all);
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(first.front(), 24);
    EXPECT_EQ(first.back(), 15);
    auto second = rowsShown("?LOGVIEWERCMD=1" + all);
    EXPECT_EQ(second.front(), 14);
    EXPECT_EQ(second.back(), 5);
    auto third = rowsShown("?LOGVIEWERCMD=1" + all);
    EXPECT_EQ(third.front(), 4);
    EXPECT_EQ(third.back(), 0);
    // Without the information bit only the dash row is left.
    std::string body;
    ASSERT_EQ(Request("GET", "/log.html?LOGVIEWERCMD=0&WARN=on&ERR=on", kGood, &body), 200);
    EXPECT_NE(body.find("<tr><td>--</td>"), std::string::npos);
}

TEST_F(AdminFixture, WrongLoginsAreLoggedWithoutThePasswordAndCounted) {
    settings_.record.eventLog = 1;
    StartService();
    // admin:guess-1, admin:guess-2, admin:guess-3
    for (const char* auth : {"YWRtaW46Z3Vlc3MtMQ==", "YWRtaW46Z3Vlc3MtMg==", "YWRtaW46Z3Vlc3MtMw=="})
        EXPECT_EQ(Request("GET", "/index.html", auth), 401) << auth;
    EXPECT_EQ(Request("GET", "/index.html", ""), 401); // a browser's first try: no failure
    std::vector<std::string> failures;
    for (const ServiceEventEntry& e : service_->EventLog().ReadAll()) {
        EXPECT_EQ(std::string(e.text).find("guess"), std::string::npos) << e.text;
        if (e.id == ZKWORKER_EVENT_LOGIN_FAILED) {
            EXPECT_EQ(e.type, SVCEVT_WARNING);
            failures.push_back(e.text);
        }
    }
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_NE(failures[0].find("admin@127.0.0.1, 1"), std::string::npos) << failures[0];
    EXPECT_NE(failures[2].find("admin@127.0.0.1, 3"), std::string::npos) << failures[2];
    // The right login gets in at once; the next wrong one from the address is
    // held back as long as before, whoever guesses there.
    const uint64_t hold = service_->LoginThrottle().NextHold(htonl(INADDR_LOOPBACK), platform::GetTickCount64Ms());
    EXPECT_GT(hold, CLoginThrottle::kFirstDelayMs);
    EXPECT_EQ(Request("GET", "/index.html", kGood), 200);
    EXPECT_EQ(service_->LoginThrottle().NextHold(htonl(INADDR_LOOPBACK), platform::GetTickCount64Ms()), hold);
}

// Guessers on the administrator's own address make every login from there wait;
// a newcomer must not take the slot of a login that is being answered, or each
// guesser's connection would push the administrator's waiting login out.
TEST_F(AdminFixture, ALoginBeingAnsweredKeepsItsSlotAgainstNewcomers) {
    settings_.record.webConnections = 1;
    StartService();
    // admin:guess-1 .. -3: the next login from here waits about a second.
    for (const char* auth : {"YWRtaW46Z3Vlc3MtMQ==", "YWRtaW46Z3Vlc3MtMg==", "YWRtaW46Z3Vlc3MtMw=="})
        ASSERT_EQ(Request("GET", "/index.html", auth), 401) << auth;
    ASSERT_GT(service_->LoginThrottle().NextHold(htonl(INADDR_LOOPBACK), platform::GetTickCount64Ms()),
              CLoginThrottle::kFirstDelayMs);
    auto open = [this](const std::string& auth) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(service_->WebPort());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{30, 0}; // a hang guard
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        const std::string req = "GET /index.html HTTP/1.1\r\nAuthorization: Basic " + auth + "\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
        return fd;
    };
    const int admin = open(kGood);
    const int guesser = open("YWRtaW46Z3Vlc3MtNA=="); // admin:guess-4, waiting for the one slot
    char head[13] = {};
    ssize_t got = 0;
    while (got < 12) {
        const ssize_t n = ::recv(admin, head + got, static_cast<size_t>(12 - got), 0);
        if (n <= 0) break;
        got += n;
    }
    ::close(guesser);
    ::close(admin);
    ASSERT_EQ(got, 12) << "the administrator's connection was closed unanswered";
    EXPECT_EQ(std::string(head + 9, 3), "200");
}

// Guessers' logins wait their turn without a slot: with a single slot, an
// administrator on another address is served while a guess from 127.0.0.1
// waits, and the guessing address stays slowed.
TEST_F(AdminFixture, ADelayedLoginLeavesItsSlotToOtherAddresses) {
    settings_.record.webConnections = 1;
    StartService();
    const uint32_t guessers = htonl(INADDR_LOOPBACK);
    // Wrong logins enough for the longest hold of the next one from there.
    uint32_t failures = 0;
    for (int i = 0; i < 8; ++i) service_->LoginThrottle().Wrong(guessers, platform::GetTickCount64Ms(), failures);
    ASSERT_GT(service_->LoginThrottle().NextHold(guessers, platform::GetTickCount64Ms()), 1000u);
    std::vector<int> guesses;
    for (int i = 0; i < 2; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(service_->WebPort());
        sa.sin_addr.s_addr = guessers;
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        const std::string req = "GET /index.html HTTP/1.1\r\nAuthorization: Basic YWRtaW46Z3Vlc3MtNA==\r\n\r\n";
        ::send(fd, req.data(), req.size(), MSG_NOSIGNAL); // admin:guess-4
        guesses.push_back(fd);
        // Each guess waits without the one slot, so the next one gets it.
        ASSERT_TRUE(netwait::WaitUntil([&] { return service_->WaitingLoginCount() >= i + 1; }));
    }
    EXPECT_EQ(Request("GET", "/index.html", kGood, nullptr, std::string(), 0x7F000002), 200);
    EXPECT_EQ(service_->WaitingLoginCount(), 2) << "the guesses are still held back";
    EXPECT_GT(service_->LoginThrottle().NextHold(guessers, platform::GetTickCount64Ms()), 1000u);
    for (int fd : guesses) ::close(fd);
}

// Guessers on the administrator's own address, more of them than the server
// lets wait without a slot before, and more than it once checked from one
// address: every guess is checked and held back, and the right password is
// checked and answered at once from there and from another address, never
// "wrong" or "busy".
TEST_F(AdminFixture, ARightLoginIsAnsweredBesideGuessersOnItsAddress) {
    settings_.record.eventLog = 1;
    StartService();
    // Earlier wrong logins from here: every guess below is held for the longest
    // time, so that all of them wait at once.
    const uint32_t guessers = htonl(INADDR_LOOPBACK);
    uint32_t failures = 0;
    for (int i = 0; i < 8; ++i) service_->LoginThrottle().Wrong(guessers, platform::GetTickCount64Ms(), failures);
    std::vector<int> guesses;
    for (int count : {20, 60}) {
        SCOPED_TRACE(std::to_string(count) + " guessers");
        while (static_cast<int>(guesses.size()) < count) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(service_->WebPort());
            sa.sin_addr.s_addr = guessers;
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
            const std::string req = "GET /index.html HTTP/1.1\r\nAuthorization: Basic YWRtaW46Z3Vlc3MtNA==\r\n\r\n";
            ::send(fd, req.data(), req.size(), MSG_NOSIGNAL); // admin:guess-4
            guesses.push_back(fd);
        }
        ASSERT_TRUE(netwait::WaitUntil([&] { return service_->WaitingLoginCount() >= count; }))
            << service_->WaitingLoginCount() << " guesses held back";
        std::string body;
        EXPECT_EQ(Request("GET", "/index.html", kGood, &body), 200) << body;
        EXPECT_EQ(Request("GET", "/index.html", kGood, nullptr, std::string(), 0x7F000002), 200);
        EXPECT_EQ(service_->WaitingLoginCount(), count) << "the guesses are still held back";
    }
    size_t logged = 0;
    for (const ServiceEventEntry& e : service_->EventLog().ReadAll()) logged += e.id == ZKWORKER_EVENT_LOGIN_FAILED;
    EXPECT_EQ(logged, guesses.size()) << "every guess was checked";
    for (int fd : guesses) ::close(fd);
}

// The version page names the service's version and the utility where a build
// tree or an install puts it, with the version text read from the utility's file,
// and describes the evaluation data the service has loaded.
TEST(AdminVersionTest, UtilityFoundWhereItIsInstalledAndEvaluationDataDescribed) {
    using namespace std::string_literals;
    struct Row {
        const char* name;
        std::string utility; // relative to the service's folder, empty = none
        std::string content; // of the utility's file
        const char16_t* file;
        std::u16string version;
    };
    const std::string text = "\x7f"
                             "ELF...ZKWorkerConfString100=ZKWorkerコンフィグレーション Ver9\0..."s;
    const std::u16string long511(511, u'x');
    const Row rows[] = {
        {"not installed", "", "", u"インストールされていません", u"--------"},
        {"beside the service (a build tree)", "ZKWorkerConf", text, u"ZKWorkerConf",
         u"ZKWorkerコンフィグレーション Ver9"},
        {"in the install's bin folder", KS_ZKWORKERCONF_FROM_SERVICE "/ZKWorkerConf", text, u"ZKWorkerConf",
         u"ZKWorkerコンフィグレーション Ver9"},
        {"a file without the text", "ZKWorkerConf", "#!/bin/sh\n", u"ZKWorkerConf", u"--------"},
        {"a text longer than 511 characters is cut", "ZKWorkerConf",
         "ZKWorkerConfString100=" + std::string(600, 'x') + "\0"s, u"ZKWorkerConf", long511},
        {"markup in the text is shown as text", "ZKWorkerConf", "ZKWorkerConfString100=<b>Ver9</b>\0"s, u"ZKWorkerConf",
         u"&lt;b&gt;Ver9&lt;/b&gt;"},
    };
    EvalProfileHeader& header = g_EvalProfiles[0].header;
    const EvalProfileHeader saved = header;
    SetFieldText(header.name, u"Data <1>");
    SetFieldText(header.creator, u"作成者");
    header.modifiedTime = 86400 * 546 + 43200; // mid-1971 in every time zone
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestFolder dir;
        // Deep enough for the install's way from the service's folder to bin/.
        const std::string folder = dir.File("a/b/c/d/e/f/service");
        std::filesystem::create_directories(folder);
        if (!r.utility.empty()) {
            const std::string path = folder + "/" + r.utility;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path, std::ios::binary) << r.content;
        }
        WorkerServiceOptions o;
        o.folder = folder;
        o.network = false;
        CWorkerService service(o);
        std::u16string value;
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_CONFIGFILE", value));
        EXPECT_EQ(value, r.file);
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_CONFIGVER", value));
        EXPECT_EQ(value, r.version);
        // The service's own version line, the one the utility's version page reads
        // from the service's file.
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_WORKERVER", value));
        EXPECT_EQ(value, u"Ver1.5.7");
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_EVALNAME", value));
        EXPECT_EQ(value, u"Data &lt;1&gt;");
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_EVALCREATOR", value));
        EXPECT_EQ(value, u"作成者");
        ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_EVALUPDATE", value));
        EXPECT_EQ(value, FormatLocalTime(86400 * 546 + 43200));
        EXPECT_NE(value.find(u"1971年"), std::u16string::npos);
    }
    header = saved;
}

#ifdef ZKWORKERCONF_BINARY
// The utility as built carries the version text its own version page shows, and
// the service's page reads it from there.
TEST(AdminVersionTest, TheBuiltUtilityGivesTheVersionTextOfItsVersionPage) {
    TestFolder dir;
    const std::string folder = dir.File("service");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZKWORKERCONF_BINARY, folder + "/ZKWorkerConf");
    WorkerServiceOptions o;
    o.folder = folder;
    o.network = false;
    CWorkerService service(o);
    std::u16string value;
    ASSERT_TRUE(service.LookupVariable("VERSION_TEXT_CONFIGVER", value));
    EXPECT_EQ(value, u"" ZKWORKERCONF_VERSION_TEXT);
}
#endif

} // namespace
