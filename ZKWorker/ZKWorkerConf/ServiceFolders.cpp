/*
 * Tests whether the installed tree holds ZKWorker as a regular file to pick the program folder;
 * the settings folder is fixed.
 */
#include "ZKWorker/ZKWorkerConf/ServiceFolders.h"

#include <sys/stat.h>

ServiceFolders ChooseServiceFolders(const std::string& ownFolder, const std::string& installDir) {
    const std::string service = ownFolder + "/../" + installDir;
    struct stat st {};
    const bool installed = ::stat((service + "/ZKWorker").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return {installed ? service : ownFolder, kServiceStateFolder};
}
