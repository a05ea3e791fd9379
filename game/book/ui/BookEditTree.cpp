/*
 * Turns move-byte lines into positions and book nodes, and builds from them the small tree the
 * editor shows. A line is replayed from the standard start into two bitboards, which are then
 * looked up in book 0. Rebuild replays the base line, fixes the square order and lets Build
 * recurse into the moves whose positions the book holds; the tree's queries then work from the ids
 * it gave out. An id is an index into nodes_ plus one, 0 means none, and a rebuild makes earlier
 * ids meaningless. BookNodeOfLine and Build take no lock themselves: their caller must hold book
 * 0's.
 */
#include "game/book/ui/BookEditTree.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "game/book/BookExchange.h"
#include "game/book/ReversiBook.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"

namespace bookui {

namespace {

uint64_t LegalMoves(uint64_t own, uint64_t other) {
    uint8_t squares[64];
    const int n = GetMoveList(squares, &own, &other);
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i) bits |= 1ull << squares[i];
    return bits;
}

// Plays square for colour; false when it flips nothing or the square is taken.
bool Play(uint64_t& black, uint64_t& white, int square, int colour) {
    if (((black | white) >> square) & 1) return false;
    uint64_t& own = colour == COLOR_BLACK ? black : white;
    uint64_t& other = colour == COLOR_BLACK ? white : black;
    const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), own, other);
    if (!flips) return false;
    own |= flips | (1ull << square);
    other &= ~flips;
    return true;
}

} // namespace

int LineLength(const MoveList& line) {
    int n = 0;
    while (n < 64 && line[static_cast<size_t>(n)] != kMoveListEnd) ++n;
    return n;
}

MoveList EmptyLine() {
    MoveList m;
    std::fill(std::begin(m.move), std::end(m.move), kMoveListEnd);
    return m;
}

int SideAfter(int mover, uint64_t black, uint64_t white) {
    const int other = OpponentColour(mover);
    auto has = [&](int colour) {
        return colour == COLOR_BLACK ? LegalMoves(black, white) != 0 : LegalMoves(white, black) != 0;
    };
    if (has(other)) return other;
    if (has(mover)) return mover;
    return 0;
}

