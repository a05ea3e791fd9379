/*
 * Carries a design between the live ThemeRecord, the in-memory files holding its own sounds and
 * pictures, and a design file on disk. Saving asks ThemeEmbeddedRows which rows belong to the
 * record, reads those memory files and joins everything into one payload. Loading parses a payload
 * into temporaries, installs the embedded files and only then copies the record over the live one.
 * ThemeEmbeddedRows serves both directions, so changing a condition there also changes which files
 * can be read. The backup class works on the same memory files directly through g_pMemFileTable.
 */
#include "game/document/DesignFile.h"

#include "game/document/DataPaths.h"
#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Exactly 15 characters, so with its NUL it fills the 16-byte magic field; PutMagic would cut a
// longer one.
constexpr const char* kThemeMagic = "ZK_Theme____100";

// Fourteen texts in the order of the textsJa fields. A text cannot contain a semicolon, since
// SplitInto would cut there and shift the ones after it.
const char16_t* const kTextsJa =
    u"%GREETING% 対局者を選択して対局を開始して下さい;対局を開始しました。%TURN%番です。;対局を中断しました;"
    u"対局を再開しました。%TURN%番です。;対局終了です;お疲れ様でした;%SEC%秒;%MOVE%%LASTTURN%;%NOTTURN%はパスです;"
    u"先手;後手;おはようございます;こんにちは;こんばんは";
// Same fourteen positions as the Japanese list; an item added to one belongs in the other and in
// kThemeSpeechItems too.
const char16_t* const kTextsEn =
    u"%GREETING%. Select players. And start the game.;Game started. %TURN%.'s turn.;Stopped;Resumed. %TURN%'s "
    u"turn.;Game Over;See You!;%SEC%Second;%LASTTURN% played %MOVE%;%NOTTURN% must pass;the First Player;the "
    u"Second Player;Good Morning;Good Afternoon;Good Evening";

// Cuts at each semicolon until all fields are set. When the list runs out early the remaining
// fields become empty, text beyond the last field is dropped, and an item longer than 127
// characters is cut by CopyWide.
void SplitInto(const char16_t* text, char16_t (&fields)[kThemeSpeechItems][128]) {
    std::u16string_view rest(text);
    for (int i = 0; i < kThemeSpeechItems; ++i) {
        const size_t semi = rest.find(u';');
        docfile::CopyWide(fields[i], 128, rest.substr(0, semi));
        rest = semi == std::u16string_view::npos ? std::u16string_view() : rest.substr(semi + 1);
    }
}

// The caller must pass at most N values. A shorter list leaves the tail as it was, which is zero
// in DefaultThemeRecord.
template <size_t N>
void CopyInts(int32_t (&to)[N], std::initializer_list<int32_t> values) {
    std::copy(values.begin(), values.end(), to);
}

// Lets the integer block be copied by offset; the static_asserts in the header pin those offsets.
const uint8_t* RecordBytes(const ThemeRecord& r) { return reinterpret_cast<const uint8_t*>(&r); }

// Replaces the memory file of each entry's row. A failure does not stop the loop, so later entries
// are still written, but the result is true only when every one succeeded.
bool InstallEntries(const std::vector<ThemeEntry>& entries) {
    bool ok = true;
    for (const ThemeEntry& e : entries) {
        CDataFile file;
        const char16_t* name = DataPaths::TableEntry(e.row, 0);
        bool written = file.OpenWrite(name, kDataFileBlockSize);
        if (written && !e.bytes.empty())
            written = file.Write(e.bytes.data(), static_cast<int32_t>(e.bytes.size())) ==
                      static_cast<int32_t>(e.bytes.size());
        // Close stands first so that it runs even after a failed open or write; placed behind the
        // flags it would be skipped by the short circuit.
        ok = file.Close() && written && ok;
    }
    return ok;
}

// The length of a row's memory file, -1 when it does not exist.
int64_t MemoryFileLength(int row) {
    CDataFile file;
    if (!file.OpenRead(DataPaths::TableEntry(row, 0))) return -1;
    const int64_t length = file.GetPayloadLength();
    file.Close();
    return length;
}

// Reads without a password; a missing, damaged or oversized file gives false.
bool ReadMemoryFile(int row, std::vector<uint8_t>& bytes) {
    return docfile::ReadDataFilePayload(DataPaths::TableEntry(row, 0), nullptr, kMaxThemeEntryBytes, bytes) ==
           docfile::ReadStatus::Ok;
}

} // namespace

