// The engine's requests to the search master, answered by a stand-in master thread
// that runs each request on an engine of its own, as the real master's workers do.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"
#include "shared/msgqueue/Que.h"
#include "tests/support/ChangeSignal.h"
#include "tests/support/EngineStartupOnce.h"

namespace {

// The tag type is declared right inside the template argument, so this helper has an instantiation
// of StartEngineOnce to itself. The tests that search or read module files call it first.
void EnsureRequestsEngine() { testsupport::StartEngineOnce<struct EnsureEngineTag>(32); }

// Owns the queue that the engine's requests go to and the thread that empties it. The public
// fields are written by that thread under mutex, so a test must hold the same mutex to read them.
// While an object lives, its queue is the one registered as the search master's.
class FakeMaster {
public:
    // The thread starts in the body and not in an initializer list, because requestTaken_ is
    // declared after thread_ and Run may use it at once.
    FakeMaster() {
        SetSearchMasterQueue(&queue_);
        thread_ = std::thread([this] { Run(); });
    }
    // Run returns only on SMREQ_QUIT, so without this message the join would never end. The join
    // has to come before the members are destroyed, since the thread still uses queue_ and mutex
    // until then. Clearing the registered queue leaves later calls without a master.
    ~FakeMaster() {
        queue_.Push(MakeQueueMessage(SMREQ_QUIT, nullptr, 0));
        thread_.join();
        SetSearchMasterQueue(nullptr);
    }

    // Waits until the master has taken n requests.
    void WaitForRequests(size_t n) {
        // The predicate takes the mutex itself, because Answer appends to requests under it. The
        // list only grows, so the test for "at least n" stays true once it has been met.
        requestTaken_.WaitUntil([&] {
            std::lock_guard lock(mutex);
            return requests.size() >= n;
        });
    }

    std::mutex mutex;
    std::vector<int32_t> codes;
    std::vector<SearchRequest> requests; // copies, the master state cut off
    // Result of the latest search run in Answer. It is stored before the reply is pushed, so a
    // caller that has its reply can compare against it.
    SearchResult answered{};
    // Starts at a value other than the 0 that the test expects, so a pass shows that a release
    // message was really handled.
    uint8_t releasedOwner = 0xFF;
    bool abortFromLocal = false;

private:
    void Run() {
        for (;;) {
            // Run owns each popped event and frees it on both ways out: before returning on quit,
            // and at the end of the loop otherwise.
            auto* event = static_cast<NetEvent*>(queue_.Pop(CQue::kWaitForever));
            const int32_t code = event->code;
            {
                // This scope ends before Answer is called. Answer locks the same non-recursive
                // mutex and would deadlock if it were still held here.
                std::lock_guard lock(mutex);
                codes.push_back(code);
            }
            if (code == SMREQ_QUIT) {
                FreeQueueMessage(event);
                return;
            }
            // Answer works on the message's own data by reference. That holds because the event is
            // freed only at the bottom of the loop.
            if (code == SMREQ_SEARCH) Answer(*static_cast<SearchRequest*>(event->data));
            if (code == SMREQ_ABORT_SEARCH) {
                auto* abort = static_cast<AbortSearchRequest*>(event->data);
                {
                    std::lock_guard lock(mutex);
                    // The value is stored before the acknowledgement goes out, so a caller woken
                    // by it already finds the field set. The release branch below keeps the same
                    // order.
                    abortFromLocal = abort->requester.address == 0 && abort->requester.port == 0 &&
                                     abort->requester.remoteSession == 0;
                }
                abort->reply->Push(SearchMasterAck());
            }
            if (code == SMREQ_RELEASE_CACHE) {
                auto* release = static_cast<ReleaseCacheRequest*>(event->data);
                {
                    std::lock_guard lock(mutex);
                    releasedOwner = release->ownerId;
                }
                release->reply->Push(SearchMasterAck());
            }
            FreeQueueMessage(event);
        }
    }

