#pragma once
// Network mode (-n): the solver's datagram client joins the workers that the
// configuration's destinations name, and a thread of its own reports the client's
// events and keeps the search master's worker table current.
#include <functional>
#include <string>

#include "platform/base/Thread.h"
#include "shared/distsearch/NetConnectionGroup.h"
#include "shared/msgqueue/Que.h"

class CNetClient;
class CSearchMaster;
class SolverOutput;
struct NetEvent;
struct SolverSettings;

class CSolverNetwork {
public:
    // evalPath: the evaluation data the engine loaded (empty: none).
    CSolverNetwork(CNetClient& client, CSearchMaster& master, SolverOutput& out, const SolverSettings& settings,
                   std::string evalPath);
    ~CSolverNetwork();
    CSolverNetwork(const CSolverNetwork&) = delete;
    CSolverNetwork& operator=(const CSolverNetwork&) = delete;

    // Starts the event thread and the client, sends the connect requests, starts the
    // alive check and waits Network_ConnectWaitSec. False when the client cannot start.
    bool Start();
    // Stops the client and waits until the event thread has ended.
    void Stop();

    // Whether the evaluation data may go to a worker at this IPv4 address (network
    // byte order): only to a unicast destination of the configuration, and never data
    // that carries native modules. Exposed for tests.
    static bool MaySendEvalData(const SolverSettings& settings, uint32_t address, bool nativeModules);

    // Called on the event thread after a lost worker has been handed to the search
    // master for removal (set before Start).
    void SetWorkerLostAction(std::function<void()> action) { workerLost_ = std::move(action); }

    // The console line of a transport event ("" for an event that prints none). The
    // client reports its own troubles with a peer (a retry, a failed check) as events
    // of its own session that carry the peer concerned: the line names that peer.
    // Exposed for tests.
    static std::string EventLine(const NetEvent& event);

private:
    void EventLoop();
    void OnWorkerInfo(const NetEvent& event);

    CNetClient& client_;
    CSearchMaster& master_;
    SolverOutput& out_;
    const SolverSettings& settings_;
    std::string evalPath_;
    CQue events_;
    ConnectionGroup group_;
    platform::Thread thread_;
    bool started_ = false;
    std::function<void()> workerLost_;
};
