#pragma once
// CWorkerService: the one object of the ZKWorker process. It owns the settings,
// the network client, the task executor, the shared status block with its command
// thread, the event log and counters, and the web administration, and runs the
// main loop over the network client's events.
//
// Lock order: commandMutex_ (restart and status-block commands), then
// settingsMutex_, then the executor's task-slot mutex, then the network client's
// own locks.
#include "ZKWorker/LoginThrottle.h"
#include "ZKWorker/ServiceEventLog.h"
#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/TaskExecutor.h"
#include "ZKWorker/WorkerSettings.h"
#include "platform/base/Thread.h"
#include "shared/distsearch/NetConnectionGroup.h"
#include "shared/http/HttpServer.h"
#include "shared/msgqueue/Que.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CNetClient;

// Startup's answer when another service owns the status block's names.
constexpr int kStartupAlreadyRunning = -2;

struct WorkerServiceOptions {
    std::string folder;          // install folder (the "Web" pages), without a trailing '/'
    std::string stateFolder;     // events, evaluation data, work files; empty: folder
    std::string configFolder;    // the settings file; empty: folder
    std::string channelSuffix;   // appended to the status block's names (tests)
    bool console = false;        // print trace lines
    bool network = true;         // false: no network client (tests of the administration)
    uint32_t webBindAddress = 0; // network order, 0 = every address
    uint32_t netBindAddress = 0; // the datagram sockets' address; 0 keeps the client's default
};

// The log viewer's state, shared by every browser.
struct LogViewerState {
    int pageSize = 10;
    int order = 0;  // 0 newest first, 1 oldest first
    int filter = 7; // 1 information, 2 warning, 4 error
    int position = 0;
    int jumpPosition = 0;
    int count = 0;
};

class CWorkerService {
public:
    explicit CWorkerService(WorkerServiceOptions options);
    ~CWorkerService();
    CWorkerService(const CWorkerService&) = delete;
    CWorkerService& operator=(const CWorkerService&) = delete;

    // The network part: settings, status block, network client, executor,
    // command thread. 0 on success, kStartupAlreadyRunning when another service
    // runs, -1 on any other failure (an error event says why).
    int Startup();
    // Stops what Startup started; reportStop writes the "service stopped" event
    // (not for a start that failed before the service counted as started).
    void Shutdown(bool reportStop = true);
    // Runs until a stop request (or a failed restart); 0 for a normal end, -1
    // when the administration page or a restart could not start.
    // ready is called once the service runs.
    int RunMessageLoop(const std::function<void()>& ready = {});
    // Why the last start failed, one line for the operator (empty when it did not).
    std::string StartFailure() const;
    // Asks the main loop to stop, from any thread (signals, console key).
    void RequestStop();
    // Restarts the network part and waits until it is done. False when the
    // restart failed and the service is ending.
    bool RequestRestart();

    void ReloadSettings();
    void ApplyBasicSettings();
    void ApplyPassiveSettings();
    void ApplyActiveSettings();
    // Writes an event when EVENTLOG is on and, for flag >= 0, the event's own flag.
    void ReportServiceEvent(int32_t type, uint32_t id, int flag, const std::u16string& text = std::u16string());
    void ResetServiceStatistics();
    ServiceStatistics CollectStatistics();
    // Handles the command in the status block and raises the answer counter.
    void HandleStatusCommand();
    void KillConnection(int32_t nodeId);
    void ConnectNow();
    void ConfirmNow();

    // Web administration (AdminServer.cpp).
    int32_t OnHttpEvent(HttpRequestInfo& request);
    bool StartWebAdmin();
    void StopWebAdmin();
    // Holds the answer to a wrong login back for ms. False when the HTTP server
    // took the connection back meanwhile (nobody reads the answer).
    bool HoldWrongLogin(uint64_t ms, HttpConnectionWait* wait);
    // Answers to wrong logins held back at this moment.
    int WaitingLoginCount();
    // Logs a wrong login and returns how long its answer is held back.
    uint64_t ReportFailedLogin(uint32_t address, const std::string& user);
    uint16_t WebPort() const;
    const std::string& PageFolder() const { return pageFolder_; }
    const std::string& FormToken() const { return formToken_; }
    // Fills the page's variables; true when a variable was met (AdminTemplate.cpp).
    bool AdminFillTemplate(std::string& page);
    bool LookupVariable(const std::string& name, std::u16string& value);
    void LogViewerCommand(const std::string& query);
    LogViewerState GetLogViewerState();

