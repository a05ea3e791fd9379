#pragma once
// Games and databases for the database window's tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/database/RecordReplay.h"
#include "tests/support/RandomRecordGame.h"
#include "tests/support/TempFolder.h"

namespace dbuitest {

// Adds a random finished game (or one cut after maxMoves) from the standard start.
inline bool AddRandomGame(CGameDatabase& db, uint64_t seed, int maxMoves, const char* black, const char* white,
                          const char* remark, int32_t date) {
    const MoveList m = testdata::RandomRecordGame(seed, maxMoves);
    return db.AddGameFromMoves(date, black, white, nullptr, COLOR_BLACK, m, remark) != 0;
}

// A game whose second recorded move, A1 for white after F5, is not legal where it
// stands; the moves after it (D6 for white, C3 for black) are. Over when asked,
// though it holds three moves.
inline void AddGameWithAnIllegalMove(CGameDatabase& db, bool over) {
    MoveList m;
    std::memset(m.move, kMoveListEnd, sizeof m.move);
    m[0] = MoveByte(37, COLOR_BLACK); // F5
    m[1] = MoveByte(0, COLOR_WHITE);  // A1
    m[2] = MoveByte(43, COLOR_WHITE); // D6
    m[3] = MoveByte(18, COLOR_BLACK); // C3
    AddRandomGame(db, 1, 4, "b", "w", "", 0);
    GameEntry* e = db.Game(db.GameCount() - 1);
    CGameDatabase::MakeGameRecord(nullptr, COLOR_BLACK, m, e->Record);
    e->Flags = static_cast<uint8_t>(4 | (over ? GAMEFLAG_GAME_OVER : 0));
}

// n games with players "P<i%5>" and "Q<i%3>", dates one day apart.
inline void Fill(CGameDatabase& db, int n, int maxMoves = 60) {
    for (int i = 0; i < n; ++i) {
        const std::string b = "P" + std::to_string(i % 5), w = "Q" + std::to_string(i % 3);
        AddRandomGame(db, 1000 + static_cast<uint64_t>(i), maxMoves, b.c_str(), w.c_str(), "fixture",
                      1700000000 + i * 86400);
    }
    db.Modified = 0;
}

// Everything a database holds, as bytes: unchanged means equal.
inline std::string Fingerprint(const CGameDatabase& db) {
    std::string out = std::to_string(db.GameCount()) + "|";
    for (int32_t n = 0; n < db.GameCount(); ++n) {
        const GameEntry* e = db.Game(n);
        out.append(reinterpret_cast<const char*>(e) + 16, sizeof(GameEntry) - 16);
        out += std::to_string(e->Date) + db.NameText(e->BlackPlayer) + "/" + db.NameText(e->WhitePlayer) + "/" +
               db.NameText(e->Remark) + ";";
    }
    return out;
}

} // namespace dbuitest
