#pragma once
// The solver's per-user data folder ($XDG_CONFIG_HOME/ZKSOLVER/, by default
// ~/.config/ZKSOLVER/): install and removal, the lookup of the evaluation data the
// engine loads, and the "/Info" report on that data.
#include <string>

class SolverOutput;

struct SolverPaths {
    std::string dataFolder;      // ends with '/'
    std::string programFolder;   // ends with '/'
    std::string documentsFolder; // ends with '/'
    std::string resourceFolder;  // the shipped files (platform::ResourceFolder), ends with '/'
    std::string gameDataFolder;  // the game's XDG data folder ".../KestrivandolePro/", ends with '/'

    std::string ConfigFile() const { return dataFolder + "ZKSolver.conf"; }
    std::string DefaultCacheFile() const { return dataFolder + "CacheData.zkc"; }
};

// The folders of this user and this program.
SolverPaths DefaultSolverPaths();

// Creates the data folder and the files that are missing: "SetEnv.sh",
// "ZKSolver.conf" (defaults) and copies of the shipped "ZKSOLVER/" scripts. Never overwrites a file. Failure lines go
// to out's console. Returns 1 when the last copy succeeded, else 0.
int InstallSolver(const SolverPaths& paths, SolverOutput& out);
// Deletes the known files of the data folder and the folder when it is then empty.
void UninstallSolver(const SolverPaths& paths);

// The first evaluation data file that opens: data folder "EvalData.zke", then the
// one the game keeps in its XDG data folder, then the game program's
// "KestrivandolePro/ReversiEngine/Eval0.zke" under Documents, then the shipped
// "ReversiEngine/Eval0.zke". Empty when there is none.
std::string FindEvalData(const SolverPaths& paths);
// The warning for a run without evaluation data, naming the places searched.
std::string NoEvalDataWarning(const SolverPaths& paths);

// "/Info": loads the data found and prints its names, time stamp and module use.
void PrintEvalDataInfo(const SolverPaths& paths, SolverOutput& out);

// A text for a shell script: the value in single quotes, inner quotes escaped.
std::string ShellQuote(const std::string& text);
