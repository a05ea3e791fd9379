/*
 * Checks how the book is stored: the tree of nodes with their child lists, the hash index over
 * positions, and the symmetry maps that bring lines to one orientation. Nodes of one bucket are
 * chained through next. A chain ends in a negative marker, the bucket number with its top bit set,
 * and an empty bucket holds its own marker as head. Several tests follow a chain to that marker to
 * learn which bucket a node is in. Lines go in through AddBookLine, and the results are read back
 * through the node, child and bucket functions.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/book/BookTestSupport.h"

using namespace booktest;

namespace {

using BookStore = BookTest;

TEST_F(BookStore, ClearedBookHoldsOnlyTheRoot) {
    const uint32_t root = GetBookRoot(0);
    ASSERT_NE(root, 0u);
    int32_t internal = -1, leaves = -1;
    GetBookCounts(0, &internal, &leaves);
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(std::u16string(GetBookInfo(0).format), u"ZK_Book_____101");
    EXPECT_EQ(GetBookInfo(0).editAllowed, 1);
    EXPECT_EQ(GetBucketCount(0), 428839u);
    // The root sits alone in the bucket of the start position.
    const uint32_t bucket = (static_cast<uint32_t>(kStartBlack) + static_cast<uint32_t>(kStartWhite >> 32)) % 428839u;
    // The bucket comes from the low half of black plus the high half of white. At the start these
    // are E4 (bit 28) and E5 (bit 4 of the high half): 268435472 % 428839 = 411097.
    EXPECT_EQ(GetBucketHead(0, bucket), static_cast<int32_t>(root));
    EXPECT_EQ(+ReadBookNode(0, root).next, static_cast<int32_t>(bucket | 0x80000000u));
    EXPECT_EQ(GetBucketHead(0, 5), static_cast<int32_t>(5u | 0x80000000u));
    EXPECT_EQ(FindBookNode(0, nullptr, Line("").data()), root);
}

TEST_F(BookStore, BucketCountsFollowTheNodeCount) {
    struct Row {
        const char* name;
        int64_t nodes;
        uint32_t buckets;
    } rows[] = {
        {"one root", 1, 428839},
        {"just below ten million", 9999999, 428839},
        {"ten million", 10000000, 2303763},
        {"just below 25 million", 24999999, 2303763},
        {"25 million", 25000000, 13094549},
    };
    for (const Row& r : rows) EXPECT_EQ(BucketCountForNodes(r.nodes), r.buckets) << r.name;
}

TEST_F(BookStore, UnlinkingTheOnlyNodeOfABucketRestoresTheMarker) {
    ASSERT_EQ(AddBookLine(0, 0, Line("f5").data(), 0), 1);
    const uint32_t f5 = Find("f5");
    ASSERT_NE(f5, 0u);
    // Follows the chain while next is a node number. The first negative value is the end marker,
    // and clearing its top bit gives the bucket.
    int32_t end = +ReadBookNode(0, f5).next;
    while (end >= 0) end = +ReadBookNode(0, static_cast<uint32_t>(end)).next;
    const uint32_t bucket = static_cast<uint32_t>(end) & 0x7FFFFFFF;
    EXPECT_EQ(GetBucketHead(0, bucket), static_cast<int32_t>(f5));
    EXPECT_EQ(UnlinkFromPositionIndex(f5), f5);
    EXPECT_EQ(GetBucketHead(0, bucket), static_cast<int32_t>(bucket | 0x80000000u));
    EXPECT_EQ(Find("f5"), 0u);
}

TEST_F(BookStore, ThirdChildGetsATwelveByteListInOrder) {
    const uint32_t root = GetBookRoot(0);
    ASSERT_EQ(AddBookLine(0, 0, Line("f5d6").data(), 0), 1);
    ASSERT_EQ(AddBookLine(0, 0, Line("f5f6").data(), 0), 1);
    const uint32_t f5 = Find("f5");
    const uint32_t a = GetBookChild(0, f5, 0), b = GetBookChild(0, f5, 1);
    // Adds a bare child without a line. It counts as a leaf at once: F5 and the root are internal,
    // the two stored replies and this node are leaves.
    const uint32_t c = AddBookChild(f5);
    ASSERT_NE(c, 0u);
    uint32_t kids[64];
    ASSERT_EQ(GetBookChildren(0, f5, kids), 3);
    EXPECT_EQ(kids[0], a);
    EXPECT_EQ(kids[1], b);
    EXPECT_EQ(kids[2], c);
    EXPECT_EQ(+ReadBookNode(0, c).parent, f5);
    EXPECT_EQ(GetBookChild(0, root, 0), f5);
    int32_t internal, leaves;
    GetBookCounts(0, &internal, &leaves);
    EXPECT_EQ(internal, 2);
    EXPECT_EQ(leaves, 3);
    // Replacing a child keeps the others.
    EXPECT_EQ(SetBookChild(f5, 1, c), 3);
    // Node c now stands in slots 1 and 2. Valid slots run from 0 to 2, so slot 3 is refused with
    // 0, while a successful call returns the child count.
    EXPECT_EQ(GetBookChild(0, f5, 1), c);
    EXPECT_EQ(SetBookChild(f5, 3, c), 0);
}

TEST_F(BookStore, SymmetryMapsAgreeSquareBySquare) {
    for (int s = 0; s < 4; ++s)
        for (int sq = 0; sq < 64; ++sq) {
            // A disc set and a single square must be mapped alike, since positions are mapped as
            // sets and moves as squares. Applying a map twice gives the square back, so no
            // separate inverse is needed.
            EXPECT_EQ(MapBitboard(s, Bit(sq)), Bit(MapSquare(s, sq))) << s << "/" << sq;
            EXPECT_EQ(MapSquare(s, MapSquare(s, sq)), sq);
        }
    // Each keeps the start position.
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(MapBitboard(s, kStartBlack), kStartBlack);
        EXPECT_EQ(MapBitboard(s, kStartWhite), kStartWhite);
    }
    // The first moves that normalise onto F5.
    EXPECT_EQ(MapSquare(1, 26), 37);
    // E6 is row 5, column 4, counted from 0. The A1-H8 reflection swaps the two, giving row 4,
    // column 5, which is 4 * 8 + 5 = 37.
    EXPECT_EQ(MapSquare(2, 44), 37);
    EXPECT_EQ(MapSquare(3, 19), 37);
}

TEST_F(BookStore, LinesAreBroughtToBeginWithF5) {
    struct Row {
        const char* name;
        const char* line;
        int first;
        const char* expected;
    } rows[] = {
        {"F5 unchanged", "f5d6", 37, "f5d6"},
        {"C4 C3 by the half turn", "c4c3", 26, "f5f6"},
        {"E6 by the A1-H8 reflection", "e6f4", 44, "f5d6"},
        {"D3 by the H1-A8 reflection", "d3c3", 19, "f5f6"},
    };
    for (const Row& r : rows) {
        const auto in = Line(r.line), want = Line(r.expected);
        uint8_t out[64];
        // Returns the original first square, which identifies the symmetry used and can be handed
        // to MapSquareByFirstMove later.
        EXPECT_EQ(NormalizeOpeningMoves(in.data(), out), r.first) << r.name;
        // Three bytes cover both moves and the entry that follows them.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], want[i]) << r.name << " byte " << i;
    }
    // The colour bit 0x80 is kept and 0x40 is dropped. First move 26 means the half turn, so 18
    // becomes 63 - 18 = 45. A first move of 0 is no opening move and leaves the square unmapped,
    // but 0x40 is still dropped.
    EXPECT_EQ(MapSquareByFirstMove(26, 0x80 | 18 | 0x40), 0x80 | 45);
    EXPECT_EQ(MapSquareByFirstMove(0, 18 | 0x40), 18);
}

TEST_F(BookStore, RebuiltIndexEqualsTheIncrementalOne) {
    for (const char* text : {"f5d6c3d3c4", "f5f6e6f4", "f5d6c5f4e3", "f5f4e3f6d3", "f5d6c3d3c4f4"})
        AddBookLine(0, 0, Line(text).data(), 0);
    std::vector<int32_t> before;
    uint32_t all[64];
    std::vector<uint32_t> nodes{GetBookRoot(0)};
    // Collects the tree breadth first. The vector grows inside the loop, so it is walked by index:
    // an insertion may move the storage and would invalidate iterators.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int k = GetBookChildren(0, nodes[i], all);
        nodes.insert(nodes.end(), all, all + k);
    }
    // Gives the end marker of a node's chain. It names the bucket whatever the node's place in the
    // chain, so a rebuild may link the nodes in another order and still compare equal.
    auto bucketOf = [](uint32_t id) {
        int32_t end = +ReadBookNode(0, id).next;
        while (end >= 0) end = +ReadBookNode(0, static_cast<uint32_t>(end)).next;
        return end;
    };
    for (uint32_t id : nodes) before.push_back(bucketOf(id));
    const auto checks = [&] {
        std::vector<uint8_t> c;
        for (uint32_t id : nodes) c.push_back(+ReadBookNode(0, id).check);
        return c;
    }();
    BuildPositionIndex(0, 428839);
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(bucketOf(nodes[i]), before[i]) << i;
        EXPECT_EQ(+ReadBookNode(0, nodes[i]).check, checks[i]) << i;
    }
    // A larger table keeps every position findable.
    BuildPositionIndex(0, 2303763);
    // With another table size the bucket numbers differ, so from here on only finding the
    // positions is checked.
    EXPECT_EQ(GetBucketCount(0), 2303763u);
    EXPECT_NE(Find("f5d6c3d3c4f4"), 0u);
    EXPECT_NE(Find("f5f4e3f6d3"), 0u);
}

TEST_F(BookStore, CountsAndPathSquares) {
    AddBookLine(0, 0, Line("f5d6c3").data(), 0);
    AddBookLine(0, 0, Line("f5f6").data(), 0);
    int32_t internal = 0, leaves = 0;
    CountBookNodes(0, &internal, &leaves);
    // The root, F5 and D6 have children; C3 and F6 are leaves.
    EXPECT_EQ(internal, 3);
    EXPECT_EQ(leaves, 2);
    const uint32_t node = Find("f5d6c3");
    uint8_t line[64];
    ASSERT_EQ(GetBookNodeLine(0, node, line), 3);
    EXPECT_EQ(line[0], 0x80 | 37);
    EXPECT_EQ(line[1], 43);
    EXPECT_EQ(line[2], 0x80 | 18);
    EXPECT_EQ(line[3], 255);
    uint8_t rows[8];
    // Fills one byte per row with bit 0 for column A, and returns the root at which the walk up
    // the parents ends.
    EXPECT_EQ(GetBookNodeOccupancy(0, node, rows), GetBookRoot(0));
    EXPECT_EQ(rows[2], 1 << 2);                         // C3
    EXPECT_EQ(rows[4], (1 << 3) | (1 << 4) | (1 << 5)); // D5 E5 F5
    uint8_t map[64];
    MarkBookEmptySquares(0, node, map);
    EXPECT_EQ(map[18], 0);
    EXPECT_EQ(map[0], 255);
    // Writes the map afresh instead of adding to it. Before, 255 meant an empty square; now it
    // means a square played on the path. D6 (43) is set, and E6 (44), empty but not on the path,
    // becomes 0.
    MarkBookPathSquares(node, map);
    EXPECT_EQ(map[43], 255);
    EXPECT_EQ(map[44], 0);
}

} // namespace
