#pragma once
// The standard data files the program ships in its Resource folder (evaluation
// data, book, named openings, game database and designs) and their first-run
// installation into the user's data folders. A file is copied only where none
// exists: whatever the user has there, changed or not, stays as it is.
#include <functional>
#include <string>
#include <vector>

#include "game/document/DataPaths.h"

struct StandardDataCopy {
    std::string source; // native path in the Resource folder
    std::string target; // native path in the user's folders
    // Made on the first start only (the engine's files, the settings, the computer
    // players and the standard data folders): a file the user removed later stays
    // removed.
    bool firstRunOnly = false;
};

// Every copy the installation makes, in order. First start: the engine's files,
// the option and design settings, the shipped computer players
// ("Player/PlayerData??.zkp") and each file of the Resource folder's standard data
// folders ("DataFile/Design/" ...; not descended). Every start: the user's copies
// of the standard evaluation data and book in "DataFile/<kind>/", the files of the
// Resource folder's "ZKWorker/" into the data folder, the standard openings, and
// two copies of the data folder's game database (the user's standard database and
// "Setup/database.zkd").
std::vector<StandardDataCopy> StandardDataCopies(const DataPaths& paths);

// Makes the standard game database at target from the book file at book (both
// paths as the data paths give them); true when it was written.
using StandardDatabaseBuilder = std::function<bool(const std::u16string& book, const std::u16string& target)>;

// Copies each source that exists to its target unless the target exists, creating
// the target's folders; on the first start it also makes the engine, module, player
// and settings folders and makes the first-start copies. Never overwrites; a failed
// copy leaves no partial target. Returns the number of files copied (a database
// made counts as one). Without firstRun, the first start is the one that finds no
// data folder. With buildDatabase, the first start makes the engine's game database
// from the book just installed instead of copying the shipped one; the every-start
// copies of the database are then copies of the one made.
int InstallStandardData(const DataPaths& paths, bool firstRun, const StandardDatabaseBuilder& buildDatabase);
int InstallStandardData(const DataPaths& paths, bool firstRun);
int InstallStandardData(const DataPaths& paths);
