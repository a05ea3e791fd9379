/*
 * Exercises the book as its users reach it: through engine requests, through a search handed to
 * the search master, and from several threads while the book changes. The fixture installs the
 * book service after the base fixture has set up the book and removes it before that fixture is
 * torn down. The tests fill book 0 directly with AddBookLine, then play moves on an engine and
 * read the SearchResult. The threaded test skips the engine and calls the service functions
 * itself.
 */
#include "game/book/BookServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/Random15.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchOptions.h"
#include "tests/book/BookTestSupport.h"
#include "tests/support/EngineStartupOnce.h"
#include "tests/support/RandomMoveLine.h"

using namespace booktest;

namespace {

// The depth goes into the first slot. The book switch is written by its index afterwards and
// replaces whatever the list put there.
EngineSettings Settings(int depth, int useBook) {
    EngineSettings s{{depth, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}};
    s[ES_USE_BOOK] = useBook;
    return s;
}

// Teardown mirrors setup: the service goes first, then the book, so the service is never left
// installed over a book already torn down.
class BookService : public BookTest {
protected:
    void SetUp() override {
        testsupport::StartEngineOnce<struct BookServiceTag>(16);
        BookTest::SetUp();
        InstallBookService(true);
    }
    void TearDown() override {
        InstallBookService(false);
        BookTest::TearDown();
    }
    // Restarts the game, then plays the text two characters at a time; "f5" becomes 5 + 4 * 8 =
    // 37. The colour is asked from the engine before each move. A failed ASSERT leaves this helper
    // but not the calling test.
    static void Play(CReversiEngine& engine, const char* moves) {
        engine.SetStartPosition();
        for (const char* p = moves; p[0] && p[1]; p += 2)
            ASSERT_EQ(engine.PlayMove((p[0] - 'a') + (p[1] - '1') * 8, engine.GetSideToMove()), 1) << p;
    }
};

TEST_F(BookService, EngineRequestsAnswerFromTheBook) {
    AddBookLine(0, 1500, Line("f5d6").data(), 0);
    AddBookLine(0, -800, Line("f5f6").data(), 0);
    // The mark is put on F5, the position asked about, and not on a reply. The check on D6 below
    // shows that a result carries the mark of its own node, not that of its parent.
    SetBookNodeMove(Find("f5"), static_cast<uint8_t>(ReadBookNode(0, Find("f5")).move | kBookMoveEvaluated));
    CReversiEngine engine;
    Play(engine, "f5");
    engine.Configure(0, 0, Settings(4, 1));
    const SearchResult* r = engine.Search(SEARCH_BOOK_VALUES, 9, nullptr, 0, 0);
    // For this request the code is the number of entries: white has three replies to F5, namely
    // D6, F6 and F4. F4 is not stored and is still listed, with kNoBookValue.
    ASSERT_EQ(r->code, 3);
    int found = 0;
    for (int i = 0; i < r->code; ++i) {
        const int square = GetBookResultSquare(*r, i) & 63;
        const int32_t value = GetBookResultValue(*r, i);
        if (square == 43) {
            EXPECT_EQ(value, -1500);
            EXPECT_EQ(GetBookResultSquare(*r, i) & kBookEvaluatedMark, 0);
            ++found;
        } else if (square == 45) {
            EXPECT_EQ(value, 800);
            ++found;
        } else {
            EXPECT_EQ(value, kNoBookValue);
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(engine.Search(SEARCH_BOOK_MOVE, 10, nullptr, 0, 0)->code, 1);
    // Play starts again from the initial position, hence the whole line. Nothing is stored after
    // D6, so there is no book move to give.
    Play(engine, "f5d6");
    EXPECT_EQ(engine.Search(SEARCH_BOOK_MOVE, 10, nullptr, 0, 0)->code, 0);
}

TEST_F(BookService, SearchThroughTheMasterPlaysTheBookMove) {
    // Every move of white after f5 is in the book: the master answers from it, with
    // the move that is best for white.
    AddBookLine(0, 500, Line("f5d6").data(), 0);
    AddBookLine(0, -1000, Line("f5f6").data(), 0);
    AddBookLine(0, 200, Line("f5f4").data(), 0);
    SetSearchOptions(SearchOptions{});
    auto master = std::make_unique<CSearchMaster>();
    master->Start(nullptr, 1, 0);
    CReversiEngine engine;
    Play(engine, "f5");
    engine.Configure(0, 0, Settings(6, 1));
    // The result is copied, so the checks after Stop do not depend on the engine's buffer. For
    // white the stored values become -500 for D6, 1000 for F6 and -200 for F4, which makes F6 (45)
    // the best.
    const SearchResult r = *engine.RequestSearch(SEARCH_BEST_MOVE, 77, nullptr, 0, 1, 0);
    master->Stop();
    EXPECT_EQ(r.kind, SEARCH_BEST_MOVE);
    EXPECT_EQ(r.code, SEARCHKIND_BOOK);
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(r.squares[0], 45);
    EXPECT_EQ(r.values[0], 1000);
}

// Three readers query random positions while this thread adds lines, rebuilds the index and
// prunes. Lines are added with the value 1000, so a reader may see 1000, its negation for white,
// or no value; anything else means it read a node in an inconsistent state.
TEST_F(BookService, LookupsWhileLinesAreAddedAcrossIndexRebuilds) {
    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&, t] {
            platform::Random15 random(static_cast<uint32_t>(t + 1));
            while (!done.load()) {
                // A short random game; its candidates at the end go to the book.
                BoardCells cells;
                BitboardsToCells(kStartBlack, kStartWhite, cells);
                uint8_t moves[65];
                // One to six moves, shorter than the writer's eight, so the candidates often fall
                // inside the part of the tree that is being changed.
                const testdata::RandomLineEnd end = testdata::RandomMoveLine(random, 1 + random.Next() % 6, moves);
                uint8_t legal[64];
                const int n = GetMoveList(legal, end.sideToMove == COLOR_BLACK ? &end.black : &end.white,
                                          end.sideToMove == COLOR_BLACK ? &end.white : &end.black);
                int16_t values[64];
                uint8_t marks[64] = {};
                GetBookMoves(0, &cells, moves, legal, n, end.sideToMove, values, marks);
                for (int i = 0; i < n; ++i) {
                    const int v = values[i];
                    EXPECT_TRUE(v == kBookNoValue || v == 1000 || v == -1000) << v;
                }
                ChooseBookMove(0, &cells, moves);
                answers.fetch_add(1);
            }
        });
    }
    platform::Random15 random(99);
    for (int line = 0; line < 600; ++line) {
        uint8_t moves[65];
        testdata::RandomMoveLine(random, 8, moves);
        AddBookLine(0, 1000, moves, 0);
        // Index rebuilds as at the node-count thresholds, between the additions.
        if (line % 150 == 75) BuildPositionIndex(0, line % 300 == 75 ? kBucketsMedium : kBucketsSmall);
        // Removes nodes while readers may be walking them. F5 exists by then, because opening
        // moves are normalised onto it.
        if (line == 300) {
            PruneBookAtDepth(Find("f5"), 2, nullptr);
        }
    }
    // The readers must have answered while the writer was still at work too.
    while (answers.load() < 50) std::this_thread::yield();
    // The readers hold references to done and answers, which are locals here, so they must be
    // joined before the test returns.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_GT(Nodes(), 100);
}

} // namespace
