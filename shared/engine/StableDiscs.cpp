/*
 * Finds discs that can no longer be turned, once quickly for the search and once square by square
 * for display. BuildStabilityTables fills the shared tables and must run before CountStableDiscs,
 * which turns the list of empty squares into masks of full lines and passes them on to be counted.
 * GetStableDiscs needs none of these tables: it copies the board into a bordered array and repeats
 * passes until no further disc becomes stable. EdgeStableLine answers the edge question by
 * recursion, without the table.
 */
#include "shared/engine/StableDiscs.h"

#include "shared/engine/BitCount.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/StableDiscsEdge.h"

#include <bit>

// Indexed by the own and the other side's cells of an edge, bit j being cell j; the entry holds
// the own cells that no later play along that edge can turn.
alignas(64) uint8_t EdgeStableTable[256][256];
alignas(64) uint64_t EdgeStableColumnA[256][256];
alignas(64) uint64_t EdgeStableColumnH[256][256];
alignas(64) uint64_t LineMembership[64];
// A set index bit names a line with an empty square. The entry holds the squares on all the lines
// whose bit is clear, so index 0 gives the whole board.
alignas(64) uint64_t FullRowMask[256];
alignas(64) uint64_t FullColumnMask[256];
alignas(64) uint64_t FullAntiDiagonalMask[65536];
alignas(64) uint64_t FullDiagonalMask[65536];
int32_t STABILITY_CUT_THRESHOLD[64];

namespace {

// The position after `me` plays the empty cell i on one line: the cell and every run of
// the other side's cells that it closes against one of me's cells change hands.
void PlayEdgeCell(int me, int other, int i, int& meAfter, int& otherAfter) {
    // No turned disc is required, since on the real board the move may be legal through another
    // line. Example: me 0b0001, other 0b0110, i = 3 collects cells 2 and 1, finds me on cell 0 and
    // ends with me 0b1111, other 0.
    meAfter = me | 1 << i;
    otherAfter = other;
    if (i >= 2) {
        int run = 0, j = i - 1;
        for (; j >= 1 && (other >> j & 1); --j) run |= 1 << j;
        if (run && (meAfter >> j & 1)) {
            meAfter |= run;
            otherAfter &= ~run;
        }
    }
    // The scan to the right can run off the end with j at 8, hence the extra test before the
    // shift. The scan to the left stops at cell 0, which can close a run but never be part of one.
    if (i <= 5) {
        int run = 0, j = i + 1;
        for (; j <= 7 && (other >> j & 1); ++j) run |= 1 << j;
        if (run && j <= 7 && (meAfter >> j & 1)) {
            meAfter |= run;
            otherAfter &= ~run;
        }
    }
}

void BuildEdgeTables() {
    // The stable subset of s in a position is s & (the stable set of that position), so
    // each entry follows from the entries of the positions one move later: filling the
    // table by rising number of empty cells replaces the exponential recursion.
    for (int empties = 0; empties <= 8; ++empties) {
        for (int p = 0; p < 256; ++p) {
            for (int o = 0; o < 256; ++o) {
                if (p & o) {
                    EdgeStableTable[p][o] = 0;
                    continue;
                }
                const int empty = ~(p | o) & 0xFF;
                // Each position is filled in the pass for its number of empty cells. The entries
                // read below have one empty cell fewer, so the previous pass has already made
                // them.
                if (BitCount(static_cast<unsigned>(empty)) != empties) continue;
                // Starts with all own cells and keeps those that survive either side playing any
                // empty cell. A lone disc on cell 1 ends as 0, because the other side can play
                // cell 0 and then cell 2. A lone disc on cell 0 keeps its bit.
                int s = p;
                for (int i = 0; i < 8 && s; ++i) {
                    if (!(empty >> i & 1)) continue;
                    int p1, o1;
                    PlayEdgeCell(p, o, i, p1, o1);
                    s &= EdgeStableTable[p1][o1];
                    // Here the other side moves, so the arguments and outputs swap places, but the
                    // lookup still asks about p's cells.
                    int o2, p2;
                    PlayEdgeCell(o, p, i, o2, p2);
                    s &= EdgeStableTable[p2][o2];
                }
                EdgeStableTable[p][o] = static_cast<uint8_t>(s);
            }
        }
    }
    for (int p = 0; p < 256; ++p) {
        for (int o = 0; o < 256; ++o) {
            // Spreads the eight edge bits down the two outer columns, one per row. Cells 0x81
            // become squares 0 and 56 in column A, and 7 and 63 in column H.
            const unsigned cells = EdgeStableTable[p][o];
            uint64_t a = 0, h = 0;
            for (int j = 0; j < 8; ++j) {
                if (cells >> j & 1) {
                    a |= 1ull << (8 * j);
                    h |= 1ull << (8 * j + 7);
                }
            }
            EdgeStableColumnA[p][o] = a;
            EdgeStableColumnH[p][o] = h;
        }
    }
}

void BuildLineMasks() {
    uint64_t rows[8] = {}, columns[8] = {}, antiDiagonals[15] = {}, diagonals[15] = {};
    for (int s = 0; s < 64; ++s) {
        const int row = s / 8, col = s % 8;
        // Four bit fields: rows from bit 0, columns from 8, anti-diagonals from 16, diagonals from
        // 32. Square 19 (row 2, column 3) sets bits 2, 11, 21 and 40.
        LineMembership[s] =
            (1ull << row) | (1ull << (8 + col)) | (1ull << (16 + col + row)) | (1ull << (32 + col - row + 7));
        rows[row] |= 1ull << s;
        columns[col] |= 1ull << s;
        antiDiagonals[col + row] |= 1ull << s;
        diagonals[col - row + 7] |= 1ull << s;
    }
    // Each mask drops one more line than the entry without its lowest index bit.
    FullRowMask[0] = FullColumnMask[0] = ~0ull;
    // Rising order is needed because i & (i - 1) is smaller than i and must already be filled.
    // Index 6 takes entry 4, which lacks row 2, and removes row 1.
    for (int i = 1; i < 256; ++i) {
        const int k = std::countr_zero(static_cast<unsigned>(i));
        FullRowMask[i] = FullRowMask[i & (i - 1)] & ~rows[k];
        FullColumnMask[i] = FullColumnMask[i & (i - 1)] & ~columns[k];
    }
    FullAntiDiagonalMask[0] = FullDiagonalMask[0] = ~0ull;
    for (int i = 1; i < 65536; ++i) {
        const int k = std::countr_zero(static_cast<unsigned>(i));
        // There are 15 diagonals each way, so index bit 15 names none and removes nothing.
        const uint64_t anti = k < 15 ? antiDiagonals[k] : 0;
        const uint64_t diag = k < 15 ? diagonals[k] : 0;
        FullAntiDiagonalMask[i] = FullAntiDiagonalMask[i & (i - 1)] & ~anti;
        FullDiagonalMask[i] = FullDiagonalMask[i & (i - 1)] & ~diag;
    }
}

void BuildCutThresholds() {
    // The threshold never falls between 4 and 47 empties: 2000 to 7000, then 9000 to 22000, then
    // 23000 to 30000 in steps of two empties, then 31000. With 27 empties, (27 - 24) / 2 is 1 in
    // integers, giving 24000.
    for (int e = 0; e < 64; ++e) {
        int t = 49000; // 0-3 and 48-63 empties: out of reach of any score
        if (e >= 4 && e <= 9)
            t = (e - 2) * 1000;
        else if (e >= 10 && e <= 23)
            t = (e - 1) * 1000;
        else if (e >= 24 && e <= 39)
            t = 23000 + (e - 24) / 2 * 1000;
        else if (e >= 40 && e <= 47)
            t = 31000;
        STABILITY_CUT_THRESHOLD[e] = t;
    }
}

} // namespace

