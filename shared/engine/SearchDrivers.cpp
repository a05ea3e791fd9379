// The request entries, the root move list and its ordering, the first-move rule and
// the named openings, book values, and the three midgame drivers.
#include "shared/engine/SearchDrivers.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/BookServices.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/MoveGen.h"
#include "shared/engine/OpeningServices.h"
#include "shared/engine/SearchDriverSupport.h"
#include "shared/engine/StageNodes.h"

namespace {

// Process-wide options, each read and written on its own, so a request that starts during
// SetSearchDriverOptions may see a mix. Rule 0 draws the first move at random.
std::atomic<int32_t> g_firstMoveRule{0};
std::atomic<int32_t> g_fixedOpening{0};
std::atomic<int32_t> g_detailedProgress{0};

// The node keeps its own pointers, which is all Relink needs to put it back. Removals therefore
// have to be undone in reverse order, and both neighbours must be real nodes.
void Unlink(EmptyNode* n) {
    n->previous->next = n->next;
    n->next->previous = n->previous;
}

void Relink(EmptyNode* n) {
    n->previous->next = n;
    n->next->previous = n;
}

bool Detailed() { return g_detailedProgress.load(std::memory_order_relaxed) != 0; }

void ClearList(CandidateList& list) {
    list.count = 0;
    std::memset(list.squares, 0, sizeof(list.squares));
    std::memset(list.values, 0, sizeof(list.values));
    std::memset(list.lines, 255, sizeof(list.lines));
    list.alpha = kNoMoveValue;
    list.beta = kInRunning;
}

// The root position of the engine's board: the side to move and the other side.
void RootSides(const CReversiEngine& engine, SearchSide& own, SearchSide& other) {
    const int side = engine.board.GetSideToMove();
    const uint64_t black = engine.board.Black(), white = engine.board.White();
    own = {side == COLOR_WHITE ? white : black, side};
    other = {side == COLOR_WHITE ? black : white, OpponentColour(side)};
}

uint64_t RootLegalMoves(const CReversiEngine& engine) {
    const int side = engine.board.GetSideToMove();
    if (side != COLOR_BLACK && side != COLOR_WHITE) return 0;
    SearchSide own, other;
    RootSides(engine, own, other);
    return LegalMoves(own.discs, other.discs);
}

// Counts discs beyond the four of the start, so passes do not show; a set-up board with fewer than
// four gives 0.
int RootMovesPlayed(const CReversiEngine& engine) {
    const int discs = BitCount(engine.board.Black() | engine.board.White());
    return std::max(0, discs - 4);
}

// The request's candidates (window included), or every legal move in ascending order
// with an open window. Candidates that are not legal moves here are dropped: they
// may come from another process, and a square that is occupied cannot be searched.
void BuildRootList(const CReversiEngine& engine, CandidateList& list) {
    ClearList(list);
    const uint64_t legal = RootLegalMoves(engine);
    if (engine.candidates.count != 0) {
        const int n = std::clamp(engine.candidates.count, 0, 64);
        for (int i = 0; i < n; ++i) {
            const uint8_t s = engine.candidates.squares[i];
            // The range test must come first, since shifting by 64 or more is undefined. A square
            // listed twice stays twice.
            if (s < 64 && (legal >> s & 1)) list.squares[list.count++] = s;
        }
        list.alpha = engine.candidates.alpha;
        list.beta = engine.candidates.beta;
    } else {
        for (uint64_t m = legal; m; m &= m - 1) list.squares[list.count++] = static_cast<uint8_t>(std::countr_zero(m));
    }
}

// The moves played up to the current move, 255 after the last.
void PlayedMoves(const CReversiEngine& engine, uint8_t out[64]) {
    std::memset(out, 255, 64);
    const int n = std::clamp(engine.GetCurrentMoveCount(), 0, 60);
    std::memcpy(out, engine.GetHistory().data(), static_cast<size_t>(n));
}

bool GameFromStandardStart(const CReversiEngine& engine) {
    BoardCells cells;
    uint8_t side = 0;
    engine.GetInitialPosition(&cells, &side);
    return IsStartCells(&cells, side) != 0;
}

// The target percentile of the iterations that reach the end of the game.
int SelectivityTarget(const CReversiEngine& engine) {
    // A setting of 0 or more is the target itself; a negative one asks the profile for the
    // precision at this move number, or gives 0 where its stage table is negative there.
    if (engine.settings[ES_SELECTIVITY] >= 0) return engine.settings[ES_SELECTIVITY];
    const EvalProfile& profile = g_EvalProfiles[std::clamp(engine.profileIndex, 0, kEvalProfileSlots - 1)];
    const int m = std::clamp(engine.rootMoves, 0, 59);
    return profile.mpcStageTable[0][m] >= 0 ? profile.mpc[0].precision[m] : 0;
}

// "- Deep%d Search -", or "- Deep%d@%d Search -" for an iteration to the end.
std::u16string DeepHeader(int d, int s, bool toEnd) {
    std::u16string text = u"- Deep";
    for (char c : toEnd ? std::to_string(d) + "@" + std::to_string(s) : std::to_string(d)) text += c;
    return text + u" Search -";
}

// One-move result: the move with value 0.
void SetSingleMove(CReversiEngine& engine, int square, int code) {
    CandidateList list;
    ClearList(list);
    list.count = 1;
    list.squares[0] = static_cast<uint8_t>(square);
    list.lines[0][0] = static_cast<uint8_t>(square);
    engine.SetResult(list, 1, code, 1);
}

struct AspirationRules {
    bool firstWindow = false;
    int32_t firstLow = 0, firstHigh = 0;
    bool stopAtBest = false; // after a null-window test: a fail low not above best ends
    int32_t best = 0;
    bool stopAtBounds = false; // one-move driver: the list's window and the colour bounds end
    int32_t alpha = 0, beta = 0;
};

// Aspiration search of one root move around g: the window moves by 1000 after each
// failure and widens by 500 on each side whenever the direction of failure reverses.
int Aspiration(CReversiEngine& engine, SearchSide own, SearchSide other, int square, int32_t g,
               const AspirationRules& rules, bool& stopped) {
    // With g = 2000 the first window is (1500, 2500). A result of 2500 fails high and moves g to
    // 3000, window (2500, 3500); a 2400 there reverses the direction, so w becomes 2, g returns to
    // 2000 and the window (1000, 3000) holds the value. Without the widening two neighbouring
    // windows could push the value back and forth.
    int w = 1, direction = 0;
    int32_t low = rules.firstWindow ? rules.firstLow : g - 500;
    int32_t high = rules.firstWindow ? rules.firstHigh : g + 500;
    int v = 0;
    // Each step moves the window by 1000 through a range of 64000, and reversals only
    // widen it: the bound is never reached by a consistent search.
    for (int step = 0; step < 512; ++step) {
        v = driver::SearchMoveMidgame(engine, own, other, square, low, high);
        // The list-stop word (a split request) concerns the one-move driver only.
        if (driver::Stopped(engine) || (rules.stopAtBounds && driver::ListStopped(engine))) {
            stopped = true;
            return v;
        }
        if (v <= low) {
            // The move already passed a null-window test at best. If the wider search now says it
            // is at or below best, its exact value does not matter.
            if (rules.stopAtBest && v <= rules.best) return v;
            // The colour bounds are atomics read again after a failure, so a bound that moved
            // during the search can end it.
            if (rules.stopAtBounds && (v <= rules.alpha || v <= driver::ColourLower(engine, own.colour))) return v;
            if (direction > 0) ++w;
            direction = -1;
            g -= 1000;
        } else if (v >= high) {
            if (rules.stopAtBounds && (v >= rules.beta || v >= driver::ColourUpper(engine, own.colour))) return v;
            if (direction < 0) ++w;
            direction = 1;
            g += 1000;
        } else {
            // Only a value strictly inside the window ends the search; a fail at a
            // won or lost value moves the window on like any other.
            return v;
        }
        low = g - 500 * w;
        high = g + 500 * w;
    }
    return v;
}

} // namespace

