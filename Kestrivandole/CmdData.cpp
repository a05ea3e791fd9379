// The Manage menu's learning stores: the game database, the named openings, book
// 0 and evaluation profile 0. The commands register the current game or the
// analysed candidates of its positions, switch the automatic registration and
// learning of finished games, and guard the stores that are edit-protected.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "Kestrivandole/DataCommands.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/KestrivandoleApp.h"
#include "game/book/ReversiBook.h"
#include "game/book/ui/DlgBookAdd.h"
#include "game/book/ui/DlgBookEdit.h"
#include "game/book/ui/DlgBookLearn.h"
#include "game/commands/DataRegistration.h"
#include "game/commands/DlgMoveRegist.h"
#include "game/database/OpeningTable.h"
#include "game/database/ui/DlgDBInput.h"
#include "game/database/ui/DlgDataBase.h"
#include "game/database/ui/DlgStdMove.h"
#include "game/learning/ui/DlgEvalStudy.h"
#include "game/learning/ui/DlgSetupPara.h"
#include "game/settingsui/EvalSheet.h"
#include "platform/base/CodePage.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DlgInfoDisp.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PatternTables.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchMessages.h"

namespace kestrivandole {

namespace {

namespace fs = std::filesystem;

// The slash parts the top menu from its submenu, and the & marks the access key. Commands
// registered with the same constant carry the same menu path, so these texts must stay identical
// for a group to stay together.
constexpr const char16_t* kDatabaseMenu = u"管理(&M)/データベース(&D)";
constexpr const char16_t* kOpeningsMenu = u"管理(&M)/定石データ(&F)";
constexpr const char16_t* kBookMenu = u"管理(&M)/Bookデータ(&B)";
constexpr const char16_t* kEvalMenu = u"管理(&M)/評価データ(&E)";

// Field 0: switched off, field 1: switched on.
constexpr const char16_t* kAutoRegisterOff = u"自動登録を解除しました";
// The database toggle and the book toggle share the registration pair; the learning toggle has its
// own pair below.
constexpr const char16_t* kAutoRegisterOn = u"自動登録を設定しました";
constexpr const char16_t* kAutoLearnOff = u"自動学習を解除しました";
constexpr const char16_t* kAutoLearnOn = u"自動学習を設定しました";

// Unlike TimeStamp this does not test the range. Its callers cast the result back to a signed
// 32-bit value, so 2147483648 seconds would reach them as -2147483648.
uint32_t NowSeconds() {
    const time_t now = std::time(nullptr);
    return static_cast<uint32_t>(now);
}

// Seconds since the epoch for the signed 32-bit time fields of the openings, the book and the
// evaluation profile. The last value that fits is 2147483647; a later time gives -1 instead of
// wrapping round.
int32_t TimeStamp() {
    const time_t now = std::time(nullptr);
    return now > 0x7FFFFFFF ? -1 : static_cast<int32_t>(now);
}

// The folder must exist before a save or a dialog writes the file. An error is dropped here on
// purpose of the error_code overload, which does not throw; the caller learns of a missing folder
// when its own save fails. A folder that already exists is no error.
void EnsureFolderOf(const std::u16string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}

// The current game as the stores take it.
struct GameSnapshot {
    // The position before the first move, which is not the standard one when the game began from a
    // set-up position.
    BoardCells start{};
    uint8_t startSide = COLOR_BLACK;
    MoveList moves{}; // the whole record, 255 after the last move
    // At most kMaxMoves, so that it can index the move list and fit the database's one-byte move
    // count.
    int moveCount = 0;
    // True only when the whole record replays legally and leaves neither side to move. A game that
    // was broken off stays false.
    bool over = false;
    int black = 0, white = 0; // final discs when over
};

// Copies the recorded game and replays it on a separate board to learn whether it is finished and
// with how many discs. The engine's own position is not used for that, because the user may be
// looking at an earlier move of the same record.
GameSnapshot TakeSnapshot(const CReversiEngine& game) {
    GameSnapshot s;
    game.GetInitialPosition(&s.start, &s.startSide);
    s.moveCount = std::min(game.GetRecordedMoveCount(), kMaxMoves);
    s.moves = commands::RecordMoves(game.GetHistory(), s.moveCount);
    CReversiBoard board;
    board.SetCells(s.start);
    board.SetSideToMove(s.startSide);
    bool legal = true;
    for (int i = 0; i < s.moveCount; ++i) {
        const uint8_t m = s.moves[static_cast<size_t>(i)];
        // A move byte holds the square in its low six bits and the colour in bit 0x80. For example
        // 0x93 is black on square 19 and 0x13 is white on the same square. The first illegal move
        // ends the replay.
        if (!board.PlayMove(m & 0x3F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE)) {
            legal = false;
            break;
        }
    }
    // After an illegal move the board still holds the last legal position, so the side to move
    // alone would not be enough: the legal flag keeps such a record from counting as finished. The
    // disc counts below are those of the position the replay reached.
    s.over = legal && board.GetSideToMove() == 0;
    board.GetDiscCounts(&s.black, &s.white);
    return s;
}

// Both halves are needed: the four usual discs with white to move first are still not a standard
// start.
bool IsStandardStart(const GameSnapshot& s) {
    return s.startSide == COLOR_BLACK && CGameDatabase::IsStandardStart(&s.start) != 0;
}

// The commands share one pattern: BeginCommand supplies the caption or refuses, the guards check
// the store, a snapshot takes the game, then the store is changed and saved. The registered menu
// entries own their object through shared pointers, while the evaluation commands and the book
// view use separate objects. State that must be common to all commands therefore belongs in the
// document and not in members here.
class DataCommands {
public:
    explicit DataCommands(DocCommands& doc) : doc_(doc) {}

