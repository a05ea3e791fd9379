/*
 * Runs the configuration utility: Run either removes the service after a question, or checks its
 * registration, reads the settings and shows the sheet of pages. The pages share the settings
 * object held here; ApplyPageSettings writes it to the settings file and then sends the service a
 * reload command. Commands travel as a status block through SendServiceCommand to the link, which
 * reports a missing service, an answer or a timeout. Settings and evaluation data come from their
 * own folders when these are set, else from the program folder.
 */
#include "ZKWorker/ZKWorkerConf/ConfApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <QApplication>

#include "ZKWorker/ServiceStatusBlock.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/ZKWorkerConf/ConfIcon.h"
#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "ZKWorker/ZKWorkerConf/PageClient.h"
#include "ZKWorker/ZKWorkerConf/PageCon.h"
#include "ZKWorker/ZKWorkerConf/PageLog.h"
#include "ZKWorker/ZKWorkerConf/PageOpt.h"
#include "ZKWorker/ZKWorkerConf/PageStat.h"
#include "ZKWorker/ZKWorkerConf/PageStatistics.h"
#include "ZKWorker/ZKWorkerConf/PageVer.h"
#include "ZKWorker/ZKWorkerConf/PageWeb.h"
#include "platform/base/CodePage.h"
#include "platform/base/CpuFeatures.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "shared/datafile/DataFile.h"

using namespace ui;

namespace {

const StringEntry kStrings[] = {
#define KS_STRING(id, text) {id, text},
#include "ZKWorker/ZKWorkerConf/ZKWorkerConfStrings.inc"
#undef KS_STRING
};

// Links are followed, so a link to a regular file counts; a directory or a failed stat counts as
// no file.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

} // namespace

void RegisterZKWorkerConfStrings() { RegisterStringTable(kStrings); }

void ShapeUtilitySheet(CPropertySheet& sheet) { sheet.SetTabRows(true); }

int ShowMessage(std::u16string_view text, unsigned type) { return ShowSystemMessageBox(text, type); }

// The channel is opened anew for each command, so a service that started or ended since the last
// one is noticed.
CommandResult ShmServiceLink::Send(uint8_t* block) {
    CServiceChannel channel;
    if (!channel.Open(suffix_)) return CommandResult::NoService;
    return channel.SendCommand(block) ? CommandResult::Answered : CommandResult::TimedOut;
}

