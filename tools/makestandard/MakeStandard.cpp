// makestandard: makes the standard data files the game program ships, each with
// the libraries' own writers.
//
//   makestandard openings --source openings.txt --out Openings.zkm [--time T]
//   makestandard database --eval Eval0.zke --out DataBase.zkd [--games N] [--seed S]
//                [--depths D1,D2,...] [--exact E] [--random-plies R] [--threads T] [--time T]
//   makestandard book --eval Eval0.zke --openings Openings.zkm --database DataBase.zkd
//                --out Book0.zkb [--main-plies P] [--game-plies G] [--leaf-depth D]
//                [--threads T] [--time T]
//   makestandard designs --out DIR [--time T]
//   makestandard html --out DIR
//   makestandard pictures --out DIR
//   makestandard players --out DIR
//
// Every output depends only on its inputs, the options and the time stamp (and,
// with several threads, on what the shared transposition table holds).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/database/OpeningTable.h"
#include "game/database/RecordReplay.h"
#include "game/learning/SelfPlay.h"
#include "platform/base/CodePage.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchRecords.h"
#include "tools/makestandard/HtmlPictures.h"
#include "tools/makestandard/StandardDesigns.h"
#include "tools/makestandard/StandardPictures.h"
#include "tools/makestandard/StandardPlayers.h"
#include "tools/makestandard/StandardSounds.h"

namespace {

using Clock = std::chrono::steady_clock;

// The command line after the command word, as text keyed by option name without its dashes. Values
// are converted when a command asks for them, so an option a command never asks for is ignored
// without a message.
struct Options {
    std::map<std::string, std::string> values;
    std::string Get(const std::string& key, const std::string& fallback = {}) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    // An option that is absent and one given as an empty text both take the fallback. Text that
    // does not start with a number reads as 0, because atoi reports no error.
    int Int(const std::string& key, int fallback) const {
        const std::string v = Get(key);
        return v.empty() ? fallback : std::atoi(v.c_str());
    }
    // Without --time the clock is read anew at each call, so the stamps inside one output can
    // differ by the seconds that pass between calls. A fixed --time makes them all equal and lets
    // a later run repeat them.
    int32_t Time() const {
        const std::string v = Get("time");
        return v.empty() ? static_cast<int32_t>(std::time(nullptr)) : static_cast<int32_t>(std::atol(v.c_str()));
    }
};

std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// "f5d6c3" -> squares ended by 255; false for a malformed text.
bool ParseSquares(const std::string& text, uint8_t out[64]) {
    // Filling first means the squares need no separate end mark. The longest text accepted is 120
    // characters, 60 squares, so at least four 255 bytes always follow the last move.
    std::memset(out, 255, 64);
    if (text.size() % 2 != 0 || text.size() > 120) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        // Setting bit 0x20 lets capital column letters through as well. For "f5" the column is 5
        // and the row is 4, which gives square 4 * 8 + 5 = 37.
        const int col = (text[i] | 0x20) - 'a', row = text[i + 1] - '1';
        if (col < 0 || col > 7 || row < 0 || row > 7) return false;
        out[i / 2] = static_cast<uint8_t>(row * 8 + col);
    }
    return true;
}

// Runs work on that many threads at once and ends the progress line.
template <class Work>
void RunOnThreads(int threads, Work& work) {
    // Each thread gets its own copy of work. The workers here are lambdas that capture by
    // reference, so the copies still share the caller's counters and result arrays. All threads
    // are joined before the return, which keeps those captured locals alive for as long as a
    // thread uses them.
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::fprintf(stderr, "\n");
}

// Sets up what the searching commands need: board tables, engine, evaluation profile 0 and the
// transposition table. It must succeed before any CReversiEngine searches. The evaluation data is
// loaded last, into the profile that was reset above, and a missing --eval fails just like an
// unreadable file.
bool StartEngine(const Options& o) {
    CReversiBoard::InitTables();
    const char16_t* paths[] = {nullptr, nullptr};
    EngineStartup(paths, u"", nullptr);
    ResetEvalProfile(0);
    RebuildEvalTables(0);
    if (!ResizeSearchHash(64)) {
        std::fprintf(stderr, "makestandard: cannot allocate the transposition table\n");
        return false;
    }
    const std::string eval = o.Get("eval");
    if (eval.empty() || LoadEvalProfile(0, Wide(eval).c_str(), nullptr) != 0) {
        std::fprintf(stderr, "makestandard: cannot load the evaluation data %s\n", eval.c_str());
        return false;
    }
    return true;
}

