// The game's connection under floods of forged connect requests on 127.0.0.0/8:
// requests whose challenge is echoed and whose answer is never acknowledged, from many loopback
// addresses at once. Prints the program's resident memory before, after each
// flood and after its peers expired, and whether (and how fast) a real program
// is admitted afterwards. One line per figure.
//
//   netflood_bench [--floods N] [--requests N] [--addresses N] [--faces DIR]
//
// --faces names the folder of the shipped pictures (NetFace1.dat); every peer
// shows that face until its own arrives, as in the program. Without it the
// bench looks in the source tree's data/Pictures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/document/BuiltInFaces.h"
#include "game/graphics/BmpUtil.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/base/Heap.h"
#include "platform/base/OwnerLoop.h"
#include "platform/net/UdpSocket.h"
#include "shared/distsearch/NetPacket.h"

namespace {

using Clock = std::chrono::steady_clock;

double Megabytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// 127.0.0.n as the transport stores addresses (first octet in the lowest byte).
uint32_t Loopback(int n) { return 127u | static_cast<uint32_t>(n) << 24; }

// A sender of connect requests from one loopback address that answers the
// challenge to the port it claims (its own) and acknowledges nothing else.
struct Forger {
    platform::UdpSocket socket;
    uint16_t port = 0;
    uint32_t sequence = 0;
    bool Open(uint32_t address) {
        if (!socket.Open() || !socket.Bind(address, 0)) return false;
        port = socket.LocalPort();
        return port != 0;
    }
    void SendConnect(uint16_t to, int32_t session) {
        uint8_t d[kNetHeaderSize + sizeof(NetConnectInfo)];
        NetConnectInfo info;
        std::memset(&info, 0, sizeof info);
        info.kind = NET_KIND_HUMAN;
        info.port = port;
        info.session = session;
        std::strncpy(info.handle, "flood", sizeof info.handle - 1);
        std::strncpy(info.community, "bench", sizeof info.community - 1);
        NetPacketHeader h;
        InitNetHeader(h, session, 0, 0, port, NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof info);
        h.sequence = sequence = NextNetSequence(sequence);
        std::memcpy(d, &h, sizeof h);
        std::memcpy(d + kNetHeaderSize, &info, sizeof info);
        StampNetChecksum(d, sizeof d);
        socket.SendTo(Loopback(1), to, d, sizeof d);
    }
    // Acknowledges the challenges that have arrived (acknowledged farewells);
    // everything else it reads is dropped.
    void AnswerChallenges() {
        uint8_t d[kNetMaxDatagram];
        uint32_t from = 0;
        uint16_t fromPort = 0;
        for (int n; (n = socket.ReceiveFrom(d, sizeof d, from, fromPort, 0)) >= 0;) {
            NetPacketHeader h;
            if (n != kNetHeaderSize) continue;
            std::memcpy(&h, d, sizeof h);
            if (h.type != (NCPKT_DISCONNECT | NCPKT_ACK_REQUESTED)) continue;
            NetPacketHeader ack;
            InitNetHeader(ack, h.destSession, h.sourceSession, 0, port, NCPKT_ACK, static_cast<int32_t>(h.sequence));
            uint8_t a[kNetHeaderSize];
            std::memcpy(a, &ack, sizeof ack);
            StampNetChecksum(a, sizeof a);
            socket.SendTo(from, h.port, a, sizeof a);
        }
    }
};

template <class Done>
bool RunUntil(platform::ManualLoop& loop, Done done, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        loop.RunUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.RunUntilIdle();
    return done();
}

ConnectionSettingsGroup Group() {
    ConnectionSettingsGroup g;
    g.community = u"bench";
    g.udpPort = 0;
    g.sendTimeout = 1;
    g.sendRetries = 5;
    return g;
}

} // namespace

