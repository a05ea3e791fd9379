#include "game/gameplay/GameDocument.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>

#include "game/book/BookServices.h"
#include "game/book/ReversiBook.h"
#include "game/database/OpeningServices.h"
#include "game/database/OpeningTable.h"
#include "game/document/DocumentFiles.h"
#include "game/document/GameFile.h"
#include "game/document/GameHistoryFile.h"
#include "game/document/HybridSettingsFile.h"
#include "game/gameplay/GameDriver.h"
#include "platform/base/CodePage.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchOptions.h"

namespace gameplay {

namespace fs = std::filesystem;

namespace {

fs::path Native(const std::u16string& path) { return fs::path(path); }

// The writers replace files inside existing folders; a data root that was never
// installed gets its folders here.
void EnsureFolderOf(const std::u16string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}

uint32_t NowSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// "PlayerData" followed by any two characters and ".zkp".
bool IsPlayerFileName(const std::string& name) {
    return name.size() == 16 && name.compare(0, 10, "PlayerData") == 0 && name.compare(12, 4, ".zkp") == 0;
}

} // namespace

GameDocument::GameDocument(const DataPaths& paths) : database(std::make_unique<CGameDatabase>()), paths_(paths) {
    neutral.kind = PLAYER_NEUTRAL;
}

GameDocument::~GameDocument() = default;

bool GameDocument::Initialize(const std::u16string& startupPath, bool startEngine) {
    auto step = [this](std::u16string_view text) {
        if (onInitStep) onInitStep(text);
    };
    // A missing or short play-control file gives the defaults, silently.
    LoadPlayControl(PlayControlPath(), playControl);
    // Each loader takes its defaults on failure; a file that was there but could
    // not be read is moved aside and named to the user once the start is done.
    // A protected option file (the user saved the options with a password over
    // it) asks its password once; unopened, it stays where it is.
    if (ReadOptionFile(Path(DATAPATH_SETUP, 1), paths_.GetDataPath(DATAPATH_SOUND_EDITOR, 0), u"", options, human,
                       askStartupPassword) == 0)
        damaged.Note(Path(DATAPATH_SETUP, 1));
    step(u"初期化中:デザイン設定");
    if (ReadThemeFile(Path(DATAPATH_SETUP, 0), design) != 1) damaged.Note(Path(DATAPATH_SETUP, 0));
    step(u"初期化中:接続設定");
    if (onConnectionSettings) onConnectionSettings();
    step(u"初期化中:プレイヤー設定");
    const int neutralIndex = LoadPlayers();
    (void)neutralIndex;

    step(u"初期化中:リバーシエンジン");
    if (startEngine) {
        CReversiBoard::InitTables();
        const std::u16string eval0 = Path(DATAPATH_ENGINE, 2);
        const std::u16string eval1 = Path(DATAPATH_ENGINE, 3);
        const char16_t* profiles[] = {eval0.c_str(), eval1.c_str(), nullptr};
        const int evalFailed = EngineStartup(profiles, Path(DATAPATH_MODULES, 0).c_str(), nullptr);
        if (evalFailed & 1) damaged.Note(eval0);
        if (evalFailed & 2) damaged.Note(eval1);
        const std::u16string book0 = Path(DATAPATH_ENGINE, 0);
        const std::u16string book1 = Path(DATAPATH_ENGINE, 1);
        // Saves to this path follow the book's own compression choice. A path too
        // long for the field is cut short and so never matches a save.
        const size_t kept = std::min(book0.size(), std::size(g_BookOptions.defaultBookPath) - 1);
        std::copy_n(book0.data(), kept, g_BookOptions.defaultBookPath);
        g_BookOptions.defaultBookPath[kept] = u'\0';
        const char16_t* books[] = {book0.c_str(), book1.c_str(), nullptr};
        const int booksFailed = InitBooks(books);
        if (booksFailed & 1) damaged.Note(book0);
        if (booksFailed & 2) damaged.Note(book1);
        // From here the engine's searches and the candidate list answer from the books.
        InstallBookService(true);
        // And from the named openings of the process table, whatever replaces its contents later.
        InstallOpeningService(true);
        // A missing file keeps the defaults the engine set; a short one replaces what it holds.
        LoadHybridSettings(paths_.GetNativePath(DATAPATH_ENGINE, 11), EngineHybridSettings());
        // A table that cannot be had starts the program on the minimal one, silently.
        options.cacheMb = SizeSearchTableAtStart(options.cacheMb, ResizeSearchHash);
        // The engine's copy starts as the settings read above, not as its defaults.
        SetEnginePlayControl(playControl);
        engineStarted = true;
    }

    if (Openings().LoadOpeningsOrClear(Path(DATAPATH_ENGINE, 8).c_str()) < 0) damaged.Note(Path(DATAPATH_ENGINE, 8));
    step(u"初期化中:データベース");
    // The main file and the conditions file; saving to the main file takes the
    // database's own compression mode.
    database->MainPath = Path(DATAPATH_ENGINE, 4);
    database->ConditionsPath = Path(DATAPATH_ENGINE, 7);
    const bool databaseRead = database->Load(Path(DATAPATH_ENGINE, 4).c_str(), nullptr, nullptr, 0, 0, nullptr, 1) == 1;
    const bool databaseDamaged = !databaseRead && damaged.Note(Path(DATAPATH_ENGINE, 4));
    // Conditions name players of the database: judged only against a database that was read.
    if (database->LoadConditions(Path(DATAPATH_ENGINE, 7).c_str()) != 1 && !databaseDamaged)
        damaged.Note(Path(DATAPATH_ENGINE, 7));
    database->Modified = 0;

    if (!startupPath.empty())
        startupFile = startupPath;
    else if (options.resumeMode != 0)
        startupFile = Path(DATAPATH_SETUP, 7);
    else
        startupFile.clear();

    if (!LoadGameHistory(Path(DATAPATH_SETUP, 9).c_str(), options.historyDays, NowSeconds(), history))
        damaged.Note(Path(DATAPATH_SETUP, 9));
    bookModified = false;
    return true;
}

std::string GameDocument::PlayControlPath() const {
    return (fs::path(paths_.GetNativePath(DATAPATH_SETUP, 6)).parent_path() / "playcontrol.bin").string();
}

bool GameDocument::SavePlayControlFile() const {
    const std::string path = PlayControlPath();
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return SavePlayControl(path, playControl);
}

int GameDocument::LoadPlayers() {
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
    ResetPlayerList();
    return static_cast<int>(computers.size()) + 1;
}

void GameDocument::ResetPlayerList() {
    selectable.clear();
    selectable.push_back(localNetworkPlayer_ ? localNetworkPlayer_ : &human);
    for (auto& p : computers) selectable.push_back(p.get());
    selectable.push_back(&neutral);
}

void GameDocument::SetLocalNetworkPlayer(CPlayer* player) {
    localNetworkPlayer_ = player;
    if (selectable.empty())
        ResetPlayerList();
    else
        selectable.front() = player ? player : &human;
}

int SizeSearchTableAtStart(int megabytes, int (*resize)(int)) {
    if (resize(megabytes)) return megabytes;
    // Without a table every probe finds nothing and no search result is kept.
    resize(0);
    return 0;
}

void GameDocument::LoadSearchCache() {
    const std::u16string cache = Path(DATAPATH_ENGINE, 9);
    // A file left behind while the option was off is never read; it goes anyway.
    if (keepCacheFile && engineStarted) g_ReversiHash.LoadCache(cache);
    std::error_code ec;
    fs::remove(Native(cache), ec);
}

void GameDocument::BookChanged() {
    if (!saveDataAtOnce) {
        bookModified = true;
        return;
    }
    int cancel = 0;
    const std::u16string book = Path(DATAPATH_ENGINE, 0);
    EnsureFolderOf(book);
    // A save that fails keeps the mark: the exit save writes the book then.
    bookModified = SaveBook(0, book.c_str(), nullptr, GetBookInfo(0).editAllowed, &cancel) != 1;
}

void GameDocument::SaveStateOnExit(GameDriver* driver, IGameFrame& frame) {
    EndGameOnExit(driver, frame);
    SaveDataOnExit();
}

void GameDocument::EndGameOnExit(GameDriver* driver, IGameFrame& frame) {
    if (driver) driver->StopGame();
    const std::u16string resume = Path(DATAPATH_SETUP, 7);
    bool save = options.resumeMode == 2;
    if (options.resumeMode == 1 && driver) {
        BoxAnswer answer = frame.AskYesNo(u"", u"現在の対局状態を次回起動時に使用しますか？", BoxStyle{});
        for (int tries = 0; answer == BoxAnswer::AskAgain && tries < 8; ++tries)
            answer = frame.AskYesNo(u"", u"現在の対局状態を次回起動時に使用しますか？", BoxStyle{});
        // Only the user's own No (or Esc) gives up the saved game; a box the
        // program kept closing keeps it.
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
}

void GameDocument::SaveDataOnExit() {
    if (database->Modified) SaveDatabase();
    if (bookModified && engineStarted) {
        int cancel = 0;
        const std::u16string book = Path(DATAPATH_ENGINE, 0);
        EnsureFolderOf(book);
        if (SaveBook(0, book.c_str(), nullptr, GetBookInfo(0).editAllowed, &cancel) == 1) bookModified = false;
    }
    {
        const std::u16string cache = Path(DATAPATH_ENGINE, 9);
        std::error_code ec;
        // The minimal table of 0 MB is kept like any other; with no table at all the
        // save deletes the file.
        if (keepCacheFile && engineStarted) {
            EnsureFolderOf(cache);
            g_ReversiHash.SaveCache(cache);
        } else {
            fs::remove(Native(cache), ec);
        }
    }
    EnsureFolderOf(Path(DATAPATH_SETUP, 9));
    SaveGameHistory(Path(DATAPATH_SETUP, 9).c_str(), history);
    if (engineStarted) {
        EngineShutdown();
        InstallBookService(false);
        InstallOpeningService(false);
        FreeBooks();
        engineStarted = false;
    }
    computers.clear();
    selectable.clear();
    std::error_code ec;
    fs::remove(Native(Path(DATAPATH_EDIT_WORK, 0)), ec);
    fs::remove(Native(Path(DATAPATH_EDIT_WORK, 1)), ec);
}

bool GameDocument::BookTakesWinOf(const CPlayer* winner, bool computerWinsRestricted) {
    const auto* computer = dynamic_cast<const CPlayerComp*>(winner);
    if (!computerWinsRestricted || !computer || computer->kind != PLAYER_COMPUTER) return true;
    return computer->evalData != 0 && computer->bookData != 0;
}

void GameDocument::RegisterEndedGame(const GameDriver& driver, const std::u16string& blackName,
                                     const std::u16string& whiteName, const std::u16string& remark, bool intoHistory,
                                     IGameFrame& frame) {
    const CReversiEngine& game = driver.Game();
    BoardCells start;
    uint8_t firstMover = 0;
    game.GetInitialPosition(&start, &firstMover);
    MoveList moves = game.GetHistory();
    for (int i = game.GetCurrentMoveCount(); i < 64; ++i) moves[static_cast<size_t>(i)] = kMoveListEnd;
    if (autoDatabase) {
        const int32_t added = database->AddGameFromMoves(
            static_cast<int32_t>(std::time(nullptr)), platform::Utf16ToAnsi(blackName).c_str(),
            platform::Utf16ToAnsi(whiteName).c_str(), &start, firstMover, moves, platform::Utf16ToAnsi(remark).c_str());
        if (added != 1) {
            frame.ShowWarning(u"", u"データベース追加に失敗したため、自動登録を解除しました");
            autoDatabase = false;
        } else if (saveDataAtOnce) {
            SaveDatabase();
        }
    }
    int black = 0, white = 0;
    game.board.GetDiscCounts(&black, &white);
    const CPlayer* winner =
        black == white ? nullptr : driver.GetSelectedPlayer(black > white ? COLOR_BLACK : COLOR_WHITE);
    const bool taken = BookTakesWinOf(winner, GetSearchOptions().noAutoBookForComputerWins);
    if (autoBook && engineStarted && taken && game.GetSideToMove() == 0 && CGameDatabase::IsStandardStart(&start)) {
        const int value = black > white ? 32000 - 1000 * white : white > black ? 1000 * black - 32000 : 0;
        if (AddBookLine(0, value, moves.data(), 1) >= 0) {
            int stop = 0;
            UpdateBookValues(0, &stop);
            BookChanged();
        }
    }
    if (!intoHistory) return;
    const CPlayer* bp = driver.GetSelectedPlayer(COLOR_BLACK);
    const CPlayer* wp = driver.GetSelectedPlayer(COLOR_WHITE);
    FinishedGame finished;
    finished.start = start;
    finished.moves = moves.data();
    finished.analyses = driver.Records().data();
    finished.analysisCount = static_cast<int>(driver.Records().size());
    finished.blackKind = bp ? bp->kind : 0;
    finished.whiteKind = wp ? wp->kind : 0;
    finished.blackName = blackName;
    finished.whiteName = whiteName;
    GameHistoryEntry entry{};
    if (MakeGameHistoryEntry(finished, entry)) {
        entry.time = NowSeconds();
        history.entries.push_back(entry);
    }
}

bool GameDocument::OpenFileByType(const std::u16string& path, IGameFrame& frame) {
    // The kind is in the first 16 bytes: a book, database or evaluation file of any
    // size is told by them, and its own loader reads it whole.
    std::vector<uint8_t> head;
    const docfile::ReadStatus status = docfile::ReadDataFileHead(path, 16, head);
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
        return frame.AskYesNo(caption, u"現在のデータは破棄されます。処理を実行しますか？", kWarningDefaultNo) ==
               BoxAnswer::Yes;
    };
    auto report = [&frame](const std::u16string& caption, bool ok) {
        if (ok)
            frame.SetStatusText(caption + u"完了");
        else
            frame.ShowWarning(caption, u"問題が発生したため読み込みを中止しました");
    };
    if (kind == "ZK_Option___100") {
        const std::u16string caption = u"オプションの読み込み";
        if (confirm(caption)) {
            const bool loaded = LoadOptionFile(path, Path(DATAPATH_SETUP, 1), Path(DATAPATH_SOUND_EDITOR, 0), nullptr,
                                               options, human) == 1;
            if (loaded && onOptionsLoaded) onOptionsLoaded();
            report(caption, loaded);
        }
        return true;
    }
    if (kind == "ZK_Theme____100") {
        const std::u16string caption = u"デザインの読み込み";
        if (confirm(caption)) {
            const bool loaded = LoadThemeFile(path, Path(DATAPATH_SETUP, 0), nullptr, design) == 1;
            if (loaded && onDesignLoaded) onDesignLoaded();
            report(caption, loaded);
        }
        return true;
    }
    if (kind == "ZK_Player___100") {
        const std::u16string caption = u"プレイヤーの読み込み";
        if (frame.ConfirmInformation(caption, u"コンピュータプレイヤーを追加します。"))
            ImportPlayerFile(path, frame, caption);
        return true;
    }
    if (kind == "ZK_Moves____100") {
        const std::u16string caption = u"定石データの読み込み";
        if (confirm(caption) && ImportOpeningsFile(path, frame, caption)) frame.SetStatusText(caption + u"完了");
        return true;
    }
    if (kind.rfind("ZK_Book_____", 0) == 0 && (kind.substr(12) == "100" || kind.substr(12) == "101" ||
                                               kind.substr(12) == "102" || kind.substr(12) == "XXX")) {
        const std::u16string caption = u"Bookデータの読み込み";
        if (confirm(caption) && ImportBookFile(path, frame, caption)) frame.SetStatusText(caption + u"完了");
        return true;
    }
    if (kind.rfind("ZK_Engine___", 0) == 0 && (kind.substr(12) == "100" || kind.substr(12) == "101" ||
                                               kind.substr(12) == "102" || kind.substr(12) == "103")) {
        const std::u16string caption = u"評価データの読み込み";
        if (confirm(caption) && ImportEvalFile(path, frame, caption)) frame.SetStatusText(caption + u"完了");
        return true;
    }
    if (kind == "ZK_Base_____100") {
        const std::u16string caption = u"データベースの読み込み";
        if (confirm(caption) && ImportDatabaseFile(path, frame, caption)) frame.SetStatusText(caption + u"完了");
        return true;
    }
    return false;
}

namespace {

constexpr const char16_t* kLoadAborted = u"問題が発生したため読み込みを中止しました";
// The engine keeps three profile slots; the game uses the first two, so the third
// is where a file is looked at before anything live changes.
constexpr int kStagingProfileSlot = 2;

// Copies the file over the installed one through a temporary in the same folder.
bool InstallCopy(const std::u16string& from, const std::u16string& to) {
    std::error_code ec;
    const fs::path target(to);
    if (fs::path(from) == target) return true;
    fs::create_directories(target.parent_path(), ec);
    const fs::path temp = target.string() + ".tmp";
    fs::copy_file(fs::path(from), temp, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::rename(temp, target, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

} // namespace

bool GameDocument::ImportDatabaseFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption) {
    auto loaded = std::make_unique<CGameDatabase>();
    if (loaded->Load(path.c_str(), nullptr, nullptr, 0, 0, nullptr, 1) == 1) {
        if (!InstallCopy(path, Path(DATAPATH_ENGINE, 4))) {
            frame.ShowWarning(caption, kLoadAborted);
            return false;
        }
        loaded->ResetConditions();
        loaded->Modified = 0;
        ReplaceDatabase(std::move(loaded));
        databaseInstalled_ = true;
        databaseSource_.clear();
        databasePassword_.clear();
        // The database is in place; only its conditions file could not follow, which
        // still counts as a failed import.
        if (database->SaveConditions(Path(DATAPATH_ENGINE, 7).c_str()) != 1) {
            frame.ShowWarning(caption, kLoadAborted);
            return false;
        }
        return true;
    }
    // A protected file is asked for its password once. It is then used until the
    // program ends but never installed: the installed database and its conditions
    // file stay as they are, and nothing writes this one over them. The user's own
    // changes to it go back into the file it came from, under the same password;
    // when the user discards its data instead, the new data belongs to the
    // installed file (StartNewDatabase) and this file keeps what it held.
    std::u16string password;
    if (loaded->LoadError == -2 && frame.AskEditPassword(password) && !password.empty() &&
        loaded->Load(path.c_str(), password.c_str(), nullptr, 0, 0, nullptr, 1) == 1) {
        // The current conditions are kept; their name filters belonged to the other database.
        loaded->Conditions = database->Conditions;
        loaded->Conditions.BlackPlayerFilterCount = 0;
        loaded->Conditions.WhitePlayerFilterCount = 0;
        loaded->Conditions.RemarkFilterCount = 0;
        loaded->Modified = 0;
        ReplaceDatabase(std::move(loaded));
        databaseInstalled_ = false;
        databaseSource_ = path;
        databasePassword_ = password;
        return true;
    }
    frame.ShowWarning(caption, kLoadAborted);
    return false;
}

void GameDocument::ReplaceDatabase(std::unique_ptr<CGameDatabase> loaded) {
    loaded->MainPath = database->MainPath;
    loaded->ConditionsPath = database->ConditionsPath;
    loaded->CompressionMode = database->CompressionMode;
    database = std::move(loaded);
}

void GameDocument::StartNewDatabase() {
    {
        auto lock = database->LockForWriting();
        database->Title.clear();
        database->Author.clear();
        database->EditAllowed = 1;
        database->DeleteGames(nullptr, 0);
        database->ResetConditions();
        database->Modified = 1;
    }
    if (databaseInstalled_) return;
    databaseInstalled_ = true;
    databaseSource_.clear();
    std::fill(databasePassword_.begin(), databasePassword_.end(), u'\0');
    databasePassword_.clear();
}

std::u16string GameDocument::DatabaseFile() const {
    return databaseInstalled_ ? Path(DATAPATH_ENGINE, 4) : databaseSource_;
}

bool GameDocument::SaveDatabase() {
    const std::u16string path = DatabaseFile();
    const char16_t* password = databaseInstalled_ ? nullptr : databasePassword_.c_str();
    if (path.empty()) return false;
    EnsureFolderOf(path);
    if (database->Save(path.c_str(), password, nullptr, 0, 0, nullptr) != 1) return false;
    database->Modified = 0;
    return true;
}

bool GameDocument::ImportEvalFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption) {
    const int slot = frame.ChooseDataSlot(caption, u"基本評価データ", u"拡張評価データ");
    if (slot < 0) return true;
    std::u16string password;
    const bool nativeModules = ProfileNativeModulesLoaded();
    SetProfileNativeModulesLoaded(false);
    int32_t r = LoadEvalProfile(kStagingProfileSlot, path.c_str(), nullptr);
    if (r == -2 && frame.AskEditPassword(password))
        r = LoadEvalProfile(kStagingProfileSlot, path.c_str(), password.c_str());
    const int32_t modules = r == 0 ? g_EvalProfiles[kStagingProfileSlot].moduleCount : 0;
    ResetEvalProfile(kStagingProfileSlot);
    SetProfileNativeModulesLoaded(nativeModules);
    if (r != 0) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    if (modules > 0 &&
        frame.AskYesNo(
            caption, u"このファイルには実行コードが含まれています。\r\n\r\nこのファイルの内容を信用して使用しますか？",
            kWarningDefaultNo) != BoxAnswer::Yes) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    if (beforeEngineDataChange) beforeEngineDataChange();
    if (LoadEvalProfile(slot, path.c_str(), password.empty() ? nullptr : password.c_str()) != 0) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    const std::u16string installed = Path(DATAPATH_ENGINE, 2 + slot);
    std::error_code ec;
    fs::create_directories(fs::path(installed).parent_path(), ec);
    const bool ok =
        password.empty() ? InstallCopy(path, installed)
                         : SaveEvalProfile(slot, installed.c_str(), nullptr, g_EvalProfiles[slot].header.editAllowed) == 1;
    if (!ok) frame.ShowWarning(caption, kLoadAborted);
    return ok;
}

bool GameDocument::ImportPlayerFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption) {
    auto player = std::make_unique<CPlayerComp>();
    player->filePath = path;
    std::u16string password;
    int r = player->ReadFile(nullptr);
    if (r == PLAYERFILE_PROTECTED && frame.AskEditPassword(password)) r = player->ReadFile(password.c_str());
    if (r != PLAYERFILE_OK) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    auto same = std::find_if(computers.begin(), computers.end(),
                             [&](const std::unique_ptr<CPlayerComp>& p) { return p->handle == player->handle; });
    std::u16string target;
    bool agreed = same == computers.end();
    if (!agreed)
        agreed = frame.AskYesNo(caption, u"同名プレイヤー「" + player->handle + u"」が存在します。上書きしますか？",
                                BoxStyle{BoxIcon::Question, true}) == BoxAnswer::Yes;
    // A player without a file of its own is given a new one.
    if (agreed && same != computers.end() && !(*same)->filePath.empty())
        target = (*same)->filePath;
    else if (agreed)
        target = paths_.GetFreePlayerFileName();
    if (target.empty()) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    player->filePath = target;
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // A protected file is written anew without its password; any other is copied.
    const bool written = password.empty() ? InstallCopy(path, target) : player->WriteFile(nullptr) == 0;
    if (!written) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    const std::u16string name = player->handle;
    const bool replaced = same != computers.end();
    // The player keeps its object: the view, the board and a running game hold
    // pointers to it. It counts as a new player all the same: whoever chose the
    // old one hears of it first.
    if (replaced && onPlayerReplaced) onPlayerReplaced(**same);
    if (replaced)
        **same = std::move(*player);
    else
        computers.push_back(std::move(player));
    ResetPlayerList();
    if (onPlayersChanged) onPlayersChanged();
    frame.ShowInformation(caption, u"プレイヤー「" + name + (replaced ? u"」が変更されました" : u"」が追加されました"));
    return true;
}

bool GameDocument::ImportBookFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption) {
    loadedBook = -1;
    const int book = frame.ChooseDataSlot(caption, u"基本Bookデータ", u"拡張Bookデータ");
    if (book < 0) return true;
    if (beforeEngineDataChange) beforeEngineDataChange();
    std::u16string password;
    int r = LoadBook(book, path.c_str(), nullptr);
    if (r == -2 && frame.AskEditPassword(password)) r = LoadBook(book, path.c_str(), password.c_str());
    if (r != 0) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    loadedBook = book;
    const std::u16string installed = Path(DATAPATH_ENGINE, book);
    std::error_code ec;
    fs::create_directories(fs::path(installed).parent_path(), ec);
    int cancel = 0;
    const bool ok = password.empty()
                        ? InstallCopy(path, installed)
                        : SaveBook(book, installed.c_str(), nullptr, GetBookInfo(book).editAllowed, &cancel) == 1;
    if (!ok) frame.ShowWarning(caption, kLoadAborted);
    return ok;
}