// ---- Options and schedules ----

void SetSearchDriverOptions(const SearchDriverOptions& options) {
    g_firstMoveRule.store(options.firstMoveRule, std::memory_order_relaxed);
    g_fixedOpening.store(options.fixedOpening, std::memory_order_relaxed);
    g_detailedProgress.store(options.detailedProgress, std::memory_order_relaxed);
}

SearchDriverOptions GetSearchDriverOptions() {
    return {g_firstMoveRule.load(std::memory_order_relaxed), g_fixedOpening.load(std::memory_order_relaxed),
            g_detailedProgress.load(std::memory_order_relaxed)};
}

int FirstMoveByRule(int rule, int random) {
    // Maps 0..32767 to 1..5: 20000 gives 80000 / 32767 + 1 = 3. The top value 32767 gives 5 and
    // falls to the default with rule 4.
    if (rule == 0) rule = 4 * random / 32767 + 1;
    switch (rule) {
    case 1: return 37;  // F5
    case 2: return 44;  // E6
    case 3: return 26;  // C4
    default: return 19; // D3
    }
}

int PickOpeningIndex(int k, int random) {
    // Scaled by 32768, not 32767: the top random value must not give index k.
    return k <= 1 ? 0 : static_cast<int>(static_cast<int64_t>(random) * k / 32768);
}

int BestMoveOrderingDepth(int D) { return D >= 10 ? 8 : D >= 3 ? D - 2 : 1; }

int MoveValuesOrderingDepth(int D) { return D >= 8 ? 4 : D >= 4 ? D - 2 : 1; }

// Decides the depth an iteration really runs at and switches progress on for good once the target
// is near; the caller's loop adds 2 afterwards. D == e means a search to the end. With D = e = 20
// and no detail, 8 stays 8, 10 stays 10 but turns progress on, and 12 jumps to 20.
int RaiseIterationDepth(int d, int D, int e, bool detailed, bool& progress) {
    if (detailed) {
        if ((D == e && e - d <= 8) || d + 2 > D) d = D;
        progress = true;
    } else if (D == e) {
        const bool even = D % 2 == 0;
        if (e - d <= (even ? 8 : 7)) d = D;
        if (e - d <= (even ? 10 : 9)) progress = true;
    } else if (D % 2 == 0) {
        if (d >= D - 2) progress = true;
    } else {
        // Steps from 8 are even, so an odd D is reached by lifting its predecessor: D = 13 runs 8,
        // 10, 13.
        if (d == D - 1) d = D;
        if (d >= D - 3) progress = true;
    }
    return d;
}

// Runs the same loop as the midgame drivers without searching. BestMoveMidgame may leave out some
// of these depths when a move wins early.
std::vector<int> MidgameIterationDepths(int depth, int e, bool detailed) {
    const int D = std::max(1, std::min(depth, e));
    std::vector<int> out;
    bool progress = false;
    for (int d = std::min(D, 8); d <= D; d += 2) {
        d = RaiseIterationDepth(d, D, e, detailed, progress);
        out.push_back(d);
    }
    return out;
}

