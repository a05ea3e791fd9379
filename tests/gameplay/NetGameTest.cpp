// Network games between drivers on one manual loop: the messages travel through an
// in-memory link that delivers them as the transport does, in order and as copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/gameplay/GameDriver.h"
#include "platform/base/OwnerLoop.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/BoardSquares.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {
namespace {

// Answers every request at once without candidates, so turns follow each other
// without a search.
struct InstantEngine final : IEngineService {
    void SetMailbox(std::shared_ptr<ResultMailbox> m) override { mailbox = std::move(m); }
    void Post(const EngineRequest& r) override {
        SearchResult res{};
        res.kind = r.kind == SEARCH_PLAY_MOVE ? SEARCH_BEST_MOVE : r.kind;
        res.tag = r.id;
        if (res.kind == SEARCH_BEST_MOVE) {
            // The computer's move: the first legal square.
            CReversiBoard board;
            board.SetCells(r.cells);
            board.SetSideToMove(r.side);
            for (int sq = 0; sq < 64 && res.count == 0; ++sq)
                if (board.IsLegalMove(sq, r.side)) {
                    res.squares[0] = static_cast<uint8_t>(sq);
                    res.count = 1;
                }
        }
        // Deep enough that no hint search goes on deepening.
        res.code = 60;
        res.depthDone = 60;
        if (mailbox) mailbox->Put(res);
    }
    void AbortAll() override {}
    void HurrySearches() override {}
    // With answerNow, a question asked at once is answered with every legal move,
    // valued 100 + its square, so a record shows which position it was made for.
    bool SearchNow(const EngineRequest& r, SearchResult& out) override {
        return answerNow && StubEngine::AnswerLegalMoves(r, out);
    }
    std::shared_ptr<ResultMailbox> mailbox;
    bool answerNow = false;
};

struct Node;

// Delivers what a node sends to the node at the destination's port, posted on the loop.
struct Network {
    std::vector<Node*> nodes;
    platform::IOwnerLoop* loop = nullptr;
    void Deliver(const NetPeerInfo& from, const NetPeerInfo& to, int32_t code, int32_t value, const void* data,
                 int32_t length);
    void AnnounceStatus(const NetPeerInfo& from);
};

NetPeerInfo PeerOf(uint16_t port, const char16_t* handle) {
    NetPeerInfo p;
    std::memset(&p, 0, sizeof p);
    p.address = 0x0100007F;
    p.port = port;
    std::u16string h(handle);
    std::memcpy(p.handle, h.data(), h.size() * sizeof(char16_t));
    return p;
}

struct Node final : INetGameLink, INetGamePrompts {
    Node(Network& net, uint16_t port, const char16_t* name, const OptionRecord& options)
        : network(net), self(PeerOf(port, name)) {
        human.handle = name;
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        driver->SetPlayers({&human});
        driver->SelectPlayers(0, 0);
        driver->Net().Attach(this, this);
        driver->Net().SetLocalPlayer(&human);
        net.nodes.push_back(this);
    }
    bool Send(const NetPeerInfo& to, int32_t code, int32_t value, const void* data, int32_t length) override {
        sent.push_back(code);
        sentValues.push_back(value);
        sentTo.push_back(to.port);
        if (!connected) return true;
        network.Deliver(Announced(), to, code, value, data, length);
        return true;
    }
    // As the transport does, the new flags reach every peer before what is sent next.
    void ChangeSessionFlags(uint32_t set, uint32_t clear) override {
        flags = (flags | set) & ~clear;
        if (connected) network.AnnounceStatus(Announced());
    }
    // This node as its peers know it: with the session flags it announced.
    NetPeerInfo Announced() const {
        NetPeerInfo p = self;
        p.flags = static_cast<uint16_t>(flags);
        return p;
    }
    bool AnswerGameRequest(const NetGameRequest& r, const NetPeerInfo&, std::u16string& comment) override {
        requests.push_back(r);
        if (whileAskedGame) whileAskedGame();
        comment = answerComment;
        return acceptGames;
    }
    // What arrives waits in the inbox and is handled one message per turn of the
    // loop, as the connection does: while a handler runs (a question of the user
    // open) the next one waits, and the game may only look at what waits.
    struct Arrived {
        NetPeerInfo from;
        int32_t code;
        int32_t value;
        std::vector<uint8_t> data;
    };
    void Receive(Arrived m) {
        inbox.push_back(std::move(m));
        network.loop->Dispatch([this] { HandleNext(); });
    }
    void HandleNext() {
        if (handling) {
            Net().CheckHeldEvents();
            return;
        }
        // While the game holds the network's events they wait, as the connection keeps them.
        if (paused || inbox.empty() || Net().HoldsEvents()) return;
        const Arrived m = std::move(inbox.front());
        inbox.pop_front();
        handling = true;
        Net().OnMessage(m.from, m.code, m.value, m.data.empty() ? nullptr : m.data.data(),
                        static_cast<int32_t>(m.data.size()));
        handling = false;
        if (!inbox.empty()) network.loop->Dispatch([this] { HandleNext(); });
    }
    void LetIn() {
        paused = false;
        network.loop->Dispatch([this] { HandleNext(); });
    }
    bool RequestWithdrawn(const NetPeerInfo& from, uint16_t serial) override {
        return std::any_of(inbox.begin(), inbox.end(), [&](const Arrived& m) {
            return m.code == NPM_ABORT && m.data.empty() && NetGame::SamePeer(m.from, from) &&
                   NetMessageSerial(m.value) == serial;
        });
    }
    bool TakeGameRequest(const NetPeerInfo& except, NetPeerInfo& from, std::vector<uint8_t>& data) override {
        const auto it = std::find_if(inbox.begin(), inbox.end(), [&](const Arrived& m) {
            return m.code == NPM_GAME_REQUEST && !NetGame::SamePeer(m.from, except);
        });
        if (it == inbox.end()) return false;
        from = it->from;
        data = it->data;
        inbox.erase(it);
        return true;
    }
    bool AnswerQuestion(std::u16string_view question, std::u16string_view, std::u16string_view,
                        std::u16string& comment) override {
        questions.emplace_back(question);
        heldAtQuestion.push_back(driver->Net().HoldsEvents());
        comment = questionComment;
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void ResumeEvents() override {
        ++resumes;
        network.loop->Dispatch([this] { HandleNext(); });
    }
    // The events delivered to this node and not yet handled, as the transport's queue holds them.
    int WaitingEvents() const override { return waiting + static_cast<int>(inbox.size()); }
    NetGame& Net() { return driver->Net(); }
    BoardCells Cells() const {
        BoardCells c;
        driver->Game().GetCells(c);
        return c;
    }
    bool HasMessage(std::u16string_view text) const {
        for (const auto& m : board.messages)
            if (m == text) return true;
        return false;
    }

    Network& network;
    NetPeerInfo self;
    bool connected = true;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    InstantEngine engine;
    CPlayerHuman human;
    std::unique_ptr<GameDriver> driver;
    uint32_t flags = NETFLAG_ACCEPT_GAMES | NETFLAG_ALLOW_WATCH;
    bool acceptGames = true;
    std::function<void()> whileAskedGame; // runs while a game request is asked, as a modal dialog's loop would
    std::deque<Arrived> inbox;
    bool handling = false;
    bool paused = false; // what arrives waits until the test lets it in
    std::u16string answerComment;
    std::u16string questionComment; // typed with every answer to a question
    std::deque<bool> answers;
    std::vector<NetGameRequest> requests;
    std::vector<std::u16string> questions;
    std::vector<bool> heldAtQuestion; // whether the network's events were held while each question was open
    int resumes = 0;
    int waiting = 0;
    std::vector<int32_t> sent;
    std::vector<int32_t> sentValues;
    std::vector<uint16_t> sentTo;
    int SentTo(const Node& to, int32_t code) const {
        int n = 0;
        for (size_t i = 0; i < sent.size(); ++i) n += sent[i] == code && sentTo[i] == to.self.port;
        return n;
    }
};

void Network::Deliver(const NetPeerInfo& from, const NetPeerInfo& to, int32_t code, int32_t value, const void* data,
                      int32_t length) {
    std::vector<uint8_t> copy;
    if (data) copy.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    for (Node* n : nodes)
        if (n->self.port == to.port) n->Receive({from, code, value, copy});
}

void Network::AnnounceStatus(const NetPeerInfo& from) {
    for (Node* n : nodes) {
        if (n->self.port == from.port) continue;
        ++n->waiting;
        loop->Dispatch([n, from] {
            --n->waiting;
            n->Net().OnPeerStatus(from);
        });
    }
}

class NetGameTest : public ::testing::Test {
protected:
    NetGameTest() {
        testsupport::StartEngineOnce<NetGameTest>(0);
        previous_ = platform::HasOwnerLoop() ? &platform::OwnerLoop() : nullptr;
        platform::SetOwnerLoop(&loop);
        network.loop = &loop;
        DefaultOptionRecord(options, u"", u"");
        options.visualSwitches[9] = 0;
        options.visualSwitches[5] = 0;
        options.showCandidates = 0;
        options.autoSingleMove = 0;
        options.seriesOn = 0;
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
    }
    ~NetGameTest() override {
        c.reset();
        b.reset();
        a.reset();
        platform::SetOwnerLoop(previous_);
    }
    void Run() { loop.RunUntilIdle(); }
    // Lets the fake clock run so that the timers of a computer's move come due.
    void RunWithTime() {
        for (int i = 0; i < 40; ++i) {
            loop.Advance(50);
            loop.RunUntilIdle();
        }
    }

    // Programs started afresh: alice, bob, and carol watching alice.
    bool FreshNodesWithWatcher() {
        Run(); // what the nodes before still have on the loop goes first
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        c = std::make_unique<Node>(network, 40103, u"carol", options);
        network.nodes = {a.get(), b.get(), c.get()};
        if (!c->Net().RequestWatch(a->self)) return false;
        Run();
        return c->Net().State() == NETPLAY_WATCHING;
    }

    // a applies for a new game as black, b accepts.
    void StartGame() {
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"よろしく", 0, true));
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
        ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
    }
    Node& Mover() {
        const int side = a->driver->Game().GetSideToMove();
        return a->Net().LocalColour() == side ? *a : *b;
    }
    // The side to move clicks its first legal square.
    void PlayOneMove() { ClickFirstLegalSquare(Mover()); }
    // n clicks the first legal square of the side to move on its board.
    void ClickFirstLegalSquare(Node& n) {
        const int side = n.driver->Game().GetSideToMove();
        for (int sq = 0; sq < 64; ++sq) {
            if (n.driver->Game().board.IsLegalMove(sq, side)) {
                n.driver->OnBoardClick(sq);
                break;
            }
        }
        Run();
    }

    // As the board window reports it: the click reaches the driver only while the
    // board takes input.
    void ClickAsTheBoard(Node& n, int square) {
        if (n.board.input) n.driver->OnBoardClick(square);
        Run();
    }
    // The fake clock runs a little at a time, so the timers of the moves come due.
    void LetTimePass(int rounds = 10) {
        for (int i = 0; i < rounds; ++i) {
            loop.Advance(25);
            Run();
        }
    }

    platform::ManualLoop loop;
    Network network;
    OptionRecord options{};
    std::unique_ptr<Node> a, b, c;

private:
    platform::IOwnerLoop* previous_ = nullptr;
};

TEST_F(NetGameTest, AGameRunsFromRequestToEndWithBothBoardsAgreeingAtEveryMove) {
    a->answers = {false};
    b->answers = {false};
    StartGame();
    ASSERT_EQ(1u, b->requests.size());
    EXPECT_EQ(COLOR_WHITE, b->requests[0].receiverColour);
    EXPECT_EQ(u"よろしく", GetNetText(b->requests[0].comment, sizeof b->requests[0].comment));
    EXPECT_EQ(COLOR_BLACK, a->Net().LocalColour());
    EXPECT_EQ(COLOR_WHITE, b->Net().LocalColour());
    EXPECT_EQ(NETFLAG_PLAYING, a->flags & NETFLAG_PLAYING);
    EXPECT_EQ(NETFLAG_PLAYING, b->flags & NETFLAG_PLAYING);
    // The side that accepts brings its main window back before its game starts.
    ASSERT_EQ(1u, b->frame.restoredAtEvent.size());
    const auto& events = b->frame.events;
    const auto start =
        std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == GameEvent::GameStart; });
    ASSERT_NE(start, events.end());
    EXPECT_LE(b->frame.restoredAtEvent[0], static_cast<size_t>(start - events.begin()));
    EXPECT_TRUE(a->frame.restoredAtEvent.empty()) << "the requester's window stays as it is";

    int moves = 0;
    while (a->driver->Game().GetSideToMove() != 0 && moves < 80) {
        PlayOneMove();
        ++moves;
        ASSERT_EQ(a->Cells(), b->Cells()) << "after move " << moves;
        ASSERT_EQ(a->driver->MovesPlayed(), b->driver->MovesPlayed());
    }
    EXPECT_EQ(0, b->driver->Game().GetSideToMove());
    EXPECT_EQ(a->driver->LastResultText(), b->driver->LastResultText());
    // Both said no to the rematch: both are back to no network game.
    EXPECT_EQ(1u, a->questions.size());
    EXPECT_EQ(1u, b->questions.size());
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
    EXPECT_EQ(0u, a->flags & NETFLAG_PLAYING);
    EXPECT_FALSE(a->HasMessage(u"再戦は成立しませんでした"));
}

