/*
 * Checks how a link state number becomes button captions and a prompt through StateFaceOf, and how
 * final disc counts become a result text through GameResultText. Boards come from Counts, since
 * only the number of discs of each colour matters here. The prompt test carries one context from
 * step to step, so its assignments depend on their order.
 */
#include "game/desktoplink/LinkStates.h"

#include <gtest/gtest.h>

using namespace desktoplink;

namespace {

// Black fills the squares from 0 up and white follows; the value-initialised rest stays empty. The
// two counts together must not exceed the 64 squares, as nothing here checks the index.
BoardCells Counts(int black, int white) {
    BoardCells c{};
    for (int sq = 0; sq < black; ++sq) c[sq] = COLOR_BLACK;
    for (int sq = black; sq < black + white; ++sq) c[sq] = COLOR_WHITE;
    return c;
}

TEST(LinkStatesTest, ButtonsAndPromptsFollowTheState) {
    struct Case {
        int state;
        const char16_t* primary;
        const char16_t* secondary;
        // True where StateFaceOf must leave the prompt without a value, which is different from an
        // empty text.
        bool promptKept;
    } cases[] = {
        {1, u"処理中止", u"対局終了", false},
        {2, u"再準備", u"対局終了", false},
        {3, u"", u"", true},
        {5, u"登録開始", u"新規対局", false},
        {6, u"登録終了", u"新規対局", false},
        {7, u"", u"", false},
        {8, u"処理完了", u"新規対局", false},
        {10, u"情報表示", u"対局中止", true},
        {33, u"対局継続", u"新規対局", false},
        {48, u"再確認", u"新規対局", false},
        {49, u"レイアウト", u"新規対局", false},
        {50, u"再確認", u"新規対局", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        StateFace face;
        // Stops at a refused state, because the face would then hold nothing worth comparing.
        ASSERT_TRUE(StateFaceOf(c.state, {}, face));
        EXPECT_EQ(face.primary, c.primary);
        EXPECT_EQ(face.secondary, c.secondary);
        EXPECT_EQ(!face.prompt.has_value(), c.promptKept);
        EXPECT_FALSE(face.buttonsUnchanged);
    }
    // Replays of a pass sequence leave everything as it was.
    for (int state : {19, 24}) {
        StateFace face;
        ASSERT_TRUE(StateFaceOf(state, {}, face));
        EXPECT_TRUE(face.buttonsUnchanged);
        EXPECT_FALSE(face.prompt.has_value());
    }
    // Numbers that are no state.
    for (int state : {11, 15, 26, 31, 35, 47, 51, -1}) {
        StateFace face;
        EXPECT_FALSE(StateFaceOf(state, {}, face)) << state;
    }
}

TEST(LinkStatesTest, PromptsCarryTheSideTheWaitAndTheResult) {
    StateFace face;
    StateContext context;
    context.appSide = COLOR_BLACK;
    ASSERT_TRUE(StateFaceOf(0, context, face));
    EXPECT_EQ(*face.prompt, u"対局アプリで新規対局を開始して下さい。 (対局アプリの手番: 先手)");
    context.appSide = COLOR_WHITE;
    ASSERT_TRUE(StateFaceOf(0, context, face));
    EXPECT_EQ(*face.prompt, u"対局アプリで新規対局を開始して下さい。 (対局アプリの手番: 後手)");

    // Ten ticks make a second and the remainder is dropped: 109 gives 10, where rounding would
    // give 11.
    context.confirmTicks = 109;
    ASSERT_TRUE(StateFaceOf(9, context, face));
    EXPECT_EQ(*face.prompt, u"対局アプリへの着手が10秒間完了していません。");

    // The other program played white, so the program had black: 40-20 with four
    // empties ends 44-20, a win by 24 for the program.
    const BoardCells won = Counts(40, 20);
    // The context holds only a pointer, so the board must outlive the calls below.
    context.finalCells = &won;
    context.gamesPlayed = 3;
    context.sideToMove = 0;
    ASSERT_TRUE(StateFaceOf(4, context, face));
    EXPECT_EQ(*face.prompt, u"第3局: 24石勝ち (44-20) 次の処理を選択して下さい。");
    // The same picture of an unfinished game: aborted, plain counts.
    context.sideToMove = COLOR_BLACK;
    ASSERT_TRUE(StateFaceOf(4, context, face));
    EXPECT_EQ(*face.prompt, u"第3局: 対局中止 (40-20) 次の処理を選択して下さい。");
}

TEST(LinkStatesTest, FinalCountsGiveEmptiesToTheWinnerAndSplitThemOnATie) {
    struct Case {
        int black, white, programColour;
        const char16_t* text;
        int finalBlack, finalWhite;
    } cases[] = {
        {40, 20, COLOR_BLACK, u"24石勝ち", 44, 20},
        {40, 20, COLOR_WHITE, u"24石負け", 44, 20},
        {10, 50, COLOR_WHITE, u"44石勝ち", 10, 54},
        {32, 32, COLOR_BLACK, u"引き分け", 32, 32},
        // Equal counts with empty squares left are still a draw.
        {30, 30, COLOR_BLACK, u"引き分け", 32, 32},
        {30, 30, COLOR_WHITE, u"引き分け", 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.black << "-" << c.white);
        int black = 0, white = 0;
        // The 0 means that no side is to move, so the empties are shared out. With 10-50, white
        // gets the four left: 54 - 10 = 44. With 30-30 each side gets two. The program's colour
        // changes only the wording, not the counts returned through black and white.
        EXPECT_EQ(GameResultText(Counts(c.black, c.white), 0, c.programColour, black, white), c.text);
        EXPECT_EQ(black, c.finalBlack);
        EXPECT_EQ(white, c.finalWhite);
    }
}

} // namespace
