#pragma once
// The standard data files the program ships in its Resource folder (evaluation
// data, book, named openings, game database and designs) and their first-run
// installation into the user's data folders. A file is copied only where none
// exists: whatever the user has there, changed or not, stays as it is.
#include <string>
#include <vector>

#include "game/document/DataPaths.h"

struct StandardDataCopy {
    std::string source; // native path in the Resource folder
    std::string target; // native path in the user's folders
    // Made on the first start only (the engine's files and the current design): a
    // file the user removed from the data folder later stays removed.
    bool firstRunOnly = false;
};

// Every copy the installation makes, in order: the engine's files, the user's
// copies of them in "DataFile/<kind>/", the current design, then each file of the
// Resource folder's standard data folders ("DataFile/Design/" ...; not descended).
std::vector<StandardDataCopy> StandardDataCopies(const DataPaths& paths);

// Copies each source that exists to its target unless the target exists, creating
// the target's folders; the first-start copies only while the data folder does not
// exist yet. Never overwrites; a failed copy leaves no partial target. Returns the
// number of files copied.
int InstallStandardData(const DataPaths& paths);
