#include "ZKWorker/WorkerService.h"

#include "platform/base/CodePage.h"
#include "platform/base/TempFile.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"

#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

// The executor's view of the network client.
class CWorkerService::NetTransport : public ITaskTransport {
public:
    explicit NetTransport(CNetClient* net) : net_(net) {}
    bool AddRoute(int32_t code, CQue* queue) override { return net_->AddRoute(-1, code, queue); }
    void RemoveRoute(int32_t code) override { net_->RemoveRoute(-1, code); }
    bool Send(const NetPeerInfo& to, int32_t code, const void* data, int32_t length) override {
        return net_->Send(0, to, code, length, data, true) == 1;
    }
    bool IsAdmittedPeer(const NetPeerInfo& peer) override {
        auto lock = net_->LockPeerList();
        return net_->FindPeer(peer) != nullptr;
    }
    void ClearCacheOwner(uint8_t owner) override { g_ReversiHash.ClearOwnerEntries(owner); }
    void ReleaseCacheKey(uint8_t owner, int32_t key) override { g_ReversiHash.DropOwnerGenerations(owner, key); }

private:
    CNetClient* net_;
};

namespace {

std::string RandomToken() {
    uint8_t bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        // No kernel randomness: fall back to the clock, still unguessable enough
        // to keep a foreign page from posting forms.
        auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &t, sizeof t);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::u16string Widen(const char* field, size_t size) {
    return platform::AnsiToUtf16(std::string_view(field, strnlen(field, size)));
}

} // namespace

CWorkerService::CWorkerService(WorkerServiceOptions options) : options_(std::move(options)) {
    pageFolder_ = options_.folder + "/Web/";
    formToken_ = RandomToken();
    for (auto& c : counters_) c.store(0);
    ServiceFallbackSettings(settings_);
    log_.SetFile(StatePath("ZKWorker.events"));
}

CWorkerService::~CWorkerService() {
    StopWebAdmin();
    Shutdown();
}

