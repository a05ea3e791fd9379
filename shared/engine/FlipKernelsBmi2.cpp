// The bit-extraction kernel family. Columns and diagonals are gathered with PEXT;
// rows are one byte already, and anti-diagonals, which PEXT would deliver in falling
// column order, use the multiply gather. Compiled with per-function target attributes
// (no -mavx2 for the file), so the binary still runs on processors without BMI2: the
// members are only bound when the processor probe allows them.
#include "shared/engine/FlipKernelLines.h"
#include "shared/engine/FlipKernels.h"

#include <immintrin.h>
#include <utility>

using namespace fliplines;

#define KS_BMI2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {

template <int S, int L>
KS_BMI2 inline unsigned Gather(uint64_t b) {
    if constexpr (L == kColumn)
        return static_cast<unsigned>(_pext_u64(b, Geometry<S, L>::kMask));
    else if constexpr (L == kRow)
        return GatherRow(b, S / 8);
    else if constexpr (L == kDiagonal)
        return static_cast<unsigned>(_pext_u64(b, Geometry<S, L>::kMask)) << Geometry<S, L>::kFirstColumn;
    else
        return GatherByColumn(b, Geometry<S, L>::kMask);
}

template <int S, int L>
KS_BMI2 inline uint64_t FlipLine(uint64_t P, uint64_t O) {
    if constexpr (Geometry<S, L>::kUsed) {
        const unsigned out = OutflankTable[Geometry<S, L>::kPos][Gather<S, L>(O)].outflank;
        return FlipLineTable[S][L][out & Gather<S, L>(P)];
    } else {
        return 0;
    }
}

template <int S, int L>
KS_BMI2 inline int CountLine(uint64_t X) {
    if constexpr (Geometry<S, L>::kUsed)
        return OutflankTable[Geometry<S, L>::kPos][Gather<S, L>(X) | Geometry<S, L>::kFill].count;
    else
        return 0;
}

template <int S>
KS_BMI2 uint64_t Flip(uint64_t P, uint64_t O) {
    return FlipLine<S, kColumn>(P, O) | FlipLine<S, kRow>(P, O) | FlipLine<S, kDiagonal>(P, O) |
           FlipLine<S, kAntiDiagonal>(P, O);
}

template <int S>
KS_BMI2 int CountLast(uint64_t X) {
    return CountLine<S, kColumn>(X) + CountLine<S, kRow>(X) + CountLine<S, kDiagonal>(X) +
           CountLine<S, kAntiDiagonal>(X);
}

template <size_t... I>
constexpr std::array<FlipFunction, 64> MakeFlips(std::index_sequence<I...>) {
    return {&Flip<static_cast<int>(I)>...};
}

template <size_t... I>
constexpr std::array<LastFlipCountFunction, 64> MakeCounts(std::index_sequence<I...>) {
    return {&CountLast<static_cast<int>(I)>...};
}

} // namespace

const std::array<FlipFunction, 64> Bmi2FlipFunctions = MakeFlips(std::make_index_sequence<64>());
const std::array<LastFlipCountFunction, 64> Bmi2LastFlipCountFunctions = MakeCounts(std::make_index_sequence<64>());