// A target of 73 gives 60, 70, 73; 100 gives 60, 70, 80, 90, 95, 100; a target of 60 or less gives
// one pass.
std::vector<int> SelectivityRamp(int target) {
    std::vector<int> out;
    int s = std::min(target, 60);
    out.push_back(s);
    while (s < target) {
        s = std::min(s <= 80 ? s + 10 : s + 5, target);
        out.push_back(s);
    }
    return out;
}

int32_t SnapToThousand(int32_t x) { return std::clamp(driver::RoundThousand(x), -kScoreWin, kScoreWin); }

// ---- Shared helpers ----

namespace driver {

namespace {

// Plays root move `square` on the engine's board, runs search(mover, waiting) on the
// position after it with the pass detection reset, and takes the move back.
template <class Search>
int SearchAfterRootMove(CReversiEngine& engine, SearchSide own, SearchSide other, int square, Search search) {
    // Nothing else adds the new disc to own, so the flip mask has to include the played square
    // itself.
    const uint64_t flips = FlipFunctions[square](own.discs, other.discs);
    const SearchSide mover{other.discs & ~flips, other.colour};
    const SearchSide waiting{own.discs | flips, own.colour};
    EmptyNode* node = &engine.board.nodes[square];
    engine.nodeCount += 1;
    Unlink(node);
    engine.lastPassNodes = -1;
    const int v = search(mover, waiting);
    // Runs after a stopped search as well, so the empties are complete for the next root move.
    Relink(node);
    return v;
}

} // namespace

int SearchMoveMidgame(CReversiEngine& engine, SearchSide own, SearchSide other, int square, int alpha, int beta) {
    return SearchAfterRootMove(engine, own, other, square, [&](SearchSide mover, SearchSide waiting) {
        // The reply is searched from the opponent's side: the window is negated and its ends
        // swapped, (1500, 2500) becoming (-2500, -1500), and the value is negated back.
        return -engine.MidgameSearch(engine.rootDepth - 1, mover, waiting, -beta, -alpha, nullptr);
    });
}

int SolveMove(CReversiEngine& engine, SearchSide own, SearchSide other, int square, int e, int alpha, int beta) {
    const double before = engine.nodeCount;
    const int v = SearchAfterRootMove(engine, own, other, square, [&](SearchSide mover, SearchSide waiting) {
        // The child has e - 1 empties: from 7 up it goes to EndgameSearch, below that to
        // SolveLastEmpties.
        return e >= 8 ? -engine.EndgameSearch(e - 1, mover, waiting, -beta, -alpha, nullptr)
                      : -engine.SolveLastEmpties(e - 1, mover, waiting, -beta, -alpha);
    });
    if (stagenodes::Enabled()) stagenodes::Add(engine.settings[ES_SELECTIVITY], engine.nodeCount - before);
    return v;
}

void StoreLine(const CReversiEngine& engine, CandidateList& list, int i, int depth) {
    uint8_t* line = list.lines[i];
    std::memset(line, 255, 64);
    line[0] = list.squares[i];
    // Index 0 of pvLine is passed over because the root move is written from the list; ply j of
    // the search sits at pvLine[j]. The first 255 ends the copy, and the memset has already closed
    // the line.
    for (int j = 1; j < depth && j < 64; ++j) {
        if (engine.pvLine[j] == 255) break;
        line[j] = engine.pvLine[j];
    }
}

void Log(CReversiEngine& engine, const std::u16string& text) {
    if (!engine.logOn) return;
    engine.logLine = text;
    engine.PrintSearchLine();
}

void LogListLine(CReversiEngine& engine, const CandidateList& list) {
    if (!engine.logOn) return;
    std::u16string text = u" ";
    for (int i = 0; i < list.count; ++i) {
        text += SquareName(list.squares[i]);
        text += u":";
        // A disc is 500 units: 2750 is passed on as 5 here through integer division, while
        // LogMoveValue passes 5.5.
        text += FormatDiscCount(list.values[i] / 500);
        text += u"  ";
    }
    Log(engine, text);
}

void LogMoveValue(CReversiEngine& engine, const char16_t* format, int square, int32_t value) {
    if (!engine.logOn) return;
    std::u16string text;
    int field = 0;
    for (const char16_t* p = format; *p; ++p) {
        if (p[0] == u'%' && p[1] == u's') {
            text += field++ == 0 ? SquareName(square) : FormatDiscValue(value / 500.0);
            ++p;
        } else {
            text += *p;
        }
    }
    Log(engine, text);
}

void Report(CReversiEngine& engine, int32_t stage, uint8_t kind, int square, int32_t value) {
    if (!engine.progressCallback && !engine.linesCallback) return;
    const ProgressLine line = MakeProgressLine(stage, kind, square, value);
    ReportProgress(engine, &line, 1);
}

void ReportLine(CReversiEngine& engine, int32_t stage, const uint8_t* moves, int type, int depth, int selectivity,
                int32_t value) {
    if (!engine.progressCallback && !engine.linesCallback) return;
    ProgressLine line = MakeProgressLine(stage, PROGRESS_PRINCIPAL_LINE, moves[0], value);
    std::memcpy(line.line, moves, 8);
    line.line[8] = 255;
    line.options[0] = static_cast<uint8_t>(type);
    line.options[1] = static_cast<uint8_t>(depth);
    line.options[2] = static_cast<uint8_t>(selectivity);
    ReportProgress(engine, &line, 1);
}

void PublishInterim(CReversiEngine& engine, const CandidateList& list, int i, int resultKind, int code, int e, int type,
                    int selectivity) {
    // Works on a copy, so the driver's own order and values stay. With the other moves at
    // kNoMoveValue, move i sorts to the front, and lines[0] below is its line.
    CandidateList copy = list;
    for (int j = 0; j < copy.count; ++j)
        if (j != i) copy.values[j] = kNoMoveValue;
    SortCandidatesByValue(copy);
    engine.SetResult(copy, resultKind, code, e);
    ReportLine(engine, 1, copy.lines[0], type, e, selectivity, copy.values[0]);
}

} // namespace driver

