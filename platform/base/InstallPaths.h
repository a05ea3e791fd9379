#pragma once
// Where the programs find the files shipped with them.
#include <string>

namespace platform {

// The files shipped with the programs: "Resource/" beside the program in a build
// tree, else the installed data folder ("<prefix>/share/kestrivandole/"), found from
// the program's folder in bin/, libexec/ or lib/zkworker/. Ends with '/'.
std::string ResourceFolder();
// The same choice for a given program folder (tests).
std::string ResourceFolderFor(const std::string& programFolder);
// The HTML manual: "Resource/Manual/" in a build tree, else the installed
// "<prefix>/share/doc/kestrivandole/manual/". Ends with '/'.
std::string ManualFolder();
std::string ManualFolderFor(const std::string& programFolder);
// The audio clip editor shipped with the game: "Sondravelin" beside the program
// (installed, both in bin/), else "../Sondravelin/Sondravelin" (a build tree); when
// neither exists, the first, so that messages name a place.
std::string SoundEditorProgramFor(const std::string& programFolder);
} // namespace platform
