#include "shared/distsearch/SearchMaster.h"

#include "platform/base/Thread.h"
#include "shared/distsearch/NetClient.h"
#include "shared/engine/BookServices.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"
#include "shared/engine/SearchRecords.h"
#include "shared/msgqueue/MsgBlockPool.h"
#include "tests/distsearch/NetTestSupport.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/EngineTestPosition.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

void InitMasterEngineOnce() { testsupport::StartEngineOnce<struct InitEngineOnceTag>(16); }
using testdata::TestPosition;

// The positions of one endgame test file; every line of those files lists its moves.
std::vector<TestPosition> LoadPositions(const char* file) { return testdata::LoadEndgameFile(file); }

int DiscsOfMove(const TestPosition& p, int square) { return p.ScoreOf(square); }

EngineSettings ExactSettings() { return {{20, 0, 60, -1, 0, 0, 0, 0, 0, 30, 64, 64}}; }
EngineSettings DepthSettings(int depth) { return {{depth, 0, 0, 100, 0, 0, 0, 0, 0, 30, 64, 64}}; }

// The results the master hands to its callback (requests without a reply queue).
struct CallbackLog {
    std::mutex lock;
    std::vector<SearchResult> finals;
    int progress = 0;
    static int Callback(void* user, const SearchResult* r) {
        auto* self = static_cast<CallbackLog*>(user);
        std::lock_guard guard(self->lock);
        if (r->kind == SEARCHRESULT_PROGRESS)
            self->progress += r->tag == 4321;
        else
            self->finals.push_back(*r);
        return 0;
    }
};

class SearchMasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMasterEngineOnce();
        SetSearchOptions(SearchOptions{});
        master = std::make_unique<CSearchMaster>();
        master->SetProgressCallback(&CallbackLog::Callback, &log);
    }
    void TearDown() override {
        master->Stop();
        master.reset();
    }

    // A request through the engine's request path, answered into a reply queue;
    // progressMode 1 reports progress to the master's callback.
    SearchResult Search(const TestPosition& p, int kind, const EngineSettings& settings, int timeLimitMs = 0,
                        int progressMode = 0) {
        CReversiEngine engine;
        engine.SetPosition(testdata::CellsOf(p), testdata::SideOf(p));
        engine.Configure(0, 0, settings);
        return *engine.RequestSearch(kind, 1234, nullptr, timeLimitMs, 1, progressMode);
    }

    WorkerDescriptor RemoteDescriptor(uint16_t port, int threads) {
        WorkerDescriptor d{};
        d.peer.address = CNetClient::LoopbackAddress();
        d.peer.port = port;
        const char16_t name[] = u"Remote";
        std::memcpy(d.peer.handle, name, sizeof name);
        d.threadCount = threads;
        return d;
    }
    void Post(int32_t code, const void* record, size_t size) {
        void* data = AllocMsgBlock(size);
        std::memcpy(data, record, size);
        master->PostMessage(NewMsgEvent(code, static_cast<int32_t>(size), data));
    }
    std::vector<WorkerListRow> Workers() {
        WorkerListRow* rows = nullptr;
        const int n = master->GetWorkerTasks(0, &rows);
        std::vector<WorkerListRow> out(rows, rows + n);
        delete[] rows;
        return out;
    }

    // Waits until a worker that pick chooses has a task of the master, that is until
    // a search runs there. Every look is a request the master answers in its turn.
    template <class Pick>
    bool WaitForBusyWorker(Pick pick) {
        return netwait::WaitUntil([&] {
            for (const auto& row : Workers())
                if (pick(row) && row.entry.taskCount > 0) return true;
            return false;
        });
    }
    static bool AnyWorker(const WorkerListRow&) { return true; }

    CallbackLog log;
    std::unique_ptr<CSearchMaster> master;
};

TEST_F(SearchMasterTest, ExactSolvesMatchTheTestPositionsOnOneTwoAndFourWorkers) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    ASSERT_GE(positions.size(), 19u);
    for (int workers : {1, 2, 4}) {
        master->Start(nullptr, workers, 0);
        for (size_t i = 0; i < positions.size(); i += 3) {
            const TestPosition& p = positions[i];
            const SearchResult r = Search(p, SEARCH_BEST_MOVE, ExactSettings());
            ASSERT_EQ(SEARCH_BEST_MOVE, r.kind) << "workers " << workers << " position " << i + 1;
            ASSERT_GE(r.count, 1);
            EXPECT_EQ(p.BestScore() * 500, r.values[0]) << "workers " << workers << " position " << i + 1;
            EXPECT_EQ(p.BestScore(), DiscsOfMove(p, r.squares[0])) << "workers " << workers << " position " << i + 1;
        }
        master->Stop();
    }
}

