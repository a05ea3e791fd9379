#include "shared/engine/OpeningServices.h"

#include <atomic>

namespace {

std::atomic<IOpeningService*> g_openingService{nullptr};

} // namespace

void SetOpeningService(IOpeningService* service) { g_openingService.store(service, std::memory_order_release); }

IOpeningService* GetOpeningService() { return g_openingService.load(std::memory_order_acquire); }

int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) {
    IOpeningService* openings = GetOpeningService();
    return openings ? openings->MatchOpeningMoves(moves, outIndex, outNext) : 0;
}