// ---- Progress output ----

void ReportCandidates(CReversiEngine& engine, const CandidateList& list, int asBest) {
    // One line announces the new list, then up to 64 moves follow. With asBest the list must be
    // sorted: the first move is reported as best and the others as not better, with its value.
    ProgressLine lines[65];
    const int n = std::clamp(list.count, 0, 64);
    lines[0] = MakeProgressLine(0, PROGRESS_NEW_LIST, -1, 0);
    for (int i = 0; i < n; ++i) {
        const uint8_t kind = !asBest  ? PROGRESS_MOVE_VALUE
                             : i == 0 ? PROGRESS_BEST_MIDGAME
                                      : PROGRESS_NOT_BETTER_MIDGAME;
        lines[i + 1] = MakeProgressLine(0, kind, list.squares[i], asBest ? list.values[0] : list.values[i]);
    }
    ReportProgress(engine, lines, n + 1);
}

// The record callback takes precedence and gets one call per line, reusing one record; the lines
// callback gets the whole batch and is used when there is no record callback. With neither,
// nothing happens.
void ReportProgress(CReversiEngine& engine, const ProgressLine* lines, int count) {
    if (engine.progressCallback) {
        SearchResult record;
        for (int i = 0; i < count; ++i) {
            FillProgressRecord(record, engine.requestTag, lines[i], u"Thread", 0);
            engine.progressCallback(engine.progressUser, &record);
        }
    } else if (engine.linesCallback) {
        engine.linesCallback(engine.linesUser, lines, count);
    }
}

// Extends the stored lines of already valued moves to the end of the game. Each round replays a
// line from the root, solves the position at its end with a narrow window around the known value
// and appends the line found. The moves' values are not changed, but rootDepth, rootMoves and the
// hash count fields keep the settings of the last solve.
void SolveCandidateLines(CReversiEngine& engine, SearchSide own, SearchSide other, CandidateList& list, int count,
                         int target) {
    engine.useExactHits = 0;
    engine.fullNearRoot = 1;
    engine.hashCountMinDepth = 13;
    engine.hashCountPlies = 12;
    engine.hashGeneration = engine.hash->NewGeneration(0, 0);
    // The lines complete a solve: searched whole, without probabilistic cuts, so that
    // they are lines of best play and not of a guess at it.
    const int32_t selectivity = engine.settings[ES_SELECTIVITY];
    engine.settings[ES_SELECTIVITY] = 100;
    count = std::clamp(count, 0, std::clamp(list.count, 0, 64));
    for (int i = 0; i < count; ++i) {
        if (driver::Stopped(engine)) break;
        if (list.values[i] == kNoMoveValue) continue;
        uint8_t* line = list.lines[i];
        // The solver keeps no principal line in its last six empties, and a line that
        // ends early stops there too: solve again from each new end of the line until
        // the game is over there or the line stops growing.
        for (int round = 0; round < 60 && !driver::Stopped(engine); ++round) {
            uint64_t p = own.discs, o = other.discs;
            int side = own.colour;
            int n = 0;
            for (; n < 60 && line[n] != 255; ++n) {
                // p is the side to move throughout. A pass is not stored in the line, so it shows
                // up as a position without moves and the sides are swapped; if the other side has
                // no move either, the game is over.
                if (LegalMoves(p, o) == 0) {
                    if (LegalMoves(o, p) == 0) break;
                    std::swap(p, o);
                    side = OpponentColour(side);
                }
                const int square = line[n] & 0x7F;
                if (square > 63 || !(LegalMoves(p, o) >> square & 1)) break; // a line that does not replay ends here
                const uint64_t flips = FlipFunctions[square](p, o);
                const uint64_t next = o & ~flips;
                o = p | flips;
                p = next;
                side = OpponentColour(side);
            }
            if (LegalMoves(p, o) == 0) {
                if (LegalMoves(o, p) == 0) break; // the game is over at the end of the line
                std::swap(p, o);
                side = OpponentColour(side);
            }
            const SearchSide mover{p, side}, waiting{o, OpponentColour(side)};
            const int e = engine.BuildEmptyList(mover, waiting);
            engine.rootDepth = e;
            engine.rootMoves = 60 - e;
            const int32_t v = list.values[i];
            int32_t a, b;
            // For win/loss/draw the window covers the sign alone: (0, 500) for a win, (-500, 0)
            // for a loss, (-500, 500) for a draw. For exact values 3000 gives (2500, 3500), so a
            // search that agrees with v stays inside.
            if (target == SEARCHKIND_WLD) {
                a = v > 0 ? 0 : -500;
                b = v < 0 ? 0 : 500;
            } else {
                a = v - 500;
                b = v + 500;
            }
            // The value is from the root mover's side. With the opponent to move at the end of the
            // line the window turns over: (2500, 3500) becomes (-3500, -2500).
            if (side != own.colour) {
                const int32_t t = a;
                a = -b;
                b = -t;
            }
            // A list stop is cleared and the solve run again, because a half-finished line is of
            // no use; a full stop ends the loop.
            do {
                engine.listStopFlag->store(0, std::memory_order_relaxed);
                engine.lastPassNodes = -1;
                if (e < 8)
                    engine.SolveLastEmpties(e, mover, waiting, a, b);
                else
                    engine.EndgameSearch(e, mover, waiting, a, b, nullptr);
            } while (engine.listStopFlag->load(std::memory_order_relaxed) && !driver::Stopped(engine));
            const int before = n;
            // Copied from index 0, since this solve was rooted at the end of the line and not at
            // the root move.
            for (int k = 0; k < e && n < 64 && engine.pvLine[k] != 255; ++k) line[n++] = engine.pvLine[k];
            if (n < 64) line[n] = 255;
            if (n == before) break;
        }
    }
    engine.settings[ES_SELECTIVITY] = selectivity;
    // The solves linked the empties of positions further down; the root's list is built again for
    // what follows.
    engine.BuildEmptyList(own, other);
    engine.useExactHits = 1;
    driver::MarkLive(engine);
}