// The nice values of this process's threads named name, read from the system.
std::vector<int> NiceOfThreadsNamed(const std::string& name) {
    std::vector<int> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename().string())));
        if (errno == 0) out.push_back(nice);
    }
    return out;
}

TEST(WorkerPriorityLevels, TheSevenIndexesAreSevenLevelsFromIdleToTimeCritical) {
    for (int index = 1; index < 7; ++index)
        EXPECT_LT(platform::NiceOfPriorityIndex(index), platform::NiceOfPriorityIndex(index - 1)) << index;
    EXPECT_EQ(0, platform::NiceOfPriorityIndex(3)) << "normal";
}

TEST_F(SearchMasterTest, SetWorkerPriorityGivesTheRunningWorkersTheirLevelAtOnce) {
    master->Start(nullptr, 2, 0);
    // Without privileges a thread's level can only go down.
    const std::vector<int> indexes = ::geteuid() == 0 ? std::vector<int>{5, 4, 3, 2, 1, 0} : std::vector<int>{1, 0};
    for (int index : indexes) {
        master->SetWorkerPriority(index);
        const int nice = platform::NiceOfPriorityIndex(index);
        // No task runs: the workers are waiting in their inboxes (the second may
        // still be starting, its thread not yet named).
        EXPECT_TRUE(netwait::WaitUntil([&] {
            return NiceOfThreadsNamed("VWorker0") == std::vector<int>{nice} &&
                   NiceOfThreadsNamed("VWorker1") == std::vector<int>{nice};
        })) << index;
    }
}

// An ordinary user's threads: a nice value may go up freely and down only as far as
// 20 - the soft nice limit, which the process may raise up to the hard one.
class UserNice final : public platform::NiceControl {
public:
    std::mutex lock;
    std::map<int, int> nice;
    platform::NiceLimit limit{0, 20};
    bool GetNice(int tid, int& value) override {
        std::lock_guard guard(lock);
        value = nice[tid];
        return true;
    }
    bool SetNice(int tid, int value) override {
        std::lock_guard guard(lock);
        if (value < nice[tid] && value < platform::LowestNiceOfLimit(limit.soft)) return false;
        nice[tid] = value;
        return true;
    }
    bool ReadLimit(platform::NiceLimit& out) override {
        std::lock_guard guard(lock);
        out = limit;
        return true;
    }
    bool WriteLimit(const platform::NiceLimit& in) override {
        std::lock_guard guard(lock);
        if (in.soft > limit.hard) return false;
        limit = in;
        return true;
    }
    std::vector<int> NiceOfThreadsNamed(const std::string& name) {
        std::vector<int> out;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (!std::getline(comm, line) || line != name) continue;
            int value = 0;
            GetNice(std::stoi(task.path().filename().string()), value);
            out.push_back(value);
        }
        return out;
    }
};

// A worker put at the idle level comes back to normal when the nice limit leaves
// room for it, and a level above the limit gives the highest the limit allows.
TEST_F(SearchMasterTest, SetWorkerPriorityRaisesTheWorkersAgainWithinTheNiceLimit) {
    UserNice system;
    platform::SetNiceControl(&system);
    struct Restore {
        ~Restore() { platform::SetNiceControl(nullptr); }
    } restore;
    master->Start(nullptr, 2, 0);
    for (int index : {0, 3, 5}) {
        master->SetWorkerPriority(index);
        const int nice = std::max(platform::NiceOfPriorityIndex(index), 0);
        EXPECT_TRUE(netwait::WaitUntil([&] {
            return system.NiceOfThreadsNamed("VWorker0") == std::vector<int>{nice} &&
                   system.NiceOfThreadsNamed("VWorker1") == std::vector<int>{nice};
        })) << index;
    }
    EXPECT_EQ(system.limit.soft, 20u);
}

TEST_F(SearchMasterTest, MoveValuesOfAllMovesAreExact) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 3, 0);
    const TestPosition& p = positions[1];
    const SearchResult r = Search(p, SEARCH_MOVE_VALUES, ExactSettings());
    ASSERT_EQ(SEARCH_MOVE_VALUES, r.kind);
    ASSERT_EQ(static_cast<int>(p.moves.size()), r.count);
    for (int i = 0; i < r.count; ++i)
        EXPECT_EQ(DiscsOfMove(p, r.squares[i]) * 500, r.values[i]) << "move " << int(r.squares[i]);
}

