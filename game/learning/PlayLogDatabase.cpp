#include "game/learning/PlayLogDatabase.h"

#include <memory>
#include <new>

#include "game/database/GameDatabase.h"
#include "game/document/PlayLog.h"

namespace {

// The database is large (its pools and indexes), so it lives on the heap.
std::unique_ptr<CGameDatabase> LoadTemporary(const char16_t* path, const char16_t* password, const char16_t* conditions,
                                             int32_t* error) {
    std::unique_ptr<CGameDatabase> db;
    try {
        db = std::make_unique<CGameDatabase>();
    } catch (const std::bad_alloc&) {
        if (error) *error = -1;
        return nullptr;
    }
    if (conditions && *conditions) db->LoadConditions(conditions);
    if (!db->Load(path, password, nullptr, 0, 100, nullptr, 1)) {
        if (error) *error = db->LoadError;
        return nullptr;
    }
    return db;
}

} // namespace

bool AddDatabaseGames(CPlayLog& log, const CGameDatabase& database) {
    const int32_t games = database.GameCount();
    if (!log.Reserve(games)) return false;
    for (int32_t n = 0; n < games; ++n) {
        const GameEntry* e = database.Game(n);
        if (!e || !(e->Flags & GAMEFLAG_GAME_OVER)) continue;
        if (!log.AddGame(e->Result, e->Record)) return false;
    }
    return true;
}

bool AddDatabaseFile(CPlayLog& log, const char16_t* path, const char16_t* password, const char16_t* conditions,
                     int32_t* error) {
    const auto db = LoadTemporary(path, password, conditions, error);
    if (!db) return false;
    if (!AddDatabaseGames(log, *db)) {
        if (error) *error = -1;
        return false;
    }
    return true;
}

bool CountDatabaseGames(const char16_t* path, const char16_t* password, const char16_t* conditions, int32_t* count,
                        int32_t* error) {
    if (count) *count = 0;
    const auto db = LoadTemporary(path, password, conditions, error);
    if (!db) return false;
    int32_t n = 0;
    for (int32_t i = 0; i < db->GameCount(); ++i)
        if (const GameEntry* e = db->Game(i); e && (e->Flags & GAMEFLAG_GAME_OVER)) ++n;
    if (count) *count = n;
    return true;
}
