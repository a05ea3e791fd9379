// One program of network play in a process of its own, for the tests that run
// programs side by side: the game's connection and a game driver on stand-in
// windows, driven line by line over standard input. Each command is answered
// with one line on standard output once what it waits for has happened, or
// with "timeout" when it did not within the bound (which only keeps a broken
// build from hanging the test).
//
//   listen                 connect with no destination; answers "port N"
//   join PORT [OWN]        connect asking 127.0.0.1:PORT (from the port OWN when given); answers "port N"
//   peers N                N peers are connected
//   request                a new game asked of the first peer, this side black
//   playing                a game runs
//   move                   this side plays its first legal square when its turn comes
//   moves N                N moves have been played
//   chat TEXT / heard TEXT a chat line sent / a peer's line with that text arrived
//   comment TEXT / shown TEXT  a comment sent / a balloon with that text shown
//   resign                 this side resigns
//   ended                  the game has ended; answers "result TEXT"
//   forged N               N datagrams claiming a peer from another port were dropped
//   bad N                  N malformed datagrams were dropped
//   status                 "state S play P moves M peers N chats C comments K forged F bad B
//                          serial X legal Q"
//                          (Q: the first legal square of the side to move, -1 for none)
//   quit                   disconnects and ends; answers "bye"
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "game/gameplay/GameDriver.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/base/CodePage.h"
#include "platform/base/OwnerLoop.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/EngineStartupOnce.h"

namespace {

using namespace gameplay;

// Answers every request at once without candidates.
struct InstantEngine final : IEngineService {
    void SetMailbox(std::shared_ptr<ResultMailbox> m) override { mailbox = std::move(m); }
    void Post(const EngineRequest& r) override {
        SearchResult res{};
        res.kind = r.kind;
        res.tag = r.id;
        res.code = 60;
        res.depthDone = 60;
        if (mailbox) mailbox->Put(res);
    }
    void AbortAll() override {}
    void HurrySearches() override {}
    std::shared_ptr<ResultMailbox> mailbox;
};

struct Program final : INetGamePrompts {
    Program(platform::IOwnerLoop& loop, const OptionRecord& options, const std::u16string& name) : connection(loop) {
        human.handle = name;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human});
        driver->SelectPlayers(0, 0);
        driver->Net().Attach(&connection, this);
        driver->Net().SetLocalPlayer(&human);
        connection.SetTickMs(10);
        connection.SetGame(&driver->Net());
    }
    ~Program() {
        connection.SetGame(nullptr);
        connection.Disconnect();
    }
    bool AnswerGameRequest(const NetGameRequest&, const NetPeerInfo&, std::u16string&) override { return true; }
    // No rematch.
    bool AnswerQuestion(std::u16string_view, std::u16string_view, std::u16string_view, std::u16string&) override {
        return false;
    }

    test::FakeBoard board;
    test::FakePanel panel;
    test::FakeFrame frame;
    InstantEngine engine;
    CPlayerHuman human;
    NetPlayConnection connection;
    std::unique_ptr<GameDriver> driver;
};

ConnectionSettingsGroup Group(uint16_t destination, uint16_t own) {
    ConnectionSettingsGroup g;
    g.name = u"endpoint";
    g.community = u"netplay-endpoint";
    g.udpPort = own;
    g.sendTimeout = 1;
    g.sendRetries = 5;
    if (destination != 0) g.destinations.push_back({u"127.0.0.1", destination, u"", u""});
    return g;
}

std::u16string Wide(const std::string& s) { return platform::Utf8ToUtf16(s); }

// A command under way: done() is asked after every turn of the loop and
// returns the answer once there is one.
using Pending = std::function<bool(std::string& answer)>;

} // namespace