// ---- Named openings ----

int MakeOpenings(const Options& o) {
    std::ifstream in(o.Get("source"));
    if (!in) {
        std::fprintf(stderr, "makestandard: cannot read %s\n", o.Get("source").c_str());
        return 1;
    }
    CReversiBoard::InitTables();
    COpeningTable table;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the line's place in the source text.
        ++lineNumber;
        // A source with CRLF line ends leaves the carriage return here. It would otherwise become
        // part of the opening's name, and a blank line would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        uint8_t squares[64];
        recordreplay::Replay replay;
        // The order of the tests matters: the text is cut at the tab only once a tab is found, and
        // the squares are replayed only after they parsed. The replay starts with Black and yields
        // the move bytes that AddOpening takes.
        if (tab == std::string::npos || !ParseSquares(line.substr(0, tab), squares) ||
            !recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, replay, false)) {
            std::fprintf(stderr, "makestandard: line %d is not a legal opening\n", lineNumber);
            return 1;
        }
        if (table.AddOpening(replay.moves, Wide(line.substr(tab + 1))) != 0) {
            std::fprintf(stderr, "makestandard: line %d repeats a name or a line\n", lineNumber);
            return 1;
        }
    }
    table.SetInformation(u"標準添付定石 Ver1.0", u"makestandard", o.Time());
    const std::u16string out = Wide(o.Get("out"));
    if (!table.SaveOpenings(out.c_str(), nullptr, 1)) {
        std::fprintf(stderr, "makestandard: cannot save %s\n", o.Get("out").c_str());
        return 1;
    }
    // The file must read back whole: the loader replays every entry.
    COpeningTable check;
    if (check.LoadOpenings(out.c_str(), nullptr, 0) != 0 || check.GetOpeningCount() != table.GetOpeningCount()) {
        std::fprintf(stderr, "makestandard: %s does not read back\n", o.Get("out").c_str());
        return 1;
    }
    std::fprintf(stderr, "%d named openings in %s\n", table.GetOpeningCount(), o.Get("out").c_str());
    return 0;
}

// ---- Database ----

