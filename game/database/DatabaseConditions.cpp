// Search conditions, the selection list and the search by position.
#include "game/database/GameDatabase.h"

#include "game/database/RecordReplay.h"
#include "shared/datafile/DataFile.h"

#include <cstring>

namespace {

// Fifteen characters and the closing zero fill the 16-byte field at the head of a condition file.
// Loading compares only the 15 characters.
constexpr char kCondMagic[] = "ZK_Cond_____100";

// The order in which a game's orientation is tried against the target.
constexpr int kPositionSymmetries[4] = {recordreplay::kIdentity, recordreplay::kAntiTranspose, recordreplay::kTranspose,
                                        recordreplay::kHalfTurn};

// Compares handles, not name texts. An empty list answers false, so a name condition that is
// switched on with an empty filter holds for no game.
bool InList(const std::vector<PoolHandle>& list, PoolHandle h) {
    for (PoolHandle x : list)
        if (x == h) return true;
    return false;
}

} // namespace

// NegateAll and DatePeriod survive a reset. They are taken out first because assigning a fresh
// SearchConditions overwrites every field, and put back before the other defaults are set.
void CGameDatabase::ResetConditions() {
    SearchConditions& c = Conditions;
    const int32_t negate = c.NegateAll, period = c.DatePeriod;
    c = SearchConditions{};
    c.NegateAll = negate;
    c.DatePeriod = period;
    c.LookaheadDepth = 8;
    c.ExactEmpties = 18;
    c.MaxListed = 1000;
    c.DateFrom = 0;
    c.DateTo = 0x7FFF816F;
    c.ScoreMin = -64;
    c.ScoreMax = 64;
    c.BestValueMin = -64;
    c.BestValueMax = 64;
    c.AllowStandardStart = c.AllowSpecialStart = c.AllowGameOver = c.AllowUnfinished = 1;
    c.AllowCompleted = c.AllowNotCompleted = c.AllowReplaced = c.AllowNotReplaced = 1;
    for (int i = 0; i < 4; ++i) c.AllowOverallGrade[i] = c.AllowBlackGrade[i] = c.AllowWhiteGrade[i] = 1;
    // The filter counts are 0 by default: the lists they count are emptied with them.
    m_blackFilter.clear();
    m_whiteFilter.clear();
    m_remarkFilter.clear();
}

// The state left behind by a condition file that could not be read. It starts from the normal
// reset, which also empties the three filter lists, and then clears the two fields that a reset
// would have carried over.
void CGameDatabase::ApplyFailedConditions() {
    ResetConditions();
    Conditions.NegateAll = 0;
    Conditions.ExactEmpties = 20;
    Conditions.DateTo = 0x7FFFFFFF;
    Conditions.DatePeriod = 0;
    Conditions.AllowStandardStart = 0;
}

// Writes the 16-byte mark, the whole SearchConditions structure, then the black, white and remark
// filter lists as 4-byte numbers. The list lengths travel inside the structure, so the order of
// the three lists here must match the order in LoadConditions.
int32_t CGameDatabase::SaveConditions(const char16_t* path) const {
    CDataFile file;
    if (!file.OpenWrite(path, kDataFileBlockSize)) return 0;
    char magic[16] = {};
    std::memcpy(magic, kCondMagic, sizeof(kCondMagic));
    // The counts are set in a copy: the live Conditions do not follow the filter lists, and this
    // method is const.
    SearchConditions c = Conditions;
    c.BlackPlayerFilterCount = static_cast<int32_t>(m_blackFilter.size());
    c.WhitePlayerFilterCount = static_cast<int32_t>(m_whiteFilter.size());
    c.RemarkFilterCount = static_cast<int32_t>(m_remarkFilter.size());
    bool ok = file.Write(magic, 16) == 16 && file.Write(&c, sizeof c) == static_cast<int32_t>(sizeof c);
    for (const auto* list : {&m_blackFilter, &m_whiteFilter, &m_remarkFilter}) {
        for (PoolHandle h : *list) {
            // A pool handle means nothing outside this run, so the name's position in its table is
            // stored. The file therefore selects the same names only while the tables keep the
            // same order.
            const int32_t position = Name(h)->Index;
            ok = ok && file.Write(&position, 4) == 4;
        }
    }
    if (!ok) return 0; // abandoned: the old file stays
    return file.Close() ? 1 : 0;
}