TEST_F(SearchMasterTest, FixedDepthSearchAgreesWithOneEngine) {
    // A midgame position: 12 moves into a game of the test file's first position's
    // ancestors is not at hand, so take a test position and search it shallow.
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 4, 0);
    for (size_t i = 0; i < positions.size(); i += 6) {
        const TestPosition& p = positions[i];
        CReversiEngine single;
        single.SetPosition(testdata::CellsOf(p), testdata::SideOf(p));
        single.Configure(0, 0, DepthSettings(7));
        g_ReversiHash.ClearOwnerEntries(0);
        const SearchResult expected = *single.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
        const SearchResult r = Search(p, SEARCH_BEST_MOVE, DepthSettings(7));
        ASSERT_GE(r.count, 1);
        EXPECT_EQ(expected.values[0], r.values[0]) << "position " << i + 1;
    }
}

TEST_F(SearchMasterTest, SplitSearchGivesTheUnsplitValue) {
    // Deep enough positions for the master to split running tasks into sub-searches.
    const auto positions = LoadPositions("fforum-20-39.obf");
    ASSERT_FALSE(positions.empty());
    master->Start(nullptr, 4, 0);
    const TestPosition& p = positions[6];
    ASSERT_EQ(20, p.Empties());
    const SearchResult r = Search(p, SEARCH_BEST_MOVE, ExactSettings());
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(p.BestScore() * 500, r.values[0]);
    EXPECT_EQ(p.BestScore(), DiscsOfMove(p, r.squares[0]));
}

TEST_F(SearchMasterTest, ImmediateAnswerLeavesEndgameSearchesToTheWorkers) {
    // Win/loss/draw and exact requests must reach the workers instead of being solved
    // by the master's own engine when it looks for an immediate answer.
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 2, 0);
    EngineSettings wld{{20, 60, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    const SearchResult r = Search(positions[4], SEARCH_BEST_MOVE, wld);
    ASSERT_GE(r.count, 1);
    std::vector<StatRow> rows;
    ASSERT_TRUE(master->GetStatistics(rows));
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(std::u16string(u"System"), std::u16string(rows[1].name));
    EXPECT_EQ(std::u16string(u"Kestrivandole0"), std::u16string(rows[2].name));
    EXPECT_GT(rows[2].nodes + rows[3].nodes, 0.0);
}

TEST_F(SearchMasterTest, ProgressReachesTheCallbackUnderTheRequestTag) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 2, 0);
    CReversiEngine engine;
    engine.SetPosition(testdata::CellsOf(positions[5]), testdata::SideOf(positions[5]));
    engine.Configure(0, 0, ExactSettings());
    const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 4321, nullptr, 0, 1, 1);
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(positions[5].BestScore() * 500, r.values[0]);
    std::lock_guard guard(log.lock);
    EXPECT_GT(log.progress, 0);
    EXPECT_TRUE(log.finals.empty()); // the answer went to the reply queue
}

// A whole search (one worker) whose merged answer turns into the book's move shows
// that move as the best line, once, with the book's type.
TEST_F(SearchMasterTest, AWholeSearchAnsweredByTheBookShowsTheBookMoveAsTheBestLine) {
    struct OneBookMove : IBookService {
        int square = -1;
        void GetBookMoves(int, const BoardCells*, const uint8_t*, const uint8_t* candidates, int count, int,
                          int16_t* outValues, uint8_t*) override {
            for (int i = 0; i < count; ++i) outValues[i] = (candidates[i] & 63) == square ? 30000 : kBookNoValue;
        }
        int32_t ChooseBookMove(int, const BoardCells*, const uint8_t*) override { return 0; }
    } book;
    struct Lines {
        std::mutex lock;
        std::vector<ProgressLine> lines;
        static int Callback(void* user, const SearchResult* r) {
            auto* self = static_cast<Lines*>(user);
            std::lock_guard guard(self->lock);
            if (r->kind == SEARCHRESULT_PROGRESS) self->lines.push_back(ReadProgressRecord(*r));
            return 0;
        }
    } progress;
    const auto positions = LoadPositions("fforum-1-19.obf");
    CReversiEngine engine;
    engine.SetPosition(testdata::CellsOf(positions[0]), testdata::SideOf(positions[0]));
    uint8_t moves[64];
    ASSERT_GT(engine.board.GetMoveListFor(moves, engine.GetSideToMove()), 1);
    book.square = moves[0];
    SearchOptions options;
    options.reportBest = true;
    options.bookMode = 0; // the book does not answer by itself: its moves are merged back
    SetSearchOptions(options);
    SetBookService(&book);
    master->SetProgressCallback(&Lines::Callback, &progress);
    master->Start(nullptr, 1, 0);
    EngineSettings settings = DepthSettings(4);
    settings[ES_USE_BOOK] = 1;
    engine.Configure(0, 0, settings);
    const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 4321, nullptr, 0, 1, 1);
    SetBookService(nullptr);
    SetSearchOptions(SearchOptions{});
    EXPECT_EQ(r.code, SEARCHKIND_BOOK);
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(r.squares[0], book.square);
    int bookLines = 0;
    for (const ProgressLine& line : progress.lines)
        if (line.kind == PROGRESS_PRINCIPAL_LINE && line.options[0] == 0) {
            ++bookLines;
            EXPECT_EQ(line.moves[0], book.square);
        }
    EXPECT_EQ(bookLines, 1);
}

