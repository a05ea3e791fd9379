/*
 * Checks the tree that the book editor shows over the stored lines: how typed positions are
 * parsed, which moves count as children or as missing, how values look to the player who moves,
 * and how far the tree reaches. A test stores lines in book 0, calls UpdateBookValues where values
 * matter, and then Rebuild with a base line. After that it asks about nodes by id, which it gets
 * from Root, a node's children or WalkLine. Book 0 is shared global state that the base fixture
 * empties for each test, and lines have to be stored before Rebuild reads them.
 */
#include "game/book/ui/BookEditTree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/bookui/BookUiTestSupport.h"

using namespace bookui;
using namespace bookuitest;

namespace {

// The low six bits of a move byte are the square, column + 8 * row: 37 gives column 5 and row 4,
// which is F5. What lies above them is masked off.
std::vector<std::string> MoveTexts(const std::vector<uint8_t>& moves) {
    std::vector<std::string> out;
    for (uint8_t m : moves) out.push_back(std::string{char('A' + (m & 63) % 8), char('1' + (m & 63) / 8)});
    return out;
}

// Two different lines from the start that reach the same position (found by search,
// so the test does not depend on a hand-picked pair).
std::pair<MoveList, MoveList> FindTransposition(int length) {
    // Goes through the lines level by level. seen is filled at the last level alone and keeps the
    // first line that reached each position, so a second line with the same discs and last mover
    // completes a pair.
    std::map<std::tuple<uint64_t, uint64_t, int>, MoveList> seen;
    std::vector<MoveList> frontier{EmptyLine()};
    for (int depth = 0; depth < length; ++depth) {
        std::vector<MoveList> next;
        for (const MoveList& line : frontier) {
            const LinePosition p = depth == 0 ? LinePosition{} : ReplayLine(line);
            const int side = depth == 0 ? COLOR_BLACK : p.sideToMove;
            for (int sq = 0; sq < 64 && side; ++sq) {
                MoveList longer = line;
                longer[static_cast<size_t>(depth)] = MoveByte(sq, side);
                const LinePosition q = ReplayLine(longer);
                // A move that was not played leaves another last mover or the same discs. The next
                // check wants the 4 starting discs plus one for each move so far, so 5 after the
                // first.
                if (q.lastMover != side || (q.black | q.white) == (p.black | p.white)) continue;
                if (__builtin_popcountll(q.black | q.white) != depth + 5) continue;
                if (depth + 1 == length) {
                    auto [it, fresh] = seen.try_emplace({q.black, q.white, side}, longer);
                    if (!fresh && (it->second.move[0] & 63) == 37 && (longer.move[0] & 63) == 37)
                        return {it->second, longer};
                } else {
                    next.push_back(longer);
                }
            }
        }
        frontier = std::move(next);
    }
    return {EmptyLine(), EmptyLine()};
}

} // namespace

class BookEditTreeTest : public BookUiTest {};

TEST_F(BookEditTreeTest, PositionTextIsALineOfLegalMoves) {
    struct Row {
        const char* name;
        std::u16string text;
        bool ok;
        std::string shown;
    };
    const Row rows[] = {
        {"lower case", u"f5d6", true, "F5D6"},
        {"upper case", u"F5D6", true, "F5D6"},
        {"empty is the start", u"", true, ""},
        {"odd length", u"F5D", false, ""},
        {"row out of range", u"F5Z6", false, ""},
        {"column out of range", u"I5", false, ""},
        {"square taken", u"F5F5", false, ""},
        {"illegal move", u"A1", false, ""},
        {"longer line", u"f5d6c3d3c4", true, "F5D6C3D3C4"},
    };
    for (const Row& r : rows) {
        MoveList line;
        EXPECT_EQ(ParsePositionText(r.text, line), r.ok) << r.name;
        if (r.ok) {
            EXPECT_EQ(Text(line), r.shown) << r.name;
        }
    }
    // Colours follow the side to move: black, white, black.
    MoveList line;
    ASSERT_TRUE(ParsePositionText(u"f5d6c3", line));
    EXPECT_EQ(line[0], MoveByte(37, COLOR_BLACK));
    EXPECT_EQ(line[1], MoveByte(43, COLOR_WHITE));
    EXPECT_EQ(line[2], MoveByte(18, COLOR_BLACK));
}

TEST_F(BookEditTreeTest, EmptyBookShowsABareRootAndTheFourFirstMovesAsMissing) {
    BookEditTree tree;
    tree.Rebuild(EmptyLine());
    ASSERT_NE(tree.Root(), 0u);
    EXPECT_TRUE(tree.Node(tree.Root()).children.empty());
    EXPECT_EQ(MoveTexts(tree.MissingMoves(tree.Root())), (std::vector<std::string>{"C4", "D3", "E6", "F5"}));
    EXPECT_EQ(BookCounterText(), u"リーフ: 1 / ノード: 0");
    uint8_t cells[64];
    tree.PreviewCells(0, tree.MissingMoves(tree.Root()), cells);
    EXPECT_EQ(cells[37], kPreviewMissing);
    // Squares 27 and 28 are D4 and E4, a white and a black disc of the start.
    EXPECT_EQ(cells[27], kPreviewWhite);
    EXPECT_EQ(cells[28], kPreviewBlack);
}

