#include "game/database/OpeningTable.h"

#include "game/database/GameDatabase.h"
#include "game/database/RawFile.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/ReplaceFile.h"
#include "shared/engine/SearchLog.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

constexpr char kMovesMagic[] = "ZK_Moves____100";
constexpr char kTextHeader[] = "- ZK Moves 1.0 -";
constexpr size_t kTextLineLimit = 1024;

// Symmetries in the order they are tried.
constexpr int kOpeningSymmetries[4] = {recordreplay::kIdentity, recordreplay::kTranspose, recordreplay::kAntiTranspose,
                                       recordreplay::kHalfTurn};

uint64_t MapBits(int symmetry, uint64_t bits) {
    uint64_t out = 0;
    for (; bits; bits &= bits - 1) out |= 1ull << recordreplay::MapSquare(symmetry, std::countr_zero(bits));
    return out;
}

// The position seen through each symmetry: turned[t][j] = position[T(j)].
void TurnAll(const recordreplay::Discs& p, recordreplay::Discs* turned) {
    for (int t = 0; t < 4; ++t)
        turned[t] = {MapBits(kOpeningSymmetries[t], p.black), MapBits(kOpeningSymmetries[t], p.white)};
}

int32_t MoveCount(const uint8_t* moves, int32_t limit = 64) {
    int32_t n = 0;
    while (n < limit && moves[n] != kMoveListEnd) ++n;
    return n;
}

// Places and flips without a legality check, as the recognition compares
// positions whatever the stored lines hold.
void PlaceOne(recordreplay::Discs& d, uint8_t move) {
    const int sq = move & 0x7F;
    if (sq <= 63) recordreplay::Play(d, sq, (move & 0x80) ? COLOR_BLACK : COLOR_WHITE);
}

std::u16string CutName(std::u16string_view name) {
    return std::u16string(name.substr(0, std::min<size_t>(name.size(), kOpeningNameUnits - 1)));
}

void PutAnsi(char* field, size_t size, const std::u16string& text) {
    std::memset(field, 0, size);
    const std::string ansi = CutAnsi(platform::Utf16ToAnsi(text).c_str(), size - 1);
    std::memcpy(field, ansi.data(), ansi.size());
}

std::u16string FromAnsi(const char* field, size_t size) {
    return platform::AnsiToUtf16(std::string_view(field, strnlen(field, size)));
}

} // namespace

int ParseOpeningMoveText(std::u16string_view text, uint8_t* out) {
    size_t kept = 0;
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if ((c >= u'A' && c <= u'H') || (c >= u'1' && c <= u'8')) ++kept;
    }
    // ParseMoveList leaves an odd rest out; here it is a move cut short.
    if (kept % 2 != 0) return -1;
    return ParseMoveList(text, out);
}

bool IsLegalOpeningLine(const MoveList& moves) {
    // The bytes after the end mark mean nothing: only the moves before it count.
    uint8_t squares[64];
    std::memset(squares, kMoveListEnd, sizeof squares);
    for (int i = 0; i < 64 && moves[i] != kMoveListEnd; ++i) {
        if ((moves[i] & 0x7F) > 63) return false;
        squares[i] = static_cast<uint8_t>(moves[i] & 0x7F);
    }
    const int32_t n = MoveCount(moves.move);
    if (n > kMaxMoves) return false;
    recordreplay::Replay r;
    if (!recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, r, false)) return false;
    for (int32_t i = 0; i < n; ++i)
        if ((r.moves[i] & 0x80) != (moves[i] & 0x80)) return false;
    return true;
}

COpeningTable& Openings() {
    static COpeningTable table;
    return table;
}

COpeningTable::COpeningTable() { m_time = static_cast<int32_t>(std::time(nullptr)); }