bool GameDocument::ImportOpeningsFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption) {
    std::u16string password;
    int32_t r = Openings().LoadOpenings(path.c_str(), nullptr, 0);
    if (r == -2 && frame.AskEditPassword(password)) r = Openings().LoadOpenings(path.c_str(), password.c_str(), 0);
    if (r != 0) {
        frame.ShowWarning(caption, kLoadAborted);
        return false;
    }
    const std::u16string installed = Path(DATAPATH_ENGINE, 8);
    std::error_code ec;
    fs::create_directories(fs::path(installed).parent_path(), ec);
    const bool ok =
        password.empty() ? InstallCopy(path, installed)
                         : Openings().SaveOpenings(installed.c_str(), nullptr, Openings().EditAllowed()) == 1;
    if (!ok) frame.ShowWarning(caption, kLoadAborted);
    return ok;
}

bool GameDocument::OpenGameFile(const std::u16string& path, GameDriver& driver, IGameFrame& frame) {
    std::vector<uint8_t> head;
    const docfile::ReadStatus status = docfile::ReadDataFilePayload(path, nullptr, docfile::kMaxDocumentPayload, head);
    // Only a file that opens without a password shows its kind: a protected file
    // is not taken for a game file, whatever it holds. The kind is told by the
    // first 15 characters; the reader then wants the whole magic, so a file
    // with a stray 16th byte is a game file that fails to load.
    const bool gameFile =
        status == docfile::ReadStatus::Ok && head.size() >= 16 && std::memcmp(head.data(), kGameFileMagic, 15) == 0;
    if (!gameFile) return false;
    GameFileData data;
    if (LoadGameFile(path.c_str(), 1, data, nullptr) != 1 || !driver.SetGameState(data, true)) {
        frame.ShowWarning(u"対局を開く", kLoadAborted);
        return true;
    }
    frame.SetStatusText(u"対局を開く完了");
    return true;
}

} // namespace gameplay
