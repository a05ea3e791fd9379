// The database file: a data-file container whose payload is the header, the player
// table, the remark table and the games. Every count and index read from a file is
// checked before use; a file that fails a check is refused as a whole.
#include "game/database/GameDatabase.h"

#include "platform/base/AnsiField.h"
#include "shared/datafile/DataFile.h"

#include <cstring>
#include <memory>

namespace {

// Fifteen characters and the closing zero. Writing copies all 16 bytes, while reading compares the
// 15 characters.
constexpr char kBaseMagic[] = "ZK_Base_____100";

bool MagicMatches(const char* field) { return std::memcmp(field, kBaseMagic, 15) == 0; }

// Checks the counts against fixed limits and against the file's length before anything is sized by
// them. 100 players, 10 remarks and 1000 games need 40 * 110 + 88 * 1000 = 92400 bytes after the
// header. The sum is 64-bit so that large counts cannot wrap. With a payload length of 0 or less
// this test is skipped, and a short file fails at its first incomplete read.
bool HeaderCountsValid(const GameBaseHeader& h, int64_t payload) {
    if (h.PlayerCount < 0 || h.RemarkCount < 0 || h.GameCount < 0) return false;
    if (h.PlayerCount > kMaxFileCount || h.RemarkCount > kMaxFileCount || h.GameCount > kMaxFileCount) return false;
    if (h.GameCount > kMaxSelectableGames) return false;
    const int64_t need = static_cast<int64_t>(sizeof(GameBaseHeader)) +
                         40ll * (static_cast<int64_t>(h.PlayerCount) + h.RemarkCount) + 88ll * h.GameCount;
    return payload <= 0 || need <= payload;
}

// A stored name becomes at most 31 bytes, cut on a character boundary.
void CleanName(NameEntry& e) {
    // The stored field may lack a closing zero, so its length is bounded by the field size.
    // Clearing the field before copying back gives a terminated text with no old bytes behind it.
    const std::string t = CutAnsi(std::string(e.Text, strnlen(e.Text, kNameTextSize)).c_str(), kNameTextSize - 1);
    std::memset(e.Text, 0, sizeof(e.Text));
    std::memcpy(e.Text, t.data(), t.size());
}

// A game as it lies in the file. The first 16 bytes hold the date and three table positions where
// GameEntry holds pool handles; rest is a byte copy of GameEntry from offset 16. Moving a field of
// GameEntry across that offset, or reordering those behind it, changes the file format.
struct StoredGame {
    int32_t date;
    int32_t black, white, remark;
    uint8_t rest[72];
};
static_assert(sizeof(StoredGame) == 88);

} // namespace

// Leaves the file at the first player name, ready for the tables. Returns 0 when the header is
// good, -2 for a refused password, -4 when the file cannot be opened, and -1 when its header is
// short, foreign or has impossible counts. The password must be set before opening.
int32_t CGameDatabase::OpenDatabaseFile(CDataFile& file, const char16_t* path, const char16_t* password,
                                        GameBaseHeader& header) {
    file.SetPassword(password);
    if (!file.OpenRead(path)) return file.GetLastError() == DFERR_PASSWORD ? -2 : -4;
    if (file.Read(&header, sizeof header) != static_cast<int32_t>(sizeof header) || !MagicMatches(header.Magic) ||
        !HeaderCountsValid(header, file.GetPayloadLength()))
        return -1;
    return 0;
}

// A position must lie below the number of names actually read. Both colours are checked against
// the one player table.
bool CGameDatabase::StoredNamesValid(int32_t black, int32_t white, int32_t remark, size_t players,
                                     size_t remarks) const {
    return black >= 0 && static_cast<size_t>(black) < players && white >= 0 && static_cast<size_t>(white) < players &&
           remark >= 0 && static_cast<size_t>(remark) < remarks;
}

