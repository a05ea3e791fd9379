// Where the programs find their shipped files: beside them in a build tree, under
// the install prefix's share/ when installed (bin/, lib/zkworker/, libexec/).
#include "platform/base/InstallPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(ShippedFolders, FoundFromTheProgramFolder) {
    struct Row {
        const char* name;
        std::vector<const char*> folders; // made below the temporary root
        const char* program;
        const char* resource;
        const char* manual;
    };
    const Row rows[] = {
        {"build tree", {"build/Resource/Manual"}, "build", "build/Resource/", "build/Resource/Manual/"},
        {"installed program in bin",
         {"usr/bin", "usr/share/kestrivandole", "usr/share/doc/kestrivandole/manual"},
         "usr/bin",
         "usr/share/kestrivandole/",
         "usr/share/doc/kestrivandole/manual/"},
        {"service two levels down",
         {"usr/lib/zkworker", "usr/share/kestrivandole"},
         "usr/lib/zkworker/",
         "usr/share/kestrivandole/",
         "usr/lib/zkworker/Resource/Manual/"},
        {"beside wins over the install",
         {"usr/bin/Resource", "usr/share/kestrivandole"},
         "usr/bin",
         "usr/bin/Resource/",
         "usr/bin/Resource/Manual/"},
        {"nothing anywhere", {"opt/x/bin"}, "opt/x/bin", "opt/x/bin/Resource/", "opt/x/bin/Resource/Manual/"},
    };
    for (const Row& r : rows) {
        testsupport::TempFolder root("ks_path_");
        const std::string base = root.Path() + "/";
        for (const char* f : r.folders) fs::create_directories(base + f);
        EXPECT_EQ(platform::ResourceFolderFor(base + r.program), base + r.resource) << r.name;
        EXPECT_EQ(platform::ManualFolderFor(base + r.program), base + r.manual) << r.name;
    }
}

} // namespace