void BuildStabilityTables() {
    BuildEdgeTables();
    BuildLineMasks();
    BuildCutThresholds();
}

// Returns those bits of s that are cells of p and stay p's whatever is played on the line. Each
// level fills one empty cell, so the depth is at most 8, and s only shrinks, which allows the
// early exits.
int EdgeStableLine(int p, int o, int s) {
    s &= p;
    if (!s) return s;
    const int empty = ~(p | o) & 0xFF;
    for (int i = 0; i < 8; ++i) {
        if (!(empty >> i & 1)) continue;
        int p1, o1;
        PlayEdgeCell(p, o, i, p1, o1);
        s = EdgeStableLine(p1, o1, s);
        if (!s) return s;
        int o2, p2;
        PlayEdgeCell(o, p, i, o2, p2);
        s = EdgeStableLine(p2, o2, s);
        if (!s) return s;
    }
    return s;
}

int CountStableDiscs(const EmptyNode* emptyHead, uint64_t P, uint64_t O) {
    uint64_t lines = 0;
    // The head is a sentinel and the walk ends at the tail's column mark. The list must match P
    // and O, because the full lines are derived from the list alone.
    for (const EmptyNode* n = emptyHead->next; n->column != kEmptyListTailColumn; n = n->next)
        lines |= LineMembership[n->square];
    const uint64_t H = FullRowMask[lines & 0xFF];
    const uint64_t V = FullColumnMask[(lines >> 8) & 0xFF];
    const uint64_t A = FullAntiDiagonalMask[(lines >> 16) & 0x7FFF];
    const uint64_t D = FullDiagonalMask[(lines >> 32) & 0x7FFF];
    // The diagonals go in before the anti-diagonals, the reverse of their order in the bit fields
    // above.
    return stableedge::CountFromLines(P, O, H, V, D, A);
}

// Chosen at run time, so that the AVX2 variant is used only where the processor probe allows it.
StableCounterFunction SelectStableCounter() { return CpuAvx2Enabled() ? &CountStableDiscsAvx2 : &CountStableDiscs; }