// With games null the whole database is written under its present table positions; otherwise only
// the listed games, with tables cut down to the names they use. Failure and a stop both return 0
// and leave the target file alone. The two name tables share the first fifth of span and the games
// take the rest.
int32_t CGameDatabase::WriteDatabaseFile(const char16_t* path, const char16_t* password, DataFileForm form,
                                         const std::vector<int32_t>* games, DbProgress* progress, int32_t start,
                                         int32_t span, const StopFlag* stop, int32_t editAllowed) {
    // Reduced tables for a subset: the names the chosen games use, in table order,
    // with their counts in the subset.
    std::vector<int32_t> playerMap, remarkMap, playerRefs, remarkRefs;
    std::vector<PoolHandle> players, remarks;
    const int32_t gameTotal = games ? static_cast<int32_t>(games->size()) : GameCount();
    if (games) {
        playerRefs.assign(m_playerIndex.size(), 0);
        remarkRefs.assign(m_remarkIndex.size(), 0);
        for (int32_t n : *games) {
            const GameEntry* e = Game(n);
            ++playerRefs[Name(e->BlackPlayer)->Index];
            ++playerRefs[Name(e->WhitePlayer)->Index];
            ++remarkRefs[Name(e->Remark)->Index];
        }
        // Builds the kept names and a map from old to new positions. Counts 2, 0, 1 give the map
        // 0, -1, 1 and two kept names. A -1 is never looked up later, since no chosen game uses
        // that name.
        auto reduce = [](const std::vector<PoolHandle>& index, const std::vector<int32_t>& refs,
                         std::vector<PoolHandle>& kept, std::vector<int32_t>& map) {
            map.assign(index.size(), -1);
            for (size_t i = 0; i < index.size(); ++i) {
                if (refs[i]) {
                    map[i] = static_cast<int32_t>(kept.size());
                    kept.push_back(index[i]);
                }
            }
        };
        reduce(m_playerIndex, playerRefs, players, playerMap);
        reduce(m_remarkIndex, remarkRefs, remarks, remarkMap);
    }
    const std::vector<PoolHandle>& playerTable = games ? players : m_playerIndex;
    const std::vector<PoolHandle>& remarkTable = games ? remarks : m_remarkIndex;

    CDataFile file;
    file.SetPassword(password);
    if (!file.OpenWrite(path, kDataFileBlockSize, form)) return 0;
    GameBaseHeader h{};
    std::memcpy(h.Magic, kBaseMagic, sizeof(kBaseMagic));
    platform::PutAnsiField(h.Title, sizeof(h.Title), Title);
    platform::PutAnsiField(h.Author, sizeof(h.Author), Author);
    h.EditAllowed = editAllowed ? 1 : 0;
    h.PlayerCount = static_cast<int32_t>(playerTable.size());
    h.RemarkCount = static_cast<int32_t>(remarkTable.size());
    h.GameCount = gameTotal;
    h.InfoTime = InfoTime;
    // Leaving without Close abandons the temporary file: the target stays as it was.
    if (file.Write(&h, sizeof h) != static_cast<int32_t>(sizeof h)) return 0;
    auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    auto writeNames = [&](const std::vector<PoolHandle>& table, const std::vector<int32_t>& refs, int32_t base) {
        const size_t count = table.size();
        for (size_t i = 0; i < count; ++i) {
            // Works on a copy, so writing a subset does not disturb the positions and counts of
            // the open database.
            NameEntry e = *Name(table[i]);
            if (games) {
                // The count is looked up by the old position, so this must come before Index is
                // overwritten.
                e.RefCount = refs[e.Index];
                e.Index = static_cast<int32_t>(i);
            }
            if (file.Write(&e, sizeof e) != static_cast<int32_t>(sizeof e) || stopped()) return false;
            if (progress)
                progress->Send(start + base + static_cast<int32_t>(span * 0.1 * static_cast<double>(i) / count));
        }
        return true;
    };
    if (!writeNames(playerTable, playerRefs, 0) ||
        !writeNames(remarkTable, remarkRefs, static_cast<int32_t>(span * 0.1)))
        return 0;
    for (int32_t k = 0; k < gameTotal; ++k) {
        const GameEntry* e = Game(games ? (*games)[k] : k);
        StoredGame g;
        g.date = e->Date;
        // Handles are valid only in this process; the file refers to names by table position,
        // which a subset then translates through its maps.
        int32_t b = Name(e->BlackPlayer)->Index, w = Name(e->WhitePlayer)->Index, r = Name(e->Remark)->Index;
        if (games) {
            b = playerMap[b];
            w = playerMap[w];
            r = remarkMap[r];
        }
        g.black = b;
        g.white = w;
        g.remark = r;
        std::memcpy(g.rest, reinterpret_cast<const uint8_t*>(e) + 16, sizeof g.rest);
        if (file.Write(&g, sizeof g) != static_cast<int32_t>(sizeof g) || stopped()) return 0;
        if (progress)
            progress->Send(start + static_cast<int32_t>(span * 0.2 + span * 0.8 * static_cast<double>(k) / gameTotal));
    }
    // These fields describe the database's own file, so exporting a subset leaves them alone.
    if (!games) {
        HeaderMagic = u"ZK_Base_____100";
        HeaderPlayerCount = h.PlayerCount;
        HeaderRemarkCount = h.RemarkCount;
        HeaderGameCount = h.GameCount;
    }
    // Only a successful Close puts the new file in place of the old one.
    return file.Close() ? 1 : 0;
}

