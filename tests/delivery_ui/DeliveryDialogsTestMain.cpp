// Runs the delivery dialogs' tests headless: the offscreen platform, one Qt
// application and scripted modal dialogs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    ui::test::SetScriptedModals(true);
    return RUN_ALL_TESTS();
}