// The user's turn begins when the opponent's move is on the board: a click on a
// legal square while that turn is still being prepared (here the move is still
// being spoken) is not lost but played as soon as the turn is the user's.
TEST_F(NetGameTest, AClickWhileTheUsersTurnIsPreparedIsPlayedWhenTheTurnComes) {
    StartGame();
    PlayOneMove(); // alice's move; bob's turn
    ASSERT_EQ(gameplay::PLAY_NETWORK, a->driver->GetPlayState());
    ASSERT_EQ(1, a->driver->MovesPlayed());
    a->frame.speaking = true;
    ClickFirstLegalSquare(*b);
    ASSERT_EQ(2, a->driver->MovesPlayed());
    ASSERT_EQ(a->Net().LocalColour(), a->driver->Game().GetSideToMove());
    ASSERT_EQ(gameplay::PLAY_RUNNING, a->driver->GetPlayState()) << "the turn waits for the speech";
    EXPECT_TRUE(a->board.input) << "the board takes the user's click";
    ClickFirstLegalSquare(*a);
    EXPECT_EQ(2, a->driver->MovesPlayed());
    a->frame.speaking = false;
    for (int i = 0; i < 5; ++i) loop.Advance(10), Run();
    EXPECT_EQ(3, a->driver->MovesPlayed());
    EXPECT_EQ(3, b->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());
    EXPECT_EQ(gameplay::PLAY_NETWORK, a->driver->GetPlayState());

    // A click kept for the user's turn is dropped when the game stops before the turn comes.
    a->frame.speaking = true;
    ClickFirstLegalSquare(*b);
    ASSERT_EQ(4, a->driver->MovesPlayed());
    ASSERT_EQ(gameplay::PLAY_RUNNING, a->driver->GetPlayState());
    ClickFirstLegalSquare(*a);
    a->driver->StopGame();
    a->frame.speaking = false;
    for (int i = 0; i < 5; ++i) loop.Advance(10), Run();
    EXPECT_EQ(4, a->driver->MovesPlayed());
    EXPECT_EQ(gameplay::PLAY_STOPPED, a->driver->GetPlayState());
}

// A click kept while the user's turn was prepared belongs to that turn: a game
// ended before the turn came (here by the user's own resignation) neither plays it
// in the rematch nor leaves the rematch's first turn waiting on it.
TEST_F(NetGameTest, AClickKeptForATurnOfAnEndedGameIsNotPlayedInTheRematch) {
    StartGame();
    PlayOneMove(); // alice's move; bob's turn
    a->frame.speaking = true;
    ClickFirstLegalSquare(*b);
    ASSERT_EQ(2, a->driver->MovesPlayed());
    ASSERT_EQ(gameplay::PLAY_RUNNING, a->driver->GetPlayState()) << "the turn waits for the speech";
    ClickFirstLegalSquare(*a); // kept for the turn being prepared
    a->answers = {true};
    b->answers = {true};
    a->driver->Resign();
    a->frame.speaking = false;
    for (int i = 0; i < 5; ++i) loop.Advance(10), Run();
    ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
    ASSERT_EQ(a->Net().LocalColour(), a->driver->Game().GetSideToMove()) << "alice opens the rematch";
    for (int i = 0; i < 5; ++i) loop.Advance(10), Run();
    EXPECT_EQ(0, a->driver->MovesPlayed()) << "no move is played for the user by itself";
    EXPECT_EQ(0, b->driver->MovesPlayed());
    EXPECT_EQ(gameplay::PLAY_HUMAN, a->driver->GetPlayState()) << "the first turn is the user's";
    EXPECT_TRUE(a->board.input);
    PlayOneMove();
    EXPECT_EQ(1, b->driver->MovesPlayed());
}