COpeningTable::Entry COpeningTable::MakeEntry(std::u16string_view name, const MoveList& moves) {
    Entry e;
    e.name = CutName(name);
    e.moves = moves;
    e.length = std::min<int32_t>(MoveCount(moves.move), kMaxMoves);
    recordreplay::Discs d = recordreplay::StartDiscs(nullptr);
    e.positions.reserve(static_cast<size_t>(e.length) + 1);
    e.positions.push_back(d);
    for (int32_t i = 0; i < e.length; ++i) {
        PlaceOne(d, moves[i]);
        e.positions.push_back(d);
    }
    return e;
}

void COpeningTable::ClearOpenings() {
    std::unique_lock lock(m_lock);
    Changed();
    m_entries.clear();
    m_nameAndVersion.clear();
    m_author.clear();
    m_editAllowed = 1;
    m_time = static_cast<int32_t>(std::time(nullptr));
}

COpeningTable::Contents COpeningTable::TakeContents() const {
    std::shared_lock lock(m_lock);
    Contents c;
    c.entries.reserve(m_entries.size());
    for (const Entry& e : m_entries) c.entries.emplace_back(e.name, e.moves);
    c.nameAndVersion = m_nameAndVersion;
    c.author = m_author;
    c.editAllowed = m_editAllowed;
    c.time = m_time;
    return c;
}

void COpeningTable::PutContents(const Contents& contents) {
    std::vector<Entry> entries;
    entries.reserve(contents.entries.size());
    for (const auto& [name, moves] : contents.entries) entries.push_back(MakeEntry(name, moves));
    std::unique_lock lock(m_lock);
    Changed();
    m_entries = std::move(entries);
    m_nameAndVersion = contents.nameAndVersion;
    m_author = contents.author;
    m_editAllowed = contents.editAllowed;
    m_time = contents.time;
}

int32_t COpeningTable::GetOpeningCount() const {
    std::shared_lock lock(m_lock);
    return static_cast<int32_t>(m_entries.size());
}

void COpeningTable::GetOpeningName(int32_t index, char16_t* out) const {
    const std::u16string name = OpeningName(index);
    std::memcpy(out, name.data(), name.size() * sizeof(char16_t));
    out[name.size()] = 0;
}

