#include "game/document/StandardData.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "platform/base/Path.h"

namespace fs = std::filesystem;

namespace {

// The name the standard files carry in the user's "DataFile/<kind>/" folders.
const char* const kStandardName = "標準添付データ";
const char* const kStandardFolders[] = {"Game", "Option", "Design",   "Player",  "Openings",
                                        "Book", "Eval",   "DataBase", "ExtFunc", "DllProject"};

// makeFolder: the first start makes the target's folder; a later start copies
// only into a folder that is still there, so a standard folder the user removed
// stays removed with its file.
bool CopyOnce(const std::string& source, const std::string& target, bool makeFolder) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || fs::exists(fs::symlink_status(target, ec))) return false;
    if (makeFolder) fs::create_directories(fs::path(target).parent_path(), ec);
    if (!fs::is_directory(fs::path(target).parent_path(), ec)) return false;
    // Copied beside the target, then linked to its name: the link fails when the
    // target appeared meanwhile, so nothing the user has is ever replaced.
    const std::string temp = target + ".install-tmp";
    fs::remove(temp, ec);
    if (!fs::copy_file(source, temp, ec) || ec) {
        fs::remove(temp, ec);
        return false;
    }
    fs::create_hard_link(temp, target, ec);
    const bool linked = !ec;
    fs::remove(temp, ec);
    return linked;
}

// The regular files of a folder (not descended) that pass keep, sorted by name.
std::vector<std::string> FilesIn(const std::string& folder, bool (*keep)(const std::string&)) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (it->is_regular_file(ec) && (!keep || keep(n))) names.push_back(std::move(n));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "PlayerData??.zkp", any two characters, letters in any case as the system's
// file search matched them.
bool IsShippedPlayerFile(const std::string& n) {
    return n.size() == 16 && strncasecmp(n.c_str(), "PlayerData", 10) == 0 && strcasecmp(n.c_str() + 12, ".zkp") == 0;
}

} // namespace

std::vector<StandardDataCopy> StandardDataCopies(const DataPaths& paths) {
    const DataFolders& f = paths.Folders();
    const std::string user = f.user + "DataFile/";
    const std::string name = kStandardName;
    const auto source = [&](int row, int column) {
        return platform::NativePath(paths.GetInstallSourcePath(row, column));
    };
    std::vector<StandardDataCopy> copies;
    // First start: every engine file the Resource folder ships, the settings and
    // the computer players, then the standard data folders.
    for (int column = 0; column < paths.GetDataPathCount(DATAPATH_ENGINE); ++column)
        copies.push_back({source(DATAPATH_ENGINE, column), paths.GetNativePath(DATAPATH_ENGINE, column), true});
    for (int column : {1, 0})
        copies.push_back({source(DATAPATH_SETUP, column), paths.GetNativePath(DATAPATH_SETUP, column), true});
    const std::string players = source(DATAPATH_PLAYERS, 0);
    for (const std::string& n : FilesIn(players, IsShippedPlayerFile))
        copies.push_back({players + n, paths.GetNativePath(DATAPATH_PLAYERS, 0) + n, true});
    for (const char* folder : kStandardFolders) {
        const std::string from = f.resource + "DataFile/" + folder + "/";
        for (const std::string& n : FilesIn(from, nullptr)) copies.push_back({from + n, user + folder + "/" + n, true});
    }
    // Every start: the user's copies of the standard evaluation data, book and
    // openings, the worker's shipped files, and the copies of the database the
    // program works with.
    struct Kind {
        int column;
        const char* folder;
        const char* extension;
    };
    for (const Kind& k : {Kind{2, "Eval", ".zke"}, Kind{0, "Book", ".zkb"}})
        copies.push_back({source(DATAPATH_ENGINE, k.column), user + k.folder + "/" + name + k.extension});
    const std::string worker = f.resource + "ZKWorker/";
    for (const std::string& n : FilesIn(worker, nullptr)) copies.push_back({worker + n, f.data + n});
    copies.push_back({source(DATAPATH_ENGINE, 8), user + "Openings/" + name + ".zkm"});
    const std::string database = paths.GetNativePath(DATAPATH_ENGINE, 4);
    copies.push_back({database, user + "DataBase/" + name + ".zkd"});
    copies.push_back({database, paths.GetNativePath(DATAPATH_HTML, 13)});
    return copies;
}

int InstallStandardData(const DataPaths& paths) {
    std::error_code ec;
    return InstallStandardData(paths, !fs::exists(paths.Folders().data, ec));
}

int InstallStandardData(const DataPaths& paths, bool firstRun) { return InstallStandardData(paths, firstRun, {}); }

int InstallStandardData(const DataPaths& paths, bool firstRun, const StandardDatabaseBuilder& buildDatabase) {
    const DataFolders& f = paths.Folders();
    if (firstRun) {
        for (const std::string& folder : {f.data + "ReversiEngine", paths.GetNativePath(DATAPATH_MODULES, 0),
                                          paths.GetNativePath(DATAPATH_PLAYERS, 0), f.config + "Setup"}) {
            std::error_code ec;
            fs::create_directories(folder, ec);
        }
        // The standard data folders are made once: one the user removed later
        // stays removed, and so does the standard file that went in it.
        for (const char* folder : kStandardFolders) {
            std::error_code ec;
            fs::create_directories(f.user + "DataFile/" + folder, ec);
        }
    }
    int copied = 0;
    const std::string database = paths.GetNativePath(DATAPATH_ENGINE, 4);
    for (const StandardDataCopy& c : StandardDataCopies(paths)) {
        if (!firstRun && c.firstRunOnly) continue;
        if (c.firstRunOnly && buildDatabase && c.target == database) {
            // Made from the book copied just before it (the engine's files come in
            // column order, the book first), never over a database already there.
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(database, ec)) &&
                buildDatabase(paths.GetDataPath(DATAPATH_ENGINE, 0), paths.GetDataPath(DATAPATH_ENGINE, 4)))
                ++copied;
            continue;
        }
        copied += CopyOnce(c.source, c.target, firstRun) ? 1 : 0;
    }
    return copied;
}
