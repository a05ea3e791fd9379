// evaltrain: makes the shipped evaluation data by self-play and learning.
//
//   evaltrain --dir DIR [--seed S] [--generations G] [--games N] [--depth D]
//             [--exact E] [--random-plies R[-R2]] [--iterations I] [--keep K]
//             [--threads T] [--start FILE.zke]
//             [--fit-only] [--lambda L] [--window W] [--limit-games N]
//             [--exclude FILE.obf]... [--check FILE.obf] [--validation N] [--no-margins]
//             [--prior] [--keep-from-move M] [--keep-before-move M] [--rows-until M]
//             [--patterns FILE] [--positions FILE]...
//   evaltrain --dir DIR --label FILE [--label-empties A[-B]] [--label-games N] [--label-depth D]
//             [--seed S] [--threads T] [--start FILE.zke] [--exclude FILE.obf]...
//
// Generation g plays N games: R random moves from the start (the variety of
// openings; R-R2: a number from R to R2 drawn per game from its seed), then
// every move chosen by a search of depth D with the current
// profile, the last E empties solved exactly, so every stored result is exact
// and every position from E empties on is labelled with its exact value.
// The positions of the games of the last K generations (with --limit-games the
// first N of each generation; never a position of an --exclude file) are then
// fitted by least squares (ridge weight L, I conjugate-gradient steps per stage,
// each stage of four moves also learning from W moves either side) and the
// probabilistic-cut margins are measured again for the new weights; the profile
// is written as DIR/gen-<g>.zke and DIR/current.zke. --check prints the static
// evaluation's mean error on a file of solved positions after each fit;
// --validation N keeps the last N games out of the fit and prints the error
// against their results (for choosing L and W without the test positions);
// --no-margins keeps the start profile's probabilistic-cut margins (quick trials);
// --prior starts every fit from the --start profile's weights and pulls towards
// them (the knowledge of the games that made it) instead of towards zero;
// --keep-from-move M keeps the start profile's weights in the stages from move M on,
// --keep-before-move M in the stages that end before move M.
// --rows-until M fits the disc, mobility and potential-mobility rows only in the
// stages before move M; from there the patterns alone carry the evaluation.
// --patterns FILE fits the patterns listed in FILE (see SetPatternList in
// EvalFit.h; tools/evaltrain/patterns-wide.txt) instead of the start profile's;
// the start profile's weights serve only the patterns that lead both lists.
// --positions FILE adds the labelled positions of FILE (see ParseLabelledPositions
// in EvalFit.h; the form --label writes) to every fit, less the --exclude ones.
// --label FILE labels positions where the endgame search orders its moves with
// the evaluation: from each played game of DIR (the generation in progress, up to
// --label-games games) the position at a number of empties drawn from A..B by the
// game's index and the seed, and every child of it, played or not, each solved
// exactly and written in the --positions form. The file grows game by game (each
// game's block ends with a line "# game N"); a run started again continues after
// the last whole block, so the file is the same however often it was stopped.
// --label-depth D labels with the value of a depth-D search instead (midgame
// positions, where exact values are out of reach).
// --fit-only fits the games already played (of the generation after the last
// finished one) without playing more: a long run can be stopped at any time and
// the games it has played so far fitted.
//
// DIR keeps everything needed to resume after an interruption: games-<g>.bin
// (65-byte records: result byte, game record, appended as games finish), the
// generation's game database games-<g>.zkd that the learning reads, the
// profiles, and state.txt (the last finished generation). Game i of generation g depends only on the
// seed, g and i; with one thread the whole run is reproducible (several threads
// share the transposition table, which can change a move at equal values).
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/document/PlayLog.h"
#include "game/learning/EvalStudy.h"
#include "game/learning/PlayLogDatabase.h"
#include "game/learning/SelfPlay.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"
#include "tests/support/TestPositionFile.h"
#include "tools/evaltrain/EvalFit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string dir;
    uint64_t seed = 1;
    int generations = 4;
    int games = 2000;
    int depth = 4;
    int exact = 14;
    int randomPlies = 10;
    int randomPliesTo = -1; // with --random-plies R-R2: R2
    int iterations = 80;
    int keep = 3;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    std::string start;
    bool fitOnly = false;
    double lambda = 10.0;
    int window = 2;
    int limitGames = 0;
    int validation = 0;
    bool margins = true;
    bool prior = false;
    int keepFromMove = 60;
    int keepBeforeMove = 0;
    int rowsUntilMove = 60;
    std::vector<std::string> positions;
    std::string label;
    int labelFrom = 13, labelTo = 20;
    int labelGames = 0;
    int labelDepth = 0; // 0: exact values; else the value of a search of this depth
    std::vector<std::string> exclude;
    std::string check;
    std::string patterns;
};