LinePosition ReplayLine(const MoveList& line) {
    LinePosition p;
    for (int i = 0; i < 64 && line[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const uint8_t m = line[static_cast<size_t>(i)];
        // Colour comes from bit 7, not from alternation, so passes need no entry: byte 147 is 128
        // + 19, black on square 19. A skipped move leaves lastMover and sideToMove as the last
        // legal one set them.
        const int colour = (m & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        if (!Play(p.black, p.white, m & 63, colour)) continue;
        p.lastMover = colour;
        p.sideToMove = SideAfter(colour, p.black, p.white);
    }
    return p;
}

// Colours are not in the text; they are worked out by replaying it. "F5" gives column 5 and row 4,
// square 4 * 8 + 5 = 37. On false, out may already hold the moves before the refused one. An empty
// text is accepted and means the start.
bool ParsePositionText(std::u16string_view text, MoveList& out) {
    out = EmptyLine();
    if (text.size() % 2 != 0 || text.size() / 2 > 60) return false;
    uint64_t black = kStartBlack, white = kStartWhite;
    int side = COLOR_BLACK;
    for (size_t i = 0; i < text.size(); i += 2) {
        char16_t c = text[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        const char16_t r = text[i + 1];
        if (c < u'A' || c > u'H' || r < u'1' || r > u'8') return false;
        if (side == 0) return false;
        const int square = (r - u'1') * 8 + (c - u'A');
        if (!Play(black, white, square, side)) return false;
        out[i / 2] = MoveByte(square, side);
        side = SideAfter(side, black, white);
    }
    return true;
}

std::u16string FormatLine(const MoveList& line) {
    std::u16string s;
    for (int i = 0; i < 64 && line[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const int sq = line[static_cast<size_t>(i)] & 63;
        s += static_cast<char16_t>(u'A' + sq % 8);
        s += static_cast<char16_t>(u'1' + sq / 8);
    }
    return s;
}

uint32_t BookNodeOfLine(const MoveList& line) {
    const LinePosition p = ReplayLine(line);
    if (p.lastMover == 0) return GetBookRoot(0);
    return LookupBookPosition(0, p.black, p.white, p.lastMover, nullptr);
}

bool FindNearestBookLine(const MoveList& line, MoveList& nearest) {
    std::shared_lock lock(BookLock(0));
    const int n = LineLength(line);
    if (n == 0 || BookNodeOfLine(line)) {
        nearest = line;
        return true;
    }
    nearest = EmptyLine();
    // Shortens by one move at a time; if no prefix is stored, nearest stays empty, which Rebuild
    // takes as the start.
    for (int len = n - 1; len > 0; --len) {
        MoveList prefix = EmptyLine();
        std::copy(line.move, line.move + len, prefix.move);
        if (BookNodeOfLine(prefix)) {
            nearest = prefix;
            break;
        }
    }
    return false;
}

void BookEditTree::Clear() {
    nodes_.clear();
    root_ = 0;
}

// Taken by value because callers pass BaseLine(), a reference to base_: base_ is emptied below
// before the copy, and a reference would by then read an empty line.
void BookEditTree::Rebuild(MoveList baseLine) {
    std::shared_lock lock(BookLock(0));
    Clear();
    base_ = EmptyLine();
    const int n = LineLength(baseLine);
    std::copy(baseLine.move, baseLine.move + n, base_.move);
    const LinePosition p = ReplayLine(base_);
    const int side = n == 0 ? COLOR_BLACK : p.sideToMove;
    ExportMoveOrder order(p.black | p.white);
    order_.clear();
    for (int sq = order.First(); sq != ExportMoveOrder::kEnd; sq = order.Next(sq)) order_.push_back(sq);
    // Build stops at level 6. Other positions begin at 0 and get up to five levels below them; the
    // start begins at -1 and gets up to six, and -1 also tells Build to read the value from the
    // book's root.
    if (side != 0) root_ = Build(p.black, p.white, side, p.lastMover, n == 0 ? -1 : 0);
    // An unstored or finished base position still gets one childless node, so Root() can be passed
    // to Node.
    if (!root_) {
        nodes_.push_back(BookEditNode{});
        root_ = static_cast<uint32_t>(nodes_.size());
    }
}

uint32_t BookEditTree::Build(uint64_t black, uint64_t white, int side, int lastMover, int level) {
    if (level >= 6) return 0;
    uint64_t own = side == COLOR_BLACK ? black : white, other = side == COLOR_BLACK ? white : black;
    // A pass: side changes together with own and other, so the move bytes below carry the colour
    // that really plays.
    if (!LegalMoves(own, other)) {
        side = OpponentColour(side);
        std::swap(own, other);
        if (!LegalMoves(own, other)) return 0;
    }
    int16_t value = 0;
    if (level == -1 && black == kStartBlack && white == kStartWhite) {
        const uint32_t rootNode = GetBookRoot(0);
        if (rootNode) value = ReadBookNode(0, rootNode).value;
    } else {
        const uint32_t found = LookupBookPosition(0, black, white, lastMover, nullptr);
        if (!found) return 0;
        value = ReadBookNode(0, found).value;
    }
    nodes_.push_back(BookEditNode{});
    // Kept as an id because the recursive calls append to nodes_ and may move its storage; a
    // reference would dangle.
    const uint32_t id = static_cast<uint32_t>(nodes_.size());
    nodes_[id - 1].value = value;
    const uint64_t legal = LegalMoves(own, other);
    for (size_t k = 0; k < order_.size(); ++k) {
        const int sq = order_[k];
        if (sq < 0 || !((legal >> sq) & 1)) continue;
        uint64_t b = black, w = white;
        Play(b, w, sq, side);
        const uint32_t found = LookupBookPosition(0, b, w, side, nullptr);
        if (!found) continue;
        // Marked instead of erased, so that k stays right in every frame of the recursion; the
        // square returns afterwards for the sibling moves.
        order_[k] = -1; // taken out of the order below this move
        const uint32_t child = Build(b, w, OpponentColour(side), side, level + 1);
        order_[k] = sq;
        if (!child) continue;
        BookEditNode& c = nodes_[child - 1];
        // The parent fills this in, since only it knows the move: black on 19 with an evaluated
        // node gives 128 + 64 + 19 = 211.
        c.move = static_cast<uint8_t>(MoveByte(sq, side) | (ReadBookNode(0, found).move & kEditMoveEvaluated));
        c.parent = id;
        nodes_[id - 1].children.push_back(child);
    }
    return id;
}

MoveList BookEditTree::NodeLine(uint32_t id) const {
    MoveList line = base_;
    int n = LineLength(base_);
    std::vector<uint8_t> path;
    for (uint32_t at = id; at && at != root_; at = Node(at).parent) path.push_back(Node(at).move);
    for (auto it = path.rbegin(); it != path.rend() && n < 64; ++it)
        line[static_cast<size_t>(n++)] = static_cast<uint8_t>(*it & ~kEditMoveEvaluated);
    return line;
}

std::vector<uint32_t> BookEditTree::WalkLine(const MoveList& line) const {
    std::vector<uint32_t> passed;
    const int baseLength = LineLength(base_);
    uint32_t at = root_;
    // Moves up to the base length are not compared: the line is expected to run through base_. A
    // line no longer than base_ yields no ids.
    for (int i = baseLength; at && i < 64 && line[static_cast<size_t>(i)] != kMoveListEnd; ++i) {
        const uint8_t want = line[static_cast<size_t>(i)];
        uint32_t next = 0;
        for (uint32_t c : Node(at).children)
            if ((Node(c).move & ~kEditMoveEvaluated) == want) next = c;
        if (!next) break;
        passed.push_back(next);
        at = next;
    }
    return passed;
}

std::vector<uint8_t> BookEditTree::MissingMoves(uint32_t id) const {
    std::vector<uint8_t> out;
    const MoveList line = NodeLine(id);
    const LinePosition p = ReplayLine(line);
    const int side = LineLength(line) == 0 ? COLOR_BLACK : p.sideToMove;
    if (side == 0) return out;
    const uint64_t legal = side == COLOR_BLACK ? LegalMoves(p.black, p.white) : LegalMoves(p.white, p.black);
    std::shared_lock lock(BookLock(0));
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < 8; ++row) {
            const int sq = row * 8 + col;
            if (!((legal >> sq) & 1)) continue;
            uint64_t b = p.black, w = p.white;
            Play(b, w, sq, side);
            // The resulting position is looked up, not the move, so a move that transposes into a
            // stored position does not count as missing.
            if (!LookupBookPosition(0, b, w, side, nullptr)) out.push_back(MoveByte(sq, side));
        }
    return out;
}

void BookEditTree::PreviewCells(uint32_t id, const std::vector<uint8_t>& missing, uint8_t out[64]) const {
    const LinePosition p = ReplayLine(NodeLine(id));
    for (int sq = 0; sq < 64; ++sq)
        out[sq] = ((p.black >> sq) & 1) ? kPreviewBlack : ((p.white >> sq) & 1) ? kPreviewWhite : kPreviewEmpty;
    const uint32_t at = id ? id : root_;
    if (at)
        for (uint32_t c : Node(at).children) out[Node(c).move & 63] = kPreviewStored;
    for (uint8_t m : missing) out[m & 63] = kPreviewMissing;
}

std::u16string BookEditTree::ItemText(const BookEditNode& node) {
    const int sq = node.move & 63;
    // 500 units make a disc, and the sign turns to the mover: -750 after a white move shows as
    // 1.5.
    const double discs = ((node.move & 0x80) ? node.value : -node.value) / 500.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, (node.move & kEditMoveEvaluated) ? "%c%c[%.1f]" : "%c%c(%.1f)", 'A' + sq % 8,
                  '1' + sq / 8, discs);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

std::u16string BookCounterText() {
    int32_t internal = 0, leaves = 0;
    {
        std::shared_lock lock(BookLock(0));
        const uint32_t root = GetBookRoot(0);
        uint32_t kids[64];
        const int k = root ? GetBookChildren(0, root, kids) : 0;
        for (int i = 0; i < k; ++i) CountBookSubtree(0, kids[i], &internal, &leaves);
        // The per-child counts leave out the root: it is one more node when it has children, and
        // otherwise the single leaf.
        if (k > 0)
            ++internal;
        else
            leaves = 1;
    }
    auto number = [](int32_t v) {
        const std::string s = std::to_string(v);
        return std::u16string(s.begin(), s.end());
    };
    return u"リーフ: " + number(leaves) + u" / ノード: " + number(internal);
}

} // namespace bookui
