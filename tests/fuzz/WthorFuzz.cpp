// WTHOR files: the input is split into a games file and a players file.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/GameDatabase.h"

// The first byte sets how many of the last bytes go to the players file: of 11 bytes starting with
// 3, seven go to the games and three to the players. A cut beyond the rest leaves the games file
// empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const uint8_t* rest = size > 0 ? data + 1 : data;
    const size_t restSize = size > 0 ? size - 1 : 0;
    const size_t gamesSize = cut < restSize ? restSize - cut : 0;
    const std::u16string games = dbfuzz::WriteInput("wtb", rest, gamesSize, false);
    const std::u16string players = dbfuzz::WriteInput("jou", rest + gamesSize, restSize - gamesSize, false);
    CGameDatabase db;
    db.AddWthorGames(u"", players.c_str(), games.c_str(), nullptr, 0, nullptr, 22);
    dbfuzz::RemoveInput("wtb");
    dbfuzz::RemoveInput("jou");
    return 0;
}
