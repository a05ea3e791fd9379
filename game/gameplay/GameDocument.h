#pragma once
// The document of the game program: everything of the running program that is not
// a window. Initialize fills it at start-up from the data root (any missing or
// damaged file gives its defaults and never stops the start); SaveStateOnExit
// stops the game and writes what the next start needs. Files dropped on the board
// or named on the command line are opened by what they contain.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/document/DamagedFiles.h"
#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/document/GameHistory.h"
#include "game/document/OptionFile.h"
#include "game/document/Player.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/PlayChoices.h"
#include "shared/engine/PlayControlRecord.h"

namespace gameplay {

class GameDriver;

constexpr int kMaxComputerPlayers = 100;

class GameDocument {
public:
    explicit GameDocument(const DataPaths& paths);
    ~GameDocument();

    // startupPath: a file named on the command line, or empty. startEngine loads
    // the evaluation data and the engine's process-wide state (tests of the files
    // alone leave it off).
    bool Initialize(const std::u16string& startupPath, bool startEngine);
    // Builds the computer-player list from the player folder; returns the index of
    // the neutral player in the selectable list.
    int LoadPlayers();
    // The user (or, while connected as a human, the connection's user), the
    // computer players in order, the neutral end entry.
    void ResetPlayerList();
    // Who the user is in the player list while the program is connected to a
    // group as a human: the group's user; null gives back the document's own.
    void SetLocalNetworkPlayer(CPlayer* player);
    // Stops the game, saves or deletes the resume game by the option, and writes
    // the database when it changed and the game history: EndGameOnExit, then
    // SaveDataOnExit. The program's close runs the two apart, with its exit
    // message between them.
    void SaveStateOnExit(GameDriver* driver, IGameFrame& frame);
    // Stops the game, asks whether to keep it (by the option), saves or deletes
    // the resume game, and stops the driver for good.
    void EndGameOnExit(GameDriver* driver, IGameFrame& frame);
    // Writes the changed database, book 0, the search cache (when kept) and the
    // game history; shuts the engine down and lets the computer players go.
    void SaveDataOnExit();
    // Takes the search cache the last run kept into the table, when the table has
    // the file's size; the file is then deleted, so it is read by one start only.
    void LoadSearchCache();
    // Book 0 has changed: saved at once when the engine options say so, else (or
    // when that save fails) marked for the exit save.
    void BookChanged();

    // A game that has just ended: into the game database (automatic registration;
    // a failure switches it off after one warning), into book 0 when it started
    // from the standard position (automatic book registration), and, with
    // intoHistory, into the game history when exactly one side is the local human.
    void RegisterEndedGame(const GameDriver& driver, const std::u16string& blackName, const std::u16string& whiteName,
                           const std::u16string& remark, bool intoHistory, IGameFrame& frame);
    // Whether the book takes a game won by winner (null: a draw). With the
    // restriction on, a computer's win is taken only when the computer plays with
    // the extended evaluation data and the extended book data both; draws and the
    // wins of anyone else are always taken.
    static bool BookTakesWinOf(const CPlayer* winner, bool computerWinsRestricted);

    // Opens a data file by its magic: options, design and database are loaded; true
    // when the file is one of the program's kinds.
    bool OpenFileByType(const std::u16string& path, IGameFrame& frame);
    // A game file; true when the file was taken as one.
    bool OpenGameFile(const std::u16string& path, GameDriver& driver, IGameFrame& frame);
    // Loads a database into a temporary and makes it the live one only when the
    // whole file was read; then installs it as the default with its conditions reset.
    // A protected database is asked for its password and used without being
    // installed. True on success; every failure is reported once.
    bool ImportDatabaseFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption);
    // Writes the live database to the installed database file; true when written.
    // A database that is not the installed one (a protected import) is never
    // written there, so the installed file stays the user's: it goes back into the
    // file it was opened from, protected by the same password.
    bool SaveDatabase();
    bool DatabaseInstalled() const { return databaseInstalled_; }
    // The file SaveDatabase writes, and the password that protects it (empty for
    // the installed database).
    std::u16string DatabaseFile() const;
    const std::u16string& DatabasePassword() const { return databasePassword_; }
    // The database guard's Yes: the protected data is dropped for a new, editable
    // database (no games, no name or comment, conditions reset), marked changed.
    // Data that replaces a protected file opened for the run is the program's own
    // from then on: it is saved to the installed database file, and the file it
    // was opened from is never written with it.
    void StartNewDatabase();

