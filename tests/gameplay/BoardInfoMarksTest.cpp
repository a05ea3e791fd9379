// The information marks of the hint modes over an analysed position.
#include <gtest/gtest.h>

#include <vector>

#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/SearchProgress.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay {
namespace {

// Each tuple is a square, its value and book value in 1/500 disc, and a kind, which is a search
// depth or one of the candidate constants. The cells stay zero, an empty board without legal
// moves, so the marks of these positions come from the listed candidates.
MoveAnalysis Position(int side, std::initializer_list<std::tuple<int, int32_t, int, uint8_t>> candidates) {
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

TEST(BoardInfoMarks, OptionsChooseTheirModes) {
    const int expected[] = {1, 6, 13, 11, 9, 10, 7, 8};
    for (int option = 0; option < 8; ++option) EXPECT_EQ(BoardInfoModeOfOption(option), expected[option]) << option;
    EXPECT_EQ(BoardInfoModeOfOption(8), INFOMODE_NONE);
    EXPECT_EQ(BoardInfoModeOfOption(-1), INFOMODE_NONE);
}

// The score places a value between the worst and the best: 0 between -1000 and 1000 gives (0 +
// 1000) / 2000 x 100 = 50. The average of 100, 50, 0 and 100 is 62.5, shown truncated as 62. A
// rank is one more than the number of better candidates, so after two firsts the next is third.
TEST(BoardInfoMarks, MoveScoresRankAgainstTheBestAndWorst) {
    const MoveAnalysis a =
        Position(COLOR_BLACK, {{19, 1000, kNone, 8}, {26, 0, kNone, 8}, {37, -1000, kNone, 8}, {44, 1000, kNone, 8}});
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

    // With equal values the distance from best to worst is zero; each candidate then counts as the
    // best, with score 100, and no ratio can be taken.
    const InfoMarks equal =
        ComputeInfoMarks(INFOMODE_MOVE_SCORES, Position(COLOR_WHITE, {{19, 40, kNone, 8}, {26, 40, kNone, 8}}));
    for (const SquareMark& s : equal.marks) {
        EXPECT_EQ(s.value, 100);
        EXPECT_TRUE(s.highlight);
        EXPECT_EQ(s.tip, u"着手得点: 第1候補");
    }
}

// Points are discs rounded to the nearest whole, halves away from zero: 250 / 500 = 0.5 gives 1
// and -1250 / 500 = -2.5 gives -3. A candidate without a book value is a Number mark of -1, drawn
// as stars, and stays out of the status range.
TEST(BoardInfoMarks, BookPointsShowTheBooksValuesAndStarsElsewhere) {
    const MoveAnalysis a = Position(COLOR_BLACK, {{19, 0, 250, 8}, {26, 0, -1250, 8}, {37, 0, kNone, 8}});
    const InfoMarks m = ComputeInfoMarks(INFOMODE_BOOK_POINTS, a);
    ASSERT_EQ(m.marks.size(), 3u);
    EXPECT_EQ(m.marks[0].kind, MarkKind::Score);
    EXPECT_EQ(m.marks[0].value, 1);
    EXPECT_TRUE(m.marks[0].highlight);
    // The book below the candidates is still being counted.
    EXPECT_EQ(m.marks[0].tip, u"Book値: 0.500 (参照リーフ数: 計算中 / ノード数: 計算中)");
    EXPECT_EQ(m.marks[1].value, -3);
    EXPECT_FALSE(m.marks[1].highlight);
    EXPECT_EQ(m.marks[2].kind, MarkKind::Number);
    EXPECT_EQ(m.marks[2].value, -1);
    EXPECT_EQ(m.status, u"Bookポイント: -3～1");

    const InfoMarks none = ComputeInfoMarks(INFOMODE_BOOK_POINTS, Position(COLOR_BLACK, {{19, 0, kNone, 8}}));
    EXPECT_EQ(none.status, u"Bookポイント: 登録無し");
    EXPECT_EQ(none.marks[0].value, -1);
}

TEST(BoardInfoMarks, EvaluationAndBookOrEvaluationPoints) {
    const MoveAnalysis a = Position(
        COLOR_WHITE, {{19, 2, kNone, kCandidateWinLossDraw}, {26, 1249, kNone, kCandidateExact}, {37, -300, 1500, 12}});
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

    // The book's 1500 / 500 = 3 replaces the searched -1 of the third candidate. That takes the
    // highlight off the second candidate, and the lowest point in the status becomes 0, from the
    // first one's 2 / 500.
    const InfoMarks both = ComputeInfoMarks(INFOMODE_BOOK_EVAL_POINTS, a);
    EXPECT_EQ(both.marks[2].value, 3) << "the book's value where it has one";
    EXPECT_TRUE(both.marks[2].highlight);
    EXPECT_EQ(both.marks[2].tip, u"Book値: 3.000 (参照リーフ数: 計算中 / ノード数: 計算中)");
    // The leaf and node counts come in through InfoSources, indexed by candidate, and
    // bookCountsDone switches the tip from the counting notice to the figures. The second
    // candidate has no book value, so its tip does not change.
    CandidateStats counted;
    counted.bookCountsDone = 1;
    counted.bookLeaves[2] = 12;
    counted.bookNodes[2] = 30;
    InfoSources sources;
    sources.stats = &counted;
    EXPECT_EQ(ComputeInfoMarks(INFOMODE_BOOK_EVAL_POINTS, a, sources).marks[2].tip,
              u"Book値: 3.000 (参照リーフ数: 12 / ノード数: 30)");
    EXPECT_EQ(ComputeInfoMarks(INFOMODE_BOOK_EVAL_POINTS, a, sources).marks[1].tip, u"評価値: 2.498 (完全読み)");
    EXPECT_FALSE(both.marks[1].highlight);
    EXPECT_EQ(both.status, u"Book/評価ポイント: 0～3");
}

TEST(BoardInfoMarks, NothingWhenNobodyIsToMoveAndCandidatesWithTheirTips) {
    EXPECT_TRUE(ComputeInfoMarks(INFOMODE_EVAL_POINTS, Position(0, {{19, 0, kNone, 8}})).marks.empty());
    const InfoMarks m =
        ComputeInfoMarks(INFOMODE_CANDIDATES, Position(COLOR_BLACK, {{19, 0, kNone, 8}, {63, 0, kNone, 8}}));
    ASSERT_EQ(m.marks.size(), 2u);
    EXPECT_EQ(m.marks[0].kind, MarkKind::Mover);
    EXPECT_EQ(m.marks[0].tip, u"着手候補: D3");
    EXPECT_EQ(m.marks[1].tip, u"着手候補: H8");
    EXPECT_EQ(m.status, u"着手候補: 全2箇所");
}

// The candidate marks are the position's legal moves, whatever the record holds:
// an unanalysed position still shows them, and the modes with numbers lay the
// mover's mark on the legal moves they have no number for.
struct LegalMovesTag {};

TEST(BoardInfoMarks, TheMoversMarkLiesOnEveryLegalMove) {
    testsupport::StartEngineOnce<LegalMovesTag>(0);
    MoveAnalysis start = Position(COLOR_BLACK, {});
    start.cells[27] = start.cells[36] = COLOR_WHITE; // D4, E5
    start.cells[28] = start.cells[35] = COLOR_BLACK; // E4, D5
    const std::vector<int> legal = {19, 26, 37, 44}; // D3, C4, F5, E6
    auto squaresOf = [](const InfoMarks& m) {
        std::vector<int> out;
        for (const SquareMark& s : m.marks) out.push_back(s.square);
        return out;
    };

    const InfoMarks unanalysed = ComputeInfoMarks(INFOMODE_CANDIDATES, start);
    EXPECT_EQ(squaresOf(unanalysed), legal);
    ASSERT_EQ(unanalysed.marks.size(), 4u);
    EXPECT_EQ(unanalysed.marks[1].tip, u"着手候補: C4");
    EXPECT_EQ(unanalysed.status, u"着手候補: 全4箇所");

    // A record with a single analysed candidate, F5, out of four legal moves: in the candidates
    // mode it must not narrow the marks to itself.
    MoveAnalysis one = start;
    one.candidateCount = 1;
    one.squares[0] = 37;
    one.values[0] = 1000;
    one.values16[0] = static_cast<int16_t>(kNone);
    one.flags[0] = 8;
    const InfoMarks candidates = ComputeInfoMarks(INFOMODE_CANDIDATES, one);
    EXPECT_EQ(squaresOf(candidates), legal) << "every legal move, in square order";
    for (int mode : {INFOMODE_MOVE_SCORES, INFOMODE_EVAL_POINTS, INFOMODE_BOOK_EVAL_POINTS, INFOMODE_BOOK_POINTS,
                     INFOMODE_MOVE_RATIO, INFOMODE_MOVE_WIN_RATE, INFOMODE_OPENINGS}) {
        SCOPED_TRACE(mode);
        const InfoMarks m = ComputeInfoMarks(mode, one);
        ASSERT_EQ(m.marks.size(), 4u);
        // The candidate's mark comes first and the mover's marks follow in square order, so 37
        // stands ahead of 19, 26 and 44.
        EXPECT_EQ(m.marks[0].square, 37);
        EXPECT_NE(m.marks[0].kind, MarkKind::Mover) << "the candidate keeps its number";
        std::vector<int> rest;
        for (size_t i = 1; i < m.marks.size(); ++i) {
            EXPECT_EQ(m.marks[i].kind, MarkKind::Mover);
            EXPECT_TRUE(m.marks[i].tip.empty());
            rest.push_back(m.marks[i].square);
        }
        EXPECT_EQ(rest, (std::vector<int>{19, 26, 44}));
    }
}

TEST(BoardInfoMarks, BookTipsByTheLeavesCountedBelow) {
    // The value is divided by 500 and shown with three decimals: 1001 gives 2.002. With counted
    // set, zero leaves drop the counts from the tip, 999 is shown as it is, and at 1000 both
    // figures, the nodes too, are worded as lower bounds.
    struct Row {
        const char* name;
        int32_t value;
        bool counted;
        int32_t leaves, nodes;
        const char16_t* tip;
    } rows[] = {
        {"being counted", 1000, false, 0, 0, u"Book値: 2.000 (参照リーフ数: 計算中 / ノード数: 計算中)"},
        {"no book below", -250, true, 0, 0, u"Book値: -0.500"},
        {"some leaves", 1001, true, 999, 1500, u"Book値: 2.002 (参照リーフ数: 999 / ノード数: 1500)"},
        {"at the limit", 0, true, 1000, 2345, u"Book値: 0.000 (参照リーフ数: 1000以上 / ノード数: 2345以上)"},
    };
    for (const Row& r : rows) EXPECT_EQ(BookValueTip(r.value, r.counted, r.leaves, r.nodes), r.tip) << r.name;
}

// Four candidates of black with the database's counts of the games through them.
struct DatabaseFixture {
    MoveAnalysis a =
        Position(COLOR_BLACK, {{19, 0, kNone, 8}, {26, 0, kNone, 8}, {37, 0, kNone, 8}, {44, 0, kNone, 8}});
    CandidateStats s;
    // The figures have to agree with each other: each played count is wins + draws + losses, as in
    // 10 + 2 + 8 = 20, and the columns add up to the totals 27, 2 and 11, together the 40 matched
    // games. The last candidate has no game.
    DatabaseFixture() {
        s.statsDone = 1;
        s.databaseGames = 500;
        s.matchedGames = 40;
        const int played[] = {20, 15, 5, 0};
        const int wins[] = {10, 12, 5, 0}, draws[] = {2, 0, 0, 0}, losses[] = {8, 3, 0, 0};
        for (int i = 0; i < 4; ++i) {
            s.gamesPlayed[i] = played[i];
            s.wins[i] = wins[i];
            s.draws[i] = draws[i];
            s.losses[i] = losses[i];
        }
        s.totalWins = 27;
        s.totalDraws = 2;
        s.totalLosses = 11;
    }
    // The result points into this fixture, so the fixture must outlive it.
    InfoSources Sources() const {
        InfoSources sources;
        sources.stats = &s;
        return sources;
    }
};

struct ExpectedMark {
    MarkKind kind;
    int value;
    bool highlight;
    const char16_t* tip;
};

// A failed ASSERT_EQ leaves just this helper, before the loop can index past a shorter list; the
// calling test goes on. The name tells which call failed, since failures are reported at these
// lines.
void ExpectMarks(const InfoMarks& m, const std::vector<ExpectedMark>& expected, const char* name) {
    ASSERT_EQ(m.marks.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.marks[i].kind, expected[i].kind) << name << " " << i;
        EXPECT_EQ(m.marks[i].value, expected[i].value) << name << " " << i;
        EXPECT_EQ(m.marks[i].highlight, expected[i].highlight) << name << " " << i;
        EXPECT_EQ(m.marks[i].tip, expected[i].tip) << name << " " << i;
    }
}

TEST(BoardInfoMarks, DatabaseMoveRatioAndWinRate) {
    const DatabaseFixture f;
    // Shares are truncated, not rounded: 15 / 40 = 37.5% gives 37 and 5 / 40 = 12.5% gives 12. The
    // most played move is highlighted; a candidate without games gets the -1 mark and no tip.
    const InfoMarks ratio = ComputeInfoMarks(INFOMODE_MOVE_RATIO, f.a, f.Sources());
    ExpectMarks(ratio,
                {{MarkKind::Percent, 50, true, u"着手比率: 20/40"},
                 {MarkKind::Percent, 37, false, u"着手比率: 15/40"},
                 {MarkKind::Percent, 12, false, u"着手比率: 5/40"},
                 {MarkKind::Number, -1, false, u""}},
                "ratio");
    EXPECT_EQ(ratio.status, u"着手比率: 40/500件");

    // The rate is wins over games played, and a draw does not count as half a win: 10 / 20 = 50,
    // not 55. In the status, 27, 11 and 2 of 40 truncate to 67, 27 and 5, so the three need not
    // add up to 100.
    const InfoMarks rate = ComputeInfoMarks(INFOMODE_MOVE_WIN_RATE, f.a, f.Sources());
    ExpectMarks(rate,
                {{MarkKind::Percent, 50, false, u"着手勝率: 10勝 8敗 2分"},
                 {MarkKind::Percent, 80, false, u"着手勝率: 12勝 3敗 0分"},
                 {MarkKind::Percent, 100, true, u"着手勝率: 5勝 0敗 0分"},
                 {MarkKind::Number, -1, false, u""}},
                "win rate");
    EXPECT_EQ(rate.status, u"着手勝率: 40/500件 (Win:67% Loss:27% Draw:5%)");
}

TEST(BoardInfoMarks, DatabaseModesWithoutGames) {
    const DatabaseFixture f;
    CandidateStats empty;
    empty.databaseGames = 500;
    InfoSources sources;
    sources.stats = &empty;
    struct Row {
        const char* name;
        int mode;
        // The InfoSources{} temporaries bound to this reference live as long as rows, because
        // braces initialise the aggregate directly. Giving Row a constructor would end them right
        // after the initialisation.
        const InfoSources& sources;
        const char16_t* status;
    } rows[] = {
        {"ratio, no game through the position", INFOMODE_MOVE_RATIO, sources, u"着手比率: 0/500件"},
        {"win rate, no game through the position", INFOMODE_MOVE_WIN_RATE, sources, u"着手勝率: 0/500件"},
        {"ratio, no database", INFOMODE_MOVE_RATIO, InfoSources{}, u"着手比率: 0/0件"},
        {"win rate, no database", INFOMODE_MOVE_WIN_RATE, InfoSources{}, u"着手勝率: 0/0件"},
    };
    for (const Row& r : rows) {
        const InfoMarks m = ComputeInfoMarks(r.mode, f.a, r.sources);
        ASSERT_EQ(m.marks.size(), 4u) << r.name;
        for (const SquareMark& mark : m.marks) {
            EXPECT_EQ(mark.kind, MarkKind::Number) << r.name;
            EXPECT_EQ(mark.value, -1) << r.name << ": three stars";
            EXPECT_TRUE(mark.tip.empty()) << r.name;
        }
        EXPECT_EQ(m.status, r.status) << r.name;
    }
}

TEST(BoardInfoMarks, WithNobodyToMoveTheCountingModesStillWriteTheirStatus) {
    const MoveAnalysis over = Position(0, {});
    CandidateStats none;
    none.databaseGames = 500;
    InfoSources sources;
    sources.stats = &none;
    struct Row {
        const char* name;
        int mode;
        const char16_t* status; // null: nothing drawn, the status line left alone
    } rows[] = {
        {"candidates", INFOMODE_CANDIDATES, nullptr},
        {"move scores", INFOMODE_MOVE_SCORES, nullptr},
        {"evaluation", INFOMODE_EVAL_POINTS, nullptr},
        {"book or evaluation", INFOMODE_BOOK_EVAL_POINTS, nullptr},
        {"book points", INFOMODE_BOOK_POINTS, u"Bookポイント: 登録無し"},
        {"move ratio", INFOMODE_MOVE_RATIO, u"着手比率: 0/500件"},
        {"win rate", INFOMODE_MOVE_WIN_RATE, u"着手勝率: 0/500件"},
    };
    // A null status in the table is compared as an empty string. The mode must be filled in either
    // way, even where nothing is drawn.
    for (const Row& r : rows) {
        const InfoMarks m = ComputeInfoMarks(r.mode, over, sources);
        EXPECT_EQ(m.mode, r.mode) << r.name;
        EXPECT_TRUE(m.marks.empty()) << r.name;
        EXPECT_EQ(m.status, r.status ? std::u16string(r.status) : std::u16string()) << r.name;
    }
}

// A mark's number is the count of openings through that candidate, and the largest is highlighted,
// ties included, unless it is zero. The status adds the counts but caps the sum at the registered
// openings: 3 + 0 + 5 = 8 of 20, while 4 + 4 + 4 = 12 becomes 6 of 6.
TEST(BoardInfoMarks, OpeningsThroughEachCandidate) {
    const MoveAnalysis a = Position(COLOR_WHITE, {{19, 0, kNone, 8}, {26, 0, kNone, 8}, {37, 0, kNone, 8}});
    struct Row {
        const char* name;
        std::vector<int32_t> counts; // by candidate
        int32_t registered;
        std::vector<ExpectedMark> marks;
        const char16_t* status;
    } rows[] = {
        {"counts with the most highlighted",
         {3, 0, 5},
         20,
         {{MarkKind::Number, 3, false, u"定石: D3の定石"},
          {MarkKind::Number, -1, false, u""},
          {MarkKind::Number, 5, true, u"定石: F5の定石"}},
         u"定石数: 8/20件"},
        {"transpositions never show more than there are",
         {4, 4, 4},
         6,
         {{MarkKind::Number, 4, true, u"定石: D3の定石"},
          {MarkKind::Number, 4, true, u"定石: C4の定石"},
          {MarkKind::Number, 4, true, u"定石: F5の定石"}},
         u"定石数: 6/6件"},
        {"no opening through any candidate",
         {0, 0, 0},
         7,
         {{MarkKind::Number, -1, false, u""}, {MarkKind::Number, -1, false, u""}, {MarkKind::Number, -1, false, u""}},
         u"定石数: 0/7件"},
    };
    for (const Row& r : rows) {
        InfoSources sources;
        // Turns a square back into its candidate index to look up the row's count; a square
        // outside the candidates has none. It captures by reference, so it must not be called
        // after this pass of the loop.
        sources.openingCount = [&](int square) {
            for (int i = 0; i < a.candidateCount; ++i)
                if (a.squares[i] == square) return r.counts[static_cast<size_t>(i)];
            return 0;
        };
        sources.openingText = [](int square) { return SquareName(square) + u"の定石"; };
        sources.registeredOpenings = r.registered;
        const InfoMarks m = ComputeInfoMarks(INFOMODE_OPENINGS, a, sources);
        EXPECT_EQ(m.side, COLOR_WHITE) << r.name;
        ExpectMarks(m, r.marks, r.name);
        EXPECT_EQ(m.status, r.status) << r.name;
    }
}

} // namespace
} // namespace gameplay