    // Document, driver and database are looked up on every call rather than kept, so the object
    // holds no pointer that could go stale. Database() needs the document's database pointer to be
    // set.
    gameplay::GameDocument& Doc() { return doc_.App().Document(); }
    gameplay::GameDriver& Driver() { return doc_.App().View().Driver(); }
    CGameDatabase& Database() { return *Doc().database; }

    // ---- guards ----
    bool DatabaseGuard(const std::u16string& name) { return doc_.GuardDatabase(Database(), name); }

    // True means the openings may be changed. For a protected table that costs its contents: after
    // the user agrees, the table is emptied in memory before the command goes on. A refusal leaves
    // it as it was and ends the command.
    bool OpeningsGuard(const std::u16string& name) {
        if (Openings().EditAllowed()) return true;
        if (!doc_.ConfirmDiscardProtected(name)) return false;
        Openings().ClearOpenings();
        return true;
    }

    // Without the position index (the memory-saving mode) the book takes no lines.
    bool BookAvailable(const std::u16string& name) {
        // The engine must have started, the index option must be on, and book 0 must really have
        // buckets. The option alone does not show that the index was allocated.
        if (Doc().engineStarted && g_BookOptions.indexOn != 0 && GetBucketCount(0) != 0) return true;
        doc_.Warn(
            name,
            u"省メモリモード時には本機能は利用できません。\n\nリバーシエンジンのオプション設定を変更して下さい。");
        return false;
    }

    // Agreeing to the question empties book 0 at once, before the caller opens any dialog of its
    // own. Callers test BookAvailable first, so a book that can take no lines is not emptied for
    // nothing.
    bool BookEditable(const std::u16string& name) {
        if (GetBookInfo(0).editAllowed) return true;
        if (!doc_.ConfirmDiscardProtected(name)) return false;
        ClearBook(0);
        return true;
    }

    // Named openings and book lines are stored as moves without a start position, so they make
    // sense only from the standard start. Database games carry their own start cells and side,
    // which is why DatabaseGame does without this check.
    bool StandardStartGuard(const GameSnapshot& s, const std::u16string& name) {
        if (IsStandardStart(s)) return true;
        doc_.ShowNonStandardStartWarning(name);
        return false;
    }

    // ---- saving ----
    void SaveDatabase() { Doc().SaveDatabase(); }

    // With the save-on-update option the book is written at once, otherwise (or
    // when that save fails) by the exit save.
    void SaveOrMarkBook() { Doc().BookChanged(); }

    // ---- the book editor ----
    void BookBrowse() {
        std::u16string name;
        // The order matters: the command must be allowed before any question is asked, and the
        // book must be usable before the user is asked to give up a protected one.
        if (!doc_.BeginCommand(ID_BOOK_BROWSE, &name) || !BookAvailable(name) || !BookEditable(name)) return;
        OpenBookEditor(u"");
    }

    // The panel's book view: the editor opens on the line the caller gives; the
    // history row's line needs a standard start.
    void BookBrowseOnLine(bool standardStartNeeded, const std::function<bool(std::u16string&)>& line) {
        // This path does not come from a menu command, so there is no BeginCommand and no caption
        // to pass on.
        if (!BookAvailable(u"") || !BookEditable(u"")) return;
        if (standardStartNeeded && !StandardStartGuard(TakeSnapshot(Driver().Game()), u"")) return;
        std::u16string text;
        // The callback writes the line into text; when it returns false, the editor does not open
        // and no message is shown here.
        if (!line(text)) return;
        OpenBookEditor(text);
    }

    void OpenBookEditor(const std::u16string& positionText) {
        // The editor changes what searches read: none runs while it is open.
        Driver().StopJob();
        AbortLocalSearches();
        const std::u16string path = Doc().Path(DATAPATH_ENGINE, 0);
        // The editor gets the path of the book file, so unsaved changes are written first to bring
        // the file level with memory. If the save fails, the modified mark stays set, the change
        // is still due for a later save, and the editor opens all the same.
        if (Doc().bookModified) {
            ui::CWaitCursor wait;
            EnsureFolderOf(path);
            int cancel = 0;
            if (SaveBook(0, path.c_str(), nullptr, GetBookInfo(0).editAllowed, &cancel) == 1)
                Doc().bookModified = false;
        }
        EnsureFolderOf(path);
        bookui::CDlgBookEdit editor(&doc_.App().Frame());
        editor.positionText = positionText;
        editor.bookPath = path;
        editor.database = &Database();
        editor.databaseEditable = Database().EditAllowed;
        // The tree shows the design's discs as the board draws them, on its own colour.
        CWndBoard& board = doc_.App().View().Board();
        // Until the board has its disc images there is nothing to copy, and the editor keeps the
        // icon members it was constructed with.
        if (board.DiscIconsReady()) board.MakeDiscIcons(0x808020, &editor.blackDisc, &editor.whiteDisc);
        // The editor calls this when it needs the main game, so it gets the state of that moment
        // and not of the moment the editor opened.
        editor.mainGame = [this] {
            const CReversiEngine& game = Driver().Game();
            const GameSnapshot s = TakeSnapshot(game);
            bookui::MainGamePosition g;
            g.standardStart = IsStandardStart(s);
            // The snapshot holds the whole record, but the editor wants the position on show. With
            // 60 recorded moves and the board at move 20, this gives 20 moves, matching the cells
            // and side read from the game below.
            g.moves = commands::RecordMoves(game.GetHistory(), std::min(game.GetCurrentMoveCount(), kMaxMoves));
            game.GetCells(g.cells);
            g.sideToMove = game.GetSideToMove();
            g.discs = 0;
            // An empty cell is 0, so each non-zero cell adds one disc, whatever its colour.
            for (uint8_t c : g.cells.cell) g.discs += c != 0;
            return g;
        };
        editor.initialDir = [this](int kind) { return doc_.InitialDirs().GetInitialDir(kind); };
        editor.setInitialDir = [this](int kind, const std::u16string& folder) {
            doc_.InitialDirs().SetInitialFolder(kind, folder);
        };
        // The editor can change the database too. Without the save-at-once option nothing is
        // written by this callback.
        editor.saveDatabase = [this] {
            if (Doc().saveDataAtOnce) SaveDatabase();
        };
        editor.DoModal();
    }