WorkerSettings CWorkerService::GetSettings() {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void CWorkerService::ReportServiceEvent(int32_t type, uint32_t id, int flag, const std::u16string& text) {
    {
        std::lock_guard lock(settingsMutex_);
        if (settings_.record.eventLog != 1) return;
        if (flag >= 0 && settings_.record.logFlags[flag] == 0) return;
    }
    log_.Write(type, id, text);
}

std::u16string CWorkerService::PeerText(const NetPeerInfo& peer) const {
    size_t n = 0;
    while (n < 32 && peer.handle[n]) ++n;
    char address[32];
    std::snprintf(address, sizeof address, "@%u.%u.%u.%u", peer.address & 0xFF, (peer.address >> 8) & 0xFF,
                  (peer.address >> 16) & 0xFF, peer.address >> 24);
    return std::u16string(peer.handle, n) + platform::Utf8ToUtf16(address);
}

int CWorkerService::Startup() {
    if (networkUp_.load()) return 0;
    SetStartFailure(std::string());
    {
        SettingsReadResult result;
        std::lock_guard lock(settingsMutex_);
        ReadWorkerSettings(SettingsPath(), settings_, true, &result);
        if (result != SettingsReadResult::Ok && result != SettingsReadResult::Missing) {
            static const char16_t* const kWhy[] = {u"", u"", u"(短いファイル)", u"(リストの件数が不正)",
                                                   u"(リストが短い)"};
            log_.Write(SVCEVT_ERROR, ZKWORKER_EVENT_SETTINGS_DAMAGED, kWhy[static_cast<int>(result)]);
        }
    }
    if (!channel_.Create(options_.channelSuffix)) {
        if (channel_.HeldByAnother()) {
            ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_START_FAILED, -1, u"(既に実行中のサービスがあります)");
            SetStartFailure("another ZKWorker is already running");
            return kStartupAlreadyRunning;
        }
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_START_FAILED, -1);
        SetStartFailure("the status block could not be created");
        return -1;
    }
    // Only the owner of the status block may clean up: a second instance must not
    // take the running one's half-written saves. Copies a crash cut off go here.
    platform::RemoveAbandonedTemporaries(SettingsPath());
    for (const char* name : {"ZKWorker.events", "EvalData.zke"}) platform::RemoveAbandonedTemporaries(StatePath(name));
    WorkerSettings s = GetSettings();
    if (options_.network) {
        net_ = std::make_unique<CNetClient>();
        net_->InitSockets();
        if (options_.netBindAddress != 0) net_->SetBindAddress(options_.netBindAddress);
        std::u16string name = Widen(s.record.workerName, sizeof s.record.workerName);
        std::u16string profile = Widen(s.record.profile, sizeof s.record.profile);
        net_->SetLocalSession(name.c_str(), profile.c_str(), u"", NET_KIND_WORKER, 0);
    }
    ApplyPassiveSettings();
    ApplyActiveSettings();
    if (net_) {
        if (net_->Start(s.record.workerPort, &mainQueue_, nullptr, s.record.timeout, s.record.sendRetry,
                        s.record.connectRetry ? s.record.retrySec : 0,
                        s.record.confirm ? s.record.confirmSec : 0) != 1) {
            ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_NETWORK_FAILED, -1);
            SetStartFailure("the network could not be started on UDP port " + std::to_string(s.record.workerPort));
            net_.reset();
            channel_.Close();
            return -1;
        }
        transport_ = std::make_unique<NetTransport>(net_.get());
    }
    // No task runs while the network part is down, so the profile and the table
    // can be replaced here; a restart picks up a changed table size. A table that
    // cannot have the settings' size keeps the size it has, which WorkerInfo reports.
    // HYPERTHREAD sets no engine option, here or in ApplyBasicSettings: this
    // engine's search has no hyper-threading switch (a task's thread searches
    // the same on any processor). The flag acts where the threads are shared
    // out: SendWorkerInfo reports it, and a requester's master pairs this
    // worker's threads as siblings and counts a busy one as two.
    PrepareWorkerEngine(StatePath("EvalData.zke"), StatePath("tmp"), s.record.cache);
    executor_ = std::make_unique<CServiceWorker>(transport_.get(), s.record.affinityCheck != 0, s.AffinityMask(),
                                                 s.record.threadPriority, StatePath("EvalData.zke"));
    executor_->SetAcceptEvalData(s.record.conUpdate != 0);
    executor_->Start();
    ResetServiceStatistics();
    commandStop_.store(false);
    commandThread_.Start("ServiceCommand", [this] { CommandThreadMain(); });
    networkUp_.store(true);
    return 0;
}

uint16_t CWorkerService::NetworkPort() const { return networkUp_.load() && net_ ? net_->GetPort() : 0; }

void CWorkerService::Shutdown(bool reportStop) {
    if (!networkUp_.exchange(false)) return;
    if (executor_) executor_->Shutdown();
    executor_.reset();
    EngineShutdown();
    if (net_) net_->Stop();
    transport_.reset();
    net_.reset();
    commandStop_.store(true);
    channel_.Signal();
    commandThread_.Join();
    channel_.Close();
    if (reportStop) ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_SERVICE_STOP, LOG_SERVICEOFF);
}

void CWorkerService::RequestStop() {
    NetEvent* e = AllocNetEvent();
    if (!e) return;
    e->code = NCEV_WAKE;
    mainQueue_.Push(e);
}

bool CWorkerService::RequestRestart() {
    if (!TakeCommandMutex(false)) return false;
    restartRequested_.store(true);
    RequestStop();
    while (restartRequested_.load()) platform::SleepMs(100);
    commandMutex_.unlock();
    return !restartFailed_.load();
}

bool CWorkerService::TakeCommandMutex(bool checkStop) {
    // A command waits at most 1,000,000 ms for the one before it, then goes on.
    for (int waited = 0; waited < 1000000; waited += 10) {
        if (commandMutex_.try_lock()) return true;
        if (checkStop && commandStop_.load()) return false;
        platform::SleepMs(10);
    }
    return false;
}

void CWorkerService::SetStartFailure(std::string text) {
    std::lock_guard lock(startFailureMutex_);
    startFailure_ = std::move(text);
}