    // Records the request, wakes any waiting test and, if a reply is wanted, runs the search on a
    // fresh engine set up from nothing but the request. Whatever the request failed to carry over
    // would therefore be absent from the result too.
    void Answer(const SearchRequest& request) {
        {
            std::lock_guard lock(mutex);
            // A copy is needed because Run frees the message soon after this method returns.
            requests.push_back(request);
        }
        // Signalled after the lock is released, as the woken predicate needs the mutex.
        requestTaken_.Notify();
        // Without a reply queue nobody is waiting for a result, so the request is only recorded
        // and no search is run.
        if (!request.replyQueue) return;
        auto worker = std::make_unique<CReversiEngine>();
        worker->SetGameRecord(request.game);
        worker->Configure(request.bookIndex, request.profileIndex, request.settings);
        // A count of 0 stands for "no candidate set" and is turned back into nullptr, matching the
        // null that the caller passed to RequestSearch.
        const SearchResult* r = worker->Search(
            request.kind, request.tag, request.candidates.count ? &request.candidates : nullptr, 0, request.tag);
        {
            std::lock_guard lock(mutex);
            answered = *r;
        }
        // calloc zeroes the whole reply, so a field not filled in below goes out as zero and not
        // as leftover memory.
        auto* reply = static_cast<SearchReply*>(std::calloc(1, sizeof(SearchReply)));
        reply->replyTag = request.replyTag;
        reply->requester = request.requester;
        PackMovesResult(*r, 0, reply->movesResult);
        request.replyQueue->Push(MakeQueueMessage(SMREQ_SEARCH_REPLY, reply, sizeof(SearchReply)));
    }