    // Accessors.
    WorkerSettings GetSettings();
    std::string SettingsPath() const {
        return (options_.configFolder.empty() ? options_.folder : options_.configFolder) + "/ZKWorker.conf";
    }
    std::string StatePath(const char* name) const {
        return (options_.stateFolder.empty() ? options_.folder : options_.stateFolder) + "/" + name;
    }
    // SIGHUP: reloads the settings as the utility's reload command does.
    void ReloadSettingsNow();
    CServiceWorker* Executor() { return executor_.get(); }
    CServiceEventLog& EventLog() { return log_; }
    CLoginThrottle& LoginThrottle() { return loginThrottle_; }
    int32_t Counter(int index) const { return counters_[index].load(); }
    void CountEvent(int index) { counters_[index].fetch_add(1); }
    bool IsRunning() const { return networkUp_.load(); }
    // The UDP port the network client receives on, 0 while it does not run.
    uint16_t NetworkPort() const;

private:
    void SetStartFailure(std::string text);

    class NetTransport;
    friend class NetTransport;

    void HandleNetEvent(NetEvent* e);
    void SendWorkerInfo(const NetPeerInfo& peer);
    std::u16string PeerText(const NetPeerInfo& peer) const;
    void CommandThreadMain();
    bool TakeCommandMutex(bool checkStop);
    // Administration helpers (AdminServer.cpp).
    bool AdmitClient(uint32_t address);
    int32_t ServePage(HttpRequestInfo& r);
    int32_t ExecuteCommand(HttpRequestInfo& r);
    std::u16string RunCommand(const std::string& cmd, const std::string& form);
    int32_t AnswerResultPage(HttpRequestInfo& r);
    bool SaveAndApply(WorkerSettings& copy, int group);
    std::u16string ConnectionOptions();
    std::u16string TaskOptions();
    std::u16string LogTable();

    WorkerServiceOptions options_;
    std::string pageFolder_;
    std::string formToken_;

    std::mutex settingsMutex_;
    WorkerSettings settings_;
    ConnectionGroup standingGroup_;

    CServiceEventLog log_;
    std::atomic<int32_t> counters_[CNT_COUNT];
    std::atomic<int32_t> periodStart_{0};
    std::atomic<uint32_t> largestIdle_{0};

    CQue mainQueue_;
    std::unique_ptr<CNetClient> net_;
    std::unique_ptr<NetTransport> transport_;
    std::unique_ptr<CServiceWorker> executor_;
    CServiceChannel channel_;
    platform::Thread commandThread_;
    std::atomic<bool> commandStop_{false};
    std::mutex commandMutex_;
    std::atomic<bool> networkUp_{false};
    std::atomic<bool> restartRequested_{false};
    std::atomic<bool> restartFailed_{false};

    mutable std::mutex webMutex_;
    // Wrong logins are answered late, longer the more from that address; a stop
    // ends the waits.
    CLoginThrottle loginThrottle_;
    std::mutex loginWaitMutex_;
    std::condition_variable loginWake_;
    bool webStopping_ = false;
    int waitingLogins_ = 0; // with loginWaitMutex_
    mutable std::mutex startFailureMutex_;
    std::string startFailure_;
    std::unique_ptr<CHttpServer> web_;
    uint16_t webConfiguredPort_ = 0;

    std::mutex adminMutex_; // result texts and the log viewer
    std::u16string textRetaddr_, textCmd_, textStat_;
    LogViewerState viewer_;
};