// Paths are built by adding "/name", so trailing slashes go: "/opt/zk//" becomes "/opt/zk", while
// "/" alone stays. An empty folder stays empty, which InstallService and UninstallService report.
// The manager and the link are held by reference and must outlive this object.
CZKWorkerConfApp::CZKWorkerConfApp(IServiceManager& manager, IServiceLink& link, std::string programFolder)
    : manager_(manager), link_(link), folder_(std::move(programFolder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

void CZKWorkerConfApp::SetServiceFolders(std::string configFolder, std::string stateFolder) {
    configFolder_ = std::move(configFolder);
    stateFolder_ = std::move(stateFolder);
}

// The match is exact: another case or a second argument leads to the normal run.
bool CZKWorkerConfApp::IsUninstallCommand(const std::vector<std::string>& args) {
    return args.size() == 1 && args[0] == "/Uninstall";
}

// The link works on kStatusBlockSize bytes, so a shorter block is padded with zeros and a longer
// one is cut before it is passed on.
CommandResult CZKWorkerConfApp::SendServiceCommand(std::vector<uint8_t>& block) {
    block.resize(kStatusBlockSize);
    return link_.Send(block.data());
}

// The answer block is dropped here; a caller that needs its contents uses SendServiceCommand.
CommandResult CZKWorkerConfApp::SendSimpleCommand(int32_t command, int32_t argument) {
    std::vector<uint8_t> block(kStatusBlockSize, 0);
    std::memcpy(block.data() + kStatusCommandOffset, &command, 4);
    std::memcpy(block.data() + kStatusArgumentOffset, &argument, 4);
    return SendServiceCommand(block);
}

// False can mean a failed registration or unwritten defaults. Run ignores the result and lets
// ReadSettings decide whether the sheet can open.
bool CZKWorkerConfApp::InstallService() {
    if (folder_.empty()) {
        ShowMessage(LoadText(142), MB_OK);
        return false;
    }
    bool registered = true;
    if (!manager_.Available()) {
        ShowMessage(LoadText(147), MB_OK);
        registered = false;
    } else if (manager_.QueryState() == ServiceState::NotInstalled) {
        // Registration runs before the settings are read: a new service starts on demand.
        std::string description = platform::Utf16ToUtf8(LoadText(153));
        if (!manager_.Install(folder_ + "/ZKWorker", description, false)) {
            ShowMessage(LoadText(152), MB_OK);
            registered = false;
        }
    }
    // Defaults only where no settings exist: a lost registration never resets them.
    // They are written after a failed registration too: on a machine without a
    // service manager the worker runs in console mode on these same settings, and
    // the sheet is the way to edit them there.
    if (!FileExists(SettingsPath())) {
        WorkerSettings defaults;
        SetDefaultWorkerSettings(defaults);
        if (!WriteWorkerSettings(SettingsPath(), defaults)) {
            ShowMessage(LoadText(151), MB_OK);
            return false;
        }
    }
    return registered;
}

void CZKWorkerConfApp::UninstallService() {
    if (!manager_.Available()) {
        ShowMessage(LoadText(147), MB_OK);
        return;
    }
    // A running service is stopped before it is removed, and a failure of either step returns
    // early, so the clean-up script does not run while the service is still registered. If it was
    // not registered at all, the script still gets its turn.
    ServiceState state = manager_.QueryState();
    if (state != ServiceState::NotInstalled) {
        if (state == ServiceState::Running && !manager_.Stop()) {
            ShowMessage(LoadText(145), MB_OK);
            return;
        }
        if (!manager_.Remove()) {
            ShowMessage(LoadText(144), MB_OK);
            return;
        }
    }
    if (folder_.empty()) {
        ShowMessage(LoadText(142), MB_OK);
        return;
    }
    // The package's own clean-up script, if it ships one; not waited for.
    const std::string script = folder_ + "/Uninstall.sh";
    if (::access(script.c_str(), X_OK) == 0) SpawnDetached(script, {});
}

bool CZKWorkerConfApp::ReadSettings() {
    // Start from fresh values, so that nothing of an earlier read or edit survives in fields the
    // file may lack.
    settings = WorkerSettings{};
    SettingsReadResult result;
    return ReadWorkerSettings(SettingsPath(), settings, false, &result) == 1;
}

void CZKWorkerConfApp::ApplyPageSettings() {
    settings.SyncCounts();
    // The file has to be written before the reload command, as the service takes the new values
    // from it; after a failed write no command is sent.
    if (!WriteWorkerSettings(SettingsPath(), settings)) {
        ShowMessage(LoadText(165), MB_OK | MB_ICONWARNING);
        return;
    }
    // A stopped service reads the file when it starts.
    SendSimpleCommand(SVCCMD_RELOADCONFIG);
}

// The whole program file is read as bytes and searched for the string. The line is cut to 512
// bytes before its conversion to UTF-16.
std::u16string CZKWorkerConfApp::ReadServiceVersionLine(const std::string& path, bool avx2) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string line = avx2 ? FindServiceString(file, 101) : std::string();
    if (line.empty()) line = FindServiceString(file, 100);
    if (line.size() > 512) line.resize(512);
    return platform::AnsiToUtf16(line);
}

void CZKWorkerConfApp::GatherVersionTexts() {
    const std::u16string missing = LoadText(154);
    // All four texts start as the "missing" text, so whatever cannot be read below keeps it. The
    // avx2 member must be set before this call, as Run does.
    serviceVersion = evalName = evalCreator = evalTime = missing;
    const std::u16string line = ReadServiceVersionLine(folder_ + "/ZKWorker", avx2);
    if (!line.empty()) serviceVersion = line;
    CDataFile file;
    std::u16string path = platform::Utf8ToUtf16((stateFolder_.empty() ? folder_ : stateFolder_) + "/EvalData.zke");
    if (file.OpenRead(path.c_str())) {
        // The part used here: name at 16 and creator at 80, 64 bytes each, and the time at 160 in
        // 4 bytes, which ends at 164. A shorter file is not evaluated. strnlen copes with a text
        // that fills its field without a zero.
        uint8_t head[164];
        if (file.Read(head, 164) == 164) {
            evalName = platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(head + 16),
                                                              strnlen(reinterpret_cast<const char*>(head + 16), 64)));
            evalCreator = platform::AnsiToUtf16(std::string_view(
                reinterpret_cast<const char*>(head + 80), strnlen(reinterpret_cast<const char*>(head + 80), 64)));
            // Lowest byte first, whatever the machine's byte order: 80 51 01 00 gives 0x15180, or
            // 86400 seconds. The value is then taken as signed.
            uint32_t t =
                uint32_t(head[160]) | uint32_t(head[161]) << 8 | uint32_t(head[162]) << 16 | uint32_t(head[163]) << 24;
            evalTime = FormatLocalTime(LoadText(156), time_t(int32_t(t)));
        }
        file.Close();
    }
}

int CZKWorkerConfApp::Run(const std::vector<std::string>& args) {
    avx2 = HasAvx2();
    if (IsUninstallCommand(args)) {
        if (ShowMessage(LoadText(166), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES) UninstallService();
        return 0;
    }
    InstallService();
    if (!ReadSettings()) {
        // The file is left as it is: nothing of the user's settings is overwritten.
        ShowMessage(LoadText(161), MB_OK | MB_ICONERROR);
        return 1;
    }
    // The pages are created once the settings have been read, and before the sheet, which gets
    // pointers to them; as locals they are destroyed after it.
    CPageStat stat(*this);
    CPageOpt opt(*this);
    CPageClient client(*this);
    CPageCon con(*this);
    CPageLog log(*this);
    CPageWeb web(*this);
    CPageStatistics statistics(*this);
    CPageVer ver(*this);
    // The program's picture in the caption of the sheet (and of its messages).
    QApplication::setWindowIcon(ZKWorkerConfIcon());
    CPropertySheet sheet(LoadText(155));
    ShapeUtilitySheet(sheet);
    for (CPropertyPage* page :
         std::initializer_list<CPropertyPage*>{&stat, &opt, &client, &con, &log, &web, &statistics, &ver})
        sheet.AddPage(page);
    GatherVersionTexts();
    sheet.DoModal();
    return 0;
}
