// Headless: the offscreen platform, one Qt application for the run, and scripted
// modal dialogs so that no test can wait on a dialog.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/ModalScript.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    ui::test::SetScriptedModals(true);
    ui::test::SetThreadChecks(true);
    return RUN_ALL_TESTS();
}
