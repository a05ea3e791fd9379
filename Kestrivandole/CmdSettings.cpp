#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "Kestrivandole/AboutDlg.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/EventSounds.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/SettingsCommands.h"
#include "game/book/ReversiBook.h"
#include "game/document/DesignFile.h"
#include "game/document/LocalSettings.h"
#include "game/document/WorkerOrderFile.h"
#include "game/document/ui/DlgPlayer.h"
#include "game/netplay/ui/DlgProfile.h"
#include "game/netplay/ui/PeerProperties.h"
#include "game/settingsui/DesignSheet.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "game/settingsui/DlgHybridEval.h"
#include "game/settingsui/PlayerProperties.h"
#include "game/sound/ui/PageThemeSound.h"
#include "game/sound/ui/SoundPlaces.h"
#include "platform/base/CpuTopology.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "platform/base/ProgramStart.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ThreadContract.h"
#include "shared/distsearch/ui/DlgStatics.h"
#include "shared/distsearch/ui/DlgWorker.h"
#include "shared/distsearch/ui/DlgWorkerAffinity.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchOptions.h"

namespace kestrivandole {

namespace {

constexpr std::u16string_view kSettingsMenu = u"設定(&S)";
constexpr std::u16string_view kEngineMenu = u"管理(&M)/リバーシエンジン(&R)";
constexpr std::u16string_view kHelpMenu = u"ヘルプ(&H)";

std::string& ManualPathOverride() {
    static std::string path;
    return path;
}

DesignColourChooser& ColourChooserOverride() {
    static DesignColourChooser chooser;
    return chooser;
}

ui::CWnd* Owner(DocCommands& doc) { return &doc.App().Frame(); }

// The CPU-core assignment of the run, per file: read from the file when first
// needed; the dialog changes it even when the file cannot be written, and then it
// is what the dialog shows when it opens again.
platform::CpuAffinityRecord& RunAffinityRecord(const std::string& path) {
    static std::map<std::string, platform::CpuAffinityRecord> records;
    auto [it, added] = records.try_emplace(path);
    if (added) platform::LoadCpuAffinity(path, it->second);
    return it->second;
}

// The computer player the board's popup was opened for, when it is still one of
// the document's players. The player is looked at only once it is found there: a
// reload of the players, or the network's end, may have freed the one the popup
// was opened for.
CPlayerComp* PopupComputer(KestrivandoleApp& app) {
    const CPlayer* p = app.View().Board().ContextPlayer();
    if (!p) return nullptr;
    for (const auto& c : app.Document().computers)
        if (c.get() == p) return c->kind == PLAYER_COMPUTER ? c.get() : nullptr;
    return nullptr;
}

} // namespace

SeatedPlayers RememberSeatedPlayers(KestrivandoleApp& app) {
    // The driver's own list: the document's may already be the new one.
    const gameplay::GameDriver& driver = app.View().Driver();
    SeatedPlayers seated;
    for (int i = 0; i < 2; ++i) {
        const int side = i == 0 ? COLOR_BLACK : COLOR_WHITE;
        seated.index[i] = driver.SelectedIndex(side);
        const CPlayer* p = driver.GetSelectedPlayer(side);
        if (!p) continue;
        seated.kind[i] = p->kind;
        if (const auto* c = dynamic_cast<const CPlayerComp*>(p); c && p->kind == PLAYER_COMPUTER)
            seated.file[i] = c->filePath;
    }
    return seated;
}

namespace {

// The remembered player's index in the document's new list, 0 when it is gone.
int SeatIndex(const gameplay::GameDocument& d, const SeatedPlayers& seated, int i) {
    const int last = static_cast<int>(d.computers.size());
    switch (seated.kind[i]) {
    case PLAYER_HUMAN: return 0;
    case PLAYER_NEUTRAL: return last + 1;
    case PLAYER_COMPUTER:
        for (int c = 0; c < last; ++c)
            if (d.computers[static_cast<size_t>(c)]->filePath == seated.file[i]) return c + 1;
        return 0;
    default:
        // A network player is not in the document's list: the index stays where
        // the list still has it.
        return seated.index[i] >= 0 && seated.index[i] <= last ? seated.index[i] : 0;
    }
}

} // namespace

void RefreshViewPlayers(KestrivandoleApp& app) { RefreshViewPlayers(app, RememberSeatedPlayers(app)); }

void RefreshViewPlayers(KestrivandoleApp& app, const SeatedPlayers& seated) {
    gameplay::GameDocument& d = app.Document();
    gameplay::GameDriver& driver = app.View().Driver();
    const int black = SeatIndex(d, seated, 0);
    const int white = SeatIndex(d, seated, 1);
    driver.SetPlayers(d.selectable);
    driver.SelectPlayers(black, white);
    CWndInfo& info = app.View().Info();
    info.SetPlayerList(d.selectable);
    info.SelectPlayer(COLOR_BLACK, black);
    info.SelectPlayer(COLOR_WHITE, white);
}

SoundPlaces DesignSoundPlaces(const gameplay::GameDocument& d) {
    SoundPlaces places;
    const DataPaths* paths = &d.Paths();
    places.count = [paths](int row) { return paths->GetDataPathCount(row); };
    places.path = [paths](int row, int column) { return paths->GetDataPath(row, column); };
    // The sound editor's own work file; column 0 is the picture editor's.
    places.workFile = paths->GetDataPath(DATAPATH_EDIT_WORK, 1);
    places.helper = std::u16string(d.options.soundEditor,
                                   std::find(std::begin(d.options.soundEditor), std::end(d.options.soundEditor), 0));
    return places;
}

namespace {

// ---------------------------------------------------------------- Settings menu

// The name of a player's file in the player folder ("PlayerData00.zkp").
std::string PlayerFileName(const CPlayerComp& player) {
    return std::filesystem::path(platform::NativePath(player.filePath)).filename().string();
}

void OnPlayers(DocCommands& doc) {
    std::u16string shortName;
    if (!doc.BeginCommand(ID_SETTINGS_PLAYERS, &shortName)) return;
    KestrivandoleApp& app = doc.App();
    gameplay::GameDocument& d = app.Document();

    // The dialog edits copies: the board keeps drawing the live players while it
    // is open, and players it deletes must not vanish under it.
    // Who sits where, before the list's objects are replaced.
    const SeatedPlayers seated = RememberSeatedPlayers(app);
    const CPlayerComp* netComputer = ChosenNetComputer(doc);
    PlayerRoster roster;
    for (const auto& p : d.computers) roster.push_back(std::make_unique<CPlayerComp>(*p));
    CDlgPlayer dlg(roster, d.Paths(), d.playControl, d.PlayControlPath(), Owner(doc));
    // The computer player of network play is followed through the dialog by its
    // copy; the dialog drops it when it deletes that player, so a new player put
    // in its place (even under its name) is not taken for it.
    for (size_t i = 0; i < d.computers.size(); ++i)
        if (d.computers[i].get() == netComputer) dlg.followed = roster[i].get();
    const bool netComputerFollowed = dlg.followed != nullptr;
    dlg.current = doc.playerDialogCurrent;
    const settingsui::PictureChooserContext chooser = PictureChooser(doc);
    dlg.choosePicture = [&chooser](ui::CWnd* owner, int slot, PlayerPicture& picture) {
        return settingsui::ChoosePlayerPicture(chooser, owner, u"ビットマップ設定 - プレイヤー",
                                               DATAPATH_COMPUTER_FACES, slot, picture);
    };
    dlg.initialDirs = &doc.InitialDirs();
    const intptr_t result = RunPlayerDialog(dlg, roster, shortName);
    // No to creating the first player ends the command.
    if (result == ui::IDNO) return;
    doc.playerDialogCurrent = dlg.current;
    // The followed player's file, where its copy stands now (deletions renumber).
    const std::string netComputerFile = dlg.followed ? PlayerFileName(*dlg.followed) : std::string();
    if (result == ui::IDOK) {
        d.computers = std::move(roster);
        d.ResetPlayerList();
    } else {
        // What the dialog wrote stays; what it changed only in memory is dropped.
        d.LoadPlayers();
    }
    if (netComputerFollowed) {
        // Renamed, the player stays chosen under its new name (on Cancel too: the
        // rename was written to its file); deleted, the choice and the
        // connect-as-computer mode go with it.
        CPlayerComp* kept = nullptr;
        if (!netComputerFile.empty())
            for (const auto& p : d.computers)
                if (PlayerFileName(*p) == netComputerFile) kept = p.get();
        if (kept) {
            KeepNetComputerChoice(doc, *kept);
        } else {
            d.choices.connectAsComputer = false;
            ForgetNetComputerChoice(doc);
        }
    }
    RefreshViewPlayers(app, seated);
    app.View().Board().Invalidate();
}

// The part of the design record a preview code names.
const int32_t* DesignPart(const ThemeRecord& design, int code) {
    switch (code) {
    case PREVIEW_FRAME: return design.frame;
    case PREVIEW_BOARD: return design.board;
    case PREVIEW_PIECES: return design.piece;
    case PREVIEW_PANEL: return design.panel;
    case PREVIEW_CHART: return design.chart;
    case PREVIEW_BALLOONS: return design.mess;
    case PREVIEW_SYSTEM: return design.system;
    default: return nullptr;
    }
}

void OnDesignSettings(DocCommands& doc) {
    std::u16string caption;
    if (!doc.BeginCommand(ID_SETTINGS_DESIGN, &caption)) return;
    KestrivandoleApp& app = doc.App();
    gameplay::GameDocument& d = app.Document();
    const std::u16string designPath = d.Path(DATAPATH_SETUP, 0);
    if (d.design.editable == 0) {
        if (!doc.ConfirmDiscardProtected(caption)) return;
        DefaultThemeRecord(d.design);
        if (SaveThemeFile(designPath, nullptr, d.design) == 0) doc.ShowSaveFailedWarning(caption);
        ApplyDocumentDesign(app);
    }

    ThemeRecord working = d.design;
    // The picture and sound choosers store the design's own pictures and sounds at
    // their OK; a cancelled sheet puts back what the design had.
    const ThemeMemoryFilesBackup storedFiles;
    const ui::HWND view = doc.Design().GetSafeHwnd();
    settingsui::DesignSheetContext context;
    context.chooser = PictureChooser(doc);
    context.preview = [view](int code, const int32_t* fields) {
        ui::SendMessage(view, WM_VIEW_THEMEPREVIEW, static_cast<ui::WPARAM>(code),
                        reinterpret_cast<ui::LPARAM>(fields));
    };
    // The tests show a message in the design the view holds; they carry no part,
    // so nothing can point into the working copy after the sheet has gone.
    context.postTest = [view](int code) {
        ui::PostMessage(view, WM_VIEW_THEMEPREVIEW, static_cast<ui::WPARAM>(code), 0);
    };
    context.chooseColor = ColourChooserOverride();
    context.lastPage = &app.LocalProp().designPage;
    static int32_t layoutTarget = 0;
    context.layoutTarget = &layoutTarget;

    SoundPlaces places = DesignSoundPlaces(d);
    // Sound files have a start folder of their own, beside the pictures' one; the
    // table is saved with the others at exit.
    constexpr int kSoundFolderKind = 7;
    InitialDirTable& dirs = doc.InitialDirs();
    places.soundFolder = [&dirs] { return dirs.GetInitialDir(kSoundFolderKind); };
    places.rememberSoundFolder = [&dirs](const std::u16string& folder) {
        dirs.SetInitialFolder(kSoundFolderKind, folder);
    };
    static CPageThemeSound::Selection soundSelection;
    CPageThemeSound soundPage({working.sound, working.playMode, working.textsJa, working.textsEn}, places,
                              &app.Sounds().Speech(), &soundSelection);
    // The speech test speaks a text as the game would, its variables filled
    // from the phrases being edited.
    soundPage.expandVariables = [&app, &working](int japanese, const std::u16string& text) {
        return app.Sounds().Expand(text, japanese != 0, gameplay::GameEvent::GameStart, 0, &working);
    };
    soundPage.lastPage = context.lastPage;
    context.soundPage = &soundPage;

    // While the sheet is open the game's sounds and speech (the clock's counts and
    // announcements go on under it) follow the copy being edited; afterwards the
    // document's design again, whichever way the sheet ends.
    struct SoundsFollowWorkingCopy {
        EventSounds& sounds;
        ~SoundsFollowWorkingCopy() { sounds.ReadDesignFrom(nullptr); }
    } follow{app.Sounds()};
    app.Sounds().ReadDesignFrom(&working);

    settingsui::CDesignSheet sheet(caption, working, context, Owner(doc));
    if (sheet.DoModal() == ui::IDOK) {
        d.design = working;
        d.design.savedTime = static_cast<int32_t>(std::time(nullptr));
        ui::CWaitCursor wait;
        if (SaveThemeFile(designPath, nullptr, d.design) == 0) doc.ShowSaveFailedWarning(caption);
        ApplyDocumentDesign(app);
        return;
    }
    // The view goes back to the stored design wherever a page showed it another,
    // and everywhere when a file it draws from was put back.
    std::vector<int> codes = sheet.PreviewedCodes();
    if (storedFiles.Restore())
        codes = {PREVIEW_FRAME, PREVIEW_BOARD,    PREVIEW_PIECES, PREVIEW_PANEL,
                 PREVIEW_CHART, PREVIEW_BALLOONS, PREVIEW_SYSTEM};
    for (int code : codes)
        ui::SendMessage(view, WM_VIEW_THEMEPREVIEW, static_cast<ui::WPARAM>(code),
                        reinterpret_cast<ui::LPARAM>(DesignPart(d.design, code)));
}

void ToggleSound(DocCommands& doc) {
    if (!doc.BeginCommand(ID_SETTINGS_SOUND)) return;
    LocalPropRecord& r = doc.App().LocalProp();
    r.soundOn = r.soundOn ? 0 : 1;
}

void ToggleVoice(DocCommands& doc) {
    if (!doc.BeginCommand(ID_SETTINGS_VOICE)) return;
    LocalPropRecord& r = doc.App().LocalProp();
    r.voiceOn = r.voiceOn ? 0 : 1;
}

// ---------------------------------------------------------------- engine

void OnEngineOptions(DocCommands& doc) {
    if (!doc.BeginCommand(ID_ENGINE_OPTIONS)) return;
    KestrivandoleApp& app = doc.App();
    settingsui::CDlgEngineOpt dlg(app.LocalProp().engineOptions, Owner(doc));
    dlg.openCpuAffinity = [&app, &dlg] {
        // The assignment is read from its file at the next start of the program;
        // the masks the master and its workers took at this start stay for the run,
        // even when an options change restarts the workers.
        const std::string path = app.Document().Paths().Folders().config + "Setup/zkcpuaff.bin";
        CDlgWorkerAffinity affinity(RunAffinityRecord(path), path, &dlg);
        affinity.DoModal();
    };
    if (dlg.DoModal() != ui::IDOK) return;
    // The master reads the options while it searches.
    StopLocalSearches(app);
    std::memcpy(app.LocalProp().engineOptions, dlg.block, sizeof dlg.block);
    ApplyEngineOptionSwitches(app);
    if (dlg.block[3] == 2) ReleaseLocalCache();
    // The search panes of the status bar come and go with the progress option,
    // and the view's progress line follows the detailed-progress switch at once.
    app.Frame().SetupStatusBar((app.LocalProp().engineOptions[8] & 1) != 0);
    app.View().Jobs().Progress().SetDetailed(GetSearchOptions().reportBest);
    UpdateNetStatusIcons(doc);
}

void OnHybridSettings(DocCommands& doc) {
    if (!doc.BeginCommand(ID_ENGINE_HYBRID)) return;
    KestrivandoleApp& app = doc.App();
    settingsui::RunHybridSettings(
        EngineHybridSettings(), app.Document().Paths().GetNativePath(DATAPATH_ENGINE, 11),
        [&app] { StopLocalSearches(app); }, Owner(doc));
}

// What the worker dialog needs: the program's search master and the network
// client its remote workers are reached through.
class WorkerServices final : public IWorkerDialogServices {
public:
    explicit WorkerServices(KestrivandoleApp& app) : app_(app) {}
    std::vector<WorkerListRow> ReadWorkerRows() override {
        WorkerListRow* rows = nullptr;
        const int n = app_.Master().GetWorkerTasks(0, &rows);
        std::vector<WorkerListRow> out(rows, rows + std::max(n, 0));
        delete[] rows;
        return out;
    }
    bool ReadEvalData(int target, std::vector<uint8_t>& data, int32_t& identity) override {
        return app_.LocalEvalData(target, data, identity);
    }
    bool SendEvalData(const NetPeerInfo& peer, const std::vector<uint8_t>& data) override {
        return !data.empty() &&
               Client().Send(0, peer, WKMSG_EVAL_DATA, static_cast<int32_t>(data.size()), data.data(), true) == 1;
    }
    int PendingSends(const NetPeerInfo& peer) override { return Client().GetPendingSends(peer); }
    void PauseAliveCheck() override { Client().PauseAliveCheck(); }
    void ResumeAliveCheck() override { Client().ResumeAliveCheck(); }
    std::u16string HostName(uint32_t address) override {
        std::u16string host;
        return netplayui::SystemHostName(address, host) ? host : std::u16string();
    }
    int CacheMegabytes() override { return app_.Document().options.cacheMb; }
    int32_t LocalEvalIdentity(int target) override {
        int32_t id = 0;
        GetProfileEvalId(target, &id);
        return id;
    }

private:
    CNetClient& Client() { return app_.Connection().Client(); }
    KestrivandoleApp& app_;
};

void OnWorkerSettings(DocCommands& doc) {
    if (!doc.BeginCommand(ID_ENGINE_WORKERS)) return;
    KestrivandoleApp& app = doc.App();
    int32_t(&s)[5] = app.LocalProp().workerSettings;
    WorkerServices services(app);
    CDlgWorker dlg(services, Owner(doc));
    dlg.restoreAtStart = s[0];
    dlg.syncAtConnect = s[1];
    dlg.syncTarget = s[2];
    dlg.periodicCheck = s[3];
    dlg.checkPeriod = s[4];
    if (dlg.DoModal() == ui::IDOK) {
        s[0] = dlg.restoreAtStart;
        s[1] = dlg.syncAtConnect;
        s[2] = dlg.syncTarget;
        s[3] = dlg.periodicCheck;
        s[4] = dlg.checkPeriod;
        if (dlg.orderChanged) app.Master().SetWorkerOrder(static_cast<int>(dlg.order.size()), dlg.order.data());
        // The alive check goes on with the new period, or stops.
        app.Workers().RestartAliveCheck();
    }
    // A saved state is written whether or not the dialog was confirmed.
    if (dlg.savedState) {
        const std::u16string path = app.Document().Path(DATAPATH_ENGINE, 10);
        SaveWorkerOrderFile(path.c_str(), static_cast<int>(dlg.savedState->size()), dlg.savedState->data());
    }
}

void OnEngineStatistics(DocCommands& doc) {
    if (!doc.BeginCommand(ID_ENGINE_STATISTICS)) return;
    // Before network play was first used nothing has been counted.
    static ConnectionEventCounters none{};
    ConnectionEventCounters* counters = NetEventCounters(doc);
    CDlgStatics dlg(&doc.App().Master(), counters ? *counters : none, Owner(doc));
    dlg.DoModal();
}

// ---------------------------------------------------------------- help

void OnOnlineManual(DocCommands& doc) {
    if (!doc.BeginCommand(ID_HELP_MANUAL)) return;
    const std::string path = OnlineManualPath();
    const std::u16string caption = doc.Registry().ShortName(ID_HELP_MANUAL);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        doc.Warn(caption, u"オンラインマニュアルが見つかりません。\r\n\r\n" + std::filesystem::path(path).u16string());
        return;
    }
    const std::vector<std::string> argv = {"xdg-open", path};
    // xdg-open ends with an error when it finds nothing to show the page with; by
    // then the program may have closed, so the report goes to the frame only if
    // it is still there.
    const ui::HWND frame = doc.App().Frame().GetSafeHwnd();
    const bool started = StartOutsideProgram(argv, [frame, caption](int status) {
        if (status == 0) return;
        ui::RunOnUiThread([frame, caption] {
            if (!ui::IsWindow(frame)) return;
            ui::CMyMessageBox box;
            box.Show(caption, ui::FromHandle(frame), ui::MsgIcon::Warning,
                     u"オンラインマニュアルを開けませんでした。\r\n\r\nWebページを表示するプログラムが見つからないか、"
                     u"起動に失敗しました。",
                     ui::MB_OK);
        });
    });
    if (!started) doc.Warn(caption, u"オンラインマニュアルを表示するプログラム(xdg-open)を起動できませんでした。");
}

void OnVersionInfo(DocCommands& doc) {
    std::u16string shortName;
    if (!doc.BeginCommand(ID_HELP_VERSION, &shortName)) return;
    gameplay::GameDocument& d = doc.App().Document();
    kestrivandole::CAboutDlg dlg(kestrivandole::CollectAboutData(d.design, *d.database), Owner(doc));
    dlg.caption = shortName;
    dlg.DoModal();
}

// ---------------------------------------------------------------- player popup

void OnPlayerLevel(DocCommands& doc, int level) {
    CPlayerComp* p = PopupComputer(doc.App());
    if (!p) return;
    p->level = level;
    // A failed write keeps the new level for this run; nothing is reported.
    if (!p->filePath.empty()) p->WriteFile(nullptr);
}

void OnPlayerProperties(DocCommands& doc) {
    CPlayerComp* p = PopupComputer(doc.App());
    if (!p) return;
    ui::CDlgInfoDisp dlg(Owner(doc));
    dlg.title = p->handle;
    for (auto& [name, value] : settingsui::ComputerPlayerRows(*p)) dlg.AddItem(name, value);
    dlg.DoModal();
}

void OnPlayerProfile(DocCommands& doc) {
    CPlayerComp* p = PopupComputer(doc.App());
    if (!p) return;
    netplayui::CDlgProfile dlg(*p, p->handle);
    dlg.DoModal();
}

struct PopupItem {
    int id; // 0: separator
    std::u16string_view text;
};

const std::vector<PopupItem>& PopupItems(int submenu) {
    static const std::vector<PopupItem> kComputer = {
        {ID_PLAYER_LEVEL1, u"レベル1"},       {ID_PLAYER_LEVEL2, u"レベル2"},
        {ID_PLAYER_LEVEL3, u"レベル3"},       {ID_PLAYER_LEVEL4, u"レベル4"},
        {ID_PLAYER_LEVEL5, u"レベル5"},       {0, u""},
        {ID_PLAYER_PROFILE, u"プロフィール"}, {0, u""},
        {ID_PLAYER_PROPERTIES, u"プロパティ"}};
    static const std::vector<PopupItem> kNetwork = {{ID_PEER_CHECK, u"接続の確認"},
                                                    {0, u""},
                                                    {ID_PEER_PROFILE, u"プロフィール"},
                                                    {0, u""},
                                                    {ID_PEER_PROPERTIES, u"プロパティ"}};
    static const std::vector<PopupItem> kServerComputer = {
        {ID_PEER_CHECK, u"接続の確認"},     {0, u""}, {ID_PEER_SETTINGS, u"設定変更"},    {0, u""},
        {ID_PEER_PROFILE, u"プロフィール"}, {0, u""}, {ID_PEER_PROPERTIES, u"プロパティ"}};
    static const std::vector<PopupItem> kOther = {
        {ID_PEER_PROFILE, u"プロフィール"}, {0, u""}, {ID_PEER_PROPERTIES, u"プロパティ"}};
    static const std::vector<PopupItem> kNone;
    switch (submenu) {
    case 3: return kComputer;
    case 4: return kNetwork;
    case 5: return kServerComputer;
    case 6: return kOther;
    default: return kNone;
    }
}

} // namespace