    CQue queue_;
    std::thread thread_;
    ChangeSignal requestTaken_;
};

// Plays four moves so that requests carry a real history and not just the start position. The side
// is asked for before each move. A failed ASSERT leaves only this helper, not the test that called
// it.
void PlayGame(CReversiEngine& engine) {
    engine.SetStartPosition();
    for (int square : {37, 43, 18, 19}) ASSERT_EQ(engine.PlayMove(square, engine.GetSideToMove()), 1);
}

// Sends one waiting request and checks both directions: the result must match what the master's
// worker produced, and the request must have reached the master with each argument intact.
TEST(SearchRequests, SynchronousMoveValuesComeBackAsTheMasterProducedThem) {
    EnsureRequestsEngine();
    FakeMaster master;
    CReversiEngine engine;
    PlayGame(engine);
    EngineSettings settings;
    ResetEngineSettings(settings);
    settings[ES_MIDGAME_DEPTH] = 5;
    engine.Configure(1, 0, settings);

    const SearchResult* r = engine.RequestSearch(SEARCH_MOVE_VALUES, 42, nullptr, 1500, 1, 1);
    // The reply has arrived when this returns, so the master's record of the request and its
    // result are complete and no WaitForRequests is needed.
    ASSERT_NE(r, nullptr);
    SearchResult expected;
    SearchRequest request;
    {
        std::lock_guard lock(master.mutex);
        ASSERT_EQ(master.requests.size(), 1u);
        // Both are copied out under the lock, so the long comparison below can run without it.
        expected = master.answered;
        request = master.requests[0];
    }
    EXPECT_EQ(r->kind, 2);
    EXPECT_EQ(r->tag, 42);
    EXPECT_EQ(r->code, expected.code);
    EXPECT_EQ(r->depthDone, expected.depthDone);
    EXPECT_EQ(GetResultNodes(*r), GetResultNodes(expected));
    ASSERT_EQ(r->count, expected.count);
    ASSERT_GT(r->count, 0);
    for (int i = 0; i < r->count; ++i) {
        EXPECT_EQ(r->squares[i], expected.squares[i]);
        EXPECT_EQ(r->values[i], expected.values[i]);
        for (int j = 0; j < 64; ++j) {
            ASSERT_EQ(r->lines[i][j], expected.lines[i][j]) << i << "/" << j;
            // 255 ends a line of moves. The test comes after the comparison, so the end mark
            // itself must match too, while the entries behind it are ignored.
            if (expected.lines[i][j] == 255) break;
        }
    }

    // The request as the master saw it.
    EXPECT_EQ(request.progressMode, 1);
    EXPECT_EQ(request.splitFlag, 1);
    // None of the arguments passed above is -1, so this value is filled in by the engine.
    EXPECT_EQ(request.priority, -1);
    EXPECT_EQ(request.bookIndex, 1);
    EXPECT_EQ(request.settings, settings);
    EXPECT_EQ(request.kind, SEARCH_MOVE_VALUES);
    EXPECT_EQ(request.timeLimitMs, 1500);
    EXPECT_EQ(request.sideToMove, engine.GetSideToMove());
    // The null candidate set travels as a count of 0, which Answer relies on.
    EXPECT_EQ(request.candidates.count, 0);
    // Address, port and session all zero identify a requester in this process; abortFromLocal is
    // worked out by the same rule.
    EXPECT_EQ(request.requester.address, 0u);
    EXPECT_EQ(request.requester.port, 0);
    EXPECT_EQ(request.requester.remoteSession, 0);
    EXPECT_NE(request.replyQueue, nullptr);
    GameRecord record;
    engine.GetMoveHistory(record);
    EXPECT_EQ(request.game, record);
}

TEST(SearchRequests, AsynchronousRequestCarriesNoReplyQueue) {
    EnsureRequestsEngine();
    // Declared outside the block below so that it outlives the master and can be used again once
    // no master is registered.
    CReversiEngine engine;
    PlayGame(engine);
    {
        FakeMaster master;
        CandidateSet set{};
        set.count = 1;
        set.squares[0] = 26;
        set.alpha = -2000;
        set.beta = 3000;
        EXPECT_EQ(engine.RequestSearch(SEARCH_BEST_MOVE, 7, &set, 0, 0, 0), nullptr);
        // The master is done with it once it has taken the next message.
        engine.RequestSearch(SEARCH_BOOK_MOVE, 8, nullptr, 0, 0, 0);
        master.WaitForRequests(2);
        // Declared after master, so it is released before the master's destructor runs. In the
        // other order the destructor would join a thread that still needs this mutex to record the
        // quit code, and the test would hang.
        std::lock_guard lock(master.mutex);
        ASSERT_EQ(master.requests.size(), 2u);
        EXPECT_EQ(master.requests[0].replyQueue, nullptr);
        EXPECT_EQ(master.requests[0].tag, 7);
        EXPECT_EQ(master.requests[0].candidates.count, 1);
        EXPECT_EQ(master.requests[0].candidates.squares[0], 26);
        EXPECT_EQ(master.requests[0].candidates.alpha, -2000);
        EXPECT_EQ(master.requests[0].candidates.beta, 3000);
    }
    // Without a master nothing is posted and a waiting request is refused.
    EXPECT_FALSE(engine.PostSearchRequest(SEARCH_BEST_MOVE, 1, nullptr, 0, 1, 0, nullptr));
    // The fifth argument is 1 here, as in the synchronous test, so the caller gets a result and
    // not nullptr. It is a refusal that still carries the caller's tag, and nothing blocks
    // although no one could answer.
    const SearchResult* r = engine.RequestSearch(SEARCH_BEST_MOVE, 9, nullptr, 0, 1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, SEARCHRESULT_REFUSED);
    EXPECT_EQ(r->tag, 9);
}

TEST(SearchRequests, AbortAndCacheReleaseWaitForTheAcknowledgement) {
    EnsureRequestsEngine();
    FakeMaster master;
    AbortLocalSearches();
    ReleaseLocalCache();
    // No wait is needed first: both calls return only after their acknowledgement, and Run records
    // each code before sending it. The quit code is not in the list yet, as it is pushed by the
    // destructor.
    std::lock_guard lock(master.mutex);
    ASSERT_EQ(master.codes.size(), 2u);
    EXPECT_EQ(master.codes[0], SMREQ_ABORT_SEARCH);
    EXPECT_EQ(master.codes[1], SMREQ_RELEASE_CACHE);
    EXPECT_TRUE(master.abortFromLocal);
    EXPECT_EQ(master.releasedOwner, 0);
}

// Passing means returning at all, since a call that waited for an acknowledgement would hang here.
TEST(SearchRequests, WithoutAMasterAbortAndReleaseReturnAtOnce) {
    SetSearchMasterQueue(nullptr);
    AbortLocalSearches();
    ReleaseLocalCache();
    SUCCEED();
}

TEST(SearchRequests, StartingTheEngineSetsTheStartupSearchOptions) {
    const SearchOptions before = GetSearchOptions();
    // The fields set below get values that differ from the ones expected after start-up, so a
    // start-up that left them alone would fail.
    SearchOptions changed;
    changed.bookMode = 2;
    changed.cacheClearing = CACHE_CLEAR_ON_ACCEPT;
    changed.distribute = 0;
    changed.minExactEmpties = 30;
    changed.deepSearchMargin = 6;
    SetSearchOptions(changed);
    EngineStartup(nullptr, u"", nullptr);
    const SearchOptions o = GetSearchOptions();
    EXPECT_EQ(o.deepSearchMargin, 0);
    EXPECT_EQ(o.bookMode, 0);
    EXPECT_EQ(o.cacheClearing, CACHE_CLEAR_NEVER);
    EXPECT_FALSE(o.reportBest);
    EXPECT_FALSE(o.colourSwitchBook);
    // The two arrays run in parallel, so their order must agree. A failure prints the index: 5,
    // for example, is minDistributeDepth, which should be 6.
    const int32_t values[] = {o.bookOffsetOn,   o.bookOffsetDiscs,    o.distribute,    o.distributeWld,
                              o.distributeExact, o.minDistributeDepth, o.minWldEmpties, o.minExactEmpties};
    const int32_t want[] = {0, 0, 1, 1, 1, 6, 10, 10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(values[i], want[i]) << i;
    // The options are shared by the whole process. The checks above are EXPECT and not ASSERT, so
    // this restore is reached even when one of them fails.
    SetSearchOptions(before);
}

TEST(SearchRequests, StartingTheEngineClearsItsPlayControlCopy) {
    PlayControlRecord held;
    ResetPlayControl(held);
    // Makes at least one byte non-zero, so the all-zero check below cannot pass on an untouched
    // record.
    held.autoLearn = 1;
    SetEnginePlayControl(held);
    EngineStartup(nullptr, u"", nullptr);
    const PlayControlRecord cleared = EnginePlayControl();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&cleared);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof cleared, [](uint8_t b) { return b == 0; }));
    SetEnginePlayControl(held);
}

