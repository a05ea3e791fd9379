// Runs the sound dialogs' tests headless: the offscreen platform, one Qt
// application for the whole run, and scripted modal dialogs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Kestrivandole/strings/ProgramStrings.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    kestrivandole::RegisterProgramStrings();
    ui::test::SetScriptedModals(true);
    ui::test::SetThreadChecks(true);
    return RUN_ALL_TESTS();
}
