// Who the running service admits: requesters built on our own datagram client
// ask over loopback, and the service's password, connection limit and
// "passive off" decide. And how the service keeps its standing connection to a
// server: asking again after losing it, at the period its settings give.
#include "TestFolder.h"
#include "ZKWorker/WorkerService.h"
#include "ZKWorker/WorkerSettings.h"
#include "platform/net/DatagramHook.h"
#include "shared/distsearch/NetClient.h"
#include "tests/support/NetEventWait.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/UdpBindings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using netwait::EventPtr;

EventPtr WaitFor(CQue& q, int32_t code) { return netwait::WaitFor(q, code, 10000); }

struct Passive {
    int conPassive = 1;
    int usePassword = 0;
    const char* password = "";
    int useConNum = 0;
    int conNum = 0;
    uint16_t serverPort = 0; // a standing connection to this loopback port, 0 = none
    int retrySec = 0;        // connect requests repeated at this period, 0 = off
    int confirmSec = 0;      // the server connection checked at this period, 0 = off
};

class RunningService {
public:
    RunningService(const TestFolder& dir, const Passive& p) {
        WorkerSettings s;
        SetDefaultWorkerSettings(s);
        s.record.workerPort = 0;
        s.record.conActive = p.serverPort != 0;
        s.record.serverPort = p.serverPort;
        SetSettingsText(s.record.address, sizeof s.record.address, "127.0.0.1");
        s.record.conPassive = p.conPassive;
        s.record.usePassword = p.usePassword;
        SetSettingsText(s.record.passivePassword, sizeof s.record.passivePassword, p.password);
        s.record.useConNum = p.useConNum;
        s.record.conNum = p.conNum;
        s.record.webAdminEnabled = 0;
        s.record.workerNum = 1;
        s.record.cache = 16;
        s.record.connectRetry = p.retrySec > 0;
        s.record.retrySec = p.retrySec > 0 ? p.retrySec : 1;
        s.record.confirm = p.confirmSec > 0;
        s.record.confirmSec = p.confirmSec > 0 ? p.confirmSec : 1;
        if (p.confirmSec > 0) s.record.timeout = 1; // a check fails after one retransmission
        s.record.eventLog = 0;
        EXPECT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
        WorkerServiceOptions o;
        o.folder = dir.Path();
        o.channelSuffix = UniqueSuffix("admission");
        service = std::make_unique<CWorkerService>(o);
        EXPECT_EQ(service->Startup(), 0);
        loop = std::thread([this] { service->RunMessageLoop(); });
    }
    ~RunningService() {
        service->RequestStop();
        loop.join();
    }
    // Waits until the service has refused count requesters in all.
    bool WaitRefusals(int count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (service->Counter(CNT_CONDENY) < count) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Waits until the main loop counted the event index count times in all.
    bool WaitCount(int index, int count) {
        return netwait::WaitUntil([&] { return service->Counter(index) >= count; });
    }
    std::unique_ptr<CWorkerService> service;
    std::thread loop;
};

// A game program asking the service to take it as a requester.
struct Requester {
    CQue queue;
    CNetClient client;
    ConnectionGroup group;
    explicit Requester(uint16_t servicePort, const char16_t* password) {
        client.SetTickMs(10);
        client.SetLocalSession(u"Requester", u"profile", u"", NET_KIND_COMPUTER, 0);
        EXPECT_EQ(1, client.Start(0, &queue, {}, 1, 3));
        EXPECT_TRUE(WaitFor(queue, NCEV_STARTED));
        ConnectionDestination d;
        d.host = u"127.0.0.1";
        d.port = servicePort;
        d.password = password;
        group.destinations.push_back(d);
        client.SetActiveGroup(&group);
        client.SendConnectRequests(false);
    }
    ~Requester() {
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }
    bool Admitted() { return WaitFor(queue, NCEV_CONNECTED) != nullptr; }
};

// A game program (or a keep-alive server) that the service connects to on its own.
struct Server {
    CQue queue;
    CNetClient client;
    explicit Server(uint16_t kind = NET_KIND_COMPUTER) : kind_(kind) {
        client.SetTickMs(10);
        EXPECT_TRUE(Begin(0));
    }
    bool Begin(uint16_t port) {
        client.SetLocalSession(u"Server", u"profile", u"", kind_, 0); // a stop closes the sessions
        return client.Start(port, &queue, {}, 1, 3) == 1 && WaitFor(queue, NCEV_STARTED);
    }
    // Answers the service's next request; true once its information arrived.
    bool AnswerWorker() {
        EventPtr joined = WaitFor(queue, NCEV_PEER_JOINED);
        if (!joined) return false;
        client.SendConnectAnswer(joined->peer);
        return WaitFor(queue, WKMSG_WORKER_INFO) != nullptr;
    }
    // Ends and starts again on the same port, as a restarted server program.
    bool Restart() {
        const uint16_t port = client.GetPort();
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
        return Begin(port);
    }
    // The same, but as a killed program: nothing of its farewell reaches the
    // service at workerPort, which still holds the old connection.
    bool KillAndRestart(uint16_t workerPort) {
        platform::SetDatagramSendHook(
            [workerPort](uint32_t, uint16_t port, const uint8_t*, size_t) { return port == workerPort ? 0 : 1; });
        const uint16_t port = client.GetPort();
        client.Stop();
        platform::SetDatagramSendHook({});
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
        return Begin(port);
    }
    ~Server() {
        client.Stop();
        while (void* p = queue.Pop(0)) FreeNetEvent(static_cast<NetEvent*>(p));
    }

private:
    uint16_t kind_;
};

// A service given no datagram address of its own keeps the client's default:
// under a test run, the loopback address only.
TEST(PassiveAdmissionTest, UnderTestRunsTheServiceKeepsItsSocketsOnTheLoopbackAddress) {
    ScopedEnvironment loopback("KS_TEST_LOOPBACK", "1");
    TestFolder dir;
    RunningService running(dir, Passive{});
    ASSERT_TRUE(netwait::WaitUntil([&] { return running.service->NetworkPort() != 0; }));
    const uint16_t port = running.service->NetworkPort();
    EXPECT_EQ(std::vector<uint32_t>{CNetClient::LoopbackAddress()}, UdpBindingsOnPort(port));
}

TEST(PassiveAdmissionTest, PasswordAndPassiveOffDecideOverTheWire) {
    struct Row {
        const char* name;
        Passive settings;
        const char16_t* password;
        bool admitted;
    };
    const Row rows[] = {
        {"right password", {1, 1, "secret", 0, 0}, u"secret", true},
        {"wrong password", {1, 1, "secret", 0, 0}, u"guess", false},
        {"empty password", {1, 1, "secret", 0, 0}, u"", false},
        {"no password asked", {1, 0, "secret", 0, 0}, u"", true},
        {"passive off", {0, 0, "", 0, 0}, u"", false},
        {"passive off, right password", {0, 1, "secret", 0, 0}, u"secret", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder dir;
        RunningService worker(dir, row.settings);
        const uint16_t port = worker.service->NetworkPort();
        ASSERT_NE(port, 0);
        Requester requester(port, row.password);
        if (row.admitted) {
            EXPECT_TRUE(requester.Admitted());
            EXPECT_EQ(worker.service->Counter(CNT_CONDENY), 0);
        } else {
            EXPECT_TRUE(worker.WaitRefusals(1));
            EXPECT_EQ(worker.service->Counter(CNT_CLIENTON), 0);
        }
    }
}

TEST(PassiveAdmissionTest, ConnectionLimitHolds) {
    TestFolder dir;
    RunningService worker(dir, Passive{1, 0, "", 1, 1});
    const uint16_t port = worker.service->NetworkPort();
    ASSERT_NE(port, 0);
    Requester first(port, u"");
    ASSERT_TRUE(first.Admitted());
    Requester second(port, u"");
    EXPECT_TRUE(worker.WaitRefusals(1));
    EXPECT_EQ(worker.service->Counter(CNT_CLIENTON), 1);
}

// The passive rules are about who may ask; the answer of the server the service
// asked itself is let in whatever they say.
TEST(PassiveAdmissionTest, StandingConnectionPassesThePassiveRules) {
    struct Row {
        const char* name;
        Passive settings;
    };
    Server server;
    const Row rows[] = {
        {"passive off", {0, 0, "", 0, 0, server.client.GetPort()}},
        {"password asked", {1, 1, "secret", 0, 0, server.client.GetPort()}},
        {"limit of one", {1, 0, "", 1, 1, server.client.GetPort()}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder dir;
        RunningService worker(dir, row.settings);
        EventPtr joined = WaitFor(server.queue, NCEV_PEER_JOINED);
        ASSERT_TRUE(joined);
        server.client.SendConnectAnswer(joined->peer);
        EXPECT_TRUE(WaitFor(server.queue, WKMSG_WORKER_INFO)) << "the service took the answer";
        EXPECT_EQ(worker.service->Counter(CNT_SERVERON), 1);
        server.client.DisconnectAll();
    }
}

// An answer nobody asked for is a request in disguise: it meets the same rules.
TEST(PassiveAdmissionTest, UnaskedAnswerMeetsThePassiveRules) {
    TestFolder dir;
    RunningService worker(dir, Passive{1, 1, "secret", 0, 0});
    const uint16_t port = worker.service->NetworkPort();
    ASSERT_NE(port, 0);
    Server intruder;
    NetPeerInfo to{};
    to.address = CNetClient::LoopbackAddress();
    to.port = port;
    to.kind = NET_KIND_WORKER;
    intruder.client.SendConnectAnswer(to);
    EXPECT_TRUE(worker.WaitRefusals(1));
    EXPECT_EQ(worker.service->Counter(CNT_SERVERON), 0);
}

// The server goes away and comes back on its port: the service forgets it and
// asks again at its retry period until the server answers once more.
TEST(PassiveAdmissionTest, ServiceAsksItsServerAgainAfterLosingIt) {
    Server server(NET_KIND_KEEPALIVE);
    TestFolder dir;
    Passive p;
    p.serverPort = server.client.GetPort();
    p.retrySec = 1;
    RunningService worker(dir, p);
    ASSERT_TRUE(server.AnswerWorker());
    ASSERT_TRUE(server.Restart()); // the old server's farewell reaches the service
    EXPECT_TRUE(worker.WaitCount(CNT_SERVEROFF, 1));
    EXPECT_TRUE(server.AnswerWorker()) << "the service asked again";
    EXPECT_EQ(worker.service->Counter(CNT_SERVERON), 2);
}

// The server is killed and started again on its port: the service never heard a
// farewell, so only its connection check finds the old connection dead. The
// check covers the server whatever its kind, a game program as well as a
// keep-alive server; the failed check drops the server and the requests resume.
TEST(PassiveAdmissionTest, ServiceFindsItsKilledServerAndAsksAgain) {
    const struct {
        const char* name;
        uint16_t kind;
        int lossCounter; // the event log tells a keep-alive server from a game program
    } rows[] = {{"game program", NET_KIND_COMPUTER, CNT_CLIENTOFF},
                {"keep-alive server", NET_KIND_KEEPALIVE, CNT_SERVEROFF}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Server server(row.kind);
        TestFolder dir;
        Passive p;
        p.serverPort = server.client.GetPort();
        p.retrySec = 1;
        p.confirmSec = 1;
        RunningService worker(dir, p);
        ASSERT_TRUE(server.AnswerWorker());
        ASSERT_TRUE(server.KillAndRestart(worker.service->NetworkPort()));
        EXPECT_TRUE(worker.WaitCount(CNT_CONFIRMERR, 1)) << "the check found the old connection dead";
        EXPECT_TRUE(worker.WaitCount(row.lossCounter, 1));
        EXPECT_TRUE(server.AnswerWorker()) << "the service asked again";
        EXPECT_EQ(worker.service->Counter(CNT_SERVERON), 2);
    }
}

// A retry period switched on by a reload of the settings holds for the running
// service: after losing its server it asks again.
TEST(PassiveAdmissionTest, ReloadedRetryPeriodHoldsForTheRunningService) {
    Server server(NET_KIND_KEEPALIVE);
    TestFolder dir;
    Passive p;
    p.serverPort = server.client.GetPort();
    RunningService worker(dir, p); // started without repeated requests
    ASSERT_TRUE(server.AnswerWorker());
    WorkerSettings s = worker.service->GetSettings();
    s.record.connectRetry = 1;
    s.record.retrySec = 1;
    ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
    worker.service->ReloadSettingsNow();
    ASSERT_TRUE(server.Restart());
    EXPECT_TRUE(worker.WaitCount(CNT_SERVEROFF, 1));
    EXPECT_TRUE(server.AnswerWorker()) << "the service asked again";
}

} // namespace
