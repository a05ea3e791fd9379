// Conditions files against a small database: filter counts and positions are
// checked before use.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/GameDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGameDatabase db;
    MoveList m;
    for (auto& b : m.move) b = 255;
    m[0] = 0x80 | 37;
    db.AddGameFromMoves(0, "a", "b", nullptr, COLOR_BLACK, m, "r");
    db.AddGameFromMoves(0, "c", "a", nullptr, COLOR_BLACK, m, "s");
    const std::u16string path = dbfuzz::WriteInput("zks", data, size, true);
    db.LoadConditions(path.c_str());
    db.RebuildSelection();
    db.KeepSelectedGames();
    dbfuzz::RemoveInput("zks");
    return 0;
}