int main(int argc, char** argv) {
    int floods = 2, requests = 5000, addresses = 32;
    std::string faces = KS_SOURCE_DIR "/data/Pictures";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--floods") floods = std::atoi(argv[i + 1]);
        if (a == "--requests") requests = std::atoi(argv[i + 1]);
        if (a == "--addresses") addresses = std::max(1, std::min(200, std::atoi(argv[i + 1])));
        if (a == "--faces") faces = argv[i + 1];
    }
    // The program's built-in faces, from the shipped picture files.
    const std::string netFace = faces + "/NetFace1.dat";
    SetFacePictureLoader([netFace](int, int32_t k, PlayerPicture& out) {
        if (k != 1) return false;
        CBitmap picture;
        const std::u16string path(netFace.begin(), netFace.end());
        if (!CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture)) return false;
        out.width = picture.Width();
        out.height = picture.Height();
        out.pixels.assign(picture.Data(), picture.Data() + static_cast<size_t>(out.width) * out.height);
        return true;
    });
    PlayerPicture probe;
    probe.kind = 1;
    if (!LoadBuiltInFace(kFaceRowNetwork, probe))
        std::fprintf(stderr, "no face picture at %s: peers get none\n", netFace.c_str());

    platform::ManualLoop loop;
    platform::SetOwnerLoop(&loop);
    int status = 0;
    {
        NetPlayConnection host(loop);
        NetIdentity id;
        id.handle = u"host";
        if (host.Connect(Group(), id) != NetPlayConnection::CONNECT_OK) {
            std::fprintf(stderr, "the connection does not start\n");
            return 1;
        }
        std::vector<std::unique_ptr<Forger>> forgers;
        for (int i = 0; i < addresses; ++i) {
            forgers.push_back(std::make_unique<Forger>());
            if (!forgers.back()->Open(Loopback(2 + i))) {
                std::fprintf(stderr, "cannot bind 127.0.0.%d\n", 2 + i);
                return 1;
            }
        }
        RunUntil(
            loop, [] { return false; }, 1);
        std::printf("resident before any flood: %.1f MB\n", Megabytes(platform::ResidentBytes()));

        int32_t session = 0;
        for (int round = 1; round <= floods; ++round) {
            const uint32_t joinedBefore = host.Counters()[0];
            const auto start = Clock::now();
            // In bursts the receive side keeps up with, the owner loop turning in between.
            for (int sent = 0; sent < requests;) {
                const int burst = std::min(100, requests - sent);
                for (int i = 0; i < burst; ++i, ++sent)
                    forgers[static_cast<size_t>(sent) % forgers.size()]->SendConnect(host.Port(), ++session);
                const uint32_t target = joinedBefore + static_cast<uint32_t>(sent);
                RunUntil(
                    loop,
                    [&] {
                        for (auto& f : forgers) f->AnswerChallenges();
                        return host.Counters()[0] >= target;
                    },
                    2);
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("flood %d: %u of %d requests admitted in %.2f s, %d peers held\n", round,
                        host.Counters()[0] - joinedBefore, requests, seconds, host.Client().GetPeerCount());
            std::printf("resident after flood %d: %.1f MB\n", round, Megabytes(platform::ResidentBytes()));
            const auto expiry = Clock::now();
            if (!RunUntil(
                    loop, [&] { return host.Client().GetPeerCount() == 0 && host.WaitingEvents() == 0; }, 60)) {
                std::fprintf(stderr, "flood %d: peers still held after a minute\n", round);
                status = 1;
            }
            std::printf("resident after the peers of flood %d expired (%.1f s): %.1f MB\n", round,
                        std::chrono::duration<double>(Clock::now() - expiry).count(),
                        Megabytes(platform::ResidentBytes()));
        }

        // A real program asks to join after the floods.
        NetPlayConnection real(loop);
        ConnectionSettingsGroup g = Group();
        g.destinations.push_back({u"127.0.0.1", host.Port(), u"", u""});
        id.handle = u"real";
        const auto start = Clock::now();
        real.Connect(g, id);
        const bool admitted = RunUntil(
            loop, [&] { return real.Peers().size() == 1 && host.Peers().size() == 1; }, 60);
        std::printf("real program admitted after the floods: %s in %.3f s\n", admitted ? "yes" : "no",
                    std::chrono::duration<double>(Clock::now() - start).count());
        if (!admitted) status = 1;
        std::printf("resident at the end: %.1f MB\n", Megabytes(platform::ResidentBytes()));
        real.Disconnect();
        host.Disconnect();
        loop.RunUntilIdle();
    }
    platform::SetOwnerLoop(nullptr);
    SetFacePictureLoader({});
    return status;
}