// The best lines (kind 18) a remote requester is sent while the master searches
// the best move of a position, until one of the given depth has come.
void CollectRemoteBestLines(CSearchMaster& master, const std::function<void(int32_t, const void*, size_t)>& post,
                            const CReversiEngine& position, const EngineSettings& settings, int depth,
                            std::vector<ProgressLine>& best) {
    SearchOptions options{};
    options.reportBest = true;
    SetSearchOptions(options);
    nettest::Node host{u"master"};
    nettest::Node requester{u"requester"};
    ASSERT_TRUE(nettest::Connect(requester, host));
    master.Start(&host.client, 2, 0); // two workers: the passes are spread over them
    // The master stops before the client it sends through goes, whatever fails.
    struct StopFirst {
        CSearchMaster& master;
        ~StopFirst() { master.Stop(); }
    } stopFirst{master};
    ClientDescriptor client{};
    client.peer = nettest::PeerAt(requester.port());
    client.capacity = 64;
    client.priorityLimit = 6;
    post(SMREQ_ADD_CLIENT, &client, sizeof client);
    auto* request = static_cast<SearchRequest*>(std::calloc(1, sizeof(SearchRequest)));
    ASSERT_NE(request, nullptr);
    request->progressMode = 1;
    request->priority = -1;
    request->settings = settings;
    request->kind = SEARCH_BEST_MOVE;
    request->tag = 77;
    request->sideToMove = position.GetMoveHistory(request->game);
    NetEvent* e = MakeQueueMessage(SMREQ_SEARCH, request, static_cast<int32_t>(sizeof(SearchRequest)));
    ASSERT_NE(e, nullptr);
    e->peer = client.peer;
    master.PostMessage(e);
    const auto done = [&] {
        return std::any_of(best.begin(), best.end(), [&](const ProgressLine& l) { return l.options[1] == depth; });
    };
    while (!done()) {
        nettest::EventPtr got(static_cast<NetEvent*>(requester.queue.Pop(120'000)));
        if (!got) break;
        if (got->code != WKMSG_PROGRESS || !got->data) continue;
        std::vector<ProgressLine> lines(kMaxProgressLines);
        int count = 0;
        ASSERT_TRUE(UnpackProgressLines(static_cast<const uint8_t*>(got->data), static_cast<size_t>(got->value),
                                        lines.data(), &count));
        for (int i = 0; i < count; ++i)
            if (lines[static_cast<size_t>(i)].kind == PROGRESS_PRINCIPAL_LINE)
                best.push_back(lines[static_cast<size_t>(i)]);
    }
}

// A search with the selectivity left open (-1), to the end of the game and in
// the midgame: the best line a remote requester is sent from the last pass to the
// end (depth = empties) carries the evaluation profile's table value for the
// position's move, not 100; a midgame line says that none is given (255), not 0
// percent, and the requester shows its own profile's value.
TEST_F(SearchMasterTest, TheBestLinesOfASearchWhoseLevelLeavesTheSelectivityOpen) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    const struct Row {
        const char* name;
        int empties;
        int depth; // settings [0]
        int linesDepth;
        int precision;
    } rows[] = {
        // Twelve empties: a pass at depth 8, then the last one to the end.
        {"the last pass to the end", 12, 60, 12, 57},
        {"a midgame search", 60, 8, 8, 255}, // the position as it stands
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        master = std::make_unique<CSearchMaster>();
        CReversiBoard board;
        board.SetCells(testdata::CellsOf(positions[0]));
        board.SetSideToMove(testdata::SideOf(positions[0]));
        int empties = positions[0].Empties();
        while (empties > r.empties) {
            uint8_t moves[64];
            ASSERT_GT(board.GetMoveListFor(moves, board.GetSideToMove()), 0);
            board.PlayMove(moves[0], static_cast<uint8_t>(board.GetSideToMove()));
            --empties;
        }
        BoardCells cells;
        board.GetCells(cells);
        CReversiEngine position;
        position.SetPosition(cells, board.GetSideToMove());
        // The profile's table says 57 for this move.
        struct Restore {
            int16_t& entry;
            const int16_t saved;
            ~Restore() {
                entry = saved;
                SetSearchOptions(SearchOptions{});
            }
        } restore{g_EvalProfiles[0].mpc[0].precision[60 - empties], g_EvalProfiles[0].mpc[0].precision[60 - empties]};
        restore.entry = 57;
        std::vector<ProgressLine> best;
        CollectRemoteBestLines(
            *master, [this](int32_t code, const void* record, size_t size) { Post(code, record, size); }, position,
            EngineSettings{{r.depth, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}}, r.linesDepth, best);
        const auto line =
            std::find_if(best.begin(), best.end(), [&](const ProgressLine& l) { return l.options[1] == r.linesDepth; });
        ASSERT_NE(line, best.end()) << best.size() << " best lines, none at depth " << r.linesDepth;
        EXPECT_EQ(r.precision, int(line->options[2]));
    }
}

TEST_F(SearchMasterTest, DuplicateWorkerIsAddedOnce) {
    master->Start(nullptr, 2, 0);
    const WorkerDescriptor d = RemoteDescriptor(40001, 3);
    Post(SMREQ_ADD_WORKER, &d, sizeof d);
    Post(SMREQ_ADD_WORKER, &d, sizeof d);
    EXPECT_EQ(5u, Workers().size());
    NetPeerInfo peer = d.peer;
    Post(SMREQ_REMOVE_WORKER, &peer, sizeof peer);
    EXPECT_EQ(2u, Workers().size());
}

TEST_F(SearchMasterTest, LostWorkerDoesNotLoseTheAnswer) {
    // A remote worker that takes tasks and never answers (no client: nothing is sent)
    // is removed in the middle of the search; its moves go to the local workers.
    // Each task it held is reported stopped under its name and thread, as the
    // tasks of any other worker are.
    struct StopLines {
        std::mutex lock;
        std::vector<ProgressLine> lines;
        static int Callback(void* user, const SearchResult* r) {
            auto* self = static_cast<StopLines*>(user);
            std::lock_guard guard(self->lock);
            if (r->kind == SEARCHRESULT_PROGRESS) {
                const ProgressLine line = ReadProgressRecord(*r);
                if (line.kind == 14) self->lines.push_back(line);
            }
            return 0;
        }
    } stops;
    master->SetProgressCallback(&StopLines::Callback, &stops);
    const auto positions = LoadPositions("fforum-20-39.obf");
    master->Start(nullptr, 2, 0);
    const WorkerDescriptor d = RemoteDescriptor(40002, 2);
    Post(SMREQ_ADD_WORKER, &d, sizeof d);
    WorkerOrderEntry order[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(order[i].handle, u"Remote", sizeof u"Remote");
        order[i].threadIndex = i;
        order[i].state = 1;
    }
    master->SetWorkerOrder(2, order);

    std::thread remover([&] {
        // The search cannot end while the remote worker holds its tasks.
        EXPECT_TRUE(WaitForBusyWorker([](const WorkerListRow& row) { return row.entry.peer.address != 0; }))
            << "the remote worker never got a task";
        NetPeerInfo peer = d.peer;
        Post(SMREQ_REMOVE_WORKER, &peer, sizeof peer);
    });
    const TestPosition& p = positions[7];
    const SearchResult r = Search(p, SEARCH_BEST_MOVE, ExactSettings(), 0, 1);
    remover.join();
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(p.BestScore() * 500, r.values[0]);
    master->Stop(); // no further line comes
    int remote = 0;
    for (const ProgressLine& line : stops.lines) {
        const std::u16string name = ProgressProducerName(line);
        EXPECT_FALSE(name.empty()) << "a stopped task of move " << int(line.moves[0]) << " names no worker";
        if (name == u"Remote") {
            ++remote;
            EXPECT_LT(int(line.producerNumber), 2);
        }
    }
    EXPECT_GE(remote, 1) << "no task of the lost worker was reported stopped";
}

TEST_F(SearchMasterTest, TheMoveOfALostWorkerIsSharedByEveryLocalThreadAgain) {
    // The remote worker takes the first move and never answers; the local threads
    // search every other move and then wait with nothing left but that move. When
    // the worker is removed, its move must not go whole to one thread while the
    // others stay idle: every local thread searches again.
    const auto positions = LoadPositions("fforum-20-39.obf");
    ASSERT_GT(positions.size(), 17u);
    const TestPosition& p = positions[17]; // 22 empties: enough work to split
    constexpr int kLocal = 3;
    master->Start(nullptr, kLocal, 0);
    const WorkerDescriptor d = RemoteDescriptor(40003, 1);
    Post(SMREQ_ADD_WORKER, &d, sizeof d);
    WorkerOrderEntry order{};
    std::memcpy(order.handle, u"Remote", sizeof u"Remote");
    order.state = 1;
    master->SetWorkerOrder(1, &order);

    double before[kLocal] = {};
    std::thread remover([&] {
        const bool waiting = netwait::WaitUntil([&] {
            bool remoteBusy = false, localBusy = false;
            for (const auto& row : Workers()) {
                if (row.entry.peer.address != 0)
                    remoteBusy = row.entry.taskCount > 0;
                else
                    localBusy = localBusy || row.entry.taskCount > 0;
            }
            return remoteBusy && !localBusy;
        });
        EXPECT_TRUE(waiting) << "the local threads never ran out of work beside the remote worker";
        for (const auto& row : Workers())
            if (row.entry.peer.address == 0 && row.entry.threadIndex < kLocal)
                before[row.entry.threadIndex] = row.entry.nodes;
        NetPeerInfo peer = d.peer;
        Post(SMREQ_REMOVE_WORKER, &peer, sizeof peer);
    });
    // Exact values of every move in one pass, no pre-check stages.
    const EngineSettings exact{{20, 0, 60, 100, 0, 0, 0, 0, 0, 30, 64, 64}};
    const SearchResult r = Search(p, SEARCH_MOVE_VALUES, exact);
    remover.join();
    ASSERT_EQ(static_cast<int>(p.moves.size()), r.count);
    for (int i = 0; i < r.count; ++i)
        EXPECT_EQ(DiscsOfMove(p, r.squares[i]) * 500, r.values[i]) << "move " << int(r.squares[i]);
    for (const auto& row : Workers()) {
        ASSERT_EQ(0u, row.entry.peer.address) << "the remote worker is gone";
        EXPECT_GT(row.entry.nodes, before[row.entry.threadIndex])
            << "local thread " << row.entry.threadIndex << " took no part after the worker was lost";
    }
}

// One move into the game: far too deep a search for a test to wait for.
void SetUpLongSearch(CReversiEngine& engine) {
    engine.SetStartPosition();
    engine.PlayMove(19, COLOR_BLACK); // d3
    engine.Configure(0, 0, EngineSettings{{24, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
}

// The master's clock in the time-limit test: moved by the test alone.
std::atomic<uint32_t> g_fakeNow{100000};
uint32_t FakeNow() { return g_fakeNow.load(); }

TEST_F(SearchMasterTest, TimeLimitEndsTheSearchWithinItsMargin) {
    // The master looks at its clock whenever it takes a message and checks the
    // limits once a second of that clock; a request it acknowledges makes it look
    // and tells the test that it has looked.
    struct Row {
        const char* name;
        uint32_t startOffset; // when the search starts, after the master's start
        bool endsAtFirstCheck;
    };
    const Row rows[] = {
        {"101 ms short of the limit at the check", 101, false},
        {"100 ms short of the limit at the check", 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t started = g_fakeNow.load();
        master = std::make_unique<CSearchMaster>();
        master->SetClock(&FakeNow);
        master->Start(nullptr, 2, 0);
        ReleaseLocalCache(); // the master runs and has read its clock
        CReversiEngine engine;
        SetUpLongSearch(engine);
        CQue reply;
        g_fakeNow = started + row.startOffset;
        ASSERT_TRUE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 5, nullptr, 1000, 1, 0, &reply));
        ReleaseLocalCache(); // the search has started on this clock
        g_fakeNow = started + 1000;
        ReleaseLocalCache();
        if (!row.endsAtFirstCheck) {
            EXPECT_EQ(nullptr, reply.Pop(0)) << "ended before its limit";
            g_fakeNow = started + 2000;
            ReleaseLocalCache();
        }
        auto* e = static_cast<NetEvent*>(reply.Pop(CQue::kWaitForever));
        ASSERT_NE(nullptr, e);
        ASSERT_EQ(SMREQ_SEARCH_REPLY, e->code);
        SearchResult r{};
        EXPECT_GE(UnpackMovesResult(static_cast<SearchReply*>(e->data)->movesResult, kMovesResultBlockBytes, r), 0);
        EXPECT_EQ(SEARCH_BEST_MOVE, r.kind);
        EXPECT_GE(r.count, 1);
        EXPECT_EQ(5, r.tag);
        FreeMsgBlock(e->data, static_cast<size_t>(e->value));
        DeleteMsgEvent(e);
        master->Stop();
        g_fakeNow = started + 10000;
    }
}

TEST_F(SearchMasterTest, QuitEndsSearchesWithoutAnswers) {
    master->Start(nullptr, 2, 0);
    CReversiEngine engine;
    SetUpLongSearch(engine);
    CQue reply;
    ASSERT_TRUE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 9, nullptr, 0, 1, 0, &reply));
    ASSERT_TRUE(WaitForBusyWorker(AnyWorker)) << "the search never reached a worker";
    master->Stop();
    // Stop has joined the master and its workers: an answer would be queued by now.
    EXPECT_EQ(nullptr, reply.Pop(0));
    EXPECT_TRUE(log.finals.empty());
}

TEST_F(SearchMasterTest, AbortEndsTheProgramsSearchesAsCancelled) {
    master->Start(nullptr, 2, 0);
    CReversiEngine engine;
    SetUpLongSearch(engine);
    CQue reply;
    ASSERT_TRUE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 10, nullptr, 0, 1, 0, &reply));
    ASSERT_TRUE(WaitForBusyWorker(AnyWorker)) << "the search never reached a worker";
    AbortLocalSearches();
    auto* e = static_cast<NetEvent*>(reply.Pop(60000)); // the bound only keeps a broken build from hanging
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(SMREQ_SEARCH_REPLY, e->code);
    SearchResult r{};
    EXPECT_GE(UnpackMovesResult(static_cast<SearchReply*>(e->data)->movesResult, kMovesResultBlockBytes, r), 0);
    EXPECT_EQ(SEARCHRESULT_CANCELLED, r.kind);
    EXPECT_EQ(10, r.tag);
    FreeMsgBlock(e->data, static_cast<size_t>(e->value));
    DeleteMsgEvent(e);
}