std::string CWorkerService::StartFailure() const {
    std::lock_guard lock(startFailureMutex_);
    return startFailure_;
}

int CWorkerService::RunMessageLoop(const std::function<void()>& ready) {
    if (GetSettings().record.webAdminEnabled && !StartWebAdmin()) {
        // Ends the service: a failure its manager sees, never a quiet stop. The
        // event log ends with the failure: the service never counted as started,
        // so no "service stopped" follows it, but what Startup began is released.
        Shutdown(false);
        return -1;
    }
    ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_SERVICE_START, LOG_SERVICEON);
    {
        std::lock_guard lock(adminMutex_);
        viewer_ = LogViewerState{};
        viewer_.count = log_.Count();
        viewer_.position = viewer_.count - 1;
    }
    if (ready) ready();
    // The console shows every block the loop takes, the discarded ones too.
    auto trace = [this](const NetEvent* e) {
        if (!options_.console) return;
        std::printf("GotMessage msg = %x\n", static_cast<unsigned>(e->code));
        std::fflush(stdout);
    };
    for (;;) {
        auto* e = static_cast<NetEvent*>(mainQueue_.Pop(CQue::kWaitForever));
        if (!e) continue;
        trace(e);
        if (e->code != NCEV_WAKE) {
            HandleNetEvent(e);
            FreeNetEvent(e);
            continue;
        }
        FreeNetEvent(e);
        Shutdown();
        // Stopping mode: whatever the network client left behind is discarded.
        while (auto* rest = static_cast<NetEvent*>(mainQueue_.Pop(0))) {
            trace(rest);
            FreeNetEvent(rest);
        }
        if (!restartRequested_.load()) break;
        bool ok = Startup() == 0;
        restartFailed_.store(!ok);
        restartRequested_.store(false);
        if (!ok) {
            StopWebAdmin();
            return -1;
        }
    }
    StopWebAdmin();
    return 0;
}

void CWorkerService::SendWorkerInfo(const NetPeerInfo& peer) {
    WorkerSettings s = GetSettings();
    WorkerInfo info{};
    info.acceptsEvalData = s.record.conUpdate;
    info.evalIdentity = WorkerEvalIdentity();
    info.threadCount = s.record.workerNum;
    // The flag's one effect: a requester pairs this worker's threads as siblings
    // when it hands out tasks. The search itself has no such switch, so nothing
    // in this process is set from it (see Startup).
    info.hyperThreading = s.record.hyperThread;
    info.cacheMegabytes = CurrentSearchHashMegabytes(); // what the table has, should the settings' size have failed
    if (options_.console) {
        std::printf("Join Cache = %dMB\n", info.cacheMegabytes);
        std::fflush(stdout);
    }
    if (net_) net_->Send(0, peer, WKMSG_WORKER_INFO, sizeof info, &info, true);
}

