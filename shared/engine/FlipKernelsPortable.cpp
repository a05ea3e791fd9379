// The portable kernel family: line patterns gathered by mask-and-multiply, which any
// 64-bit processor runs. Each member is straight-line code for its square; lines that
// can never turn a disc over are left out at compile time.
#include "shared/engine/FlipKernelLines.h"
#include "shared/engine/FlipKernels.h"

#include <utility>

using namespace fliplines;

namespace {

template <int S, int L>
inline unsigned Gather(uint64_t b) {
    if constexpr (L == kColumn)
        return GatherColumn(b, S % 8);
    else if constexpr (L == kRow)
        return GatherRow(b, S / 8);
    else
        return GatherByColumn(b, Geometry<S, L>::kMask);
}

template <int S, int L>
inline uint64_t FlipLine(uint64_t P, uint64_t O) {
    if constexpr (Geometry<S, L>::kUsed) {
        const unsigned out = OutflankTable[Geometry<S, L>::kPos][Gather<S, L>(O)].outflank;
        return FlipLineTable[S][L][out & Gather<S, L>(P)];
    } else {
        return 0;
    }
}

template <int S, int L>
inline int CountLine(uint64_t X) {
    if constexpr (Geometry<S, L>::kUsed)
        return OutflankTable[Geometry<S, L>::kPos][Gather<S, L>(X) | Geometry<S, L>::kFill].count;
    else
        return 0;
}

template <int S>
uint64_t Flip(uint64_t P, uint64_t O) {
    return FlipLine<S, kColumn>(P, O) | FlipLine<S, kRow>(P, O) | FlipLine<S, kDiagonal>(P, O) |
           FlipLine<S, kAntiDiagonal>(P, O);
}

template <int S>
int CountLast(uint64_t X) {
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

const std::array<FlipFunction, 64> PortableFlipFunctions = MakeFlips(std::make_index_sequence<64>());
const std::array<LastFlipCountFunction, 64> PortableLastFlipCountFunctions = MakeCounts(std::make_index_sequence<64>());