TEST(EvaluationData, ReadModuleFileReadsTheSlotsFile) {
    EnsureRequestsEngine();
    // A non-null dummy that must never be dereferenced. It lets the next check show that a failed
    // read resets the pointer.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(ReadModuleFile(0, &data), 0); // no file given at start-up
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(ReadModuleFile(9, &data), 0);

    // The process id keeps test runs going on at the same time from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("search_requests_" + std::to_string(::getpid()) + ".zke");
    std::u16string path;
    // Widening byte by byte is right only for an ASCII path.
    for (char c : file.string()) path += static_cast<char16_t>(c);
    ASSERT_EQ(SaveEvalProfile(0, path.c_str(), nullptr, 1), 1);
    const char16_t* paths[] = {path.c_str(), nullptr};
    EngineStartup(paths, u"", nullptr); // loads the same data back into slot 0
    const int32_t size = ReadModuleFile(0, &data);
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(size, static_cast<int32_t>(bytes.size()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    // The buffer belongs to the caller and is released with free.
    std::free(data);

    std::filesystem::remove(file);
    EXPECT_EQ(ReadModuleFile(0, &data), 0); // the file is gone
    // Starts up without paths again, so later tests do not inherit a slot whose file has been
    // removed.
    EngineStartup(nullptr, u"", nullptr);
}

} // namespace