// The opponent's move is on the user's board while its flips, its sound and its
// speech go on before the user's turn: a click on a legal square meanwhile is
// kept and played as the user's move once the turn begins, on both boards.
TEST_F(NetGameTest, AClickWhileTheOpponentsMoveIsShownIsPlayedWhenTheUsersTurnBegins) {
    struct Row {
        const char* name;
        std::function<void()> enterWait; // set on alice before bob's move arrives
        std::function<void()> endWait;
    };
    const Row rows[] = {
        {"the flips",
         [&] {
             options.visualSwitches[9] = 1;
             options.blinkInterval = 0;
             options.flipInterval = 25;
             a->board.framesLeft = 1000;
         },
         [&] { a->board.framesLeft = 1; }},
        {"the move's sound",
         [&] {
             a->frame.waits = {{GameEvent::MovePlayed, {true, 0}}};
         },
         [&] {
             a->frame.waits.clear();
             a->frame.EndSounds();
         }},
        {"the move spoken", [&] { a->frame.speaking = true; }, [&] { a->frame.speaking = false; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Run();
        options.visualSwitches[9] = 0;
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        PlayOneMove(); // alice's move; bob's turn
        ASSERT_EQ(gameplay::PLAY_NETWORK, a->driver->GetPlayState());
        row.enterWait();
        ClickFirstLegalSquare(*b);
        LetTimePass();
        ASSERT_EQ(2, a->driver->MovesPlayed()) << "bob's move is on alice's board";
        ASSERT_EQ(gameplay::PLAY_RUNNING, a->driver->GetPlayState()) << "alice's board waits";
        const int side = a->driver->Game().GetSideToMove();
        int square = -1;
        for (int sq = 0; sq < 64 && square < 0; ++sq)
            if (a->driver->Game().board.IsLegalMove(sq, side)) square = sq;
        ClickAsTheBoard(*a, square);
        EXPECT_EQ(2, a->driver->MovesPlayed()) << "not before the turn";
        row.endWait();
        LetTimePass();
        EXPECT_EQ(3, a->driver->MovesPlayed()) << "the click is alice's move";
        EXPECT_EQ(3, b->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), b->Cells());
        EXPECT_EQ(square, a->driver->Game().GetHistory()[2] & 0x7F);
    }
}

// The opponent's turn has the computer's thinking-time sound; while it holds the
// game (here to its end) the opponent's move that arrives waits, and shows once
// the sound has played. Both boards then agree.
TEST_F(NetGameTest, TheOpponentsMoveArrivingDuringAThinkingSoundShowsOnceTheSoundIsOver) {
    options.thinkCountFirst = 1;
    options.thinkCountInterval = 60;
    options.waitCountFirst = 60;
    StartGame();
    b->frame.waits = {{GameEvent::ThinkingSound, {true, 0}}};
    ASSERT_EQ(gameplay::PLAY_NETWORK, b->driver->GetPlayState());
    for (int i = 0; i < 10 && b->frame.Count(GameEvent::ThinkingSound) == 0; ++i) {
        loop.Advance(200);
        Run();
    }
    ASSERT_EQ(1, b->frame.Count(GameEvent::ThinkingSound)) << "alice's turn sounds on bob's side";
    PlayOneMove(); // alice's move
    LetTimePass();
    ASSERT_EQ(1, a->driver->MovesPlayed());
    EXPECT_EQ(0, b->driver->MovesPlayed()) << "alice's move waits for the sound on bob's board";
    b->frame.EndSounds();
    LetTimePass();
    EXPECT_EQ(1, b->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());
    EXPECT_EQ(gameplay::PLAY_HUMAN, b->driver->GetPlayState()) << "bob's turn";
    PlayOneMove(); // bob's move reaches alice
    EXPECT_EQ(2, a->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());
}

// A click kept while the opponent's move was shown belongs to that turn of that
// game with those sides: the opponent's resignation or stop, an agreed take-back
// or turn change drop it, and no later turn plays it. The click is on a square
// that is a move again at the standard start.
TEST_F(NetGameTest, AClickKeptForATurnThatDoesNotComeIsNeverPlayed) {
    struct Row {
        const char* name;
        std::function<void()> act;
        int aliceMovesAfter;
        gameplay::PlayState aliceStateAfter;
    };
    const Row rows[] = {
        {"bob resigns, the rematch begins",
         [&] {
             a->answers = {true};
             b->answers = {true};
             b->driver->Resign();
         },
         0, gameplay::PLAY_HUMAN},
        {"bob resigns, no rematch",
         [&] {
             a->answers = {false};
             b->answers = {false};
             b->driver->Resign();
         },
         2, gameplay::PLAY_STOPPED},
        {"bob stops the game", [&] { b->driver->StopGame(); }, 2, gameplay::PLAY_STOPPED},
        {"a take-back agreed",
         [&] {
             b->answers = {true};
             ASSERT_TRUE(a->Net().RequestUndo());
         },
         0, gameplay::PLAY_HUMAN},
        {"a turn change agreed",
         [&] {
             b->answers = {true};
             ASSERT_TRUE(a->Net().RequestTurnChange());
         },
         2, gameplay::PLAY_NETWORK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Run();
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        PlayOneMove(); // alice's move; bob's turn
        a->frame.waits = {{GameEvent::MovePlayed, {true, 0}}};
        ClickFirstLegalSquare(*b);
        ASSERT_EQ(2, a->driver->MovesPlayed());
        ASSERT_EQ(gameplay::PLAY_RUNNING, a->driver->GetPlayState()) << "alice's board waits for the sound";
        int square = -1;
        for (int sq : {D3, C4, F5, E6})
            if (square < 0 && a->driver->Game().board.IsLegalMove(sq, COLOR_BLACK)) square = sq;
        ASSERT_GE(square, 0);
        ClickAsTheBoard(*a, square);
        row.act();
        Run();
        a->frame.EndSounds();
        a->frame.waits.clear();
        LetTimePass();
        EXPECT_EQ(row.aliceMovesAfter, a->driver->MovesPlayed());
        EXPECT_EQ(row.aliceStateAfter, a->driver->GetPlayState());
    }
}

// While a take-back or a turn change asked of the opponent waits for its answer,
// a second take-back of the user (the key pressed again) is refused: taken back
// on this board alone it would put the two boards out of step. The agreed one
// follows the answer on both boards.
TEST_F(NetGameTest, ATakeBackWhileAQuestionWaitsForItsAnswerIsRefused) {
    for (const bool undoAsked : {true, false}) {
        SCOPED_TRACE(undoAsked ? "take-back asked" : "turn change asked");
        Run();
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        PlayOneMove();
        PlayOneMove(); // alice's turn again
        ASSERT_EQ(a->Net().LocalColour(), a->driver->Game().GetSideToMove());
        b->paused = true; // bob answers later
        b->answers = {true};
        ASSERT_TRUE(undoAsked ? a->Net().RequestUndo() : a->Net().RequestTurnChange());
        a->driver->TakeBack();
        Run();
        EXPECT_EQ(2, a->driver->MovesPlayed()) << "nothing taken back before the answer";
        b->LetIn();
        Run();
        EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
        EXPECT_EQ(a->driver->MovesPlayed(), b->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), b->Cells());
        EXPECT_EQ(undoAsked ? 0 : 2, a->driver->MovesPlayed());
    }
}

TEST_F(NetGameTest, ARefusedRequestLeavesBothSidesIdle) {
    options.noticeMs = 1700; // the options' display time of wait messages
    b->acceptGames = false;
    b->answerComment = u"また今度";
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    EXPECT_EQ(NETPLAY_APPLYING, a->Net().State());
    Run();
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
    EXPECT_TRUE(a->HasMessage(u"申し込みは拒否されました"));
    const auto refused = std::find(a->board.messages.begin(), a->board.messages.end(), u"申し込みは拒否されました");
    ASSERT_NE(refused, a->board.messages.end());
    const size_t at = static_cast<size_t>(refused - a->board.messages.begin());
    EXPECT_EQ(a->board.messageMs[at], 1700);
    ASSERT_FALSE(a->board.comments.empty());
    EXPECT_EQ(u"また今度", a->board.comments.back().second);
    EXPECT_FALSE(a->Net().HasOpponent());
}

TEST_F(NetGameTest, AGameOrWatchRequestWaitsUnderABalloonShownASecondAndHiddenAQuarter) {
    struct Case {
        const char* name;
        bool watch;
        const char16_t* balloon;
    } cases[] = {{"game request", false, u"ネット対局申し込み中"}, {"watch request", true, u"ネット観戦申し込み中"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a->board.blinking.clear();
        ASSERT_TRUE(k.watch ? a->Net().RequestWatch(b->self)
                            : a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
        ASSERT_FALSE(a->board.blinking.empty());
        EXPECT_EQ(k.balloon, a->board.blinking.back());
        EXPECT_EQ(std::make_pair(250, 1000), a->board.blinkTimes);
        a->driver->StopJob();
        Run();
        ASSERT_EQ(NETPLAY_IDLE, a->Net().State());
    }
}

TEST_F(NetGameTest, TheWaitForTheOpponentsRematchAnswerBlinksShownASecondAndHiddenAQuarter) {
    struct Case {
        bool yes;
        const char16_t* balloon;
    } cases[] = {{true, u"再戦申し込み中"}, {false, u"相手終了確認中"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.yes ? "yes" : "no");
        // What the nodes of the case before still have on the loop goes first.
        Run();
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        b->paused = true; // bob answers later
        a->answers = {k.yes};
        a->driver->Resign();
        ASSERT_EQ(NETPLAY_REMATCH_WAIT, a->Net().State());
        ASSERT_FALSE(a->board.blinking.empty());
        EXPECT_EQ(k.balloon, a->board.blinking.back());
        EXPECT_EQ(std::make_pair(250, 1000), a->board.blinkTimes);
    }
}

TEST_F(NetGameTest, StoppingTheJobWithdrawsARequestStillWaitingForItsAnswer) {
    struct Case {
        const char* name;
        bool watch;
    } cases[] = {{"game request", false}, {"watch request", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(k.watch ? a->Net().RequestWatch(b->self)
                            : a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
        ASSERT_TRUE(a->Net().AwaitsRequestAnswer());
        const size_t sentBefore = a->sent.size();
        a->driver->StopJob(); // before the answer is in
        // One message withdraws it: an abort for a game, the watcher's goodbye for
        // a watch, which the watched program has already granted when it arrives.
        ASSERT_EQ(a->sent.size(), sentBefore + 1);
        EXPECT_EQ(a->sent.back(), k.watch ? NPM_WATCH_END : NPM_ABORT);
        EXPECT_EQ(a->sentTo.back(), b->self.port);
        EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
        EXPECT_FALSE(a->Net().HasOpponent());
        EXPECT_TRUE(a->board.messages.back().empty()) << "the waiting message closes";
        EXPECT_TRUE(a->board.input);
        Run(); // the late answer changes nothing here, and the peer hears of the withdrawal
        EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
        EXPECT_NE(NETPLAY_PLAYING, b->Net().State());
        EXPECT_FALSE(b->Net().IsWatcher(a->self)) << "the watched program sends the game no longer";
    }
}

TEST_F(NetGameTest, ASecondApplicantIsRefusedWithoutAskingWhileAGameRuns) {
    StartGame();
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    ASSERT_TRUE(c->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    Run();
    EXPECT_EQ(1u, b->requests.size()); // only alice's request reached the user
    EXPECT_EQ(NETPLAY_IDLE, c->Net().State());
    EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
}

// One game request is answered at a time. A second applicant's request, whether
// it arrives while the user is asked about the first or already waits when that
// question opens, is refused at once with an empty comment and without asking;
// the first question stays open and its answer holds, yes or no.
TEST_F(NetGameTest, ASecondApplicantIsRefusedAtOnceWhileTheFirstRequestIsAsked) {
    struct Case {
        const char* name;
        bool waitsBeforeTheQuestion;
        bool firstAccepted;
    } cases[] = {
        {"arrives while asked, first accepted", false, true},
        {"arrives while asked, first refused", false, false},
        {"waits when the question opens", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Run();
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        c = std::make_unique<Node>(network, 40103, u"carol", options);
        network.nodes = {a.get(), b.get(), c.get()};
        b->acceptGames = k.firstAccepted;
        b->answerComment = u"お待たせしました"; // what the user types goes to the applicant asked only
        int carolWhileAsked = -1;
        bool refusalShownWhileAsked = false;
        b->whileAskedGame = [&] {
            if (!k.waitsBeforeTheQuestion) {
                EXPECT_TRUE(c->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
            }
            Run();
            carolWhileAsked = c->Net().State();
            refusalShownWhileAsked = c->HasMessage(u"申し込みは拒否されました");
        };
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
        if (k.waitsBeforeTheQuestion) {
            b->paused = true;
            ASSERT_TRUE(c->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
            Run();
            ASSERT_EQ(2u, b->inbox.size());
            b->LetIn();
        }
        Run();
        ASSERT_EQ(1u, b->requests.size()) << "only alice's request reached the user";
        EXPECT_EQ(NETPLAY_IDLE, carolWhileAsked);
        EXPECT_TRUE(refusalShownWhileAsked);
        EXPECT_EQ(1, b->SentTo(*c, NPM_GAME_ANSWER));
        EXPECT_TRUE(c->board.comments.empty()) << "the refusal carries no comment";
        EXPECT_FALSE(c->Net().HasOpponent());
        const int first = k.firstAccepted ? NETPLAY_PLAYING : NETPLAY_IDLE;
        EXPECT_EQ(first, a->Net().State());
        EXPECT_EQ(first, b->Net().State());
        ASSERT_FALSE(a->board.comments.empty());
        EXPECT_EQ(u"お待たせしました", a->board.comments.back().second);
        if (k.firstAccepted) {
            EXPECT_EQ(a->self.port, b->Net().Opponent().port);
        }
    }
}

TEST_F(NetGameTest, TakeBackByAgreementTakesBackOnceOnBothSides) {
    StartGame();
    PlayOneMove(); // alice (black)
    PlayOneMove(); // bob
    PlayOneMove(); // alice
    ASSERT_EQ(3, a->driver->MovesPlayed());
    // Bob to move; alice wants her last move back.
    b->answers = {true};
    ASSERT_TRUE(a->Net().RequestUndo());
    EXPECT_EQ(NETPLAY_UNDO_ASKED, a->Net().State());
    Run();
    EXPECT_EQ(1u, b->questions.size());
    EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
    EXPECT_EQ(2, a->driver->MovesPlayed());
    EXPECT_EQ(2, b->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());
    EXPECT_EQ(COLOR_BLACK, a->driver->Game().GetSideToMove());
    // The game goes on from there.
    PlayOneMove();
    EXPECT_EQ(3, b->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());

    // The take-back command of a network game asks the opponent; refused, nothing changes.
    b->answers = {false};
    a->driver->TakeBack();
    EXPECT_EQ(NETPLAY_UNDO_ASKED, a->Net().State());
    Run();
    EXPECT_EQ(3, a->driver->MovesPlayed());
    EXPECT_TRUE(a->HasMessage(u"申し込みは拒否されました"));
}

TEST_F(NetGameTest, AnOpenRequestHoldsTheBoardUnderAWaitBalloonUntilTheAnswer) {
    struct Case {
        const char* name;
        bool undo, accepted;
        const char16_t* balloon;
    } cases[] = {
        {"take-back refused", true, false, u"「待った」を申し込んでいます"},
        {"take-back accepted", true, true, u"「待った」を申し込んでいます"},
        {"turn change refused", false, false, u"「手番交代」を申し込んでいます"},
        {"turn change accepted", false, true, u"「手番交代」を申し込んでいます"},
    };
    StartGame();
    // One game takes the cases in turn; each starts with a move played.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlayOneMove();
        b->answers = {k.accepted};
        a->board.blinking.clear();
        a->board.input = true;
        ASSERT_TRUE(k.undo ? a->Net().RequestUndo() : a->Net().RequestTurnChange());
        EXPECT_FALSE(a->board.input);
        ASSERT_FALSE(a->board.blinking.empty());
        EXPECT_EQ(k.balloon, a->board.blinking.back());
        EXPECT_EQ(std::make_pair(250, 1000), a->board.blinkTimes);
        Run();
        EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
        const auto& shown = a->board.messages;
        const auto balloon = std::find(shown.rbegin(), shown.rend(), k.balloon);
        EXPECT_NE(balloon, std::find(shown.rbegin(), balloon, u"")) << "the balloon closes with the answer";
    }
}

// The opponent may move before the question reaches it: the move crosses the
// question and arrives while the asking side waits for the answer. It is played
// there as at any other time; dropped, it would leave the two boards out of step.
TEST_F(NetGameTest, AMoveThatCrossesAnOpenQuestionIsPlayedSoBothBoardsStayInStep) {
    struct Case {
        const char* name;
        bool undo;
        int state;
    } cases[] = {
        {"take-back asked", true, NETPLAY_UNDO_ASKED},
        {"turn change asked", false, NETPLAY_TURN_ASKED},
    };
    StartGame();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (&Mover() == a.get()) PlayOneMove(); // alice to move: she plays first
        ASSERT_EQ(b.get(), &Mover());
        const int before = a->driver->MovesPlayed();
        // Bob moves, and before his move reaches alice she asks him; he refuses.
        b->answers = {false};
        const int side = b->driver->Game().GetSideToMove();
        for (int sq = 0; sq < 64; ++sq)
            if (b->driver->Game().board.IsLegalMove(sq, side)) {
                b->driver->OnBoardClick(sq);
                break;
            }
        ASSERT_TRUE(k.undo ? a->Net().RequestUndo() : a->Net().RequestTurnChange());
        ASSERT_EQ(k.state, a->Net().State());
        Run();
        EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
        EXPECT_EQ(before + 1, a->driver->MovesPlayed());
        EXPECT_EQ(b->driver->MovesPlayed(), a->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), b->Cells());
        // The game goes on from there.
        PlayOneMove();
        EXPECT_EQ(b->driver->MovesPlayed(), a->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), b->Cells());
    }
}

TEST_F(NetGameTest, AnAcceptedTurnChangeSwapsThePlayersOnBothSides) {
    StartGame();
    PlayOneMove();
    b->answers = {true};
    ASSERT_TRUE(b->Net().RequestTurnChange()); // bob asks, alice is asked
    a->answers = {true};
    Run();
    EXPECT_EQ(COLOR_WHITE, a->Net().LocalColour());
    EXPECT_EQ(COLOR_BLACK, b->Net().LocalColour());
    PlayOneMove();
    EXPECT_EQ(2, a->driver->MovesPlayed());
    EXPECT_EQ(a->Cells(), b->Cells());
}

TEST_F(NetGameTest, RematchAnswersDecideTogether) {
    struct Case {
        bool aliceYes, bobYes;
        int expected; // state of both afterwards
        bool aliceNotice, bobNotice;
    };
    const Case cases[] = {
        {true, true, NETPLAY_PLAYING, false, false},
        {true, false, NETPLAY_IDLE, true, false},
        {false, true, NETPLAY_IDLE, false, true},
        {false, false, NETPLAY_IDLE, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.aliceYes << k.bobYes);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        a->answers = {k.aliceYes};
        b->answers = {k.bobYes};
        a->driver->Resign();
        Run();
        EXPECT_EQ(k.expected, a->Net().State());
        EXPECT_EQ(k.expected, b->Net().State());
        EXPECT_EQ(k.aliceNotice, a->HasMessage(u"再戦は成立しませんでした"));
        EXPECT_EQ(k.bobNotice, b->HasMessage(u"再戦は成立しませんでした"));
        // The notice stays up after the play has ended.
        if (k.aliceNotice) {
            EXPECT_EQ(a->board.Showing(), u"再戦は成立しませんでした");
        }
        if (k.bobNotice) {
            EXPECT_EQ(b->board.Showing(), u"再戦は成立しませんでした");
        }
        if (k.expected == NETPLAY_PLAYING) {
            EXPECT_EQ(0, a->driver->MovesPlayed());
            PlayOneMove();
            EXPECT_EQ(a->Cells(), b->Cells());
        }
    }
}

// The ended game stays on while the opponent decides: no stop sound cuts into the
// end, and the next game or the stop settles it.
TEST_F(NetGameTest, AnEndedGameRunsUntilTheRematchIsSettled) {
    struct Case {
        const char* name;
        bool bobYes;
        int aliceState;     // once bob has answered
        int aliceStops;     // stop events alice raised in the end
        bool aliceNextGame; // the next game runs
    };
    const Case cases[] = {
        {"rematch", true, NETPLAY_PLAYING, 0, true},
        {"no rematch", false, NETPLAY_IDLE, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        PlayOneMove();
        a->answers = {true};
        b->answers = {k.bobYes};
        a->driver->Resign();
        // Bob has not answered yet.
        EXPECT_EQ(a->Net().State(), NETPLAY_REMATCH_WAIT);
        EXPECT_NE(a->driver->GetPlayState(), PLAY_STOPPED);
        EXPECT_EQ(a->frame.Count(GameEvent::GameEnded), 1);
        EXPECT_EQ(a->frame.Count(GameEvent::GameStopped), 0) << "nothing cuts into the end's sound";
        a->driver->Resign();
        EXPECT_EQ(a->frame.Count(GameEvent::GameEnded), 1) << "an ended game is not given up again";
        Run();
        EXPECT_EQ(a->Net().State(), k.aliceState);
        EXPECT_EQ(a->frame.Count(GameEvent::GameStopped), k.aliceStops);
        EXPECT_FALSE(a->HasMessage(u"対局を中断しました")) << "the game was over, not broken off";
        if (k.aliceNextGame) {
            EXPECT_NE(a->driver->GetPlayState(), PLAY_STOPPED);
            EXPECT_EQ(a->driver->MovesPlayed(), 0);
            PlayOneMove();
            EXPECT_EQ(a->Cells(), b->Cells());
        } else {
            EXPECT_EQ(a->driver->GetPlayState(), PLAY_STOPPED);
            a->driver->StartGame();
            EXPECT_NE(a->driver->GetPlayState(), PLAY_STOPPED) << "the board plays locally again";
        }
    }
}

TEST_F(NetGameTest, TheNetworksEventsWaitWhileTheEndOfAGameIsSettled) {
    StartGame();
    a->answers = {false};
    b->answers = {false};
    a->driver->Resign();
    Run();
    EXPECT_EQ(a->heldAtQuestion, std::vector<bool>{true});
    EXPECT_EQ(b->heldAtQuestion, std::vector<bool>{true});
    EXPECT_FALSE(a->Net().HoldsEvents());
    EXPECT_FALSE(b->Net().HoldsEvents());
    EXPECT_GE(a->resumes, 1) << "what waited is handled once the end is settled";
    EXPECT_GE(b->resumes, 1);
}

// The rematch is asked once the end's sound is over, as the design's play mode
// of that sound says: at its end, or after its pause.
TEST_F(NetGameTest, TheRematchIsAskedOnceTheEndsSoundIsOver) {
    struct Row {
        const char* name;
        EventSoundWait wait;
    };
    const Row rows[] = {{"until the end", {true, 0}}, {"a pause", {false, 300}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(FreshNodesWithWatcher());
        StartGame();
        Run();
        a->frame.waits = {{GameEvent::GameEnded, row.wait}};
        a->answers = {false};
        b->answers = {false};
        a->driver->Resign();
        Run();
        EXPECT_EQ(a->frame.Count(GameEvent::GameEnded), 1);
        EXPECT_TRUE(a->questions.empty()) << "the sound comes first";
        EXPECT_TRUE(a->Net().HoldsEvents()) << "the peer's packets wait meanwhile";
        if (row.wait.untilEnd) {
            loop.Advance(1000);
            Run();
            EXPECT_TRUE(a->questions.empty());
            a->frame.EndSounds();
        } else {
            loop.Advance(static_cast<uint64_t>(row.wait.pauseMs) - 1);
            Run();
            EXPECT_TRUE(a->questions.empty());
            loop.Advance(1);
        }
        Run();
        EXPECT_EQ(a->questions.size(), 1u);
        EXPECT_EQ(a->heldAtQuestion, std::vector<bool>{true});
        Run();
        EXPECT_EQ(a->Net().State(), NETPLAY_IDLE);
        EXPECT_EQ(b->Net().State(), NETPLAY_IDLE);
        EXPECT_FALSE(a->Net().HoldsEvents());
    }
}

// The opponent's program gets a move once it has been shown here: after its flips
// and the sounds the game waits for; the watchers get it at once.
TEST_F(NetGameTest, TheOpponentGetsAMoveOnceItsFlipsAndSoundsAreOver) {
    options.visualSwitches[9] = 1; // flip animation
    ASSERT_TRUE(FreshNodesWithWatcher());
    StartGame();
    Run();
    a->frame.waits = {{GameEvent::MovePlayed, EventSoundWait{true, 0}}};
    a->board.framesLeft = 3;
    ASSERT_EQ(a->driver->GetPlayState(), PLAY_HUMAN);
    const size_t before = a->sent.size();
    a->driver->OnBoardClick(F5);
    EXPECT_EQ(a->SentTo(*c, NPM_MOVE), 1) << "the watcher follows at once";
    EXPECT_EQ(a->SentTo(*b, NPM_MOVE), 0);
    for (int i = 0; i < 5; ++i) {
        loop.Advance(static_cast<uint64_t>(options.flipInterval));
        Run();
    }
    EXPECT_EQ(a->SentTo(*b, NPM_MOVE), 0) << "the move's sound is still waited for";
    a->frame.EndSounds();
    RunWithTime();
    ASSERT_EQ(a->SentTo(*b, NPM_MOVE), 1);
    for (size_t i = before; i < a->sent.size(); ++i) {
        if (a->sent[i] == NPM_MOVE && a->sentTo[i] == b->self.port) {
            EXPECT_EQ(a->sentValues[i], NetMessageValue(a->Net().Serial(), 4 << 3 | 5)) << "row 4, column 5";
        }
    }
    EXPECT_EQ(b->driver->MovesPlayed(), 1);
    EXPECT_EQ(a->Cells(), b->Cells());
}

TEST_F(NetGameTest, WithLearningAfterEachGameTheRematchIsAnsweredOnceTheGameIsLearned) {
    struct Case {
        const char* name;
        bool aliceYes;
        bool bobYes;
        bool learningStarts; // the hook reports a learning that has started
        std::vector<bool> heard;
        int stateBeforeLearned; // alice's state until the learning has ended
        bool rematch;           // the next game starts once the learning has ended
    };
    const Case cases[] = {
        {"rematch after the learning", true, true, true, {true}, NETPLAY_REMATCH_OFFERED, true},
        {"the opponent declined meanwhile", true, false, true, {true}, NETPLAY_REMATCH_OFFERED, false},
        {"no learning to wait for", true, true, false, {true}, NETPLAY_PLAYING, true},
        {"no rematch: learned after the stop", false, true, true, {false}, NETPLAY_IDLE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        std::vector<bool> heard;
        int movesWhenLearning = -1;
        a->driver->learnAfterGame = [&](bool next) {
            heard.push_back(next);
            movesWhenLearning = a->driver->MovesPlayed();
            return k.learningStarts;
        };
        StartGame();
        PlayOneMove();
        a->answers = {k.aliceYes};
        b->answers = {k.bobYes};
        a->driver->Resign();
        Run();
        EXPECT_EQ(heard, k.heard);
        EXPECT_EQ(movesWhenLearning, 1) << "the finished game is learned, not the next one";
        EXPECT_EQ(a->Net().State(), k.stateBeforeLearned);
        if (k.stateBeforeLearned != NETPLAY_REMATCH_OFFERED) continue;
        EXPECT_EQ(a->driver->MovesPlayed(), 1) << "the finished game stays while it is learned";
        EXPECT_EQ(b->Net().State(), NETPLAY_REMATCH_WAIT);
        a->driver->RematchAfterLearning();
        Run();
        if (!k.rematch) {
            EXPECT_TRUE(a->HasMessage(u"再戦は成立しませんでした"));
            EXPECT_EQ(a->Net().State(), NETPLAY_IDLE);
            EXPECT_EQ(b->Net().State(), NETPLAY_IDLE);
            EXPECT_EQ(a->driver->GetPlayState(), PLAY_STOPPED);
            continue;
        }
        EXPECT_EQ(a->Net().State(), NETPLAY_PLAYING);
        EXPECT_EQ(b->Net().State(), NETPLAY_PLAYING);
        EXPECT_EQ(a->driver->MovesPlayed(), 0);
        PlayOneMove();
        EXPECT_EQ(a->Cells(), b->Cells());
    }
}

TEST_F(NetGameTest, ComputerModePoliciesAnswerGameRequests) {
    struct Case {
        int policy;
        bool newGame;
        int shownMoves; // of a continued game
        bool accepted;
    };
    const Case cases[] = {
        {1, true, 0, true},  {0, true, 0, false},
        {2, true, 0, true},  {2, false, 5, false}, // continues after five moves
        {1, false, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "policy " << k.policy << " new " << k.newGame);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        b->Net().policies.computerMode = true;
        b->Net().policies.gameRequests = k.policy;
        b->acceptGames = !k.accepted; // the user would answer otherwise: must not be asked
        if (!k.newGame) {
            a->driver->StartGame();
            for (int i = 0; i < k.shownMoves; ++i) ClickFirstLegalSquare(*a);
        }
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, k.newGame, 0, u"", 0, true));
        Run();
        EXPECT_TRUE(b->requests.empty());
        EXPECT_EQ(k.accepted ? NETPLAY_PLAYING : NETPLAY_IDLE, b->Net().State());
        EXPECT_EQ(k.accepted ? 1u : 0u, b->frame.restoredAtEvent.size());
        if (k.accepted) {
            EXPECT_EQ(a->Cells(), b->Cells());
        }
    }
}

// The applicant's continued game starts on an accepting answer with both clocks
// at zero, as a newly started game: the earlier local play's time is not carried.
TEST_F(NetGameTest, AnAcceptedContinuedGameStartsTheApplicantsClocksAtZero) {
    a->driver->StartGame();
    Run();
    RunWithTime();
    ClickFirstLegalSquare(*a);
    ASSERT_EQ(1, a->driver->MovesPlayed());
    ASSERT_GT(a->driver->BlackClockMs(), 0);
    a->board.messages.clear();
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, false, 1, u"", 0, true));
    Run();
    ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
    ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
    EXPECT_EQ(a->Cells(), b->Cells());
    EXPECT_EQ(0, a->driver->BlackClockMs());
    EXPECT_EQ(0, a->driver->WhiteClockMs());
    EXPECT_EQ(0, a->panel.blackSeconds);
    EXPECT_EQ(0, a->panel.whiteSeconds);
    EXPECT_FALSE(a->HasMessage(u"対局を再開しました"));
    EXPECT_EQ(b->HasMessage(u"対局を開始します"), a->HasMessage(u"対局を開始します"));
}

// While the application is filled in, the combos and the board show the peer with
// the colours asked for; cancelling it puts the local players back.
TEST_F(NetGameTest, AnApplicationShowsTheNetworkPlayerUntilItIsCancelled) {
    ASSERT_TRUE(a->Net().BeginApplication(b->self, true, true));
    EXPECT_EQ(&a->human, a->panel.netWhite);
    ASSERT_NE(nullptr, a->panel.netBlack);
    EXPECT_EQ(u"bob", a->panel.netBlack->handle);
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    a->Net().CancelApplication();
    EXPECT_EQ(nullptr, a->panel.netBlack);
    EXPECT_EQ(nullptr, a->panel.netWhite);
    EXPECT_TRUE(b->requests.empty());
    // Applied after all: the colours shown are the game's.
    ASSERT_TRUE(a->Net().BeginApplication(b->self, false, true));
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    Run();
    ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
    EXPECT_EQ(&a->human, a->panel.netBlack);
    EXPECT_EQ(COLOR_BLACK, a->Net().LocalColour());
}

// The peer applied to goes before the application is sent: the loss is shown
// and the request is not sent, while an application to another peer still is.
TEST_F(NetGameTest, NoRequestGoesToAPeerLostWhileTheApplicationWasFilledIn) {
    ASSERT_TRUE(a->Net().BeginApplication(b->self, false, true));
    EXPECT_TRUE(a->Net().AppliesTo(b->self));
    a->Net().OnPeerLost(b->self);
    EXPECT_TRUE(a->HasMessage(u"接続が「切断」されました"));
    EXPECT_FALSE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    EXPECT_FALSE(a->Net().AppliesTo(b->self));
    a->Net().CancelApplication();
    Run();
    EXPECT_TRUE(b->requests.empty());
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_EQ(nullptr, a->panel.netBlack);
    // A later application to the same peer, back again, goes out.
    ASSERT_TRUE(a->Net().BeginApplication(b->self, false, true));
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    Run();
    EXPECT_EQ(1u, b->requests.size());
}

// A refused application takes the network player out of the combos and off the
// board: a local game started next must not wait for moves from the peer.
TEST_F(NetGameTest, ARefusedApplicationTakesTheNetworkPlayerAway) {
    b->acceptGames = false;
    ASSERT_TRUE(a->Net().BeginApplication(b->self, true, true));
    ASSERT_TRUE(a->Net().RequestGame(b->self, true, true, 0, u"", 0, true));
    Run();
    ASSERT_EQ(1u, b->requests.size());
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_TRUE(a->HasMessage(u"申し込みは拒否されました"));
    EXPECT_EQ(nullptr, a->panel.netBlack);
    EXPECT_EQ(nullptr, a->panel.netWhite);
    for (const int side : {COLOR_BLACK, COLOR_WHITE}) {
        const CPlayer* player = a->driver->GetSelectedPlayer(side);
        ASSERT_NE(nullptr, player);
        EXPECT_NE(u"bob", player->handle) << side;
    }
}

TEST_F(NetGameTest, TheComputerPlayerAcceptsByItsPolicyAndPlaysAWholeGameAgainstClicks) {
    CPlayerComp computer;
    computer.SetDefaults();
    computer.handle = u"zk";
    b->Net().SetLocalPlayer(&computer);
    b->Net().policies.computerMode = true;
    b->Net().policies.gameRequests = 2; // standard games only
    b->Net().policies.rematch = 0;
    b->acceptGames = false; // the user would refuse: must not be asked
    a->answers = {false};
    StartGame();
    EXPECT_TRUE(b->requests.empty());
    int moves = 0;
    while (a->driver->Game().GetSideToMove() != 0 && moves < 70) {
        const int side = a->driver->Game().GetSideToMove();
        if (side == a->Net().LocalColour()) {
            ASSERT_EQ(gameplay::PLAY_HUMAN, a->driver->GetPlayState()) << "move " << moves;
            PlayOneMove();
        }
        RunWithTime();
        ++moves;
        ASSERT_EQ(a->Cells(), b->Cells()) << "move " << moves;
    }
    EXPECT_EQ(0, b->driver->Game().GetSideToMove());
    EXPECT_EQ(
        60, a->driver->MovesPlayed() + [&] {
            int empty = 0;
            for (uint8_t square : a->Cells().cell) empty += square == 0;
            return empty;
        }());
    // Its rematch policy says no: both sides end without asking the computer's user.
    EXPECT_TRUE(b->questions.empty());
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
}

// A computer connected to play greets and comments on the opponent's and the
// watchers' boards as on its own.
TEST_F(NetGameTest, TheComputerPlayersCommentsReachTheOpponentAndTheWatchers) {
    CPlayerComp computer;
    computer.SetDefaults();
    computer.handle = u"zk";
    for (auto& list : computer.phrases[computer.level]) list.clear();
    computer.phrases[computer.level][0] = {u"よろしくお願いします"};
    for (int category : {12, 13, 14}) computer.phrases[computer.level][category] = {u"ありがとうございました"};
    b->Net().SetLocalPlayer(&computer);
    b->Net().policies.computerMode = true;
    b->Net().policies.gameRequests = 1;
    b->Net().policies.rematch = 0;
    a->answers = {false};
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    network.nodes = {a.get(), b.get(), c.get()};
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
    auto said = [](const Node& n, const std::u16string& text) {
        return std::count(n.board.comments.begin(), n.board.comments.end(), std::make_pair(int(COLOR_WHITE), text));
    };
    StartGame();
    RunWithTime();
    EXPECT_EQ(1, said(*b, u"よろしくお願いします")) << "its own board";
    EXPECT_EQ(1, said(*a, u"よろしくお願いします")) << "the opponent";
    EXPECT_EQ(1, b->SentTo(*a, NPM_COMMENT_WHITE));
    // The opponent passes a comment of the running game on to its watchers.
    EXPECT_EQ(1, said(*c, u"よろしくお願いします")) << "the watcher";

    int moves = 0;
    while (a->driver->Game().GetSideToMove() != 0 && moves < 70) {
        if (a->driver->Game().GetSideToMove() == a->Net().LocalColour()) PlayOneMove();
        RunWithTime();
        ++moves;
    }
    EXPECT_EQ(1, said(*a, u"ありがとうございました")) << "the end of the game";
}

TEST_F(NetGameTest, AWatcherFollowsTheGameAndAJoinBeforeTheGameGetsTheStart) {
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
    EXPECT_EQ(1u, a->Net().Watchers().size());
    EXPECT_EQ(0, c->driver->MovesPlayed());

    a->answers = {false};
    b->answers = {false};
    StartGame();
    for (int i = 0; i < 6; ++i) {
        PlayOneMove();
        ASSERT_EQ(a->Cells(), c->Cells()) << "after move " << i + 1;
    }
    // The watcher's players: alice black, bob white.
    ASSERT_NE(nullptr, c->driver->GetSelectedPlayer(COLOR_BLACK));
    EXPECT_EQ(u"alice", c->driver->GetSelectedPlayer(COLOR_BLACK)->handle);
    EXPECT_EQ(u"bob", c->driver->GetSelectedPlayer(COLOR_WHITE)->handle);

    // The watcher leaves: the player forgets it.
    c->driver->StopGame();
    Run();
    EXPECT_EQ(NETPLAY_IDLE, c->Net().State());
    EXPECT_TRUE(a->Net().Watchers().empty());
}

// With the mark blinking and the flips animated: the player's board blinks the
// opponent's move before playing it, the watcher's shows it at once.
TEST_F(NetGameTest, TheOpponentsMoveBlinksForThePlayerButAWatchedMoveDoesNot) {
    ASSERT_TRUE(FreshNodesWithWatcher());
    StartGame();
    options.visualSwitches[9] = 1;
    options.blinkInterval = 100;
    options.flipInterval = 50;
    const int side = a->driver->Game().GetSideToMove();
    int square = -1;
    for (int sq = 0; sq < 64 && square < 0; ++sq)
        if (a->driver->Game().board.IsLegalMove(sq, side)) square = sq;
    const int soundsBefore = c->frame.Count(GameEvent::MovePlayed);
    a->driver->OnBoardClick(square);
    RunWithTime();
    ASSERT_EQ(1, b->driver->MovesPlayed());
    ASSERT_EQ(1, c->driver->MovesPlayed());
    EXPECT_GT(std::count(b->board.marks.begin(), b->board.marks.end(), square), 0)
        << "the opponent's move blinks on the player's board";
    EXPECT_EQ(0, std::count(c->board.marks.begin(), c->board.marks.end(), square)) << "the watched move does not blink";
    EXPECT_EQ(std::vector<int>{square}, c->board.animated) << "its flips turn over";
    EXPECT_EQ(soundsBefore + 1, c->frame.Count(GameEvent::MovePlayed)) << "with the move's sound";
}

// A watcher that has fallen behind (the moves arrive faster than it shows them)
// animates only the moves with at most three events waiting behind them.
TEST_F(NetGameTest, AWatcherAnimatesAMoveOnlyWhileAtMostThreeEventsWaitBehindIt) {
    for (const int behind : {3, 4, 6}) {
        SCOPED_TRACE(behind);
        options.visualSwitches[9] = 0;
        ASSERT_TRUE(FreshNodesWithWatcher());
        StartGame();
        options.visualSwitches[9] = 1;
        options.blinkInterval = 100;
        options.flipInterval = 50;
        // The watched player's moves reach the watcher all at once.
        CReversiEngine replay;
        replay.SetStartPosition();
        std::vector<int> squares, expectAnimated;
        for (int i = 0; i <= behind; ++i) {
            const int side = replay.GetSideToMove();
            int square = -1;
            for (int sq = 0; sq < 64 && square < 0; ++sq)
                if (replay.board.IsLegalMove(sq, side)) square = sq;
            ASSERT_GE(square, 0);
            replay.PlayMove(square, side);
            squares.push_back(square);
            if (behind - i <= NetGame::kWatchedAnimationEventLimit) expectAnimated.push_back(square);
            network.Deliver(a->Announced(), c->self, NPM_MOVE,
                            NetMessageValue(a->Net().Serial(), static_cast<uint16_t>(square)), nullptr, 0);
        }
        ASSERT_EQ(behind + 1, c->WaitingEvents());
        const int soundsBefore = c->frame.Count(GameEvent::MovePlayed);
        RunWithTime();
        ASSERT_EQ(behind + 1, c->driver->MovesPlayed());
        BoardCells cells;
        replay.GetCells(cells);
        EXPECT_EQ(cells, c->Cells());
        EXPECT_EQ(expectAnimated, c->board.animated);
        for (const int square : squares)
            EXPECT_EQ(0, std::count(c->board.marks.begin(), c->board.marks.end(), square))
                << "no watched move blinks: " << square;
        EXPECT_EQ(soundsBefore + behind + 1, c->frame.Count(GameEvent::MovePlayed)) << "every move is heard";
    }
}

TEST_F(NetGameTest, AGameTakenOverUnderWayArrivesWithEveryEarlierPositionAnalysed) {
    struct Case {
        const char* name;
        bool watch; // a watcher joins a running game; else bob continues alice's game
    };
    const Case cases[] = {
        {"a watcher joins after four moves", true},
        {"a game continued after four moves", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        c = std::make_unique<Node>(network, 40103, u"carol", options);
        network.nodes = {a.get(), b.get(), c.get()};
        Node& taker = k.watch ? *c : *b;
        taker.engine.answerNow = true;
        if (k.watch) {
            a->answers = {false};
            b->answers = {false};
            StartGame();
        } else {
            a->driver->StartGame(); // alice plays both sides first
            Run();
        }
        for (int i = 0; i < 4; ++i) {
            Node& m = k.watch ? Mover() : *a;
            const int side = m.driver->Game().GetSideToMove();
            for (int sq = 0; sq < 64; ++sq)
                if (m.driver->Game().board.IsLegalMove(sq, side)) {
                    m.driver->OnBoardClick(sq);
                    break;
                }
            Run();
        }
        ASSERT_EQ(4, a->driver->MovesPlayed());
        if (k.watch)
            ASSERT_TRUE(c->Net().RequestWatch(a->self));
        else
            ASSERT_TRUE(a->Net().RequestGame(b->self, false, false, 0, u"", 0, true));
        Run();
        ASSERT_EQ(k.watch ? NETPLAY_WATCHING : NETPLAY_PLAYING, taker.Net().State());
        ASSERT_EQ(4, taker.driver->MovesPlayed());
        ASSERT_EQ(a->Cells(), taker.Cells());
        if (k.watch) {
            EXPECT_FALSE(taker.frame.busyCursor) << "a watcher waits for the next move with the normal cursor";
        }
        // Every position before the shown one holds the engine's values for it and
        // the move played from it.
        const MoveList history = a->driver->Game().GetHistory();
        ASSERT_GE(taker.driver->Records().size(), 4u);
        CReversiEngine replay;
        replay.SetStartPosition();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const MoveAnalysis r = taker.driver->Records()[static_cast<size_t>(i)];
            BoardCells cells;
            replay.GetCells(cells);
            EXPECT_EQ(cells, r.cells);
            EXPECT_EQ(replay.GetSideToMove(), int(r.side));
            ASSERT_GT(int(r.candidateCount), 0);
            ASSERT_NE(kNoPlayedCandidate, int(r.played));
            const int square = history[static_cast<size_t>(i)] & 0x7F;
            EXPECT_EQ(square, int(r.squares[r.played]));
            EXPECT_EQ(100 + square, int(r.values[r.played]));
            replay.PlayMove(square, replay.GetSideToMove());
        }
    }
}

TEST_F(NetGameTest, WatchingIsRefusedWhenNotAllowed) {
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    a->Net().permissions = NETFLAG_ACCEPT_GAMES;
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    EXPECT_EQ(NETPLAY_IDLE, c->Net().State());
    EXPECT_TRUE(c->HasMessage(u"観戦は許可されませんでした"));
    EXPECT_TRUE(a->Net().Watchers().empty());
}

TEST_F(NetGameTest, AnOpponentThatDisappearsIsReportedAndTheLocalGameStaysUsable) {
    StartGame();
    PlayOneMove();
    b->connected = false;
    a->Net().OnPeerLost(b->self);
    EXPECT_TRUE(a->HasMessage(u"接続が「切断」されました"));
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_EQ(gameplay::PLAY_STOPPED, a->driver->GetPlayState());
    // A local game against the own human player can be played at once.
    a->driver->NewGame();
    a->driver->StartGame();
    Run();
    EXPECT_EQ(gameplay::PLAY_HUMAN, a->driver->GetPlayState());
    a->driver->OnBoardClick(19);
    Run();
    EXPECT_EQ(1, a->driver->MovesPlayed());
}

// The notice that says why the network play ended is what the board shows once
// it has ended: the end of the play does not close it, nor does the stopped game
// put its own over it.
TEST_F(NetGameTest, TheNoticeOfAnEndedNetworkPlayStaysOnTheBoard) {
    struct Case {
        const char* name;
        bool watch; // carol watches alice and sees the end; else alice plays bob and sees it
        std::function<void()> end;
        const char16_t* notice;
    };
    const Case cases[] = {
        {"the opponent stops", false, [this] { b->driver->StopGame(); }, u"「bob」さんが「中断」しました"},
        {"the opponent's connection goes", false,
         [this] {
             b->connected = false;
             a->Net().OnPeerLost(b->self);
         },
         u"接続が「切断」されました"},
        {"the opponent sends an illegal move", false,
         [this] {
             a->Net().OnMessage(b->self, NPM_MOVE, NetMessageValue(0, 0), nullptr, 0); // A1
         },
         u"不正な着手を受信したため対局を中断しました"},
        {"the watched player forbids watching", true, [this] { a->Net().ForbidWatching(c->self); },
         u"観戦は禁止されました"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.watch) {
            ASSERT_TRUE(FreshNodesWithWatcher());
        } else {
            a = std::make_unique<Node>(network, 40101, u"alice", options);
            b = std::make_unique<Node>(network, 40102, u"bob", options);
            c.reset();
            network.nodes = {a.get(), b.get()};
        }
        StartGame();
        PlayOneMove();
        k.end();
        Run();
        Node& seer = k.watch ? *c : *a;
        EXPECT_EQ(seer.Net().State(), NETPLAY_IDLE);
        EXPECT_EQ(seer.board.Showing(), k.notice);
    }
}

TEST_F(NetGameTest, MessagesOfStrangersAndIllegalMovesAreNotFollowed) {
    StartGame();
    const NetPeerInfo stranger = PeerOf(40199, u"mallory");
    // A move from someone other than the opponent, on the opponent's turn.
    PlayOneMove(); // alice
    const BoardCells before = a->Cells();
    for (int sq = 0; sq < 64; ++sq) {
        if (!a->driver->Game().board.IsLegalMove(sq, COLOR_WHITE)) continue;
        a->Net().OnMessage(stranger, NPM_MOVE, NetMessageValue(0, static_cast<uint16_t>(sq)), nullptr, 0);
        break;
    }
    a->Net().OnMessage(stranger, NPM_ABORT, 0, nullptr, 0);
    a->Net().OnMessage(stranger, NPM_RESIGN, 0, nullptr, 0);
    Run();
    EXPECT_EQ(before, a->Cells());
    EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());

    // Malformed moves from the opponent: arguments beyond the board and an illegal square.
    a->Net().OnMessage(b->self, NPM_MOVE, NetMessageValue(0, 64), nullptr, 0);
    a->Net().OnMessage(b->self, NPM_MOVE, NetMessageValue(0, 0xFFFF), nullptr, 0);
    Run();
    EXPECT_EQ(before, a->Cells());
    a->Net().OnMessage(b->self, NPM_MOVE, NetMessageValue(0, 0), nullptr, 0); // A1 is not legal here
    Run();
    EXPECT_EQ(before, a->Cells());
    EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
    EXPECT_TRUE(a->HasMessage(u"不正な着手を受信したため対局を中断しました"));
}

TEST_F(NetGameTest, MalformedPayloadsAreRefusedWithoutEffect) {
    NetGameRequest good;
    std::memset(&good, 0, sizeof good);
    good.start.cell[27] = good.start.cell[36] = COLOR_WHITE;
    good.start.cell[28] = good.start.cell[35] = COLOR_BLACK;
    std::memset(good.moves.move, kMoveListEnd, sizeof good.moves.move);
    good.sideToMove = COLOR_BLACK;
    good.receiverColour = COLOR_WHITE;
    struct Case {
        const char* name;
        void (*spoil)(NetGameRequest&);
        int length;
    };
    const Case cases[] = {
        {"count past 60", [](NetGameRequest& r) { r.moveCount = 61; }, sizeof(NetGameRequest)},
        {"bad cell", [](NetGameRequest& r) { r.start.cell[0] = 3; }, sizeof(NetGameRequest)},
        {"bad side", [](NetGameRequest& r) { r.sideToMove = 0; }, sizeof(NetGameRequest)},
        {"bad colour", [](NetGameRequest& r) { r.receiverColour = 7; }, sizeof(NetGameRequest)},
        {"unterminated comment", [](NetGameRequest& r) { std::memset(r.comment, 'x', sizeof r.comment); },
         sizeof(NetGameRequest)},
        {"current past count", [](NetGameRequest& r) { r.currentMove = 1; }, sizeof(NetGameRequest)},
        {"short", [](NetGameRequest&) {}, sizeof(NetGameRequest) - 1},
        {"illegal move",
         [](NetGameRequest& r) {
             r.moves.move[0] = 0x80;
             r.moveCount = 1;
         },
         sizeof(NetGameRequest)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NetGameRequest r = good;
        k.spoil(r);
        std::vector<uint8_t> bytes(sizeof r + 8, 0xEE);
        std::memcpy(bytes.data(), &r, sizeof r);
        b->sent.clear();
        b->Net().OnMessage(a->self, NPM_GAME_REQUEST, k.length, bytes.data(), k.length);
        Run();
        EXPECT_TRUE(b->requests.empty());
        EXPECT_TRUE(b->sent.empty()); // not even answered
        EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
    }
    // The good one is asked.
    b->acceptGames = false;
    b->Net().OnMessage(a->self, NPM_GAME_REQUEST, sizeof good, &good, sizeof good);
    EXPECT_EQ(1u, b->requests.size());
}

TEST_F(NetGameTest, CommentsReachTheOpponentAndAreDroppedDuringAFlood) {
    struct FloodLink final : INetGameLink {
        bool Send(const NetPeerInfo&, int32_t, int32_t, const void*, int32_t) override { return true; }
        void ChangeSessionFlags(uint32_t, uint32_t) override {}
        int WaitingEvents() const override { return waiting; }
        int waiting = 0;
    };
    StartGame();
    ASSERT_TRUE(a->Net().SendComment(u"いい手ですね"));
    Run();
    ASSERT_FALSE(b->board.comments.empty());
    EXPECT_EQ(COLOR_BLACK, b->board.comments.back().first);
    EXPECT_EQ(u"いい手ですね", b->board.comments.back().second);

    FloodLink flood;
    flood.waiting = 100;
    b->Net().Attach(&flood, b.get());
    const size_t shown = b->board.comments.size();
    NetComment comment{};
    SetNetText(comment.text, sizeof comment.text, u"spam");
    for (int i = 0; i < 1000; ++i)
        b->Net().OnMessage(a->self, NPM_COMMENT_BLACK, sizeof comment, &comment, sizeof comment);
    EXPECT_EQ(shown, b->board.comments.size());
}

// A comment typed in the talk dialog shows on every board, the sender's too; one
// typed with an answer to a question goes to the opponent and the watchers only.
TEST_F(NetGameTest, CommentsShowOnTheOpponentsAndTheWatchersBoardsAndTypedOnesOnTheSenders) {
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    network.nodes = {a.get(), b.get(), c.get()};
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
    StartGame();
    struct Case {
        const char* name;
        std::function<void()> act;
        int side;
        const char16_t* text;
        std::vector<Node*> showing;
    };
    const Case cases[] = {
        {"typed comment of black",
         [&] { ASSERT_TRUE(a->Net().SendComment(u"よろしく")); },
         COLOR_BLACK,
         u"よろしく",
         {a.get(), b.get(), c.get()}},
        {"typed comment of white",
         [&] { ASSERT_TRUE(b->Net().SendComment(u"こちらこそ")); },
         COLOR_WHITE,
         u"こちらこそ",
         {a.get(), b.get(), c.get()}},
        {"comment with an accepted take-back",
         [&] {
             PlayOneMove();
             b->answers = {true};
             b->questionComment = u"どうぞ";
             ASSERT_TRUE(a->Net().RequestUndo());
         },
         COLOR_WHITE,
         u"どうぞ",
         {a.get(), c.get()}},
        {"comment with a refused turn change",
         [&] {
             a->answers = {false};
             a->questionComment = u"このままで";
             b->questionComment.clear();
             ASSERT_TRUE(b->Net().RequestTurnChange());
         },
         COLOR_BLACK,
         u"このままで",
         {b.get(), c.get()}},
        {"comment with a rematch answer",
         [&] {
             a->answers = {true};
             b->answers = {true};
             a->questionComment = u"もう一局";
             b->questionComment.clear();
             a->driver->Resign();
         },
         COLOR_BLACK,
         u"もう一局",
         {b.get(), c.get()}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (Node* n : {a.get(), b.get(), c.get()}) n->board.comments.clear();
        k.act();
        Run();
        for (Node* n : {a.get(), b.get(), c.get()}) {
            SCOPED_TRACE(std::string(n == a.get() ? "alice" : n == b.get() ? "bob" : "carol"));
            if (std::find(k.showing.begin(), k.showing.end(), n) == k.showing.end()) {
                EXPECT_TRUE(n->board.comments.empty());
                continue;
            }
            ASSERT_EQ(1u, n->board.comments.size());
            EXPECT_EQ(k.side, n->board.comments[0].first);
            EXPECT_EQ(k.text, n->board.comments[0].second);
        }
    }
}

// A typed comment goes out whatever it holds: an empty one reaches the opponent
// and the watchers too, who show a comment without text nowhere; the sender's
// own board shows it, as an empty balloon of the sender's side.
TEST_F(NetGameTest, AnEmptyTypedCommentIsSentToTheOpponentAndTheWatchers) {
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    network.nodes = {a.get(), b.get(), c.get()};
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
    StartGame();
    for (Node* n : {a.get(), b.get(), c.get()}) n->board.comments.clear();
    EXPECT_TRUE(a->Net().SendComment(u""));
    Run();
    EXPECT_EQ(1, a->SentTo(*b, NPM_COMMENT_BLACK));
    EXPECT_EQ(1, a->SentTo(*c, NPM_COMMENT_BLACK));
    EXPECT_EQ(a->board.comments, (std::vector<std::pair<int, std::u16string>>{{COLOR_BLACK, u""}}));
    EXPECT_TRUE(b->board.comments.empty());
    EXPECT_TRUE(c->board.comments.empty());
    EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
}

} // namespace
} // namespace gameplay::test

namespace gameplay::test {
namespace {

// The fake clock runs in steps of one second until done() or the time is spent.
template <class Done>
void RunSeconds(platform::ManualLoop& loop, int seconds, Done done) {
    for (int i = 0; i < seconds && !done(); ++i) {
        loop.Advance(1000);
        loop.RunUntilIdle();
    }
}

// The talk dialog's comment goes out as long as the opponent is connected: while a
// question to it is open and while the rematch answers are awaited too, to the
// opponent and the watchers, and it shows on the sender's board.
TEST_F(NetGameTest, ATypedCommentGoesOutWhileAQuestionOrTheRematchIsOpen) {
    struct Case {
        const char* name;
        std::function<void()> reach; // brings alice into the state; bob may still wait for what she sent
        int aliceState;
    };
    const Case cases[] = {
        {"take-back asked",
         [&] {
             PlayOneMove();
             b->paused = true;
             ASSERT_TRUE(a->Net().RequestUndo());
         },
         NETPLAY_UNDO_ASKED},
        {"turn change asked",
         [&] {
             b->paused = true;
             ASSERT_TRUE(a->Net().RequestTurnChange());
         },
         NETPLAY_TURN_ASKED},
        {"own rematch answer given",
         [&] {
             b->paused = true;
             a->answers = {true};
             a->driver->Resign();
         },
         NETPLAY_REMATCH_WAIT},
        {"the opponent's rematch answer came first",
         [&] {
             // Alice learns the game before she answers: bob's answer arrives meanwhile.
             a->driver->learnAfterGame = [](bool) { return true; };
             a->answers = {true};
             a->driver->Resign();
             Run();
         },
         NETPLAY_REMATCH_OFFERED},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(FreshNodesWithWatcher());
        StartGame();
        b->answers = {true, true};
        k.reach();
        ASSERT_EQ(k.aliceState, a->Net().State());
        for (Node* n : {a.get(), b.get(), c.get()}) n->board.comments.clear();
        ASSERT_TRUE(a->Net().SendComment(u"ちょっと待って"));
        b->LetIn();
        Run();
        for (Node* n : {a.get(), b.get(), c.get()}) {
            SCOPED_TRACE(std::string(n == a.get() ? "alice" : n == b.get() ? "bob" : "carol"));
            ASSERT_EQ(1u, n->board.comments.size());
            EXPECT_EQ(COLOR_BLACK, n->board.comments[0].first);
            EXPECT_EQ(u"ちょっと待って", n->board.comments[0].second);
        }
    }
    // Without an opponent nothing is sent or shown.
    a->driver->StopGame();
    Run();
    ASSERT_FALSE(a->Net().HasOpponent());
    a->board.comments.clear();
    a->sent.clear();
    EXPECT_FALSE(a->Net().SendComment(u"ひとりごと"));
    EXPECT_TRUE(a->board.comments.empty());
    EXPECT_TRUE(a->sent.empty());
}

// An application that awaits its answer already names the member as the opponent:
// the typed comment goes to that member and shows on the applicant's own board.
TEST_F(NetGameTest, ATypedCommentGoesToTheMemberAnApplicationWaitsOn) {
    b->paused = true;
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 0, true));
    Run();
    ASSERT_EQ(NETPLAY_APPLYING, a->Net().State());
    a->board.comments.clear();
    a->sent.clear();
    ASSERT_TRUE(a->Net().SendComment(u"よろしく"));
    EXPECT_EQ(1, a->SentTo(*b, NPM_COMMENT_BLACK) + a->SentTo(*b, NPM_COMMENT_WHITE));
    ASSERT_EQ(1u, a->board.comments.size());
    EXPECT_EQ(u"よろしく", a->board.comments[0].second);
}

TEST_F(NetGameTest, TheAgreedTimeLimitEndsTheGameTheSameOnBothSidesAndForTheWatcher) {
    struct Case {
        int limitMinutes;
        int movesFirst; // played before the clock is left running
        bool endsByTime;
        const char16_t* result;
    };
    const Case cases[] = {
        {1, 0, true, u"先手「時間切れ」により、後手の勝ちです。"},
        {1, 1, true, u"後手「時間切れ」により、先手の勝ちです。"},
        {2, 0, true, u"先手「時間切れ」により、後手の勝ちです。"},
        {0, 0, false, u""}, // no limit: the game goes on
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << k.limitMinutes << " moves " << k.movesFirst);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        c = std::make_unique<Node>(network, 40103, u"carol", options);
        network.nodes = {a.get(), b.get(), c.get()};
        ASSERT_TRUE(c->Net().RequestWatch(a->self));
        Run();
        a->answers = {false};
        b->answers = {false};
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, k.limitMinutes, u"", 0, true));
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
        EXPECT_EQ(k.limitMinutes, a->Net().TimeLimitMinutes());
        EXPECT_EQ(k.limitMinutes, b->Net().TimeLimitMinutes());
        for (int i = 0; i < k.movesFirst; ++i) PlayOneMove();
        const int toMove = a->driver->Game().GetSideToMove();
        Node& slow = a->Net().LocalColour() == toMove ? *a : *b;
        Node& other = &slow == a.get() ? *b : *a;

        // Just short of the limit nothing happens.
        const int limitSeconds = k.limitMinutes > 0 ? k.limitMinutes * 60 : 300;
        RunSeconds(loop, limitSeconds - 2, [] { return false; });
        ASSERT_EQ(toMove, a->driver->Game().GetSideToMove());
        ASSERT_NE(gameplay::PLAY_STOPPED, slow.driver->GetPlayState());
        RunSeconds(loop, 4, [&] { return slow.driver->GetPlayState() == gameplay::PLAY_STOPPED; });

        if (!k.endsByTime) {
            EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
            EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
            EXPECT_TRUE(a->questions.empty());
            EXPECT_TRUE(b->questions.empty());
            continue;
        }
        Run();
        // Told once by the side whose time ran out; the watcher hears it from the side it watches.
        EXPECT_EQ(1, slow.SentTo(other, NPM_CLOCK_EXPIRED));
        EXPECT_EQ(0, other.SentTo(slow, NPM_CLOCK_EXPIRED));
        EXPECT_EQ(1, a->SentTo(*c, NPM_CLOCK_EXPIRED));
        EXPECT_EQ(k.result, a->driver->LastResultText());
        EXPECT_EQ(k.result, b->driver->LastResultText());
        EXPECT_EQ(k.result, c->driver->LastResultText());
        EXPECT_EQ(a->Cells(), b->Cells());
        EXPECT_EQ(a->Cells(), c->Cells());
        // Both were asked for a rematch, said no, and are back to no game.
        EXPECT_EQ(1u, a->questions.size());
        EXPECT_EQ(1u, b->questions.size());
        EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
        EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
    }
}

