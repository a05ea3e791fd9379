// The dialogs' list of registered programs: loading with its question for a
// damaged file, registering under a new name, storing a profile back, removing.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <set>
#include <vector>

#include "game/desktoplink/ProfileList.h"
#include "shared/datafile/DataFile.h"
#include "tests/support/TempFolder.h"

namespace desktoplink {
namespace {

AutoAppProfile Located(const std::u16string& title) {
    AutoAppProfile p = PseudoProfile(1);
    p.windowTitle = title;
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    return p;
}

// The two pseudo entries and one registered program, "Other".
std::vector<AutoAppProfile> WithOneRegistered() {
    std::vector<AutoAppProfile> entries = InitialProfiles();
    entries.push_back(Located(u"Other"));
    entries.back().name = u"Other";
    return entries;
}

// Answers the name and title prompts from a script; an empty optional cancels.
struct ScriptedQuestions {
    std::deque<std::u16string> names;
    std::deque<std::u16string> titles;
    // The text each name prompt started from.
    std::vector<std::u16string> offeredNames;
    int taken = 0;
    bool reinitialise = false;
    int asked = 0;
    ProfileQuestions Get() {
        ProfileQuestions q;
        q.reinitialise = [this] {
            ++asked;
            return reinitialise;
        };
        q.askName = [this](std::u16string& name) {
            offeredNames.push_back(name);
            if (names.empty()) return false;
            name = names.front();
            names.pop_front();
            return true;
        };
        q.askTitle = [this](std::u16string& title) {
            if (titles.empty()) return false;
            title = titles.front();
            titles.pop_front();
            return true;
        };
        q.nameTaken = [this] { ++taken; };
        return q;
    }
};

void WriteDamaged(const std::u16string& path) {
    std::vector<uint8_t> bytes = EncodeProfiles(InitialProfiles());
    bytes[16] = 129; // more profiles than a file may hold
    CDataFile file;
    ASSERT_TRUE(file.OpenWrite(path.c_str(), kProfileFileBlockSize));
    ASSERT_EQ(file.Write(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(file.Close());
}

TEST(ProfileListTest, LoadingGivesThePseudoEntriesOrAsksBeforeReplacingADamagedFile) {
    testsupport::TempFolder dir("desktoplink_list_");
    ProfileList list;
    ScriptedQuestions q;
    EXPECT_EQ(LoadProfileList(list, dir.Wide("none.zka"), q.Get()), 2);
    EXPECT_EQ(list.entries[0].name, u"画面アプリ(登録無し)");
    EXPECT_EQ(list.entries[1].name, u"画面アプリ(新規登録)");
    EXPECT_EQ(q.asked, 0);
    std::vector<AutoAppProfile> written;
    EXPECT_EQ(LoadProfiles(dir.Wide("none.zka"), written), ProfileLoad::Loaded) << "the first start writes the file";
    EXPECT_EQ(written, InitialProfiles());

    const std::u16string damaged = dir.Wide("damaged.zka");
    WriteDamaged(damaged);
    EXPECT_EQ(LoadProfileList(list, damaged, q.Get()), 0);
    EXPECT_TRUE(list.entries.empty());
    std::vector<AutoAppProfile> still;
    EXPECT_EQ(LoadProfiles(damaged, still), ProfileLoad::Damaged) << "declining leaves the file alone";

    q.reinitialise = true;
    EXPECT_EQ(LoadProfileList(list, damaged, q.Get()), 2);
    EXPECT_EQ(q.asked, 2);
    EXPECT_EQ(LoadProfiles(damaged, still), ProfileLoad::Loaded);
    EXPECT_EQ(still.size(), 2u);
}

// A save cut short leaves a container the data-file layer refuses: loading gives
// the two pseudo entries without a question and writes them over it at once.
TEST(ProfileListTest, AFileTheContainerRefusesIsReplacedAtOnceWithoutAQuestion) {
    testsupport::TempFolder dir("desktoplink_list_");
    const std::u16string path = dir.Wide("AutoInfo.zka");
    std::vector<AutoAppProfile> entries = WithOneRegistered();
    ASSERT_TRUE(SaveProfiles(path, entries));
    const std::filesystem::path file = dir.File("AutoInfo.zka");
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    std::vector<AutoAppProfile> read;
    ASSERT_EQ(LoadProfiles(path, read), ProfileLoad::Missing) << "the fixture is a refused container";

    ProfileList list;
    ScriptedQuestions q;
    EXPECT_EQ(LoadProfileList(list, path, q.Get()), 2);
    EXPECT_EQ(q.asked, 0);
    EXPECT_EQ(list.entries, InitialProfiles());
    ASSERT_EQ(LoadProfiles(path, read), ProfileLoad::Loaded);
    EXPECT_EQ(read, InitialProfiles());
}

// A list is taken as the file holds it: one without a single profile gives 0 (the
// dialogs close as cancelled) with no question and the file untouched; a short
// one keeps just its entries.
TEST(ProfileListTest, AFileWithoutProfilesGivesNothingAndAShortOneKeepsItsEntries) {
    testsupport::TempFolder dir("desktoplink_short_");
    const struct {
        const char* what;
        std::vector<AutoAppProfile> entries;
        int foreignQuestions; // a list with nothing in it has nothing to be wary of
    } cases[] = {
        {"no profile", {}, 0},
        {"one profile", {PseudoProfile(0)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = dir.Wide("AutoInfo.zka");
        ASSERT_TRUE(SaveProfiles(path, c.entries));
        ScriptedQuestions scripted;
        ProfileQuestions q = scripted.Get();
        int foreignAsked = 0;
        q.useForeign = [&] {
            ++foreignAsked;
            return true;
        };
        q.writtenHere = [](const std::u16string&) { return false; };
        ProfileList list;
        list.entries = InitialProfiles(); // what a previous load left
        EXPECT_EQ(LoadProfileList(list, path, q), static_cast<int>(c.entries.size()));
        EXPECT_EQ(list.entries, c.entries);
        EXPECT_EQ(scripted.asked, 0);
        EXPECT_EQ(foreignAsked, c.foreignQuestions);
        std::vector<AutoAppProfile> still;
        ASSERT_EQ(LoadProfiles(path, still), ProfileLoad::Loaded);
        EXPECT_EQ(still, c.entries) << "the file is not rewritten";
    }
}

TEST(ProfileListTest, RegistrationRefusesTakenNamesAndUpdatesAreSaved) {
    testsupport::TempFolder dir("desktoplink_list_");
    const std::u16string path = dir.Wide("AutoInfo.zka");
    ProfileList list;
    ScriptedQuestions q;
    ASSERT_EQ(LoadProfileList(list, path, q.Get()), 2);

    // The pseudo entry's name is taken; the second name is asked again.
    q.names = {u"画面アプリ(新規登録)", u"Fake"};
    q.titles = {u"Fake Reversi"};
    AutoAppProfile current = Located(u"Fake Reversi - game 1");
    EXPECT_EQ(UpdateProfile(list, current, 1, q.Get(), path), 2);
    EXPECT_EQ(q.taken, 1);
    EXPECT_EQ(current.name, u"Fake");
    EXPECT_EQ(current.windowTitle, u"Fake Reversi");
    // Both name prompts started from the whole title, longer than a name may be
    // (the prompt's own check refuses it at OK).
    const std::vector<std::u16string> wholeTitle(2, u"Fake Reversi - game 1");
    EXPECT_EQ(q.offeredNames, wholeTitle);
    std::vector<AutoAppProfile> saved;
    ASSERT_EQ(LoadProfiles(path, saved), ProfileLoad::Loaded);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2], current);

    // A recorded sequence is stored back into its entry.
    current.repeatActions = {AutoAppAction{}};
    EXPECT_EQ(UpdateProfile(list, current, 2, q.Get(), path), 2);
    ASSERT_EQ(LoadProfiles(path, saved), ProfileLoad::Loaded);
    EXPECT_EQ(saved[2].repeatActions.size(), 1u);

    // Cancelling either prompt registers nothing; index 0 writes nothing.
    const struct {
        const char* what;
        std::deque<std::u16string> names, titles;
    } cancels[] = {{"name", {}, {u"t"}}, {"title", {u"Other"}, {}}};
    for (const auto& c : cancels) {
        q.names = c.names;
        q.titles = c.titles;
        AutoAppProfile another = Located(u"Other");
        EXPECT_EQ(UpdateProfile(list, another, 1, q.Get(), path), 0) << c.what;
        EXPECT_EQ(list.entries.size(), 3u) << c.what;
    }
    AutoAppProfile ignored = Located(u"x");
    EXPECT_EQ(UpdateProfile(list, ignored, 0, q.Get(), path), 0);
    ASSERT_EQ(LoadProfiles(path, saved), ProfileLoad::Loaded);
    EXPECT_EQ(saved.size(), 3u);
}

TEST(ProfileListTest, OnlyRegisteredEntriesAreRemovedAndTheSelectionStaysInTheList) {
    ProfileList list;
    list.entries = InitialProfiles();
    for (const char16_t* name : {u"A", u"B", u"C"}) {
        AutoAppProfile p = Located(name);
        p.name = name;
        list.entries.push_back(p);
    }
    EXPECT_FALSE(RemoveProfile(list, 0));
    EXPECT_FALSE(RemoveProfile(list, 1));
    EXPECT_FALSE(RemoveProfile(list, 5));
    EXPECT_TRUE(RemoveProfile(list, 4));
    EXPECT_EQ(list.selected, 3) << "the new last entry";
    EXPECT_TRUE(RemoveProfile(list, 2));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(list.entries[2].name, u"B");
    AutoAppProfile copy;
    EXPECT_EQ(GetSelectedProfile(list, copy), 2);
    EXPECT_EQ(copy.name, u"B");
}

// A file this installation did not write is used only when the user agrees; one it
// wrote (or the user accepted) loads without a question.
TEST(ProfileListTest, AFileNotWrittenHereIsUsedOnlyWhenTheUserAgrees) {
    testsupport::TempFolder dir("desktoplink_foreign_");
    const std::u16string path = dir.Wide("profiles.zka");
    std::vector<AutoAppProfile> entries = WithOneRegistered();
    ASSERT_TRUE(SaveProfiles(path, entries));

    std::set<std::u16string> sealed;
    int asked = 0;
    bool agree = false;
    ProfileQuestions q;
    q.writtenHere = [&](const std::u16string& file) { return sealed.count(file) != 0; };
    q.written = [&](const std::u16string& file) { sealed.insert(file); };
    q.useForeign = [&] {
        ++asked;
        return agree;
    };

    ProfileList list;
    EXPECT_EQ(LoadProfileList(list, path, q), 0) << "declined";
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(sealed.empty());

    agree = true;
    EXPECT_EQ(LoadProfileList(list, path, q), 3);
    EXPECT_EQ(list.entries[2].name, u"Other");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(sealed.count(path)) << "accepted once";
    EXPECT_EQ(LoadProfileList(list, path, q), 3);
    EXPECT_EQ(asked, 2) << "no second question";

    // What this installation writes is marked as its own; a missing file asks nothing.
    const std::u16string fresh = dir.Wide("fresh.zka");
    EXPECT_EQ(LoadProfileList(list, fresh, q), 2);
    ASSERT_EQ(UpdateProfile(list, entries[2], 1, q, fresh), 0) << "no name given: nothing stored";
    EXPECT_TRUE(SaveProfileList(list, fresh, q));
    EXPECT_TRUE(sealed.count(fresh));
    EXPECT_EQ(LoadProfileList(list, fresh, q), 2);
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace desktoplink