// A stop request (kind 6) stops every search of the master only when it comes
// from a requester the master serves: a peer that is none is ignored.
TEST_F(SearchMasterTest, AStopRequestFromAPeerThatIsNoRequesterIsIgnored) {
    master->Start(nullptr, 2, 0);
    CReversiEngine engine;
    SetUpLongSearch(engine);
    CQue reply;
    ASSERT_TRUE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 11, nullptr, 0, 1, 0, &reply));
    ASSERT_TRUE(WaitForBusyWorker(AnyWorker)) << "the search never reached a worker";
    const auto postStop = [&](uint16_t port) {
        auto* request = static_cast<SearchRequest*>(std::calloc(1, sizeof(SearchRequest)));
        ASSERT_NE(request, nullptr);
        request->kind = SEARCH_ABORT;
        NetEvent* e = MakeQueueMessage(SMREQ_SEARCH, request, static_cast<int32_t>(sizeof(SearchRequest)));
        ASSERT_NE(e, nullptr);
        e->peer.address = CNetClient::LoopbackAddress();
        e->peer.port = port;
        master->PostMessage(e);
    };
    postStop(40011);
    // The master answers the worker list in its turn, after the stop request: a
    // stop would have ended the search and queued its answer by then.
    const std::vector<WorkerListRow> rows = Workers();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const WorkerListRow& r) { return r.entry.taskCount > 0; }))
        << "the program's search was stopped";
    EXPECT_EQ(nullptr, reply.Pop(0)) << "the program's search was answered";
    // A requester the master serves stops it.
    ClientDescriptor client{};
    client.peer.address = CNetClient::LoopbackAddress();
    client.peer.port = 40012;
    client.capacity = 64;
    client.priorityLimit = 6;
    Post(SMREQ_ADD_CLIENT, &client, sizeof client);
    postStop(40012);
    auto* e = static_cast<NetEvent*>(reply.Pop(60000)); // the bound only keeps a broken build from hanging
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(SMREQ_SEARCH_REPLY, e->code);
    FreeMsgBlock(e->data, static_cast<size_t>(e->value));
    DeleteMsgEvent(e);
}