// ---------------------------------------------------------------- shared helpers

void ApplyEngineOptionSwitches(KestrivandoleApp& app) {
    const uint8_t* block = app.LocalProp().engineOptions;
    PublishEngineOptions(app.LocalProp());
    const int bookCompression = settingsui::BookCompressionOf(block);
    g_BookOptions.compression = bookCompression < 0 ? 2 : bookCompression;
    g_BookOptions.survey = settingsui::StructureSurveyOf(block) ? 1 : 0;
    g_BookOptions.autoEvaluatedMark = settingsui::AutoEvaluatedMarkOf(block) ? 1 : 0;
    g_BookOptions.evaluatedLeafCut = settingsui::EvaluatedLeafCutOf(block) ? 1 : 0;
    app.Document().database->CompressionMode = settingsui::DatabaseCompressionOf(block);
    app.Document().saveDataAtOnce = settingsui::SaveUpdatesAtOnceOf(block);
    app.Document().keepCacheFile = settingsui::KeepCacheFileOf(block);
}

void StopLocalSearches(KestrivandoleApp& app) {
    app.Engine().AbortAll();
    AbortLocalSearches();
    gameplay::GameDocument& d = app.Document();
    if (d.beforeEngineDataChange) d.beforeEngineDataChange();
}

void BuildPlayerPopup(int submenu, ui::CMenu& menu) {
    for (const PopupItem& item : PopupItems(submenu)) {
        if (item.id == 0)
            menu.AppendSeparator();
        else
            menu.AppendMenu(item.id, item.text);
    }
}

