#pragma once
// Where the utility finds the service it registers and the files both share.
#include <string>

// The state folder the registered unit gives the service (StateDirectory=zkworker):
// the service reads its settings and evaluation data there, so the utility uses
// the same files whichever layout it runs from.
inline constexpr char kServiceStateFolder[] = "/var/lib/zkworker";

struct ServiceFolders {
    std::string program;  // holds ZKWorker, the program the unit starts
    std::string settings; // holds ZKWorker.conf and EvalData.zke
};

// ownFolder: the utility's own folder; installDir: ZKWorker's folder below the
// install prefix (ownFolder/../installDir). The program is taken from there when
// it exists (an installed tree), else from ownFolder (the flat build layout).
ServiceFolders ChooseServiceFolders(const std::string& ownFolder, const std::string& installDir);
