#include "game/learning/PlayLogDatabase.h"

#include "game/document/PlayLog.h"

bool AddDatabaseGames(CPlayLog& log, const CGameDatabase& database) { return log.AddDatabaseGames(database); }

bool AddDatabaseFile(CPlayLog& log, const char16_t* path, const char16_t* password, const char16_t* conditions,
                     int32_t* error) {
    if (log.AddDatabaseFile(path, password, conditions)) return true;
    if (error) *error = log.Error();
    return false;
}

bool CountDatabaseGames(const char16_t* path, const char16_t* password, const char16_t* conditions, int32_t* count,
                        int32_t* error) {
    // A scratch log does the counting, so counted games never sit in a log that
    // workers replay.
    CPlayLog counting;
    int32_t n = 0;
    if (!counting.LoadDatabase(path, password, conditions, &n)) {
        if (count) *count = 0;
        if (error) *error = counting.Error();
        return false;
    }
    if (count) *count = n;
    return true;
}
