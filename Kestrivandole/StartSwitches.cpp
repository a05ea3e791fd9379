#include "Kestrivandole/StartSwitches.h"

#include <QFile>
#include <QString>

#include <filesystem>
#include <system_error>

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

// The folder goes to the desktop's trash, where the user can still get it back;
// only when the trash cannot take it is it deleted, after the user agreed.
void RemoveFolder(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::exists(folder, ec)) return;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (QFile::moveToTrash(QString::fromStdString(path))) return;
    const std::u16string text = u"次のフォルダをごみ箱に移動できませんでした。\n\n" + platform::Utf8ToUtf16(path) +
                                u"\n\n元に戻せないように削除しますか？";
    if (ui::ShowSystemMessageBox(text, ui::MB_YESNO | ui::MB_ICONWARNING | ui::MB_DEFBUTTON2) == ui::IDYES)
        fs::remove_all(path, ec);
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (!args.empty()) line.startSwitch = SwitchOf(args.front());
    for (const std::string& arg : args)
        if (!arg.empty() && SwitchOf(arg) == StartSwitch::None) {
            line.file = arg;
            break;
        }
    return line;
}

bool StartSolverInstall(const DataFolders& folders, const ProgramStarter& starter) {
    std::error_code ec;
    const std::string beside = folders.program + "ZKSolver";
    const std::string program = fs::is_regular_file(beside, ec) ? beside : "ZKSolver";
    return Start(starter, {program, "/Install"});
}

void UninstallUserData() {
    const DataFolders f = DataPaths::StandardFolders(false);
    for (const std::string& folder : {f.user, f.config, f.data}) RemoveFolder(folder);
    RemoveFolder(platform::ConfigFolder() + "/ZKSOLVER");
}

void UninstallProgram(const DataFolders& folders, const ProgramStarter& starter) {
    UninstallUserData();
    std::error_code ec;
    const std::string script = folders.resource + "Setup/Uninstall.sh";
    if (fs::is_regular_file(script, ec)) Start(starter, {"/bin/sh", script});
}

int RunEndingSwitch(StartSwitch startSwitch, const ProgramStarter& starter) {
    const DataFolders folders = DataPaths::StandardFolders(false);
    switch (startSwitch) {
    case StartSwitch::Install: {
        std::error_code ec;
        const bool firstRun = !fs::exists(folders.data, ec);
        InstallStandardData(DataPaths(folders));
        if (firstRun) StartSolverInstall(folders, starter);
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
        LoadLocalProp(DataPaths(folders).GetDataPath(DATAPATH_SETUP, 6), LocalPropScreen{}, settings);
        if (settings.installed != 0) UninstallUserData();
        return 1;
    }
    case StartSwitch::None:
    case StartSwitch::UseBootFolder: break;
    }
    return -1;
}

} // namespace kestrivandole
