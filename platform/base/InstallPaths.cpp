#include "platform/base/InstallPaths.h"

#include "platform/base/Path.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Install folders below the prefix; the build sets them from its GNU install dirs.
#ifndef KS_INSTALL_DATADIR
#define KS_INSTALL_DATADIR "share/kestrivandole"
#endif
#ifndef KS_INSTALL_MANUALDIR
#define KS_INSTALL_MANUALDIR "share/doc/kestrivandole/manual"
#endif

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "<program>/<buildTreeName>/" when it exists, else "<prefix>/<installed>/" for the
// first prefix one or two levels above the program (bin/, libexec/, lib/zkworker/)
// that has it. When none has it, the build-tree form, so that messages name a place.
std::string ShippedFolder(const std::string& programFolder, const char* buildTreeName, const char* installed) {
    std::string program = programFolder;
    while (program.size() > 1 && program.back() == '/') program.pop_back();
    const std::string beside = program + "/" + buildTreeName + "/";
    if (IsFolder(beside)) return beside;
    std::string prefix = program;
    for (int up = 0; up < 2; ++up) {
        const size_t slash = prefix.rfind('/');
        if (slash == std::string::npos) break;
        prefix = slash == 0 ? std::string() : prefix.substr(0, slash);
        const std::string candidate = prefix + "/" + installed + "/";
        if (IsFolder(candidate)) return candidate;
    }
    return beside;
}

} // namespace

std::string ResourceFolderFor(const std::string& programFolder) {
    return ShippedFolder(programFolder, "Resource", KS_INSTALL_DATADIR);
}

std::string ResourceFolder() { return ResourceFolderFor(ProgramFolder()); }

std::string ManualFolderFor(const std::string& programFolder) {
    return ShippedFolder(programFolder, "Resource/Manual", KS_INSTALL_MANUALDIR);
}

std::string ManualFolder() { return ManualFolderFor(ProgramFolder()); }

std::string SoundEditorProgramFor(const std::string& programFolder) {
    std::string program = programFolder;
    while (program.size() > 1 && program.back() == '/') program.pop_back();
    const std::string beside = program + "/Sondravelin";
    if (IsExecutableFile(beside)) return beside;
    const std::string buildTree = program + "/../Sondravelin/Sondravelin";
    if (IsExecutableFile(buildTree)) return buildTree;
    return beside;
}

} // namespace platform
