// Walkers over book 0 for the editor and the document: evaluated marks, deletion of
// evaluated leaves, the best continuation of a line and the listing of the lines
// that keep a position's value.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/book/BookInternal.h"

using namespace book;

namespace {

int g_evaluatedMarkCount = 0;

template <class Fn>
void ForLevels(uint32_t node, int depth, Fn&& fn) {
    if (depth <= 0) return;
    BookNode* p = Node(0, node);
    if (!p) return;
    fn(p);
    uint32_t kids[64];
    const int k = Children(0, p, kids);
    for (int i = 0; i < k; ++i) ForLevels(kids[i], depth - 1, fn);
}

void DeleteAtDepth(uint32_t node, int k, int low, int high) {
    BookNode* p = Node(0, node);
    if (!p) return;
    uint32_t kids[64];
    const int count = Children(0, p, kids);
    if (k > 0) {
        for (int i = 0; i < count; ++i) DeleteAtDepth(kids[i], k - 1, low, high);
        return;
    }
    const int value = LoadValue(p);
    if (count != 0 || value % 500 == 0 || p->parent == 0) return;
    const int seen = (LoadMove(p) & kBookMoveBlack) ? value : -value;
    if (seen < low || seen > high) return;
    DetachFromParent(node);
    UnlinkFromPositionIndex(node);
    g_books[0].nodes.FreeHandle(node);
}

// Position after a move list from the start, and the side to move there.
void Replay(const uint8_t* line, uint64_t& black, uint64_t& white, int& side) {
    black = kStartBlack;
    white = kStartWhite;
    side = COLOR_BLACK;
    int last = 0;
    for (int i = 0; i < kMaxMoves && line[i] != kMoveListEnd; ++i) {
        const int sq = line[i] & kBookMoveSquare;
        last = (line[i] & kBookMoveBlack) ? COLOR_BLACK : COLOR_WHITE;
        if ((black | white) >> sq & 1) continue;
        if (last == COLOR_BLACK)
            PlayOn(sq, black, white);
        else
            PlayOn(sq, white, black);
    }
    side = last == 0 ? COLOR_BLACK : NextSide(last, black, white);
}

struct Lister {
    int L = 0, M = 0, W = 0;
    int16_t target = 0;
    bool withText = false;
    int lines = 0;
    int capacity = 10000;
    std::vector<char16_t> grid;
    uint8_t line[64];
    bool failed = false;

    // A row is W characters, its last the newline: the moves, and the text after
    // them, fill it to the end.
    char16_t* Row(int r) { return grid.data() + static_cast<size_t>(r) * static_cast<size_t>(W); }
    void Grow() {
        const size_t rowChars = static_cast<size_t>(W);
        grid.resize(static_cast<size_t>(2 * capacity) * rowChars + 1);
        for (size_t r = 0; r < static_cast<size_t>(2 * capacity); ++r) {
            char16_t* row = grid.data() + r * rowChars;
            if (row[W - 1] == u'\n') continue;
            std::fill(row, row + W - 1, u' ');
            row[W - 1] = u'\n';
        }
    }
    void PutMove(int row, int length, uint8_t move, bool branch) {
        const int col = 5 * (length - L);
        if (col < 0 || col + 5 > W - 1) return;
        char16_t* r = Row(row);
        const int sq = move & kBookMoveSquare;
        const char16_t text[5] = {branch ? u' ' : u'-', u'-', u'-', static_cast<char16_t>(u'A' + (sq & 7)),
                                  static_cast<char16_t>(u'1' + (sq >> 3))};
        std::copy(text, text + 5, r + col);
        if (branch) {
            // The connector goes up the branch's first column to where the branch leaves;
            // it passes through the blank of an earlier branch's " --", which then reads
            // "|--" (a sibling follows it).
            for (int up = row - 1; up >= 0; --up) {
                char16_t& c = Row(up)[col];
                if (c != u' ') break;
                c = u'|';
            }
        }
    }
    void EndLine(int length) {
        if (withText) {
            char16_t* r = Row(2 * lines) + 5 * (M - L) + 7;
            for (int i = 0; i < length; ++i) {
                const int sq = line[i] & kBookMoveSquare;
                r[2 * i] = static_cast<char16_t>(u'A' + (sq & 7));
                r[2 * i + 1] = static_cast<char16_t>(u'1' + (sq >> 3));
            }
        }
        ++lines;
        if (lines == capacity) {
            if (capacity >= 90000) {
                failed = true;
                return;
            }
            capacity += 10000;
            Grow();
        }
    }
    // Lists from a line of `length` moves whose last move was written on the current row.
    void List(int length) {
        if (failed) return;
        std::vector<uint8_t> follow;
        if (length < M) {
            uint64_t black, white;
            int side;
            line[length] = kMoveListEnd;
            Replay(line, black, white, side);
            if (side != 0) {
                uint8_t legal[64];
                const int n = SideMoves(side, black, white, legal);
                for (int i = 0; i < n; ++i) {
                    const uint32_t id = LookupAfterMove(0, black, white, side, legal[i]);
                    const BookNode* p = id ? Node(0, id) : nullptr;
                    if (p && LoadValue(p) == target)
                        follow.push_back(static_cast<uint8_t>(legal[i] | (side == COLOR_BLACK ? kBookMoveBlack : 0)));
                }
            }
        }
        if (follow.empty()) {
            EndLine(length);
            return;
        }
        for (size_t i = 0; i < follow.size() && !failed; ++i) {
            line[length] = follow[i];
            PutMove(2 * lines, length + 1, follow[i], i > 0);
            List(length + 1);
        }
    }
};

} // namespace

