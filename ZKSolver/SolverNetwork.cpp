/*
 * Connects the solver to its network workers. One event thread drains the queue handed to the
 * client, prints the transport events, and turns worker reports and disconnects into messages for
 * the search master. Start brings up that thread before the client, so that events have a reader,
 * and Stop ends the client before it joins, because the thread runs until NCEV_STOPPED arrives. A
 * worker's report may also be answered with the evaluation file. Payloads for the master are heap
 * copies, since each event is freed once it has been handled.
 */
#include "ZKSolver/SolverNetwork.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZKSolver/SolverConf.h"
#include "ZKSolver/SolverOutput.h"
#include "platform/base/CodePage.h"
#include "platform/base/Tick.h"
#include "shared/distsearch/NetClient.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/SearchDrivers.h"

namespace {

// The address is in network byte order as a little-endian host reads it, so the first octet is the
// low byte: 0x0500A8C0 prints as 192.168.0.5.
std::string AddressText(uint32_t address) {
    return Format("%d.%d.%d.%d", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, address >> 24);
}

// Looks at profile 0 only; the second loop bound keeps the index below kMaxEvalModules whatever
// moduleCount says.
bool ProfileHasNativeModules() {
    const EvalProfile& p = g_EvalProfiles[0];
    for (int i = 0; i < p.moduleCount && i < kMaxEvalModules; ++i)
        if (p.modules[i].kind == EVALMOD_DLL) return true;
    return false;
}

// An empty path, a file that cannot be opened and an empty file all give an empty vector, so the
// caller cannot tell them apart.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::vector<uint8_t> data;
    if (path.empty()) return data;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

} // namespace

// The client, master, output and settings are held by reference and must outlive this object.
CSolverNetwork::CSolverNetwork(CNetClient& client, CSearchMaster& master, SolverOutput& out,
                               const SolverSettings& settings, std::string evalPath)
    : client_(client), master_(master), out_(out), settings_(settings), evalPath_(std::move(evalPath)) {}

// The event thread uses this object's members, so it must be joined before they go.
CSolverNetwork::~CSolverNetwork() { Stop(); }

bool CSolverNetwork::MaySendEvalData(const SolverSettings& settings, uint32_t address, bool nativeModules) {
    if (nativeModules) return false;
    for (const SolverDestination& d : settings.destinations) {
        // inet_pton takes dotted IPv4 text only, so a destination given as a host name is skipped
        // and never matches.
        in_addr parsed{};
        if (inet_pton(AF_INET, d.address.c_str(), &parsed) != 1) continue;
        // Already in network byte order like the address argument, so the two compare without a
        // swap.
        const uint32_t a = parsed.s_addr;
        // A broadcast destination names no one in particular.
        if (a == 0xFFFFFFFFu || a == 0) continue;
        if (a == address) return true;
    }
    return false;
}

bool CSolverNetwork::Start() {
    thread_.Start("NetworkEvents", [this] { EventLoop(); });
    const std::u16string name = platform::Utf8ToUtf16(settings_.networkMyName);
    const std::u16string profile = platform::Utf8ToUtf16(settings_.networkMyProfile);
    client_.SetLocalSession(name.c_str(), profile.c_str(), u"", 0, 0);
    // Emptied first so that another Start does not list the destinations twice.
    group_.community.clear();
    group_.destinations.clear();
    for (const SolverDestination& d : settings_.destinations) {
        ConnectionDestination dest;
        dest.host = platform::Utf8ToUtf16(d.address);
        dest.port = static_cast<uint16_t>(d.port);
        group_.destinations.push_back(dest);
    }
    out_.Printf(settings_.outputTrace, "[Network Wait - %d Sec]\n", settings_.connectWaitSec);
    client_.SetActiveGroup(&group_);
    if (!client_.Start(static_cast<uint16_t>(settings_.networkMyPort), &events_, nullptr, settings_.sendTimeOutSec,
                       settings_.sendRetryNum)) {
        // No client, so no NCEV_STOPPED: end the event thread with one of our own.
        if (NetEvent* stop = AllocNetEvent()) {
            stop->code = NCEV_STOPPED;
            events_.Push(stop);
        }
        thread_.Join();
        return false;
    }
    // Set only once the client runs: after a failed Start the thread is already joined and Stop
    // has nothing to do.
    started_ = true;
    if (settings_.aliveCheckSec > 0) client_.StartAliveCheck(settings_.aliveCheckSec);
    // Blocks the caller while the event thread registers the workers that report in; a setting of
    // 3 sleeps 3000 ms.
    platform::SleepMs(static_cast<uint32_t>(settings_.connectWaitSec) * 1000u);
    return true;
}

// Must not be called on the event thread, and so not from the worker-lost action, because the
// thread would then join itself. Clearing started_ makes a second call, such as the destructor's,
// do nothing.
void CSolverNetwork::Stop() {
    if (!started_) return;
    started_ = false;
    client_.StopAliveCheck();
    client_.Stop();
    // The client's NCEV_STOPPED ends the event thread.
    thread_.Join();
}