// Everything is read into locals and taken over only when the whole file has passed. A failure
// does not keep the previous conditions: ApplyFailedConditions replaces them and the filters are
// emptied.
int32_t CGameDatabase::LoadConditions(const char16_t* path) {
    CDataFile file;
    char magic[16];
    SearchConditions c;
    // The chain stops at the first failure, so c holds usable values only when ok is true.
    bool ok = file.OpenRead(path) && file.Read(magic, 16) == 16 && std::memcmp(magic, kCondMagic, 15) == 0 &&
              file.Read(&c, sizeof c) == static_cast<int32_t>(sizeof c);
    std::vector<PoolHandle> lists[3];
    if (ok) {
        const int32_t counts[3] = {c.BlackPlayerFilterCount, c.WhitePlayerFilterCount, c.RemarkFilterCount};
        for (int l = 0; ok && l < 3; ++l) {
            // Black and white filters both refer to the one player table; only the third list
            // refers to remarks.
            const auto& table = l < 2 ? m_playerIndex : m_remarkIndex;
            // A list may be no longer than its table: with 3 remarks a count of 4 is refused. This
            // also bounds the loop below before any entry is read.
            if (counts[l] < 0 || counts[l] > static_cast<int32_t>(table.size())) {
                ok = false;
                break;
            }
            for (int32_t i = 0; i < counts[l]; ++i) {
                int32_t position = -1;
                if (file.Read(&position, 4) != 4 || position < 0 || position >= static_cast<int32_t>(table.size())) {
                    ok = false;
                    // Leaves only the inner loop; the outer one ends because its condition tests
                    // ok.
                    break;
                }
                lists[l].push_back(table[position]);
            }
        }
    }
    if (!ok) {
        ApplyFailedConditions();
        return 0;
    }
    Conditions = c;
    m_blackFilter = std::move(lists[0]);
    m_whiteFilter = std::move(lists[1]);
    m_remarkFilter = std::move(lists[2]);
    return 1;
}

// Goes through the conditions that are switched on until one settles the answer: the first that
// holds under OR, the first that fails under AND. A missing game returns 0 before NegateAll is
// looked at, so negation cannot turn it into a match.
int32_t CGameDatabase::MatchConditions(int32_t n) const {
    const GameEntry* e = Game(n);
    if (!e) return 0;
    const SearchConditions& c = Conditions;
    const bool useAnd = c.CombineAnd != 0;
    int32_t answer = 1;
    bool anyOn = false;
    const int32_t on[8] = {c.UseDate,  c.UseBlackPlayer, c.UseWhitePlayer, c.UseGameState,
                           c.UseScore, c.UseBestValue,   c.UseGrade,       c.UseRemark};
    bool decided = false;
    for (int i = 0; i < 8 && !decided; ++i) {
        if (!on[i]) continue;
        anyOn = true;
        bool holds = false;
        switch (i) {
        case 0: holds = c.DateFrom <= e->Date && e->Date <= c.DateTo; break;
        case 1: holds = InList(m_blackFilter, e->BlackPlayer); break;
        case 2: holds = InList(m_whiteFilter, e->WhitePlayer); break;
        case 3:
            // The game's own state picks one switch from each of the four pairs, and all four
            // picked must be on. A finished game from a special start needs both AllowGameOver and
            // AllowSpecialStart, whatever AllowUnfinished says.
            holds = ((e->Flags & GAMEFLAG_GAME_OVER) ? c.AllowGameOver : c.AllowUnfinished) &&
                    ((e->Flags & GAMEFLAG_NONSTANDARD_START) ? c.AllowSpecialStart : c.AllowStandardStart) &&
                    ((e->GradeInfo & CALCFLAG_COMPLETED) ? c.AllowCompleted : c.AllowNotCompleted) &&
                    (e->ExactEndEmpties ? c.AllowReplaced : c.AllowNotReplaced);
            break;
        // An unfinished game fails here even when its stored Result lies in the range.
        case 4: holds = (e->Flags & GAMEFLAG_GAME_OVER) && c.ScoreMin <= e->Result && e->Result <= c.ScoreMax; break;
        case 5:
            // BestValueEmpties of 0 marks a game without a best value, so the BestValue field is
            // not considered then.
            holds = e->BestValueEmpties != 0 && c.BestValueMin <= e->BestValue && e->BestValue <= c.BestValueMax;
            break;
        case 6:
            // Grades packs three 2-bit grades: overall in bits 4-5, black in bits 2-3, white in
            // bits 0-1. A value of 0x1B gives overall 1, black 2 and white 3. Ungraded games fail.
            holds = (e->GradeInfo & CALCFLAG_GRADED) && c.AllowOverallGrade[(e->Grades >> 4) & 3] &&
                    c.AllowBlackGrade[(e->Grades >> 2) & 3] && c.AllowWhiteGrade[e->Grades & 3];
            break;
        case 7: holds = InList(m_remarkFilter, e->Remark); break;
        }
        if (!useAnd && holds) {
            answer = 1;
            decided = true;
        } else if (useAnd && !holds) {
            answer = 0;
            decided = true;
        }
    }
    // Undecided means that under AND every condition held and under OR none did. With no condition
    // switched on the answer stays 1, which NegateAll then turns into 0.
    if (anyOn && !decided) answer = useAnd ? 1 : 0;
    if (c.NegateAll) answer = !answer;
    return answer;
}

