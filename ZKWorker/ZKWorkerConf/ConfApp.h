#pragma once
// The configuration utility's application: registration of the service, the
// settings object that the pages edit, and the command channel to the running
// service through the shared status block.
#include <cstdint>
#include <string>
#include <vector>

#include "ZKWorker/WorkerSettings.h"
#include "ZKWorker/ZKWorkerConf/ServiceManager.h"

namespace ui {
class CPropertySheet;
}

// What became of a command to the service: its objects do not exist, it answered,
// or it did not answer within the polling time (the block then holds whatever the
// shared block held).
enum class CommandResult { NoService, Answered, TimedOut };

class IServiceLink {
public:
    virtual ~IServiceLink() = default;
    // block: kStatusBlockSize bytes, the command in front; the answer comes back in it.
    virtual CommandResult Send(uint8_t* block) = 0;
};

// The shared memory block and semaphore of the running service.
class ShmServiceLink final : public IServiceLink {
public:
    explicit ShmServiceLink(std::string suffix = std::string()) : suffix_(std::move(suffix)) {}
    CommandResult Send(uint8_t* block) override;

private:
    std::string suffix_;
};

void RegisterZKWorkerConfStrings();

// The eight tabs of the utility's sheet take more width in one row than its widest
// page: they go into rows over the pages, so the sheet is as wide as that page.
void ShapeUtilitySheet(ui::CPropertySheet& sheet);

class CZKWorkerConfApp {
public:
    CZKWorkerConfApp(IServiceManager& manager, IServiceLink& link, std::string programFolder);

    // The whole run: "/Uninstall" alone removes the service; otherwise the
    // registration check, the settings and the sheet. Returns the exit code.
    int Run(const std::vector<std::string>& args);

    // True when the service is registered (or was just registered). Writes the
    // default settings only when no settings file exists.
    bool InstallService();
    void UninstallService();

    // The program's own copy of a status block; Send copies it in and back.
    CommandResult SendServiceCommand(std::vector<uint8_t>& block);
    CommandResult SendSimpleCommand(int32_t command, int32_t argument = 0);
    // Writes "ZKWorker.conf" and asks the service to re-read it.
    void ApplyPageSettings();
    bool ReadSettings();
    std::string SettingsPath() const { return (configFolder_.empty() ? folder_ : configFolder_) + "/ZKWorker.conf"; }
    const std::string& ProgramFolder() const { return folder_; }
    // The folders the registered service reads its settings and evaluation data
    // from (the unit's state folder); without them the program folder is used.
    void SetServiceFolders(std::string configFolder, std::string stateFolder);
    IServiceManager& Manager() { return manager_; }

    // The version page's texts.
    void GatherVersionTexts();
    // The version line of the service program at path (string 101 with AVX2,
    // else or when that is missing string 100); empty when there is none.
    static std::u16string ReadServiceVersionLine(const std::string& path, bool avx2);
    std::u16string serviceVersion, evalName, evalCreator, evalTime;
    bool avx2 = false;

    WorkerSettings settings;

    static bool IsUninstallCommand(const std::vector<std::string>& args);

private:
    IServiceManager& manager_;
    IServiceLink& link_;
    std::string folder_;
    std::string configFolder_;
    std::string stateFolder_;
};

// The utility's message box (system style, application title).
int ShowMessage(std::u16string_view text, unsigned type);