std::string CSolverNetwork::EventLine(const NetEvent& event) {
    NetPeerInfo peer = event.peer;
    // For the five codes below, value is the byte count of data; a payload shorter than a
    // NetPeerInfo leaves the event's own peer in the line.
    if (event.data && event.value >= static_cast<int32_t>(sizeof(NetPeerInfo))) {
        switch (event.code) {
        case NCEV_CHECK_ERROR:
        case NCEV_SEND_RETRY:
        case NCEV_SEND_ERROR:
        case NCEV_DUP_PACKET:
        case NCEV_DUP_ACK: std::memcpy(&peer, event.data, sizeof peer); break;
        default: break;
        }
    }
    const std::string handle = ConsoleText(peer.handle, 32);
    const std::string address = AddressText(peer.address);
    const char* h = handle.c_str();
    const char* a = address.c_str();
    switch (event.code) {
    case NCEV_DISCONNECT: return Format("[Network Disconnect --> %s@%s]\n", h, a);
    case NCEV_CHECK_ERROR: return Format("[Network CheckError --> %s@%s]\n", h, a);
    case NCEV_SEND_RETRY: return Format("[Network Send Retry --> %s@%s]\n", h, a);
    case NCEV_SEND_ERROR: return Format("[Network Send Error --> %s@%s]\n", h, a);
    case NCEV_DUP_PACKET: return Format("[Network Dup Packet --> %s@%s]\n", h, a);
    case NCEV_DUP_ACK: return Format("[Network Dup Ack -----> %s@%s]\n", h, a);
    case NCEV_ILLEGAL_SEQUENCE:
        // Here value carries an IPv4 address instead of a size; the cast restores its unsigned
        // bits.
        return Format("[Network Illegal Sequence --> %s]\n", AddressText(static_cast<uint32_t>(event.value)).c_str());
    case NCEV_ILLEGAL_PACKET:
        return Format("[Network Illegal Packet --> %s]\n", AddressText(static_cast<uint32_t>(event.value)).c_str());
    default: return {};
    }
}

void CSolverNetwork::EventLoop() {
    const int mask = settings_.outputTrace;
    for (;;) {
        auto* event = static_cast<NetEvent*>(events_.Pop(CQue::kWaitForever));
        if (!event) continue;
        const std::string line = EventLine(*event);
        if (!line.empty()) out_.Write(mask, line);
        // A flag rather than a return inside the switch, so that the final event is freed too.
        bool end = false;
        switch (event->code) {
        case NCEV_STOPPED: end = true; break;
        case NCEV_PEER_JOINED:
            if (event->peer.kind == 2) client_.SendConnectAnswer(event->peer);
            break;
        case NCEV_DISCONNECT: {
            // The copy outlives the event freed below. Once MakeQueueMessage succeeds the block
            // goes with the message; if it fails, the block is freed here.
            auto* peer = static_cast<NetPeerInfo*>(std::malloc(sizeof(NetPeerInfo)));
            if (peer) {
                *peer = event->peer;
                if (NetEvent* remove = MakeQueueMessage(SMREQ_REMOVE_WORKER, peer, sizeof(NetPeerInfo)))
                    master_.PostMessage(remove);
                else
                    std::free(peer);
            }
            // The master takes the worker out before it reads anything posted later.
            if (workerLost_) workerLost_();
            break;
        }
        case WKMSG_WORKER_INFO: OnWorkerInfo(*event); break;
        default: break;
        }
        FreeNetEvent(event);
        if (end) return;
    }
}

// Decides on the update, prints the connect line, then registers the worker with the master. A
// report with a missing or short payload is dropped and adds no worker.
void CSolverNetwork::OnWorkerInfo(const NetEvent& event) {
    WorkerInfo info{};
    if (!event.data || event.value < static_cast<int32_t>(sizeof info)) return;
    std::memcpy(&info, event.data, sizeof info);
    const std::string handle = ConsoleText(event.peer.handle, 32);
    const std::string address = AddressText(event.peer.address);

    int32_t identity = 0;
    GetProfileEvalId(0, &identity);
    bool updated = false;
    if (settings_.workerUpdate == 1 && info.evalIdentity != identity &&
        MaySendEvalData(settings_, event.peer.address, ProfileHasNativeModules())) {
        const std::vector<uint8_t> data = ReadWholeFile(evalPath_);
        // Sent before the worker is posted to the master, and so ahead of any task the master
        // gives it because of this descriptor.
        client_.Send(0, event.peer, WKMSG_EVAL_DATA, static_cast<int32_t>(data.size()),
                     data.empty() ? nullptr : data.data(), true);
        updated = true;
    }
    out_.Printf(settings_.outputTrace,
                updated ? "[Network Connect ----> %s@%s / Thread:%d HT:%d with EvalData Update]\n"
                        : "[Network Connect ----> %s@%s / Thread:%d HT:%d]\n",
                handle.c_str(), address.c_str(), info.threadCount, info.hyperThreading);

    // calloc leaves any field not set below at zero. The block is handed over or freed by the same
    // rule as in EventLoop.
    auto* descriptor = static_cast<WorkerDescriptor*>(std::calloc(1, sizeof(WorkerDescriptor)));
    if (!descriptor) return;
    descriptor->peer = event.peer;
    descriptor->threadCount = info.threadCount;
    descriptor->hyperThreading = info.hyperThreading;
    descriptor->cacheMegabytes = info.cacheMegabytes;
    // The identity as the worker reported it, even when an update has just been sent.
    descriptor->evalIdentity = info.evalIdentity;
    descriptor->acceptsEvalData = info.acceptsEvalData;
    if (NetEvent* add = MakeQueueMessage(SMREQ_ADD_WORKER, descriptor, sizeof(WorkerDescriptor)))
        master_.PostMessage(add);
    else
        std::free(descriptor);
}