// Chooses the container form, then writes every game. A database that may not be edited is always
// compressed. Otherwise a CompressionMode of 0 or 1 counts only when saving to MainPath: mode 1
// gives a compressed file there, while a copy saved elsewhere gets the default form.
int32_t CGameDatabase::Save(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start,
                            int32_t span, const StopFlag* stop) {
    const std::u16string p = path ? path : u"";
    DataFileForm form = DefaultDataFileForm();
    if (!EditAllowed)
        form = DataFileForm::Compressed;
    else if ((p == MainPath) && (CompressionMode == 0 || CompressionMode == 1))
        form = CompressionMode == 1 ? DataFileForm::Compressed : DataFileForm::Plain;
    return WriteDatabaseFile(path, password, form, nullptr, progress, start, span, stop, EditAllowed);
}

// Reads players, then remarks, in file order. The tables must be empty at the start, because the
// games that follow refer to names by their position in the file. Returns 0 on failure, leaving
// the names read so far for the caller to clear; a stop returns 1 with stopped set.
int32_t CGameDatabase::ReadTablesForLoad(CDataFile& file, const GameBaseHeader& h, DbProgress* progress, int32_t start,
                                         int32_t span, const StopFlag* stop, bool& stopped) {
    stopped = false;
    for (int kind = 0; kind < 2; ++kind) {
        const int32_t count = kind == 0 ? h.PlayerCount : h.RemarkCount;
        auto& index = kind == 0 ? m_playerIndex : m_remarkIndex;
        auto& lookup = kind == 0 ? m_playerLookup : m_remarkLookup;
        for (int32_t i = 0; i < count; ++i) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return 1;
            }
            NameEntry e;
            if (file.Read(&e, sizeof e) != static_cast<int32_t>(sizeof e)) return 0;
            CleanName(e);
            // Stored counts and positions are not trusted: they are rebuilt below.
            e.RefCount = 0;
            e.Index = static_cast<int32_t>(index.size());
            const PoolHandle handle = m_namePool.AllocHandle();
            if (!handle) return 0;
            *Name(handle) = e;
            index.push_back(handle);
            // Equal texts are not merged, as that would shift the positions the games use. The
            // lookup keeps a list of handles for each text instead.
            lookup[std::string(e.Text, strnlen(e.Text, kNameTextSize))].push_back(handle);
            if (progress && count)
                progress->Send(start + static_cast<int32_t>(span * 0.1 * kind + span * 0.1 * i / count));
        }
    }
    return 1;
}

