// The values the search master answers with stay within a win or loss by 64 discs,
// whatever the searches of the moves' tasks found inside: a real game in which one
// side plays the worst move each turn, valued with the shipped evaluation data at
// every position and by every kind of search the game program asks for.
#include "shared/distsearch/SearchMaster.h"

#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/SearchOptions.h"
#include "tests/support/EngineStartupOnce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The extended profile's slot, so that the other tests of this executable keep the
// basic one as they expect it.
constexpr int kAnswerRangeProfile = 1;

struct AnswerRangeRequest {
    const char* name;
    EngineSettings settings;
};

std::string AnswerRangeBoard(const CReversiBoard& b) {
    BoardCells cells;
    b.GetCells(cells);
    std::string text;
    for (int i = 0; i < 64; ++i) text += cells[i] == COLOR_BLACK ? 'X' : cells[i] == COLOR_WHITE ? 'O' : '-';
    return text;
}

TEST(SearchAnswerRange, ValuesOfALostGameStayWithinSixtyFourDiscs) {
    testsupport::StartEngineOnce<struct SearchAnswerRangeTag>(64);
    ASSERT_EQ(LoadEvalProfile(kAnswerRangeProfile, KS_SHIPPED_DATA_DIR u"/Eval0.zke", nullptr), 0);
    SetSearchOptions(SearchOptions{});
    CSearchMaster master;
    ASSERT_EQ(master.Start(nullptr, 3, 0), 1);
    // The candidate values of the game's turns (lookaheads, then the selective and
    // whole win/loss/draw and exact stages) and of the move analysis.
    const std::vector<AnswerRangeRequest> requests = {
        {"lookahead 2", {{2, 0, 0, -1, 0, 0, 0, 5, 5, 30, 64, 64}}},
        {"lookahead 4", {{4, 0, 0, -1, 0, 0, 0, 5, 5, 30, 64, 64}}},
        {"lookahead 6, exact from 16", {{6, 0, 16, -1, 0, 0, 0, 0, 0, 30, 64, 64}}},
        {"win/loss/draw 60 %", {{0, 18, 0, 60, 0, 0, 0, 0, 0, 30, 64, 64}}},
        {"exact 80 %", {{0, 0, 16, 80, 0, 0, 0, 0, 0, 30, 64, 64}}},
        {"exact", {{0, 0, 16, -1, 0, 0, 0, 0, 0, 30, 64, 64}}},
    };
    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    int outside = 0;
    for (int move = 1; move <= 60 && board.GetSideToMove() != 0; ++move) {
        const int side = board.GetSideToMove();
        BoardCells cells;
        board.GetCells(cells);
        SearchResult chosen{};
        for (const AnswerRangeRequest& q : requests) {
            CReversiEngine engine;
            engine.SetPosition(cells, side);
            engine.Configure(0, kAnswerRangeProfile, q.settings);
            const SearchResult r = *engine.RequestSearch(SEARCH_MOVE_VALUES, 7, nullptr, 0, 1, 0);
            ASSERT_EQ(r.kind, SEARCH_MOVE_VALUES) << q.name << " at move " << move;
            for (int i = 0; i < r.count; ++i) {
                const int32_t v = r.values[i];
                if (v == kNoMoveValue || v == kInRunning || (v >= -32000 && v <= 32000)) continue;
                ++outside;
                ADD_FAILURE() << q.name << " at move " << move << " on " << AnswerRangeBoard(board) << " side " << side
                              << ": square " << int(r.squares[i]) << " valued " << v;
            }
            if (q.settings[ES_MIDGAME_DEPTH] == 4) chosen = r;
        }
        ASSERT_GT(chosen.count, 0);
        // Black plays its best move, white its worst: black ends far ahead.
        const int pick = side == COLOR_BLACK ? chosen.squares[0] : chosen.squares[chosen.count - 1];
        ASSERT_NE(board.PlayMove(static_cast<uint8_t>(pick), static_cast<uint8_t>(side)), 0);
        if (outside > 20) break;
    }
    int black = 0, white = 0;
    board.GetDiscCounts(&black, &white);
    EXPECT_GT(black, white + 30);
    master.Stop();
}

} // namespace
