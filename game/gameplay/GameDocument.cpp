#include "game/gameplay/GameDocument.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "game/document/DocumentFiles.h"
#include "game/document/GameFile.h"
#include "game/document/GameHistoryFile.h"
#include "game/gameplay/GameDriver.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::u16string& path) { return fs::path(path); }

// The writers replace files inside existing folders; a data root that was never
// installed gets its folders here.
void EnsureFolderOf(const std::u16string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}

uint32_t NowSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// "PlayerData" followed by any two characters and ".zkp".
bool IsPlayerFileName(const std::string& name)
{
    return name.size() == 16 && name.compare(0, 10, "PlayerData") == 0 && name.compare(12, 4, ".zkp") == 0;
}

} // namespace

GameDocument::GameDocument(const DataPaths& paths) : database(std::make_unique<CGameDatabase>()), paths_(paths)
{
    neutral.kind = PLAYER_NEUTRAL;
}

GameDocument::~GameDocument()
{
    if (engineStarted) EngineShutdown();
}

bool GameDocument::Initialize(const std::u16string& startupPath, bool startEngine)
{
    ReadOptionFile(Path(DATAPATH_SETUP, 1), paths_.GetDataPath(DATAPATH_SOUND_EDITOR, 0), u"", options, human);
    ReadThemeFile(Path(DATAPATH_SETUP, 0), design);
    const int neutralIndex = LoadPlayers();
    (void)neutralIndex;

    if (startEngine) {
        CReversiBoard::InitTables();
        const std::u16string eval0 = Path(DATAPATH_ENGINE, 2);
        const std::u16string eval1 = Path(DATAPATH_ENGINE, 3);
        const char16_t* profiles[] = {eval0.c_str(), eval1.c_str(), nullptr};
        EngineStartup(profiles, Path(DATAPATH_MODULES, 0).c_str(), nullptr);
        // A table that cannot be had starts the program without one, silently.
        if (!ResizeSearchHash(options.cacheMb)) options.cacheMb = 0;
        engineStarted = true;
    }

    database->Load(Path(DATAPATH_ENGINE, 4).c_str(), nullptr, nullptr, 0, 0, nullptr, 1);
    database->LoadConditions(Path(DATAPATH_ENGINE, 7).c_str());
    database->Modified = 0;

    if (!startupPath.empty()) startupFile = startupPath;
    else if (options.resumeMode != 0) startupFile = Path(DATAPATH_SETUP, 7);
    else startupFile.clear();

    LoadGameHistory(Path(DATAPATH_SETUP, 9).c_str(), options.historyDays, NowSeconds(), history);
    bookModified = false;
    return true;
}

int GameDocument::LoadPlayers()
{
    computers.clear();
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path folder = Native(Path(DATAPATH_PLAYERS, 0));
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (IsPlayerFileName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // The list has 100 places; files beyond them are left on disk unread.
        if (static_cast<int>(computers.size()) >= kMaxComputerPlayers) break;
        auto player = std::make_unique<CPlayerComp>();
        player->filePath = (folder / name).u16string();
        if (player->ReadFile(nullptr) == PLAYERFILE_OK) computers.push_back(std::move(player));
    }
    selectable.clear();
    selectable.push_back(&human);
    for (auto& p : computers) selectable.push_back(p.get());
    selectable.push_back(&neutral);
    return static_cast<int>(computers.size()) + 1;
}

void GameDocument::SaveStateOnExit(GameDriver* driver, IGameFrame& frame)
{
    if (driver) driver->StopGame();
    const std::u16string resume = Path(DATAPATH_SETUP, 7);
    bool save = options.resumeMode == 2;
    if (options.resumeMode == 1 && driver) {
        BoxAnswer answer = frame.AskYesNo(u"", u"現在の対局状態を次回起動時に使用しますか？");
        for (int tries = 0; answer == BoxAnswer::AskAgain && tries < 8; ++tries)
            answer = frame.AskYesNo(u"", u"現在の対局状態を次回起動時に使用しますか？");
        // Only the user's own No gives up the saved game.
        save = answer != BoxAnswer::No;
    }
    if (save && driver) {
        GameFileData state;
        driver->GetGameState(state);
        EnsureFolderOf(resume);
        SaveGameFile(resume.c_str(), nullptr, state);
    } else if (!save) {
        std::error_code ec;
        fs::remove(Native(resume), ec);
    }
    if (driver) driver->ExitProgram();
    if (database->Modified) {
        EnsureFolderOf(Path(DATAPATH_ENGINE, 4));
        if (database->Save(Path(DATAPATH_ENGINE, 4).c_str(), nullptr, nullptr, 0, 0, nullptr) == 1)
            database->Modified = 0;
    }
    EnsureFolderOf(Path(DATAPATH_SETUP, 9));
    SaveGameHistory(Path(DATAPATH_SETUP, 9).c_str(), history);
    computers.clear();
    selectable.clear();
    std::error_code ec;
    fs::remove(Native(Path(DATAPATH_EDIT_WORK, 0)), ec);
    fs::remove(Native(Path(DATAPATH_EDIT_WORK, 1)), ec);
}

