/*
 * Checks that the player list in memory and the numbered player files on disk stay in step when
 * players are created and deleted. Each test builds a Fixture with its own folders, changes the
 * roster through CreateNewPlayer and DeletePlayer, and then reads the files back separately from
 * the list. File numbers close up after a deletion, but names stay with their players.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CommandsTestSupport.h"
#include "game/document/DataPaths.h"
#include "game/document/PlayerRoster.h"
#include "platform/base/Path.h"

namespace fs = std::filesystem;

namespace {

// Gives a test its own set of data folders. `dir` must stay declared before `paths`, because
// members are initialised in that order and `paths` is built from it.
struct Fixture {
    TempDir dir;
    DataPaths paths{
        DataPaths::FoldersUnder(dir.File("prog/"), dir.File("docs/"), dir.File("config/"), dir.File("share/"))};
    std::string Folder() const { return paths.GetNativePath(DATAPATH_PLAYERS, 0); }
    std::string File(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", n);
        return (fs::path(Folder()) / name).string();
    }
    // Loads the file into a fresh player object, so the result shows what is on disk and not what
    // the roster holds. A failed read gives a marker text that differs from the names used here.
    std::u16string ReadName(int n) const {
        CPlayerComp p;
        p.filePath = platform::ProgramPath(File(n));
        return p.ReadFile(nullptr) == PLAYERFILE_OK ? p.handle : u"(unreadable)";
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // With the error code, a missing folder gives an empty list instead of an exception. The
        // sort is needed because directory order is unspecified.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder(), ec)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

TEST(PlayerRoster, NewPlayersGetFreeNamesAndFiles) {
    Fixture f;
    PlayerRoster players;
    ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    EXPECT_EQ(players[0]->handle, u"コンピュータ");
    EXPECT_EQ(players[1]->handle, u"コンピュータ1");
    EXPECT_EQ(players[2]->handle, u"コンピュータ2");
    EXPECT_EQ(f.ReadName(2), u"コンピュータ2");
    for (int level = 0; level < kPlayerLevels; ++level)
        EXPECT_EQ(players[0]->phrases[level][1], std::vector<std::u16string>{u"&3ふむふむ・・・"});
    // Only the name in memory changes; the file still holds the old one. The plain name is offered
    // again, so free names are judged by the list.
    players[0]->handle = u"別名";
    EXPECT_EQ(NewPlayerName(players), u"コンピュータ");
}

TEST(PlayerRoster, DeleteRenumbersWithoutGaps) {
    Fixture f;
    PlayerRoster players;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    ASSERT_TRUE(DeletePlayer(players, 1, f.paths));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(f.Files(), (std::vector<std::string>{"PlayerData00.zkp", "PlayerData01.zkp"}));
    EXPECT_EQ(f.ReadName(0), u"コンピュータ");
    // The third player moved from file 02 to 01 but kept its name: the number in a name is not
    // tied to the file number.
    EXPECT_EQ(f.ReadName(1), u"コンピュータ2");
    EXPECT_EQ(fs::path(platform::NativePath(players[1]->filePath)), fs::path(f.File(1)));

    ASSERT_TRUE(DeletePlayer(players, 0, f.paths));
    EXPECT_EQ(f.Files(), std::vector<std::string>{"PlayerData00.zkp"});
    EXPECT_EQ(f.ReadName(0), u"コンピュータ2");
    ASSERT_TRUE(DeletePlayer(players, 0, f.paths));
    EXPECT_TRUE(players.empty());
    EXPECT_TRUE(f.Files().empty());
}

TEST(PlayerRoster, FailedWriteDeletesNothing) {
    Fixture f;
    PlayerRoster players;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    // The staging file of the renumbered third player cannot be made.
    fs::create_directories(f.File(1) + ".new/blocker");
    // Deleting player 0 would move the other two to files 00 and 01. The blocked staging file for
    // 01 must stop this before an existing file is replaced, so all three names are still found at
    // their old numbers.
    EXPECT_FALSE(DeletePlayer(players, 0, f.paths));
    EXPECT_EQ(players.size(), 3u);
    EXPECT_EQ(f.ReadName(0), u"コンピュータ");
    EXPECT_EQ(f.ReadName(1), u"コンピュータ1");
    EXPECT_EQ(f.ReadName(2), u"コンピュータ2");
    EXPECT_FALSE(fs::exists(f.File(0) + ".new")) << "staged files are cleaned up";
}

TEST(PlayerRoster, ForeignFilesKeepTheirNumbers) {
    Fixture f;
    PlayerRoster players;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    WriteAll(f.File(2), "not a player"); // an unreadable file the list does not hold
    ASSERT_TRUE(CreateNewPlayer(players, f.paths));
    // Numbers 00 and 01 are taken by players and 02 by the foreign file, so the new player gets
    // 03.
    EXPECT_EQ(fs::path(platform::NativePath(players[2]->filePath)), fs::path(f.File(3)));
    // The two remaining players move into 00 and 01. File 03 is no longer needed, and the foreign
    // 02 is neither overwritten nor removed.
    ASSERT_TRUE(DeletePlayer(players, 0, f.paths));
    EXPECT_EQ(f.ReadName(0), u"コンピュータ1");
    EXPECT_EQ(f.ReadName(1), u"コンピュータ2");
    EXPECT_EQ(ReadAll(f.File(2)), "not a player");
    EXPECT_FALSE(fs::exists(f.File(3)));
}
