/*
 * Turns the arguments into a switch and a file name, and carries out the switches that end the
 * program instead of opening it. RunEndingSwitch works on the standard folders and hands back an
 * exit status, or -1 to let start-up go on. Installing fills the folders first, starts the
 * solver's set-up on a first run and then writes the settings and dialog folders. Removal tries
 * the trash for each folder and asks before deleting one for good. Outside programs are launched
 * through the caller's starter, or through StartOutsideProgram when that is empty.
 */
#include "Kestrivandole/StartSwitches.h"
#include "Kestrivandole/MainWindow.h"
#include "Kestrivandole/WindowPlacement.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "game/book/BookExchange.h"
#include "game/document/DataPaths.h"
#include "game/document/LocalSettings.h"
#include "game/document/StandardData.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "platform/ui/MessageBox.h"

namespace fs = std::filesystem;

namespace kestrivandole {

namespace {

struct SwitchName {
    const char* text;
    StartSwitch value;
};
constexpr SwitchName kSwitches[] = {
    {"/Install", StartSwitch::Install},
    {"/Uninstall", StartSwitch::Uninstall},
    {"/UninstallData", StartSwitch::UninstallData},
    {"/UseBootFolder", StartSwitch::UseBootFolder},
};

StartSwitch SwitchOf(const std::string& arg) {
    for (const SwitchName& s : kSwitches)
        if (arg == s.text) return s.value;
    return StartSwitch::None;
}

bool Start(const ProgramStarter& starter, const std::vector<std::string>& argv) {
    return starter ? starter(argv) : StartOutsideProgram(argv);
}

// The desktop's trash (the freedesktop.org layout): the folder moves into
// "files/" and a record of where it was and when goes into "info/". False when
// the trash cannot take it (no trash folder, another file system).
bool MoveToTrash(const std::string& path) {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string root;
    // An unset, empty or relative value is passed over, so the trash is not created under the
    // current directory. With neither variable usable, the caller falls back to asking about
    // deletion.
    if (dataHome && *dataHome == '/')
        root = dataHome;
    else if (home && *home == '/')
        root = std::string(home) + "/.local/share";
    else
        return false;
    const fs::path trash = fs::path(root) / "Trash";
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    fs::create_directories(trash / "info", ec);
    // Errors of the two create calls are ignored; what counts is that both folders exist now,
    // whether new or old.
    if (!fs::is_directory(trash / "files", ec) || !fs::is_directory(trash / "info", ec)) return false;
    const std::string base = fs::path(path).filename().string();
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    // Slashes stay as separators while reserved characters and non-ASCII bytes are escaped: a
    // space in the path is written as %20.
    const QByteArray where = QUrl::toPercentEncoding(QString::fromStdString(path), "/");
    // The names tried are the folder's own, then the same with ".1", ".2" and so on up to ".999".
    // Whatever stops a record from being created counts as a taken name and leads to the next one.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        const fs::path info = trash / "info" / (name + ".trashinfo");
        // The record is made first and exclusively: it reserves the name.
        std::FILE* f = std::fopen(info.c_str(), "wx");
        if (!f) continue;
        const std::string text = "[Trash Info]\nPath=" + where.toStdString() + "\nDeletionDate=" + when + "\n";
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        const bool closed = std::fclose(f) == 0;
        // The close is checked as well because buffered text may fail to reach the disk only then.
        // The exists test matters since rename would silently replace an empty folder of that
        // name; rename itself fails across file systems.
        if (written && closed && !fs::exists(trash / "files" / name, ec) &&
            std::rename(path.c_str(), (trash / "files" / name).c_str()) == 0)
            return true;
        // The folder has not moved, so its record is withdrawn; after one name was reserved no
        // other is tried.
        fs::remove(info, ec);
        return false;
    }
    return false;
}

// The folder goes to the desktop's trash, where the user can still get it back;
// only when the trash cannot take it is it deleted, after the user agreed.
void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::exists(folder, ec)) return;
    // With a trailing slash the path's filename() would be empty and the trash entry would have no
    // name. A lone "/" is kept as it is.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (MoveToTrash(path)) return;
    const std::u16string text = u"次のフォルダをごみ箱に移動できませんでした。\n\n" + platform::Utf8ToUtf16(path) +
                                u"\n\n元に戻せないように削除しますか？";
    // The second button, No, is the default, so pressing Enter at once does not delete anything.
    if (ui::ShowSystemMessageBox(text, ui::MB_YESNO | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2) == ui::IDYES)
        fs::remove_all(path, ec);
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (!args.empty()) line.startSwitch = SwitchOf(args.front());
    // A switch is skipped here at any position, although only the first argument can take effect:
    // "a.x /Install" gives the file "a.x" and no switch, "/UseBootFolder a.x" gives both.
    for (const std::string& arg : args)
        if (!arg.empty() && SwitchOf(arg) == StartSwitch::None) {
            line.file = arg;
            break;
        }
    return line;
}

