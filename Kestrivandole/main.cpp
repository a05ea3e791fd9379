// The game program: start-up, the event loop, and every thread stopped and joined
// before the process ends.
#include "Kestrivandole/MainWindow.h"

#include "game/graphics/qt/Raster.h"
#include "platform/base/InstallPaths.h"
#include "platform/base/Path.h"
#include "platform/ui/DesktopIdentity.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv)
{
    ui::UiApplication app(argc, argv);
    InstallQtTextRasterizer();
    ui::SetDesktopIdentity("io.github.kestrivandole.Kestrivandole", "kestrivandole",
                           platform::ResourceFolder() + "kestrivandole.png");
    kestrivandole::KestrivandoleApp::Settings settings;
    if (argc > 1) settings.startupFile = platform::ProgramPath(argv[1]);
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