#pragma pack(push, 1)
struct StoredGame {
    int8_t result;
    GameRecord game;
};
#pragma pack(pop)
static_assert(sizeof(StoredGame) == 65);

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string GamesPath(const Options& o, int g) { return o.dir + "/games-" + std::to_string(g) + ".bin"; }
std::string ProfilePath(const Options& o, int g) { return o.dir + "/gen-" + std::to_string(g) + ".zke"; }

int ReadState(const Options& o) {
    std::ifstream in(o.dir + "/state.txt");
    int done = -1;
    if (in >> done) return done;
    return -1;
}

bool WriteState(const Options& o, int done) {
    const std::string tmp = o.dir + "/state.txt.tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << done << "\n";
        if (!out.flush()) return false;
    }
    std::error_code ec;
    fs::rename(tmp, o.dir + "/state.txt", ec);
    return !ec;
}

bool PlayGame(const Options& o, int generation, int index, StoredGame& out) {
    SelfPlaySettings settings;
    settings.depth = o.depth;
    settings.exact = o.exact;
    SelfPlayGame game;
    const uint64_t seed =
        o.seed * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(generation) << 32) ^ static_cast<uint64_t>(index);
    settings.randomPlies = o.randomPlies;
    if (o.randomPliesTo > o.randomPlies) {
        // A number of random moves of its own per game, drawn from the game's seed
        // (mixed, so that neighbouring games differ).
        uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        settings.randomPlies =
            o.randomPlies + static_cast<int>(z % static_cast<uint64_t>(o.randomPliesTo - o.randomPlies + 1));
    }
    if (!PlaySelfPlayGame(settings, seed, game)) return false;
    out.result = static_cast<int8_t>(game.result);
    out.game = game.record;
    return true;
}

// Plays the games of a generation that the file does not hold yet, appending
// them in index order so an interrupted run resumes where it stopped.
bool PlayGeneration(const Options& o, int generation) {
    const std::string path = GamesPath(o, generation);
    std::error_code ec;
    const auto size = fs::exists(path, ec) ? fs::file_size(path, ec) : 0;
    int have = static_cast<int>(size / sizeof(StoredGame));
    if (size % sizeof(StoredGame) != 0)
        fs::resize_file(path, static_cast<uintmax_t>(have) * sizeof(StoredGame), ec); // a torn last record
    if (have >= o.games) return true;
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        std::fprintf(stderr, "evaltrain: cannot write %s\n", path.c_str());
        return false;
    }
    std::vector<StoredGame> games(static_cast<size_t>(o.games));
    std::vector<uint8_t> state(static_cast<size_t>(o.games), 0); // 0 open, 1 done, 2 failed
    std::atomic<int> next{have};
    std::mutex lock;
    int flushed = have, failed = 0;
    const auto start = Clock::now();
    auto report = [&](bool last) {
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        std::fprintf(stderr, "\rgeneration %d: %d/%d games, %.1f games/s%s", generation, flushed, o.games,
                     s > 0 ? (flushed - have) / s : 0.0, last ? "\n" : "");
    };
    auto worker = [&] {
        for (int i; (i = next++) < o.games;) {
            StoredGame g{};
            const bool ok = PlayGame(o, generation, i, g);
            std::lock_guard<std::mutex> hold(lock);
            games[static_cast<size_t>(i)] = g;
            state[static_cast<size_t>(i)] = ok ? 1 : 2;
            while (flushed < o.games && state[static_cast<size_t>(flushed)] != 0) {
                // A game that could not be finished is stored as no game (result
                // 0, no moves) so that indices stay aligned; the learning skips it.
                if (state[static_cast<size_t>(flushed)] == 2) {
                    ++failed;
                    std::memset(&games[static_cast<size_t>(flushed)], 0xFF, sizeof(StoredGame));
                }
                std::fwrite(&games[static_cast<size_t>(flushed)], sizeof(StoredGame), 1, f);
                ++flushed;
            }
            std::fflush(f);
            if (flushed % 50 == 0) report(false);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, o.threads); ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    report(true);
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    if (failed)
        std::fprintf(stderr, "evaltrain: %d games of generation %d could not be finished\n", failed, generation);
    return ok;
}

