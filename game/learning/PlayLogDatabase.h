#pragma once
// Gathering learning data from game databases: only games that ended on the
// board (game-over flag) carry an exact result, so only they are learnt.
#include <cstdint>

class CGameDatabase;
class CPlayLog;

// Appends the database's finished games in list order. False when the log is
// full or memory runs out; what was appended before stays usable.
bool AddDatabaseGames(CPlayLog& log, const CGameDatabase& database);

// Loads a database file (and its conditions file when one is given) into a
// temporary database and appends its finished games. On failure *error gets the
// database's error code (-2 wrong password, -1 unreadable or out of memory).
bool AddDatabaseFile(CPlayLog& log, const char16_t* path, const char16_t* password, const char16_t* conditions,
                     int32_t* error);

// The number of finished games of a database file, without keeping them.
bool CountDatabaseGames(const char16_t* path, const char16_t* password, const char16_t* conditions, int32_t* count,
                        int32_t* error);
