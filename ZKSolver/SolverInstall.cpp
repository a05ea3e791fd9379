/*
 * Sets up and removes the solver's per-user folder and locates the evaluation data. The functions
 * work on a SolverPaths value and build file names by plain concatenation, which is why its
 * folders must end with a slash. Installing fills gaps and leaves existing files alone; removal
 * deletes by a fixed list of names. The data lookup and the warning share one candidate list, and
 * the information report starts the engine on the file found, prints from its profile table and
 * shuts it down again.
 */
#include "ZKSolver/SolverInstall.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ZKSolver/SolverConf.h"
#include "ZKSolver/SolverOutput.h"
#include "platform/base/CodePage.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "shared/datafile/TextConvert.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/ReversiEngine.h"

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool Readable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The data folder as the shell finds it, so that the script follows XDG_CONFIG_HOME
// the way the program does.
constexpr const char* kShellDataFolder = "\"${XDG_CONFIG_HOME:-$HOME/.config}/ZKSOLVER";

bool WriteSetEnv(const SolverPaths& paths, const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::string program = paths.programFolder;
    // PATH gets the folder without its slash, while ZKDIR below keeps it. The size test leaves the
    // root folder "/" intact.
    if (program.size() > 1 && program.back() == '/') program.pop_back();
    std::fprintf(f, "export PATH=%s:\"$PATH\"\n", ShellQuote(program).c_str());
    std::fprintf(f, "export ZKDIR=%s\n", ShellQuote(paths.programFolder).c_str());
    // kShellDataFolder begins with an opening double quote and each format closes it after the
    // file name. Double quotes let the shell expand the variables when the script runs; the single
    // quotes of ShellQuote above prevent any expansion.
    std::fprintf(f, "export ZKSCR=%s/ZKSolver.zks\"\n", kShellDataFolder);
    std::fprintf(f, "export ZKCNF=%s/ZKSolver.conf\"\n", kShellDataFolder);
    std::fprintf(f, "export ZKOUT=%s/ZKSolver.txt\"\n", kShellDataFolder);
    std::fprintf(f, "export ZKTMP=%s/ZKSolver.tmp\"\n", kShellDataFolder);
    std::fprintf(f, "export ZKBAT=%s/ZKSolver.sh\"\n", kShellDataFolder);
    std::fprintf(f, "export ZKENV=%s/SetEnv.sh\"\n", kShellDataFolder);
    std::fprintf(f, "cd \"$HOME\"\n");
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

bool CopyIfMissing(const std::string& from, const std::string& to) {
    std::error_code ec;
    // With copy_options::none an existing target is an error, so it is left untouched and the
    // result is false.
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

} // namespace

// A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
// added and the text reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

SolverPaths DefaultSolverPaths() {
    SolverPaths p;
    p.dataFolder = WithSlash(platform::ConfigFolder()) + "ZKSOLVER/";
    p.programFolder = WithSlash(platform::ProgramFolder());
    p.documentsFolder = WithSlash(platform::DocumentsFolder());
    // Taken as it comes, without WithSlash; the callers append names directly and rely on the
    // slash being there.
    p.resourceFolder = platform::ResourceFolder();
    p.gameDataFolder = WithSlash(platform::DataFolder()) + "KestrivandolePro/";
    return p;
}

int InstallSolver(const SolverPaths& paths, SolverOutput& out) {
    std::error_code ec;
    // The error is not looked at here: without the folder, the writes below fail and print their
    // own lines.
    fs::create_directories(paths.dataFolder, ec);

    const std::string setEnv = paths.dataFolder + "SetEnv.sh";
    // The writer runs only when the file does not open, so a user's edits survive a second
    // install.
    if (!Readable(setEnv) && !WriteSetEnv(paths, setEnv)) out.Write(kToConsole, "Fail to make SetEnv.sh\n");

    const std::string conf = paths.ConfigFile();
    if (!Readable(conf) && !WriteDefaultSolverConf(conf, paths.DefaultCacheFile(), platform::LogicalProcessorCount()))
        out.Write(kToConsole, "Fail to make ZKSolver.conf");

    const std::string resource = paths.resourceFolder + "ZKSOLVER/";
    CopyIfMissing(resource + "ZKSolver.sh", paths.dataFolder + "ZKSolver.sh");
    // The result is also 0 when ZKSolver.zks was already there, so 0 does not by itself mean a
    // failed install.
    return CopyIfMissing(resource + "ZKSolver.zks", paths.dataFolder + "ZKSolver.zks") ? 1 : 0;
}

void UninstallSolver(const SolverPaths& paths) {
    static const char* const kKnown[] = {"SetEnv.sh",    "ZKSolver.conf", "CacheData.zkc", "ZKSOLVER.sh",
                                         "ZKSOLVER.zks", "ZKSOLVER.txt",  "ZKSOLVER.tmp"};
    std::error_code ec;
    // Errors go to ec instead of being thrown; a folder that does not exist ends the loop at once.
    for (fs::directory_iterator it(paths.dataFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const char* known : kKnown) {
            // The list and the installer spell some names in different case, so the comparison
            // must ignore case: "ZKSOLVER.sh" has to match the installed "ZKSolver.sh".
            if (StrEqualNoCase(name.c_str(), known)) {
                // A separate code, because ec steers the loop and one file that cannot be deleted
                // must not stop the rest.
                std::error_code ignored;
                fs::remove(it->path(), ignored);
                break;
            }
        }
    }
    // rmdir refuses a folder that still has entries, so files not on the list keep it in place.
    std::string folder = paths.dataFolder;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    ::rmdir(folder.c_str());
}

namespace {

std::vector<std::string> EvalDataCandidates(const SolverPaths& paths) {
    // After the solver's own file, the game program's evaluation file: here it
    // lives in the game's data folder (the Documents path is kept for a copy put
    // there by hand); the shipped file comes last.
    return {
        paths.dataFolder + "EvalData.zke",
        paths.gameDataFolder + "ReversiEngine/Eval0.zke",
        paths.documentsFolder + "KestrivandolePro/ReversiEngine/Eval0.zke",
        paths.resourceFolder + "ReversiEngine/Eval0.zke",
    };
}

} // namespace

std::string FindEvalData(const SolverPaths& paths) {
    for (const std::string& c : EvalDataCandidates(paths))
        if (Readable(c)) return c;
    return {};
}

std::string NoEvalDataWarning(const SolverPaths& paths) {
    std::string text = "ZKSolver: warning: no evaluation data found; the search runs without an evaluation.\n"
                       "Searched:\n";
    for (const std::string& c : EvalDataCandidates(paths)) text += "  " + c + "\n";
    return text;
}

void PrintEvalDataInfo(const SolverPaths& paths, SolverOutput& out) {
    const std::string found = FindEvalData(paths);
    if (found.empty()) {
        out.Write(kToConsole, "No EvalData Found\n");
        return;
    }
    const std::u16string path = platform::Utf8ToUtf16(found);
    const std::u16string folder = platform::Utf8ToUtf16(paths.dataFolder);
    // The list ends with a null pointer. The strings behind it are locals that live until after
    // the shutdown.
    const char16_t* list[] = {path.c_str(), nullptr};
    // Only the profile's header is read here: the information runs before any
    // search master is started, and the engine is shut down right after.
    EngineStartup(list, folder.c_str(), nullptr);
    const EvalProfile& profile = g_EvalProfiles[0];
    char when[128];
    // Going through uint32_t keeps the stamp non-negative: a stored -1 would count as 4294967295
    // seconds.
    FormatDateTime(static_cast<time_t>(static_cast<uint32_t>(profile.header.modifiedTime)), when);
    out.Write(kToConsole, "- EvalData Info -\n");
    out.Printf(kToConsole, "Data Name:  %s\n", ConsoleText(profile.header.name, 64).c_str());
    out.Printf(kToConsole, "Creator:    %s\n", ConsoleText(profile.header.creator, 64).c_str());
    out.Printf(kToConsole, "LastUpdate: %s\n", when);
    out.Write(kToConsole, profile.moduleCount > 0 ? "DLL/Script: Used\n" : "DLL/Script: Not Used\n");
    EngineShutdown();
}
