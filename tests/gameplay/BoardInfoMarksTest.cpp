// The information marks of the hint modes over an analysed position.
#include <gtest/gtest.h>

#include "game/gameplay/BoardInfoMarks.h"

namespace gameplay {
namespace {

MoveAnalysis Position(int side, std::initializer_list<std::tuple<int, int32_t, int, uint8_t>> candidates)
{
    MoveAnalysis a{};
    a.side = static_cast<uint8_t>(side);
    a.played = kNoPlayedCandidate;
    int i = 0;
    for (const auto& [square, value, book, kind] : candidates) {
        a.squares[i] = static_cast<uint8_t>(square);
        a.values[i] = value;
        a.values16[i] = static_cast<int16_t>(book);
        a.flags[i] = kind;
        ++i;
    }
    a.candidateCount = static_cast<uint8_t>(i);
    return a;
}

constexpr int kNone = kNoBookValue;

TEST(BoardInfoMarks, OptionsChooseTheirModes)
{
    const int expected[] = {1, 6, 13, 11, 9, 10, 7, 8};
    for (int option = 0; option < 8; ++option) EXPECT_EQ(BoardInfoModeOfOption(option), expected[option]) << option;
    EXPECT_EQ(BoardInfoModeOfOption(8), INFOMODE_NONE);
    EXPECT_EQ(BoardInfoModeOfOption(-1), INFOMODE_NONE);
}

TEST(BoardInfoMarks, MoveScoresRankAgainstTheBestAndWorst)
{
    const MoveAnalysis a = Position(COLOR_BLACK, {{19, 1000, kNone, 8}, {26, 0, kNone, 8}, {37, -1000, kNone, 8}, {44, 1000, kNone, 8}});
    const InfoMarks m = ComputeInfoMarks(INFOMODE_MOVE_SCORES, a);
    ASSERT_EQ(m.marks.size(), 4u);
    EXPECT_EQ(m.marks[0].value, 100);
    EXPECT_TRUE(m.marks[0].highlight);
    EXPECT_EQ(m.marks[1].value, 50);
    EXPECT_EQ(m.marks[2].value, 0);
    EXPECT_EQ(m.marks[0].tip, u"着手得点: 第1候補");
    EXPECT_EQ(m.marks[3].tip, u"着手得点: 第1候補") << "equal values share a rank";
    EXPECT_EQ(m.marks[1].tip, u"着手得点: 第3候補");
    EXPECT_EQ(m.status, u"着手得点: 平均62点");

    const InfoMarks equal = ComputeInfoMarks(INFOMODE_MOVE_SCORES, Position(COLOR_WHITE, {{19, 40, kNone, 8}, {26, 40, kNone, 8}}));
    for (const SquareMark& s : equal.marks) {
        EXPECT_EQ(s.value, 100);
        EXPECT_TRUE(s.highlight);
        EXPECT_EQ(s.tip, u"着手得点: 第1候補");
    }
}

TEST(BoardInfoMarks, BookPointsShowTheBooksValuesAndStarsElsewhere)
{
    const MoveAnalysis a = Position(COLOR_BLACK, {{19, 0, 250, 8}, {26, 0, -1250, 8}, {37, 0, kNone, 8}});
    const InfoMarks m = ComputeInfoMarks(INFOMODE_BOOK_POINTS, a);
    ASSERT_EQ(m.marks.size(), 3u);
    EXPECT_EQ(m.marks[0].kind, MarkKind::Score);
    EXPECT_EQ(m.marks[0].value, 1);
    EXPECT_TRUE(m.marks[0].highlight);
    EXPECT_EQ(m.marks[0].tip, u"Book値: 0.500");
    EXPECT_EQ(m.marks[1].value, -3);
    EXPECT_FALSE(m.marks[1].highlight);
    EXPECT_EQ(m.marks[2].kind, MarkKind::Number);
    EXPECT_EQ(m.marks[2].value, -1);
    EXPECT_EQ(m.status, u"Bookポイント: -3～1");

    const InfoMarks none = ComputeInfoMarks(INFOMODE_BOOK_POINTS, Position(COLOR_BLACK, {{19, 0, kNone, 8}}));
    EXPECT_EQ(none.status, u"Bookポイント: 登録無し");
    EXPECT_EQ(none.marks[0].value, -1);
}

TEST(BoardInfoMarks, EvaluationAndBookOrEvaluationPoints)
{
    const MoveAnalysis a = Position(COLOR_WHITE, {{19, 2, kNone, kCandidateWinLossDraw},
                                                  {26, 1249, kNone, kCandidateExact},
                                                  {37, -300, 1500, 12}});
    const InfoMarks eval = ComputeInfoMarks(INFOMODE_EVAL_POINTS, a);
    ASSERT_EQ(eval.marks.size(), 3u);
    EXPECT_EQ(eval.marks[0].kind, MarkKind::Result);
    EXPECT_TRUE(eval.marks[0].highlight) << "a win is always highlighted";
    EXPECT_EQ(eval.marks[0].tip, u"評価値: 0.004 (勝敗読み)");
    EXPECT_EQ(eval.marks[1].value, 2);
    EXPECT_TRUE(eval.marks[1].highlight);
    EXPECT_EQ(eval.marks[1].tip, u"評価値: 2.498 (完全読み)");
    EXPECT_EQ(eval.marks[2].value, -1);
    EXPECT_EQ(eval.marks[2].tip, u"評価値: -0.600 (12手読み)");
    EXPECT_EQ(eval.status, u"評価ポイント: -1～2");

    const InfoMarks both = ComputeInfoMarks(INFOMODE_BOOK_EVAL_POINTS, a);
    EXPECT_EQ(both.marks[2].value, 3) << "the book's value where it has one";
    EXPECT_TRUE(both.marks[2].highlight);
    EXPECT_EQ(both.marks[2].tip, u"Book値: 3.000");
    EXPECT_FALSE(both.marks[1].highlight);
    EXPECT_EQ(both.status, u"Book/評価ポイント: 0～3");
}

TEST(BoardInfoMarks, NothingWhenNobodyIsToMoveAndCandidatesWithTheirTips)
{
    EXPECT_TRUE(ComputeInfoMarks(INFOMODE_EVAL_POINTS, Position(0, {{19, 0, kNone, 8}})).marks.empty());
    const InfoMarks m = ComputeInfoMarks(INFOMODE_CANDIDATES, Position(COLOR_BLACK, {{19, 0, kNone, 8}, {63, 0, kNone, 8}}));
    ASSERT_EQ(m.marks.size(), 2u);
    EXPECT_EQ(m.marks[0].kind, MarkKind::Mover);
    EXPECT_EQ(m.marks[0].tip, u"着手候補: D3");
    EXPECT_EQ(m.marks[1].tip, u"着手候補: H8");
    EXPECT_EQ(m.status, u"着手候補: 全2箇所");
}

} // namespace
} // namespace gameplay