int MakeDatabase(const Options& o) {
    if (!StartEngine(o)) return 1;
    const int games = o.Int("games", 3000);
    const uint64_t seed = static_cast<uint64_t>(o.Int("seed", 1));
    SelfPlaySettings settings;
    // The engine's levels: game i is played by both sides at depths[i % count].
    std::vector<int> depths;
    const std::string depthList = o.Get("depths", "6");
    // strtol stops at the comma and the next round starts behind it, so "4,6,8" gives 4, 6 and 8,
    // and games 0 to 3 are played at 4, 6, 8 and 4. When no digits can be read, end stays at p and
    // the list is refused, which also keeps the loop from standing still.
    for (const char* p = depthList.c_str(); *p;) {
        char* end = nullptr;
        const long d = std::strtol(p, &end, 10);
        if (end == p || d < 1 || d > 30) {
            std::fprintf(stderr, "makestandard: --depths wants depths like 4,6,8\n");
            return 1;
        }
        depths.push_back(static_cast<int>(d));
        p = *end == ',' ? end + 1 : end;
    }
    settings.exact = o.Int("exact", 16);
    settings.randomPlies = o.Int("random-plies", 8);
    const int threads = std::clamp(o.Int("threads", 3), 1, 32);
    std::vector<SelfPlayGame> played(static_cast<size_t>(games));
    // Bytes rather than vector<bool>, which packs several flags into one byte: threads setting
    // neighbouring flags would then write to the same memory.
    std::vector<uint8_t> ok(static_cast<size_t>(games), 0);
    std::atomic<int> next{0}, done{0};
    const auto start = Clock::now();
    auto worker = [&] {
        // The atomic counter hands out each index once, so a thread writes only to the slots of
        // its own games and no lock is needed. A slow game holds up one thread while the others go
        // on taking new ones.
        for (int i; (i = next++) < games;) {
            SelfPlaySettings level = settings;
            level.depth = depths[static_cast<size_t>(i) % depths.size()];
            // The random seed comes from --seed and the game number, not from the thread, so a
            // game gets the same seed whatever the number of threads.
            ok[static_cast<size_t>(i)] = PlaySelfPlayGame(
                level, seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(i), played[static_cast<size_t>(i)]);
            // Counted apart from next because games finish out of order. Each thread sees a
            // different value of d, so a progress line is printed once per hundred games.
            const int d = ++done;
            if (d % 100 == 0) std::fprintf(stderr, "\r%d/%d games, %.0f s", d, games, Seconds(start));
        }
    };
    RunOnThreads(threads, worker);

    auto db = std::make_unique<CGameDatabase>();
    db->Title = u"Kestrivandole DBData Ver1.5.1";
    db->Author = u"makestandard";
    db->EditAllowed = 1;
    db->InfoTime = o.Time();
    auto player = [](int depth) {
        return platform::Utf16ToAnsi(u"Kestrivandole " + Wide(std::to_string(depth)) + u"手読み");
    };
    const std::string remark =
        platform::Utf16ToAnsi(u"自己対戦 終盤" + Wide(std::to_string(settings.exact)) + u"手完全読み");
    int added = 0;
    for (int i = 0; i < games; ++i) {
        // An unfinished game leaves a gap in the numbers but not in the database. The index i
        // still counts it, so the depth named for a later player is the one that game was played
        // at.
        if (!ok[static_cast<size_t>(i)]) continue;
        const SelfPlayGame& g = played[static_cast<size_t>(i)];
        BoardCells startCells;
        uint8_t first = 0;
        MoveList moves;
        // Replays the record into moves before adding the game. A failure here ends the whole
        // command without saving, unlike a game that was merely not finished.
        if (!CGameDatabase::GameRecordToCells(g.record, &startCells, &first, moves) ||
            !db->AddGameFromMoves(o.Time(), player(depths[static_cast<size_t>(i) % depths.size()]).c_str(),
                                  player(depths[static_cast<size_t>(i) % depths.size()]).c_str(), nullptr, 1, moves,
                                  remark.c_str())) {
            std::fprintf(stderr, "makestandard: self-play game %d does not replay\n", i);
            return 1;
        }
        // The ending was solved exactly from this many empties, so the result is
        // also the exact value of every position from there on.
        GameEntry* e = db->Game(db->GameCount() - 1);
        e->ExactEndEmpties = static_cast<uint8_t>(settings.exact);
        e->BestValueEmpties = static_cast<uint8_t>(settings.exact);
        e->BestValue = static_cast<int8_t>(g.result);
        ++added;
    }
    if (!db->Save(Wide(o.Get("out")).c_str(), nullptr, nullptr, 0, 100, nullptr)) {
        std::fprintf(stderr, "makestandard: cannot save %s\n", o.Get("out").c_str());
        return 1;
    }
    std::fprintf(stderr, "%d games (%d could not be finished) in %s, %.0f s\n", added, games - added,
                 o.Get("out").c_str(), Seconds(start));
    return 0;
}

// ---- Book ----

using Line = std::vector<uint8_t>; // squares

// Orders lines square by square, a shorter line before its continuations. MakeBook's search for
// leaves relies on this order, so a change here must keep a prefix directly in front of the lines
// that begin with it.
struct LineKey {
    bool operator()(const Line& a, const Line& b) const { return a < b; }
};

// The coloured move bytes of a line from the standard start, ended by 255.
bool Coloured(const Line& squares, uint8_t out[65]) {
    uint8_t in[64];
    // Lines shorter than 64 squares need the 255 bytes as their end, since the replay is always
    // handed the full array.
    std::memset(in, 255, sizeof in);
    std::copy(squares.begin(), squares.end(), in);
    recordreplay::Replay r;
    if (!recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, in, 64, r, false)) return false;
    std::memcpy(out, r.moves.data(), 64);
    out[64] = 255;
    return true;
}

