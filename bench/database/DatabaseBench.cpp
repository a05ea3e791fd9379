// Game database figures, one line each: GGF import, file save and load, search by
// position, duplicate removal and opening recognition.
// Usage: database_bench [games] (default 1000000).
#include "game/database/DatabaseCleanup.h"
#include "game/database/GameDatabase.h"
#include "game/database/GgfRecord.h"
#include "game/database/OpeningTable.h"
#include "game/database/RecordReplay.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"
#include "tests/support/RandomRecordGame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The same seed gives the same sequence, so repeated runs work on the same games. A state of zero
// would stay zero through all three shifts, so the seed has to be nonzero.
struct Rng {
    uint64_t s;
    uint64_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

MoveList RandomGame(Rng& rng, int maxMoves) { return testdata::RandomRecordGame(rng.Next(), maxMoves); }

// The error_code overload does not throw: a file that cannot be measured gives -1 after the cast.
int64_t FileSize(const std::string& p) {
    std::error_code ec;
    return static_cast<int64_t>(std::filesystem::file_size(p, ec));
}

} // namespace

// The stages share db and run in a fixed order: the import fills it, the save, load and search
// stages use it as imported, and the duplicate stage comes last because it adds and removes games.
int main(int argc, char** argv) {
    const int32_t games = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string dir = "/tmp/ks_dbbench_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    // The database calls take UTF-16 paths while std::filesystem is given the plain string, so
    // only the former go through this helper.
    auto path = [&](const char* name) { return platform::Utf8ToUtf16(dir + "/" + name); };
    Rng rng{0x1234567};

    // GGF text of generated games with 10,000 player names and 100 places.
    {
        CGgfFileWriter out;
        if (!out.Open(path("games.ggf").c_str())) return 1;
        for (int32_t i = 0; i < games; ++i) {
            GgfGame g;
            g.time = 1000000000 + i;
            std::snprintf(g.place, sizeof g.place, "Place %d", static_cast<int>(rng.Next() % 100));
            std::snprintf(g.black, sizeof g.black, "Player %d", static_cast<int>(rng.Next() % 10000));
            std::snprintf(g.white, sizeof g.white, "Player %d", static_cast<int>(rng.Next() % 10000));
            // Squares count row by row, eight to a row: 27 is row 3, column 3 and 36 is row 4,
            // column 4, counted from zero. These four discs are the starting position on which the
            // moves are played.
            g.board[27] = g.board[36] = COLOR_WHITE;
            g.board[28] = g.board[35] = COLOR_BLACK;
            g.moves = RandomGame(rng, 60);
            out.Write(g);
        }
        out.Commit();
    }
    CGameDatabase db;
    const auto ggf = path("games.ggf");
    // The clock starts after the GGF file is written, so generating the games is not part of the
    // import figure.
    auto t0 = Clock::now();
    db.ImportGgfFile(ggf.c_str(), nullptr, 0, nullptr);
    double s = Seconds(t0);
    std::printf("ggf import: %d games, %.0f games/s, %.1f MB/s\n", db.GameCount(), db.GameCount() / s,
                FileSize(dir + "/games.ggf") / 1e6 / s);

    // Pass 0 saves plain and pass 1 compressed, under the same name; each load reads what its own
    // pass has just written.
    for (int compressed = 0; compressed < 2; ++compressed) {
        db.CompressionMode = compressed;
        db.MainPath = path("db.zkd");
        t0 = Clock::now();
        db.Save(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr);
        s = Seconds(t0);
        // The size is worked out from the counts, not read from the file, so both modes divide the
        // same amount of data by their times. A million games contribute 88 MB and 10,000 player
        // names another 0.4 MB.
        const double mb = (164.0 + 40.0 * (db.PlayerCount() + db.RemarkCount()) + 88.0 * db.GameCount()) / 1e6;
        std::printf("save %s: %.1f MB in %.2f s, %.1f MB/s\n", compressed ? "compressed" : "plain", mb, s, mb / s);
        CGameDatabase back;
        t0 = Clock::now();
        back.Load(db.MainPath.c_str(), nullptr, nullptr, 0, 100, nullptr, 1);
        s = Seconds(t0);
        std::printf("load %s: %d games, %.1f MB/s\n", compressed ? "compressed" : "plain", back.GameCount(), mb / s);
    }

    // Search by position, targets taken from one stored game at three depths.
    const GameEntry* sample = db.Game(db.GameCount() / 2);
    for (int moves : {4, 30, 50}) {
        GameRecord target = sample->Record;
        // The low seven bits of a cell hold its move number, so clearing the later ones cuts the
        // game back to an earlier position. With moves at 30, a cell numbered 31 is cleared and
        // one numbered 30 stays; initial discs stay whatever their bits.
        for (int sq = 0; sq < 64; ++sq)
            if (target[sq] != kRecordNeverPlayed && (target[sq] & 0x7F) > moves && !IsRecordInitialDisc(target[sq]))
                target[sq] = kRecordNeverPlayed;
        CGameDatabase::PositionTarget t;
        // The target is prepared once, before the clock starts, and the result is reused for every
        // game, so the figure covers only the per-game test.
        CGameDatabase::PrepareTarget(target, t);
        int32_t found = 0;
        t0 = Clock::now();
        for (int32_t n = 0; n < db.GameCount(); ++n)
            found += db.FindGamesByPosition(n, t.cells, t.empties, t.probes, t.probeCount, nullptr, nullptr);
        s = Seconds(t0);
        std::printf("search by position after %d moves: %.4f us/game, %d found\n", moves, s * 1e6 / db.GameCount(),
                    found);
    }

    // Opening recognition with a full table of lines from 8 to 20 moves.
    COpeningTable table;
    // The table may take fewer openings than it is offered, so its count is read again each time
    // and the 100000 tries bound the loop. The move limit is 8 plus 0 to 12, hence 8 to 20.
    for (int i = 0; table.GetOpeningCount() < kOpeningAddLimit && i < 100000; ++i)
        table.AddOpening(RandomGame(rng, 8 + static_cast<int>(rng.Next() % 13)),
                         platform::Utf8ToUtf16("Opening " + std::to_string(i)));
    std::vector<MoveList> queries;
    // The limits run from 2 to 21 moves, so the queries include some shorter than the shortest
    // limit used for the table and some longer than its longest.
    for (int i = 0; i < 200; ++i) queries.push_back(RandomGame(rng, 2 + i % 20));
    std::vector<int32_t> index(kOpeningCapacity), next(kOpeningCapacity);
    t0 = Clock::now();
    table.MatchOpeningMoves(queries[0].move, index.data(), next.data()); // builds the depth index
    std::printf("openings: depth index built in %.1f ms\n", Seconds(t0) * 1e3);
    // The index was built by the call above, so this loop measures matching without that one-time
    // cost.
    t0 = Clock::now();
    for (const auto& q : queries) table.MatchOpeningMoves(q.move, index.data(), next.data());
    std::printf("openings: %d entries, MatchOpeningMoves %.1f us/call\n", table.GetOpeningCount(),
                Seconds(t0) * 1e6 / queries.size());
    t0 = Clock::now();
    for (const auto& q : queries) {
        BoardCells p;
        // Replaying the moves into a board happens inside the timed loop, so its cost is part of
        // the CountMatchingOpenings figure.
        recordreplay::PlaceMoves(nullptr, q.move, 64, p);
        table.CountMatchingOpenings(&p, 0, 0);
    }
    std::printf("openings: CountMatchingOpenings %.1f us/call\n", Seconds(t0) * 1e6 / queries.size());
    t0 = Clock::now();
    for (const auto& q : queries) {
        int32_t c, m, l, b;
        table.FindOpening(nullptr, q.move, &c, &m, &l, &b);
    }
    std::printf("openings: FindOpening %.1f us/call\n", Seconds(t0) * 1e6 / queries.size());

    // Duplicate removal: every tenth game twice.
    const int32_t base = db.GameCount();
    // The bound is the count from before the loop, so the copies being appended are not copied in
    // turn. A million games gain 100,000 copies.
    for (int32_t n = 0; n < base; n += 10) {
        const GameEntry* e = db.Game(n);
        MoveList m;
        CGameDatabase::GameRecordToCells(e->Record, nullptr, nullptr, m);
        // The copy keeps the moves but gets another date and other names, so it equals its source
        // as a record but not as a whole entry. The pointer e is fetched anew on each pass and
        // never used after an add.
        db.AddGameFromMoves(e->Date + 1, "dup", "dup", nullptr, COLOR_BLACK, m, "dup");
    }
    const int32_t before = db.GameCount();
    t0 = Clock::now();
    const int32_t removed = RemoveDuplicates(db, false, false, nullptr, nullptr);
    std::printf("duplicate removal by record: %d games, %d removed, %.2f s\n", before, removed, Seconds(t0));
    t0 = Clock::now();
    // This pass runs on what the first one left, so its time belongs to the smaller database, and
    // the count printed is the one after both removals.
    RemoveDuplicates(db, true, false, nullptr, nullptr);
    std::printf("duplicate removal by entry: %d games, %.2f s\n", db.GameCount(), Seconds(t0));

    std::filesystem::remove_all(dir);
    return 0;
}