// A game that ends by time or by resignation leaves its result on the watcher's
// board until something else is shown, as the players' questions keep it.
TEST_F(NetGameTest, AWatcherKeepsTheResultOfAnEndedGameOnItsBoard) {
    struct Case {
        const char* name;
        bool byTime;
        const char16_t* result;
    };
    const Case cases[] = {
        {"time-out", true, u"先手「時間切れ」により、後手の勝ちです。"},
        {"resignation", false, u"先手「降参」により、後手の勝ちです。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(FreshNodesWithWatcher());
        a->answers = {false};
        b->answers = {false};
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 1, u"", 0, true));
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
        if (k.byTime)
            RunSeconds(loop, 64, [&] { return a->driver->GetPlayState() == gameplay::PLAY_STOPPED; });
        else
            a->driver->Resign();
        Run();
        ASSERT_EQ(k.result, c->driver->LastResultText());
        ASSERT_FALSE(c->board.messages.empty());
        const auto shown = std::find(c->board.messages.rbegin(), c->board.messages.rend(), k.result);
        ASSERT_NE(c->board.messages.rend(), shown);
        EXPECT_EQ(0, c->board.messageMs[static_cast<size_t>(c->board.messages.rend() - shown - 1)])
            << "shown until something else is";
        EXPECT_EQ(k.result, c->board.Showing());
        RunSeconds(loop, 5, [] { return false; });
        EXPECT_EQ(k.result, c->board.Showing());
    }
}

