// The options command: the options sheet on a copy of the options; OK puts the
// copy in force, saves the option file and applies what the running program holds
// outside the record. Loading an option file applies it the same way.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/MainView.h"
#include "Kestrivandole/MainWindow.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/book/ReversiBook.h"
#include "game/commands/CommandIds.h"
#include "game/document/DataPaths.h"
#include "game/settingsui/OptionsSheet.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/CpuTopology.h"
#include "platform/base/Path.h"
#include "platform/base/Thread.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Display.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/Menu.h"
#include "shared/datafile/DataFile.h"
#include "shared/distsearch/SearchMaster.h"
#include "shared/engine/ReversiEngine.h"

namespace kestrivandole {

namespace {

void WalkMenu(const ui::CMenu& menu, std::vector<settingsui::MenuCommandEntry>& out) {
    for (const ui::CMenu::Item& item : menu.Items()) {
        if (out.size() >= 256) return;
        settingsui::MenuCommandEntry e;
        e.text = item.text;
        e.id = uint32_t(item.id);
        e.popup = item.popup != nullptr;
        e.separator = item.id == 0 && !item.popup;
        out.push_back(e);
        if (item.popup) WalkMenu(*item.popup, out);
    }
}

std::vector<settingsui::MenuCommandEntry> MainMenuEntries(const commands::CommandRegistry& registry) {
    ui::CMenu bar;
    std::vector<std::unique_ptr<ui::CMenu>> owned;
    registry.BuildMenuBar(bar, owned);
    std::vector<settingsui::MenuCommandEntry> out;
    WalkMenu(bar, out);
    return out;
}

} // namespace

void ApplyCpuAffinity(CSearchMaster& master, const std::string& recordPath) {
    platform::CpuAffinityRecord record;
    platform::LoadCpuAffinity(recordPath, record);
    platform::ComputeAffinityMasks(record);
    // A mode that finds no processor of its kind would leave the engine without a
    // worker: then nothing is pinned.
    if (record.workerCount <= 0) platform::ResetCpuAffinity(record);
    master.SetAffinity(record.controllerMask, record.workerCount, record.workerMasks);
}

void OnOptionsSheet(DocCommands& doc) {
    std::u16string caption;
    if (!doc.BeginCommand(commands::ID_SETTINGS_OPTIONS, &caption)) return;
    KestrivandoleApp& app = doc.App();
    gameplay::GameDocument& d = app.Document();
    const commands::CommandRegistry& registry = doc.Registry();

    settingsui::OptionsSheetContext context;
    context.listVoices = [&app] { return app.Sounds().VoiceNames(); };
    context.displayModes = app.DisplayModes();
    context.human = &d.human;
    context.history = &d.history;
    context.menu = [&registry] { return MainMenuEntries(registry); };
    context.commandText = [&registry](int id) {
        const commands::CommandRegistry::Entry* e = registry.Find(id);
        return e ? e->stringText : std::u16string{};
    };
    context.initialDirs = &doc.InitialDirs();
    context.chooser = PictureChooser(doc);
    context.lastPage = &app.LocalProp().optionsPage;

    settingsui::COptionsSheet sheet(caption, d.options, context, &app.Frame());
    if (sheet.DoModal() != ui::IDOK) return;
    const OptionRecord before = d.options;
    const OptionRecord& working = sheet.Working();
    // A new full-screen display mode is tried out before it is kept.
    if (working.displayMode[0] >= 0 &&
        !std::equal(std::begin(working.displayMode), std::end(working.displayMode), std::begin(before.displayMode)))
        doc.Design().StartDisplayTest(before.displayMode);
    d.options = working;
    // Saved before the options are applied: the file takes the data-file form in
    // force until now, and a changed compression switch holds for the saves after.
    SaveOptionRecord(doc, caption);
    ApplyOptions(doc);
}

void ApplyFileSaveOptions(const OptionRecord& options) {
    SetDefaultDataFileForm(options.compressedFiles != 0 ? DataFileForm::Compressed : DataFileForm::Plain);
    ui::SetPasswordProtection(options.passwordSwitch != 0);
}

void ApplyOptions(DocCommands& doc) {
    ui::CWaitCursor wait;
    KestrivandoleApp& app = doc.App();
    OptionRecord& o = app.Document().options;
    app.Frame().RebuildExtBar(o);
    if (o.threadsFollowCpus) o.threads = std::clamp(platform::LogicalProcessorCount(), 1, 32);
    const int threads = std::clamp(o.threads, 1, 32);
    CSearchMaster& master = app.Master();
    const bool newTable = o.cacheMb != CurrentSearchHashMegabytes();
    const bool newWorkers = !master.RunsVirtualWorkers(threads, o.hyperThreading);
    // The table and the workers are replaced only with no search running.
    if (newTable || newWorkers) StopLocalSearches(app);
    if (newTable && !ResizeSearchHash(o.cacheMb)) {
        ResizeSearchHash(0);
        o.cacheMb = 0;
        doc.Warn(u"", u"キャッシュメモリの確保ができませんでした");
    }
    g_BookOptions.workerCount = threads;
    g_BookOptions.workerPriority = o.priorityIndex;
    if (newWorkers) master.RestartVirtualWorkers(threads, o.hyperThreading);
    master.SetWorkerPriority(o.priorityIndex);
    // The user-interface thread is never put below normal.
    platform::SetCurrentThreadPriority(o.priorityIndex < 3 ? platform::ThreadPriority::Normal
                                                           : platform::ThreadPriorityFromIndex(o.priorityIndex));
    app.View().ApplyRenderOptions();
    // The panel's list and the layout follow the new options.
    doc.Design().PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_PANEL_REFRESH, 0);
    ApplyFileSaveOptions(o);
    // A voice this system does not have gives way to its first voice.
    SelectVoice(o, app.Sounds().VoiceNames(), true);
}

void SaveOptionRecord(DocCommands& doc, std::u16string_view caption) {
    gameplay::GameDocument& d = doc.App().Document();
    const std::u16string path = d.Path(DATAPATH_SETUP, 1);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(platform::NativePath(path)).parent_path(), ec);
    // A failed save keeps the new options in force for this run.
    if (SaveOptionFile(path, nullptr, d.options, d.human) != 0) doc.ShowSaveFailedWarning(caption);
}

} // namespace kestrivandole