bool StartSolverInstall(const DataFolders& folders, const ProgramStarter& starter) {
    std::error_code ec;
    // The name is appended without a separator, so folders.program has to end in a slash.
    const std::string beside = folders.program + "ZKSolver";
    const std::string program = fs::is_regular_file(beside, ec) ? beside : "ZKSolver";
    return Start(starter, {program, "/Install"});
}

void UninstallUserData() {
    const DataFolders f = DataPaths::StandardFolders(false);
    // RemoveFolder ignores empty and absent entries, so a folder lying inside one already removed
    // does no harm here.
    for (const std::string& folder : {f.user, f.config, f.data}) RemoveFolder(folder);
    RemoveFolder(platform::ConfigFolder() + "/ZKSOLVER");
}

void UninstallProgram(const DataFolders& folders, const ProgramStarter& starter) {
    UninstallUserData();
    std::error_code ec;
    const std::string script = folders.resource + "Setup/Uninstall.sh";
    if (fs::is_regular_file(script, ec)) Start(starter, {"/bin/sh", script});
}

int InstallUserData(const DataPaths& paths, bool firstRun) {
    return InstallStandardData(paths, firstRun, [](const std::u16string& book, const std::u16string& target) {
        return BuildStandardDatabase(book.c_str(), target.c_str(), static_cast<int32_t>(std::time(nullptr))) != 0;
    });
}

LocalPropScreen CurrentSettingsScreen() {
    const std::vector<ui::Rect> screens = AvailableScreenAreas();
    // Without any screen reported, a 1920 by 1080 desktop stands in, so the sizes are not zero.
    const ui::Rect desktop = screens.empty() ? ui::Rect{0, 0, 1920, 1080} : screens.front();
    LocalPropScreen screen;
    screen.scale = DisplayScale();
    screen.desktopWidth = desktop.Width();
    screen.desktopHeight = desktop.Height();
    return screen;
}

int RunEndingSwitch(StartSwitch startSwitch, const ProgramStarter& starter) {
    const DataFolders folders = DataPaths::StandardFolders(false);
    switch (startSwitch) {
    case StartSwitch::Install: {
        std::error_code ec;
        // Must be read before InstallUserData fills the folders; afterwards every run would look
        // like a later one and the solver's set-up would not start.
        const bool firstRun = !fs::exists(folders.data, ec);
        const DataPaths paths(folders);
        InstallUserData(paths, firstRun);
        if (firstRun) StartSolverInstall(folders, starter);
        // The program ends as after a run: the settings and the file dialogs'
        // folders are written, but never over a file that could not be read (the
        // next start keeps that one aside).
        const std::u16string settingsFile = paths.GetDataPath(DATAPATH_SETUP, 6);
        // Taken before anything is saved. Together with the load result it gives three cases: a
        // file that loads is written back, a missing one is created, and one that exists but does
        // not load is left untouched.
        const bool hadSettings = fs::exists(platform::NativePath(settingsFile), ec);
        LocalPropRecord settings{};
        // New settings fit the display as the next start will find it.
        if (LoadLocalProp(settingsFile, CurrentSettingsScreen(), settings) == 1 || !hadSettings)
            SaveLocalProp(settingsFile, settings);
        const std::u16string dirsFile = paths.GetDataPath(DATAPATH_SETUP, 5);
        const bool hadDirs = fs::exists(platform::NativePath(dirsFile), ec);
        InitialDirTable dirs;
        if (dirs.LoadInitialDirs(dirsFile, folders) || !hadDirs) dirs.SaveInitialDirs(dirsFile);
        return 0;
    }
    case StartSwitch::Uninstall:
        if (ui::ShowSystemMessageBox(u"ソフトウェアのアンインストールを実行しますか？",
                                     ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES)
            return 1;
        // The settings are not written back afterwards: that would bring the
        // data folder back.
        UninstallProgram(folders, starter);
        return 0;
    case StartSwitch::UninstallData: {
        LocalPropRecord settings{};
        // Only the installed flag is used, so a default screen will do. The record starts zeroed:
        // if loading leaves it so, the flag is 0 and nothing is removed.
        LoadLocalProp(DataPaths(folders).GetDataPath(DATAPATH_SETUP, 6), LocalPropScreen{}, settings);
        if (settings.installed != 0) UninstallUserData();
        return 1;
    }
    case StartSwitch::None:
    case StartSwitch::UseBootFolder: break;
    }
    // Only None and UseBootFolder get here; the other switches have returned 0 or 1.
    return -1;
}

} // namespace kestrivandole