int CountEvaluatedMarks(uint32_t node, int depth) {
    if (depth == 60) g_evaluatedMarkCount = 0;
    ForLevels(node, depth, [](BookNode* p) {
        if (LoadMove(p) & kBookMoveEvaluated) ++g_evaluatedMarkCount;
    });
    return g_evaluatedMarkCount;
}

void ClearEvaluatedMarks(uint32_t node, int depth) {
    WriteGuard guard(0);
    ForLevels(node, depth, [](BookNode* p) { StoreMove(p, LoadMove(p) & static_cast<uint8_t>(~kBookMoveEvaluated)); });
}

void SetEvaluatedMarks(uint32_t node, int depth) {
    WriteGuard guard(0);
    ForLevels(node, depth, [](BookNode* p) { StoreMove(p, LoadMove(p) | kBookMoveEvaluated); });
}

void DeleteEvaluatedLeaves(uint32_t node, int fromDepth, int toDepth, int low, int high) {
    WriteGuard guard(0);
    for (int k = std::min(toDepth, 64); k >= std::max(fromDepth, 0); --k) DeleteAtDepth(node, k, low, high);
}

int ExtendLineByBook(int /*book*/, const uint8_t* line, uint8_t* out) {
    int k = 0;
    for (; k < kMaxMoves && line[k] != kMoveListEnd; ++k) out[k] = line[k];
    uint64_t black, white;
    int side;
    out[k] = kMoveListEnd;
    Replay(out, black, white, side);
    for (int step = 0; step < 64 && k < kMaxMoves && side != 0; ++step) {
        uint8_t legal[64];
        const int n = SideMoves(side, black, white, legal);
        int bestMove = -1, bestValue = 0;
        for (int i = 0; i < n; ++i) {
            const uint32_t id = LookupAfterMove(0, black, white, side, legal[i]);
            const BookNode* p = id ? Node(0, id) : nullptr;
            if (!p) continue;
            const int v = LoadValue(p);
            if (bestMove < 0 || (side == COLOR_BLACK ? v > bestValue : v < bestValue)) {
                bestMove = legal[i];
                bestValue = v;
            }
        }
        if (bestMove < 0) break;
        out[k++] = static_cast<uint8_t>(bestMove | (side == COLOR_BLACK ? kBookMoveBlack : 0));
        if (side == COLOR_BLACK)
            PlayOn(bestMove, black, white);
        else
            PlayOn(bestMove, white, black);
        side = NextSide(side, black, white);
    }
    out[k] = kMoveListEnd;
    return 1;
}

int ListBestLines(int /*book*/, const uint8_t* line, int extraDepth, int withText, char16_t** text) {
    *text = nullptr;
    Lister s;
    while (s.L < kMaxMoves && line[s.L] != kMoveListEnd) ++s.L;
    if (extraDepth < 1) return -1;
    s.M = std::min(s.L + extraDepth - 1, 60);
    s.W = 5 * extraDepth + 1 + (withText ? 2 * s.M + 2 : 0);
    s.withText = withText != 0;
    const uint32_t node = FindBookNode(0, nullptr, line);
    const BookNode* p = node ? Node(0, node) : nullptr;
    if (!p) return -1;
    s.target = LoadValue(p);
    s.Grow();
    std::copy(line, line + s.L, s.line);
    if (s.L > 0) s.PutMove(0, s.L, s.line[s.L - 1], false);
    s.List(s.L);
    if (s.failed) return -1;
    const size_t used = static_cast<size_t>(2 * s.lines) * static_cast<size_t>(s.W);
    char16_t* out = static_cast<char16_t*>(std::malloc((used + 1) * sizeof(char16_t)));
    if (!out) return -1;
    std::copy(s.grid.data(), s.grid.data() + used, out);
    out[used] = 0;
    *text = out;
    return s.lines;
}