bool GameDocument::OpenFileByType(const std::u16string& path, IGameFrame& frame)
{
    std::vector<uint8_t> head;
    const docfile::ReadStatus status = docfile::ReadDataFilePayload(path, nullptr, docfile::kMaxDocumentPayload, head);
    if (status != docfile::ReadStatus::Ok && status != docfile::ReadStatus::Protected) return false;
    char magic[16] = {};
    if (status == docfile::ReadStatus::Ok) {
        if (head.size() < 16) return false;
        std::memcpy(magic, head.data(), 15);
    } else {
        return false;
    }
    const std::string kind(magic);
    auto confirm = [&frame](const std::u16string& caption) {
        return frame.AskYesNo(caption, u"現在のデータは破棄されます。処理を実行しますか？") == BoxAnswer::Yes;
    };
    auto report = [&frame](const std::u16string& caption, bool ok) {
        if (ok) frame.SetStatusText(caption + u"完了");
        else frame.ShowWarning(caption, u"問題が発生したため読み込みを中止しました");
    };
    if (kind == "ZK_Option___100") {
        const std::u16string caption = u"オプションの読み込み";
        if (confirm(caption))
            report(caption, LoadOptionFile(path, Path(DATAPATH_SETUP, 1), Path(DATAPATH_SOUND_EDITOR, 0), nullptr,
                                           options, human) == 1);
        return true;
    }
    if (kind == "ZK_Theme____100") {
        const std::u16string caption = u"デザインの読み込み";
        if (confirm(caption)) report(caption, LoadThemeFile(path, Path(DATAPATH_SETUP, 0), nullptr, design) == 1);
        return true;
    }
    if (kind == "ZK_Base_____100") {
        const std::u16string caption = u"データベースの読み込み";
        if (confirm(caption) && ImportDatabaseFile(path, frame, caption)) frame.SetStatusText(caption + u"完了");
        return true;
    }
    return false;
}

bool GameDocument::ImportDatabaseFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption)
{
    auto loaded = std::make_unique<CGameDatabase>();
    if (loaded->Load(path.c_str(), nullptr, nullptr, 0, 0, nullptr, 1) != 1) {
        frame.ShowWarning(caption, u"問題が発生したため読み込みを中止しました");
        return false;
    }
    std::vector<uint8_t> bytes;
    std::error_code ec;
    const fs::path target = Native(Path(DATAPATH_ENGINE, 4));
    fs::create_directories(target.parent_path(), ec);
    if (fs::path(path) != target) fs::copy_file(Native(path), target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        frame.ShowWarning(caption, u"問題が発生したため読み込みを中止しました");
        return false;
    }
    loaded->ResetConditions();
    loaded->Modified = 0;
    database = std::move(loaded);
    database->SaveConditions(Path(DATAPATH_ENGINE, 7).c_str());
    return true;
}

bool GameDocument::OpenGameFile(const std::u16string& path, GameDriver& driver, IGameFrame& frame)
{
    GameFileData data;
    if (LoadGameFile(path.c_str(), 1, data, nullptr) != 1) {
        std::vector<uint8_t> head;
        if (docfile::ReadDataFilePayload(path, nullptr, docfile::kMaxDocumentPayload, head) == docfile::ReadStatus::Ok &&
            head.size() >= 16 && std::memcmp(head.data(), kGameFileMagic, 15) == 0) {
            frame.ShowWarning(u"対局を開く", u"問題が発生したため読み込みを中止しました");
            return true;
        }
        return false;
    }
    if (!driver.SetGameState(data, true)) {
        frame.ShowWarning(u"対局を開く", u"問題が発生したため読み込みを中止しました");
        return true;
    }
    frame.SetStatusText(u"対局を開く完了");
    return true;
}

} // namespace gameplay
