/*
 * Turns a row and column of fixed tables into the full path of a data file, and keeps a saved
 * table of starting folders, one per kind. FoldersUnder settles the root folders; GetDataPath then
 * looks up the entry and chooses the resource, config or data folder for it. The functions for
 * install sources, file names and free player files build on the same tables. Rows 4 to 25 differ
 * from the rest: their columns are counted on disk at each call, so the answer follows the files
 * that are there.
 */
#include "game/document/DataPaths.h"

#include "game/document/DocumentFiles.h"
#include "platform/base/CodePage.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace {

// Each row ends with nullptr. Variant rows: entry 0 the memory file, entry 1 the
// base name of the numbered built-in variants.
const char16_t* const kRow0[] = {u"Setup\\Design.zkt",
                                 u"Setup\\Option.zko",
                                 u"Setup\\Network.zkn",
                                 u"",
                                 u"Setup\\Kestrivandole.chm",
                                 u"Setup\\InitDir.zki",
                                 u"Setup\\LocalProp.zkl",
                                 u"Setup\\Game.zkg",
                                 u"Setup\\NewGame.zkg",
                                 u"Setup\\GameHistory.zky",
                                 u"",
                                 u"Setup\\Uninstall.bat",
                                 nullptr};
// A column is simply a position in the row: inserting an entry would renumber the ones after it,
// so a new one belongs just before the nullptr.
const char16_t* const kRow1[] = {u"ReversiEngine\\Book0.zkb",
                                 u"ReversiEngine\\Book1.zkb",
                                 u"ReversiEngine\\Eval0.zke",
                                 u"ReversiEngine\\Eval1.zke",
                                 u"ReversiEngine\\DataBase.zkd",
                                 u"ReversiEngine\\AutoInfo.zka",
                                 u"ReversiEngine\\DataBase.tmp",
                                 u"ReversiEngine\\DataBase.zks",
                                 u"ReversiEngine\\Openings.zkm",
                                 u"ReversiEngine\\CacheData.zkh",
                                 u"ReversiEngine\\WorkerStat.zkw",
                                 u"ReversiEngine\\HybridSetup.bin",
                                 nullptr};
const char16_t* const kRow2[] = {u"Player\\", nullptr};
const char16_t* const kRow3[] = {u"ReversiEngine\\Module\\", nullptr};
// Indexed with row - 4, so the twelve names belong to rows 4 to 15. The leading '|' marks a memory
// file, which has no place on disk.
const char16_t* const kSoundNames[] = {u"|Boot.dat", u"|Start.dat",  u"|Pause.dat", u"|Resume.dat",
                                       u"|End.dat",  u"|Close.dat",  u"|Think.dat", u"|Wait.dat",
                                       u"|Move.dat", u"|Notice.dat", u"|Good.dat",  u"|Bad.dat"};
// Indexed with row - 16: seven names for rows 16 to 22.
const char16_t* const kPictureNames[] = {u"|Frame.dat", u"|Board.dat", u"|Black.dat", u"|White.dat",
                                         u"|Chart.dat", u"|Panel.dat", u"|Back.dat"};
// Rows 23 to 25, the face rows of BuiltInFaces.h, in the same order.
const char16_t* const kFaceBases[] = {u"Design\\Face", u"Design\\CompFace", u"Design\\NetFace"};
// GetDataPath treats column 13 of this row, Setup\database.zkd, differently from the others, so
// the order here is tied to that test.
const char16_t* const kRow26[] = {u"Html\\ZKData\\black.gif",
                                  u"Html\\ZKData\\white.gif",
                                  u"Html\\ZKData\\blackhint.gif",
                                  u"Html\\ZKData\\whitehint.gif",
                                  u"Html\\ZKData\\blacklast.gif",
                                  u"Html\\ZKData\\whitelast.gif",
                                  u"Html\\ZKData\\space.gif",
                                  u"Html\\ZKData\\board.gif",
                                  u"Html\\ZKData\\zklib.js",
                                  u"Html\\ZKData\\zkstyle.css",
                                  u"Html\\ZKData\\zkviewer.jar",
                                  u"Setup\\design.zkt",
                                  u"ReversiEngine\\openings.zkm",
                                  u"Setup\\database.zkd",
                                  u"Html\\game1.html",
                                  u"Html\\game2.html",
                                  u"Html\\game3.html",
                                  u"Html\\game4.html",
                                  u"Html\\game5.html",
                                  u"Html\\game6.html",
                                  u"Html\\game7.html",
                                  u"Html\\game8.html",
                                  u"Html\\database1.html",
                                  u"Html\\database2.html",
                                  u"ReversiEngine\\book0.zkb",
                                  nullptr};
const char16_t* const kRow27[] = {u"Applet\\zkapplet.jar", u"Design\\", u"Applet\\human.zkp", u"Applet\\zkapplet.html",
                                  nullptr};