std::string DatabasePath(const Options& o, int g) { return o.dir + "/games-" + std::to_string(g) + ".zkd"; }

// Calls `use` with the start, moves and result of every finished game of a
// generation, in the order played, up to --limit-games games; false when the
// file cannot be read or `use` says stop.
bool ForEachStoredGame(const Options& o, int generation,
                       const std::function<bool(const BoardCells&, const MoveList&, int)>& use) {
    std::ifstream in(GamesPath(o, generation), std::ios::binary);
    if (!in) return false;
    StoredGame g;
    for (int used = 0; (o.limitGames == 0 || used < o.limitGames) && in.read(reinterpret_cast<char*>(&g), sizeof g);) {
        if (static_cast<uint8_t>(g.result) == 0xFF && g.game[0] == 0xFF && g.game[27] == 0xFF)
            continue; // a game that was not finished
        BoardCells start;
        uint8_t first = 0;
        MoveList moves;
        if (!CGameDatabase::GameRecordToCells(g.game, &start, &first, moves)) {
            std::fprintf(stderr, "evaltrain: a stored game of generation %d does not replay\n", generation);
            return false;
        }
        ++used;
        if (!use(start, moves, g.result)) return false;
    }
    return true;
}

// The generation's games as a game database, the form the learning reads.
bool WriteDatabase(const Options& o, int generation) {
    const std::string path = DatabasePath(o, generation);
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    auto db = std::make_unique<CGameDatabase>();
    db->Title = u"evaltrain generation " + Wide(std::to_string(generation));
    db->Author = u"evaltrain";
    const std::string remark = "gen " + std::to_string(generation);
    int added = 0;
    const bool read = ForEachStoredGame(o, generation, [&](const BoardCells&, const MoveList& moves, int) {
        if (!db->AddGameFromMoves(0, "evaltrain", "evaltrain", nullptr, 1, moves, remark.c_str())) {
            std::fprintf(stderr, "evaltrain: a stored game of generation %d does not replay\n", generation);
            return false;
        }
        ++added;
        return true;
    });
    if (!read) return false;
    if (!db->Save(Wide(path).c_str(), nullptr, nullptr, 0, 100, nullptr)) {
        std::fprintf(stderr, "evaltrain: cannot save %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "generation %d: %d games in %s\n", generation, added, path.c_str());
    return true;
}

bool SaveProfile(const Options& o, int generation) {
    EvalProfile& p = g_EvalProfiles[0];
    SetFieldText(p.header.name, u"Kestrivandole self-play " + Wide(std::to_string(generation)));
    SetFieldText(p.header.creator, u"evaltrain");
    p.header.editAllowed = 1;
    const std::string path = ProfilePath(o, generation);
    if (!SaveEvalProfile(0, Wide(path).c_str(), nullptr, 1)) {
        std::fprintf(stderr, "evaltrain: cannot save %s\n", path.c_str());
        return false;
    }
    std::error_code ec;
    fs::copy_file(path, o.dir + "/current.zke.tmp", fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(o.dir + "/current.zke.tmp", o.dir + "/current.zke", ec);
    return !ec;
}

// The positions of a generation's games, each labelled with the game's result
// for the side to move; excluded positions are left out.
bool ReadPositions(const Options& o, int generation, const std::set<std::pair<uint64_t, uint64_t>>& excluded,
                   int& games, std::vector<LabelledPosition>& out, std::vector<size_t>& starts) {
    return ForEachStoredGame(o, generation, [&](const BoardCells& start, const MoveList& moves, int result) {
        uint64_t black = 0, white = 0;
        CellsToBitboards(start, black, white);
        ++games;
        starts.push_back(out.size());
        for (int n = 0; n < kMaxMoves && moves[n] != kMoveListEnd; ++n) {
            const int square = moves[n] & 0x7F;
            const bool blackMoves = (moves[n] & 0x80) != 0;
            uint64_t& own = blackMoves ? black : white;
            uint64_t& other = blackMoves ? white : black;
            const int discs = std::popcount(black | white);
            if (!excluded.count({black, white}))
                out.push_back(
                    {own, other, static_cast<int8_t>(discs - 4), static_cast<int8_t>(blackMoves ? result : -result)});
            const uint64_t flips = square < 64 ? ComputeFlips(static_cast<uint32_t>(square), own, other) : 0;
            if (flips == 0 || ((black | white) >> square & 1))
                break; // not a legal move: the rest of the record is not used
            own |= flips | (uint64_t{1} << square);
            other &= ~flips;
        }
        return true;
    });
}

std::vector<LabelledPosition> ReadSolvedFile(const std::string& file, bool& ok) {
    std::vector<LabelledPosition> out;
    std::ifstream in(file);
    ok = static_cast<bool>(in);
    std::string line;
    while (std::getline(in, line)) {
        testdata::TestPosition t;
        if (!testdata::ParseTestPosition(line, t) || t.moves.empty()) continue;
        out.push_back({t.Own(), t.Other(), static_cast<int8_t>(60 - t.Empties()), static_cast<int8_t>(t.BestScore())});
    }
    return out;
}

void PrintCheck(const Options& o) {
    if (o.check.empty()) return;
    bool ok = false;
    const auto positions = ReadSolvedFile(o.check, ok);
    double mae[61];
    int count[61];
    EvaluationError(0, positions, mae, count);
    double sum = 0;
    int n = 0;
    for (int e = 0; e <= 60; ++e)
        if (count[e]) {
            std::fprintf(stderr, "check: %d empties: %.2f discs (%d positions)\n", e, mae[e], count[e]);
            sum += mae[e] * count[e];
            n += count[e];
        }
    std::fprintf(stderr, "check: %s: mean absolute error %.2f discs over %d positions\n", o.check.c_str(),
                 n ? sum / n : 0.0, n);
}

// The positions of the --exclude files, under both colour assignments (a file
// names the side to move; the games store black and white).
bool ReadExcluded(const Options& o, std::set<std::pair<uint64_t, uint64_t>>& excluded) {
    for (const std::string& file : o.exclude) {
        bool ok = false;
        for (const LabelledPosition& p : ReadSolvedFile(file, ok)) {
            excluded.insert({p.own, p.other});
            excluded.insert({p.other, p.own});
        }
        if (!ok) {
            std::fprintf(stderr, "evaltrain: cannot read %s\n", file.c_str());
            return false;
        }
    }
    return true;
}

bool Learn(const Options& o, int generation) {
    std::set<std::pair<uint64_t, uint64_t>> excluded;
    if (!ReadExcluded(o, excluded)) return false;
    std::vector<LabelledPosition> positions;
    std::vector<size_t> starts; // where each game's positions begin
    int games = 0;
    for (int g = std::max(0, generation - o.keep + 1); g <= generation; ++g)
        if (!ReadPositions(o, g, excluded, games, positions, starts)) {
            std::fprintf(stderr, "evaltrain: cannot read the games of generation %d\n", g);
            return false;
        }
    std::vector<LabelledPosition> held;
    if (o.validation > 0 && o.validation < games) {
        const size_t cut = starts[static_cast<size_t>(games - o.validation)];
        held.assign(positions.begin() + static_cast<std::ptrdiff_t>(cut), positions.end());
        positions.resize(cut);
        games -= o.validation;
    }
    std::fprintf(stderr, "fit: %zu positions of %d games\n", positions.size(), games);
    for (const std::string& file : o.positions) {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "evaltrain: cannot read %s\n", file.c_str());
            return false;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<LabelledPosition> read;
        std::string error;
        if (!ParseLabelledPositions(text, read, &error)) {
            std::fprintf(stderr, "evaltrain: %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
        size_t added = 0;
        for (const LabelledPosition& p : read)
            if (!excluded.count({p.own, p.other})) {
                positions.push_back(p);
                ++added;
            }
        std::fprintf(stderr, "fit: %zu labelled positions of %s (%zu left out)\n", added, file.c_str(),
                     read.size() - added);
    }
    if (!o.patterns.empty()) {
        std::ifstream in(o.patterns);
        if (!in) {
            std::fprintf(stderr, "evaltrain: cannot read %s\n", o.patterns.c_str());
            return false;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), error;
        if (!SetPatternList(text, &error)) {
            std::fprintf(stderr, "evaltrain: %s: %s\n", o.patterns.c_str(), error.c_str());
            return false;
        }
    }
    if (!WidenStages()) {
        std::fprintf(stderr, "evaltrain: the profile holds no pattern set to fit\n");
        return false;
    }
    FitOptions fit;
    fit.lambda = o.lambda;
    fit.window = o.window;
    fit.iterations = o.iterations;
    fit.threads = o.threads;
    fit.priorSlot = o.prior ? 1 : -1;
    fit.keepSlot = o.keepFromMove < 60 || o.keepBeforeMove > 0 ? 1 : -1;
    fit.keepFromMove = o.keepFromMove;
    fit.keepBeforeMove = o.keepBeforeMove;
    fit.rowsUntilMove = o.rowsUntilMove;
    const auto start = Clock::now();
    const FitReport report =
        FitProfile(std::move(positions), fit, [](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); });
    std::fprintf(stderr, "fit: %lld samples, mean absolute error %.2f discs, %.0f s\n", report.samples,
                 report.trainingMae, std::chrono::duration<double>(Clock::now() - start).count());
    PrintCheck(o);
    if (!held.empty()) {
        // Slot 1 holds the profile the run started from.
        double mae[2][61];
        int count[61];
        EvaluationError(0, held, mae[0], count);
        EvaluationError(1, held, mae[1], count);
        for (int from : {0, 10, 20, 27, 40}) {
            const int to = from == 0 ? 9 : from == 10 ? 19 : from == 20 ? 26 : from == 27 ? 39 : 60;
            double sum[2] = {}, n = 0;
            for (int e = from; e <= to; ++e) {
                for (int k = 0; k < 2; ++k) sum[k] += mae[k][e] * count[e];
                n += count[e];
            }
            std::fprintf(
                stderr,
                "validation: %d-%d empties: %.2f discs against the results, start profile %.2f (%.0f positions)\n",
                from, to, n ? sum[0] / n : 0.0, n ? sum[1] / n : 0.0, n);
        }
    }

    if (!o.margins) return SaveProfile(o, generation);
    // The probabilistic-cut margins of the new weights, measured on the games.
    CPlayLog log;
    const auto gather = [&](CPlayLog& data) {
        for (int g = std::max(0, generation - o.keep + 1); g <= generation; ++g) {
            int32_t error = 0;
            if (!WriteDatabase(o, g) ||
                !AddDatabaseFile(data, Wide(DatabasePath(o, g)).c_str(), nullptr, nullptr, &error))
                return false;
        }
        return true;
    };
    CEvalStudy study;
    if (!study.Setup(o.threads)) {
        std::fprintf(stderr, "evaltrain: not enough memory for the learning tables\n");
        return false;
    }
    study.SetLog([](StudyLogColour, const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); });
    study.SetProgress([](const std::string& t) {
        if (!t.empty()) std::fprintf(stderr, "\r%s   ", t.c_str());
    });
    const auto outcome = study.RunLearning(log, gather, 0);
    std::fprintf(stderr, "\n");
    if (outcome != CEvalStudy::Outcome::Completed) return false;
    return SaveProfile(o, generation);
}

// The exact value (discs, side to move's view) and best move of a position with
// `own` to move, or with depth > 0 the value of a search of that depth (rounded to
// whole discs); false when that side has no move.
bool SolvePosition(CReversiEngine& engine, uint64_t own, uint64_t other, bool ownIsBlack, int depth, int& value,
                   int& move) {
    BoardCells cells{};
    for (int sq = 0; sq < 64; ++sq)
        cells[sq] = (own >> sq & 1)     ? (ownIsBlack ? COLOR_BLACK : COLOR_WHITE)
                    : (other >> sq & 1) ? (ownIsBlack ? COLOR_WHITE : COLOR_BLACK)
                                        : 0;
    engine.SetPosition(cells, ownIsBlack ? COLOR_BLACK : COLOR_WHITE);
    EngineSettings settings;
    ResetEngineSettings(settings);
    settings[ES_MIDGAME_DEPTH] = depth > 0 ? depth : 20;
    settings[ES_WLD_EMPTIES] = depth > 0 ? 0 : 60;
    settings[ES_EXACT_EMPTIES] = depth > 0 ? 0 : 60;
    engine.Configure(0, 0, settings);
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    if (!r || r->count < 1) return false;
    if (depth > 0 ? r->code >= SEARCHKIND_FIRST_MOVE && r->code != SEARCHKIND_EXACT : r->code != SEARCHKIND_EXACT)
        return false;
    const int v = r->values[0];
    value = std::clamp((v >= 0 ? v + 250 : v - 250) / 500, -64, 64);
    move = r->squares[0];
    return true;
}

// The labelled lines of one game: its position at the drawn number of empties and
// every child of it, each solved exactly (a child whose side to move must pass is
// written with the other side to move; a finished game is left out).
std::string LabelGame(CReversiEngine& engine, int depth, int index, uint64_t black, uint64_t white, bool blackMoves,
                      const std::set<std::pair<uint64_t, uint64_t>>& excluded) {
    std::string block;
    const uint64_t own = blackMoves ? black : white, other = blackMoves ? white : black;
    int best = -65;
    for (uint64_t moves = LegalMoves(own, other); moves; moves &= moves - 1) {
        const int square = std::countr_zero(moves);
        const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), own, other);
        uint64_t mover = own | flips | (uint64_t{1} << square), opponent = other & ~flips;
        // The child with the opponent to move, or with the mover again when the opponent must pass.
        bool childOwnIsBlack = !blackMoves;
        uint64_t childOwn = opponent, childOther = mover;
        int sign = -1;
        if (LegalMoves(opponent, mover) == 0) {
            if (LegalMoves(mover, opponent) == 0) {
                const int a = std::popcount(mover), b = std::popcount(opponent), e = 64 - a - b;
                best = std::max(best, a > b ? a - b + e : a < b ? a - b - e : 0);
                continue;
            }
            childOwnIsBlack = blackMoves;
            childOwn = mover;
            childOther = opponent;
            sign = 1;
        }
        int value = 0, move = -1;
        if (!SolvePosition(engine, childOwn, childOther, childOwnIsBlack, depth, value, move)) return {};
        best = std::max(best, sign * value);
        if (!excluded.count({childOwn, childOther}))
            block += FormatLabelledPosition(childOwn, childOther, childOwnIsBlack, move, value) + "\n";
    }
    if (best > -65 && !excluded.count({own, other}))
        block += FormatLabelledPosition(own, other, blackMoves, -1, best) + "\n";
    return block + "# game " + std::to_string(index) + "\n";
}