void CompleteSolvedLines(CReversiEngine& engine, SearchResult& result) {
    if (result.kind < 0 || (result.code != SEARCHKIND_EXACT && result.code != SEARCHKIND_WLD)) return;
    int count = 0;
    // Takes the leading run of moves with real values; the first of the two sentinel values ends
    // it.
    while (count < std::min(result.count, 64) && result.values[count] != kNoMoveValue &&
           result.values[count] != kInRunning)
        ++count;
    if (count == 0) return;
    const int side = engine.board.GetSideToMove();
    if (side == 0) return;
    // Held until the function returns, so a resize cannot replace the table during the solves.
    CReversiHash::SearchUse use(*engine.hash);
    CandidateList list{};
    list.count = count;
    for (int i = 0; i < count; ++i) {
        list.squares[i] = result.squares[i];
        list.values[i] = result.values[i];
        std::memcpy(list.lines[i], result.lines[i], 64);
    }
    list.alpha = kNoMoveValue;
    list.beta = kInRunning;
    const uint64_t black = engine.board.Black(), white = engine.board.White();
    const SearchSide own{side == COLOR_WHITE ? white : black, side};
    const SearchSide other{side == COLOR_WHITE ? black : white, OpponentColour(side)};
    SolveCandidateLines(engine, own, other, list, count, result.code);
    // Only the lines go back; values and order of the result stay.
    for (int i = 0; i < count; ++i) std::memcpy(result.lines[i], list.lines[i], 64);
}

// Writes the move into line itself as well as into the copy: base 2 and index 5 set entry 3. index
// - base has to be within 0..63. The copy is closed at rootDepth, which hides older moves left
// beyond it.
void CopyLineWithMove(const CReversiEngine& engine, uint8_t* out, uint8_t* line, int base, int index, int move) {
    line[index - base] = static_cast<uint8_t>(move);
    std::memcpy(out, line, 64);
    if (engine.rootDepth >= 0 && engine.rootDepth < 64) out[engine.rootDepth] = 255;
}

// ---- Midgame driver steps ----

namespace {

// Runs the search the root position's empties call for: exact, midgame or win/loss/draw.
template <class Exact, class Midgame, class Wld>
void ByRootStage(const CReversiEngine& engine, Exact exact, Midgame midgame, Wld wld) {
    SearchSide own, other;
    RootSides(engine, own, other);
    const int e = BitCount(~(own.discs | other.discs));
    // Exact is tested first and wins where the limits overlap. With limits 20 and 22, 20 empties
    // are solved exactly, 21 and 22 go to win/loss/draw and 23 to midgame.
    if (e <= engine.settings[ES_EXACT_EMPTIES])
        exact(own, other);
    else if (e > engine.settings[ES_WLD_EMPTIES])
        midgame(own, other);
    else
        wld(own, other);
}

// Set-up the best-move and move-values drivers share: links the empties, sets the
// depth D they search to (the end when depth reaches it, with the window floor on
// whole discs), turns exact hits off and sets the table's counted plies. Returns the
// empties.
int BeginMidgameDriver(CReversiEngine& engine, int depth, SearchSide own, SearchSide other, CandidateList& list,
                       int& D) {
    // Needed before any root move is searched: SearchAfterRootMove unlinks nodes of this list.
    const int e = engine.BuildEmptyList(own, other);
    D = std::max(1, std::min(depth, e));
    engine.useExactHits = 0;
    if (D == e && list.alpha != kNoMoveValue) list.alpha = driver::RoundThousand(list.alpha);
    engine.hashCountPlies = 11;
    engine.hashCountMinDepth = 0;
    return e;
}

// The selectivity passes of iteration d: a ramp up to the target on a search to the
// end, else the one setting as it stands.
std::vector<int> IterationRamp(const CReversiEngine& engine, int d, int e, int target) {
    return d == e ? SelectivityRamp(target) : std::vector<int>{engine.settings[ES_SELECTIVITY]};
}

// Starts pass r of iteration d: its selectivity (searches to the end only), the log
// header and the root depth. Returns the stage of its progress lines, 2 for the last
// pass of the last iteration.
int32_t BeginIterationPass(CReversiEngine& engine, int d, int D, int e, const std::vector<int>& ramp, size_t r) {
    const int s = ramp[r];
    // Overwrites the setting that SelectivityTarget reads, so the drivers take the target before
    // their first pass.
    if (d == e) engine.settings[ES_SELECTIVITY] = s;
    driver::Log(engine, DeepHeader(d, s, d == e));
    engine.rootDepth = d;
    engine.selectiveIteration = d != e;
    return d == D && r + 1 == ramp.size() ? 2 : 1;
}

} // namespace

