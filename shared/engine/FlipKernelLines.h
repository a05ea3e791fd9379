#pragma once
// Compile-time geometry of the four lines through a square, shared by the two kernel
// families so that they differ only in how they gather a line pattern. Internal to
// the flip kernels.
#include <cstdint>

namespace fliplines {

enum Line { kColumn = 0, kAntiDiagonal = 1, kRow = 2, kDiagonal = 3 };

constexpr uint64_t kColumnA = 0x0101010101010101ull;
constexpr uint64_t kByteSum = 0x0101010101010101ull;      // sums all bytes into the top one
constexpr uint64_t kColumnGather = 0x0102040810204080ull; // column A -> top byte, bit j = row j

constexpr uint64_t LineMask(int s, int line) {
    const int row = s / 8, col = s % 8;
    uint64_t m = 0;
    for (int q = 0; q < 64; ++q) {
        const int r = q / 8, c = q % 8;
        const bool on = line == kColumn     ? c == col
                        : line == kRow      ? r == row
                        : line == kDiagonal ? c - r == col - row
                                            : c + r == col + row;
        if (on) m |= 1ull << q;
    }
    return m;
}

// Position of the square on the line's pattern: the row for the column, else the column.
constexpr int LinePos(int s, int line) { return line == kColumn ? s / 8 : s % 8; }

// Pattern bits that lie on the board for this line.
constexpr unsigned ReachedBits(int s, int line) {
    const uint64_t m = LineMask(s, line);
    unsigned bits = 0;
    for (int q = 0; q < 64; ++q)
        if (m >> q & 1) bits |= 1u << (line == kColumn ? q / 8 : q % 8);
    return bits;
}

// Fill for the count kernel: unreached columns read as discs of X so that a run
// reaching the board's edge is never counted as closed.
constexpr unsigned FillBits(int s, int line) { return ~ReachedBits(s, line) & 0xFF; }

// Lowest column the line reaches (the bit-extraction gather of a diagonal shifts by it).
constexpr int FirstColumn(int s, int line) {
    const unsigned bits = ReachedBits(s, line);
    int j = 0;
    while (!(bits >> j & 1)) ++j;
    return j;
}

// A line can turn a disc over only when two squares lie on one side of the square.
constexpr bool LineUsed(int s, int line) {
    const unsigned bits = ReachedBits(s, line);
    const int pos = LinePos(s, line);
    int above = 0, below = 0;
    for (int j = pos + 1; j < 8 && (bits >> j & 1); ++j) ++above;
    for (int j = pos - 1; j >= 0 && (bits >> j & 1); --j) ++below;
    return above >= 2 || below >= 2;
}

} // namespace fliplines

namespace fliplines {

// Mask-and-multiply gathers: each line square lands on its own bit of the top byte,
// so the products never carry into the pattern.
inline unsigned GatherColumn(uint64_t b, int col) {
    return static_cast<unsigned>((((b >> col) & kColumnA) * kColumnGather) >> 56);
}

inline unsigned GatherRow(uint64_t b, int row) { return static_cast<unsigned>((b >> (8 * row)) & 0xFF); }

// Any line with one square per column (row, diagonal, anti-diagonal): bit j = column j.
inline unsigned GatherByColumn(uint64_t b, uint64_t mask) {
    return static_cast<unsigned>(((b & mask) * kByteSum) >> 56);
}

} // namespace fliplines

namespace fliplines {

// The geometry of one line of one square as compile-time constants.
template <int S, int L>
struct Geometry {
    static constexpr uint64_t kMask = LineMask(S, L);
    static constexpr int kPos = LinePos(S, L);
    static constexpr unsigned kFill = FillBits(S, L);
    static constexpr int kFirstColumn = FirstColumn(S, L);
    static constexpr bool kUsed = LineUsed(S, L);
};

} // namespace fliplines