void CWorkerService::HandleNetEvent(NetEvent* e) {
    const NetPeerInfo& p = e->peer;
    auto trace = [&](const char* format) {
        if (!options_.console) return;
        size_t n = 0;
        while (n < 32 && p.handle[n]) ++n;
        std::printf(format, platform::Utf16ToUtf8(std::u16string(p.handle, n)).c_str());
        std::fflush(stdout);
    };
    char address[32];
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", static_cast<uint32_t>(e->value) & 0xFF,
                  (static_cast<uint32_t>(e->value) >> 8) & 0xFF, (static_cast<uint32_t>(e->value) >> 16) & 0xFF,
                  static_cast<uint32_t>(e->value) >> 24);
    switch (e->code) {
    case NCEV_PEER_JOINED:
        if (net_) net_->SendConnectAnswer(p);
        trace("Logon %s\n");
        ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_CLIENT_CONNECT, LOG_CLIENTON, PeerText(p));
        CountEvent(CNT_CLIENTON);
        if (p.remoteSession == 0) SendWorkerInfo(p);
        break;
    case NCEV_CONNECTED:
        trace("Connect %s\n");
        ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_SERVER_CONNECT, LOG_SERVERON, PeerText(p));
        CountEvent(CNT_SERVERON);
        if (p.remoteSession == 0) SendWorkerInfo(p);
        break;
    case NCEV_DISCONNECT:
        // Losing the server: the requests go out again until it (or another) answers.
        if (net_) net_->ForgetServer(p);
        if (executor_) executor_->StopTasksOfRequester(p);
        if (p.kind == NET_KIND_KEEPALIVE) {
            ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_SERVER_DISCONNECT, LOG_SERVEROFF, PeerText(p));
            CountEvent(CNT_SERVEROFF);
        } else {
            ReportServiceEvent(SVCEVT_INFORMATION, ZKWORKER_EVENT_CLIENT_DISCONNECT, LOG_CLIENTOFF, PeerText(p));
            CountEvent(CNT_CLIENTOFF);
        }
        break;
    case NCEV_CHECK_ERROR: CountEvent(CNT_CONFIRMERR); break;
    case NCEV_SEND_RETRY:
        ReportServiceEvent(SVCEVT_WARNING, ZKWORKER_EVENT_SEND_RETRY, LOG_SENDRETRY, PeerText(p));
        CountEvent(CNT_SENDRETRY);
        break;
    case NCEV_SEND_ERROR:
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_SEND_ERROR, LOG_SENDERR, PeerText(p));
        CountEvent(CNT_SENDERR);
        break;
    case NCEV_DUP_PACKET:
        ReportServiceEvent(SVCEVT_WARNING, ZKWORKER_EVENT_DUP_PACKET, LOG_DUPRECV, PeerText(p));
        CountEvent(CNT_DUPRECV);
        break;
    case NCEV_DUP_ACK:
        ReportServiceEvent(SVCEVT_WARNING, ZKWORKER_EVENT_DUP_ACK, LOG_DUPACK, PeerText(p));
        CountEvent(CNT_DUPACK);
        break;
    case NCEV_ILLEGAL_SEQUENCE:
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_SEQUENCE_ERROR, LOG_SEQERR, platform::Utf8ToUtf16(address));
        CountEvent(CNT_SEQERR);
        break;
    case NCEV_REFUSED: {
        std::u16string text;
        if (e->data && e->value >= static_cast<int32_t>(sizeof(NetConnectInfo))) {
            const auto* info = static_cast<const NetConnectInfo*>(e->data);
            NetPeerInfo refused = p;
            std::u16string handle = Widen(info->handle, sizeof info->handle);
            std::memset(refused.handle, 0, sizeof refused.handle);
            std::memcpy(refused.handle, handle.data(), std::min<size_t>(handle.size(), 31) * 2);
            text = PeerText(refused);
        } else {
            text = PeerText(p);
        }
        ReportServiceEvent(SVCEVT_WARNING, ZKWORKER_EVENT_REFUSED, LOG_CONDENY, text);
        CountEvent(CNT_CONDENY);
        break;
    }
    case NCEV_ILLEGAL_PACKET:
        ReportServiceEvent(SVCEVT_ERROR, ZKWORKER_EVENT_ILLEGAL_PACKET, LOG_DATERR, platform::Utf8ToUtf16(address));
        CountEvent(CNT_DATERR);
        break;
    default: break;
    }
}

void CWorkerService::ApplyPassiveSettings() {
    if (!net_) return;
    WorkerSettings s = GetSettings();
    const WorkerSettingsRecord& r = s.record;
    // Lists, limit and password go in together: installing the lists alone would
    // reset the limit and the password check to the game program's defaults.
    const auto& allow = s.lists[LIST_PASSIVE_ALLOW];
    const auto& deny = s.lists[LIST_PASSIVE_DENY];
    std::u16string password = Widen(r.passivePassword, sizeof r.passivePassword);
    net_->SetAccessControl(r.useList, r.useList ? static_cast<int>(allow.size()) : 0, allow.data(),
                           static_cast<int>(deny.size()), deny.data(), r.conPassive ? (r.useConNum ? r.conNum : -1) : 0,
                           r.usePassword != 0, password.c_str());
}