TEST_F(BookEditTreeTest, TreeShowsStoredLinesWithValuesSeenByTheMover) {
    AddLine("f5d6c3", 1000);
    AddLine("f5f6e6", -500, 1);
    UpdateBookValues(0, nullptr);
    BookEditTree tree;
    tree.Rebuild(Line("f5"));
    const BookEditNode& root = tree.Node(tree.Root());
    ASSERT_EQ(root.children.size(), 2u);
    // 500 units are one disc: 1000 for black shows as -2.0 on white's D6, and -500 as 1.0 on F6.
    std::vector<std::u16string> texts;
    for (uint32_t c : root.children) texts.push_back(BookEditTree::ItemText(tree.Node(c)));
    // White's replies: the values seen by white are the negated stored values.
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"D6(-2.0)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"F6(1.0)"), texts.end());
    // The line of a node: the base line and the path below it.
    const std::vector<uint32_t> walk = tree.WalkLine(Line("f5d6c3"));
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(Text(tree.NodeLine(walk.back())), "F5D6C3");
    EXPECT_EQ(BookEditTree::ItemText(tree.Node(walk.back())), u"C3(2.0)");
    // The missing moves of f5d6 leave out c3; the preview marks it stored.
    const std::vector<uint8_t> missing = tree.MissingMoves(walk.front());
    for (const std::string& m : MoveTexts(missing)) EXPECT_NE(m, "C3");
    uint8_t cells[64];
    tree.PreviewCells(walk.front(), missing, cells);
    EXPECT_EQ(cells[18], kPreviewStored);
    EXPECT_EQ(cells[missing.front() & 63], kPreviewMissing);
}

TEST_F(BookEditTreeTest, EveryFirstMoveOfTheStartReachesTheStoredLinesByItsSymmetry) {
    AddLine("f5d6", 0);
    BookEditTree tree;
    tree.Rebuild(EmptyLine());
    std::vector<std::string> first;
    for (uint32_t c : tree.Node(tree.Root()).children) first.push_back(MoveTexts({tree.Node(c).move}).front());
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"C4", "D3", "E6", "F5"}));
    EXPECT_TRUE(tree.MissingMoves(tree.Root()).empty());
    // Typed in another orientation, the line is found in the book.
    MoveList nearest;
    // c4e3 is f5d6 turned by 180 degrees: F5 (column 5, row 4) goes to C4 (2, 3) and D6 to E3.
    EXPECT_TRUE(FindNearestBookLine(Line("c4e3"), nearest));
}

TEST_F(BookEditTreeTest, TranspositionIsShownUnderEveryPath) {
    auto [a, b] = FindTransposition(4);
    int length = 4;
    // An empty pair means that none was found, so the search is repeated one move longer, up to 6.
    // length keeps in step and is the expected number of nodes on each path.
    for (; length < 6 && LineLength(a) == 0; ++length) std::tie(a, b) = FindTransposition(length + 1);
    ASSERT_NE(Text(a), Text(b));
    ASSERT_EQ(AddBookLine(0, 1000, a.data(), 0) > 0, true);
    AddBookLine(0, 1000, b.data(), 0);
    BookEditTree tree;
    tree.Rebuild(EmptyLine());
    EXPECT_EQ(tree.WalkLine(a).size(), size_t(length)) << Text(a);
    EXPECT_EQ(tree.WalkLine(b).size(), size_t(length)) << Text(b);
    // Both lines end in the same position, yet the tree has a node for each path.
    EXPECT_NE(tree.WalkLine(a).back(), tree.WalkLine(b).back());
}

TEST_F(BookEditTreeTest, NearestBookLineIsTheLongestStoredPrefix) {
    AddLine("f5d6c3", 0);
    struct Row {
        const char* name;
        const char* typed;
        bool whole;
        const char* nearest;
    };
    const Row rows[] = {
        {"stored line", "f5d6c3", true, "F5D6C3"},
        {"two moves past the book", "f5d6c3d3c4", false, "F5D6C3"},
        {"off the book at once", "f5f6", false, "F5"},
        {"the start", "", true, ""},
    };
    for (const Row& r : rows) {
        MoveList nearest;
        EXPECT_EQ(FindNearestBookLine(Line(r.typed), nearest), r.whole) << r.name;
        EXPECT_EQ(Text(nearest), r.nearest) << r.name;
    }
}

TEST_F(BookEditTreeTest, TreeStopsFiveLevelsBelowTheBase) {
    AddLine("f5d6c3d3c4f4c5b3c2", 0);
    BookEditTree tree;
    tree.Rebuild(Line("f5"));
    // Eight moves lie below f5 and six below f5d6c3, and the walk ends after five in both cases.
    // In the last check 3 base moves and 5 levels give 8 moves, so C2, the ninth, is missing from
    // the text.
    EXPECT_EQ(tree.WalkLine(Line("f5d6c3d3c4f4c5b3c2")).size(), 5u);
    tree.Rebuild(Line("f5d6c3"));
    EXPECT_EQ(tree.WalkLine(Line("f5d6c3d3c4f4c5b3c2")).size(), 5u);
    // Rebuilt from its own base line (as after every change), the tree keeps it.
    tree.Rebuild(tree.BaseLine());
    EXPECT_EQ(Text(tree.BaseLine()), "F5D6C3");
    EXPECT_EQ(Text(tree.NodeLine(tree.WalkLine(Line("f5d6c3d3c4f4c5b3c2")).back())), "F5D6C3D3C4F4C5B3");
}