// ---- Results ----

void CReversiEngine::SetResult(const CandidateList& list, int resultKind, int code, int depthDone) {
    result.kind = resultKind;
    result.tag = requestTag;
    result.code = code;
    result.depthDone = depthDone;
    result.count = std::clamp(list.count, 0, 64);
    std::memcpy(result.squares, list.squares, sizeof(result.squares));
    std::memcpy(result.values, list.values, sizeof(result.values));
    std::memcpy(result.lines, list.lines, sizeof(result.lines));
}

// Gives each move a full-window value at a shallow depth and sorts by it, using rootDepth as a
// working field that is restored at the end. On a stop the last value is not usable, so callers
// test for a stop before reading the list.
void CReversiEngine::OrderRootMoves(SearchSide own, SearchSide other, int depth, CandidateList& list) {
    const int keep = rootDepth;
    const int e = BitCount(~(own.discs | other.discs));
    rootDepth = std::max(1, std::min(depth, e));
    for (int i = 0; i < list.count; ++i) {
        const int square = list.squares[i];
        int v = driver::SearchMoveMidgame(*this, own, other, square, kNoMoveValue, kInRunning);
        // Won and lost moves would tie, so they are told apart by the replies left to the
        // opponent, fewer being better: a win with 3 replies gets 32061, with 10 it gets 32054; a
        // loss with 3 gets -31939.
        if (v >= kScoreWin || v <= -kScoreWin) {
            const uint64_t flips = FlipFunctions[square](own.discs, other.discs);
            const int mobility = BitCount(LegalMoves(other.discs & ~flips, own.discs | flips));
            v = v >= kScoreWin ? 32064 - mobility : -31936 - mobility;
        }
        list.values[i] = v;
        driver::StoreLine(*this, list, i, rootDepth);
        if (driver::Stopped(*this)) break;
    }
    SortCandidatesByValue(list);
    rootDepth = keep;
}

// ---- Request entries ----

void CReversiEngine::SearchBestMove() {
    CandidateList list;
    ClearList(list);
    const uint64_t legal = RootLegalMoves(*this);
    for (uint64_t m = legal; m; m &= m - 1) list.squares[list.count++] = static_cast<uint8_t>(std::countr_zero(m));
    // Every legal move goes out as a preliminary result. A stop during the ordering search, or
    // candidates that are all illegal, leave this in place.
    if (list.count > 0) list.lines[0][0] = list.squares[0];
    SetResult(list, 1, 1, 1);
    rootMoves = RootMovesPlayed(*this);
    if (list.count == 0) return;

    const bool standardStart = GameFromStandardStart(*this);
    if (standardStart && GetCurrentMoveCount() == 0 && candidates.count == 0) {
        const int rule = g_firstMoveRule.load(std::memory_order_relaxed);
        // A random number is drawn only for rule 0, so a fixed rule does not advance the sequence.
        const int square = FirstMoveByRule(rule, rule == 0 ? NextRandom() : 0);
        SetSingleMove(*this, square, SEARCHKIND_FIRST_MOVE);
        return;
    }
    if (standardStart && candidates.count == 0 && settings[ES_USE_OPENINGS]) {
        // The call without buffers returns how many to allow for; the second call fills them, and
        // its count is capped to the size allotted.
        const int registered = MatchOpeningMoves(nullptr, nullptr, nullptr);
        if (registered > 0) {
            std::vector<int32_t> index(static_cast<size_t>(registered)), next(static_cast<size_t>(registered));
            uint8_t moves[64];
            PlayedMoves(*this, moves);
            const int k = std::min(MatchOpeningMoves(moves, index.data(), next.data()), registered);
            if (k >= 1) {
                const int pick = g_fixedOpening.load(std::memory_order_relaxed) ? 0 : PickOpeningIndex(k, NextRandom());
                const int square = next[static_cast<size_t>(pick)] & 0xFF;
                // An opening whose next move is not legal here is not followed.
                if (square < 64 && (legal >> square & 1)) {
                    SetSingleMove(*this, square, SEARCHKIND_OPENING);
                    return;
                }
            }
        }
    }
    // With all three limits at 0 there is nothing to search; the legal moves stay in the result
    // and the code alone changes.
    if (settings[ES_MIDGAME_DEPTH] == 0 && settings[ES_WLD_EMPTIES] == 0 && settings[ES_EXACT_EMPTIES] == 0) {
        result.code = SEARCHKIND_NONE;
        return;
    }

    BuildRootList(*this, list);
    if (list.count == 0) return;
    ByRootStage(
        *this, [&](SearchSide own, SearchSide other) { BestMoveExact(own, other, list); },
        [&](SearchSide own, SearchSide other) { BestMoveMidgame(settings[ES_MIDGAME_DEPTH], own, other, list); },
        [&](SearchSide own, SearchSide other) { BestMoveWld(own, other, list); });
}

void CReversiEngine::SearchMoveValues() {
    rootMoves = RootMovesPlayed(*this);
    CandidateList list;
    BuildRootList(*this, list);
    if (list.count == 0) {
        SetResult(list, 2, 0, 0);
        return;
    }
    ByRootStage(
        *this, [&](SearchSide own, SearchSide other) { MoveValuesExact(own, other, list); },
        [&](SearchSide own, SearchSide other) { MoveValuesMidgame(settings[ES_MIDGAME_DEPTH], own, other, list); },
        [&](SearchSide own, SearchSide other) { MoveValuesWld(own, other, list); });
}