TEST_F(NetGameTest, AWatcherRepeatsAgreedTakeBacksAndTurnChangesWithItsRecordAndClocks) {
    struct Case {
        const char* name;
        bool askOnOwnTurn; // as the command does; else on the opponent's turn
        bool watcherKeepsRecordAndClocks;
    };
    const Case cases[] = {
        {"asked on the asker's turn", true, true},
        {"asked on the opponent's turn", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(FreshNodesWithWatcher());
        a->answers = {false};
        b->answers = {false};
        StartGame();
        // Four moves with time on both clocks, and a fifth when alice asks on bob's turn.
        const int played = k.askOnOwnTurn ? 4 : 5;
        for (int i = 0; i < played; ++i) {
            RunSeconds(loop, 3, [] { return false; });
            PlayOneMove();
        }
        ASSERT_EQ(played, c->driver->MovesPlayed());
        ASSERT_GT(a->driver->BlackClockMs(), 0);
        ASSERT_GT(a->driver->WhiteClockMs(), 0);

        // Alice takes her last move back; bob agrees.
        b->answers = {true};
        if (k.askOnOwnTurn) {
            a->driver->TakeBack();
        } else {
            ASSERT_TRUE(a->Net().RequestUndo());
        }
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
        const int back = a->driver->MovesPlayed();
        EXPECT_LT(back, played);
        EXPECT_EQ(back, b->driver->MovesPlayed());
        EXPECT_EQ(back, c->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), c->Cells());
        EXPECT_EQ(a->driver->Game().GetSideToMove(), c->driver->Game().GetSideToMove());
        // The rows before the position shown keep their moves.
        ASSERT_GE(c->driver->Records().size(), static_cast<size_t>(back));
        int rowsWithMoves = 0;
        for (int i = 0; i < back; ++i)
            rowsWithMoves += c->driver->Records()[static_cast<size_t>(i)].played != kNoPlayedCandidate ? 1 : 0;
        if (k.watcherKeepsRecordAndClocks) {
            EXPECT_EQ(back, rowsWithMoves);
            EXPECT_NEAR(a->driver->BlackClockMs(), c->driver->BlackClockMs(), 1000);
            EXPECT_NEAR(a->driver->WhiteClockMs(), c->driver->WhiteClockMs(), 1000);
            EXPECT_EQ(1, a->SentTo(*c, NPM_WATCH_STATE)) << "only the game's start goes as a whole position";
        }

        // Bob asks to change sides; alice agrees: the watcher swaps the players too.
        a->answers = {true};
        ASSERT_TRUE(b->Net().RequestTurnChange());
        Run();
        ASSERT_EQ(COLOR_WHITE, a->Net().LocalColour());
        ASSERT_NE(nullptr, c->driver->GetSelectedPlayer(COLOR_BLACK));
        EXPECT_EQ(u"bob", c->driver->GetSelectedPlayer(COLOR_BLACK)->handle);
        EXPECT_EQ(u"alice", c->driver->GetSelectedPlayer(COLOR_WHITE)->handle);
        EXPECT_EQ(back, c->driver->MovesPlayed());
        if (k.watcherKeepsRecordAndClocks) {
            EXPECT_NEAR(a->driver->BlackClockMs(), c->driver->BlackClockMs(), 1000);
        }
        // The game goes on the same on every board.
        RunSeconds(loop, 2, [] { return false; });
        PlayOneMove();
        EXPECT_EQ(back + 1, c->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), c->Cells());
        EXPECT_EQ(a->Cells(), b->Cells());
    }
}

