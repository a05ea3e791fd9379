// Headless: the offscreen platform, one Qt application for the run, scripted modal
// dialogs so that no test can wait on a dialog, and a fixed time zone for the
// date texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Kestrivandole/strings/ProgramStrings.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    kestrivandole::RegisterProgramStrings();
    ui::test::SetScriptedModals(true);
    ui::test::SetThreadChecks(true);
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    return RUN_ALL_TESTS();
}