void CReversiEngine::SearchBookValues() {
    uint8_t moves[64];
    PlayedMoves(*this, moves);
    CandidateList list;
    BuildRootList(*this, list);
    BoardCells cells;
    uint8_t initialSide = 0;
    GetInitialPosition(&cells, &initialSide);
    int16_t values[64];
    uint8_t marks[64] = {};
    GetBookMoves(bookIndex, &cells, moves, list.squares, list.count, board.GetSideToMove(), values, marks);
    std::memset(&result, 0, sizeof(result));
    result.kind = 3;
    result.tag = requestTag;
    result.code = list.count;
    for (int i = 0; i < list.count; ++i) {
        int32_t v = values[i];
        // kNoBookValue is a marker and must not be shifted by the noise; real values are kept
        // inside the score range after it.
        if (v != kNoBookValue) v = std::clamp(v + NextNoiseB(), -kScoreWin, kScoreWin);
        // The mark is combined into the square byte, so a reader has to mask it off.
        SetBookResultEntry(result, i, static_cast<uint8_t>(list.squares[i] | (marks[i] & kBookEvaluatedMark)), v);
    }
}

void CReversiEngine::SearchPositionValue(int report) {
    rootMoves = RootMovesPlayed(*this);
    valueReportMode = report;
    CandidateList list;
    ClearList(list);
    const uint64_t legal = RootLegalMoves(*this);
    const uint8_t square = candidates.squares[0];
    // The legality shift is reached only for a square up to 63. A missing, out-of-range or illegal
    // move gives an empty result.
    if (candidates.count < 1 || square > 63 || !(legal >> square & 1)) {
        SetResult(list, 2, 0, 0);
        return;
    }
    list.count = 1;
    list.squares[0] = square;
    list.alpha = candidates.alpha;
    list.beta = candidates.beta;
    const int32_t estimate = CandidateEstimate(candidates);
    SearchSide own, other;
    RootSides(*this, own, other);
    const int e = BitCount(~(own.discs | other.discs));
    if (e <= settings[ES_EXACT_EMPTIES])
        MoveValueExact(own, other, list, estimate);
    else if (e > settings[ES_WLD_EMPTIES])
        MoveValueMidgame(settings[ES_MIDGAME_DEPTH], own, other, list, estimate);
    else
        MoveValueWld(own, other, list, estimate);
}

int CReversiEngine::GetBookMoveFlag() {
    uint8_t moves[64];
    PlayedMoves(*this, moves);
    BoardCells cells;
    uint8_t side = 0;
    GetInitialPosition(&cells, &side);
    return ChooseBookMove(bookIndex, &cells, moves);
}

// ---- Midgame drivers ----

void CReversiEngine::BestMoveMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list) {
    int D;
    const int e = BeginMidgameDriver(*this, depth, own, other, list, D);

    // The ordering decides which move gets the wide search first. A stop in it leaves the
    // preliminary result of SearchBestMove.
    OrderRootMoves(own, other, BestMoveOrderingDepth(D), list);
    if (driver::Stopped(*this)) {
        driver::MarkLive(*this);
        return;
    }
    ReportCandidates(*this, list, 1);
    driver::Log(*this, u"- Shallow Search -");
    driver::LogListLine(*this, list);

    const bool detailed = Detailed();
    const int target = SelectivityTarget(*this);
    bool progress = false;
    // Each iteration goes through its selectivity passes, and each pass goes through the moves
    // from the best of the last pass down. The first move normally gets an aspiration search at
    // once, the others must reach best in a null window before they get one.
    for (int d = std::min(D, 8); d <= D; d += 2) {
        d = RaiseIterationDepth(d, D, e, detailed, progress);
        const std::vector<int> ramp = IterationRamp(*this, d, e, target);
        int nextDepth = d;
        for (size_t r = 0; r < ramp.size(); ++r) {
            const int32_t stage = BeginIterationPass(*this, d, D, e, ramp, r);
            // With a lower bound from the request, best starts there, so even the first move has
            // to pass the null-window test.
            int32_t best = list.alpha;
            for (int i = 0; i < list.count; ++i) {
                const int square = list.squares[i];
                if (progress) driver::Report(*this, stage, PROGRESS_MOVE_BEGIN, square, 0);
                bool stopped = false;
                int v;
                if (i == 0 && list.alpha == kNoMoveValue) {
                    const int32_t g = d == e ? SnapToThousand(list.values[i]) : list.values[i];
                    v = Aspiration(*this, own, other, square, g, {}, stopped);
                } else {
                    // For best = 1200 the window is (1199, 1200): a result of 1100 settles the
                    // move as not better, 1200 or more leads to a search around 1200, first (700,
                    // 1700).
                    v = driver::SearchMoveMidgame(*this, own, other, square, best - 1, best);
                    stopped = driver::Stopped(*this);
                    if (!stopped && v >= best) {
                        AspirationRules rules;
                        rules.stopAtBest = true;
                        rules.best = best;
                        v = Aspiration(*this, own, other, square, best, rules, stopped);
                    }
                }
                if (stopped && driver::Stopped(*this)) {
                    driver::MarkLive(*this);
                    return;
                }
                driver::StoreLine(*this, list, i, rootDepth);
                if (v > best) {
                    if (progress) {
                        driver::Report(*this, stage, PROGRESS_BEST_MIDGAME, square, v);
                        if (detailed)
                            driver::ReportLine(*this, stage, list.lines[i], 1, rootDepth, settings[ES_SELECTIVITY], v);
                    }
                    driver::LogMoveValue(*this, u" %s == %s", square, v);
                    best = v;
                } else if (progress) {
                    driver::Report(*this, stage, PROGRESS_NOT_BETTER_MIDGAME, square, best);
                }
                // For a move that failed the test this is a bound and not its value; the sort
                // below uses it all the same.
                list.values[i] = v;
                if (v >= kScoreWin) {
                    // A win cannot be improved on, so the rest goes to the end of the list
                    // unsearched.
                    for (int j = i + 1; j < list.count; ++j) list.values[j] = kNoMoveValue;
                    // The loop adds 2, so D - 2 makes the next iteration the one at full depth:
                    // for D = 20, 18 + 2.
                    if (d != D) nextDepth = D - 2;
                    break;
                }
            }
            SortCandidatesByValue(list);
            SetResult(list, 1, D, d);
        }
        d = nextDepth;
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 1, D, D);
}

