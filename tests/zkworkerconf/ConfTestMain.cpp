// The utility's tests run headless with scripted dialogs and message boxes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZKWorker/ZKWorkerConf/ConfApp.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TZ", "UTC", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    RegisterZKWorkerConfStrings();
    ui::test::SetScriptedModals(true);
    ui::test::SetThreadChecks(true);
    return RUN_ALL_TESTS();
}
