/*
 * Builds the lookup tables of the flip kernels and binds one flip and one count kernel per square
 * to the family the processor allows. A move is resolved line by line: the opponent's discs,
 * gathered into a byte, select the cells that could close a run, ANDing with the mover's byte
 * keeps those that do, and the result selects the discs to turn over. ComputeFlips follows this
 * path from the tables alone. The tables are shared globals, so InitFlipTables or EnsureFlipTables
 * must run before ComputeFlips or a bound kernel is called.
 */
#include "shared/engine/FlipKernels.h"

#include "shared/engine/CpuProbe.h"
#include "shared/engine/FlipKernelLines.h"

#include <atomic>

using namespace fliplines;

FlipFunction FlipFunctions[64];
LastFlipCountFunction LastFlipCountFunctions[64];

alignas(64) OutflankEntry OutflankTable[8][256];
alignas(64) OutflankEntry ReversedOutflankTable[8][256];
alignas(64) uint64_t RayMask[64][8][7];
alignas(64) uint64_t FlipLineTable[64][4][256];
alignas(64) uint64_t DiagonalMask[64];
alignas(64) uint64_t AntiDiagonalMask[64];
alignas(64) uint64_t NeighbourMask[64];
BoardPlanes StartPlanes;

namespace {

constexpr int kRowStep[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int kColumnStep[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Per line, the direction towards higher pattern bits and the one towards lower bits.
constexpr int kUpDirection[4] = {4, 1, 2, 3};
constexpr int kDownDirection[4] = {0, 5, 6, 7};

void BuildRayMasks() {
    for (int s = 0; s < 64; ++s) {
        for (int d = 0; d < 8; ++d) {
            // Entry 0 is empty; entry n holds the square itself plus up to n steps, which is how a
            // non-zero flip result comes to include the move's own square.
            RayMask[s][d][0] = 0;
            uint64_t ray = 1ull << s;
            int r = s / 8, c = s % 8;
            for (int n = 1; n <= 6; ++n) {
                r += kRowStep[d];
                c += kColumnStep[d];
                if (r >= 0 && r < 8 && c >= 0 && c < 8)
                    ray |= 1ull << (r * 8 + c);
                else
                    r = c = -100; // off the board: the ray stops growing
                RayMask[s][d][n] = ray;
            }
        }
    }
}

void BuildFlipLineTable() {
    for (int s = 0; s < 64; ++s) {
        for (int line = 0; line < 4; ++line) {
            const int pos = LinePos(s, line);
            for (int i = 0; i < 256; ++i) {
                uint64_t flips = 0;
                for (int b = 0; b < 8; ++b) {
                    if (!(i >> b & 1)) continue;
                    // A closing disc at b encloses b - pos - 1 discs: pos 2 and b 5 take the ray
                    // of length 2. Bits next to pos enclose nothing and add no flips.
                    if (b >= pos + 2)
                        flips |= RayMask[s][kUpDirection[line]][b - pos - 1];
                    else if (b <= pos - 2)
                        flips |= RayMask[s][kDownDirection[line]][pos - b - 1];
                }
                FlipLineTable[s][line][i] = flips;
            }
        }
    }
}

void BuildOutflankTables() {
    for (int pos = 0; pos < 8; ++pos) {
        for (int o = 0; o < 256; ++o) {
            unsigned outflank = 0, count = 0;
            int k = 0, b = pos + 1;
            for (; b <= 7 && (o >> b & 1); ++b) ++k;
            // The run must be non-empty and end on the line. For pos 2 and o = 0x18 (bits 3 and
            // 4), b stops at 5, giving outflank 0x20 and count 2. Whether the mover holds cell 5
            // is left to the caller.
            if (k >= 1 && b <= 7) {
                outflank |= 1u << b;
                count += k;
            }
            k = 0;
            b = pos - 1;
            for (; b >= 0 && (o >> b & 1); --b) ++k;
            if (k >= 1 && b >= 0) {
                outflank |= 1u << b;
                count += k;
            }
            OutflankTable[pos][o] = {static_cast<uint8_t>(outflank), static_cast<uint8_t>(count)};
        }
    }
    uint8_t mirror[256];
    for (int v = 0; v < 256; ++v) {
        int m = 0;
        for (int j = 0; j < 8; ++j)
            if (v >> j & 1) m |= 1 << (7 - j);
        mirror[v] = static_cast<uint8_t>(m);
    }
    // Only the index is mirrored; pos and the stored outflank bits keep their original
    // orientation.
    for (int pos = 0; pos < 8; ++pos)
        for (int o = 0; o < 256; ++o) ReversedOutflankTable[pos][mirror[o]] = OutflankTable[pos][o];
}

void BuildSquareMasks() {
    for (int s = 0; s < 64; ++s) {
        DiagonalMask[s] = LineMask(s, kDiagonal);
        AntiDiagonalMask[s] = LineMask(s, kAntiDiagonal);
        uint64_t n = 0;
        // A step off the board leaves just the square in the ray, which the mask clears, so a
        // corner gets three neighbours.
        for (int d = 0; d < 8; ++d) n |= RayMask[s][d][1] & ~(1ull << s);
        NeighbourMask[s] = n;
    }
}

} // namespace

namespace {
std::atomic<bool> flipTablesBuilt{false};
} // namespace

void InitFlipTables() {
    // Rays come first because the flip lines and neighbour masks are read from them.
    BuildRayMasks();
    BuildFlipLineTable();
    BuildOutflankTables();
    BuildSquareMasks();
    const bool fast = CpuAvx2Enabled();
    for (int s = 0; s < 64; ++s) {
        FlipFunctions[s] = fast ? Bmi2FlipFunctions[s] : PortableFlipFunctions[s];
        LastFlipCountFunctions[s] = fast ? Bmi2LastFlipCountFunctions[s] : PortableLastFlipCountFunctions[s];
    }
    StartPlanes = {kStartBlack, COLOR_BLACK, kStartWhite, COLOR_WHITE};
    // Stored last with release order, so a thread that sees true through the acquire load also
    // sees the finished tables.
    flipTablesBuilt.store(true, std::memory_order_release);
}

void EnsureFlipTables() {
    if (!flipTablesBuilt.load(std::memory_order_acquire)) InitFlipTables();
}

uint64_t ComputeFlips(uint32_t s, uint64_t P, uint64_t O) {
    const int row = static_cast<int>(s >> 3), col = static_cast<int>(s & 7);
    const uint64_t(&lines)[4][256] = FlipLineTable[s];
    uint64_t flips = lines[kColumn][OutflankTable[row][GatherColumn(O, col)].outflank & GatherColumn(P, col)];
    flips |= lines[kRow][OutflankTable[col][GatherRow(O, row)].outflank & GatherRow(P, row)];
    const uint64_t diagonal = DiagonalMask[s];
    // On a short diagonal a run may appear to close beyond the edge, but the mover's gathered byte
    // is zero there, so the AND drops it.
    flips |= lines[kDiagonal][OutflankTable[col][GatherByColumn(O, diagonal)].outflank & GatherByColumn(P, diagonal)];
    const uint64_t anti = AntiDiagonalMask[s];
    flips |= lines[kAntiDiagonal][OutflankTable[col][GatherByColumn(O, anti)].outflank & GatherByColumn(P, anti)];
    return flips;
}