// Rebuilds the final position of a record. A square's byte is either a start disc (0 or 64 white,
// 128 or 192 black) or a move number in the low 7 bits with 0x80 for black.
bool CGameDatabase::PrepareTarget(const GameRecord& record, PositionTarget& out) {
    BoardCells start{};
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = record[s];
        start[s] = (v == 0 || v == 64) ? COLOR_WHITE : (v == 128 || v == 192) ? COLOR_BLACK : 0;
    }
    uint8_t moves[64];
    std::memset(moves, kMoveListEnd, sizeof moves);
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = record[s];
        const int n = v & 0x7F;
        // Turns the record from square order into move order. Byte 0x85 on square 19 is black's
        // move 5, so moves[4] becomes 19 | 0x80 = 147.
        if (v != kRecordNeverPlayed && n >= 1 && n <= kMaxMoves) moves[n - 1] = static_cast<uint8_t>(s | (v & 0x80));
    }
    BoardCells cells;
    recordreplay::PlaceMoves(&start, moves, 64, cells);
    PrepareTargetFromCells(cells, out);
    return true;
}

// Also picks the squares that FindGamesByPosition tests before it replays a game. The smaller
// group is taken: the occupied squares when more than 32 are empty, otherwise the empty ones. With
// 50 empties that is 14 probes, with 20 it is 20, and there are never more than 32.
void CGameDatabase::PrepareTargetFromCells(const BoardCells& cells, PositionTarget& out) {
    out.cells = cells;
    out.empties = 0;
    for (int s = 0; s < 64; ++s) out.empties += cells[s] == 0;
    out.probeCount = 0;
    for (int s = 0; s < 64; ++s) {
        const bool occupied = cells[s] != 0;
        if (out.empties > 32 ? occupied : !occupied) out.probes[out.probeCount++] = static_cast<uint8_t>(s);
    }
}