// The present contents are dropped before the file is even opened, so a failed load leaves an
// empty database, not the old one. LoadError stays -1 after a success too and has meaning only
// when 0 is returned.
int32_t CGameDatabase::Load(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start,
                            int32_t span, const StopFlag* stop, int32_t allowEditProhibited) {
    LoadError = -1;
    DeleteGames(nullptr, 0);
    CDataFile file;
    GameBaseHeader h;
    if (const int32_t opened = OpenDatabaseFile(file, path, password, h)) {
        // A file that cannot be opened (-4) is reported like a damaged one; only the password case
        // keeps its own code.
        LoadError = opened == -2 ? -2 : -1;
        return 0;
    }
    // Files marked as not editable are refused with -3 unless the caller explicitly accepts them.
    if (!h.EditAllowed && !allowEditProhibited) {
        LoadError = -3;
        return 0;
    }
    try {
        // The reservation is capped at 1 << 20 entries, so a large count in the header does not
        // claim memory before any data backs it. Bigger tables grow as they are read.
        m_gameIndex.reserve(std::min<int32_t>(h.GameCount, 1 << 20));
        m_playerIndex.reserve(std::min<int32_t>(h.PlayerCount, 1 << 20));
        m_remarkIndex.reserve(std::min<int32_t>(h.RemarkCount, 1 << 20));
    } catch (const std::bad_alloc&) {
        DeleteGames(nullptr, 0);
        return 0;
    }
    // Every failure from here on clears the partly filled tables and games together.
    auto fail = [this] {
        DeleteGames(nullptr, 0);
        return 0;
    };
    bool stopped = false;
    try {
        if (!ReadTablesForLoad(file, h, progress, start, span, stop, stopped)) return fail();
        for (int32_t k = 0; !stopped && k < h.GameCount; ++k) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            StoredGame g;
            if (file.Read(&g, sizeof g) != static_cast<int32_t>(sizeof g)) return fail();
            // Checked before the positions are used as indexes below.
            if (!StoredNamesValid(g.black, g.white, g.remark, m_playerIndex.size(), m_remarkIndex.size()))
                return fail();
            const PoolHandle handle = m_gamePool.AllocHandle();
            if (!handle) return fail();
            GameEntry* e = GameByHandle(handle);
            e->Date = g.date;
            // From here the game names its players and remark by handle, as the rest of the class
            // expects.
            e->BlackPlayer = m_playerIndex[g.black];
            e->WhitePlayer = m_playerIndex[g.white];
            e->Remark = m_remarkIndex[g.remark];
            std::memcpy(reinterpret_cast<uint8_t*>(e) + 16, g.rest, sizeof g.rest);
            // Rebuilds the use counts, which ReadTablesForLoad set to 0. A name that no game uses
            // stays in the table with a count of 0.
            ++Name(e->BlackPlayer)->RefCount;
            ++Name(e->WhitePlayer)->RefCount;
            ++Name(e->Remark)->RefCount;
            m_gameIndex.push_back(handle);
            if (progress && h.GameCount)
                progress->Send(start + static_cast<int32_t>(span * 0.2 + span * 0.8 * k / h.GameCount));
        }
    } catch (const std::bad_alloc&) {
        return fail();
    }
    // A stop also returns 0, but the games read so far remain; title, author and the other header
    // fields are not taken over.
    if (stopped) return 0;
    HeaderMagic = platform::AnsiField(h.Magic, sizeof h.Magic);
    Title = platform::AnsiField(h.Title, sizeof h.Title);
    Author = platform::AnsiField(h.Author, sizeof h.Author);
    EditAllowed = h.EditAllowed ? 1 : 0;
    HeaderPlayerCount = h.PlayerCount;
    HeaderRemarkCount = h.RemarkCount;
    HeaderGameCount = h.GameCount;
    InfoTime = h.InfoTime;
    return 1;
}