// The number of the last whole game block of a label file (-1: none); a torn
// block after it is cut off.
int LastLabelledGame(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    size_t whole = 0;
    const int last = LastWholeLabelBlock(text, &whole);
    std::error_code ec;
    if (whole != text.size()) fs::resize_file(path, whole, ec);
    return last;
}

bool LabelPositions(const Options& o, int generation) {
    std::set<std::pair<uint64_t, uint64_t>> excluded;
    if (!ReadExcluded(o, excluded)) return false;
    // The sampled position of every game, in order.
    struct Sample {
        uint64_t black, white;
        bool blackMoves;
    };
    std::vector<Sample> samples;
    int index = 0;
    const bool read = ForEachStoredGame(o, generation, [&](const BoardCells& start, const MoveList& moves, int) {
        const int game = index++;
        if (o.labelGames > 0 && game >= o.labelGames) return false;
        uint64_t z = o.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(game) * 0xD1B54A32D192ED03ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const int empties = o.labelFrom + static_cast<int>(z % static_cast<uint64_t>(o.labelTo - o.labelFrom + 1));
        uint64_t black = 0, white = 0;
        CellsToBitboards(start, black, white);
        Sample found{0, 0, false};
        for (int n = 0; n < kMaxMoves && moves[n] != kMoveListEnd; ++n) {
            const int square = moves[n] & 0x7F;
            const bool blackMoves = (moves[n] & 0x80) != 0;
            if (64 - std::popcount(black | white) == empties) {
                found = {black, white, blackMoves};
                break;
            }
            uint64_t& own = blackMoves ? black : white;
            uint64_t& other = blackMoves ? white : black;
            const uint64_t flips = square < 64 ? ComputeFlips(static_cast<uint32_t>(square), own, other) : 0;
            if (flips == 0 || ((black | white) >> square & 1)) break;
            own |= flips | (uint64_t{1} << square);
            other &= ~flips;
        }
        samples.push_back(found); // an empty sample: the game never had that many empties to move at
        return true;
    });
    if (!read && samples.empty()) {
        std::fprintf(stderr, "evaltrain: cannot read the games of generation %d\n", generation);
        return false;
    }
    const int total = static_cast<int>(samples.size());
    const int have = LastLabelledGame(o.label) + 1;
    std::FILE* f = std::fopen(o.label.c_str(), "ab");
    if (!f) {
        std::fprintf(stderr, "evaltrain: cannot write %s\n", o.label.c_str());
        return false;
    }
    std::vector<std::string> blocks(static_cast<size_t>(total));
    std::vector<uint8_t> state(static_cast<size_t>(total), 0); // 0 open, 1 done, 2 failed
    std::atomic<int> next{have};
    std::mutex lock;
    int flushed = have, failed = 0, reported = have;
    const auto start = Clock::now();
    auto worker = [&] {
        CReversiEngine engine;
        for (int i; (i = next++) < total;) {
            const Sample& s = samples[static_cast<size_t>(i)];
            std::string block = s.black | s.white
                                    ? LabelGame(engine, o.labelDepth, i, s.black, s.white, s.blackMoves, excluded)
                                    : "# game " + std::to_string(i) + "\n";
            std::lock_guard<std::mutex> hold(lock);
            state[static_cast<size_t>(i)] = block.empty() ? 2 : 1;
            blocks[static_cast<size_t>(i)] = std::move(block);
            while (flushed < total && state[static_cast<size_t>(flushed)] != 0) {
                // A failed game would leave a gap the resumption cannot see: stop there.
                if (state[static_cast<size_t>(flushed)] == 2) {
                    ++failed;
                    break;
                }
                std::fputs(blocks[static_cast<size_t>(flushed)].c_str(), f);
                blocks[static_cast<size_t>(flushed)].clear();
                ++flushed;
            }
            std::fflush(f);
            if (failed) {
                next = total;
                return;
            }
            if (flushed / 20 != reported / 20) {
                reported = flushed;
                const double secs = std::chrono::duration<double>(Clock::now() - start).count();
                std::fprintf(stderr, "\rlabel: %d/%d games, %.2f games/s", flushed, total,
                             secs > 0 ? (flushed - have) / secs : 0.0);
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, o.threads); ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    std::fprintf(stderr, "\nlabel: %d/%d games in %s\n", flushed, total, o.label.c_str());
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    std::fclose(f);
    if (failed) std::fprintf(stderr, "evaltrain: a position of game %d could not be solved\n", flushed);
    return ok && !failed;
}

bool ParseInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: evaltrain --dir DIR [--seed S] [--generations G] [--games N] [--depth D] [--exact E]\n"
        "                 [--random-plies R[-R2]] [--iterations I] [--keep K] [--threads T] [--start FILE.zke]\n"
        "                 [--fit-only] [--lambda L] [--window W] [--limit-games N] [--exclude FILE.obf]...\n"
        "                 [--check FILE.obf] [--validation N] [--no-margins] [--prior]\n"
        "                 [--keep-from-move M] [--keep-before-move M] [--rows-until M] [--patterns FILE]\n"
        "                 [--positions FILE]...\n"
        "       evaltrain --dir DIR --label FILE [--label-empties A[-B]] [--label-games N] [--label-depth D]\n"
        "                 [--seed S] [--threads T] [--start FILE.zke] [--exclude FILE.obf]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fit-only" || a == "--no-margins" || a == "--prior") {
            if (a == "--fit-only")
                o.fitOnly = true;
            else if (a == "--prior")
                o.prior = true;
            else
                o.margins = false;
            continue;
        }
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = v != nullptr;
        if (!ok) return Usage();
        ++i;
        if (a == "--dir")
            o.dir = v;
        else if (a == "--seed")
            o.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--generations")
            ok = ParseInt(v, 1, 1000, o.generations);
        else if (a == "--games")
            ok = ParseInt(v, 1, 10000000, o.games);
        else if (a == "--depth")
            ok = ParseInt(v, 1, 30, o.depth);
        else if (a == "--exact")
            ok = ParseInt(v, 0, 30, o.exact);
        else if (a == "--random-plies") {
            const std::string text = v;
            const size_t dash = text.find('-');
            ok = ParseInt(text.substr(0, dash).c_str(), 0, 59, o.randomPlies);
            if (ok && dash != std::string::npos)
                ok = ParseInt(text.substr(dash + 1).c_str(), o.randomPlies, 59, o.randomPliesTo);
        } else if (a == "--iterations")
            ok = ParseInt(v, 1, 1000, o.iterations);
        else if (a == "--keep")
            ok = ParseInt(v, 1, 1000, o.keep);
        else if (a == "--threads")
            ok = ParseInt(v, 1, 32, o.threads);
        else if (a == "--start")
            o.start = v;
        else if (a == "--lambda") {
            char* end = nullptr;
            o.lambda = std::strtod(v, &end);
            ok = end && !*end && o.lambda >= 0 && o.lambda <= 1e6;
        } else if (a == "--window")
            ok = ParseInt(v, 0, 59, o.window);
        else if (a == "--limit-games")
            ok = ParseInt(v, 0, 100000000, o.limitGames);
        else if (a == "--exclude")
            o.exclude.push_back(v);
        else if (a == "--check")
            o.check = v;
        else if (a == "--patterns")
            o.patterns = v;
        else if (a == "--positions")
            o.positions.push_back(v);
        else if (a == "--label")
            o.label = v;
        else if (a == "--label-empties") {
            const std::string text = v;
            const size_t dash = text.find('-');
            ok = ParseInt(text.substr(0, dash).c_str(), 1, 40, o.labelFrom);
            o.labelTo = o.labelFrom;
            if (ok && dash != std::string::npos)
                ok = ParseInt(text.substr(dash + 1).c_str(), o.labelFrom, 40, o.labelTo);
        } else if (a == "--label-depth")
            ok = ParseInt(v, 1, 30, o.labelDepth);
        else if (a == "--label-games")
            ok = ParseInt(v, 0, 100000000, o.labelGames);
        else if (a == "--keep-before-move")
            ok = ParseInt(v, 0, 60, o.keepBeforeMove);
        else if (a == "--keep-from-move")
            ok = ParseInt(v, 0, 60, o.keepFromMove);
        else if (a == "--rows-until")
            ok = ParseInt(v, 0, 60, o.rowsUntilMove);
        else if (a == "--validation")
            ok = ParseInt(v, 0, 10000000, o.validation);
        else
            ok = false;
        if (!ok) return Usage();
    }
    if (o.dir.empty()) return Usage();
    std::error_code ec;
    fs::create_directories(o.dir, ec);

    CReversiBoard::InitTables();
    const char16_t* paths[] = {nullptr, nullptr};
    EngineStartup(paths, u"", nullptr);
    ResetEvalProfile(0);
    RebuildEvalTables(0);
    if (!ResizeSearchHash(o.label.empty() ? 64 : 256)) {
        std::fprintf(stderr, "evaltrain: cannot allocate the transposition table\n");
        return 1;
    }
    const int done = ReadState(o);
    const std::string resumeFrom = done >= 0 ? ProfilePath(o, done) : o.start;
    if (!o.start.empty() && LoadEvalProfile(1, Wide(o.start).c_str(), nullptr) != 0) {
        std::fprintf(stderr, "evaltrain: cannot load %s\n", o.start.c_str());
        return 1;
    }
    if (!resumeFrom.empty() && LoadEvalProfile(0, Wide(resumeFrom).c_str(), nullptr) != 0) {
        std::fprintf(stderr, "evaltrain: cannot load %s\n", resumeFrom.c_str());
        return 1;
    }
    if (!o.label.empty()) {
        const int g = done + 1;
        if (!fs::exists(GamesPath(o, g))) {
            std::fprintf(stderr, "evaltrain: %s holds no games of generation %d\n", o.dir.c_str(), g);
            return 1;
        }
        return LabelPositions(o, g) ? 0 : 1;
    }
    if (o.fitOnly) {
        // The games of the generation in progress, as far as they were played.
        const int g = done + 1;
        if (!fs::exists(GamesPath(o, g))) {
            std::fprintf(stderr, "evaltrain: %s holds no games of generation %d\n", o.dir.c_str(), g);
            return 1;
        }
        fs::remove(DatabasePath(o, g), ec); // a partial generation's database is made again
        return Learn(o, g) ? 0 : 1;
    }
    for (int g = done + 1; g < o.generations; ++g) {
        const auto start = Clock::now();
        if (!PlayGeneration(o, g) || !Learn(o, g) || !WriteState(o, g)) return 1;
        std::fprintf(stderr, "generation %d done in %.0f s\n", g,
                     std::chrono::duration<double>(Clock::now() - start).count());
    }
    return 0;
}
