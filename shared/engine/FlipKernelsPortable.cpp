// The portable kernel family: line patterns gathered by mask-and-multiply, which any
// 64-bit processor runs. Each member is straight-line code for its square; lines that
// can never turn a disc over are left out at compile time.
#include "shared/engine/FlipKernelLines.h"
#include "shared/engine/FlipKernels.h"

#include <utility>

using namespace fliplines;

namespace {

template <int S, int L>
inline unsigned PortableGather(uint64_t b) {
    if constexpr (L == kColumn)
        return GatherColumn(b, S % 8);
    else if constexpr (L == kRow)
        return GatherRow(b, S / 8);
    else
        return GatherByColumn(b, Geometry<S, L>::kMask);
}

template <int S, int L>
inline uint64_t PortableFlipLine(uint64_t P, uint64_t O) {
    if constexpr (Geometry<S, L>::kUsed) {
        const unsigned out = OutflankTable[Geometry<S, L>::kPos][PortableGather<S, L>(O)].outflank;
        return FlipLineTable[S][L][out & PortableGather<S, L>(P)];
    } else {
        return 0;
    }
}

template <int S, int L>
inline int PortableCountLine(uint64_t X) {
    if constexpr (Geometry<S, L>::kUsed)
        return OutflankTable[Geometry<S, L>::kPos][PortableGather<S, L>(X) | Geometry<S, L>::kFill].count;
    else
        return 0;
}

template <int S>
uint64_t PortableFlip(uint64_t P, uint64_t O) {
    return PortableFlipLine<S, kColumn>(P, O) | PortableFlipLine<S, kRow>(P, O) | PortableFlipLine<S, kDiagonal>(P, O) |
           PortableFlipLine<S, kAntiDiagonal>(P, O);
}

template <int S>
int PortableCountLast(uint64_t X) {
    return PortableCountLine<S, kColumn>(X) + PortableCountLine<S, kRow>(X) + PortableCountLine<S, kDiagonal>(X) +
           PortableCountLine<S, kAntiDiagonal>(X);
}

template <size_t... I>
constexpr std::array<FlipFunction, 64> PortableMakeFlips(std::index_sequence<I...>) {
    return {&PortableFlip<static_cast<int>(I)>...};
}

template <size_t... I>
constexpr std::array<LastFlipCountFunction, 64> PortableMakeCounts(std::index_sequence<I...>) {
    return {&PortableCountLast<static_cast<int>(I)>...};
}

} // namespace

const std::array<FlipFunction, 64> PortableFlipFunctions = PortableMakeFlips(std::make_index_sequence<64>());
const std::array<LastFlipCountFunction, 64> PortableLastFlipCountFunctions =
    PortableMakeCounts(std::make_index_sequence<64>());
