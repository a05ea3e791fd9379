/*
 * Turns what happens on the network client into requests for the search master. A worker's
 * announcement becomes an add request and its loss a remove request, each posted with a
 * heap-allocated payload. The settings are fetched anew on each use, so a changed value takes
 * effect at the next event without being stored here.
 */
#include "game/netplay/RemoteWorkers.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/SearchMessages.h"

RemoteWorkers::RemoteWorkers(CNetClient& client, CSearchMaster& master, SettingsSource settings, EvalSource eval)
    : client_(client), master_(master), settings_(std::move(settings)), eval_(std::move(eval)) {}

void RemoteWorkers::OnClientStarted() {
    const RemoteWorkerSettings s = settings_();
    if (s.periodicCheck && s.checkPeriod > 0) client_.StartAliveCheck(s.checkPeriod);
}

void RemoteWorkers::RestartAliveCheck() {
    client_.StopAliveCheck();
    // A stopped client has no peers to check; its start brings the check back.
    if (client_.IsRunning()) OnClientStarted();
}

void RemoteWorkers::OnPeerLost(const NetPeerInfo& peer) {
    if (peer.kind != NET_KIND_WORKER) return;
    // The payload is freed here only when no message could be made for it; otherwise it travels
    // with the message.
    auto* copy = static_cast<NetPeerInfo*>(std::malloc(sizeof(NetPeerInfo)));
    if (!copy) return;
    *copy = peer;
    if (NetEvent* remove = MakeQueueMessage(SMREQ_REMOVE_WORKER, copy, sizeof(NetPeerInfo)))
        master_.PostMessage(remove);
    else
        std::free(copy);
}

void RemoteWorkers::OnWorkerInfo(const NetPeerInfo& peer, const void* data, int32_t length) {
    WorkerInfo info{};
    // The length is checked before the copy; a longer message passes and its extra bytes are
    // ignored.
    if (peer.kind != NET_KIND_WORKER || !data || length < static_cast<int32_t>(sizeof info)) return;
    std::memcpy(&info, data, sizeof info);

    int32_t identity = info.evalIdentity;
    const RemoteWorkerSettings s = settings_();
    if (s.syncAtConnect && info.acceptsEvalData == 1 && eval_) {
        std::vector<uint8_t> bytes;
        int32_t local = 0;
        // Data is sent only when the identities differ. If the worker reports 5 and the local data
        // is 7, a send that returns 1 lists the worker with 7, and any other result leaves 5.
        if (eval_(s.syncTarget, bytes, local) && !bytes.empty() && local != info.evalIdentity &&
            client_.Send(0, peer, WKMSG_EVAL_DATA, static_cast<int32_t>(bytes.size()), bytes.data(), true) == 1)
            identity = local; // the worker list shows the data the worker now has
    }

    auto* descriptor = static_cast<WorkerDescriptor*>(std::calloc(1, sizeof(WorkerDescriptor)));
    if (!descriptor) return;
    descriptor->peer = peer;
    descriptor->threadCount = info.threadCount;
    descriptor->hyperThreading = info.hyperThreading;
    descriptor->cacheMegabytes = info.cacheMegabytes;
    descriptor->evalIdentity = identity;
    descriptor->acceptsEvalData = info.acceptsEvalData;
    if (NetEvent* add = MakeQueueMessage(SMREQ_ADD_WORKER, descriptor, sizeof(WorkerDescriptor)))
        master_.PostMessage(add);
    else
        std::free(descriptor);
}