// Tells whether game n passes through the target in one of four orientations. It first derives the
// one move number at which the game could have that many empties, rules out orientations by the
// probes, and replays only if some remain. The outputs may be null; moveNumberOut can be written
// even when the answer is 0.
int32_t CGameDatabase::FindGamesByPosition(int32_t n, const BoardCells& target, int32_t empties, const uint8_t* probes,
                                           int32_t probeCount, GameRecord* recordOut, int32_t* moveNumberOut) const {
    const GameEntry* e = Game(n);
    if (!e) return 0;
    const GameRecord& R = e->Record;
    int32_t startDiscs = 0;
    for (int s = 0; s < 64; ++s) startDiscs += (R[s] & 0x3F) == 0;
    // Each numbered move fills one square. From 4 start discs, 20 empties are reached after 64 - 4
    // - 20 = 40 moves. A negative result means the target has fewer discs than the game began
    // with.
    const int32_t u = 64 - startDiscs - empties;
    if (u < 0) return 0;
    if (moveNumberOut) *moveNumberOut = u;
    bool possible[4] = {true, true, true, true};
    if (empties != 0 && probeCount > 0) {
        bool any = false;
        for (int t = 0; t < 4; ++t) {
            const int sym = kPositionSymmetries[t];
            for (int32_t i = 0; i < probeCount && possible[t]; ++i) {
                const int number = R[recordreplay::MapSquare(sym, probes[i] & 63)] & 0x3F;
                // A probed square must already be filled after move u when the probes are occupied
                // squares, and still be open when they are empty ones. With u = 40, a disc placed
                // at move 17 on a square that should be empty rules the orientation out. Start
                // discs count as number 0.
                possible[t] = empties > 32 ? number <= u : number > u;
            }
            any = any || possible[t];
        }
        if (!any) return 0;
    }
    BoardCells start{};
    const bool special = (e->Flags & GAMEFLAG_NONSTANDARD_START) != 0;
    if (special) {
        for (int s = 0; s < 64; ++s) {
            const uint8_t v = R[s];
            start[s] = (v == 0 || v == 64) ? COLOR_WHITE : (v == 128 || v == 192) ? COLOR_BLACK : 0;
        }
    }
    uint8_t moves[64];
    std::memset(moves, kMoveListEnd, sizeof moves);
    for (int s = 0; s < 64; ++s) {
        const int number = R[s] & 0x7F;
        // Moves after u stay at the end mark, so the replay stops at the position to compare. A
        // game shorter than u moves ends with fewer discs and fails the comparison.
        if (R[s] != kRecordNeverPlayed && number >= 1 && number <= u && number <= kMaxMoves)
            moves[number - 1] = static_cast<uint8_t>(s | (R[s] & 0x80));
    }
    BoardCells position;
    recordreplay::PlaceMoves(special ? &start : nullptr, moves, 64, position);
    // The probes only show which squares are filled, so the colours are compared here. Identity
    // comes first, and the first orientation that fits decides how recordOut is turned: it uses
    // the same mapping and so lines up with the target.
    for (int t = 0; t < 4; ++t) {
        if (!possible[t]) continue;
        const int sym = kPositionSymmetries[t];
        bool equal = true;
        for (int k = 0; k < 64 && equal; ++k) equal = position[recordreplay::MapSquare(sym, k)] == target[k];
        if (!equal) continue;
        if (recordOut)
            for (int k = 0; k < 64; ++k) (*recordOut)[k] = R[recordreplay::MapSquare(sym, k)];
        return 1;
    }
    return 0;
}

// Looks at every game, whatever the search conditions say. visit gets the game number, the record
// turned to the target and the move number reached. The read lock is held during the visits too,
// so visit must not change the database.
int32_t
CGameDatabase::CountGamesThroughPosition(const BoardCells& target,
                                         const std::function<void(int32_t, const GameRecord&, int32_t)>& visit) const {
    auto lock = LockForReading();
    PositionTarget t;
    PrepareTargetFromCells(target, t);
    int32_t found = 0;
    for (int32_t n = 0; n < GameCount(); ++n) {
        GameRecord out;
        int32_t moveNumber = 0;
        if (FindGamesByPosition(n, t.cells, t.empties, t.probes, t.probeCount, &out, &moveNumber)) {
            ++found;
            if (visit) visit(n, out, moveNumber);
        }
    }
    return found;
}

