#pragma once
// Shared helpers of the database tests: a temporary folder, paths in the program's
// UTF-16 form, and reproducible random games.
#include "game/database/GameDatabase.h"
#include "game/database/RecordReplay.h"
#include "platform/base/CodePage.h"
#include "tests/support/RandomRecordGame.h"
#include "tests/support/TempFolder.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dbtest {

class TempDir : public testsupport::TempFolder {
public:
    TempDir() : testsupport::TempFolder("ks_dbtest_") {}
};

using testsupport::ReadBytes;
using testsupport::WriteBytes;

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// A game of random legal moves from the standard start, at most maxMoves long.
inline MoveList RandomGame(uint32_t seed, int maxMoves = 60) { return testdata::RandomRecordGame(seed, maxMoves); }

inline MoveList Moves(std::initializer_list<const char*> squares) {
    MoveList m;
    for (auto& b : m.move) b = kMoveListEnd;
    int i = 0;
    for (const char* s : squares) m[i++] = static_cast<uint8_t>((s[1] - '1') * 8 + (s[0] - 'A'));
    return m;
}

} // namespace dbtest
