// Network play between two connections on 127.0.0.1: the round trip of a move
// (one side plays, the other answers at once), and the chat lines per second one
// side takes while a game runs. One line per figure.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "game/gameplay/GameDriver.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/base/OwnerLoop.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace gameplay;

struct Board final : IBoardDisplay {
    void SetMoveStatus(int, int, int, int) override {}
    void ShowPosition(const BoardCells&, int, bool) override {}
    bool AnimationStep() override { return false; }
    void SetInputEnabled(bool) override {}
    void ShowSquareMark(int) override {}
    void HideSquareMark() override {}
    void ShowHintMarks(const MoveAnalysis*, int) override {}
    void ShowMessage(std::u16string_view, int) override {}
    void SetPlayers(const CPlayer*, const CPlayer*) override {}
    bool ShowComment(int, std::u16string_view, int, int) override { return false; }
};
struct Panel final : IInfoPanel {
    void BeginMove(int, int) override {}
    void ShowMove(int, int) override {}
    void SetCandidates(const MoveAnalysis&) override {}
    void SetClocks(int, int) override {}
    void SetThinking(bool) override {}
    void SetPlayMark(int) override {}
};
struct Frame final : IGameFrame {
    void SetStatusText(std::u16string_view) override {}
    BoxAnswer AskYesNo(std::u16string_view, std::u16string_view, gameplay::BoxStyle) override { return BoxAnswer::No; }
    void ShowWarning(std::u16string_view, std::u16string_view) override {}
    void ShowInformation(std::u16string_view, std::u16string_view) override {}
    bool ConfirmInformation(std::u16string_view, std::u16string_view) override { return false; }
    int ChooseDataSlot(std::u16string_view, std::u16string_view, std::u16string_view) override { return -1; }
    bool AskEditPassword(std::u16string&) override { return false; }
    void SetBusy(bool) override {}
    void SetCursorMode(bool, bool) override {}
    EventSoundWait RaiseEvent(GameEvent, int, std::function<void()>) override { return {}; }
};
// Answers every request at once without candidates.
struct Engine final : IEngineService {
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

struct Program final : INetGamePrompts, INetPlayListener {
    Program(platform::IOwnerLoop& loop, const OptionRecord& options, const char16_t* name) : connection(loop) {
        human.handle = name;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human});
        driver->Net().Attach(&connection, this);
        driver->Net().SetLocalPlayer(&human);
        connection.SetGame(&driver->Net());
        connection.SetListener(this);
    }
    ~Program() {
        connection.SetGame(nullptr);
        connection.Disconnect();
    }
    bool AnswerGameRequest(const NetGameRequest&, const NetPeerInfo&, std::u16string&) override { return true; }
    bool AnswerQuestion(std::u16string_view, std::u16string_view, std::u16string_view, std::u16string&) override {
        return false;
    }
    void OnChat(const NetChatLine&) override { ++chats; }
    Board board;
    Panel panel;
    Frame frame;
    Engine engine;
    CPlayerHuman human;
    NetPlayConnection connection;
    std::unique_ptr<GameDriver> driver;
    long chats = 0;
};

template <class Done>
bool RunUntil(platform::ManualLoop& loop, Done done, int seconds = 10) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
        loop.RunUntilIdle();
        if (done()) return true;
        std::this_thread::yield();
    }
    return done();
}

int FirstLegal(const GameDriver& d) {
    const int side = d.Game().GetSideToMove();
    for (int sq = 0; sq < 64; ++sq)
        if (d.Game().board.IsLegalMove(sq, side)) return sq;
    return -1;
}

} // namespace

int main() {
    CReversiBoard::InitTables();
    platform::ManualLoop loop;
    platform::SetOwnerLoop(&loop);
    OptionRecord options{};
    DefaultOptionRecord(options, u"", u"");
    options.visualSwitches[9] = 0;
    options.showCandidates = 0;
    options.autoSingleMove = 0;
    {
        Program a(loop, options, u"alice"), b(loop, options, u"bob");
        ConnectionSettingsGroup g;
        g.community = u"bench";
        g.udpPort = 0;
        g.sendTimeout = 1;
        g.sendRetries = 5;
        NetIdentity id;
        id.handle = u"bob";
        b.connection.Connect(g, id);
        g.destinations.push_back({u"127.0.0.1", b.connection.Port(), u"", u""});
        id.handle = u"alice";
        a.connection.Connect(g, id);
        if (!RunUntil(loop, [&] { return a.connection.Peers().size() == 1; })) {
            std::fprintf(stderr, "no connection\n");
            return 1;
        }
        a.driver->Net().RequestGame(a.connection.Peers()[0], false, true, 0, u"", 0, true);
        RunUntil(loop, [&] { return b.driver->Net().State() == NETPLAY_PLAYING; });

        // Round trips: alice plays, bob answers as soon as the move has arrived.
        int rounds = 0;
        double total = 0;
        while (a.driver->Game().GetSideToMove() != 0 && rounds < 25) {
            if (!RunUntil(loop, [&] { return a.driver->GetPlayState() == PLAY_HUMAN; })) break;
            const int moves = a.driver->MovesPlayed();
            const auto start = Clock::now();
            a.driver->OnBoardClick(FirstLegal(*a.driver));
            if (!RunUntil(loop, [&] { return b.driver->GetPlayState() == PLAY_HUMAN; })) break;
            if (b.driver->Game().GetSideToMove() == 0) break;
            b.driver->OnBoardClick(FirstLegal(*b.driver));
            if (!RunUntil(loop, [&] { return a.driver->MovesPlayed() >= moves + 2; })) break;
            total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ++rounds;
        }
        if (rounds > 0)
            std::printf("move round trip (play and answer): %.3f ms over %d rounds\n", total / rounds, rounds);

        // Chat taken by bob while the game runs.
        const int lines = 2000;
        const long before = b.chats;
        const auto start = Clock::now();
        for (int i = 0; i < lines; ++i) a.connection.SendChat(u"bench line");
        RunUntil(
            loop, [&] { return b.chats - before >= lines; }, 20);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("chat lines taken during a game: %ld of %d, %.0f per second\n", b.chats - before, lines,
                    static_cast<double>(b.chats - before) / seconds);
    }
    platform::SetOwnerLoop(nullptr);
    return 0;
}
