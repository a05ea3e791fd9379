#pragma once
// Every data file of the game program is named by a row and a column of one table
// and resolved here into a full path. On Linux the data root is split over the XDG
// folders: settings ("Setup/...") under the configuration folder, engine data,
// players and designs under the data folder, and the folders the user opens files
// from ("DataFile/...") under Documents; each of them ends in "KestrivandolePro/".
// Built-in files lie in the shipped-files folder (InstallPaths.h). Paths: UTF-16
// with '/' separators (memory files keep their '|' names).
//
// The table also keeps the remembered start folders of the file dialogs
// (InitialDirTable) and finds free computer-player file names.
#include <array>
#include <cstdint>
#include <string>

constexpr int kDataPathRows = 30;
constexpr int kInitialDirCount = 32;
constexpr size_t kInitialDirMaxBytes = 272; // one stored entry, its NUL included

// Rows of the table that name files of other parts of the program.
enum : int {
    DATAPATH_SETUP = 0,          // Design, Option, Network, (3), help, InitDir, LocalProp, Game, NewGame, History
    DATAPATH_ENGINE = 1,         // books, evaluation, database, ...
    DATAPATH_PLAYERS = 2,        // the computer-player folder
    DATAPATH_MODULES = 3,        // user evaluation modules
    DATAPATH_FIRST_SOUND = 4,    // 4..15 event sounds
    DATAPATH_FIRST_PICTURE = 16, // 16..22 design pictures
    DATAPATH_HUMAN_FACES = 23,
    DATAPATH_COMPUTER_FACES = 24,
    DATAPATH_NETWORK_FACES = 25,
    DATAPATH_HTML = 26,
    DATAPATH_APPLET = 27,
    DATAPATH_EDIT_WORK = 28,
    DATAPATH_SOUND_EDITOR = 29,
};

// Native folders (UTF-8), each ending in '/'.
struct DataFolders {
    std::string program;   // the program's folder
    std::string resource;  // built-in files (platform::ResourceFolderFor)
    std::string documents; // the user's Documents folder
    std::string config;    // settings root
    std::string data;      // engine data, players and designs
    std::string user;      // the folders the user keeps files in (DataFile/...)
};

class DataPaths {
public:
    // The XDG places, or, with useBootFolder, everything below the program folder's
    // "KestrivandolePro/".
    static DataFolders StandardFolders(bool useBootFolder);
    static DataFolders FoldersUnder(const std::string& programFolder, const std::string& documents,
                                    const std::string& config, const std::string& data);

    explicit DataPaths(const DataFolders& folders) : folders_(folders) {}
    const DataFolders& Folders() const { return folders_; }

    // Number of columns of a row; for the variant rows 4 to 25 one more than the
    // number of consecutive built-in variants present in the Resource folder.
    int GetDataPathCount(int row) const;
    // Path of (row, column); a column outside the row becomes 1. Empty for a row
    // outside 0..29 and for the reserved columns 3 and 10 of row 0.
    std::u16string GetDataPath(int row, int column) const;
    std::string GetNativePath(int row, int column) const;
    // The matching file in the Resource folder, the installation's source.
    std::u16string GetInstallSourcePath(int row, int column) const;
    // The file-name part of GetDataPath(26, column).
    std::u16string GetDataFileName(int column) const;
    // The stored entry text of (row, column) as in the table ('\' separators).
    static const char16_t* TableEntry(int row, int column);
    static int TableEntryCount(int row);

    // Full path of a free "PlayerDataNN.zkp" in the player folder (00 to 99, the
    // lowest free number), empty when all 100 are taken.
    std::u16string GetFreePlayerFileName() const;

private:
    std::string RootOf(const std::u16string& entry) const;
    DataFolders folders_;
};

// The start folders of the file dialogs, one per kind of dialog.
class InitialDirTable {
public:
    void ResetInitialDirs(const DataFolders& folders);
    const std::u16string& GetInitialDir(int kind) const;
    // Keeps the folder of a file: the part of path before its last '/' ("/" for a
    // file at the root). A path without a folder leaves the entry as it was.
    void SetInitialDir(int kind, const std::u16string& path);
    // Keeps folder itself (a trailing '/' dropped), for the dialogs that hand over
    // the folder of the chosen file rather than the file. An empty folder leaves
    // the entry as it was.
    void SetInitialFolder(int kind, const std::u16string& folder);
    static std::u16string GetFolderPart(const std::u16string& path);

    // Reads the table; on a file that cannot be opened (missing, damaged) the
    // defaults take over and the result is false. A file cut short gives false
    // too, with the entries read before the break and the others empty.
    bool LoadInitialDirs(const std::u16string& path, const DataFolders& folders);
    bool SaveInitialDirs(const std::u16string& path) const;

private:
    std::array<std::u16string, kInitialDirCount> dirs_;
};

// The file of path, or, when it does not exist, a file of the same folder whose
// name differs only in the case of ASCII letters (names the program's tables and
// older files spell in other cases).
std::string FindFileIgnoringCase(const std::string& nativePath);

// Removes the partial copies that saves cut off by a crash left beside the data
// files and the computer players' files (the temporary names of whole-file saves,
// nothing else). Only at start-up, before anything saves. Returns how many.
int RemoveAbandonedSaves(const DataPaths& paths);
