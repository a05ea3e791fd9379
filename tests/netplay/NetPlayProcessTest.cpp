// Two programs of network play in processes of their own on 127.0.0.1 (the
// netplay_endpoint program), and this process as a third party on the same
// machine that writes datagrams claiming to be one of them from a socket of its
// own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/document/NetPlayPayload.h"
#include "game/gameplay/NetGame.h"
#include "tests/distsearch/NetTestSupport.h"
#include "tests/support/ChildEnd.h"

namespace {

// A program started from the endpoint binary, asked line by line.
class Endpoint {
public:
    explicit Endpoint(const char* handle) {
        ::signal(SIGPIPE, SIG_IGN); // a program that ended shows as a failed answer
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::execl(NETPLAY_ENDPOINT_BINARY, NETPLAY_ENDPOINT_BINARY, handle, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Endpoint() {
        if (pid_ <= 0) return;
        Ask("quit");
        ::close(to_);
        ::close(from_);
        if (!WaitForChildEnd(pid_, std::chrono::seconds(30))) ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    bool Started() const { return pid_ > 0; }

    // Ends the program at once, as a crash or a killed process does: it says
    // nothing to its peers.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(to_);
        ::close(from_);
        pid_ = -1;
    }

    // The program's one-line answer; empty when it ended or said nothing for a
    // minute (the program itself answers "timeout" after half of that).
    std::string Ask(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
        std::string answer;
        for (;;) {
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, 60'000) <= 0) return {};
            char c;
            if (::read(from_, &c, 1) != 1) return {};
            if (c == '\n') return answer;
            answer += c;
        }
    }

    // The status line as its fields.
    std::map<std::string, long> Status() {
        std::map<std::string, long> fields;
        std::istringstream words(Ask("status"));
        std::string key;
        long value;
        while (words >> key >> value) fields[key] = value;
        return fields;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

uint16_t PortOf(const std::string& answer) {
    return answer.rfind("port ", 0) == 0 ? static_cast<uint16_t>(std::stoi(answer.substr(5))) : 0;
}

std::vector<uint8_t> Bytes(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + length);
}

TEST(NetPlayProcessTest, TwoProgramsPlayOnWhileAThirdProcessSpeaksInTheirNamesAndIsCounted) {
    Endpoint bob("bob"), alice("alice");
    ASSERT_TRUE(bob.Started() && alice.Started());
    const uint16_t bobPort = PortOf(bob.Ask("listen"));
    ASSERT_NE(0, bobPort);
    const uint16_t alicePort = PortOf(alice.Ask("join " + std::to_string(bobPort)));
    ASSERT_NE(0, alicePort);
    ASSERT_EQ("ok", alice.Ask("peers 1"));
    ASSERT_EQ("ok", bob.Ask("peers 1"));

    // Chat, a game with alice as black, two moves and a comment.
    ASSERT_EQ("ok", alice.Ask("chat hello bob"));
    ASSERT_EQ("ok", bob.Ask("heard hello bob"));
    ASSERT_EQ("ok", alice.Ask("request"));
    ASSERT_EQ("ok", bob.Ask("playing"));
    ASSERT_EQ("ok 1", alice.Ask("move"));
    ASSERT_EQ("ok", bob.Ask("moves 1"));
    ASSERT_EQ("ok 2", bob.Ask("move"));
    ASSERT_EQ("ok", alice.Ask("moves 2"));
    ASSERT_EQ("ok", alice.Ask("comment good luck"));
    ASSERT_EQ("ok", bob.Ask("shown good luck"));

    // Alice is to move. This process writes, from its own socket, what each
    // program would take from the other: every datagram is dropped and counted.
    struct Side {
        const char* name;
        Endpoint& target;
        uint16_t targetPort;
        uint16_t claimedPort; // the receive port of the program it claims to be
        int32_t commentCode;  // the claimed program's colour
    };
    Side sides[] = {
        {"to bob as alice", bob, bobPort, alicePort, NPM_COMMENT_BLACK},
        {"to alice as bob", alice, alicePort, bobPort, NPM_COMMENT_WHITE},
    };
    nettest::RawPeer forger;
    uint32_t message = 100;
    for (Side& side : sides) {
        SCOPED_TRACE(side.name);
        const std::map<std::string, long> before = side.target.Status();
        ASSERT_EQ(gameplay::NETPLAY_PLAYING, before.at("state"));
        ASSERT_GE(before.at("legal"), 0);
        const uint16_t serial = static_cast<uint16_t>(before.at("serial"));
        const int square = static_cast<int>(before.at("legal"));
        const uint16_t squareArgument = static_cast<uint16_t>((square / 8) << 3 | (square % 8));
        const char chat[] = "forged line";
        NetComment comment;
        std::memset(&comment, 0, sizeof comment);
        comment.serial = serial;
        std::strncpy(comment.text, "forged comment", sizeof comment.text - 1);
        struct Forgery {
            const char* name;
            uint16_t type;
            int32_t field;
            std::vector<uint8_t> payload;
        } forgeries[] = {
            {"resign", static_cast<uint16_t>(NPM_RESIGN | NCPKT_ACK_REQUESTED), NetMessageValue(serial, 0), {}},
            {"chat", static_cast<uint16_t>(NPM_CHAT | NCPKT_HAS_DATA), sizeof chat, Bytes(chat, sizeof chat)},
            {"comment", static_cast<uint16_t>(side.commentCode | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED), sizeof comment,
             Bytes(&comment, sizeof comment)},
            {"move",
             static_cast<uint16_t>(NPM_MOVE | NCPKT_ACK_REQUESTED),
             NetMessageValue(serial, squareArgument),
             {}},
            {"disconnect", NCPKT_DISCONNECT, 0, {}},
        };
        forger.port = side.claimedPort;
        long forged = before.at("forged");
        long bad = before.at("bad");
        const uint8_t junk[8] = {};
        for (const Forgery& f : forgeries) {
            forger.SendTo(side.targetPort, forger.Make(f.type, f.field, f.payload, message++));
            // A datagram too short to read follows: the program takes one
            // sender's datagrams in order, so once it is counted the forgery
            // before it has been handled.
            forger.socket.SendTo(nettest::Loopback(), side.targetPort, junk, sizeof junk);
            ASSERT_EQ("ok", side.target.Ask("bad " + std::to_string(++bad))) << f.name;
            EXPECT_EQ(++forged, side.target.Status().at("forged")) << f.name;
        }
        const std::map<std::string, long> after = side.target.Status();
        EXPECT_EQ(forged, after.at("forged"));
        for (const char* field : {"state", "play", "moves", "peers", "chats", "comments"})
            EXPECT_EQ(before.at(field), after.at(field)) << field;
    }
    // Nothing was answered or acknowledged to the forger.
    EXPECT_TRUE(forger.Receive(0).empty());

    // The game goes on between the two, and bob resigns on his turn.
    ASSERT_EQ("ok 3", alice.Ask("move"));
    ASSERT_EQ("ok", bob.Ask("moves 3"));
    ASSERT_EQ("ok", bob.Ask("chat still here"));
    ASSERT_EQ("ok", alice.Ask("heard still here"));
    ASSERT_EQ("ok", bob.Ask("resign"));
    const std::string result = "result 後手「降参」により、先手の勝ちです。";
    EXPECT_EQ(result, alice.Ask("ended"));
    EXPECT_EQ(result, bob.Ask("ended"));
    EXPECT_EQ(3, alice.Status().at("moves"));
}

TEST(NetPlayProcessTest, ConnectsInAPlayersNameFromAnotherPortLeaveTheGameGoingOn) {
    Endpoint bob("bob"), alice("alice");
    ASSERT_TRUE(bob.Started() && alice.Started());
    const uint16_t bobPort = PortOf(bob.Ask("listen"));
    ASSERT_NE(0, bobPort);
    const uint16_t alicePort = PortOf(alice.Ask("join " + std::to_string(bobPort)));
    ASSERT_NE(0, alicePort);
    ASSERT_EQ("ok", alice.Ask("peers 1"));
    ASSERT_EQ("ok", bob.Ask("peers 1"));
    ASSERT_EQ("ok", bob.Ask("request"));
    ASSERT_EQ("ok", alice.Ask("playing"));
    ASSERT_EQ("ok 1", bob.Ask("move"));
    ASSERT_EQ("ok", alice.Ask("moves 1"));

    // Ten connects from another port of 127.0.0.1 to alice, each with bob's
    // handle and bob's port as its own. Alice asks bob's port whether it made
    // them; bob answers from his own socket, so each is dropped and counted.
    nettest::RawPeer forger;
    forger.port = bobPort;
    long forged = alice.Status().at("forged");
    for (int32_t session = 0; session < 10; ++session) {
        SCOPED_TRACE(session);
        forger.SendTo(alicePort, forger.Make(NCPKT_CONNECT | NCPKT_HAS_DATA, sizeof(NetConnectInfo),
                                             nettest::RawPeer::ConnectRecord("bob", NET_KIND_HUMAN, "netplay-endpoint",
                                                                             0, session, bobPort),
                                             static_cast<uint32_t>(session), session));
        ASSERT_EQ("ok", alice.Ask("forged " + std::to_string(++forged)));
    }
    EXPECT_EQ(1, alice.Status().at("peers"));
    EXPECT_EQ(1, bob.Status().at("peers"));
    EXPECT_TRUE(forger.Receive(0).empty());

    // The game goes on between the two, and alice resigns on her turn.
    ASSERT_EQ("ok 2", alice.Ask("move"));
    ASSERT_EQ("ok", bob.Ask("moves 2"));
    ASSERT_EQ("ok 3", bob.Ask("move"));
    ASSERT_EQ("ok", alice.Ask("moves 3"));
    ASSERT_EQ("ok", alice.Ask("chat still here"));
    ASSERT_EQ("ok", bob.Ask("heard still here"));
    ASSERT_EQ("ok", alice.Ask("resign"));
    const std::string result = "result 後手「降参」により、先手の勝ちです。";
    EXPECT_EQ(result, alice.Ask("ended"));
    EXPECT_EQ(result, bob.Ask("ended"));
    EXPECT_EQ(1, alice.Status().at("peers"));
    EXPECT_EQ(1, bob.Status().at("peers"));
}

TEST(NetPlayProcessTest, AProgramKilledAndStartedAgainOnItsPortIsAdmittedWithoutAStateCheck) {
    Endpoint bob("bob");
    auto alice = std::make_unique<Endpoint>("alice");
    ASSERT_TRUE(bob.Started() && alice->Started());
    const uint16_t bobPort = PortOf(bob.Ask("listen"));
    ASSERT_NE(0, bobPort);
    const uint16_t alicePort = PortOf(alice->Ask("join " + std::to_string(bobPort)));
    ASSERT_NE(0, alicePort);
    ASSERT_EQ("ok", alice->Ask("peers 1"));
    ASSERT_EQ("ok", bob.Ask("peers 1"));
    ASSERT_EQ("ok", alice->Ask("chat before"));
    ASSERT_EQ("ok", bob.Ask("heard before"));

    // Alice's program dies; bob still lists her. Started again under the same
    // name on the same port, she joins with her one connect request and both
    // sides talk again.
    alice->Kill();
    alice = std::make_unique<Endpoint>("alice");
    ASSERT_TRUE(alice->Started());
    ASSERT_EQ("port " + std::to_string(alicePort),
              alice->Ask("join " + std::to_string(bobPort) + " " + std::to_string(alicePort)));
    ASSERT_EQ("ok", alice->Ask("peers 1"));
    ASSERT_EQ("ok", alice->Ask("chat after"));
    ASSERT_EQ("ok", bob.Ask("heard after"));
    ASSERT_EQ("ok", bob.Ask("chat welcome back"));
    ASSERT_EQ("ok", alice->Ask("heard welcome back"));
    EXPECT_EQ(1, bob.Status().at("peers"));
}

} // namespace