TEST_F(SearchMasterTest, CodeNineteenIsIgnoredAndRoutesGoOnStop) {
    CQue owner;
    CNetClient client;
    ASSERT_EQ(1, client.Start(0, &owner, {}, 1, 3));
    master->Start(&client, 1, 0);
    for (int32_t code : {int32_t{SMREQ_SEARCH}, int32_t{WKMSG_MOVES_RESULT}, int32_t{WKMSG_PROGRESS},
                         int32_t{WKMSG_VALUE_RESULT}, int32_t{WKMSG_PARTIAL_RESULT}})
        EXPECT_GE(client.FindRoute(-1, code), 0) << code;
    master->PostMessage(NewMsgEvent(SMREQ_SEARCH_REPLY, 0, nullptr));
    EXPECT_EQ(1u, Workers().size()); // still serving
    master->Stop();
    for (int32_t code : {int32_t{SMREQ_SEARCH}, int32_t{WKMSG_MOVES_RESULT}, int32_t{WKMSG_PROGRESS},
                         int32_t{WKMSG_VALUE_RESULT}, int32_t{WKMSG_PARTIAL_RESULT}})
        EXPECT_LT(client.FindRoute(-1, code), 0) << code;
    client.Stop();
    while (auto* e = static_cast<NetEvent*>(owner.Pop(0))) FreeNetEvent(e);
}