// GetDataPath does not use the text of column 2, since it asks the platform for that program's
// path; GetInstallSourcePath does use it.
const char16_t* const kRow28[] = {u"Setup\\EditWork.bmp", u"Setup\\EditWork.wav", u"Design\\Sondravelin.exe", nullptr};
const char16_t* const kRow29[] = {u"Design\\Sondravelin.exe", nullptr};

// A folder-less, built-in variant cannot be numbered beyond this, whatever the
// Resource folder holds.
constexpr int kMaxVariants = 999;

// Rows in which column 0 is a memory file and columns from 1 up are numbered files: twelve sound
// rows, seven picture rows and three face rows.
bool IsVariantRow(int row) { return row >= 4 && row <= 25; }

// The sound rows share one base and the picture rows another, so rows 4 and 15 both lead to
// Sound1.dat; the face rows have a base each. The row must be a variant row: one above 25 would
// index past kFaceBases.
const char16_t* VariantBase(int row) {
    if (row <= 15) return u"Design\\Sound";
    if (row <= 22) return u"Design\\Bitmap";
    return kFaceBases[row - 23];
}

const char16_t* VariantMemoryName(int row) {
    if (row <= 15) return kSoundNames[row - 4];
    if (row <= 22) return kPictureNames[row - 16];
    return u"|Work.dat";
}

// Variant rows and unknown rows give nullptr, which TableEntryCount turns into a count of 0.
const char16_t* const* FixedRow(int row) {
    switch (row) {
    case 0: return kRow0;
    case 1: return kRow1;
    case 2: return kRow2;
    case 3: return kRow3;
    case 26: return kRow26;
    case 27: return kRow27;
    case 28: return kRow28;
    case 29: return kRow29;
    default: return nullptr;
    }
}

std::string Slashed(std::u16string_view entry) { return platform::NativePath(entry); }

// Opening the file tests more than its presence: a variant that exists but may not be read ends
// the count in GetDataPathCount as well.
bool FileReadable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// With the closing slash in place, table entries can be appended to a folder by plain
// concatenation.
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

DataFolders DataPaths::FoldersUnder(const std::string& programFolder, const std::string& documents,
                                    const std::string& config, const std::string& data) {
    DataFolders f;
    f.program = WithSlash(programFolder);
    f.resource = platform::ResourceFolderFor(f.program);
    f.documents = WithSlash(documents);
    f.config = WithSlash(config) + "KestrivandolePro/";
    f.data = WithSlash(data) + "KestrivandolePro/";
    // The documents folder itself stays without the program's subfolder, because ResetInitialDirs
    // offers it as a starting folder in its own right.
    f.user = f.documents + "KestrivandolePro/";
    return f;
}

DataFolders DataPaths::StandardFolders(bool useBootFolder) {
    const std::string program = platform::ProgramFolder();
    // Everything then lives beside the program: config, data and user are one and the same folder,
    // KestrivandolePro/ under the program folder, and documents is the program folder itself.
    if (useBootFolder) {
        DataFolders f = FoldersUnder(program, program, program, program);
        f.config = f.data = f.user;
        return f;
    }
    return FoldersUnder(program, platform::DocumentsFolder(), platform::ConfigFolder(), platform::DataFolder());
}

// For a variant row, column 1 gives the bare base name with neither number nor extension;
// GetDataPath builds the real file name from it. A column outside the table gives nullptr.
const char16_t* DataPaths::TableEntry(int row, int column) {
    if (IsVariantRow(row)) {
        if (column == 0) return VariantMemoryName(row);
        if (column == 1) return VariantBase(row);
        return nullptr;
    }
    const char16_t* const* entries = FixedRow(row);
    if (!entries || column < 0 || column >= TableEntryCount(row)) return nullptr;
    return entries[column];
}

// Counts up to the nullptr, so the empty strings in row 0 count too and keep the later columns in
// place: that row has 12.
int DataPaths::TableEntryCount(int row) {
    if (IsVariantRow(row)) return 2;
    const char16_t* const* entries = FixedRow(row);
    int n = 0;
    while (entries && entries[n]) ++n;
    return n;
}

int DataPaths::GetDataPathCount(int row) const {
    if (!IsVariantRow(row)) return TableEntryCount(row);
    const std::string base = folders_.resource + Slashed(VariantBase(row));
    // Column 0, the memory file, is part of the count, so k starts at 1 and is 1 when there are no
    // files. The numbering must have no gap: with Sound1.dat, Sound2.dat and Sound4.dat the loop
    // stops at k = 3, leaving columns 0 to 2, and Sound4.dat is not reached.
    int k = 1;
    while (k <= kMaxVariants && FileReadable(base + std::to_string(k) + ".dat")) ++k;
    return k;
}

