// Runs the driver's tests headless: the offscreen platform and one application for
// the whole run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/UiApplication.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    ui::UiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