namespace {

// Bordered board of the display marking: 9 cells a row (8 squares and one border cell)
// with border rows above and below, so that every neighbour of a square has an index.
constexpr int kBorderedSize = 91;
// Squares run from 10 to 80 and the largest step is 10, so neighbours stay within 0 to 90. Index
// 18 borders both the end of row 0 and the start of row 1.
constexpr int kBorderedOrigin = 10;
constexpr uint8_t kBorder = 3;
// All four line flags together; a disc is stable once every line through it is held.
constexpr uint8_t kStable = 0xF0;

constexpr int BorderedIndex(int row, int col) { return kBorderedOrigin + row * 9 + col; }

// The offset is the index step along the line in the bordered board; subtracting it walks the
// other way.
struct LineFlag {
    int offset;
    uint8_t flag;
};
// Column, anti-diagonal, row, diagonal.
constexpr LineFlag kLines[4] = {{9, 0x10}, {8, 0x20}, {1, 0x40}, {10, 0x80}};

// Decides whether the disc at this index is held along one line. A stable neighbour of its own
// colour on either side is enough; otherwise both directions must pass the scan.
bool LineHolds(const uint8_t* colour, const uint8_t* flags, int at, const LineFlag& line) {
    const int k = colour[at];
    for (int dir = -1; dir <= 1; dir += 2) {
        const int n = at + dir * line.offset;
        if (colour[n] == k && flags[n] == kStable) return true;
    }
    const uint8_t others = static_cast<uint8_t>(kStable & ~line.flag);
    for (int dir = -1; dir <= 1; dir += 2) {
        // n counts the empty cells this side can still absorb before the disc could be
        // outflanked; e is the colour expected next, a the colour that would alternate.
        int n = 1, e = k, a = 0, f = 0;
        int at2 = at;
        for (int step = 0; step < 7; ++step) {
            at2 += dir * line.offset;
            const int v = colour[at2];
            if (v == kBorder) break;
            if (v == 0) {
                // n starts at 1, so a disc directly beside an empty cell fails here unless a
                // stable neighbour has already settled the matter.
                if (--n == 0) return false;
                e = OpponentColour(e);
                a = e;
                f = 0;
            } else if ((flags[at2] & static_cast<uint8_t>(~line.flag)) == others) {
                // A disc held on its other three lines can change only through this line, so its
                // colour can be counted on. For a black disc, such a white neighbour raises n to
                // 2: one empty cell beyond it is survived if the border follows, a second brings n
                // to 0.
                if (v != e) {
                    if (a != v) {
                        f = 1;
                        ++n;
                    } else {
                        n -= f;
                        a = 0;
                    }
                    e = v;
                }
            } else if (a != 0) {
                // This disc may still change through another line, so an increase gained since the
                // last empty cell is taken back.
                n -= f;
                e = a;
                a = 0;
            }
        }
    }
    return true;
}

} // namespace

// Writes the stable squares of both colours to out in rising order and returns their number; out
// needs room for 64 entries.
int CReversiBoard::GetStableDiscs(uint8_t* out) const {
    uint8_t colour[kBorderedSize];
    uint8_t flags[kBorderedSize] = {};
    for (uint8_t& c : colour) c = kBorder;
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            const int i = BorderedIndex(row, col);
            colour[i] = static_cast<uint8_t>(GetCell(col, row));
            // On the top and bottom edges 0xB0 leaves only the row flag 0x40 open, on the side
            // edges 0xE0 leaves only the column flag 0x10, and corners start complete. Empty
            // squares receive flags too, so counting also tests the colour.
            const bool edgeRow = row == 0 || row == 7, edgeCol = col == 0 || col == 7;
            // An edge cell ends every line through it except the edge itself.
            flags[i] = edgeRow && edgeCol ? 0xF0 : edgeRow ? 0xB0 : edgeCol ? 0xE0 : 0;
        }
    }
    auto countStable = [&] {
        int n = 0;
        for (int s = 0; s < 64; ++s) {
            const int i = BorderedIndex(s / 8, s % 8);
            n += colour[i] != 0 && flags[i] == kStable;
        }
        return n;
    };
    int previous = countStable();
    // A newly stable disc can hold its neighbours, so passes repeat until one adds none. Flags are
    // never removed and each further pass needs at least one new disc, so 64 passes are enough.
    for (int pass = 0; pass < 64; ++pass) {
        for (int s = 0; s < 64; ++s) {
            const int i = BorderedIndex(s / 8, s % 8);
            if (colour[i] == 0 || flags[i] == kStable) continue;
            for (const LineFlag& line : kLines) {
                if (flags[i] & line.flag) continue;
                if (LineHolds(colour, flags, i, line)) flags[i] |= line.flag;
                if (flags[i] == kStable) break;
            }
        }
        const int now = countStable();
        if (now == previous) break;
        previous = now;
    }
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        const int i = BorderedIndex(s / 8, s % 8);
        if (colour[i] != 0 && flags[i] == kStable) out[n++] = static_cast<uint8_t>(s);
    }
    return n;
}