    // ---- the named-openings editor ----
    void OpeningsBrowse() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_OPENINGS_BROWSE, &name)) return;
        // The same guard as OpeningsGuard, written out: a protected table is emptied once the user
        // agrees, otherwise the command ends.
        if (!Openings().EditAllowed()) {
            if (!doc_.ConfirmDiscardProtected(name)) return;
            Openings().ClearOpenings();
        }
        // The moves up to the one on show and the position on show, also for a game
        // from a set-up position.
        const CReversiEngine& game = Driver().Game();
        const int count = std::min(game.GetCurrentMoveCount(), kMaxMoves);
        // openings_ outlives this call, so the moves, the count and the cells are all refreshed on
        // every opening; leaving one out would show the window a mixture of two games.
        openings_.mainMoves = commands::RecordMoves(game.GetHistory(), count);
        openings_.mainMoveCount = count;
        game.GetCells(openings_.mainPosition);
        openings_.standardPath = Doc().Path(DATAPATH_ENGINE, 8);
        EnsureFolderOf(openings_.standardPath);
        openings_.initialDir = [this](int kind) { return doc_.InitialDirs().GetInitialDir(kind); };
        openings_.setInitialDir = [this](int kind, const std::u16string& folder) {
            doc_.InitialDirs().SetInitialFolder(kind, folder);
        };
        // The record is one flat byte array: byte 0 is the side to move, bytes 1 to 64 are the
        // cells, and the moves follow from byte 65 up to the end mark. The fifth move, for
        // instance, is at byte 69.
        openings_.loadIntoMainBoard = [this](const uint8_t* record) {
            BoardCells cells;
            std::copy(record + 1, record + 65, cells.cell);
            Driver().LoadRecord(&cells, record[0], record + 65, RecordMoveCount(record + 65));
        };
        openings_.SetParentWnd(&doc_.App().Frame());
        openings_.DoModal();
    }

    // The return value 1 is the store's only success value here; anything else counts as a failed
    // save, which the caller reports.
    bool SaveOpeningsTable() {
        const std::u16string path = Doc().Path(DATAPATH_ENGINE, 8);
        EnsureFolderOf(path);
        return Openings().SaveOpenings(path.c_str(), nullptr, 1) == 1;
    }

    // A side without a selected player gives an empty name, not an error. The database keeps names
    // in the ANSI code page, hence the conversion.
    std::string PlayerName(int side) {
        const CPlayer* p = Driver().GetSelectedPlayer(side);
        return p ? platform::Utf16ToAnsi(p->handle) : std::string();
    }

    // ---- database ----
    // The database window, modal. A changed database is saved first, so that
    // Cancel in the window goes back to what is on disk; on OK the conditions file
    // keeps the new conditions, on Cancel they are read back from it.
    void BrowseDatabase() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_DB_BROWSE, &name) || !DatabaseGuard(name)) return;
        CGameDatabase& db = Database();
        const std::u16string conditions = Doc().Path(DATAPATH_ENGINE, 7);
        if (db.Modified) {
            ui::CWaitCursor wait;
            SaveDatabase();
        }
        // The main board's position, for the window's synchronisation box.
        GameRecord position;
        Driver().Game().GetMoveHistory(position);
        // The database gets a pointer to a local variable. It is valid only while this function
        // runs, so it must be cleared after the window closes and before any return that follows.
        db.PositionRecord = &position;
        // One window for the run: its same-shape options and its sort stay
        // between uses.
        dbui::CDlgDataBase& window = databaseWindow_;
        window.SetParentWnd(ui::GetMainWnd());
        window.database = &db;
        // The window saves to and restores from the database's own file: the
        // installed one, or the protected file it was opened from, with its password.
        window.databasePath = Doc().DatabaseFile();
        window.databasePassword = Doc().DatabasePassword();
        EnsureFolderOf(window.databasePath);
        window.loadToMainBoard = [this](const BoardCells& cells, int side, const MoveList& moves) {
            Driver().LoadRecord(&cells, side, moves.move, RecordMoveCount(moves.move));
        };
        window.initialDir = [this](int kind) { return doc_.InitialDirs().GetInitialDir(kind); };
        window.setInitialDir = [this](int kind, const std::u16string& folder) {
            doc_.InitialDirs().SetInitialFolder(kind, folder);
        };
        // The information box takes the database window as its parent, so the lambda holds a
        // reference to it. That window is a member and lives longer than the call.
        window.showInfo = [&window](const std::u16string& title,
                                    const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
            ui::CDlgInfoDisp info(&window);
            info.title = title;
            for (const auto& [label, value] : rows) info.AddItem(label, value);
            info.DoModal();
        };
        // Taken before the window opens, since the window edits the live conditions. This copy and
        // the filter names below are together what putBackConditions restores.
        const SearchConditions before = db.Conditions;
        // The name filters are kept by their texts: the window may load the database
        // again, and with it every name's handle.
        std::vector<std::string> beforeNames[3];
        for (int l = 0; l < 3; ++l)
            for (PoolHandle h : db.Filter(l)) beforeNames[l].push_back(db.NameText(h));
        const intptr_t result = window.DoModal();
        // From here on the local record must no longer be reachable through the database.
        db.PositionRecord = nullptr;
        // clear() only sets the length to zero and can leave the characters in the buffer. They
        // are overwritten first because the window, and with it this string, stays in memory
        // between uses.
        std::fill(window.databasePassword.begin(), window.databasePassword.end(), u'\0');
        window.databasePassword.clear();
        // Restores the conditions in two steps: the plain values by copying, then the three name
        // filters by looking up each saved text again. A name the reloaded database no longer has
        // is left out.
        const auto putBackConditions = [&] {
            auto lock = db.LockForWriting();
            db.Conditions = before;
            // The copy above brings back the old counts, which may not fit the rebuilt lists. Each
            // count is therefore set from its list: if three black names were saved and one is
            // gone, the list holds two handles and the count becomes 2.
            int32_t* counts[3] = {&db.Conditions.BlackPlayerFilterCount, &db.Conditions.WhitePlayerFilterCount,
                                  &db.Conditions.RemarkFilterCount};
            for (int l = 0; l < 3; ++l) {
                std::vector<PoolHandle>& list = db.Filter(l);
                list.clear();
                // Lists 0 and 1 are the player filters and are looked up in pool 0; list 2 holds
                // the remarks and is looked up in pool 1.
                for (const std::string& text : beforeNames[l])
                    if (const PoolHandle h = db.FindName(l < 2 ? 0 : 1, text.c_str())) list.push_back(h);
                *counts[l] = static_cast<int32_t>(list.size());
            }
        };
        // The conditions file names players of the installed database: a protected
        // database opened for the run keeps its conditions in memory only, and
        // anything but OK drops what the window changed in them.
        if (!Doc().DatabaseInstalled()) {
            // The conditions file is neither written nor read on this path, so the copy in memory
            // is the only source for going back.
            if (result != ui::IDOK) putBackConditions();
            return;
        }
        ui::CWaitCursor wait;
        EnsureFolderOf(conditions);
        // OK keeps the new conditions in memory even when the file cannot be written; the user
        // only gets the warning.
        if (result == ui::IDOK) {
            if (db.SaveConditions(conditions.c_str()) != 1) doc_.ShowSaveFailedWarning(name);
        } else if (db.LoadConditions(conditions.c_str()) != 1) {
            // No conditions file yet, or one that cannot be read: its failure
            // values are not what the user had, so Cancel puts back the
            // conditions the window opened with.
            putBackConditions();
        }
    }

    void ToggleDatabaseAuto() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_DB_AUTO, &name) || !DatabaseGuard(name)) return;
        // Flipping the flag is all that happens here: no game is registered and no file is written
        // until a later step uses it.
        Doc().autoDatabase = !Doc().autoDatabase;
        doc_.Inform(name, Doc().autoDatabase ? kAutoRegisterOn : kAutoRegisterOff);
    }

    void DatabaseCandidates() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_DB_CANDIDATES, &name) || !DatabaseGuard(name)) return;
        // Cancelling the range dialog leaves the database untouched, since the snapshot and the
        // write lock come after it.
        if (!RunRangeDialog(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        commands::CandidateGameInfo info;
        info.date = static_cast<int32_t>(NowSeconds());
        info.black = PlayerName(COLOR_BLACK);
        info.white = PlayerName(COLOR_WHITE);
        info.start = s.start;
        info.startSide = s.startSide;
        {
            // The inner scope releases the write lock as soon as the games are added, so it is not
            // held during the save.
            auto lock = Database().LockForWriting();
            commands::AddCandidatesToDatabase(Database(), Driver().Records(), s.moves, range_.range, info);
        }
        if (Doc().saveDataAtOnce) SaveDatabase();
    }

    void DatabaseGame() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_DB_GAME, &name) || !DatabaseGuard(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        CDlgDBInput input(&doc_.App().Frame());
        input.SetTime(static_cast<int32_t>(NowSeconds()));
        const CPlayer* black = Driver().GetSelectedPlayer(COLOR_BLACK);
        const CPlayer* white = Driver().GetSelectedPlayer(COLOR_WHITE);
        // The dialog starts with at most 31 UTF-16 units of each name; a side without a player
        // starts empty and can be filled in by hand.
        input.black = black ? black->handle.substr(0, 31) : std::u16string();
        input.white = white ? white->handle.substr(0, 31) : std::u16string();
        input.caption = name;
        input.heading = u"必要に応じて登録内容を変更して下さい";
        input.multiGame = 0;
        if (input.DoModal() != ui::IDOK) return;
        // The texts are cut again after the conversion, because a character can take two bytes in
        // the ANSI code page: 20 kanji are only 20 units in the dialog but 40 bytes in the store.
        const std::string remark = CutAnsi(platform::Utf16ToAnsi(input.remark).c_str(), 31);
        const std::string blackName = CutAnsi(platform::Utf16ToAnsi(input.black).c_str(), 31);
        const std::string whiteName = CutAnsi(platform::Utf16ToAnsi(input.white).c_str(), 31);
        // Discs count negative while the game is not over.
        const int blackDiscs = s.over ? s.black : -s.black;
        // An unfinished game with 20 black and 15 white discs is stored as -20 and -15, while a
        // finished 40 to 24 is stored unchanged.
        const int whiteDiscs = s.over ? s.white : -s.white;
        {
            auto lock = Database().LockForWriting();
            if (Database().AddGame(input.GetTime(), blackName.c_str(), whiteName.c_str(), &s.start, s.startSide,
                                   s.moves, blackDiscs, whiteDiscs, static_cast<uint8_t>(s.moveCount),
                                   remark.c_str()) != 1) {
                // The message box waits for the user, so the lock is given back first; otherwise
                // other users of the database would wait as long as the box is open.
                lock.unlock();
                doc_.Warn(name, u"データベースに出力できませんでした");
                return;
            }
            // The new game is the last entry, and the lock is still held, so no other writer that
            // takes the lock can have appended one in between. The dialog's evaluation details are
            // not part of AddGame and are written into the entry afterwards.
            if (GameEntry* added = Database().Game(Database().GameCount() - 1)) input.evalInfo.WriteTo(*added);
        }
        if (Doc().saveDataAtOnce) SaveDatabase();
    }

    // On OK the callers read the choice from range_.range. On Cancel they must not use it.
    bool RunRangeDialog(const std::u16string& name) {
        range_.caption = name;
        range_.SetParentWnd(&doc_.App().Frame());
        return range_.DoModal() == ui::IDOK;
    }

    // ---- named openings ----
    void RegisterOpening() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_OPENINGS_GAME, &name)) return;
        ui::CInputDialog input;
        input.title = name;
        input.prompt = u"登録する定石名称を入力して下さい";
        input.label = u"名称(&N)";
        input.maxChars = 63;
        input.SetParentWnd(&doc_.App().Frame());
        // The protection and the start position are checked before the name is asked for, so the
        // user does not type a name for a game that cannot be registered.
        if (!OpeningsGuard(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        if (!StandardStartGuard(s, name)) return;
        if (input.DoModal() != ui::IDOK) return;
        MoveList list = s.moves;
        // The normalised moves go into a separate list, so the snapshot is the unchanged source
        // while the result is being written. From here on only the list is registered.
        NormalizeOpeningMoves(s.moves.data(), list.data());
        // The registration decides what to ask and what to report; the two callbacks only supply
        // the message boxes under this command's caption.
        const commands::OpeningRegistration r = commands::RegisterNamedOpening(
            Openings(), list, input.value, [&](const std::u16string& text) { return AskWarningYesNo(name, text); },
            [&](const std::u16string& text) { doc_.Warn(name, text); });
        // A rename or a replacement is kept like an addition: the exit save does
        // not write the openings, so every change is saved here.
        if (r.changed) {
            // The name and author are passed back unchanged; only the time of the table is
            // renewed, and it has to be set before the save to get into the file.
            Openings().SetInformation(Openings().NameAndVersion(), Openings().Author(), TimeStamp());
            if (!SaveOpeningsTable()) doc_.ShowSaveFailedWarning(name);
        }
    }

    // The second button, No, is the default, so pressing Enter without reading does not agree to
    // the warning.
    bool AskWarningYesNo(const std::u16string& caption, const std::u16string& text) {
        ui::CMyMessageBox box;
        return box.Show(caption, nullptr, ui::MsgIcon::Warning, text, ui::MB_YESNO | ui::MB_DEFBUTTON2) == ui::IDYES;
    }

    // ---- book ----
    void ToggleBookAuto() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_BOOK_AUTO, &name) || !BookAvailable(name) || !BookEditable(name)) return;
        // Automatic registration and automatic learning of the book exclude each other. Switching
        // registration on clears the learning flag and saves the play control record that holds
        // it; switching it off leaves that record alone.
        if (!Doc().autoBook) {
            Doc().autoBook = true;
            doc_.Inform(name, kAutoRegisterOn);
            Doc().playControl.autoLearn = 0;
            Doc().SavePlayControlFile();
        } else {
            Doc().autoBook = false;
            doc_.Inform(name, kAutoRegisterOff);
        }
    }

    void ToggleBookAutoLearn() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_BOOK_AUTO_LEARN, &name) || !BookAvailable(name) || !BookEditable(name)) return;
        PlayControlRecord& control = Doc().playControl;
        // Switching off needs no settings, so the dialog is skipped. The changed flag is saved at
        // once.
        if (control.autoLearn) {
            control.autoLearn = 0;
            doc_.Inform(name, kAutoLearnOff);
            Doc().SavePlayControlFile();
            return;
        }
        CDlgBookLearn dialog(control, &doc_.App().Frame());
        dialog.databaseAllowed = Database().EditAllowed;
        if (dialog.DoModal() != ui::IDOK) return;
        // The flag is set only after OK, so cancelling the dialog leaves learning off. Automatic
        // registration is then switched off, the counterpart of what ToggleBookAuto does.
        control.autoLearn = 1;
        doc_.Inform(name, kAutoLearnOn);
        Doc().autoBook = false;
        Doc().SavePlayControlFile();
    }

    // Book learning of the game on show, as a view job: the command returns at once.
    void BookLearnGame() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_BOOK_LEARN_GAME, &name) || !BookAvailable(name) || !BookEditable(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        if (!StandardStartGuard(s, name)) return;
        CDlgBookLearn dialog(Doc().playControl, &doc_.App().Frame());
        dialog.databaseAllowed = Database().EditAllowed;
        if (dialog.DoModal() != ui::IDOK) return;
        // A finished game is learnt with its result at 500 units per disc: a difference of 16
        // gives 8000. An unfinished game has no result, and kNoFinalValue says so; 0 would mean a
        // draw.
        const int32_t value = s.over ? DiscDifference(s.black, s.white) * 500 : gameplay::kNoFinalValue;
        doc_.App().View().LearnGame(value, false);
    }

    void BookCandidates() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_BOOK_CANDIDATES, &name) || !BookAvailable(name) || !BookEditable(name)) return;
        if (!RunRangeDialog(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        {
            ui::CWaitCursor wait;
            // The line moves come from the whole record, and the chosen range limits which
            // positions' candidates are taken. The result is marked or saved once, after the wait
            // cursor has gone.
            commands::AddCandidatesToBook(Driver().Records(), s.moves, range_.range);
        }
        SaveOrMarkBook();
    }

    void BookGame() {
        std::u16string name;
        if (!doc_.BeginCommand(ID_BOOK_GAME, &name) || !BookAvailable(name)) return;
        ui::CMyMessageBox question;
        if (question.Show(name, nullptr, ui::MsgIcon::Question, u"この対局をBookに登録しますか？", ui::MB_YESNO) !=
            ui::IDYES)
            return;
        // Asked only after the user has confirmed the registration: answering No to the first
        // question must not lead to the one about discarding a protected book.
        if (!BookEditable(name)) return;
        const GameSnapshot s = TakeSnapshot(Driver().Game());
        if (!StandardStartGuard(s, name)) return;
        int value = 0;
        if (s.over) {
            // Both branches end in units of 1/500 disc. A win by 10 discs becomes 5000 here, in
            // the same scale as the score typed in for an unfinished game.
            value = DiscDifference(s.black, s.white) * 500;
        } else {
            CDlgBookAdd dialog(&doc_.App().Frame());
            if (dialog.DoModal() != ui::IDOK) return;
            // The fraction is cut towards zero for both signs: a score of 2.5 gives 1250, and
            // -1.2345 gives -617.25 and so -617.
            value = static_cast<int>(std::trunc(dialog.score * 500.0));
        }
        ui::CWaitCursor wait;
        // Only a line the book really took makes the value update necessary and renews the book's
        // time. A result of 0 or less skips both.
        if (AddBookLine(0, value, s.moves.data(), 1) > 0) {
            int stop = 0;
            UpdateBookValues(0, &stop);
            GetBookInfo(0).createdTime = TimeStamp();
        }
        SaveOrMarkBook();
    }

    // ---- evaluation data ----
    bool ProfileGuard(const std::u16string& name) {
        // Resetting replaces tables that searches read, so they are stopped first. When the
        // profile is already editable nothing is stopped here, and the callers stop the searches
        // themselves before opening an editor.
        if (g_EvalProfiles[0].header.editAllowed) return true;
        if (!doc_.ConfirmDiscardProtected(name)) return false;
        StopLocalSearches();
        ResetEvalProfile(0);
        return true;
    }

    // The editors change the tables that searches read: every local search is
    // stopped (and acknowledged) before one opens.
    void StopLocalSearches() {
        // The view's job is stopped before the local searches are aborted, and the optional hook
        // runs last, before any table is changed. Keep new code that writes engine tables behind
        // this call.
        Driver().StopJob();
        AbortLocalSearches();
        if (Doc().beforeEngineDataChange) Doc().beforeEngineDataChange();
    }

    void FollowUp(const std::u16string& name, commands::EvalFollowUp next) {
        // None means the editor left nothing to follow up. SaveAndReload writes the profile and
        // reads it back; any remaining value skips the save and only reads the file, which drops
        // edits made in memory.
        if (next == commands::EvalFollowUp::None) return;
        ui::CWaitCursor wait;
        // The profile is read back from the installed file, not from the file it
        // was last loaded from: a loaded file is installed here as a copy (a
        // protected one saved without its password), so both hold the same tables
        // until an edit, but only this one holds the edits just saved and opens
        // without a password.
        const std::u16string path = Doc().Path(DATAPATH_ENGINE, 2);
        if (next == commands::EvalFollowUp::SaveAndReload) {
            // Set before the save so that the file carries the new time; the load below then reads
            // it back with the rest.
            g_EvalProfiles[0].header.modifiedTime = TimeStamp();
            EnsureFolderOf(path);
            if (SaveEvalProfile(0, path.c_str(), nullptr, 1) != 1) doc_.Warn(name, u"ファイル保存に失敗しました");
        }
        // Without a readable saved profile the edited tables stay; the lookups the
        // searches use are rebuilt from them so that they match again.
        if (LoadEvalProfile(0, path.c_str(), nullptr) != 0) RebuildEvalTables(0);
    }

    // Shared by the table editor and the learning dialog, which differ in the command id and the
    // function passed in. The editor reports its result, AfterEvalEdit turns it into a follow-up,
    // and FollowUp saves or reloads.
    void EditEvalTables(int id, const std::function<commands::EvalEditResult(const std::u16string&)>& editor) {
        std::u16string name;
        if (!doc_.BeginCommand(id, &name) || !ProfileGuard(name)) return;
        StopLocalSearches();
        FollowUp(name, commands::AfterEvalEdit(editor(name)));
    }

    void EditEvalMethod(const std::function<commands::EvalMethodResult(const std::u16string&)>& editor) {
        std::u16string name;
        if (!doc_.BeginCommand(ID_EVAL_METHOD, &name)) return;
        // AfterEvalMethod receives this too and may put further questions; the field number
        // selects the text.
        auto ask = [&](int field) {
            ui::CMyMessageBox box;
            return box.Show(name, nullptr, ui::MsgIcon::Question, commands::EvalMethodQuestion(field), ui::MB_YESNO) ==
                   ui::IDYES;
        };
        // Question 0 comes before the protection check, so someone who declines is not asked to
        // discard a protected profile.
        if (!ask(0) || !ProfileGuard(name)) return;
        StopLocalSearches();
        commands::EvalReset reset = commands::EvalReset::None;
        // The sheet runs first, as an argument of this call. The result is then judged, and the
        // kind of reset comes back through the reference parameter, separate from the follow-up.
        const commands::EvalFollowUp next = commands::AfterEvalMethod(editor(name), ask, reset);
        // The clearing changes the tables in memory and so must come before FollowUp, or the saved
        // file would still hold the old weights or pruning errors.
        if (reset == commands::EvalReset::AllWeights)
            commands::ClearEvalWeights(0);
        else if (reset == commands::EvalReset::PruningErrors)
            commands::ClearPruningErrors(0);
        FollowUp(name, next);
    }

    // Only a reference: the DocCommands object must outlive the registered commands that use this
    // one.
    DocCommands& doc_;
    commands::CDlgMoveRegist range_;   // kept for the run: the last range is offered again
    databaseui::CDlgStdMove openings_; // kept for the run: the sync choice stays
    // Kept for the run: the same-shape options and the sort stay.
    dbui::CDlgDataBase databaseWindow_;
};

} // namespace