// The watched player's game stops without an end of its own: its opponent's
// program vanished, and the player noticed the lost connection or stopped the
// game itself. The watcher's board keeps the last position with its clocks
// standing, and follows the player's next game.
TEST_F(NetGameTest, AWatcherStopsWithThePlayersGameAndFollowsTheNextOne) {
    struct Case {
        const char* name;
        bool playerStops; // else the player hears that the opponent's connection went
    };
    const Case cases[] = {{"the opponent's connection goes", false}, {"the player stops the game", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(FreshNodesWithWatcher());
        a->answers = {false};
        b->answers = {false};
        StartGame();
        for (int i = 0; i < 3; ++i) {
            RunSeconds(loop, 2, [] { return false; });
            PlayOneMove();
        }
        ASSERT_NE(gameplay::PLAY_STOPPED, c->driver->GetPlayState());

        // Bob's program is killed: nothing of it reaches anyone any more.
        b->connected = false;
        if (k.playerStops)
            a->driver->StopGame();
        else
            a->Net().OnPeerLost(b->self);
        Run();
        ASSERT_EQ(NETPLAY_IDLE, a->Net().State());
        EXPECT_EQ(gameplay::PLAY_STOPPED, c->driver->GetPlayState()) << "the watcher's game is over too";
        EXPECT_EQ(NETPLAY_WATCHING, c->Net().State()) << "the watcher stays for the next game";
        EXPECT_EQ(1u, a->Net().Watchers().size());
        EXPECT_EQ(a->Cells(), c->Cells());
        EXPECT_EQ(3, c->driver->MovesPlayed());
        const int black = c->driver->BlackClockMs(), white = c->driver->WhiteClockMs();
        RunSeconds(loop, 90, [] { return false; });
        EXPECT_EQ(black, c->driver->BlackClockMs()) << "no clock runs on the watcher's board";
        EXPECT_EQ(white, c->driver->WhiteClockMs());

        // Bob's program comes back and alice plays again: the watcher follows.
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get(), c.get()};
        a->answers = {false};
        b->answers = {false};
        StartGame();
        EXPECT_NE(gameplay::PLAY_STOPPED, c->driver->GetPlayState());
        PlayOneMove();
        EXPECT_EQ(a->Cells(), c->Cells());
        EXPECT_EQ(1, c->driver->MovesPlayed());
    }
}

