#pragma once
// The program's remote workers: the search master shares the network client of
// network play, and the workers that join that client take search tasks beside the
// local threads. This side hears the client's events on the owner thread (through
// NetPlayConnection) and tells the master of each worker that announces itself and
// of each one that leaves; it keeps the client's alive check running with the
// period of the worker settings.
//
// Only a peer that the client admitted as a worker (peer kind 2) is taken: a network
// player cannot make itself a worker, nor be sent the evaluation data.
#include <cstdint>
#include <functional>
#include <vector>

#include "shared/msgqueue/NetPeerInfo.h"

class CNetClient;
class CSearchMaster;

// The five worker settings of the program, as its local settings keep them.
struct RemoteWorkerSettings {
    int32_t restoreOrderAtStart = 0; // the saved worker order is installed at start-up
    int32_t syncAtConnect = 0;       // evaluation data goes to a worker that joins with other data
    int32_t syncTarget = 0;          // 0 the basic, 1 the extended evaluation data
    int32_t periodicCheck = 0;       // the client's alive check runs
    int32_t checkPeriod = 10;        // its period in seconds, 1 to 9,999
};

class RemoteWorkers {
public:
    // The whole evaluation data file of a target (0 basic, 1 extended) and the
    // identity of the loaded data; false when there is none.
    using EvalSource = std::function<bool(int target, std::vector<uint8_t>& data, int32_t& identity)>;
    using SettingsSource = std::function<RemoteWorkerSettings()>;

    RemoteWorkers(CNetClient& client, CSearchMaster& master, SettingsSource settings, EvalSource eval);
    RemoteWorkers(const RemoteWorkers&) = delete;
    RemoteWorkers& operator=(const RemoteWorkers&) = delete;

    // The client started: the alive check runs with the set period when periodic
    // checking is on.
    void OnClientStarted();
    // A peer left: a worker's threads leave the master (its running tasks go back
    // to the search).
    void OnPeerLost(const NetPeerInfo& peer);
    // WKMSG_WORKER_INFO: the worker's evaluation data is brought up to date when
    // synchronisation is on, then the worker joins the master.
    void OnWorkerInfo(const NetPeerInfo& peer, const void* data, int32_t length);
    // After the settings changed: the alive check restarts with the new period, or
    // stays stopped when periodic checking is off (or the client is not running;
    // it starts with the client then).
    void RestartAliveCheck();

private:
    CNetClient& client_;
    CSearchMaster& master_;
    SettingsSource settings_;
    EvalSource eval_;
};
