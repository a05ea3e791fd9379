#pragma once
// What the search drivers ask of the named openings: the next moves of the registered
// openings that a game follows.
//
// The openings list installs its implementation at start-up with
// SetOpeningService; until then no opening is registered.
#include <cstdint>

class IOpeningService {
public:
    virtual ~IOpeningService() = default;
    virtual int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) = 0;
};

// Installs the openings list (null: none). The service must outlive every search.
void SetOpeningService(IOpeningService* service);
IOpeningService* GetOpeningService();

// moves null: the number of registered openings (to size the two output arrays).
// Otherwise moves is the game from the standard start, ended by 255: for every
// registered opening longer than the game whose position after as many moves equals
// the game's (directly or under a board symmetry), its index goes to outIndex and its
// next move, in the game's orientation, to outNext (square in the low byte). Returns
// the number of matches.
int32_t MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext);