// Values all moves, so there is no running best: each move is searched for its own value, and
// after the first pass its last value is the centre of the next window.
void CReversiEngine::MoveValuesMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list) {
    int D;
    const int e = BeginMidgameDriver(*this, depth, own, other, list, D);

    const int orderingDepth = MoveValuesOrderingDepth(D);
    OrderRootMoves(own, other, orderingDepth, list);
    if (driver::Stopped(*this)) {
        driver::MarkLive(*this);
        return;
    }
    // Unlike the best-move driver this publishes the shallow values, so a stop in the first pass
    // still leaves a value for each move.
    SetResult(list, 2, D, orderingDepth);
    ReportCandidates(*this, list, 0);
    driver::Log(*this, u"- Shallow Search -");
    driver::LogListLine(*this, list);

    const bool detailed = Detailed();
    const int target = SelectivityTarget(*this);
    bool progress = false;
    bool first = true;
    for (int d = std::min(D, 8); d <= D; d += 2) {
        d = RaiseIterationDepth(d, D, e, detailed, progress);
        const std::vector<int> ramp = IterationRamp(*this, d, e, target);
        for (size_t r = 0; r < ramp.size(); ++r) {
            const int32_t stage = BeginIterationPass(*this, d, D, e, ramp, r);
            for (int i = 0; i < list.count; ++i) {
                const int square = list.squares[i];
                if (progress) driver::Report(*this, stage, PROGRESS_MOVE_BEGIN, square, 0);
                bool stopped = false;
                int v;
                // The first pass uses the full window for every move; the shallow values serve for
                // order alone.
                if (first) {
                    v = driver::SearchMoveMidgame(*this, own, other, square, kNoMoveValue, kInRunning);
                    stopped = driver::Stopped(*this);
                } else {
                    // A search to the end is centred on a multiple of 1000, for example 1499
                    // becomes 1000 and 1500 becomes 2000.
                    const int32_t g = d == e ? SnapToThousand(list.values[i]) : list.values[i];
                    v = Aspiration(*this, own, other, square, g, {}, stopped);
                }
                if (stopped && driver::Stopped(*this)) {
                    driver::MarkLive(*this);
                    return;
                }
                driver::StoreLine(*this, list, i, rootDepth);
                list.values[i] = v;
                if (progress) driver::Report(*this, stage, PROGRESS_MOVE_VALUE, square, v);
            }
            first = false;
            SortCandidatesByValue(list);
            SetResult(list, 2, D, d);
        }
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 2, D, D);
}

void CReversiEngine::MoveValueMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list,
                                      int32_t estimate) {
    const int e = BuildEmptyList(own, other);
    const int D = std::max(1, std::min(depth, e));
    useExactHits = 0;
    if (D == e) {
        if (list.alpha != kNoMoveValue) list.alpha = driver::RoundThousand(list.alpha);
        // Rounds upwards to a multiple of 500 for either sign: 1200 gives (2 + 1) x 500 = 1500,
        // -1200 gives -2 x 500 = -1000.
        if (list.beta != kInRunning && list.beta % 500 != 0) list.beta = (list.beta / 500 + (list.beta > 0)) * 500;
        hashCountPlies = 10;
        hashCountMinDepth = 13;
    } else {
        hashCountPlies = 11;
        hashCountMinDepth = 0;
    }
    rootDepth = D;
    selectiveIteration = D != e;
    // Set before the search, so that a stop reports the estimate.
    list.values[0] = estimate;
    const int square = list.squares[0];
    AspirationRules rules;
    rules.stopAtBounds = true;
    rules.alpha = list.alpha;
    rules.beta = list.beta;
    // A bound from the request replaces the first window, and that one search is then enough: a
    // failure at either end meets the stop rule, and anything inside is the value. The estimate
    // steers the window only when both bounds are open.
    if (list.alpha != kNoMoveValue || list.beta != kInRunning) {
        rules.firstWindow = true;
        rules.firstLow = list.alpha;
        rules.firstHigh = list.beta;
    }
    bool stopped = false;
    const int v = Aspiration(*this, own, other, square, estimate, rules, stopped);
    // Reached for a full stop and for a list stop; splitDone is set for both, but the generation
    // is marked live only when the full stop is set.
    if (stopped) {
        if (driver::Stopped(*this)) driver::MarkLive(*this);
        valueResult.value = list.values[0];
        splitDone = 1;
        return;
    }
    list.values[0] = v;
    driver::StoreLine(*this, list, 0, rootDepth);
    driver::MarkLive(*this);
    SetResult(list, 2, D, D);
}