// Counts the moves before the end mark: a list that starts with the mark gives 0, and one with the
// mark at index 3 gives 3. The array must hold the mark or at least 64 bytes.
int RecordMoveCount(const uint8_t* moves) {
    for (int n = 0; n < 64; ++n)
        if (moves[n] == kMoveListEnd) return n;
    // Without an end mark in the first 64 bytes the list is not taken as a full game but as one
    // with no moves.
    return 0;
}

void OpenBookEditorOnLine(DocCommands& doc, bool standardStartNeeded,
                          const std::function<bool(std::u16string&)>& line) {
    // A temporary object is enough: the editor is modal, so the callbacks that point back to it
    // are finished with before it goes.
    DataCommands(doc).BookBrowseOnLine(standardStartNeeded, line);
}

void RegisterDataCommands(DocCommands& doc) {
    commands::CommandRegistry& r = doc.Registry();
    // Every lambda below copies this pointer, so the object, with its kept dialogs, lives as long
    // as one of the registered commands does.
    auto data = std::make_shared<DataCommands>(doc);

    // The definition gives the id, the menu path, the label and a help text whose part after the
    // line break is the short form, followed by the rule. The lambda is the action.
    r.Add({ID_DB_BROWSE, kDatabaseMenu, u"閲覧と編集(&E)...",
           u"データベース内容の閲覧・編集を行います\n閲覧と編集(データベース)", rules::IdleOrHumanTurn},
          [data] { data->BrowseDatabase(); });
    r.Add({ID_DB_AUTO, kDatabaseMenu, u"対局の自動登録(&A)",
           u"データベースへの対局の自動登録をOn/Offします\n対局の自動登録(データベース)", rules::AutoDatabase},
          [data] { data->ToggleDatabaseAuto(); });
    r.Add({ID_DB_CANDIDATES, kDatabaseMenu, u"着手候補を登録(&M)...",
           u"現在の対局の着手候補の棋譜を登録します\n着手候補を登録(データベース)", rules::IdleOrHumanTurn},
          [data] { data->DatabaseCandidates(); });
    r.Add({ID_DB_GAME, kDatabaseMenu, u"この対局を登録(&R)...",
           u"現在の対局をデータベースに登録します\nこの対局を登録(データベース)", rules::IdleOrHumanTurn},
          [data] { data->DatabaseGame(); });

    r.Add({ID_OPENINGS_BROWSE, kOpeningsMenu, u"閲覧と編集(&E)...", u"定石内容の閲覧・編集を行います\n閲覧と編集(定石)",
           rules::IdleOrHumanTurn},
          [data] { data->OpeningsBrowse(); });
    r.Add({ID_OPENINGS_GAME, kOpeningsMenu, u"この対局を登録(&R)...",
           u"現在の対局を定石に登録します\nこの対局を登録(定石)", rules::IdleOrHumanTurn},
          [data] { data->RegisterOpening(); });

    r.Add({ID_BOOK_BROWSE, kBookMenu, u"閲覧と編集(&E)..", u"Book内容の閲覧・編集を行います\n閲覧と編集(Book)",
           rules::IdleOrHumanTurn},
          [data] { data->BookBrowse(); });
    r.Add({ID_BOOK_AUTO, kBookMenu, u"対局の自動登録(&A)",
           u"Bookへの対局の自動登録をOn/Offします\n対局の自動登録(Book)", rules::AutoBook},
          [data] { data->ToggleBookAuto(); });
    r.Add({ID_BOOK_AUTO_LEARN, kBookMenu, u"対局の自動学習(N)...",
           u"Bookへの対局の自動学習をOn/Offします\n対局の自動学習(Book)", rules::AutoLearn},
          [data] { data->ToggleBookAutoLearn(); });
    r.Add({ID_BOOK_CANDIDATES, kBookMenu, u"着手候補を登録(&M)...",
           u"現在の対局の着手候補の評価値を登録します\n着手候補を登録(Book)", rules::IdleOrHumanTurn},
          [data] { data->BookCandidates(); });
    r.Add({ID_BOOK_GAME, kBookMenu, u"この対局を登録(&L)...", u"現在の対局をBookに登録します\nこの対局を登録(Book)",
           rules::IdleOrHumanTurn},
          [data] { data->BookGame(); });
    r.Add({ID_BOOK_LEARN_GAME, kBookMenu, u"この対局を学習(&X)...",
           u"現在の対局を学習してBookを更新します\nこの対局を学習", rules::IdleOrHumanTurn},
          [data] { data->BookLearnGame(); });

    // The learning dialog learns from the current database with the option's
    // worker count.
    commands::EvalEditors editors;
    DocCommands* d = &doc;
    // The editors run long after this function has returned, so they capture the document pointer
    // by value. Each call builds a new dialog, and nothing of it is kept for the next one.
    editors.editTables = [d](const std::u16string&) {
        learning_ui::CDlgSetupPara dlg;
        dlg.initialDir = [d](int kind) { return d->InitialDirs().GetInitialDir(kind); };
        dlg.setInitialDir = [d](int kind, const std::u16string& folder) {
            d->InitialDirs().SetInitialFolder(kind, folder);
        };
        const bool ok = dlg.DoModal() == ui::IDOK;
        // Closing state and changes are reported separately, because tables may have been altered
        // even when the dialog was cancelled; AfterEvalEdit needs both to choose the follow-up.
        return commands::EvalEditResult{ok, dlg.Modified()};
    };
    editors.learnParameters = [d](const std::u16string&) {
        gameplay::GameDocument& document = d->App().Document();
        // The thread option is forced into 1 to 32, so 0 becomes 1 and 64 becomes 32.
        learning_ui::CDlgEvalStudy dlg(document.database.get(), std::clamp(document.options.threads, 1, 32),
                                       document.options.priorityIndex);
        dlg.initialDir = [d](int kind) { return d->InitialDirs().GetInitialDir(kind); };
        dlg.setInitialDir = [d](int kind, const std::u16string& folder) {
            d->InitialDirs().SetInitialFolder(kind, folder);
        };
        const bool ok = dlg.DoModal() == ui::IDOK;
        return commands::EvalEditResult{ok, dlg.Changed()};
    };
    editors.editMethod = [d](const std::u16string& title) {
        settingsui::EvalSheetContext context;
        context.initialDirs = &d->InitialDirs();
        const settingsui::EvalSheetResult sheet = settingsui::RunEvalSheet(&d->App().Frame(), title, context);
        // The sheet's four change results are passed on as they are; what to ask, clear or save is
        // decided in EditEvalMethod.
        return commands::EvalMethodResult{sheet.ok, sheet.pattern, sheet.function, sheet.module, sheet.pruning};
    };
    InstallEvalEditors(doc, editors);
}