TEST_F(NetGameTest, TheComputerPlayerStopsTheGameWhenTheOpponentKeepsItWaiting) {
    struct Case {
        bool computerMode;
        int forcedEndSeconds;
        int waitSeconds;
        bool stopped;
    };
    const Case cases[] = {
        {true, 60, 60, true},    {true, 60, 58, false},
        {true, 300, 300, true},  {true, -1, 900, false}, // no forced end chosen
        {false, 60, 120, false},                         // the user answers: no forced end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << k.computerMode << " end " << k.forcedEndSeconds << " wait " << k.waitSeconds);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        CPlayerComp computer;
        computer.SetDefaults();
        computer.handle = u"zk";
        if (k.computerMode) b->Net().SetLocalPlayer(&computer);
        b->Net().policies.computerMode = k.computerMode;
        b->Net().policies.gameRequests = 1;
        b->Net().policies.forcedEndSeconds = k.forcedEndSeconds;
        StartGame();
        // The human (black) thinks; the computer waits.
        RunSeconds(loop, k.waitSeconds, [] { return false; });
        Run();
        if (k.stopped) {
            EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
            EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
            EXPECT_TRUE(a->HasMessage(u"「bob」さんが「中断」しました"));
            EXPECT_EQ(gameplay::PLAY_STOPPED, b->driver->GetPlayState());
            continue;
        }
        EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
        EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
    }
}

TEST_F(NetGameTest, EveryMoveOfTheOpponentStartsTheComputersWaitAgain) {
    CPlayerComp computer;
    computer.SetDefaults();
    computer.handle = u"zk";
    b->Net().SetLocalPlayer(&computer);
    b->Net().policies.computerMode = true;
    b->Net().policies.gameRequests = 1;
    b->Net().policies.forcedEndSeconds = 60;
    StartGame();
    // Three moves of 50 seconds each: more than the wait in all, less each time.
    for (int i = 0; i < 3; ++i) {
        RunSeconds(loop, 50, [] { return false; });
        ASSERT_EQ(NETPLAY_PLAYING, b->Net().State()) << "move " << i;
        ASSERT_EQ(gameplay::PLAY_HUMAN, a->driver->GetPlayState());
        PlayOneMove();
        RunWithTime(); // the computer answers
    }
    EXPECT_EQ(NETPLAY_PLAYING, a->Net().State());
    EXPECT_EQ(6, a->driver->MovesPlayed());
}

TEST_F(NetGameTest, ComputerSettingsChangesGoToTheOpponentOnlyDuringAGame) {
    // Without a game there is nobody to tell.
    EXPECT_FALSE(a->Net().ChangeComputerSettings(3, false));
    EXPECT_EQ(0, std::count(a->sent.begin(), a->sent.end(), NPM_COMPUTER_SETTINGS));

    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 2, true));
    Run();
    ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
    EXPECT_EQ(2, b->Net().ComputerLevel());
    EXPECT_TRUE(b->Net().CommentAllowed());

    const struct {
        int level;
        bool comments;
        int32_t argument;
    } cases[] = {{3, false, 3}, {0, true, 0x100}, {4, true, 0x104}, {9, false, 4}};
    for (const auto& k : cases) {
        a->sent.clear();
        a->sentValues.clear();
        ASSERT_TRUE(a->Net().ChangeComputerSettings(k.level, k.comments));
        ASSERT_EQ(std::vector<int32_t>{NPM_COMPUTER_SETTINGS}, a->sent);
        EXPECT_EQ(k.argument | a->Net().Serial() << 16, a->sentValues[0]);
        EXPECT_EQ(std::min(k.level, 4), a->Net().ComputerLevel());
        EXPECT_EQ(k.comments, a->Net().CommentAllowed());
        Run();
        // The receiver takes note of nothing: its game goes on as it was.
        EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
        EXPECT_TRUE(b->sent.empty() || b->sent.back() != NPM_ABORT);
    }
    // Watching a game is no game with an opponent.
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
    EXPECT_FALSE(c->Net().ChangeComputerSettings(1, true));
}

// The settings dialog of the computer opponent keeps what it was given, and the
// opponent hears of it as soon as one is known: while the request waits for its
// answer too, not only while moves are played.
TEST_F(NetGameTest, ComputerSettingsAreKeptAndReachTheOpponentWhileOneIsKnown) {
    EXPECT_FALSE(a->Net().ChangeComputerSettings(3, false));
    EXPECT_EQ(3, a->Net().ComputerLevel());
    EXPECT_FALSE(a->Net().CommentAllowed());
    EXPECT_EQ(0, std::count(a->sent.begin(), a->sent.end(), NPM_COMPUTER_SETTINGS));

    b->paused = true; // the request waits for its answer
    ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 0, u"", 1, true));
    Run();
    ASSERT_EQ(NETPLAY_APPLYING, a->Net().State());
    a->sent.clear();
    a->sentValues.clear();
    EXPECT_TRUE(a->Net().ChangeComputerSettings(2, true));
    ASSERT_EQ(std::vector<int32_t>{NPM_COMPUTER_SETTINGS}, a->sent);
    EXPECT_EQ(b->self.port, a->sentTo.back());
    EXPECT_EQ(0x102 | a->Net().Serial() << 16, a->sentValues[0]);
    b->LetIn();
    Run();
    EXPECT_EQ(NETPLAY_PLAYING, b->Net().State());
}

TEST_F(NetGameTest, ThePanelListsTheNetworkPlayersAndThePopupFindsTheirPeers) {
    c = std::make_unique<Node>(network, 40103, u"carol", options);
    ASSERT_TRUE(c->Net().RequestWatch(a->self));
    Run();
    StartGame();
    Run();
    // Each side lists its own player and the opponent's, on their colours.
    ASSERT_EQ(&a->human, a->panel.netBlack);
    ASSERT_NE(nullptr, a->panel.netWhite);
    EXPECT_EQ(PLAYER_NETWORK, a->panel.netWhite->kind);
    EXPECT_EQ(u"bob", a->panel.netWhite->handle);
    EXPECT_EQ(&b->human, b->panel.netWhite);
    ASSERT_NE(nullptr, b->panel.netBlack);
    EXPECT_EQ(u"alice", b->panel.netBlack->handle);
    // The watcher lists both players of the watched game.
    ASSERT_NE(nullptr, c->panel.netBlack);
    ASSERT_NE(nullptr, c->panel.netWhite);
    EXPECT_EQ(u"alice", c->panel.netBlack->handle);
    EXPECT_EQ(u"bob", c->panel.netWhite->handle);

    // The popup of a network player reaches its peer; a local player has none.
    NetPeerInfo peer{};
    ASSERT_TRUE(a->Net().PeerOfPlayer(a->panel.netWhite, peer));
    EXPECT_EQ(b->self.port, peer.port);
    EXPECT_EQ(0, peer.flags & NetGame::kWatchedPeerFlag);
    EXPECT_FALSE(a->Net().PeerOfPlayer(&a->human, peer));
    EXPECT_FALSE(a->Net().PeerOfPlayer(nullptr, peer));
    // The watcher reaches the watched player directly and its opponent through the watch state.
    ASSERT_TRUE(c->Net().PeerOfPlayer(c->panel.netBlack, peer));
    EXPECT_EQ(a->self.port, peer.port);
    ASSERT_TRUE(c->Net().PeerOfPlayer(c->panel.netWhite, peer));
    EXPECT_EQ(b->self.port, peer.port);
    EXPECT_EQ(NetGame::kWatchedPeerFlag, peer.flags & NetGame::kWatchedPeerFlag);
    EXPECT_EQ(u"bob", std::u16string(peer.handle));

    // A turn change moves them to the other colours on both sides.
    b->answers = {true};
    ASSERT_TRUE(a->Net().RequestTurnChange());
    Run();
    EXPECT_EQ(&a->human, a->panel.netWhite);
    EXPECT_EQ(u"bob", a->panel.netBlack->handle);
    EXPECT_EQ(&b->human, b->panel.netBlack);

    // After the game the lists are the local players again, and the old player has no peer.
    const CPlayer* old = a->panel.netBlack;
    a->driver->StopGame();
    Run();
    for (Node* n : {a.get(), b.get()}) {
        EXPECT_EQ(nullptr, n->panel.netBlack);
        EXPECT_EQ(nullptr, n->panel.netWhite);
    }
    EXPECT_FALSE(a->Net().PeerOfPlayer(old, peer));
}

