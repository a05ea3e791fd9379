#pragma once
// Steps the midgame search and the endgame solver take alike at every node: the
// scratch entry that stands in when the table has none, the move list taken from an
// entry, the one-move order and the first store of a node's moves. Inline because
// they run at every node. Internal to the engine's search files.
#include <bit>
#include <cstdint>
#include <cstring>

#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"

namespace searchnode {

// An entry that takes a node's writes when the table gave none: no moves, no bounds
// (the sentinels of the search that uses it).
inline void ResetScratchEntry(HashEntry& scratch, int16_t noUpper, int16_t noLower) {
    std::memset(&scratch, 0, sizeof(scratch));
    scratch.upper = noUpper;
    scratch.lower = noLower;
    std::memset(scratch.moves, kHashNoMove, sizeof(scratch.moves));
}

// Moves the search took from the table, validated against the legal moves (a cache
// file may hold anything), followed by the remaining legal moves in list order.
inline int MovesFromEntry(const CReversiEngine& engine, const HashEntry& entry, uint64_t legal, EndgameMoveOrder* out) {
    uint64_t listed = 0;
    int n = 0;
    for (int i = 0; i < kHashMoveSlots; ++i) {
        const uint8_t s = entry.moves[i];
        if (s == kHashNoMove) break;
        if (s > 63) continue;
        const uint64_t bit = 1ull << s;
        if (!(legal & bit) || (listed & bit)) continue;
        listed |= bit;
        out->square[n++] = s;
    }
    if (listed != legal) {
        for (const EmptyNode* node = engine.board.head.next; node != &engine.board.tail; node = node->next) {
            const uint64_t bit = 1ull << node->square;
            if ((legal & bit) && !(listed & bit)) out->square[n++] = node->square;
        }
    }
    out->count = n;
    out->square[n] = kHashNoMove;
    out->childrenBuilt = false;
    for (int i = 0; i < n; ++i) out->hasMoves[i] = false;
    return n;
}

// The order of a node with exactly one legal move.
inline void SetOnlyMove(uint64_t legal, EndgameMoveOrder* out) {
    out->count = 1;
    out->square[0] = static_cast<uint8_t>(std::countr_zero(legal));
    out->square[1] = kHashNoMove;
    out->childrenBuilt = false;
    out->hasMoves[0] = false;
}

// First store of a node the table did not know: its keys, its first moves in order,
// depth and precision, and no bounds yet.
inline void StoreNewNode(HashEntry& entry, uint64_t own, uint64_t other, const EndgameMoveOrder& order, int n,
                         int depth, int pct, int16_t noUpper, int16_t noLower) {
    entry.StoreKeys(own, other);
    for (int i = 0; i < kHashMoveSlots; ++i) entry.moves[i] = i < n ? order.square[i] : kHashNoMove;
    entry.StoreDepth(static_cast<uint8_t>(depth));
    entry.precision = static_cast<uint8_t>(pct);
    entry.upper = noUpper;
    entry.lower = noLower;
}

} // namespace searchnode
