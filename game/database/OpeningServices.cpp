#include "game/database/OpeningServices.h"

#include "game/database/OpeningTable.h"
#include "shared/engine/OpeningServices.h"

#include <algorithm>
#include <vector>

namespace {

class OpeningServiceAdapter : public IOpeningService {
public:
    int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) override {
        // The caller sizes its arrays by the count it asked for first; entries added
        // in between must not write past them.
        thread_local int32_t announced = 0;
        if (!moves) {
            announced = Openings().MatchOpeningMoves(nullptr, nullptr, nullptr);
            return announced;
        }
        std::vector<int32_t> index(kOpeningCapacity), next(kOpeningCapacity);
        const int32_t n = std::min(Openings().MatchOpeningMoves(moves, index.data(), next.data()), announced);
        for (int32_t i = 0; i < n; ++i) {
            outIndex[i] = index[i];
            outNext[i] = next[i];
        }
        return n;
    }
};

} // namespace

void InstallOpeningService(bool install) {
    static OpeningServiceAdapter adapter;
    SetOpeningService(install ? &adapter : nullptr);
}