void CWorkerService::ApplyActiveSettings() {
    if (!net_) return;
    WorkerSettings s = GetSettings();
    standingGroup_ = ConnectionGroup{};
    if (s.record.conActive) {
        ConnectionDestination d;
        d.host = Widen(s.record.address, sizeof s.record.address);
        d.port = s.record.serverPort;
        d.password = Widen(s.record.serverPassword, sizeof s.record.serverPassword);
        standingGroup_.destinations.push_back(d);
    }
    net_->SetActiveGroup(&standingGroup_);
    // Before the client starts these are the periods Start is given; on a running
    // client they end, start or restart the retry and keep-alive threads.
    net_->SetConnectRetryPeriod(s.record.connectRetry ? s.record.retrySec : 0);
    net_->SetKeepAlivePeriod(s.record.confirm ? s.record.confirmSec : 0);
}

void CWorkerService::ApplyBasicSettings() {
    WorkerSettings s = GetSettings();
    // A changed HYPERTHREAD has no engine option to set (see Startup); requesters
    // learn it from the WorkerInfo they get when they next join.
    // Waits until no search runs; a size that cannot be had keeps the old table.
    if (executor_ && s.record.cache != CurrentSearchHashMegabytes()) ResizeSearchHash(s.record.cache);
    if (executor_) {
        executor_->SetPriority(s.record.threadPriority);
        executor_->SetAcceptEvalData(s.record.conUpdate != 0);
    }
    ApplyPassiveSettings();
    ApplyActiveSettings();
}

void CWorkerService::ReloadSettingsNow() {
    // In turn with the utility's commands; while the network part is down there is
    // nothing to apply to, and the next start reads the file anyway.
    if (!networkUp_.load() || !TakeCommandMutex(true)) return;
    ReloadSettings();
    commandMutex_.unlock();
}

void CWorkerService::ReloadSettings() {
    WorkerSettings old = GetSettings();
    {
        SettingsReadResult result;
        std::lock_guard lock(settingsMutex_);
        ReadWorkerSettings(SettingsPath(), settings_, true, &result);
        if (result != SettingsReadResult::Ok && result != SettingsReadResult::Missing)
            log_.Write(SVCEVT_ERROR, ZKWORKER_EVENT_SETTINGS_DAMAGED, u"");
    }
    ApplyBasicSettings();
    WorkerSettings now = GetSettings();
    std::lock_guard lock(webMutex_);
    if (now.record.webAdminEnabled && web_ && webConfiguredPort_ == now.record.webPort) {
        if (now.record.webConnections != old.record.webConnections &&
            now.record.webConnections != web_->GetSlotCount() && now.record.webConnections >= 1)
            web_->ResizeSlots(now.record.webConnections);
        return;
    }
    if (web_) {
        web_->Stop();
        web_.reset();
    }
    if (now.record.webAdminEnabled) {
        // A new port: a failure here is not fatal for the running service, but it is
        // logged all the same, since the administrator would otherwise not learn
        // that the pages are gone until trying to reach them.
        webMutex_.unlock();
        StartWebAdmin();
        webMutex_.lock();
    }
}

void CWorkerService::ResetServiceStatistics() {
    for (auto& c : counters_) c.store(0);
    periodStart_.store(static_cast<int32_t>(std::time(nullptr)));
    largestIdle_.store(0);
    if (executor_) executor_->ResetStatistics();
}

ServiceStatistics CWorkerService::CollectStatistics() {
    ServiceStatistics st{};
    WorkerStatistics w = executor_ ? executor_->GetWorkerStatistics() : WorkerStatistics{};
    st.now = static_cast<int32_t>(std::time(nullptr));
    st.periodStart = periodStart_.load();
    int64_t idle = int64_t{st.now} - st.periodStart - int64_t{w.busySeconds};
    if (idle >= 0 && static_cast<uint32_t>(idle) > largestIdle_.load()) largestIdle_.store(static_cast<uint32_t>(idle));
    st.largestIdleSeconds = largestIdle_.load();
    st.nodes = w.nodes;
    st.evaluations = w.evaluations;
    st.busySeconds = w.busySeconds;
    st.busyMilliseconds = w.busyMilliseconds;
    st.maxParallel = w.maxParallel;
    for (int i = 0; i < CNT_COUNT; ++i) st.counters[i] = counters_[i].load();
    return st;
}