    // Evaluation data: parsed first with its modules left inert; a file that carries
    // executable modules is taken only after the user trusts it, and the live slot
    // changes only then. Installed as the slot's default on success.
    bool ImportEvalFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption);
    // A computer player: added under the first free player file, or replacing the
    // player of the same name when the user agrees. The selectable list is rebuilt.
    bool ImportPlayerFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption);
    // A book into the slot the user chooses (0 basic, 1 extended); loadedBook
    // then names that slot, -1 when nothing was loaded.
    bool ImportBookFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption);
    int loadedBook = -1;
    bool ImportOpeningsFile(const std::u16string& path, IGameFrame& frame, const std::u16string& caption);

    // Called before live engine data is replaced, so that no search reads it
    // meanwhile (the view stops its jobs).
    std::function<void()> beforeEngineDataChange;
    // Told the text of each start-up step of Initialize as it begins (the splash shows it).
    std::function<void(std::u16string_view step)> onInitStep;
    // Reads the connection settings of network play at their step of the start.
    std::function<void()> onConnectionSettings;
    // Asked once at start-up when the standard option file is protected.
    std::function<bool(std::u16string&)> askStartupPassword;
    // An option file opened by its type has replaced the options: the program
    // puts them in force.
    std::function<void()> onOptionsLoaded;
    // A design file opened by its type has replaced the design: the view draws
    // with it.
    std::function<void()> onDesignLoaded;
    // An imported player file has changed the computer players: the program's
    // player lists take the new selectable list.
    std::function<void()> onPlayersChanged;
    // A player file loaded over a computer player of the same name: called with
    // the player before it takes the loaded one's place.
    std::function<void(const CPlayerComp& replaced)> onPlayerReplaced;

    const DataPaths& Paths() const { return paths_; }
    std::u16string Path(int row, int column) const { return paths_.GetDataPath(row, column); }

    OptionRecord options{};
    ThemeRecord design{};
    CPlayerHuman human;
    CPlayer neutral;
    std::vector<std::unique_ptr<CPlayerComp>> computers;
    std::vector<CPlayer*> selectable;
    std::unique_ptr<CGameDatabase> database;
    GameHistory history;
    std::u16string startupFile;
    bool bookModified = false;
    // Switches of the local settings the application hands over.
    bool autoDatabase = false;
    bool autoBook = false;
    bool saveDataAtOnce = false;
    bool keepCacheFile = false;
    bool engineStarted = false;
    // How new games start and how training runs (kept in the local settings).
    PlayChoices choices;
    // How computer players vary their book moves and the conditions of automatic
    // book learning ("Setup/playcontrol.bin"): read by Initialize, written at once
    // by whatever changes it. The engine searches a copy of its own, which every
    // new game refreshes from this one (GameDriver::playControl).
    PlayControlRecord playControl{};
    std::string PlayControlPath() const;
    // Writes playControl to its file (the folder made when missing); false when it
    // could not be written, the record in memory staying as it is.
    bool SavePlayControlFile() const;
    // The files Initialize (and the application's own start-up reads) could not
    // load; each was moved aside and its defaults taken.
    DamagedFiles damaged;

private:
    CPlayer* localNetworkPlayer_ = nullptr;
    // Puts a freshly read database in place of the live one; it keeps the live
    // one's file names and compression mode.
    void ReplaceDatabase(std::unique_ptr<CGameDatabase> loaded);

    DataPaths paths_;
    bool databaseInstalled_ = true;
    // The file and password of a protected database opened for the run.
    std::u16string databaseSource_, databasePassword_;
};

// Sizes the search table at start-up: megabytes, or when that cannot be had the
// minimal table, so that the searches never run without one. Returns the megabytes
// in force (0 for the minimal table). resize is the engine's resize operation.
int SizeSearchTableAtStart(int megabytes, int (*resize)(int));

} // namespace gameplay
