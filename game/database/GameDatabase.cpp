/*
 * Stores games and their names as fixed-size blocks in two pools, with vectors of handles giving
 * each game its number and each name its table position. Adding a game builds its record first,
 * then takes a block, then attaches shared, reference-counted names, and puts the handle into the
 * game index last, so a failure leaves the game list as it was. Deletion runs the other way: names
 * are released, blocks freed, index slots zeroed, and the gaps closed at the end. The static
 * functions convert between move lists and the 64-byte record, which keeps one byte per square.
 */
#include "game/database/GameDatabase.h"

#include "game/database/RecordReplay.h"
#include "shared/datafile/DataFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// Room for one entry more than count. Arrays grow by at least half and in whole
// steps of 65536 entries, so that adding entries one by one stays linear.
template <typename T>
void GrowFor(std::vector<T>& v, int32_t count) {
    const size_t need = static_cast<size_t>(count) + 1;
    if (need <= v.capacity()) return;
    // With 65536 entries in a full array of that capacity, need is 65537, half more is 98304, and
    // rounding up to whole chunks reserves 131072.
    size_t want = std::max(need, v.capacity() + v.capacity() / 2);
    want = (want + kGameChunk - 1) / kGameChunk * kGameChunk;
    v.reserve(want);
}

} // namespace

// The gap between the two ranges holds the single-byte half-width katakana, which must not be
// taken for the start of a pair.
bool IsAnsiLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string CutAnsi(const char* text, size_t maxBytes) {
    std::string out;
    if (!text) return out;
    size_t i = 0;
    while (i < maxBytes && text[i]) {
        const uint8_t b = static_cast<uint8_t>(text[i]);
        if (IsAnsiLeadByte(b)) {
            // A pair that would cross the limit, or whose second byte is the terminator, is
            // dropped whole. With maxBytes 31 and a pair starting at offset 30, the result is 30
            // bytes long.
            if (i + 2 > maxBytes || !text[i + 1]) break;
            i += 2;
        } else {
            ++i;
        }
    }
    out.assign(text, i);
    return out;
}

// A field filled to its last byte has no terminator, so the count stops at the field size.
size_t NameLength(const char* text, size_t field) { return strnlen(text, field); }

CGameDatabase::CGameDatabase() {
    m_gamePool.Init(sizeof(GameEntry), kGameChunk, kMaxGameChunks);
    m_namePool.Init(sizeof(NameEntry), kGameChunk, kMaxNameChunks);
    ResetConditions();
    Conditions.NegateAll = 0;
    Conditions.DatePeriod = 0;
    InfoTime = static_cast<int32_t>(std::time(nullptr));
}

CGameDatabase::~CGameDatabase() { CloseReading(); }

// Kind 0 means players and every other value means remarks. The pointers lead to the members
// themselves, so changes made through the returned pair are changes to the database.
CGameDatabase::NameTable CGameDatabase::Table(int32_t kind) {
    return kind == 0 ? NameTable{&m_playerIndex, &m_playerLookup} : NameTable{&m_remarkIndex, &m_remarkLookup};
}

std::vector<PoolHandle>& CGameDatabase::Filter(int32_t which) {
    return which == 0 ? m_blackFilter : which == 1 ? m_whiteFilter : m_remarkFilter;
}

GameEntry* CGameDatabase::Game(int32_t n) const {
    if (n < 0 || n >= GameCount()) return nullptr;
    return GameByHandle(m_gameIndex[n]);
}

std::string CGameDatabase::NameText(PoolHandle h) const {
    const NameEntry* e = Name(h);
    if (!e) return {};
    return std::string(e->Text, NameLength(e->Text, kNameTextSize));
}