void TrackPlayerPopup(DocCommands& doc, int submenu, int x, int y) {
    if (PopupItems(submenu).empty()) return;
    ui::CMenu menu;
    BuildPlayerPopup(submenu, menu);
    menu.UpdateFrom(&doc.App().Frame());
    menu.TrackPopupMenu(x, y, &doc.App().Frame());
}

int PopupPlayerLevel(KestrivandoleApp& app) {
    const CPlayerComp* p = PopupComputer(app);
    return p ? std::clamp<int>(p->level, 0, kPlayerLevels - 1) : -1;
}

std::string OnlineManualPath() {
    if (!ManualPathOverride().empty()) return ManualPathOverride();
    return platform::ManualFolder() + "index.html";
}

void SetOnlineManualPathForTest(std::string path) { ManualPathOverride() = std::move(path); }

void SetDesignColourChooserForTest(DesignColourChooser chooser) { ColourChooserOverride() = std::move(chooser); }

// ---------------------------------------------------------------- registration

void RegisterSettingsCommands(DocCommands& doc) {
    commands::CommandRegistry& r = doc.Registry();
    DocCommands* d = &doc;

    r.Add({ID_SETTINGS_OPTIONS, kSettingsMenu, u"オプション(&O)...",
           u"ヒントや対局方法等のオプションを設定します\nオプション", rules::IdleOrHumanTurn},
          [d] { OnOptionsSheet(*d); });
    r.Add({ID_SETTINGS_DESIGN, kSettingsMenu, u"デザイン(&D)...",
           u"盤面やパネル等のグラフィックスとサウンドを設定します\nデザイン", rules::IdleOrHumanTurn},
          [d] { OnDesignSettings(*d); });
    r.Add({ID_SETTINGS_PLAYERS, kSettingsMenu, u"プレイヤー(&P)...",
           u"コンピュータプレイヤーの作成/設定/削除を行います\nプレイヤー", rules::IdleOrHumanTurn},
          [d] { OnPlayers(*d); });
    r.Add({ID_SETTINGS_CONNECTION_GROUPS, kSettingsMenu, u"接続先グループ(&N)...",
           u"接続先の作成/設定/削除を行います\n接続先グループ", rules::IdleOrHumanTurn},
          [d] { EditConnectionGroups(*d); });
    r.AddSeparator(kSettingsMenu);
    r.Add(
        {ID_SETTINGS_SOUND, kSettingsMenu, u"効果音(&S)", u"効果音のオン・オフを切り替えます\n効果音", rules::SoundOn},
        [d] { ToggleSound(*d); });
    r.Add({ID_SETTINGS_VOICE, kSettingsMenu, u"音声(&V)", u"音声出力のオン・オフを切り替えます\n音声", rules::VoiceOn},
          [d] { ToggleVoice(*d); });

    r.Add({ID_ENGINE_OPTIONS, kEngineMenu, u"オプション設定(&O)...",
           u"リバーシエンジンの各種オプションを設定します\nオプション設定(リバーシエンジン)", rules::IdleOrHumanTurn},
          [d] { OnEngineOptions(*d); });
    r.Add({ID_ENGINE_HYBRID, kEngineMenu, u"ハイブリッド設定(&H)...", u"評価関数でのBook利用形態を設定します",
           rules::IdleOrHumanTurn},
          [d] { OnHybridSettings(*d); });
    r.Add({ID_ENGINE_WORKERS, kEngineMenu, u"ワーカー設定(&W)...", u"ワーカーの使用形態を設定します\nワーカー設定",
           rules::IdleOrHumanTurn},
          [d] { OnWorkerSettings(*d); });
    r.Add({ID_ENGINE_STATISTICS, kEngineMenu, u"統計情報(&S)...",
           u"性能:検証に役立つ各種統計情報を表示します\n統計情報", rules::IdleOrHumanTurn},
          [d] { OnEngineStatistics(*d); });

    r.Add({ID_HELP_MANUAL, kHelpMenu, u"オンラインマニュアル(&H)...",
           u"オンラインマュアルを表示します\nオンラインマニュアル", rules::IdleOrHumanTurn},
          [d] { OnOnlineManual(*d); });
    r.AddSeparator(kHelpMenu);
    r.Add({ID_HELP_VERSION, kHelpMenu, u"バージョン情報(&A)...", u"バージョン情報を表示します\nバージョン情報",
           rules::IdleOrHumanTurn},
          [d] { OnVersionInfo(*d); });

    // The player popups of the board.
    for (int level = 0; level < kPlayerLevels; ++level)
        r.AddHidden(ID_PLAYER_LEVEL1 + level,
                    u"コンピュータプレイヤーの思考レベルを" + std::u16string(1, static_cast<char16_t>(u'1' + level)) +
                        u"に設定します",
                    rules::PopupPlayerLevel(level), [d, level] { OnPlayerLevel(*d, level); });
    r.AddHidden(ID_PLAYER_PROPERTIES, u"コンピュータプレイヤーのプロパティを表示します",
                [d] { OnPlayerProperties(*d); });
    r.AddHidden(ID_PLAYER_PROFILE, u"コンピュータプレイヤーのプロフィールを表示します", [d] { OnPlayerProfile(*d); });
    // The network player's: each does nothing once the peer has gone.
    r.AddHidden(ID_PEER_CHECK, u"ネットプレイヤーの接続状態を確認します", [d] { CheckNetPlayerConnection(*d); });
    r.AddHidden(ID_PEER_PROPERTIES, u"ネットプレイヤーのプロパティを表示します", [d] { ShowNetPlayerProperties(*d); });
    r.AddHidden(ID_PEER_SETTINGS, u"", [d] { ChangeNetComputerSettings(*d); });
    r.AddHidden(ID_PEER_PROFILE, u"ネットプレイヤーのプロフィールを表示します", [d] { ShowNetPlayerProfile(*d); });
}

} // namespace kestrivandole