std::u16string COpeningTable::OpeningName(int32_t index) const {
    std::shared_lock lock(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return {};
    return m_entries[index].name;
}

int32_t COpeningTable::GetOpeningSquares(int32_t index, uint8_t* out) const {
    std::shared_lock lock(m_lock);
    std::memset(out, kMoveListEnd, 64);
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return 0;
    const Entry& e = m_entries[index];
    for (int32_t i = 0; i < e.length; ++i) out[i] = e.moves[i] & 0x7F;
    return e.length;
}

MoveList COpeningTable::OpeningMoves(int32_t index) const {
    std::shared_lock lock(m_lock);
    MoveList m;
    std::memset(m.move, kMoveListEnd, 64);
    if (index >= 0 && index < static_cast<int32_t>(m_entries.size())) m = m_entries[index].moves;
    return m;
}

int32_t COpeningTable::FindNameLocked(std::u16string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t COpeningTable::OpeningNameExists(std::u16string_view name) const {
    std::shared_lock lock(m_lock);
    return FindNameLocked(name) >= 0 ? 1 : 0;
}

namespace {

bool SameMoves(const MoveList& a, const MoveList& b) {
    for (int i = 0; i < 64; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == kMoveListEnd) return true;
    }
    return true;
}

} // namespace

int32_t COpeningTable::AddOpening(const MoveList& moves, std::u16string_view name) {
    std::unique_lock lock(m_lock);
    if (static_cast<int32_t>(m_entries.size()) >= kOpeningAddLimit) return -4;
    int32_t flags = FindNameLocked(name) >= 0 ? 1 : 0;
    for (const Entry& e : m_entries)
        if (SameMoves(e.moves, moves)) {
            flags |= 2;
            break;
        }
    if (flags) return -flags;
    Changed();
    m_entries.push_back(MakeEntry(name, moves));
    return 0;
}

int32_t COpeningTable::RenameOpeningByMoves(const MoveList& moves, std::u16string_view name) {
    std::unique_lock lock(m_lock);
    if (FindNameLocked(name) >= 0) return 0;
    for (Entry& e : m_entries)
        if (SameMoves(e.moves, moves)) {
            e.name = CutName(name);
            return 1;
        }
    return 0;
}

int32_t COpeningTable::DeleteOpeningByName(std::u16string_view name) {
    std::unique_lock lock(m_lock);
    const int32_t i = FindNameLocked(name);
    if (i < 0) return 0;
    Changed();
    m_entries.erase(m_entries.begin() + i);
    return 1;
}

int32_t COpeningTable::AppendOpening(std::u16string_view name) {
    std::unique_lock lock(m_lock);
    if (static_cast<int32_t>(m_entries.size()) >= kOpeningCapacity) return -4;
    if (FindNameLocked(name) >= 0) return -1;
    MoveList none;
    std::fill(std::begin(none.move), std::end(none.move), kMoveListEnd);
    Changed();
    m_entries.push_back(MakeEntry(name, none));
    return 0;
}

int32_t COpeningTable::FindOpeningByMoves(const MoveList& moves, int32_t skip) const {
    std::shared_lock lock(m_lock);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (static_cast<int32_t>(i) != skip && SameMoves(m_entries[i].moves, moves)) return static_cast<int32_t>(i);
    return -1;
}

void COpeningTable::SetOpeningName(int32_t index, std::u16string_view name) {
    std::unique_lock lock(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return;
    m_entries[static_cast<size_t>(index)].name = CutName(name);
}

void COpeningTable::SetOpeningMoves(int32_t index, const MoveList& moves) {
    std::unique_lock lock(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return;
    Changed();
    Entry& e = m_entries[static_cast<size_t>(index)];
    e = MakeEntry(e.name, moves);
}

void COpeningTable::DeleteOpening(int32_t index) {
    std::unique_lock lock(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return;
    Changed();
    m_entries.erase(m_entries.begin() + index);
}

void COpeningTable::MoveOpening(int32_t from, int32_t to) {
    std::unique_lock lock(m_lock);
    const int32_t n = static_cast<int32_t>(m_entries.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    Changed();
    Entry e = std::move(m_entries[static_cast<size_t>(from)]);
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + to, std::move(e));
}

void COpeningTable::SwapOpenings(int32_t a, int32_t b) {
    std::unique_lock lock(m_lock);
    const int32_t n = static_cast<int32_t>(m_entries.size());
    if (a < 0 || a >= n || b < 0 || b >= n || a == b) return;
    Changed();
    std::swap(m_entries[static_cast<size_t>(a)], m_entries[static_cast<size_t>(b)]);
}

void COpeningTable::ReorderOpenings(const std::vector<int32_t>& order) {
    std::unique_lock lock(m_lock);
    if (order.size() != m_entries.size()) return;
    std::vector<bool> used(order.size(), false);
    for (int32_t i : order) {
        if (i < 0 || i >= static_cast<int32_t>(order.size()) || used[static_cast<size_t>(i)]) return;
        used[static_cast<size_t>(i)] = true;
    }
    Changed();
    std::vector<Entry> out;
    out.reserve(order.size());
    for (int32_t i : order) out.push_back(std::move(m_entries[static_cast<size_t>(i)]));
    m_entries = std::move(out);
}

int32_t COpeningTable::RemoveDuplicateOpenings() {
    std::unique_lock lock(m_lock);
    std::vector<Entry> kept;
    int32_t removed = 0;
    for (Entry& e : m_entries) {
        bool duplicate = false;
        for (const Entry& k : kept)
            if (SameMoves(k.moves, e.moves)) {
                duplicate = true;
                break;
            }
        if (duplicate)
            ++removed;
        else
            kept.push_back(std::move(e));
    }
    // Every entry was moved into the kept list: it goes back whether or not
    // anything was removed.
    m_entries = std::move(kept);
    if (removed) Changed();
    return removed;
}

const std::vector<std::vector<COpeningTable::DepthItem>>& COpeningTable::ByDepth() const {
    if (m_depthDirty.load(std::memory_order_acquire)) {
        std::lock_guard guard(m_depthMutex);
        if (m_depthDirty.load(std::memory_order_relaxed)) {
            m_byDepth.assign(kMaxMoves + 1, {});
            for (size_t j = 0; j < m_entries.size(); ++j) {
                const Entry& e = m_entries[j];
                for (int32_t m = 0; m <= e.length; ++m)
                    m_byDepth[m].push_back({static_cast<int32_t>(j), e.length, e.positions[m]});
            }
            m_depthDirty.store(false, std::memory_order_release);
        }
    }
    return m_byDepth;
}

namespace {

int MatchTurned(const recordreplay::Discs& q, const recordreplay::Discs* turned) {
    for (int t = 0; t < 4; ++t)
        if (q.black == turned[t].black && q.white == turned[t].white) return kOpeningSymmetries[t];
    return -1;
}

} // namespace

int32_t COpeningTable::MatchOpeningMoves(const uint8_t* moves, int32_t* outIndex, int32_t* outNext) const {
    std::shared_lock lock(m_lock);
    if (!moves) return static_cast<int32_t>(m_entries.size());
    const int32_t n = MoveCount(moves);
    recordreplay::Discs p = recordreplay::StartDiscs(nullptr);
    for (int32_t i = 0; i < n && i < kMaxMoves; ++i) PlaceOne(p, moves[i]);
    recordreplay::Discs turned[4];
    TurnAll(p, turned);
    int32_t found = 0;
    if (n > kMaxMoves) return 0;
    for (const DepthItem& item : ByDepth()[static_cast<size_t>(n)]) {
        if (item.length <= n) continue;
        const int sym = MatchTurned(item.position, turned);
        if (sym < 0) continue;
        outIndex[found] = item.entry;
        outNext[found] = recordreplay::MapSquare(sym, m_entries[item.entry].moves[n] & 0x3F);
        ++found;
    }
    return found;
}

int32_t COpeningTable::CountMatchingOpenings(const BoardCells* position, int32_t colour, int32_t square) const {
    std::shared_lock lock(m_lock);
    if (!position) return static_cast<int32_t>(m_entries.size());
    recordreplay::Discs p = recordreplay::StartDiscs(position);
    if (colour == COLOR_BLACK || colour == COLOR_WHITE) recordreplay::Play(p, square, colour);
    const int32_t a = std::max(0, std::popcount(p.black | p.white) - 4);
    recordreplay::Discs turned[4];
    TurnAll(p, turned);
    int32_t count = 0;
    if (a > kMaxMoves) return 0;
    for (const DepthItem& item : ByDepth()[static_cast<size_t>(a)])
        if (MatchTurned(item.position, turned) >= 0) ++count;
    return count;
}

int32_t COpeningTable::FindOpening(const BoardCells* start, const uint8_t* moves, int32_t* moveCount,
                                   int32_t* matchedLength, int32_t* openingLength, int32_t* base) const {
    std::shared_lock lock(m_lock);
    const int32_t n = moves ? std::min<int32_t>(MoveCount(moves), kMaxMoves) : 0;
    if (moveCount) *moveCount = n;
    auto answer = [&](int32_t matched, int32_t length, int32_t index) {
        if (matchedLength) *matchedLength = matched;
        if (openingLength) *openingLength = length;
        return index;
    };
    if (m_entries.empty()) return answer(0, 0, -1);
    recordreplay::Discs p = recordreplay::StartDiscs(start);
    const int32_t b = std::max(0, std::popcount(p.black | p.white) - 4);
    if (base) *base = b;
    std::vector<int32_t> last, current;
    int32_t k = 0;
    for (; k <= n; ++k) {
        if (k > 0) PlaceOne(p, moves[k - 1]);
        recordreplay::Discs turned[4];
        TurnAll(p, turned);
        current.clear();
        if (b + k <= kMaxMoves)
            for (const DepthItem& item : ByDepth()[static_cast<size_t>(b + k)])
                if (MatchTurned(item.position, turned) >= 0) current.push_back(item.entry);
        if (current.empty()) break;
        last.swap(current);
    }
    if (k == 0) return answer(0, 0, -1);
    const int32_t matched = k > n ? b + n : b + k - 1;
    int32_t best = last.front();
    for (int32_t j : last)
        if (m_entries[j].length < m_entries[best].length) best = j;
    return answer(matched, m_entries[best].length, best);
}

std::u16string COpeningTable::FindOpeningName(const BoardCells* start, const uint8_t* moves, int32_t* moveCount,
                                              int32_t* matchedLength, int32_t* openingLength, int32_t* base) const {
    const int32_t i = FindOpening(start, moves, moveCount, matchedLength, openingLength, base);
    return i < 0 ? std::u16string() : OpeningName(i);
}

bool COpeningTable::UniqueNameLocked(std::u16string& name) const {
    std::u16string candidate = name;
    for (int counter = 0; FindNameLocked(candidate) >= 0;) {
        ++counter;
        if (counter >= 10000) return false;
        candidate += u"_" + platform::Utf8ToUtf16(std::to_string(counter));
        if (candidate.size() >= kOpeningNameUnits) return false;
    }
    name = candidate;
    return true;
}

int32_t COpeningTable::SaveOpenings(const char16_t* path, const char16_t* password, int32_t editAllowed) const {
    std::shared_lock lock(m_lock);
    CDataFile file;
    file.SetPassword(password);
    if (!file.OpenWrite(path, kDataFileBlockSize, editAllowed ? DefaultDataFileForm() : DataFileForm::Compressed))
        return 0;
    OpeningFileHeader h{};
    std::memcpy(h.Magic, kMovesMagic, sizeof kMovesMagic);
    PutAnsi(h.Name, sizeof h.Name, m_nameAndVersion);
    PutAnsi(h.Author, sizeof h.Author, m_author);
    h.EditAllowed = editAllowed ? 1 : 0;
    h.Count = static_cast<int32_t>(m_entries.size());
    h.Time = m_time;
    if (file.Write(&h, sizeof h) != static_cast<int32_t>(sizeof h)) return 0; // abandoned: the old file stays
    for (const Entry& e : m_entries) {
        OpeningFileRecord r{};
        PutAnsi(r.Name, sizeof r.Name, e.name);
        std::memcpy(r.Moves, e.moves.move, 64);
        if (file.Write(&r, sizeof r) != static_cast<int32_t>(sizeof r)) return 0;
    }
    return file.Close() ? 1 : 0;
}

int32_t COpeningTable::LoadOpenings(const char16_t* path, const char16_t* password, int32_t append) {
    CDataFile file;
    file.SetPassword(password);
    if (!file.OpenRead(path)) return file.GetLastError() == DFERR_PASSWORD ? -2 : -1;
    OpeningFileHeader h;
    if (file.Read(&h, sizeof h) != static_cast<int32_t>(sizeof h) ||
        strnlen(h.Magic, sizeof h.Magic) == sizeof h.Magic || std::strcmp(h.Magic, kMovesMagic) != 0)
        return -1;
    if (append && h.EditAllowed == 0) return -3;
    std::unique_lock lock(m_lock);
    Changed();
    m_nameAndVersion = CutName(FromAnsi(h.Name, sizeof h.Name));
    m_author = CutName(FromAnsi(h.Author, sizeof h.Author));
    m_editAllowed = h.EditAllowed ? 1 : 0;
    m_time = h.Time;
    if (!append) m_entries.clear();
    for (int32_t i = 0; i < h.Count; ++i) {
        OpeningFileRecord r;
        if (file.Read(&r, sizeof r) != static_cast<int32_t>(sizeof r)) return -1;
        MoveList moves;
        std::memcpy(moves.move, r.Moves, 64);
        // A line that is not a legal game would make the engine play an illegal move.
        if (!IsLegalOpeningLine(moves)) continue;
        std::u16string name = CutName(FromAnsi(r.Name, sizeof r.Name));
        if (!UniqueNameLocked(name)) return -1;
        if (static_cast<int32_t>(m_entries.size()) >= kOpeningCapacity) return -1;
        m_entries.push_back(MakeEntry(name, moves));
    }
    return 0;
}

int32_t COpeningTable::LoadOpeningsOrClear(const char16_t* path) {
    const int32_t r = LoadOpenings(path, nullptr, 0);
    if (r < 0) ClearOpenings();
    return r;
}

int32_t COpeningTable::ExportOpeningsText(const char16_t* path) const {
    std::shared_lock lock(m_lock);
    CReplaceFile out;
    if (!path || !out.Open(platform::NativePath(path))) return 0;
    std::string text = std::string(kTextHeader) + "\r\n\r\n";
    for (const Entry& e : m_entries) {
        text += ":" + platform::Utf16ToAnsi(e.name) + "\r\n";
        for (int32_t i = 0; i < e.length; ++i) {
            const int sq = e.moves[i] & 0x3F;
            text += static_cast<char>('A' + sq % 8);
            text += static_cast<char>('1' + sq / 8);
        }
        text += "\r\n";
    }
    return out.Write(text.data(), text.size()) && out.Commit() ? 1 : 0;
}

int32_t COpeningTable::ImportOpeningsText(const char16_t* path) {
    RawFile f = OpenRawFile(path);
    if (!f) return 0;
    // A line without its end; false at the end of the file or for a line too long.
    auto readLine = [&f](std::string& line) {
        line.clear();
        int c;
        bool any = false;
        while ((c = std::fgetc(f.get())) != EOF) {
            any = true;
            if (c == '\n') break;
            line += static_cast<char>(c);
            // The carriage return of a CR LF end is not part of the line.
            if (line.size() > kTextLineLimit || (line.size() == kTextLineLimit && c != '\r')) return false;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return any;
    };
    std::string line;
    if (!readLine(line) || line != kTextHeader) return 0;
    std::unique_lock lock(m_lock);
    Changed();
    while (readLine(line)) {
        if (line.empty() || line[0] != ':') continue;
        std::string moveLine;
        if (!readLine(moveLine)) return 0;
        uint8_t squares[64];
        std::memset(squares, kMoveListEnd, sizeof squares);
        if (ParseOpeningMoveText(platform::AnsiToUtf16(moveLine), squares) < 0) return 0;
        recordreplay::Replay r;
        if (!recordreplay::ReplayWithPasses(nullptr, COLOR_BLACK, squares, 64, r, false)) return 0;
        std::u16string name = CutName(platform::AnsiToUtf16(line.substr(1)));
        if (!UniqueNameLocked(name) || static_cast<int32_t>(m_entries.size()) >= kOpeningCapacity) return 0;
        Changed();
        m_entries.push_back(MakeEntry(name, r.moves));
    }
    return 1;
}

std::u16string COpeningTable::NameAndVersion() const {
    std::shared_lock lock(m_lock);
    return m_nameAndVersion;
}

std::u16string COpeningTable::Author() const {
    std::shared_lock lock(m_lock);
    return m_author;
}

void COpeningTable::SetInformation(std::u16string_view nameAndVersion, std::u16string_view author, int32_t time) {
    std::unique_lock lock(m_lock);
    m_nameAndVersion = CutName(nameAndVersion);
    m_author = CutName(author);
    m_time = time;
}

int32_t COpeningTable::EditAllowed() const {
    std::shared_lock lock(m_lock);
    return m_editAllowed;
}

int32_t COpeningTable::Time() const {
    std::shared_lock lock(m_lock);
    return m_time;
}