void CWorkerService::CommandThreadMain() {
    while (!commandStop_.load()) {
        if (!channel_.WaitCommand(200)) continue;
        if (commandStop_.load()) break;
        bool locked = TakeCommandMutex(true);
        if (commandStop_.load()) {
            if (locked) commandMutex_.unlock();
            break;
        }
        HandleStatusCommand();
        if (locked) commandMutex_.unlock();
    }
}

void CWorkerService::HandleStatusCommand() {
    uint8_t* block = channel_.Block();
    int32_t command = channel_.ReadInt(kStatusCommandOffset);
    int32_t argument = channel_.ReadInt(kStatusArgumentOffset);
    switch (command) {
    case SVCCMD_STATUS: {
        int count = 0;
        if (net_) {
            std::vector<NetPeerInfo> peers(kStatusMaxRecords);
            count = net_->GetPeers(peers.data(), kStatusMaxRecords);
            for (int i = 0; i < std::min(count, kStatusMaxRecords); ++i)
                std::memcpy(block + kStatusPeersOffset + i * sizeof(NetPeerInfo), &peers[i], sizeof(NetPeerInfo));
        }
        channel_.WriteInt(kStatusArgumentOffset, count);
        int tasks = 0;
        if (executor_) {
            std::vector<ServiceTaskInfo> records(kStatusMaxRecords);
            tasks = executor_->GetServiceTasks(records.data(), kStatusMaxRecords);
            for (int i = 0; i < tasks; ++i)
                std::memcpy(block + kStatusTasksOffset + i * sizeof(ServiceTaskInfo) + 4,
                            reinterpret_cast<const uint8_t*>(&records[i]) + 4, sizeof(ServiceTaskInfo) - 4);
        }
        channel_.WriteInt(kStatusTaskCountOffset, tasks);
        break;
    }
    case SVCCMD_KILLCONNECT: KillConnection(argument); break;
    case SVCCMD_KILLTASK:
        if (executor_) executor_->KillServiceTask(argument);
        break;
    case SVCCMD_STATISTICS: {
        ServiceStatistics st = CollectStatistics();
        std::memcpy(block + kStatusArgumentOffset, &st, sizeof st);
        break;
    }
    case SVCCMD_RESETSTATISTICS: ResetServiceStatistics(); break;
    case SVCCMD_RELOADCONFIG: ReloadSettings(); break;
    case SVCCMD_CONNECT: ConnectNow(); break;
    case SVCCMD_CONFIRM: ConfirmNow(); break;
    default: break;
    }
    channel_.WriteInt(kStatusAnswerOffset, channel_.ReadInt(kStatusAnswerOffset) + 1);
    channel_.Flush();
}

void CWorkerService::KillConnection(int32_t nodeId) {
    if (!net_) return;
    std::vector<NetPeerInfo> peers(kStatusMaxRecords);
    int n = std::min(net_->GetPeers(peers.data(), kStatusMaxRecords), kStatusMaxRecords);
    for (int i = 0; i < n; ++i)
        if (peers[i].nodeId == nodeId) {
            net_->DisconnectPeer(peers[i]);
            break;
        }
}

void CWorkerService::ConnectNow() {
    if (!net_) return;
    WorkerSettings s = GetSettings();
    ConnectionGroup once;
    ConnectionDestination d;
    d.host = Widen(s.record.address, sizeof s.record.address);
    d.port = s.record.serverPort;
    d.password = Widen(s.record.serverPassword, sizeof s.record.serverPassword);
    once.destinations.push_back(d);
    net_->SetActiveGroup(&once);
    net_->SendConnectRequests(true);
    net_->SetActiveGroup(&standingGroup_);
}

void CWorkerService::ConfirmNow() {
    if (net_) net_->CheckAllPeers();
}