TEST_F(NetGameTest, AGameThatEndsWhileATakeBackIsAskedEndsOnBothSides) {
    // The computer player never answers take-backs (a policy without an answer), so
    // the user's question stays open while the user's time or patience runs out.
    struct Case {
        bool byTime; // else the user resigns
        const char16_t* result;
    };
    const Case cases[] = {
        {true, u"先手「時間切れ」により、後手の勝ちです。"},
        {false, u"先手「降参」により、後手の勝ちです。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.byTime ? "time" : "resign");
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        CPlayerComp computer;
        computer.SetDefaults();
        computer.handle = u"zk";
        b->Net().SetLocalPlayer(&computer);
        b->Net().policies.computerMode = true;
        b->Net().policies.gameRequests = 1;
        b->Net().policies.undo = 2;
        b->Net().policies.rematch = 0;
        a->answers = {false};
        ASSERT_TRUE(a->Net().RequestGame(b->self, false, true, 1, u"", 0, true));
        Run();
        PlayOneMove();
        RunWithTime(); // the computer answers
        ASSERT_EQ(COLOR_BLACK, a->driver->Game().GetSideToMove());
        ASSERT_TRUE(a->Net().RequestUndo());
        Run();
        ASSERT_EQ(NETPLAY_UNDO_ASKED, a->Net().State());
        if (k.byTime)
            RunSeconds(loop, 70, [&] { return a->driver->GetPlayState() == gameplay::PLAY_STOPPED; });
        else
            a->driver->Resign();
        Run();
        EXPECT_EQ(k.result, a->driver->LastResultText());
        EXPECT_EQ(k.result, b->driver->LastResultText());
        // The user was asked for a rematch, and both sides are back to no game.
        EXPECT_EQ(1u, a->questions.size());
        EXPECT_EQ(NETPLAY_IDLE, a->Net().State());
        EXPECT_EQ(NETPLAY_IDLE, b->Net().State());
    }
}

TEST_F(NetGameTest, AResignationOrTimeOutIsChargedToTheSenderAndOnlyTheOpponentsCount) {
    // alice plays black against bob; what arrives at alice, on whose turn.
    struct Case {
        const char* name;
        int32_t code;
        bool fromOpponent;
        bool onAlicesTurn;
        bool questionOpen;      // alice has asked for a take-back
        const char16_t* result; // empty: the game goes on
    };
    const Case cases[] = {
        {"resign on the opponent's turn", NPM_RESIGN, true, false, false, u"後手「降参」により、先手の勝ちです。"},
        {"resign on alice's turn", NPM_RESIGN, true, true, false, u"後手「降参」により、先手の勝ちです。"},
        {"time-out on the opponent's turn", NPM_CLOCK_EXPIRED, true, false, false,
         u"後手「時間切れ」により、先手の勝ちです。"},
        {"time-out on alice's turn", NPM_CLOCK_EXPIRED, true, true, false, u""},
        {"resign with a question open", NPM_RESIGN, true, true, true, u"後手「降参」により、先手の勝ちです。"},
        {"stranger's resign on alice's turn", NPM_RESIGN, false, true, false, u""},
        {"stranger's resign on the opponent's turn", NPM_RESIGN, false, false, false, u""},
        {"stranger's time-out on the opponent's turn", NPM_CLOCK_EXPIRED, false, false, false, u""},
        {"stranger's resign with a question open", NPM_RESIGN, false, true, true, u""},
        {"stranger's time-out with a question open", NPM_CLOCK_EXPIRED, false, true, true, u""},
    };
    const NetPeerInfo stranger = PeerOf(40199, u"mallory");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        a->answers = {false};
        b->answers = {false, false};
        StartGame();
        PlayOneMove();                     // alice
        if (k.onAlicesTurn) PlayOneMove(); // bob
        ASSERT_EQ(k.onAlicesTurn ? COLOR_BLACK : COLOR_WHITE, a->driver->Game().GetSideToMove());
        if (k.questionOpen) {
            ASSERT_TRUE(a->Net().RequestUndo());
            b->connected = false; // bob's answer does not come back before the message
            Run();
            ASSERT_EQ(NETPLAY_UNDO_ASKED, a->Net().State());
        }
        a->Net().OnMessage(k.fromOpponent ? b->self : stranger, k.code, 0, nullptr, 0);
        Run();
        EXPECT_EQ(std::u16string(k.result), a->driver->LastResultText());
        if (std::u16string(k.result).empty()) {
            EXPECT_EQ(k.questionOpen ? NETPLAY_UNDO_ASKED : NETPLAY_PLAYING, a->Net().State());
            EXPECT_NE(gameplay::PLAY_STOPPED, a->driver->GetPlayState());
        }
    }
}

TEST_F(NetGameTest, ResigningOnTheOpponentsTurnLosesOnBothSides) {
    StartGame();
    PlayOneMove(); // alice; now bob is to move
    a->answers = {false};
    b->answers = {false};
    a->driver->Resign();
    Run();
    EXPECT_EQ(u"先手「降参」により、後手の勝ちです。", a->driver->LastResultText());
    EXPECT_EQ(u"先手「降参」により、後手の勝ちです。", b->driver->LastResultText());
}

TEST_F(NetGameTest, AWatcherChargesAResignationMadeOnTheResignersTurnAsBothPlayersDo) {
    // The resign command is offered on the user's own turn only, so the side to
    // move is the side that gave up when the watched player passes either
    // player's resignation on (the message does not say whose it was).
    struct Case {
        const char* name;
        int movesFirst;
        bool aliceResigns; // alice is watched and plays black
        const char16_t* result;
    };
    const Case cases[] = {
        {"the watched player on her turn", 0, true, u"先手「降参」により、後手の勝ちです。"},
        {"her opponent on his turn", 1, false, u"後手「降参」により、先手の勝ちです。"},
        {"the watched player later in the game", 2, true, u"先手「降参」により、後手の勝ちです。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.reset();
        b.reset();
        a.reset();
        network.nodes.clear();
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        c = std::make_unique<Node>(network, 40103, u"carol", options);
        ASSERT_TRUE(c->Net().RequestWatch(a->self));
        Run();
        ASSERT_EQ(NETPLAY_WATCHING, c->Net().State());
        a->answers = {false};
        b->answers = {false};
        StartGame();
        for (int i = 0; i < k.movesFirst; ++i) PlayOneMove();
        Node& resigner = k.aliceResigns ? *a : *b;
        ASSERT_EQ(resigner.Net().LocalColour(), a->driver->Game().GetSideToMove());
        resigner.driver->Resign();
        Run();
        EXPECT_EQ(k.result, a->driver->LastResultText());
        EXPECT_EQ(k.result, b->driver->LastResultText());
        EXPECT_EQ(k.result, c->driver->LastResultText());
    }
}

TEST_F(NetGameTest, ARequestsComputerLevelStaysWithinTheFiveLevels) {
    NetGameRequest r;
    std::memset(&r, 0, sizeof r);
    r.start.cell[27] = r.start.cell[36] = COLOR_WHITE;
    r.start.cell[28] = r.start.cell[35] = COLOR_BLACK;
    std::memset(r.moves.move, kMoveListEnd, sizeof r.moves.move);
    r.sideToMove = COLOR_BLACK;
    r.receiverColour = COLOR_WHITE;
    const struct {
        uint8_t level;
        int kept;
    } cases[] = {{0, 0}, {4, 4}, {5, 4}, {255, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.level));
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        r.computerLevel = k.level;
        r.commentAllowed = 7;
        b->Net().OnMessage(a->self, NPM_GAME_REQUEST, sizeof r, &r, sizeof r);
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
        EXPECT_EQ(k.kept, b->Net().ComputerLevel());
        EXPECT_TRUE(b->Net().CommentAllowed());
    }
}

} // namespace
} // namespace gameplay::test

namespace gameplay::test {
namespace {

// A take-back or a change of sides agreed while a move is on its way between the
// boards (still shown on the mover's board, so not yet sent; or arrived and still
// blinking on the other) is carried out in the same position on both boards: a
// question asked meanwhile goes after the move, and what comes after a move waits
// until it is on the board. Both boards and the watcher end in the same position
// with one player to move, and the game goes on.
TEST_F(NetGameTest, AnAgreementWhileAMoveIsOnItsWayLeavesBothBoardsInStep) {
    enum Question { TakeBack, TurnChange };
    options.visualSwitches[9] = 1; // the opponent's move blinks before it is played
    for (const Question question : {TakeBack, TurnChange})
        for (const bool aliceAsks : {true, false})
            for (const bool blinking : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << (aliceAsks ? "alice" : "bob") << (question == TakeBack ? " takes back" : " swaps sides")
                             << (blinking ? " while alice's move blinks on bob's board"
                                          : " while alice's move is shown on her board"));
                ASSERT_TRUE(FreshNodesWithWatcher());
                StartGame();
                PlayOneMove(); // alice
                RunWithTime();
                PlayOneMove(); // bob
                RunWithTime();
                ASSERT_EQ(2, a->driver->MovesPlayed());
                ASSERT_EQ(PLAY_HUMAN, a->driver->GetPlayState());
                // Alice moves: on her board its sound is still waited for, or it has
                // reached bob's board, where it still blinks.
                if (!blinking) a->frame.waits = {{GameEvent::MovePlayed, EventSoundWait{true, 0}}};
                ClickFirstLegalSquare(*a);
                ASSERT_EQ(3, a->driver->MovesPlayed());
                ASSERT_EQ(2, b->driver->MovesPlayed());
                Node& asker = aliceAsks ? *a : *b;
                Node& answerer = aliceAsks ? *b : *a;
                answerer.answers = {true};
                ASSERT_TRUE(question == TakeBack ? asker.Net().RequestUndo() : asker.Net().RequestTurnChange());
                Run();
                a->frame.EndSounds();
                a->frame.waits.clear();
                RunWithTime();

                // A take-back goes back to the asker's last turn; a change of sides keeps the moves.
                const int moves = question == TurnChange ? 3 : aliceAsks ? 2 : 1;
                EXPECT_EQ(moves, a->driver->MovesPlayed());
                EXPECT_EQ(moves, b->driver->MovesPlayed());
                EXPECT_EQ(moves, c->driver->MovesPlayed());
                EXPECT_EQ(a->Cells(), b->Cells());
                EXPECT_EQ(a->Cells(), c->Cells());
                ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
                ASSERT_EQ(NETPLAY_PLAYING, b->Net().State());
                ASSERT_NE(a->Net().LocalColour(), b->Net().LocalColour());
                const int side = a->driver->Game().GetSideToMove();
                ASSERT_EQ(side, b->driver->Game().GetSideToMove());
                Node& mover = a->Net().LocalColour() == side ? *a : *b;
                Node& other = &mover == a.get() ? *b : *a;
                EXPECT_EQ(PLAY_HUMAN, mover.driver->GetPlayState());
                EXPECT_EQ(PLAY_NETWORK, other.driver->GetPlayState());
                ClickFirstLegalSquare(mover);
                RunWithTime();
                EXPECT_EQ(moves + 1, other.driver->MovesPlayed()) << "the game goes on";
                EXPECT_EQ(a->Cells(), b->Cells());
                EXPECT_EQ(a->Cells(), c->Cells());
            }
}

// A move played while a question to the opponent is still open (the opponent
// moved before it saw the question) reaches the watchers as well.
TEST_F(NetGameTest, TheWatcherGetsAMovePlayedWhileAQuestionIsOpen) {
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "take-back asked" : "change of sides asked");
        ASSERT_TRUE(FreshNodesWithWatcher());
        StartGame();
        PlayOneMove(); // alice; bob to move
        b->paused = true;
        ASSERT_TRUE(undo ? a->Net().RequestUndo() : a->Net().RequestTurnChange());
        Run();
        ClickFirstLegalSquare(*b);
        ASSERT_EQ(2, a->driver->MovesPlayed());
        EXPECT_EQ(2, c->driver->MovesPlayed());
        b->answers = {false};
        b->LetIn();
        Run();
        ASSERT_EQ(NETPLAY_PLAYING, a->Net().State());
        EXPECT_EQ(a->Cells(), c->Cells());
        PlayOneMove();
        EXPECT_EQ(3, c->driver->MovesPlayed());
        EXPECT_EQ(a->Cells(), c->Cells());
    }
}

} // namespace
} // namespace gameplay::test

namespace gameplay::test {
namespace {

// Each program times the turns as they run on its own board: a turn counts from
// its start there (the position after the last move is on the board and
// analysed) until its move is played there. The user's own clock therefore
// holds only the time the user took; the opponent's holds the opponent's time
// and, as no message carries a time, the time the opponent's program took to
// show the two moves. Nothing is charged while a move is shown, and a move the
// user makes while the opponent's move is still shown costs the user nothing.
TEST_F(NetGameTest, EachBoardTimesTheTurnsAsTheyRunOnIt) {
    constexpr int kShowMs = 800; // every move's sound is waited for this long, on both boards
    struct Case {
        const char* name;
        int aliceMs; // each of alice's (black's) moves takes this long from the start of her turn
        int bobMs;   // and each of bob's (white's); -1: bob answers while alice's move is still shown
    };
    const Case cases[] = {
        {"both think", 3000, 2000},
        {"bob answers at once", 1500, -1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        a = std::make_unique<Node>(network, 40101, u"alice", options);
        b = std::make_unique<Node>(network, 40102, u"bob", options);
        network.nodes = {a.get(), b.get()};
        StartGame();
        for (Node* n : {a.get(), b.get()}) n->frame.waits = {{GameEvent::MovePlayed, EventSoundWait{false, kShowMs}}};
        auto pass = [&](int ms) {
            for (int left = ms; left > 0; left -= 100) {
                loop.Advance(100);
                Run();
            }
        };
        constexpr int kRounds = 3;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(PLAY_HUMAN, a->driver->GetPlayState());
            pass(t.aliceMs);
            ClickFirstLegalSquare(*a);
            pass(kShowMs); // shown on alice's board, then sent
            ASSERT_EQ(2 * round + 1, b->driver->MovesPlayed());
            if (t.bobMs < 0) {
                // Still shown on bob's board: his click waits for his turn.
                ASSERT_EQ(PLAY_RUNNING, b->driver->GetPlayState());
                ClickFirstLegalSquare(*b);
                pass(kShowMs);
            } else {
                pass(kShowMs);
                ASSERT_EQ(PLAY_HUMAN, b->driver->GetPlayState());
                pass(t.bobMs);
                ClickFirstLegalSquare(*b);
            }
            ASSERT_EQ(2 * round + 2, b->driver->MovesPlayed());
            pass(kShowMs); // shown on bob's board, then sent
            ASSERT_EQ(2 * round + 2, a->driver->MovesPlayed());
            pass(kShowMs); // shown on alice's board; her turn begins
        }
        const int bobThinks = std::max(t.bobMs, 0);
        EXPECT_EQ(kRounds * t.aliceMs, a->driver->BlackClockMs()) << "alice's own time on her board";
        EXPECT_EQ(kRounds * bobThinks, b->driver->WhiteClockMs()) << "bob's own time on his board";
        // On alice's board bob's turn runs from her move's being sent to his
        // move's arrival: his time and the showing of both moves on his board.
        // His click while her move was shown waited for that showing.
        EXPECT_EQ(kRounds * (bobThinks + 2 * kShowMs), a->driver->WhiteClockMs());
        // On bob's board alice's first turn runs from the game's start, each later
        // one from his move's being sent: each holds her time and the showing on
        // her board of her move, the later ones also of his move; so does her
        // turn now running there, which has begun while his last move is shown
        // on her board.
        EXPECT_EQ(kRounds * (t.aliceMs + 2 * kShowMs), b->driver->BlackClockMs());
        EXPECT_EQ(a->driver->BlackClockMs() / 1000, a->panel.blackSeconds);
        EXPECT_EQ(a->driver->WhiteClockMs() / 1000, a->panel.whiteSeconds);
        EXPECT_EQ(b->driver->BlackClockMs() / 1000, b->panel.blackSeconds);
        EXPECT_EQ(b->driver->WhiteClockMs() / 1000, b->panel.whiteSeconds);
        a->driver->StopGame();
        Run();
    }
}

} // namespace
} // namespace gameplay::test