// The engine after the line; false when the line is not legal.
bool PlayLine(CReversiEngine& engine, const Line& line) {
    engine.SetStartPosition();
    for (uint8_t sq : line) {
        // A line holds squares without passes or colours, so the side is asked from the engine
        // before each move rather than taken by turns. Side 0 means the game is over, and a
        // further square makes the line illegal.
        const int side = engine.GetSideToMove();
        if (side == 0 || !engine.PlayMove(sq, side)) return false;
    }
    return true;
}

// Settings shared by the leaf search and the choice of main line moves. Both endgame thresholds
// are set to 16 empties, and the book is switched off so that values come from searching and not
// from a book in memory.
EngineSettings LeafSettings(int depth) {
    EngineSettings s;
    ResetEngineSettings(s);
    s[ES_MIDGAME_DEPTH] = depth;
    s[ES_WLD_EMPTIES] = 16;
    s[ES_EXACT_EMPTIES] = 16;
    s[ES_USE_BOOK] = 0;
    return s;
}

// Black's value of the position after the line, 500 per disc.
bool SearchValue(CReversiEngine& engine, const Line& line, int depth, int& value) {
    if (!PlayLine(engine, line)) return false;
    const int side = engine.GetSideToMove();
    if (side == 0) {
        BoardCells cells;
        engine.GetCells(cells);
        // No search is possible after the end of the game, so the discs are counted. A final
        // difference of 16 discs for Black becomes 16 * 500 = 8000.
        value = FinalDiscDifference(cells) * 500;
        return true;
    }
    engine.Configure(0, 0, LeafSettings(depth));
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    if (!r || r->count < 1) return false;
    // The limit is 64 discs at 500 each, the largest result a game can have. It also keeps the
    // value inside int16_t, to which MakeBook narrows it when it sets the node's value.
    const int v = std::clamp(r->values[0], -32000, 32000);
    // The search speaks for the side to move and the book takes Black's view. A value of 1500 with
    // White to move is three discs in White's favour and becomes -1500.
    value = side == COLOR_BLACK ? v : -v;
    return true;
}

// The best move the engine finds after the line, -1 when there is none.
int BestMove(CReversiEngine& engine, const Line& line, int depth) {
    // An illegal line, a finished game and a search without a result all give -1, and MakeBook
    // then stops extending that main line.
    if (!PlayLine(engine, line) || engine.GetSideToMove() == 0) return -1;
    engine.Configure(0, 0, LeafSettings(depth));
    const SearchResult* r = engine.Search(SEARCH_BEST_MOVE, 1, nullptr, 0, 0);
    return r && r->count >= 1 ? r->squares[0] : -1;
}

// Empty both for an illegal line and for a finished game, so the caller's loop simply adds no
// children.
std::vector<int> LegalSquares(CReversiEngine& engine, const Line& line) {
    std::vector<int> out;
    if (!PlayLine(engine, line)) return out;
    const int side = engine.GetSideToMove();
    if (side == 0) return out;
    uint8_t moves[64];
    const int n = engine.board.GetMoveListFor(moves, side);
    out.assign(moves, moves + n);
    return out;
}