// Fills a complete design that embeds nothing: the fields ThemeEmbeddedRows compares with 0 as the
// choice of an own file are all non-zero here. Name, author and test voice stay empty from the
// memset.
void DefaultThemeRecord(ThemeRecord& r, int32_t now) {
    std::memset(&r, 0, sizeof r);
    r.savedTime = now;
    r.editable = 1;
    CopyInts(r.frame, {0, 100, 1, -1, 50, 50, 40, 100, 1, 1, 1, 1, 1, 1, 0xFFFFFF, 0x404040});
    CopyInts(r.board, {0, 100, 100, 50, 1, -1, 1, 1, 1, 0x808020, 0, 0xFFFF});
    CopyInts(r.piece, {0, 0, 1, -1, 100, 25, 20, 1, -1, 100, 25, 20, 0, 0xFFFFFF, 0xFFFF, 0xFFFFFF, 0, 0xFFFF});
    CopyInts(r.mess, {64, 50, 0, 64, 50, 0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF});
    CopyInts(r.chart, {0, 1, 0, 100, 100, 50, 1, -1, 1, 1, 0x404040, 0xFFFFFF, 0xFFFFFF, 0xFFFF, 0xFFFFFF, 0xC0C000,
                       0x404040, 0xFFFFFF});
    CopyInts(r.panel,
             {0, 50, 100, 50, 1, -1, 1, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFF, 0xFFFFFF, 0xFFFFFF, 0x303030, 0x404040});
    CopyInts(r.system,
             {5, 0, 0, 5, 10, 15, 5, 10, 15, 5, 10, 15, 100, 50, 50, 0, 1, -1, 0x808080, 0xFFFFFF, 0x808080, 0x404040});
    // Built-in sounds count from 1, because 0 means the design's own sound: event 0 gets 1 and
    // event 11 gets 12.
    for (int e = 0; e < kThemeSoundEvents; ++e) r.sound[e] = e + 1;
    CopyInts(r.playMode, {-1, -1, 0, -1, -1, -1, 0, 0, 0, -1, -1, -1});
    SplitInto(kTextsJa, r.textsJa);
    SplitInto(kTextsEn, r.textsEn);
}

// Lists the rows in ascending order, which is also the order the parser insists on. A 0 in the
// choice field stands for the design's own file, so sound[3] == 0 gives row 7.
std::vector<int> ThemeEmbeddedRows(const ThemeRecord& r) {
    std::vector<int> rows;
    for (int e = 0; e < kThemeSoundEvents; ++e)
        if (r.sound[e] == 0) rows.push_back(DATAPATH_FIRST_SOUND + e);
    // A picture needs a second field to agree as well. Frame and board accept any non-zero value
    // there, the rows from 18 on only 1.
    if (r.frame[2] == 0 && r.frame[0] != 0) rows.push_back(16);
    if (r.board[4] == 0 && r.board[0] != 0) rows.push_back(17);
    if (r.piece[2] == 0 && r.piece[0] == 1) rows.push_back(18);
    if (r.piece[7] == 0 && r.piece[1] == 1) rows.push_back(19);
    if (r.chart[6] == 0 && r.chart[0] == 1) rows.push_back(20);
    if (r.panel[4] == 0 && r.panel[0] == 1) rows.push_back(21);
    if (r.system[16] == 0 && r.system[15] == 1) rows.push_back(22);
    return rows;
}

// Writes 16 bytes of magic, 32 + 64 for name and author, 556 for the integer block, 128 for the
// test voice and 28 x 128 for the texts: 4,380 in all, which is kThemeFileHeaderSize. The entries
// follow without a count, so the reader goes on until the payload ends.
std::vector<uint8_t> BuildThemePayload(const ThemeRecord& r, const std::vector<ThemeEntry>& entries) {
    docfile::ByteWriter out;
    out.Magic(kThemeMagic);
    out.Ansi(docfile::WideField(r.name, 32), 32);
    out.Ansi(docfile::WideField(r.author, 64), 64);
    // Everything from savedTime up to testVoice, copied raw. A field added in between changes the
    // file format, and ParseThemePayload must use the same bounds.
    out.Bytes(RecordBytes(r) + 0x0C0, 0x2EC - 0x0C0);
    out.Ansi(docfile::WideField(r.testVoice, 128), 128);
    for (const auto& t : r.textsJa) out.Ansi(docfile::WideField(t, 128), 128);
    for (const auto& t : r.textsEn) out.Ansi(docfile::WideField(t, 128), 128);
    for (const ThemeEntry& e : entries) {
        // Row and size cost 8 bytes per entry, the amount SaveThemeFile adds when it sizes the
        // payload.
        out.I32(e.row);
        out.I32(static_cast<int32_t>(e.bytes.size()));
        out.Bytes(e.bytes.data(), e.bytes.size());
    }
    return std::move(out.Data());
}