// Adds the games of another file to this database. It reads the whole file first and only then
// starts adding. A stop during the adding returns 1, and the games added up to then stay.
// MergeError tells why 0 was returned: -2 password, -3 not editable, otherwise -1.
int32_t CGameDatabase::MergeFile(const char16_t* path, const char16_t* password, DbProgress* progress, int32_t start,
                                 const StopFlag* stop) {
    MergeError = -1;
    CDataFile file;
    GameBaseHeader h;
    if (const int32_t opened = OpenDatabaseFile(file, path, password, h)) {
        MergeError = opened == -2 ? -2 : -1;
        return 0;
    }
    if (!h.EditAllowed) {
        MergeError = -3;
        return 0;
    }
    try {
        // The file's positions refer to its own tables, not to this database's, so the names are
        // kept as texts and assigned by text later.
        std::vector<std::string> names[2];
        for (int kind = 0; kind < 2; ++kind) {
            const int32_t count = kind == 0 ? h.PlayerCount : h.RemarkCount;
            for (int32_t i = 0; i < count; ++i) {
                NameEntry e;
                if (file.Read(&e, sizeof e) != static_cast<int32_t>(sizeof e)) return 0;
                CleanName(e);
                // Reading up to the closing zero relies on CleanName having put one there.
                names[kind].emplace_back(e.Text);
            }
        }
        // Every game is read and checked before one is added, so that a damaged
        // file adds nothing.
        std::vector<StoredGame> games;
        for (int32_t i = 0; i < h.GameCount; ++i) {
            StoredGame g;
            if (file.Read(&g, sizeof g) != static_cast<int32_t>(sizeof g)) return 0;
            if (!StoredNamesValid(g.black, g.white, g.remark, names[0].size(), names[1].size())) return 0;
            games.push_back(g);
        }
        // Added in 64 bits so that the sum cannot overflow. The total must stay below the limit,
        // not just reach it.
        if (GameCount() + static_cast<int64_t>(games.size()) >= kMaxSelectableGames) return 0;
        for (size_t i = 0; i < games.size(); ++i) {
            if (progress) progress->Send(start + static_cast<int32_t>(100 * i / games.size()));
            if (stop && stop->load(std::memory_order_relaxed)) return 1;
            // Asked again for every game, because each one can add names as well as itself.
            if (!EnsureCapacity(GameCount(), PlayerCount(), RemarkCount())) return 0;
            const PoolHandle handle = m_gamePool.AllocHandle();
            if (!handle) return 0;
            GameEntry* e = GameByHandle(handle);
            const StoredGame& g = games[i];
            e->Date = g.date;
            std::memcpy(reinterpret_cast<uint8_t*>(e) + 16, g.rest, sizeof g.rest);
            // The game is not in the index yet, so on failure its block has to be given back here.
            // It is listed only once its names are set.
            if (!AssignNames(*e, names[0][g.black].c_str(), names[0][g.white].c_str(), names[1][g.remark].c_str())) {
                m_gamePool.FreeHandle(handle);
                return 0;
            }
            m_gameIndex.push_back(handle);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Opens a database for reading game by game: only the name tables are loaded, and the file stays
// open at the first game for ReadNextGame. Any earlier reading is closed first. Files marked as
// not editable are refused, with no way to allow them as in Load.
int32_t CGameDatabase::LoadFile(const char16_t* path, const char16_t* password) {
    LoadError = -1;
    CloseReading();
    DeleteGames(nullptr, 0);
    auto reader = std::make_unique<CDataFile>();
    GameBaseHeader h;
    if (const int32_t opened = OpenDatabaseFile(*reader, path, password, h)) {
        LoadError = opened == -2 ? -2 : -1;
        return 0;
    }
    if (!h.EditAllowed) {
        LoadError = -3;
        return 0;
    }
    bool stopped = false;
    try {
        // No stop flag is passed, so stopped stays false and only a real failure has to be
        // handled.
        if (!ReadTablesForLoad(*reader, h, nullptr, 0, 0, nullptr, stopped)) {
            DeleteGames(nullptr, 0);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        DeleteGames(nullptr, 0);
        return 0;
    }
    // Until here the local owner deletes the reader on every early return. From now on m_reader
    // owns it and CloseReading must delete it.
    m_reader = reader.release();
    return 1;
}

// Gives the next game in file order, or 0 at the end, on a damaged entry or when nothing is open;
// the caller cannot tell these apart. out is written only after all checks. The game is not added
// to the database and its names' use counts do not change. Its handles belong to the tables
// LoadFile filled, so they last only as long as those.
int32_t CGameDatabase::ReadNextGame(GameEntry& out) {
    if (!m_reader) return 0;
    StoredGame g;
    if (m_reader->Read(&g, sizeof g) != static_cast<int32_t>(sizeof g)) return 0;
    if (!StoredNamesValid(g.black, g.white, g.remark, m_playerIndex.size(), m_remarkIndex.size())) return 0;
    out.Date = g.date;
    out.BlackPlayer = m_playerIndex[g.black];
    out.WhitePlayer = m_playerIndex[g.white];
    out.Remark = m_remarkIndex[g.remark];
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + 16, g.rest, sizeof g.rest);
    return 1;
}

// Can be called when nothing is open. The name tables stay loaded, so games already read keep
// their names.
void CGameDatabase::CloseReading() {
    if (m_reader) {
        m_reader->Close();
        delete m_reader;
        m_reader = nullptr;
    }
}

// Reads only the header and leaves the loaded games alone. An invalid header gives -1. A file that
// cannot be opened and a refused password both give 0, as an empty database does; LoadError is -2
// for the password.
int32_t CGameDatabase::PeekGameCount(const char16_t* path, const char16_t* password) {
    LoadError = -1;
    CDataFile file;
    GameBaseHeader h;
    const int32_t opened = OpenDatabaseFile(file, path, password, h);
    if (opened == -2) LoadError = -2;
    return opened == 0 ? h.GameCount : opened == -1 ? -1 : 0;
}

// A negative editAllowed takes over this database's own setting. An export that may not be edited
// is always compressed.
int32_t CGameDatabase::ExportSelectedGames(const char16_t* path, const char16_t* password, DbProgress* progress,
                                           const StopFlag* stop, int32_t editAllowed) {
    if (editAllowed < 0) editAllowed = EditAllowed;
    const DataFileForm form = editAllowed ? DefaultDataFileForm() : DataFileForm::Compressed;
    // When the selection is as large as the database, everything is written with the full tables,
    // names without games included. This relies on the selection holding no game twice.
    if (SelectedCount() == GameCount())
        return WriteDatabaseFile(path, password, form, nullptr, progress, 0, 100, stop, editAllowed);
    // Going through the mask puts the games in ascending number order, so the file keeps the
    // database's order even when the selection runs backwards.
    std::vector<uint8_t> mask;
    SelectedMask(mask);
    std::vector<int32_t> games;
    for (int32_t n = 0; n < GameCount(); ++n)
        if (mask[n]) games.push_back(n);
    return WriteDatabaseFile(path, password, form, &games, progress, 0, 100, stop, editAllowed);
}