// Searching backwards from position 0 only tests the start of the entry. The test needs the
// table's own spelling, backslash and capital S included, so it takes the entry before Slashed has
// converted it.
std::string DataPaths::RootOf(const std::u16string& entry) const {
    return entry.rfind(u"Setup\\", 0) == 0 ? folders_.config : folders_.data;
}

std::u16string DataPaths::GetDataPath(int row, int column) const {
    if (row < 0 || row >= kDataPathRows) return {};
    if (column < 0 || column >= GetDataPathCount(row)) column = 1;
    // A column out of range has become 1 by now, so a stored choice of variant 7 leads to variant
    // 1 when only two are installed. Column 0 returns its '|' name without a folder.
    if (IsVariantRow(row)) {
        if (column == 0) return VariantMemoryName(row);
        return platform::ProgramPath(folders_.resource + Slashed(VariantBase(row)) + std::to_string(column) + ".dat");
    }
    const std::u16string entry = TableEntry(row, column);
    if (entry.empty()) return {};
    // The audio clip editor is a program of the suite, not a shipped data file.
    if ((row == 29 && column == 0) || (row == 28 && column == 2))
        return platform::ProgramPath(platform::SoundEditorProgramFor(folders_.program));
    std::string path;
    // These entries are read from the resource folder. Row 26 column 13 is left out and goes to
    // the config folder through its Setup prefix, while the .chm in column 4 is the only entry of
    // row 0 taken from the resources.
    if (row == 27 || row == 29 || (row == 26 && column != 13) || (row == 0 && column == 4)) {
        // The HTML templates name some installed files in other letter cases.
        path = folders_.resource + Slashed(entry);
        if (row == 26) path = FindFileIgnoringCase(path);
    } else {
        // For example, row 1 column 0 becomes ReversiEngine/Book0.zkb under the data folder, and
        // row 0 column 1 becomes Setup/Option.zko under the config folder.
        path = RootOf(entry) + Slashed(entry);
    }
    return platform::ProgramPath(path);
}

std::string DataPaths::GetNativePath(int row, int column) const {
    return platform::NativePath(GetDataPath(row, column));
}

// Where the installed copy of a file lies, as opposed to the user's own: row 0 column 0 is looked
// for under the resource folder here, but under the config folder by GetDataPath. Variant rows use
// the resource folder in both.
std::u16string DataPaths::GetInstallSourcePath(int row, int column) const {
    if (row < 0 || row >= kDataPathRows) return {};
    if (IsVariantRow(row)) return GetDataPath(row, column);
    if (column < 0 || column >= GetDataPathCount(row)) column = 1;
    const std::u16string entry = TableEntry(row, column);
    if (entry.empty()) return {};
    return platform::ProgramPath(folders_.resource + Slashed(entry));
}

std::u16string DataPaths::GetDataFileName(int column) const {
    const std::u16string path = GetDataPath(DATAPATH_HTML, column);
    const size_t slash = path.find_last_of(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Gives the lowest number that no file in the player folder uses. Nothing is created or reserved,
// so two calls without a save in between return the same name. If the folder cannot be opened, no
// number counts as taken and the result is PlayerData00.zkp.
std::u16string DataPaths::GetFreePlayerFileName() const {
    const std::string folder = GetNativePath(DATAPATH_PLAYERS, 0);
    bool taken[100] = {};
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const char* n = e->d_name;
            // "PlayerData??.zkp" as the Windows file search matched it: letters in any case.
            if (std::strlen(n) != 16 || strncasecmp(n, "PlayerData", 10) != 0 || strcasecmp(n + 12, ".zkp") != 0)
                continue;
            // Sixteen characters are ten letters, two digits and the extension, so the digits
            // stand at 10 and 11: PLAYERDATA07.ZKP sets taken[7]. Without this test a name such as
            // PlayerDataXY.zkp would index outside the array.
            if (n[10] >= '0' && n[10] <= '9' && n[11] >= '0' && n[11] <= '9')
                taken[(n[10] - '0') * 10 + n[11] - '0'] = true;
        }
        closedir(d);
    }
    for (int i = 0; i < 100; ++i) {
        if (taken[i]) continue;
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", i);
        return platform::ProgramPath(folder + name);
    }
    // All hundred numbers are in use, so callers must be ready for an empty name.
    return {};
}

