// ZKWorkerConf: configures the ZKWorker service. It changes the service's
// registration and its settings file, so it runs as root.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/base/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    ui::UiApplication app(argc, argv);
    RegisterZKWorkerConfStrings();
    ui::SetAppTitle(u"ZKWorkerConf");
    if (::geteuid() != 0) {
        std::fprintf(stderr, "ZKWorkerConf must be run as root (for example: sudo ZKWorkerConf).\n");
        ui::ShowSystemMessageBox(ui::LoadText(163), ui::MB_OK | ui::MB_ICONERROR);
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    SystemdServiceManager manager;
    ShmServiceLink link;
    CZKWorkerConfApp conf(manager, link, platform::ProgramFolder());
    return conf.Run(args);
}