// Works on local copies and hands them over only after the last entry has been accepted, so a
// false result leaves record and entries untouched.
bool ParseThemePayload(const std::vector<uint8_t>& payload, ThemeRecord& record, std::vector<ThemeEntry>& entries) {
    docfile::ByteReader in(payload);
    // The whole magic, its terminator included.
    if (!in.MagicWhole(kThemeMagic)) return false;
    ThemeRecord r;
    std::memset(&r, 0, sizeof r);
    std::u16string text;
    if (!in.Ansi(32, text)) return false;
    docfile::CopyWide(r.name, 32, text);
    if (!in.Ansi(64, text)) return false;
    docfile::CopyWide(r.author, 64, text);
    if (!in.Bytes(reinterpret_cast<uint8_t*>(&r) + 0x0C0, 0x2EC - 0x0C0)) return false;
    if (!in.Ansi(128, text)) return false;
    docfile::CopyWide(r.testVoice, 128, text);
    for (auto& t : r.textsJa) {
        if (!in.Ansi(128, text)) return false;
        docfile::CopyWide(t, 128, text);
    }
    for (auto& t : r.textsEn) {
        if (!in.Ansi(128, text)) return false;
        docfile::CopyWide(t, 128, text);
    }
    // Entries may only fill the memory files the design itself refers to: a file
    // from someone else can never reach any other data file.
    const std::vector<int> wanted = ThemeEmbeddedRows(r);
    // This index only moves forward, which enforces order and uniqueness at once. With wanted rows
    // 5, 9 and 16, an entry for 9 passes over 5; a later 5 or a second 9 then runs to the end and
    // is refused.
    size_t next = 0;
    std::vector<ThemeEntry> read;
    while (!in.AtEnd()) {
        int32_t row = 0, size = 0;
        if (!in.I32(row) || !in.I32(size)) return false;
        while (next < wanted.size() && wanted[next] != row) ++next;
        // The size is tested while still signed; a negative one would become a huge count in the
        // cast below.
        if (next == wanted.size() || size < 0 || size > kMaxThemeEntryBytes) return false;
        ++next;
        const uint8_t* bytes = in.Take(static_cast<size_t>(size));
        if (!bytes) return false;
        read.push_back(ThemeEntry{row, std::vector<uint8_t>(bytes, bytes + size)});
    }
    std::memcpy(&record, &r, sizeof r);
    entries = std::move(read);
    return true;
}

// Goes over the rows twice, first for their lengths and then for their contents. Each early return
// comes before the design file is opened for writing.
int SaveThemeFile(const std::u16string& path, const char16_t* password, const ThemeRecord& record) {
    const std::vector<int> rows = ThemeEmbeddedRows(record);
    // Sized before anything is read: a design too large to read back is refused
    // without holding its contents twice.
    size_t payload = kThemeFileHeaderSize;
    for (int row : rows) {
        const int64_t length = MemoryFileLength(row);
        // A row the record refers to but whose memory file does not exist (-1) stops the save.
        if (length < 0 || length > kMaxThemeEntryBytes) return 0;
        payload += 8 + static_cast<size_t>(length);
    }
    if (payload > kMaxThemeFilePayload) return 0;
    std::vector<ThemeEntry> entries;
    for (int row : rows) {
        ThemeEntry e{row, {}};
        if (!ReadMemoryFile(row, e.bytes)) return 0;
        entries.push_back(std::move(e));
    }
    return docfile::WriteDataFilePayload(path, BuildThemePayload(record, entries), kDataFileBlockSize, password,
                                         record.editable == 0)
               ? 1
               : 0;
}

// Nobody is asked for a password here, so a protected file ends in the defaults just like a
// missing or damaged one.
int ReadThemeFile(const std::u16string& path, ThemeRecord& record) {
    std::vector<uint8_t> payload;
    ThemeRecord read;
    std::vector<ThemeEntry> entries;
    // The short circuit keeps the order: nothing is installed until the payload has been parsed to
    // its end.
    if (docfile::ReadDataFilePayload(path, nullptr, kMaxThemeFilePayload, payload) == docfile::ReadStatus::Ok &&
        ParseThemePayload(payload, read, entries) && InstallEntries(entries)) {
        std::memcpy(&record, &read, sizeof read);
        return 1;
    }
    DefaultThemeRecord(record);
    return 0;
}

