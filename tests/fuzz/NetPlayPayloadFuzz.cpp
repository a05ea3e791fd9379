// Network-play payloads arrive from any connected peer. The first byte picks the
// decoder: 0 game request, 1 game answer, 2 comment, 3 watch state, 4 the profile
// pictures; the rest is the payload.
#include <cstdint>
#include <cstring>

#include "FuzzEntry.h"
#include "game/document/NetPlayPayload.h"
#include "shared/engine/ReversiBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tables = [] {
        CReversiBoard::InitTables();
        return true;
    }();
    (void)tables;
    if (size == 0) return 0;
    const uint8_t* payload = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 5) {
    case 0: {
        NetGameRequest r;
        if (DecodeGameRequest(payload, length, r) && (r.moveCount < 0 || r.moveCount > 60)) __builtin_trap();
        break;
    }
    case 1: {
        NetGameAnswer a;
        if (DecodeGameAnswer(payload, length, a) && !std::memchr(a.comment, 0, sizeof a.comment)) __builtin_trap();
        break;
    }
    case 2: {
        NetComment c;
        if (DecodeComment(payload, length, c)) (void)GetNetText(c.text, sizeof c.text);
        break;
    }
    case 3: {
        NetWatchState w;
        if (DecodeWatchState(payload, length, w) && (w.moveCount < 0 || w.moveCount > 60)) __builtin_trap();
        break;
    }
    default: {
        CPlayer player(PLAYER_NETWORK);
        if (DecodeProfilePictures(payload, length, player))
            for (const PlayerPicture& p : player.pictures)
                if (p.kind == 0 && !PlayerPictureSizeValid(p.width, p.height)) __builtin_trap();
        break;
    }
    }
    return 0;
}
