#pragma once
// The program's command line and the installation work it can ask for: the
// switches "/Install", "/Uninstall", "/UninstallData" and "/UseBootFolder" (the
// first argument only, compared exactly), the game file named there, the solver's
// own set-up on a user's first start, and the removal of the user's data.
#include <string>
#include <vector>

#include "Kestrivandole/DocCommands.h"
#include "game/document/DataPaths.h"
#include "game/document/LocalSettings.h"

namespace kestrivandole {

enum class StartSwitch { None, Install, Uninstall, UninstallData, UseBootFolder };

struct CommandLine {
    StartSwitch startSwitch = StartSwitch::None;
    // The file to open at the end of start-up: the first argument that is not one
    // of the switches (empty when none).
    std::string file;
};

// args without the program's own name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// Starts "ZKSolver /Install" (from the program's folder when it is there, else
// from PATH) by argument vector, without waiting; the solver sets up its own
// folder. False when it could not be started.
bool StartSolverInstall(const DataFolders& folders, const ProgramStarter& starter);

// The shipped data installed into the user's folders (every start); on the first
// start the standard game database is made from the installed book's lines.
int InstallUserData(const DataPaths& paths, bool firstRun);

// Deletes the user's data: the program's data, settings and user folders under
// the standard places (never the program folder's, whatever "/UseBootFolder"
// says) and the solver's folder. Folders that do not exist are skipped.
void UninstallUserData();
// UninstallUserData, then the shipped uninstall script
// ("Setup/Uninstall.sh" of the shipped data folder), when there is one, run by /bin/sh from an
// argument vector without waiting.
void UninstallProgram(const DataFolders& folders, const ProgramStarter& starter);

// What new settings' defaults are made for: the display scale and the size of
// the first screen's work area, as the program finds them now.
LocalPropScreen CurrentSettingsScreen();

// What start-up does with a switch that ends the program before any window:
// "/Install" fills the data folders and sets up the solver; "/Uninstall" asks
// first and removes everything on Yes; "/UninstallData" removes the data when the
// settings say the program is installed. Returns the exit status, or -1 when the
// switch lets start-up go on.
int RunEndingSwitch(StartSwitch startSwitch, const ProgramStarter& starter);

} // namespace kestrivandole