// Builds the book in stages: collect main lines from the openings, gather candidate leaves around
// them and from the database games, drop those that another line continues, search the rest on
// threads, then fill book 0 on this thread and save it. The loaded database supplies moves only;
// its results are not used.
int MakeBook(const Options& o) {
    if (!StartEngine(o)) return 1;
    const auto start = Clock::now();
    const int mainPlies = o.Int("main-plies", 12);
    const int gamePlies = o.Int("game-plies", 14);
    const int leafDepth = o.Int("leaf-depth", 8);
    const int threads = std::clamp(o.Int("threads", 3), 1, 32);

    COpeningTable openings;
    if (openings.LoadOpenings(Wide(o.Get("openings")).c_str(), nullptr, 0) != 0) {
        std::fprintf(stderr, "makestandard: cannot load %s\n", o.Get("openings").c_str());
        return 1;
    }
    auto db = std::make_unique<CGameDatabase>();
    if (!db->Load(Wide(o.Get("database")).c_str(), nullptr, nullptr, 0, 100, nullptr, 1)) {
        std::fprintf(stderr, "makestandard: cannot load %s\n", o.Get("database").c_str());
        return 1;
    }

    CReversiEngine engine;
    // The main lines: every named opening, continued by the engine's best moves to
    // mainPlies moves. Every position on them gets all its moves in the book.
    std::set<Line, LineKey> mainLines;
    for (int i = 0; i < openings.GetOpeningCount(); ++i) {
        uint8_t squares[64];
        const int n = openings.GetOpeningSquares(i, squares);
        Line line(squares, squares + n);
        // Counts squares, not passes. An opening that is already mainPlies long or longer is kept
        // whole, without cutting.
        while (static_cast<int>(line.size()) < mainPlies) {
            const int best = BestMove(engine, line, leafDepth);
            if (best < 0) break;
            line.push_back(static_cast<uint8_t>(best));
        }
        // Openings that the engine extends to the same squares fall together here, so the set can
        // hold fewer lines than there are openings.
        mainLines.insert(line);
    }
    std::set<Line, LineKey> leaves;
    std::set<Line, LineKey> expanded;
    for (const Line& line : mainLines) {
        for (size_t k = 0; k <= line.size(); ++k) {
            const Line prefix(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(k));
            // The loop runs to k == size so that the full line is seen too. For a main line f5d6c3
            // the start, f5 and f5d6 are expanded with all their moves, while f5d6c3 itself
            // becomes a leaf.
            if (k == line.size()) {
                leaves.insert(prefix);
                continue;
            }
            // Main lines share their first moves; a prefix already expanded for another line has
            // its children in leaves and needs no second pass.
            if (!expanded.insert(prefix).second) continue;
            for (int sq : LegalSquares(engine, prefix)) {
                Line child = prefix;
                child.push_back(static_cast<uint8_t>(sq));
                // Some of these children lie on a main line and are continued by it. They are
                // added all the same, and the filter below removes them.
                leaves.insert(child);
            }
        }
    }
    // The self-play games' openings.
    for (int i = 0; i < db->GameCount(); ++i) {
        BoardCells startCells;
        uint8_t first = 0;
        MoveList moves;
        if (!CGameDatabase::GameRecordToCells(db->Game(i)->Record, &startCells, &first, moves)) continue;
        Line line;
        // The move bytes carry the colour above the low six bits; masking with 63 leaves the
        // square, so the line compares equal to those built from the openings. A game shorter than
        // gamePlies ends at its 255.
        for (int k = 0; k < gamePlies && moves[static_cast<size_t>(k)] != 255; ++k)
            line.push_back(moves[static_cast<size_t>(k)] & 63);
        leaves.insert(line);
    }
    // A line that another line continues is no leaf.
    std::vector<Line> ends;
    for (auto it = leaves.begin(); it != leaves.end(); ++it) {
        auto next = std::next(it);
        // Looking at the next line is enough, because in sorted order all lines beginning with a
        // prefix follow directly after it. With f5, f5d6 and f5f6 in the set, f5 is dropped on
        // seeing f5d6, and f5d6 stays because f5f6 does not continue it. The empty line is dropped
        // as well, having no move to add.
        const bool continued =
            next != leaves.end() && next->size() > it->size() && std::equal(it->begin(), it->end(), next->begin());
        if (!continued && !it->empty()) ends.push_back(*it);
    }
    std::fprintf(stderr, "%zu main lines, %zu positions expanded, %zu leaves to search\n", mainLines.size(),
                 expanded.size(), ends.size());

    std::vector<int> values(ends.size(), 0);
    std::vector<uint8_t> valid(ends.size(), 0);
    std::atomic<int> next{0}, done{0};
    auto worker = [&] {
        // An engine holds the position being played, so each thread needs its own. Results go to
        // slots numbered like ends, so they can be added to the book in sorted order whatever
        // order the searches finish in.
        CReversiEngine own;
        for (int i; (i = next++) < static_cast<int>(ends.size());) {
            int v = 0;
            valid[static_cast<size_t>(i)] = SearchValue(own, ends[static_cast<size_t>(i)], leafDepth, v);
            values[static_cast<size_t>(i)] = v;
            const int d = ++done;
            if (d % 100 == 0) std::fprintf(stderr, "\r%d/%zu leaves, %.0f s", d, ends.size(), Seconds(start));
        }
    };
    RunOnThreads(threads, worker);

    InitBooks(nullptr);
    ClearBook(0);
    int added = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        uint8_t coloured[65];
        // A leaf whose search failed still has the value 0 in its slot, which would read as a
        // draw. The valid flag keeps it out of the book.
        if (!valid[i] || !Coloured(ends[i], coloured)) continue;
        AddBookLine(0, values[i], coloured, 0);
        // Tested after each line added, so a full book ends the command before a partly filled one
        // could be saved.
        if (g_BookFullError) {
            std::fprintf(stderr, "makestandard: the book is full\n");
            return 1;
        }
        // A position reached first by another line keeps that line's value: set
        // the searched value on the node itself.
        if (const uint32_t node = FindBookNode(0, nullptr, coloured))
            SetBookNodeValue(node, static_cast<int16_t>(values[i]));
        ++added;
    }
    // Every position on the main lines has all its moves in the book.
    for (const Line& prefix : expanded) {
        if (prefix.empty()) continue;
        uint8_t coloured[65];
        if (!Coloured(prefix, coloured)) continue;
        // Node 0 means that the position was not found. The flag is joined to the node's existing
        // move byte with OR, so the move stored there is kept.
        if (const uint32_t node = FindBookNode(0, nullptr, coloured))
            SetBookNodeMove(node, static_cast<uint8_t>(ReadBookNode(0, node).move | kBookMoveEvaluated));
    }
    // Runs after the last leaf value and move flag have been set, and before the book is saved, so
    // that the file holds the updated values.
    UpdateBookValues(1, nullptr);
    BookInfo& info = GetBookInfo(0);
    std::u16string name = u"標準添付データ";
    std::u16string comment = u"makestandard: named openings and self-play games";
    // The copies below write no terminator and check no length. Clearing the arrays first supplies
    // the closing zero and removes longer old text, as long as the new texts stay shorter than the
    // arrays.
    std::fill(std::begin(info.name), std::end(info.name), u'\0');
    std::fill(std::begin(info.comment), std::end(info.comment), u'\0');
    std::copy(name.begin(), name.end(), info.name);
    std::copy(comment.begin(), comment.end(), info.comment);
    info.createdTime = o.Time();
    if (!SaveBook(0, Wide(o.Get("out")).c_str(), nullptr, 1, nullptr)) {
        std::fprintf(stderr, "makestandard: cannot save %s\n", o.Get("out").c_str());
        return 1;
    }
    int32_t internal = 0, leafCount = 0;
    CountBookNodes(0, &internal, &leafCount);
    std::fprintf(stderr, "%d lines: %d internal nodes, %d leaves in %s, %.0f s\n", added, internal, leafCount,
                 o.Get("out").c_str(), Seconds(start));
    return 0;
}