// The position is a separate requirement on top of the conditions: neither the AND/OR choice nor
// NegateAll affects it. A null target leaves it out.
bool CGameDatabase::MatchesForExport(int32_t n, const PositionTarget* target) const {
    if (target &&
        !FindGamesByPosition(n, target->cells, target->empties, target->probes, target->probeCount, nullptr, nullptr))
        return false;
    return MatchConditions(n) != 0;
}

std::vector<int32_t> CGameDatabase::MatchingGames() const {
    std::vector<int32_t> games;
    PositionTarget target;
    // The target is worked out once for all games. UsePosition without a PositionRecord is
    // ignored.
    const bool usePosition = Conditions.UsePosition && PositionRecord && PrepareTarget(*PositionRecord, target);
    const int32_t count = GameCount();
    for (int32_t i = 0; i < count; ++i) {
        // Without RegistrationOrder the latest games come first: three games are tried as 2, 1, 0.
        const int32_t n = Conditions.RegistrationOrder ? i : count - 1 - i;
        if (MatchesForExport(n, usePosition ? &target : nullptr)) games.push_back(n);
    }
    return games;
}

void CGameDatabase::RebuildSelection() { m_selection = MatchingGames(); }

// One byte per game. Selection entries outside the current range are ignored and repeated ones
// collapse, so the mask loses the order of the selection.
bool CGameDatabase::SelectedMask(std::vector<uint8_t>& mask) const {
    mask.assign(static_cast<size_t>(GameCount()), 0);
    for (int32_t n : m_selection)
        if (n >= 0 && n < GameCount()) mask[n] = 1;
    return true;
}

// The selection and the filter lists follow the reduced tables, although the
// reduce-save-reload round they were meant for would leave them untouched: a
// name dropped here is freed, and a filter list still holding it would match,
// or save the position of, whatever name takes its block next; and the game
// numbers the selection held no longer name the same games. The selection
// becomes every game kept, which are the games that passed.
void CGameDatabase::KeepSelectedGames() {
    PositionTarget target;
    const bool usePosition = Conditions.UsePosition && PositionRecord && PrepareTarget(*PositionRecord, target);
    // Counted under the old table positions, so both arrays take their size before any name is
    // dropped or renumbered.
    std::vector<int32_t> playerRefs(m_playerIndex.size(), 0), remarkRefs(m_remarkIndex.size(), 0);
    std::vector<PoolHandle> kept;
    // All games are judged before a name is touched, because MatchConditions reads the filter
    // lists that the second loop trims.
    for (int32_t n = 0; n < GameCount(); ++n) {
        const GameEntry* e = Game(n);
        if (MatchesForExport(n, usePosition ? &target : nullptr)) {
            kept.push_back(m_gameIndex[n]);
            ++playerRefs[Name(e->BlackPlayer)->Index];
            ++playerRefs[Name(e->WhitePlayer)->Index];
            ++remarkRefs[Name(e->Remark)->Index];
        } else {
            m_gamePool.FreeHandle(m_gameIndex[n]);
        }
    }
    m_gameIndex = std::move(kept);
    for (int kind = 0; kind < 2; ++kind) {
        NameTable t = Table(kind);
        const auto& refs = kind == 0 ? playerRefs : remarkRefs;
        std::vector<PoolHandle> names;
        for (size_t i = 0; i < t.index->size(); ++i) {
            const PoolHandle h = (*t.index)[i];
            NameEntry* e = Name(h);
            // Kept names close ranks in their old order: with counts 2, 0, 1 the first name stays
            // at 0, the second is dropped and the third moves to 1. RefCount becomes the number of
            // uses among the kept games.
            if (refs[i]) {
                e->Index = static_cast<int32_t>(names.size());
                e->RefCount = refs[i];
                names.push_back(h);
            } else {
                // The lookup and the filters let go of the name while its entry still exists;
                // freeing the handle comes last.
                ForgetName(t, *e, h);
                RemoveFromFilters(kind, h);
                m_namePool.FreeHandle(h);
            }
        }
        *t.index = std::move(names);
    }
    m_selection.clear();
    for (int32_t n = 0; n < GameCount(); ++n) m_selection.push_back(n);
}
