#include "ZKWorker/ZKWorkerConf/ServiceFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "tests/support/TempFolder.h"

namespace {

// The unit the utility registers always keeps the service's settings and evaluation
// data in its state folder; the program it starts is the one beside the utility
// (a build tree) or in the install's service folder.
TEST(ServiceFolders, SettingsAreTheServicesInEveryLayout) {
    testsupport::TempFolder root("zkworkerconf");
    const std::string bin = root.File("bin");
    ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
    std::ofstream(bin + "/ZKWorker").put('x'); // the flat layout: ZKWorker beside the utility

    const ServiceFolders flat = ChooseServiceFolders(bin, "lib/zkworker");
    EXPECT_EQ(flat.program, bin);
    EXPECT_EQ(flat.settings, kServiceStateFolder);

    ASSERT_EQ(::mkdir(root.File("lib").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(root.File("lib/zkworker").c_str(), 0700), 0);
    std::ofstream(root.File("lib/zkworker/ZKWorker")).put('x');
    const ServiceFolders installed = ChooseServiceFolders(bin, "lib/zkworker");
    EXPECT_EQ(installed.program, bin + "/../lib/zkworker");
    EXPECT_EQ(installed.settings, kServiceStateFolder);
    EXPECT_STREQ(kServiceStateFolder, "/var/lib/zkworker") << "the unit's StateDirectory=zkworker";
}

} // namespace