// Exit code 2 marks a wrong command line, apart from 1 for a command that failed and 0 for
// success.
int Usage() {
    std::fprintf(
        stderr,
        "usage: makestandard openings|database|book|designs|sounds|html|pictures|players --out PATH [--option value ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    Options o;
    // Options come strictly in pairs of name and value, so a name without a value shows the usage.
    // "--games 500" is stored as "games" with "500"; when a name is repeated the last value wins.
    for (int i = 2; i < argc; i += 2) {
        if (i + 1 >= argc || std::strncmp(argv[i], "--", 2) != 0) return Usage();
        o.values[argv[i] + 2] = argv[i + 1];
    }
    // Every command writes to --out, so it is checked once here, before any long work starts.
    if (o.Get("out").empty()) return Usage();
    if (command == "openings") return MakeOpenings(o);
    if (command == "database") return MakeDatabase(o);
    if (command == "book") return MakeBook(o);
    if (command == "designs") return MakeStandardDesigns(o.Get("out"), o.Time()) ? 0 : 1;
    if (command == "sounds") return MakeStandardSounds(o.Get("out")) ? 0 : 1;
    if (command == "html") return MakeHtmlPictures(o.Get("out")) ? 0 : 1;
    if (command == "pictures") return MakeStandardPictures(o.Get("out")) ? 0 : 1;
    if (command == "players") return MakeStandardPlayers(o.Get("out")) ? 0 : 1;
    return Usage();
}