// Registers the evaluation commands with whatever editors the caller has. An empty function is
// allowed: its command is then added as unavailable under the same definition.
void InstallEvalEditors(DocCommands& doc, const commands::EvalEditors& editors) {
    commands::CommandRegistry& r = doc.Registry();
    auto data = std::make_shared<DataCommands>(doc);
    const commands::CommandDef browse{ID_EVAL_BROWSE, kEvalMenu, u"閲覧と編集(&E)...",
                                      u"評価データの閲覧・編集を行います\n閲覧と編集(評価データ)",
                                      rules::IdleOrHumanTurn};
    const commands::CommandDef learning{ID_EVAL_LEARNING, kEvalMenu, u"パラメータの学習(&P)...",
                                        u"評価データのパラメータ学習用ダイアログを表示します\nパラメータの学習",
                                        rules::IdleOrHumanTurn};
    const commands::CommandDef method{ID_EVAL_METHOD, kEvalMenu, u"評価方式の設定(&S)...",
                                      u"評価データで使用する方式を設定します\n評価方式の設定", rules::IdleOrHumanTurn};
    if (editors.editTables) {
        // The editor function is copied into the lambda, because the caller's EvalEditors may be a
        // local that ends soon after this call, as it is in RegisterDataCommands.
        r.Add(browse, [data, e = editors.editTables] { data->EditEvalTables(ID_EVAL_BROWSE, e); });
    } else {
        r.AddUnavailable(browse);
    }
    if (editors.learnParameters) {
        r.Add(learning, [data, e = editors.learnParameters] { data->EditEvalTables(ID_EVAL_LEARNING, e); });
    } else {
        r.AddUnavailable(learning);
    }
    if (editors.editMethod) {
        r.Add(method, [data, e = editors.editMethod] { data->EditEvalMethod(e); });
    } else {
        r.AddUnavailable(method);
    }
}

} // namespace kestrivandole
