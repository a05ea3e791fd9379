// The win/loss/draw and exact drivers: every root move solved to the end of the game
// in stages of rising probabilistic-cut percentile, with windows that test win, draw
// or loss, or that walk towards the exact value in steps of two discs.
#include <algorithm>
#include <cstring>

#include "shared/engine/SearchDriverSupport.h"

namespace {

bool WldDetailed() { return GetSearchDriverOptions().detailedProgress != 0; }

int Sign(int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

void SetEndgameHashCounts(CReversiEngine& engine, int e) {
    if (e > 24) {
        engine.hashCountMinDepth = 13;
        engine.hashCountPlies = 12;
    } else {
        engine.hashCountMinDepth = 10;
        engine.hashCountPlies = 10;
    }
}

// The ordering search of a driver at a percentile; restores nothing.
bool OrderAt(CReversiEngine& engine, SearchSide own, SearchSide other, int depth, CandidateList& list) {
    engine.OrderRootMoves(own, other, depth, list);
    if (driver::Stopped(engine)) {
        driver::MarkLive(engine);
        return false;
    }
    return true;
}

// Start of the move-values solvers: links the empties, sets the table's counted
// plies, searches at selectivity 80 unless one is asked for, orders the root moves
// at orderDepth and publishes that list. *requested receives the asked selectivity
// (negative: none). False when a stop came during the ordering.
bool BeginValuesSolve(CReversiEngine& engine, SearchSide own, SearchSide other, int orderDepth, CandidateList& list,
                      int* empties, int* requested) {
    *empties = engine.BuildEmptyList(own, other);
    SetEndgameHashCounts(engine, *empties);
    *requested = engine.settings[ES_SELECTIVITY];
    if (*requested < 0) engine.settings[ES_SELECTIVITY] = 80;
    if (!OrderAt(engine, own, other, orderDepth, list)) return false;
    engine.SetResult(list, 2, orderDepth, orderDepth);
    ReportCandidates(engine, list, 0);
    return true;
}

enum WalkStatus { WALK_EXACT = 0, WALK_LOWER = 1, WALK_UPPER = -1 };

struct WalkRules {
    bool snapBounds = false;      // store failed values snapped to whole results
    bool reversalEnds = false;    // a change of direction ends the walk
    bool widenOnReversal = false; // a change of direction widens the window by 500
    bool colourBounds = false;    // the colour bounds end the walk and limit the centre
    bool firstWindow = false;     // the first search uses this window
    int32_t firstLow = 0, firstHigh = 0;
    bool log = false;           // " %s >= %s" / " %s <= %s" / " %s == %s"
    bool reportPartial = false; // improving lower bounds to the partial-result callback
};

struct WalkResult {
    int32_t value = 0;
    int status = WALK_EXACT;
    bool stopped = false;
    int32_t centre = 0;
};

// Partial result: the move and its newly proved lower bound.
void ReportPartial(CReversiEngine& engine, int square, int32_t value) {
    if (!engine.partialCallback) return;
    SearchResult partial;
    std::memset(&partial, 0, sizeof(partial));
    partial.kind = 2;
    partial.tag = engine.requestTag;
    partial.count = 1;
    partial.squares[0] = static_cast<uint8_t>(square);
    partial.values[0] = value;
    std::memset(partial.lines, 255, sizeof(partial.lines));
    partial.lines[0][0] = static_cast<uint8_t>(square);
    engine.partialCallback(engine.partialUser, &partial);
}

// Walks the value of root move i from centre q: windows (q - h, q + h), the centre
// following the failed values, until a value falls inside or a limit is reached.
WalkResult ExactWalk(CReversiEngine& engine, SearchSide own, SearchSide other, CandidateList& list, int i, int e,
                     int32_t q, const WalkRules& rules) {
    const int square = list.squares[i];
    WalkResult out;
    int32_t h = 500;
    int direction = 0;
    int32_t low = rules.firstWindow ? rules.firstLow : q - h;
    int32_t high = rules.firstWindow ? rules.firstHigh : q + h;
    for (int step = 0; step < 256; ++step) {
        out.centre = q;
        const int v = driver::SolveMove(engine, own, other, square, e, low, high);
        if (driver::Stopped(engine) || driver::ListStopped(engine)) {
            out.stopped = true;
            return out;
        }
        driver::StoreLine(engine, list, i, e);
        if (v > low && v < high) {
            out.value = SnapToThousand(v);
            out.status = WALK_EXACT;
            if (rules.log) driver::LogMoveValue(engine, u" %s == %s", square, out.value);
            return out;
        }
        int newDirection;
        bool end;
        if (v >= high) {
            newDirection = 1;
            out.value = rules.snapBounds ? SnapToThousand(v) : v;
            out.status = WALK_LOWER;
            if (rules.log) driver::LogMoveValue(engine, u" %s >= %s", square, out.value);
            if (rules.reportPartial && v > list.alpha && v > driver::ColourLower(engine, own.colour))
                ReportPartial(engine, square, v);
            end = v >= kScoreWin || v >= list.beta ||
                  (rules.colourBounds && v >= driver::ColourUpper(engine, own.colour));
        } else {
            newDirection = -1;
            out.value = rules.snapBounds ? SnapToThousand(v) : v;
            out.status = WALK_UPPER;
            if (rules.log) driver::LogMoveValue(engine, u" %s <= %s", square, out.value);
            end = v <= -kScoreWin || v <= list.alpha ||
                  (rules.colourBounds && v <= driver::ColourLower(engine, own.colour));
        }
        if (end) return out;
        if (direction != 0 && newDirection != direction) {
            if (rules.reversalEnds) return out;
            if (rules.widenOnReversal) h += 500;
        }
        direction = newDirection;
        int32_t next = SnapToThousand(v);
        if (next == q) next += 1000 * direction;
        if (rules.colourBounds) {
            int32_t top = std::min(list.beta, driver::ColourUpper(engine, own.colour));
            int32_t bottom = std::max(list.alpha, driver::ColourLower(engine, own.colour));
            top = std::min(top, kScoreWin);
            bottom = std::max(bottom, -kScoreWin);
            if (bottom <= top) next = std::clamp(next, bottom, top);
        }
        q = next;
        low = q - h;
        high = q + h;
    }
    return out;
}

const char16_t* SignText(int v, const char16_t* win, const char16_t* draw, const char16_t* loss) {
    return v > 0 ? win : v < 0 ? loss : draw;
}

// The value of a move after a win/loss/draw answer v: a win keeps the larger win, a
// loss the larger loss, a draw is 0.
int32_t MergeWld(int32_t value, int v) {
    if (v >= 1) return std::max(value, v);
    if (v < 0) return std::min(value, v);
    return 0;
}

} // namespace

std::vector<int> ValuesSelectiveStages(int selectivity) {
    if (selectivity < 0) return {60, 70, 80};
    return {selectivity};
}

std::vector<int> ValuesFinalStages(int selectivity) {
    if (selectivity < 0) return {90, 95, 100};
    return {selectivity};
}

std::vector<int> MoveValueWldStages(int selectivity) {
    if (selectivity < 0) return {90, 95, 100};
    std::vector<int> out;
    for (int s = std::min(selectivity, 90); s < selectivity; s += 5) out.push_back(s);
    out.push_back(selectivity);
    return out;
}

std::vector<int> MoveValueExactStages(int selectivity, int empties) {
    const int target = selectivity < 0 ? 100 : selectivity;
    std::vector<int> out;
    int s = std::min(target, empties < 22 ? 90 : 80);
    while (s < target) {
        out.push_back(s);
        s += s < 90 ? 10 : 5;
    }
    out.push_back(target);
    return out;
}

// ---- Best move: win/loss/draw ----

void CReversiEngine::BestMoveWld(SearchSide own, SearchSide other, CandidateList& list) {
    const int e = BuildEmptyList(own, other);
    SetEndgameHashCounts(*this, e);
    if (list.alpha != kNoMoveValue) list.alpha = driver::RoundThousand(list.alpha);
    fullNearRoot = 1;
    settings[ES_SELECTIVITY] = 80;
    if (!OrderAt(*this, own, other, 10, list)) return;
    SetResult(list, 1, 10, 10);
    ReportCandidates(*this, list, 1);
    driver::Log(*this, u"- Selective Search -");
    rootDepth = e;
    const bool detailed = WldDetailed();

    for (int s : {60, 70, 80}) {
        settings[ES_SELECTIVITY] = s;
        int32_t best = kNoMoveValue;
        bool winOnly = list.alpha >= 0;
        const bool show = s == 80 || detailed;
        for (int i = 0; i < list.count; ++i) {
            const int square = list.squares[i];
            if (show) driver::Report(*this, 1, PROGRESS_MOVE_BEGIN, square, 0);
            const int v = winOnly ? driver::SolveMove(*this, own, other, square, e, 0, 500)
                                  : driver::SolveMove(*this, own, other, square, e, -500, 500);
            if (driver::Stopped(*this)) {
                driver::MarkLive(*this);
                return;
            }
            driver::StoreLine(*this, list, i, e);
            const char16_t* text;
            if (v > 0) {
                if (list.values[i] < 1) list.values[i] = v;
                text = u" %s == Win? ";
            } else if (v < 0) {
                if (list.values[i] >= 0) list.values[i] = v;
                text = u" %s == Loss?";
            } else {
                list.values[i] = 0;
                text = winOnly ? u" %s != Win?" : u" %s == Draw?";
            }
            if (s == 80) driver::LogMoveValue(*this, text, square, 0);
            uint8_t kind = PROGRESS_NOT_BETTER_ENDGAME;
            if (list.values[i] > best) {
                if (detailed) driver::PublishInterim(*this, list, i, 1, SEARCHKIND_WLD, e, 2, s);
                best = list.values[i];
                kind = PROGRESS_BEST_ENDGAME;
            }
            if (show) driver::Report(*this, 1, kind, square, list.values[i]);
            if (v > 0) {
                for (int j = i + 1; j < list.count; ++j) list.values[j] = kNoMoveValue;
                break;
            }
            if (v == 0) winOnly = true;
        }
        SortCandidatesByValue(list);
        SetResult(list, 1, e, e);
    }

    driver::Log(*this, u"- Wld Search -");
    rootDepth = e;
    bool winOnly = list.alpha >= 0;
    int x = list.count > 0 ? Sign(list.values[0]) : 0;
    int32_t best = kNoMoveValue;
    for (int i = 0; i < list.count; ++i) {
        const int square = list.squares[i];
        int v = 0;
        for (int s : {90, 95, 100}) {
            settings[ES_SELECTIVITY] = s;
            const int32_t stage = s == 100 || i != 0 ? 2 : 1;
            if ((s == 90 || i == 0) && (stage == 2 || detailed))
                driver::Report(*this, stage, PROGRESS_MOVE_BEGIN, square, 0);
            if (x > 0 || winOnly) {
                v = driver::SolveMove(*this, own, other, square, e, 0, 500);
                if (v == 0 && !winOnly && !driver::Stopped(*this))
                    v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            } else if (x < 0) {
                v = driver::SolveMove(*this, own, other, square, e, -500, 0);
                if (v == 0 && !driver::Stopped(*this)) v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            } else {
                v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            }
            if (driver::Stopped(*this)) {
                driver::MarkLive(*this);
                return;
            }
            driver::StoreLine(*this, list, i, e);
            list.values[i] = MergeWld(list.values[i], v);
            if ((i == 0 || s == 100) && (stage == 2 || detailed)) {
                driver::Report(*this, stage,
                               list.values[i] > best ? PROGRESS_BEST_ENDGAME : PROGRESS_NOT_BETTER_ENDGAME, square,
                               list.values[i]);
                // Only a move better than those before it is shown as the interim best:
                // the last result stands when the search is stopped.
                if (detailed && list.values[i] > best)
                    driver::PublishInterim(*this, list, i, 1, SEARCHKIND_WLD, e, 2, s);
            }
        }
        const char16_t* text;
        if (winOnly)
            text = v >= 1 ? u" %s == Win?? --> Yes " : u" %s == Win?? --> No  ";
        else if (x > 0)
            text = SignText(v, u" %s == Win?  --> Win ", u" %s == Win?  --> Draw", u" %s == Win?  --> Loss");
        else if (x < 0)
            text = SignText(v, u" %s == Loss? --> Win ", u" %s == Loss? --> Draw", u" %s == Loss? --> Loss");
        else
            text = SignText(v, u" %s == ????? --> Win ", u" %s == ????? --> Draw", u" %s == ????? --> Loss");
        driver::LogMoveValue(*this, text, square, 0);
        if (list.values[i] > 0) {
            for (int j = i + 1; j < list.count; ++j) list.values[j] = -1;
            break;
        }
        if (v < 0) x = -1;
        if (v == 0) winOnly = true;
        best = std::max(best, list.values[i]);
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 1, SEARCHKIND_WLD, e);
}

// ---- Move values: win/loss/draw ----

void CReversiEngine::MoveValuesWld(SearchSide own, SearchSide other, CandidateList& list) {
    fullNearRoot = 1;
    int e, requested;
    if (!BeginValuesSolve(*this, own, other, 10, list, &e, &requested)) return;
    driver::Log(*this, u"- Selective Search -");
    rootDepth = e;
    const bool detailed = WldDetailed();

    const std::vector<int> selective = ValuesSelectiveStages(requested);
    for (size_t k = 0; k < selective.size(); ++k) {
        settings[ES_SELECTIVITY] = selective[k];
        const bool show = k + 1 == selective.size() || detailed;
        for (int i = 0; i < list.count; ++i) {
            const int square = list.squares[i];
            if (show) driver::Report(*this, 1, PROGRESS_MOVE_BEGIN, square, 0);
            const int v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            if (driver::Stopped(*this)) {
                driver::MarkLive(*this);
                return;
            }
            driver::StoreLine(*this, list, i, e);
            list.values[i] = MergeWld(list.values[i], v);
            if (show) {
                driver::LogMoveValue(*this, SignText(v, u" %s ?= Win ", u" %s ?= Draw", u" %s ?= Loss"), square, 0);
                driver::Report(*this, 1, PROGRESS_WLD_ESTIMATE, square, list.values[i]);
            }
        }
        SortCandidatesByValue(list);
        SetResult(list, 2, e, e);
    }

    driver::Log(*this, u"- Wld Search -");
    const std::vector<int> final = ValuesFinalStages(requested);
    // The progress lines are those of the best-move search: the first move's at every
    // stage, the others' at the first and the last.
    int32_t best = kNoMoveValue;
    for (int i = 0; i < list.count; ++i) {
        const int square = list.squares[i];
        // Each final stage tests the move by the sign of its selective value.
        const int expected = Sign(list.values[i]);
        int v = 0;
        for (size_t k = 0; k < final.size(); ++k) {
            settings[ES_SELECTIVITY] = final[k];
            const bool last = k + 1 == final.size();
            const int32_t stage = last || i != 0 ? 2 : 1;
            if ((k == 0 || i == 0) && (stage == 2 || detailed))
                driver::Report(*this, stage, PROGRESS_MOVE_BEGIN, square, 0);
            if (expected > 0)
                v = driver::SolveMove(*this, own, other, square, e, 0, 500);
            else if (expected < 0)
                v = driver::SolveMove(*this, own, other, square, e, -500, 0);
            else
                v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            if (v == 0 && expected != 0 && !driver::Stopped(*this))
                v = driver::SolveMove(*this, own, other, square, e, -500, 500);
            if (driver::Stopped(*this)) {
                driver::MarkLive(*this);
                return;
            }
            driver::StoreLine(*this, list, i, e);
            list.values[i] = MergeWld(list.values[i], v);
            if ((i == 0 || last) && (stage == 2 || detailed))
                driver::Report(*this, stage,
                               list.values[i] > best ? PROGRESS_BEST_ENDGAME : PROGRESS_NOT_BETTER_ENDGAME, square,
                               list.values[i]);
        }
        driver::LogMoveValue(*this, SignText(v, u" %s == Win ", u" %s == Draw", u" %s == Loss"), square, 0);
        best = std::max(best, list.values[i]);
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 2, SEARCHKIND_WLD, e);
}

// ---- Move values: exact ----

void CReversiEngine::MoveValuesExact(SearchSide own, SearchSide other, CandidateList& list) {
    int e, requested;
    if (!BeginValuesSolve(*this, own, other, 8, list, &e, &requested)) return;
    driver::Log(*this, u"- Shallow Search -");
    driver::LogListLine(*this, list);
    driver::Log(*this, u"- Selective Search -");
    rootDepth = e;
    const bool detailed = WldDetailed();

    WalkRules rules;
    rules.snapBounds = true;
    rules.reversalEnds = true;
    const std::vector<int> selective = ValuesSelectiveStages(requested);
    for (size_t k = 0; k < selective.size(); ++k) {
        const int s = selective[k];
        settings[ES_SELECTIVITY] = s;
        int32_t best = kNoMoveValue;
        for (int i = 0; i < list.count; ++i) {
            int32_t q = SnapToThousand(list.values[i]);
            // A closed window: start one step inside it.
            if (list.alpha != kNoMoveValue && q <= list.alpha) q = SnapToThousand(list.alpha) + 1000;
            if (list.beta != kInRunning && q >= list.beta) q = SnapToThousand(list.beta) - 1000;
            const WalkResult walk = ExactWalk(*this, own, other, list, i, e, q, rules);
            if (walk.stopped) {
                driver::MarkLive(*this);
                return;
            }
            list.values[i] = walk.value;
            if (k + 1 == selective.size() || detailed)
                driver::Report(*this, 1, PROGRESS_EXACT_VALUE, list.squares[i], walk.value);
            if (walk.value > best) {
                if (detailed) driver::PublishInterim(*this, list, i, 2, e, e, 3, s);
                best = walk.value;
            }
        }
        SortCandidatesByValue(list);
        SetResult(list, 2, e, e);
        driver::LogListLine(*this, list);
    }

    driver::Log(*this, u"- Exact Search -");
    const std::vector<int> final = ValuesFinalStages(requested);
    for (int i = 0; i < list.count; ++i) {
        for (size_t k = 0; k < final.size(); ++k) {
            settings[ES_SELECTIVITY] = final[k];
            rules.log = k + 1 == final.size();
            const WalkResult walk = ExactWalk(*this, own, other, list, i, e, SnapToThousand(list.values[i]), rules);
            if (walk.stopped) {
                driver::MarkLive(*this);
                return;
            }
            list.values[i] = walk.value;
        }
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 2, SEARCHKIND_EXACT, e);
}

// ---- Best move: exact ----

namespace {

// Whether some move before i already has a value of at least v.
bool EarlierAtLeast(const CandidateList& list, int i, int32_t v) {
    for (int j = 0; j < i; ++j)
        if (list.values[j] != kInRunning && list.values[j] >= v) return true;
    return false;
}

void LogFirstIfChanged(CReversiEngine& engine, const CandidateList& list, int& lastSquare, int32_t& lastValue) {
    if (list.count == 0) return;
    if (list.squares[0] != lastSquare || list.values[0] != lastValue)
        driver::LogMoveValue(engine, u" %s ?= %s", list.squares[0], list.values[0]);
    lastSquare = list.squares[0];
    lastValue = list.values[0];
}

} // namespace

void CReversiEngine::BestMoveExact(SearchSide own, SearchSide other, CandidateList& list) {
    const int e = BuildEmptyList(own, other);
    SetEndgameHashCounts(*this, e);
    if (list.alpha != kNoMoveValue) list.alpha = driver::RoundThousand(list.alpha);
    const int orderingDepth = e < 32 ? 8 : 16;
    settings[ES_SELECTIVITY] = 70;
    if (!OrderAt(*this, own, other, orderingDepth, list)) return;
    SetResult(list, 1, 4, orderingDepth);
    ReportCandidates(*this, list, 1);
    driver::Log(*this, u"- Shallow Search -");
    driver::LogListLine(*this, list);
    rootDepth = e;
    const bool detailed = WldDetailed();
    int lastSquare = -1;
    int32_t lastValue = 0;

    // Good move search: selective passes that find the best move and a value near it.
    if (list.count > 0 && list.values[0] < kScoreWin) {
        driver::Log(*this, u"- Good Move Search -");
        int32_t w = SnapToThousand(list.values[0]);
        for (int i = 0; i < list.count; ++i) list.values[i] = w - list.values[i] < 4000 ? kInRunning : kNoMoveValue;
        for (int s : {60, 70}) {
            settings[ES_SELECTIVITY] = s;
            int32_t margin = s == 60 ? 2500 : 500;
            bool reachedTopInStage = false;
            for (int i = 0; i < list.count; ++i)
                if (list.values[i] != kNoMoveValue) list.values[i] = kInRunning;
            for (int pass = 0; pass < 128; ++pass) {
                const int32_t low = w - margin, high = w + 500;
                bool reachedTop = false;
                for (int i = 0; i < list.count; ++i) {
                    if (list.values[i] != kInRunning) continue;
                    const int square = list.squares[i];
                    const int v = driver::SolveMove(*this, own, other, square, e, low, high);
                    if (driver::Stopped(*this)) {
                        driver::MarkLive(*this);
                        return;
                    }
                    driver::StoreLine(*this, list, i, e);
                    if (v <= low) {
                        list.values[i] = low;
                    } else if (v < high) {
                        const bool first = !EarlierAtLeast(list, i, v);
                        list.values[i] = v;
                        if (first && (s == 70 || detailed)) {
                            driver::Report(*this, 1, PROGRESS_MOVE_BEGIN, square, 0);
                            driver::Report(*this, 1, PROGRESS_EXACT_MOVE_VALUE, square, SnapToThousand(v));
                            if (detailed) driver::PublishInterim(*this, list, i, 1, e, e, 3, s);
                        }
                    } else {
                        reachedTop = true;
                        break; // stays in the running
                    }
                }
                SortCandidatesByValue(list);
                if (reachedTop) {
                    reachedTopInStage = true;
                    w += 1000;
                    if (w > kScoreWin) break;
                    continue;
                }
                const int32_t top = list.values[0];
                if (top > low && top < high) break;
                // Everything searched sits at the lower end.
                if (!reachedTopInStage) {
                    int32_t next = SnapToThousand(w - margin);
                    if (next == w) next -= 1000;
                    w = next;
                } else {
                    margin += 1000;
                }
                if (w - margin < -kScoreWin - 500) break;
                for (int i = 0; i < list.count; ++i)
                    if (list.values[i] != kNoMoveValue) list.values[i] = kInRunning;
            }
            const int32_t finalLow = w - margin;
            for (int i = 0; i < list.count; ++i) {
                if (list.values[i] == kNoMoveValue) continue;
                if (list.values[i] == kInRunning)
                    list.values[i] = std::min(w, kScoreWin);
                else if (list.values[i] == finalLow)
                    list.values[i] = kNoMoveValue;
                else
                    list.values[i] = SnapToThousand(list.values[i]);
            }
            SortCandidatesByValue(list);
            SetResult(list, 1, e, e);
            if (detailed && list.count > 0) driver::ReportLine(*this, 1, list.lines[0], 3, e, s, list.values[0]);
            LogFirstIfChanged(*this, list, lastSquare, lastValue);
        }
        // A move that never got a value at stage 70 still counts: keep them all in the
        // later stages rather than lose the best move to a selective miss.
        int left = 0;
        for (int i = 0; i < list.count; ++i) left += list.values[i] != kNoMoveValue;
        if (left == 0) {
            for (int i = 0; i < list.count; ++i) list.values[i] = w;
            left = list.count;
        }
        if (left > 1) {
            settings[ES_SELECTIVITY] = 80;
            WalkRules rules;
            rules.widenOnReversal = true;
            rules.snapBounds = true;
            const WalkResult firstWalk =
                ExactWalk(*this, own, other, list, 0, e, SnapToThousand(list.values[0]), rules);
            if (firstWalk.stopped) {
                driver::MarkLive(*this);
                return;
            }
            list.values[0] = firstWalk.value;
            w = firstWalk.value;
            for (int i = 1; i < list.count; ++i) {
                if (list.values[i] == kNoMoveValue) continue;
                const int v = driver::SolveMove(*this, own, other, list.squares[i], e, w, w + 500);
                if (driver::Stopped(*this)) {
                    driver::MarkLive(*this);
                    return;
                }
                if (v >= w + 500) {
                    const WalkResult walk = ExactWalk(*this, own, other, list, i, e, w + 1000, rules);
                    if (walk.stopped) {
                        driver::MarkLive(*this);
                        return;
                    }
                    list.values[i] = walk.value;
                    w = std::max(w, walk.value);
                } else {
                    list.values[i] = -999999;
                }
            }
            SortCandidatesByValue(list);
            SetResult(list, 1, e, e);
            LogFirstIfChanged(*this, list, lastSquare, lastValue);
        }
        // Moves left out by the selective passes become candidates for confirmation
        // with a bound no better than the best.
        for (int i = 1; i < list.count; ++i)
            if (list.values[i] == kNoMoveValue || list.values[i] == -999999) list.values[i] = kNoMoveValue;
    }

    if (list.count == 0) {
        driver::MarkLive(*this);
        SetResult(list, 1, SEARCHKIND_EXACT, e);
        return;
    }

    // Good value search: the exact value of the first move.
    driver::Log(*this, u"- Good Value Search -");
    {
        const int square = list.squares[0];
        int32_t q = list.alpha != kNoMoveValue ? SnapToThousand(list.alpha) : SnapToThousand(list.values[0]);
        int32_t value = list.values[0];
        for (int s : {90, 95, 100}) {
            settings[ES_SELECTIVITY] = s;
            for (int step = 0; step < 256; ++step) {
                const int v = driver::SolveMove(*this, own, other, square, e, q - 500, q + 500);
                if (driver::Stopped(*this)) {
                    driver::MarkLive(*this);
                    return;
                }
                driver::StoreLine(*this, list, 0, e);
                value = v;
                if (v <= q - 500) {
                    if (s == 100) driver::LogMoveValue(*this, u" %s <= %s", square, v);
                    if (v <= -kScoreWin || (list.alpha != kNoMoveValue && v <= list.alpha)) break;
                    q -= 1000;
                } else if (v >= q + 500) {
                    if (s == 100) driver::LogMoveValue(*this, u" %s >= %s", square, v);
                    if (v >= kScoreWin) break;
                    q += 1000;
                } else {
                    value = SnapToThousand(v);
                    break;
                }
            }
            list.values[0] = value;
            SetResult(list, 1, e, e);
            q = SnapToThousand(value);
        }
        driver::LogMoveValue(*this, u" %s == %s", square, list.values[0]);
    }

    // Best move confirmation: every other move is proved not better, or becomes the
    // new best with its exact value.
    if (list.values[0] >= kScoreWin) {
        for (int i = 1; i < list.count; ++i) list.values[i] = kNoMoveValue;
    } else {
        // A single legal move has nothing to confirm; the log still shows the step,
        // as for any best value short of a win of every disc.
        driver::Log(*this, u"- Best Move Confirmation -");
        int32_t g = SnapToThousand(std::max(list.alpha, list.values[0]));
        WalkRules rules;
        rules.widenOnReversal = true;
        for (int i = 1; i < list.count; ++i) {
            const int square = list.squares[i];
            int v = 0;
            for (int s : {90, 100}) {
                settings[ES_SELECTIVITY] = s;
                goodMoveMode = 1;
                v = driver::SolveMove(*this, own, other, square, e, g, g + 500);
                goodMoveMode = 0;
                if (driver::Stopped(*this)) {
                    driver::MarkLive(*this);
                    return;
                }
            }
            if (v < g + 500) {
                list.values[i] = std::min(v, g);
                driver::LogMoveValue(*this, u" %s <= %s", square, g);
            } else {
                driver::LogMoveValue(*this, u" %s >= %s", square, g + 1000);
                WalkResult walk;
                for (int s : {90, 100}) {
                    settings[ES_SELECTIVITY] = s;
                    rules.log = s == 100;
                    goodMoveMode = 1;
                    walk = ExactWalk(*this, own, other, list, i, e, g + 1000, rules);
                    goodMoveMode = 0;
                    if (walk.stopped) {
                        driver::MarkLive(*this);
                        return;
                    }
                }
                list.values[i] = walk.value;
                // A walk that ended inside its window has logged the value itself.
                if (walk.status != WALK_EXACT) driver::LogMoveValue(*this, u" %s == %s", square, walk.value);
                if (walk.value >= kScoreWin) {
                    for (int j = i + 1; j < list.count; ++j) list.values[j] = kNoMoveValue;
                    break;
                }
                g = std::max(g, walk.value);
            }
            if (detailed) {
                CandidateList copy = list;
                SortCandidatesByValue(copy);
                SetResult(copy, 1, e, e);
            }
        }
    }
    SortCandidatesByValue(list);
    driver::MarkLive(*this);
    SetResult(list, 1, SEARCHKIND_EXACT, e);
}

// ---- One move ----

void CReversiEngine::MoveValueWld(SearchSide own, SearchSide other, CandidateList& list, int32_t estimate) {
    const int e = BuildEmptyList(own, other);
    fullNearRoot = 1;
    exactMode = 1;
    list.values[0] = estimate;
    for (int s : MoveValueWldStages(settings[ES_SELECTIVITY])) {
        settings[ES_SELECTIVITY] = s;
        rootDepth = e;
        const int v = driver::SolveMove(*this, own, other, list.squares[0], e, list.alpha, list.beta);
        if (driver::Stopped(*this) || driver::ListStopped(*this)) {
            if (driver::Stopped(*this)) driver::MarkLive(*this);
            valueResult.value = 0;
            splitDone = 1;
            return;
        }
        list.values[0] = v;
        driver::StoreLine(*this, list, 0, e);
    }
    driver::MarkLive(*this);
    SetResult(list, 2, SEARCHKIND_WLD, e);
}

void CReversiEngine::MoveValueExact(SearchSide own, SearchSide other, CandidateList& list, int32_t estimate) {
    const int e = BuildEmptyList(own, other);
    SetEndgameHashCounts(*this, e);
    exactMode = 1;
    rootDepth = e;
    list.values[0] = estimate;
    const bool openWindow = list.alpha == kNoMoveValue && list.beta == kInRunning;
    for (int s : MoveValueExactStages(settings[ES_SELECTIVITY], e)) {
        settings[ES_SELECTIVITY] = s;
        int32_t q = SnapToThousand(list.values[0]);
        WalkRules rules;
        rules.widenOnReversal = true;
        rules.colourBounds = true;
        rules.reportPartial = s == 100 && valueReportMode == 1;
        if (!openWindow) {
            rules.firstWindow = true;
            rules.firstLow = list.alpha;
            rules.firstHigh = list.beta;
            if (q <= list.alpha || q >= list.beta) q = list.alpha + 500;
        }
        const WalkResult walk = ExactWalk(*this, own, other, list, 0, e, q, rules);
        if (walk.stopped) {
            if (driver::Stopped(*this)) driver::MarkLive(*this);
            valueResult.value = walk.centre;
            splitDone = 1;
            return;
        }
        list.values[0] = walk.value;
    }
    driver::MarkLive(*this);
    SetResult(list, 2, SEARCHKIND_EXACT, e);
}