int main(int argc, char** argv) {
    const std::u16string handle = Wide(argc > 1 ? argv[1] : "endpoint");
    struct Tag {};
    testsupport::StartEngineOnce<Tag>(0);
    platform::ManualLoop loop;
    platform::SetOwnerLoop(&loop);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.visualSwitches[9] = 0;
    options.showCandidates = 0;
    options.autoSingleMove = 0;
    auto program = std::make_unique<Program>(loop, options, handle);
    Program& p = *program;
    NetPlayConnection& c = p.connection;
    GameDriver& d = *p.driver;
    NetIdentity identity;
    identity.handle = handle;

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string input;
    std::deque<std::string> lines;
    Pending pending;
    auto deadline = std::chrono::steady_clock::now();
    bool open = true;
    bool quit = false;
    const auto reply = [](const std::string& s) { std::printf("%s\n", s.c_str()); };
    const auto heard = [&](const std::u16string& text, bool own) {
        return std::any_of(c.ChatHistory().begin(), c.ChatHistory().end(),
                           [&](const NetChatLine& l) { return l.own == own && l.text == text; });
    };

    while (!quit) {
        loop.RunUntilIdle();
        if (pending) {
            std::string answer;
            if (pending(answer)) {
                reply(answer);
                pending = nullptr;
            } else if (std::chrono::steady_clock::now() > deadline) {
                reply("timeout");
                pending = nullptr;
            }
        }
        if (!pending && !lines.empty()) {
            const std::string line = lines.front();
            lines.pop_front();
            const size_t space = line.find(' ');
            const std::string cmd = line.substr(0, space);
            const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
            const auto wait = [&](std::function<bool()> done) {
                pending = [done](std::string& answer) {
                    if (!done()) return false;
                    answer = "ok";
                    return true;
                };
            };
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            if (cmd == "listen" || cmd == "join") {
                const size_t second = arg.find(' ');
                const uint16_t destination = cmd == "join" ? static_cast<uint16_t>(std::stoi(arg)) : 0;
                const uint16_t own = cmd == "join" && second != std::string::npos
                                         ? static_cast<uint16_t>(std::stoi(arg.substr(second)))
                                         : 0;
                const int r = c.Connect(Group(destination, own), identity);
                reply(r == NetPlayConnection::CONNECT_OK ? "port " + std::to_string(c.Port()) : "failed");
            } else if (cmd == "peers") {
                const size_t n = static_cast<size_t>(std::stoi(arg));
                wait([&c, n] { return c.Peers().size() == n; });
            } else if (cmd == "request") {
                const std::vector<NetPeerInfo> peers = c.Peers();
                if (peers.empty() || !d.Net().RequestGame(peers[0], false, true, 0, u"", 0, true))
                    reply("failed");
                else
                    wait([&d] { return d.Net().State() == NETPLAY_PLAYING; });
            } else if (cmd == "playing") {
                wait([&d] { return d.Net().State() == NETPLAY_PLAYING; });
            } else if (cmd == "move") {
                int played = -1;
                pending = [&d, played](std::string& answer) mutable {
                    if (played < 0) {
                        if (d.GetPlayState() != PLAY_HUMAN) return false;
                        const int side = d.Game().GetSideToMove();
                        played = d.MovesPlayed();
                        for (int sq = 0; sq < 64; ++sq)
                            if (d.Game().board.IsLegalMove(sq, side)) {
                                d.OnBoardClick(sq);
                                break;
                            }
                    }
                    if (d.MovesPlayed() <= played) return false;
                    answer = "ok " + std::to_string(d.MovesPlayed());
                    return true;
                };
            } else if (cmd == "moves") {
                const int n = std::stoi(arg);
                wait([&d, n] { return d.MovesPlayed() >= n; });
            } else if (cmd == "chat") {
                c.SendChat(Wide(arg));
                reply("ok");
            } else if (cmd == "heard") {
                const std::u16string text = Wide(arg);
                wait([heard, text] { return heard(text, false); });
            } else if (cmd == "comment") {
                reply(d.Net().SendComment(Wide(arg)) ? "ok" : "failed");
            } else if (cmd == "shown") {
                const std::u16string text = Wide(arg);
                wait([&p, text] {
                    return std::any_of(p.board.comments.begin(), p.board.comments.end(),
                                       [&](const auto& k) { return k.second == text; });
                });
            } else if (cmd == "resign") {
                d.Resign();
                reply("ok");
            } else if (cmd == "ended") {
                pending = [&d](std::string& answer) {
                    if (d.LastResultText().empty()) return false;
                    answer = "result " + platform::Utf16ToUtf8(d.LastResultText());
                    return true;
                };
            } else if (cmd == "forged") {
                const uint64_t n = std::stoull(arg);
                wait([&c, n] { return c.Client().GetCounters().forgedDatagrams >= n; });
            } else if (cmd == "bad") {
                const uint64_t n = std::stoull(arg);
                wait([&c, n] { return c.Client().GetCounters().badDatagrams >= n; });
            } else if (cmd == "status") {
                int legal = -1;
                for (int sq = 0; sq < 64 && legal < 0; ++sq)
                    if (d.Game().GetSideToMove() != 0 && d.Game().board.IsLegalMove(sq, d.Game().GetSideToMove()))
                        legal = sq;
                reply("state " + std::to_string(d.Net().State()) + " play " + std::to_string(d.GetPlayState()) +
                      " moves " + std::to_string(d.MovesPlayed()) + " peers " + std::to_string(c.Peers().size()) +
                      " chats " + std::to_string(c.ChatHistory().size()) + " comments " +
                      std::to_string(p.board.comments.size()) + " forged " +
                      std::to_string(c.Client().GetCounters().forgedDatagrams) + " bad " +
                      std::to_string(c.Client().GetCounters().badDatagrams) + " serial " +
                      std::to_string(d.Net().Serial()) + " legal " + std::to_string(legal));
            } else if (cmd == "quit") {
                quit = true;
            } else {
                reply("unknown " + cmd);
            }
            continue;
        }
        if (!open) {
            if (!pending && lines.empty()) break;
            continue;
        }
        // Waits for the next command only while nothing is under way; a command
        // under way is asked again after a short wait for input.
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, pending ? 2 : 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            open = false; // the test has gone: finish what is under way, then end
            continue;
        }
        input.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
            lines.push_back(input.substr(0, end));
    }
    program.reset();
    loop.RunUntilIdle();
    platform::SetOwnerLoop(nullptr);
    std::printf("bye\n");
    return 0;
}