// Makes room for one entry beyond each given count and turns allocation failures into 0. Callers
// run it before taking a block, so the later push_back of the game handle needs no allocation that
// could throw and strand the block.
int32_t CGameDatabase::EnsureCapacity(int32_t games, int32_t players, int32_t remarks) {
    if (games < 0 || players < 0 || remarks < 0 || games >= kMaxSelectableGames) return 0;
    try {
        GrowFor(m_gameIndex, games);
        GrowFor(m_playerIndex, players);
        GrowFor(m_remarkIndex, remarks);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return 1;
}

// The indexes, lookups and filters all hold handles into the two pools, so they must be emptied
// together with them. The three filter counts in Conditions mirror the list sizes and go to zero
// as well.
void CGameDatabase::ResetAll() {
    m_gamePool.FreeAll();
    m_namePool.FreeAll();
    m_gameIndex.clear();
    m_gameIndex.shrink_to_fit();
    m_playerIndex.clear();
    m_playerIndex.shrink_to_fit();
    m_remarkIndex.clear();
    m_remarkIndex.shrink_to_fit();
    m_playerLookup.clear();
    m_remarkLookup.clear();
    m_blackFilter.clear();
    m_whiteFilter.clear();
    m_remarkFilter.clear();
    m_selection.clear();
    m_selection.shrink_to_fit();
    Conditions.BlackPlayerFilterCount = 0;
    Conditions.WhitePlayerFilterCount = 0;
    Conditions.RemarkFilterCount = 0;
}

int32_t CGameDatabase::AddGame(int32_t date, const char* black, const char* white, const BoardCells* start,
                               uint8_t firstMover, const MoveList& moves, int32_t blackDiscs, int32_t whiteDiscs,
                               uint8_t moveCount, const char* remark) {
    GameRecord record;
    // Done before anything is allocated, so a refused move list needs no cleanup.
    if (!MakeGameRecord(start, firstMover, moves, record)) return 0;
    if (!EnsureCapacity(GameCount(), PlayerCount(), RemarkCount())) return 0;
    const PoolHandle h = m_gamePool.AllocHandle();
    if (!h) return 0;
    GameEntry* e = GameByHandle(h);
    std::memset(e, 0, sizeof(GameEntry));
    e->Date = date;
    e->Record = record;
    // Negative counts mark an unfinished game; whatever this yields for them is replaced by 0
    // below.
    e->Result = static_cast<int8_t>(DiscDifference(blackDiscs, whiteDiscs));
    // The move count takes the low six bits and the flags sit above it, so a finished 60-move game
    // from the standard start gets 60 + 128 = 188.
    e->Flags = moveCount;
    if (blackDiscs >= 0 && whiteDiscs >= 0)
        e->Flags |= GAMEFLAG_GAME_OVER;
    else
        e->Result = 0;
    if (start && !IsStandardStart(start)) e->Flags |= GAMEFLAG_NONSTANDARD_START;
    // A failed AssignNames has already given back its name references, which leaves only the game
    // block to free.
    if (!AssignNames(*e, black, white, remark)) {
        m_gamePool.FreeHandle(h);
        return 0;
    }
    m_gameIndex.push_back(h);
    Modified = 1;
    return 1;
}

int32_t CGameDatabase::AppendEntry(const GameEntry& entry, const char* black, const char* white, const char* remark) {
    if (!EnsureCapacity(GameCount(), PlayerCount(), RemarkCount())) return 0;
    const PoolHandle h = m_gamePool.AllocHandle();
    if (!h) return 0;
    GameEntry* e = GameByHandle(h);
    *e = entry;
    // Overwrites the three handles copied from the source entry. The source keeps its own
    // references; the copy takes new ones.
    if (!AssignNames(*e, black, white, remark)) {
        m_gamePool.FreeHandle(h);
        return 0;
    }
    m_gameIndex.push_back(h);
    Modified = 1;
    return 1;
}

int32_t CGameDatabase::AddGameFromMoves(int32_t date, const char* black, const char* white, const BoardCells* start,
                                        uint8_t firstMover, const MoveList& moves, const char* remark) {
    int n = 0;
    while (n < 64 && moves[n] != kMoveListEnd) ++n;
    if (n == 64) n = 0; // a list without an end byte counts as no moves
    uint8_t squares[64];
    // Only the square is kept, because the replay works out the colours itself, passes included.
    for (int i = 0; i < n; ++i) squares[i] = moves[i] & 0x7F;
    recordreplay::Replay r;
    // Without start cells black is taken to move first, whatever firstMover says.
    if (!recordreplay::ReplayWithPasses(start, start ? firstMover : COLOR_BLACK, squares, n, r)) return 0;
    BoardCells cells{};
    if (start) cells = *start;
    // AddGame reads negative counts as a game that is not over: 30 and 20 discs are passed as -30
    // and -20, which leaves Result at 0 and the game-over flag clear.
    const int32_t b = r.over ? r.black : -r.black;
    const int32_t w = r.over ? r.white : -r.white;
    return AddGame(date, black, white, start ? &cells : nullptr, static_cast<uint8_t>(r.firstMover), r.moves, b, w,
                   static_cast<uint8_t>(r.count), remark);
}

void CGameDatabase::DeleteGames(const int32_t* list, int32_t keepSelection) {
    if (!list) {
        ResetAll();
        Title.clear();
        Author.clear();
        EditAllowed = 1;
        HeaderPlayerCount = HeaderRemarkCount = HeaderGameCount = 0;
        InfoTime = static_cast<int32_t>(std::time(nullptr));
        return;
    }
    const int32_t count = GameCount();
    std::vector<uint8_t> deleted(static_cast<size_t>(count), 0);
    // Slots are only zeroed in this loop, so the remaining numbers in the list still point at the
    // right games. Numbers past the end and repeated ones are skipped; a repeat would release the
    // names twice.
    for (int32_t i = 0; i < count && list[i] >= 0; ++i) {
        const int32_t n = list[i];
        if (n >= count || deleted[n]) continue;
        GameEntry* e = Game(n);
        if (!e) continue;
        ReleaseName(0, e->BlackPlayer);
        ReleaseName(0, e->WhitePlayer);
        ReleaseName(1, e->Remark);
        m_gamePool.FreeHandle(m_gameIndex[n]);
        m_gameIndex[n] = 0;
        deleted[n] = 1;
    }
    if (keepSelection) {
        // lower[n] is how many deleted games come before game n. Deleting 1 and 3 of five games
        // gives 0, 0, 1, 1, 2, 2, so a selection of 0, 1, 4 becomes 0, -1, 2, and CompactIndexes
        // then drops the -1.
        std::vector<int32_t> lower(static_cast<size_t>(count) + 1, 0);
        for (int32_t n = 0; n < count; ++n) lower[n + 1] = lower[n] + deleted[n];
        for (auto& s : m_selection) {
            if (s < 0 || s >= count) continue;
            s = deleted[s] ? -1 : s - lower[s];
        }
    } else {
        m_selection.clear();
    }
    CompactIndexes();
}

// Adds an entry without looking for an equal text, and leaves its RefCount at 0 for the caller to
// raise. Returns 0 when no memory or block is left.
PoolHandle CGameDatabase::AddName(int32_t kind, const char* text) {
    NameTable t = Table(kind);
    const std::string key = CutAnsi(text, kNameTextSize - 1);
    try {
        // Needed even after EnsureCapacity, which makes room for one player while a game can bring
        // two new ones.
        GrowFor(*t.index, static_cast<int32_t>(t.index->size()));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const PoolHandle h = m_namePool.AllocHandle();
    if (!h) return 0;
    NameEntry* e = Name(h);
    // The key is at most 31 bytes, so clearing the block first supplies both the terminator and
    // the zero padding.
    std::memset(e, 0, sizeof(NameEntry));
    std::memcpy(e->Text, key.data(), key.size());
    e->Index = static_cast<int32_t>(t.index->size());
    t.index->push_back(h);
    (*t.lookup)[key].push_back(h);
    return h;
}

PoolHandle CGameDatabase::FindName(int32_t kind, const char* text) const {
    const auto& lookup = kind == 0 ? m_playerLookup : m_remarkLookup;
    // The text is cut exactly as AddName cuts it, so an overlong name finds its stored form. Null
    // text is looked up as the empty name.
    const auto it = lookup.find(CutAnsi(text, kNameTextSize - 1));
    if (it == lookup.end()) return 0;
    PoolHandle first = 0;
    int32_t position = 0;
    for (PoolHandle h : it->second) {
        const NameEntry* e = Name(h);
        // The list does not follow table order, since ReleaseName moves entries to lower
        // positions, so the lowest Index has to be searched for.
        if (e && (!first || e->Index < position)) {
            first = h;
            position = e->Index;
        }
    }
    return first;
}

// Takes the key from the entry's own text, so it must run before the block is freed.
void CGameDatabase::ForgetName(NameTable t, const NameEntry& e, PoolHandle h) {
    const auto it = t.lookup->find(std::string(e.Text, NameLength(e.Text, kNameTextSize)));
    if (it == t.lookup->end()) return;
    std::erase(it->second, h);
    if (it->second.empty()) t.lookup->erase(it);
}

// Each successful call takes one reference, which a later ReleaseName must give back. A player on
// both sides of a game is therefore counted twice.
PoolHandle CGameDatabase::FindOrAddName(int32_t kind, const char* text) {
    PoolHandle h = FindName(kind, text);
    if (!h) h = AddName(kind, text);
    if (NameEntry* e = Name(h)) ++e->RefCount;
    return h;
}

void CGameDatabase::ReleaseName(int32_t kind, PoolHandle handle) {
    NameEntry* e = Name(handle);
    if (!e) return;
    if (--e->RefCount > 0) return;
    NameTable t = Table(kind);
    // Copied now because the entry cannot be read once its block is freed.
    const int32_t i = e->Index;
    ForgetName(t, *e, handle);
    m_namePool.FreeHandle(handle);
    auto& index = *t.index;
    if (i >= 0 && i < static_cast<int32_t>(index.size()) && index[i] == handle) {
        const int32_t last = static_cast<int32_t>(index.size()) - 1;
        // The last entry fills the gap, which avoids shifting the table but changes its order.
        // Removing position 1 of five moves the entry at 4 to 1, and its Index must follow.
        if (i != last) {
            index[i] = index[last];
            if (NameEntry* moved = Name(index[i])) moved->Index = i;
        }
        index.pop_back();
    }
    // A handle left in a filter would refer to a freed block.
    RemoveFromFilters(kind, handle);
}

bool CGameDatabase::AssignNames(GameEntry& e, const char* black, const char* white, const char* remark) {
    e.BlackPlayer = FindOrAddName(0, black);
    e.WhitePlayer = FindOrAddName(0, white);
    e.Remark = FindOrAddName(1, remark);
    // The references are all or nothing: if one name fails, those obtained are released, and
    // ReleaseName ignores a handle that has no entry.
    if (e.BlackPlayer && e.WhitePlayer && e.Remark) return true;
    ReleaseName(0, e.BlackPlayer);
    ReleaseName(0, e.WhitePlayer);
    ReleaseName(1, e.Remark);
    return false;
}

void CGameDatabase::RemoveFromFilters(int32_t kind, PoolHandle handle) {
    auto dropFirst = [handle](std::vector<PoolHandle>& list, int32_t& count) {
        const auto it = std::find(list.begin(), list.end(), handle);
        if (it != list.end()) {
            list.erase(it);
            count = static_cast<int32_t>(list.size());
        }
    };
    // A player can stand in both the black and the white filter, so both are searched.
    if (kind == 0) {
        dropFirst(m_blackFilter, Conditions.BlackPlayerFilterCount);
        dropFirst(m_whiteFilter, Conditions.WhitePlayerFilterCount);
    } else {
        dropFirst(m_remarkFilter, Conditions.RemarkFilterCount);
    }
}

void CGameDatabase::CompactIndexes() {
    // Handle 0 marks a deleted game. The others keep their order, which the renumbering in
    // DeleteGames relies on.
    m_gameIndex.erase(std::remove(m_gameIndex.begin(), m_gameIndex.end(), 0u), m_gameIndex.end());
    m_selection.erase(std::remove_if(m_selection.begin(), m_selection.end(), [](int32_t s) { return s < 0; }),
                      m_selection.end());
}

// Recovers colours, disc counts and first mover by replaying the squares alone. The outputs are
// written only on success.
int32_t CGameDatabase::NormalizeMoveList(const BoardCells* start, const MoveList& source, MoveList& dest,
                                         uint8_t* firstMover, uint8_t* blackDiscs, uint8_t* whiteDiscs,
                                         uint8_t* moveCount) {
    uint8_t squares[64];
    // The end byte is copied as it is, since masking 255 would turn it into 127 and hide the end.
    for (int i = 0; i < 64; ++i)
        squares[i] = source[i] == kMoveListEnd ? kMoveListEnd : static_cast<uint8_t>(source[i] & 0x7F);
    recordreplay::Replay r;
    bool ok = false;
    // Black first unless black cannot move at the start; with start cells white
    // first is tried when black first fails.
    if (recordreplay::LegalFor(recordreplay::StartDiscs(start), COLOR_BLACK))
        ok = recordreplay::ReplayWithPasses(start, COLOR_BLACK, squares, 64, r, false);
    if (!ok && start) ok = recordreplay::ReplayWithPasses(start, COLOR_WHITE, squares, 64, r, false);
    if (!ok) return 0;
    dest = r.moves;
    if (blackDiscs) *blackDiscs = static_cast<uint8_t>(r.black);
    if (whiteDiscs) *whiteDiscs = static_cast<uint8_t>(r.white);
    // Same layout as GameEntry::Flags: 33 moves give 33 while the game is open and 161 when it is
    // over.
    if (moveCount) *moveCount = static_cast<uint8_t>(r.count + (r.over ? 128 : 0));
    // Bit 7 of the first move means black; an empty list counts as black first.
    if (firstMover) *firstMover = (r.count == 0 || (dest[0] & 0x80)) ? COLOR_BLACK : COLOR_WHITE;
    return 1;
}

int32_t CGameDatabase::MakeGameRecord(const BoardCells* start, uint8_t firstMover, const MoveList& moves,
                                      GameRecord& out) {
    std::memset(out.square, kRecordNeverPlayed, sizeof(out.square));
    if (start) {
        for (int s = 0; s < 64; ++s) {
            if ((*start)[s] == COLOR_BLACK)
                out[s] = kRecordInitialBlack;
            else if ((*start)[s] == COLOR_WHITE)
                out[s] = kRecordInitialWhite;
            // The record has no separate place for the first mover, so it is marked on each
            // initial disc, where GameRecordToCells reads it back.
            if (firstMover == COLOR_WHITE && out[s] != kRecordNeverPlayed) out[s] |= kRecordWhiteFirst;
        }
    } else {
        out[27] = kRecordInitialWhite;
        out[28] = kRecordInitialBlack;
        out[35] = kRecordInitialBlack;
        out[36] = kRecordInitialWhite;
    }
    // A square already holding a disc or an earlier move also refuses the list, as each byte has
    // room for one entry. By then the record may be partly filled.
    for (int i = 0; i < 64 && moves[i] != kMoveListEnd; ++i) {
        // A square byte with bit 6 set, or a 61st move, cannot be stored.
        if ((moves[i] & 0x40) || i >= kMaxMoves || out[moves[i] & 0x3F] != kRecordNeverPlayed) return 0;
        // Black's move 1 on square 19 is stored as 129 at index 19; a white move 2 is stored as
        // plain 2.
        out[moves[i] & 0x3F] = static_cast<uint8_t>((moves[i] & 0x80) | (i + 1));
    }
    return 1;
}

int32_t CGameDatabase::GameRecordToCells(const GameRecord& record, BoardCells* start, uint8_t* firstMover,
                                         MoveList& moves) {
    uint8_t mover = COLOR_BLACK;
    if (start) {
        for (int s = 0; s < 64; ++s) {
            const uint8_t v = record[s];
            (*start)[s] = 0;
            // Initial discs use four codes: 0 and 64 are white, 128 and 192 black, and 64 and 192
            // also say that white moves first.
            if (v == 0 || v == 64)
                (*start)[s] = COLOR_WHITE;
            else if (v == 128 || v == 192)
                (*start)[s] = COLOR_BLACK;
            if (v == 0 || v == 128)
                mover = COLOR_BLACK;
            else if (v == 64 || v == 192)
                mover = COLOR_WHITE;
        }
    } else {
        for (int s = 0; s < 64; ++s) {
            const uint8_t v = record[s];
            const bool startSquare = s == 27 || s == 28 || s == 35 || s == 36;
            // A caller that passes no start cells cannot receive a special start, so an initial
            // disc outside the four centre squares is refused before any output is written.
            if (!startSquare && v != kRecordNeverPlayed && IsRecordInitialDisc(v)) return 0;
        }
    }
    if (firstMover) *firstMover = mover;
    std::memset(moves.move, kMoveListEnd, sizeof(moves.move));
    for (int s = 0; s < 64; ++s) {
        const uint8_t v = record[s];
        const int n = v & 0x7F;
        // The range test keeps out the initial discs, whose low seven bits are 0 or 64. A byte of
        // 129 on square 19 becomes 147 in moves[0]. A missing move number leaves 255 in its slot,
        // which ends the list there.
        if (v != kRecordNeverPlayed && n >= 1 && n <= kMaxMoves) moves[n - 1] = static_cast<uint8_t>(s | (v & 0x80));
    }
    return 1;
}

int32_t CGameDatabase::IsStandardStart(const BoardCells* cells) {
    if (!cells) return 1;
    for (int s = 0; s < 64; ++s) {
        const uint8_t want = (s == 27 || s == 36) ? COLOR_WHITE : (s == 28 || s == 35) ? COLOR_BLACK : 0;
        if ((*cells)[s] != want) return 0;
    }
    return 1;
}

// Empty squares go to the winner: 40 to 20 gives 64 - 40 = 24, 20 to 40 gives -24, and 13 to 0
// gives 64. Equal counts give 0.
int32_t CGameDatabase::DiscDifference(int32_t black, int32_t white) {
    if (black > white) return 64 - 2 * white;
    if (black < white) return 2 * black - 64;
    return 0;
}

void CGameDatabase::ClearCalcInfo(GameEntry& e) {
    e.GradeInfo = e.GradeExactEmpties = e.ExactEndEmpties = e.Grades = e.BestValueEmpties = 0;
    e.BestValue = 0;
}

std::u16string CGameDatabase::GetFileNamePart(std::u16string_view path) {
    // Either slash separates. A path without one is returned whole, and one ending in a slash
    // gives an empty name.
    const size_t cut = path.find_last_of(u"\\/");
    return std::u16string(cut == std::u16string_view::npos ? path : path.substr(cut + 1));
}