TEST_F(SearchMasterTest, NoVirtualWorkersAnnouncesNoLocalWorker) {
    master->Start(nullptr, 0, 0);
    EXPECT_TRUE(Workers().empty());
    master->RestartVirtualWorkers(3, 0);
    EXPECT_EQ(3u, Workers().size());
    master->RestartVirtualWorkers(1, 0);
    EXPECT_EQ(1u, Workers().size());
}

// The pinning limits the local workers at start-up and at a restart after the
// options changed alike: a larger thread count never adds unpinned workers.
TEST_F(SearchMasterTest, RestartedWorkersKeepThePinnedCount) {
    const uint32_t masks[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    master->SetAffinity(0xFFFFFFFFu, 2, masks);
    master->Start(nullptr, 1, 0);
    EXPECT_EQ(1u, Workers().size());
    struct Case {
        int asked;
        size_t started;
    };
    for (const Case& c : {Case{4, 2}, Case{1, 1}, Case{32, 2}, Case{2, 2}}) {
        master->RestartVirtualWorkers(c.asked, 0);
        EXPECT_EQ(c.started, Workers().size()) << c.asked;
    }
}

TEST_F(SearchMasterTest, DisabledWorkersFallBackToTheFirstLocalThread) {
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 2, 0);
    WorkerOrderEntry order[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(order[i].handle, u"Kestrivandole", sizeof u"Kestrivandole");
        order[i].threadIndex = i;
        order[i].state = 0;
    }
    master->SetWorkerOrder(2, order);
    const SearchResult r = Search(positions[0], SEARCH_BEST_MOVE, ExactSettings());
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(positions[0].BestScore() * 500, r.values[0]);
}

