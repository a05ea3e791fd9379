// Where the programs find their shipped files: beside them in a build tree, under
// the install prefix's share/ when installed (bin/, lib/zkworker/, libexec/).
#include "platform/base/InstallPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Resource and manual folders are looked up separately. In the service row the resources come from
// share/, but no manual folder exists, so the manual result falls back to the place beside the
// program. When nothing is found, the path beside the program is still returned, even though it
// does not exist.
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
        // The root is made inside the loop, so folders created for one row cannot satisfy the
        // lookup of the next.
        testsupport::TempFolder root("ks_path_");
        const std::string base = root.Path() + "/";
        for (const char* f : r.folders) fs::create_directories(base + f);
        // The program folder may come with or without a trailing slash, as the rows show; the
        // result ends in exactly one.
        EXPECT_EQ(platform::ResourceFolderFor(base + r.program), base + r.resource) << r.name;
        EXPECT_EQ(platform::ManualFolderFor(base + r.program), base + r.manual) << r.name;
    }
}

// The expected paths are compared as text, so the build tree result keeps its ".." part
// unresolved. The program folder "b/K/" checks that an existing trailing slash is not doubled.
TEST(ShippedFolders, TheAudioEditorBesideTheProgramOrInTheBuildTree) {
    struct Row {
        const char* name;
        std::vector<const char*> programs; // executable files made below the root
        const char* program;
        const char* editor;
    };
    const Row rows[] = {
        {"installed beside the game", {"usr/bin/Sondravelin"}, "usr/bin", "usr/bin/Sondravelin"},
        {"build tree",
         {"build/Sondravelin/Sondravelin"},
         "build/Kestrivandole",
         "build/Kestrivandole/../Sondravelin/Sondravelin"},
        {"beside wins", {"b/K/Sondravelin", "b/Sondravelin/Sondravelin"}, "b/K/", "b/K/Sondravelin"},
        {"nowhere: the place beside is named", {}, "opt/bin", "opt/bin/Sondravelin"},
    };
    for (const Row& r : rows) {
        testsupport::TempFolder root("ks_editor_");
        const std::string base = root.Path() + "/";
        // The program folder must exist even when no file goes into it, because a path through
        // "build/Kestrivandole/.." resolves only if that folder is there.
        fs::create_directories(base + r.program);
        for (const char* f : r.programs) {
            fs::create_directories(fs::path(base + f).parent_path());
            { std::ofstream(base + f) << "#!/bin/sh\n"; }
            // A newly created file normally has no execute permission, and the lookup accepts only
            // files that can be run.
            fs::permissions(base + f, fs::perms::owner_all);
        }
        EXPECT_EQ(platform::SoundEditorProgramFor(base + r.program), base + r.editor) << r.name;
    }
    // A file that cannot be run is not the editor.
    testsupport::TempFolder root("ks_editor_");
    const std::string base = root.Path() + "/";
    fs::create_directories(base + "bin");
    { std::ofstream(base + "bin/Sondravelin") << "data"; }
    // The file beside the program exists but lacks execute permission, while the one in the
    // sibling folder has it. The lookup must therefore pass over the first, although a place
    // beside the program otherwise wins.
    fs::permissions(base + "bin/Sondravelin", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(base + "Sondravelin");
    { std::ofstream(base + "Sondravelin/Sondravelin") << "#!/bin/sh\n"; }
    fs::permissions(base + "Sondravelin/Sondravelin", fs::perms::owner_all);
    EXPECT_EQ(platform::SoundEditorProgramFor(base + "bin"), base + "bin/../Sondravelin/Sondravelin");
}

} // namespace
