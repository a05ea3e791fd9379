// Readers on their own threads while a writer changes the data; meaningful under
// the thread sanitizer.
#include "DbTestSupport.h"

#include "game/database/OpeningTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Concurrency, PanelLookupsWhileGamesAreAdded) {
    CGameDatabase db;
    MoveList f5 = dbtest::Moves({"F5"});
    // PlaceMoves takes no colour argument, so bit 7 has to mark F5 as black's move.
    f5[0] |= 0x80;
    BoardCells target;
    recordreplay::PlaceMoves(nullptr, f5.move, 64, target);
    std::atomic<bool> done{false};
    std::atomic<int32_t> lastSeen{0};
    std::thread reader([&] {
        while (!done.load()) {
            const int32_t n = db.CountGamesThroughPosition(target, nullptr);
            // Games are only added, so a later count can never be lower.
            EXPECT_GE(n, lastSeen.load());
            lastSeen = n;
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Taken anew for each game, so that the reader can get in between two additions.
        auto lock = db.LockForWriting();
        db.AddGameFromMoves(i, "a", "b", nullptr, COLOR_BLACK, f5, "r");
    }
    done = true;
    reader.join();
    EXPECT_EQ(db.CountGamesThroughPosition(target, nullptr), 300);
}

TEST(Concurrency, EngineMatchesWhileTheTableIsEdited) {
    // Neither thread below takes a lock, so the table has to keep its matches and edits apart
    // itself.
    COpeningTable t;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<int32_t> index(kOpeningCapacity), next(kOpeningCapacity);
        const MoveList f5 = dbtest::Moves({"F5"});
        MoveList black = f5;
        black[0] |= 0x80;
        while (!done.load()) t.MatchOpeningMoves(black.move, index.data(), next.data());
    });
    for (int i = 0; i < 200; ++i) {
        const MoveList m = dbtest::RandomGame(i, 6);
        t.AddOpening(m, platform::Utf8ToUtf16("E" + std::to_string(i)));
        // E0 exists only after i = 0; the calls from i = 10 on look for a name that is gone.
        if (i % 10 == 0) t.DeleteOpeningByName(u"E0");
    }
    done = true;
    reader.join();
    EXPECT_GT(t.GetOpeningCount(), 100);
}