TEST_F(SearchMasterTest, MalformedAndStaleAnswersAreDropped) {
    // Answers that name no live task, come from a peer that is not the task's worker,
    // or are cut short must leave the master serving correct searches.
    const auto positions = LoadPositions("fforum-1-19.obf");
    master->Start(nullptr, 2, 0);
    uint8_t garbage[200];
    for (size_t i = 0; i < sizeof garbage; ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    struct Row {
        const char* name;
        int32_t code;
        size_t size;
    } rows[] = {
        {"moves result, garbage", WKMSG_MOVES_RESULT, sizeof garbage},
        {"moves result, short", WKMSG_MOVES_RESULT, 10},
        {"value result, garbage", WKMSG_VALUE_RESULT, 152},
        {"value result, short", WKMSG_VALUE_RESULT, 100},
        {"partial result", WKMSG_PARTIAL_RESULT, sizeof garbage},
        {"progress", WKMSG_PROGRESS, sizeof garbage},
        {"search, short", SMREQ_SEARCH, 64},
    };
    for (const auto& row : rows) {
        void* data = AllocMsgBlock(row.size);
        std::memcpy(data, garbage, row.size);
        NetEvent* e = NewMsgEvent(row.code, static_cast<int32_t>(row.size), data);
        e->peer.address = CNetClient::LoopbackAddress();
        e->peer.port = 40009;
        master->PostMessage(e);
    }
    // A well-formed answer for task slot 0 with a serial no task has.
    SearchResult fake{};
    fake.kind = 2;
    fake.tag = 0;
    fake.count = 1;
    fake.squares[0] = 0;
    fake.values[0] = 64000;
    std::memset(fake.lines[0], 255, 64);
    auto* block = static_cast<uint8_t*>(AllocMsgBlock(kMovesResultBlockBytes));
    PackMovesResult(fake, 999999, block);
    master->PostMessage(NewMsgEvent(WKMSG_MOVES_RESULT, kMovesResultBlockBytes, block));

    const SearchResult r = Search(positions[2], SEARCH_BEST_MOVE, ExactSettings());
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(positions[2].BestScore() * 500, r.values[0]);
}

TEST(SearchOptionsTest, BlockDefaultsAndFields) {
    uint8_t block[kEngineOptionBlockSize];
    DefaultEngineOptionBlock(block);
    const SearchOptions o = SearchOptionsFromBlock(block);
    EXPECT_EQ(2, o.bookMode);
    EXPECT_FALSE(o.reportBest);
    EXPECT_EQ(1, o.distribute);
    EXPECT_EQ(6, o.minDistributeDepth);
    EXPECT_EQ(10, o.minExactEmpties);
    block[6] |= 0x20;
    block[7] |= 0x02;
    block[40] = 22;
    const SearchOptions changed = SearchOptionsFromBlock(block);
    EXPECT_TRUE(changed.reportBest);
    EXPECT_TRUE(changed.colourSwitchBook);
    EXPECT_EQ(22, changed.minExactEmpties);
}

} // namespace
