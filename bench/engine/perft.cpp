// perft DEPTH [--portable]: leaves of the game tree from the standard start for every
// depth 1..DEPTH, with the time and the million leaves per second. A forced pass counts
// as a ply and a finished game as one leaf at the depth where it ends. Moves are made
// with the bound per-square flip kernels (FlipFunctions); --portable binds the portable
// family and the portable move generator even where the processor offers more.
#include "shared/engine/CpuProbe.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGenInline.h"
#include "shared/engine/ReversiBoard.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The leaf count at depth 1 is the number of moves (or 1 for a pass or the end), so
// the last ply needs no flips: the same bulk counting every perft program does. The
// ply above it is written out so that the last two plies make no calls but the flips.
#define KS_PERFT_BODY(SELF, LEGAL, POPCOUNT)                                                                           \
    uint64_t moves = LEGAL(P, O);                                                                                      \
    if (depth == 1) return moves ? static_cast<uint64_t>(POPCOUNT(moves)) : 1;                                         \
    if (!moves) return LEGAL(O, P) ? SELF(O, P, depth - 1) : 1;                                                        \
    uint64_t leaves = 0;                                                                                               \
    if (depth == 2) {                                                                                                  \
        do {                                                                                                           \
            const int s = std::countr_zero(moves);                                                                     \
            const uint64_t f = FlipFunctions[s](P, O);                                                                 \
            const uint64_t replies = LEGAL(O & ~f, P | f);                                                             \
            leaves += replies ? static_cast<uint64_t>(POPCOUNT(replies)) : 1;                                          \
            moves &= moves - 1;                                                                                        \
        } while (moves);                                                                                               \
        return leaves;                                                                                                 \
    }                                                                                                                  \
    do {                                                                                                               \
        const int s = std::countr_zero(moves);                                                                         \
        const uint64_t f = FlipFunctions[s](P, O);                                                                     \
        leaves += SELF(O & ~f, P | f, depth - 1);                                                                      \
        moves &= moves - 1;                                                                                            \
    } while (moves);                                                                                                   \
    return leaves;

uint64_t PerftPortable(uint64_t P, uint64_t O, int depth) {
    KS_PERFT_BODY(PerftPortable, movegen::LegalMovesPortableInline, std::popcount)
}

__attribute__((target("avx2,bmi,bmi2,popcnt"))) uint64_t PerftAvx2(uint64_t P, uint64_t O, int depth) {
    KS_PERFT_BODY(PerftAvx2, movegen::LegalMovesAvx2Inline, __builtin_popcountll)
}

} // namespace

int main(int argc, char** argv) {
    int depth = 0;
    bool portable = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--portable") == 0)
            portable = true;
        else if (depth == 0)
            depth = std::atoi(argv[i]);
        else
            depth = -1;
    }
    if (depth < 1 || depth > 60) {
        std::fprintf(stderr, "usage: perft DEPTH [--portable]   (DEPTH 1..60)\n");
        return 2;
    }
    ForcePortableKernels(portable);
    CReversiBoard::InitTables();
    const bool fast = CpuAvx2Enabled();
    std::printf("kernels: %s\n", fast ? "bit-extraction + AVX2" : "portable");
    for (int d = 1; d <= depth; ++d) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t leaves =
            fast ? PerftAvx2(kStartBlack, kStartWhite, d) : PerftPortable(kStartBlack, kStartWhite, d);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("depth %2d  leaves %15llu  time %10.3f s  %9.1f Mleaves/s\n", d,
                    static_cast<unsigned long long>(leaves), seconds,
                    seconds > 0 ? static_cast<double>(leaves) / seconds / 1e6 : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