// Only the last part of the path is compared without regard to case; the folders before it must
// match as written. An exact hit returns at once without reading the folder. When nothing matches,
// the given path comes back, so a result does not prove that the file exists.
std::string FindFileIgnoringCase(const std::string& nativePath) {
    struct stat st;
    if (::stat(nativePath.c_str(), &st) == 0) return nativePath;
    const size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash);
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    std::string found = nativePath;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcasecmp(e->d_name, name.c_str()) == 0) {
                found = folder + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// --- InitialDirTable -------------------------------------------------------

void InitialDirTable::ResetInitialDirs(const DataFolders& folders) {
    static const char* const kUserFolders[] = {"Game", "Design", "Player", "Openings", "Book", "Eval", "DataBase"};
    for (auto& d : dirs_) d.clear();
    for (int k = 0; k < 7; ++k) dirs_[k] = platform::ProgramPath(folders.user + "DataFile/" + kUserFolders[k]);
    for (int k = 7; k < 28; ++k) dirs_[k] = platform::ProgramPath(folders.documents);
    // These two replace the documents folder that the loop has just put there, so they must come
    // after it.
    dirs_[22] = platform::ProgramPath(folders.user + "DataFile/ExtFunc");
    dirs_[23] = platform::ProgramPath(folders.user + "DataFile/Option");
    // Folders are kept without their trailing separator, as SetInitialDir cuts them.
    for (auto& d : dirs_)
        if (d.size() > 1 && d.back() == u'/') d.pop_back();
}

// The reference points into the table, so a later set, load or reset changes what the caller sees;
// copy the string to keep it.
const std::u16string& InitialDirTable::GetInitialDir(int kind) const {
    static const std::u16string empty;
    return kind >= 0 && kind < kInitialDirCount ? dirs_[kind] : empty;
}

// "/a/b.zkg" gives "/a" and "/b.zkg" gives "/", while a bare file name gives an empty string,
// which SetInitialFolder then ignores.
std::u16string InitialDirTable::GetFolderPart(const std::u16string& path) {
    const size_t slash = path.find_last_of(u'/');
    if (slash == std::u16string::npos) return {};
    return slash == 0 ? std::u16string(u"/") : path.substr(0, slash);
}

void InitialDirTable::SetInitialDir(int kind, const std::u16string& path) {
    SetInitialFolder(kind, GetFolderPart(path));
}

void InitialDirTable::SetInitialFolder(int kind, const std::u16string& folder) {
    // An empty entry would also end the saved table early (its count stops at
    // the first empty entry): an empty folder changes nothing.
    if (kind < 0 || kind >= kInitialDirCount || folder.empty()) return;
    // The trimming stops at one character so that the root "/" survives; "/games//" is kept as
    // "/games".
    std::u16string kept = folder;
    while (kept.size() > 1 && kept.back() == u'/') kept.pop_back();
    dirs_[kind] = std::move(kept);
}

bool InitialDirTable::LoadInitialDirs(const std::u16string& path, const DataFolders& folders) {
    std::vector<uint8_t> payload;
    // Only a failed read brings the defaults back. The later failures also return false but keep
    // the entries read so far, so false alone does not tell which table is in place.
    if (docfile::ReadDataFilePayload(path, nullptr, 64 * 1024, payload) != docfile::ReadStatus::Ok) {
        ResetInitialDirs(folders);
        return false;
    }
    // A file that opens but ends early gives what it holds: the entries read up
    // to the break, the others empty (no count at all: an empty table).
    dirs_ = {};
    docfile::ByteReader in(payload);
    int32_t count = 0;
    // The count comes from the file and drives the index into dirs_, so it is checked before
    // anything is stored.
    if (!in.I32(count) || count < 0 || count > kInitialDirCount) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t length = 0;
        // The length includes the closing NUL, so it is at least 1, and "/home" is stored with 6.
        // The sign is tested before the cast, which would turn a negative length into a huge size.
        if (!in.I32(length) || length < 1 || static_cast<size_t>(length) > kInitialDirMaxBytes) return false;
        const uint8_t* text = in.Take(static_cast<size_t>(length));
        if (!text) return false;
        dirs_[size_t(i)] = docfile::AnsiField(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    }
    return true;
}

bool InitialDirTable::SaveInitialDirs(const std::u16string& path) const {
    int32_t count = 0;
    while (count < kInitialDirCount && !dirs_[count].empty()) ++count;
    docfile::ByteWriter out;
    out.I32(count);
    for (int32_t i = 0; i < count; ++i) {
        std::string ansi = platform::Utf16ToAnsi(dirs_[i]);
        // The limit counts the NUL, as in LoadInitialDirs. A longer entry would make loading stop
        // there and lose the ones after it, so the path is shortened instead.
        if (ansi.size() + 1 > kInitialDirMaxBytes) {
            char cut[kInitialDirMaxBytes];
            platform::Utf16ToAnsi(dirs_[i], cut, sizeof cut);
            ansi = cut;
        }
        out.I32(static_cast<int32_t>(ansi.size() + 1));
        out.Bytes(ansi.c_str(), ansi.size() + 1);
    }
    return docfile::WriteDataFilePayload(path, out.Data(), 0x100000, nullptr, false);
}
