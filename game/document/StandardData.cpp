#include "game/document/StandardData.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/base/Path.h"

namespace fs = std::filesystem;

namespace {

// The name the standard files carry in the user's "DataFile/<kind>/" folders.
const char* const kStandardName = "標準添付データ";
const char* const kStandardFolders[] = {"Game", "Option", "Design",   "Player",  "Openings",
                                        "Book", "Eval",   "DataBase", "ExtFunc", "DllProject"};

bool CopyOnce(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec) || fs::exists(fs::symlink_status(target, ec))) return false;
    fs::create_directories(fs::path(target).parent_path(), ec);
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

} // namespace

std::vector<StandardDataCopy> StandardDataCopies(const DataPaths& paths) {
    const DataFolders& f = paths.Folders();
    const std::string user = f.user + "DataFile/";
    const std::string name = kStandardName;
    auto engineFile = [&](int column) {
        return std::make_pair(platform::NativePath(paths.GetInstallSourcePath(DATAPATH_ENGINE, column)),
                              paths.GetNativePath(DATAPATH_ENGINE, column));
    };
    std::vector<StandardDataCopy> copies;
    struct Kind {
        int column;
        const char* folder;
        const char* extension;
    };
    // Engine files first (the engine reads these), then the user's own copies.
    const Kind kinds[] = {{2, "Eval", ".zke"}, {0, "Book", ".zkb"}, {8, "Openings", ".zkm"}, {4, "DataBase", ".zkd"}};
    for (const Kind& k : kinds) {
        const auto [source, target] = engineFile(k.column);
        copies.push_back({source, target, true});
    }
    for (const Kind& k : kinds) {
        const auto [source, target] = engineFile(k.column);
        copies.push_back({source, user + k.folder + "/" + name + k.extension});
    }
    copies.push_back({platform::NativePath(paths.GetInstallSourcePath(DATAPATH_SETUP, 0)),
                      paths.GetNativePath(DATAPATH_SETUP, 0), true});
    // Whatever the Resource folder ships in its standard data folders (the designs).
    for (const char* folder : kStandardFolders) {
        const std::string from = f.resource + "DataFile/" + folder + "/";
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) copies.push_back({from + n, user + folder + "/" + n});
    }
    return copies;
}

int InstallStandardData(const DataPaths& paths) {
    std::error_code exists;
    const bool firstRun = !fs::exists(paths.Folders().data, exists);
    // Every standard data folder exists from the first start on, so the file
    // dialogs open where the user's files of each kind belong.
    for (const char* folder : kStandardFolders) {
        std::error_code ec;
        fs::create_directories(paths.Folders().user + "DataFile/" + folder, ec);
    }
    int copied = 0;
    for (const StandardDataCopy& c : StandardDataCopies(paths))
        if (firstRun || !c.firstRunOnly) copied += CopyOnce(c.source, c.target) ? 1 : 0;
    return copied;
}