int LoadThemeFile(const std::u16string& path, const std::u16string& standardPath,
                  const std::function<bool(std::u16string&)>& askPassword, ThemeRecord& record) {
    std::vector<uint8_t> payload;
    std::u16string password;
    if (docfile::ReadDataFileAsking(path, kMaxThemeFilePayload, askPassword, password, payload) !=
        docfile::ReadStatus::Ok)
        return 0;
    // ReadDataFileAsking fills password only when a given one opened the file, so a non-empty
    // string means the file was protected.
    const bool protectedFile = !password.empty();
    std::fill(password.begin(), password.end(), u'\0');
    return CommitThemePayload(payload, path, standardPath, protectedFile, {}, record);
}

int CommitThemePayload(const std::vector<uint8_t>& payload, const std::u16string& path,
                       const std::u16string& standardPath, bool protectedFile,
                       const std::function<void()>& beforeInstall, ThemeRecord& record) {
    ThemeRecord read;
    std::vector<ThemeEntry> entries;
    if (!ParseThemePayload(payload, read, entries)) return 0;
    // Runs while the memory files still hold the old design's contents, and not at all for a
    // payload that failed to parse.
    if (beforeInstall) beforeInstall();
    if (!InstallEntries(entries)) return 0;
    std::memcpy(&record, &read, sizeof read);
    // The standard design is written from what was accepted, without a password:
    // a protected standard design loaded onto itself is so opened for good.
    if (path != standardPath || protectedFile)
        docfile::WriteDataFilePayload(standardPath, BuildThemePayload(read, entries), kDataFileBlockSize, nullptr,
                                      read.editable == 0);
    return 1;
}

namespace {

// Both ends count, which makes 19 files, the same 19 as in the header's check of
// kMaxThemeFilePayload.
constexpr int kFirstThemeMemoryRow = 4;
constexpr int kLastThemeMemoryRow = 22;

} // namespace

// Reads the table directly, not through CDataFile, so the bytes are kept as stored. The present
// flag tells a missing file from an empty one, as neither has bytes.
ThemeMemoryFilesBackup::File ThemeMemoryFilesBackup::Read(int row) {
    File file;
    const char16_t* name = DataPaths::TableEntry(row, 0);
    const int32_t slot = g_pMemFileTable && name ? g_pMemFileTable->Find(name) : -1;
    if (slot < 0) return file;
    file.present = true;
    file.bytes.resize(static_cast<size_t>(g_pMemFileTable->GetSize(slot)));
    const int32_t got = file.bytes.empty()
                            ? 0
                            : g_pMemFileTable->Read(slot, file.bytes.data(), static_cast<int32_t>(file.bytes.size()));
    file.bytes.resize(static_cast<size_t>(std::max(got, 0)));
    return file;
}

// Keeps an element even for a missing file, so that a row always sits at index row - 4: row 16 at
// 12.
ThemeMemoryFilesBackup::ThemeMemoryFilesBackup() {
    for (int row = kFirstThemeMemoryRow; row <= kLastThemeMemoryRow; ++row) files_.push_back(Read(row));
}

// Compares each row with its current state and touches only those that differ. The backup itself
// does not change, so it can be restored again later.
bool ThemeMemoryFilesBackup::Restore() const {
    if (!g_pMemFileTable) return false;
    std::vector<int> changed;
    for (int row = kFirstThemeMemoryRow; row <= kLastThemeMemoryRow; ++row) {
        const File& kept = files_[static_cast<size_t>(row - kFirstThemeMemoryRow)];
        const File now = Read(row);
        if (now.present != kept.present || now.bytes != kept.bytes) changed.push_back(row);
    }
    // All changed files go before any is written back: the pool held the backup
    // whole, so it takes it again whatever grew or shrank in between.
    for (int row : changed) g_pMemFileTable->Remove(DataPaths::TableEntry(row, 0));
    // A row that was missing at backup time stays removed; one that was empty is created without a
    // write.
    for (int row : changed) {
        const File& kept = files_[static_cast<size_t>(row - kFirstThemeMemoryRow)];
        if (!kept.present) continue;
        const int32_t slot = g_pMemFileTable->Create(DataPaths::TableEntry(row, 0));
        if (slot >= 0 && !kept.bytes.empty())
            g_pMemFileTable->Write(slot, kept.bytes.data(), static_cast<int32_t>(kept.bytes.size()));
    }
    return !changed.empty();
}
