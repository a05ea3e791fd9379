// The game program: start-up, the event loop, and every thread stopped and joined
// before the process ends.
#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/StartSwitches.h"

#include "game/graphics/qt/Raster.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "platform/ui/DesktopIdentity.h"
#include "platform/ui/UiApplication.h"

#include <new>

namespace {

// The command line, the switches that end at once, and the program's run. The
// program's exit status.
int Run(ui::UiApplication& app, int argc, char** argv) {
    // Qt has taken its own options out of argv by now.
    const kestrivandole::CommandLine line = kestrivandole::ParseCommandLine({argv + 1, argv + argc});
    const int ended = kestrivandole::RunEndingSwitch(line.startSwitch, {});
    if (ended >= 0) return ended;
    kestrivandole::KestrivandoleApp::Settings settings;
    settings.useBootFolder = line.startSwitch == kestrivandole::StartSwitch::UseBootFolder;
    if (!line.file.empty()) settings.startupFile = platform::ProgramPath(line.file);
    kestrivandole::KestrivandoleApp program;
    const int status = program.Start(settings) ? app.Exec() : 1;
    program.Close();
    program.Stop();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    ui::UiApplication app(argc, argv);
    InstallQtTextRasterizer();
    ui::SetDesktopIdentity("io.github.kestrivandole.Kestrivandole", "kestrivandole",
                           platform::ResourceFolder() + "kestrivandole.png");
    int status = 1;
    try {
        status = Run(app, argc, argv);
    } catch (const std::bad_alloc&) {
        // Out of memory outside the program's own start and its event handlers.
        kestrivandole::KestrivandoleApp::ShowOutOfMemoryNotice();
    }
    SetTextRasterizer(nullptr);
    return status;
}
