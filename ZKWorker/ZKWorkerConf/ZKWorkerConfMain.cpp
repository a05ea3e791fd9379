// ZKWorkerConf: configures the ZKWorker service. It changes the service's
// registration and its settings file, so it runs as root.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZKWorker/ProgramSwitches.h"
#include "ZKWorker/ServiceVersion.h"
#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "ZKWorker/ZKWorkerConf/ServiceFolders.h"
#include "platform/base/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiApplication.h"

// The version text the service's version page reads from this program's file;
// kept by the linker although nothing here reads it.
[[gnu::used]] extern const char kZKWorkerConfStringTable[] = ZKWORKERCONF_STRING_TABLE;

int main(int argc, char** argv) {
    // Before the display is opened and the root check: both work for any user
    // on a plain terminal and change nothing.
    switch (FindInfoSwitch(argc, argv)) {
    case InfoSwitch::Help:
        std::printf("Usage: ZKWorkerConf [/Uninstall]\n"
                    "%s: configures the ZKWorker service; runs as root on a display.\n\n"
                    "  (no argument)  register the service if needed and open the settings\n"
                    "  /Uninstall     ask, then stop the service and remove its registration\n"
                    "  --help         print this text and exit\n"
                    "  --version      print the version and exit\n",
                    ZKWORKERCONF_DESCRIPTION);
        return 0;
    case InfoSwitch::Version:
        std::printf("%s\n%s, file version %s\n", ZKWORKERCONF_VERSION_TEXT, ZKWORKERCONF_DESCRIPTION,
                    ZKWORKERCONF_FILE_VERSION);
        return 0;
    case InfoSwitch::None: break;
    }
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
    const ServiceFolders folders = ChooseServiceFolders(platform::ProgramFolder(), KS_ZKWORKER_INSTALL_DIR);
    CZKWorkerConfApp conf(manager, link, folders.program);
    conf.SetServiceFolders(folders.settings, folders.settings);
    return conf.Run(args);
}
