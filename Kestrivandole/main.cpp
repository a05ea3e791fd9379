// The game program: start-up, the event loop, and every thread stopped and joined
// before the process ends.
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/StartSwitches.h"

#include "game/graphics/qt/Raster.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "platform/ui/DesktopIdentity.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    ui::UiApplication app(argc, argv);
    InstallQtTextRasterizer();
    ui::SetDesktopIdentity("io.github.kestrivandole.Kestrivandole", "kestrivandole",
                           platform::ResourceFolder() + "kestrivandole.png");
    // Qt has taken its own options out of argv by now.
    const kestrivandole::CommandLine line = kestrivandole::ParseCommandLine({argv + 1, argv + argc});
    const int ended = kestrivandole::RunEndingSwitch(line.startSwitch, {});
    if (ended >= 0) {
        SetTextRasterizer(nullptr);
        return ended;
    }
    kestrivandole::KestrivandoleApp::Settings settings;
    settings.useBootFolder = line.startSwitch == kestrivandole::StartSwitch::UseBootFolder;
    if (!line.file.empty()) settings.startupFile = platform::ProgramPath(line.file);
    int status = 1;
    {
        kestrivandole::KestrivandoleApp program;
        if (program.Start(settings)) status = app.Exec();
        program.Close();
        program.Stop();
    }
    SetTextRasterizer(nullptr);
    return status;
}
