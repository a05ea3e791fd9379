// Database files: load, merge and game-by-game reading must refuse or accept any
// bytes without reading out of bounds.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/GameDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = dbfuzz::WriteInput("zkd", data, size, true);
    CGameDatabase db;
    if (db.Load(path.c_str(), nullptr, nullptr, 0, 100, nullptr, 1)) {
        db.RebuildSelection();
        const int32_t all[] = {0, -1};
        db.DeleteGames(all, 1);
    }
    CGameDatabase merged;
    merged.MergeFile(path.c_str(), nullptr, nullptr, 0, nullptr);
    CGameDatabase reader;
    if (reader.LoadFile(path.c_str(), nullptr)) {
        GameEntry e;
        for (int i = 0; i < 1000 && reader.ReadNextGame(e); ++i) {}
        reader.CloseReading();
    }
    dbfuzz::RemoveInput("zkd");
    return 0;
}
