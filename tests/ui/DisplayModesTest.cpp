// Display modes on a private X server that can switch them (Xorg with the dummy
// driver): the list, the switch, the mode given back, and a process that ends
// while its mode is switched, by exit and by sudden death.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Display.h"
#include "platform/ui/X11DisplayModes.h"
#include "tests/support/XorgDummyServer.h"

namespace {

using namespace ui;
using Size = std::pair<int, int>;

// The child process of the tests below: switches to 800x600 on the display named
// in the environment and then ends as told, without giving the mode back itself.
constexpr const char* kChildEnv = "KS_DISPLAY_MODE_CHILD";

class DisplayModes : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new testsupport::XorgDummyServer;
        if (!server_->Start(why_)) {
            delete server_;
            server_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << why_;
        journal_ = server_->Folder() + "/journal.txt";
        SetDisplayModeServer(server_->Display());
        SetDisplayModeJournal(journal_);
        ASSERT_EQ(server_->ScreenSize(), Size(1024, 768));
    }
    void TearDown() override {
        if (!server_) return;
        // Whatever a test left switched goes back, so that the next one starts at 1024x768.
        SetDisplayMode(-1, 0, 0, 0);
        SetDisplayModeServer({});
        SetDisplayModeJournal({});
        std::filesystem::remove(journal_);
    }

    // Runs this test program as the child with how = "exit" or "die"; its exit status.
    int RunChild(const char* how) {
        return testsupport::RunSelfAsChild("DisplayModeChild.*", kChildEnv,
                                           std::string(how) + "|" + server_->Display() + "|" + journal_);
    }

    static testsupport::XorgDummyServer* server_;
    static std::string why_;
    std::string journal_;
};

testsupport::XorgDummyServer* DisplayModes::server_ = nullptr;
std::string DisplayModes::why_;

TEST_F(DisplayModes, TheOutputsModesAreListedOnceEachWithoutSmallOnes) {
    EXPECT_EQ(DisplayModeSwitchState(), DisplayModeSwitching::Available);
    EXPECT_EQ(DisplayModeSwitchNote(DisplayModeSwitching::Available), u"");
    std::vector<DisplayMode> table;
    const int taken = ListDisplayModes(table);
    EXPECT_EQ(taken, int(table.size()));
    for (const DisplayMode& m :
         {DisplayMode{1024, 768, 32, 60}, DisplayMode{1280, 1024, 32, 60}, DisplayMode{800, 600, 32, 60}})
        EXPECT_NE(std::find(table.begin(), table.end(), m), table.end()) << m.width << "x" << m.height;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].bitsPerPixel, 32);
        EXPECT_GE(table[i].width, 800);
        EXPECT_GE(table[i].height, 600);
        EXPECT_EQ(std::count(table.begin(), table.end(), table[i]), 1) << "repeated";
    }
    // Modes already in the table are not taken twice.
    EXPECT_EQ(ListDisplayModes(table), 0);
}

TEST_F(DisplayModes, SwitchesAndGivesTheOriginalModeBack) {
    struct Step {
        DisplayMode mode;
        bool ok;
        Size shown;
    } steps[] = {
        {{800, 600, 32, 60}, true, {800, 600}},     {{1280, 1024, 32, 60}, true, {1280, 1024}}, // the screen grows
        {{1000, 700, 32, 60}, false, {1280, 1024}}, // not offered: nothing changes
        {{800, 600, 32, 75}, false, {1280, 1024}},  // not at that frequency
        {{800, 600, 16, 60}, false, {1280, 1024}},  // nor with those bits
    };
    for (const Step& s : steps) {
        EXPECT_EQ(SetDisplayMode(s.mode.width, s.mode.height, s.mode.bitsPerPixel, s.mode.frequency) != FALSE, s.ok)
            << s.mode.width << "x" << s.mode.height;
        EXPECT_EQ(server_->ScreenSize(), s.shown);
        EXPECT_TRUE(std::filesystem::exists(journal_)) << "the mode to give back is remembered";
    }
    // Back to the mode before the first switch, not the one before the last.
    EXPECT_TRUE(SetDisplayMode(-1, 0, 0, 0));
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    EXPECT_FALSE(std::filesystem::exists(journal_));
    // Nothing left to give back.
    EXPECT_TRUE(SetDisplayMode(-1, 0, 0, 0));
    // The mode in use needs no switch and leaves nothing to give back.
    EXPECT_TRUE(SetDisplayMode(1024, 768, 32, 60));
    EXPECT_FALSE(std::filesystem::exists(journal_));
}

TEST_F(DisplayModes, AProcessThatExitsGivesItsModeBack) {
    ASSERT_EQ(RunChild("exit"), 0);
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    EXPECT_FALSE(std::filesystem::exists(journal_));
}

TEST_F(DisplayModes, AModeLeftByAProcessThatDiedComesBackAtTheNextStart) {
    ASSERT_EQ(RunChild("die"), 3);
    ASSERT_EQ(server_->ScreenSize(), Size(800, 600)) << "the child switched and died";
    ASSERT_TRUE(std::filesystem::exists(journal_));
    EXPECT_TRUE(RestoreDisplayModeLeftBehind());
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
    EXPECT_FALSE(std::filesystem::exists(journal_));
    // Once only.
    EXPECT_FALSE(RestoreDisplayModeLeftBehind());
}

TEST_F(DisplayModes, AModeTheUserSetSinceIsLeftAlone) {
    ASSERT_EQ(RunChild("die"), 3);
    // The user switches to another mode after the crash, with a tool of their own.
    auto switchTo = [&](int width, int height) {
        const x11modes::OutputModes modes = x11modes::Read(server_->Display());
        for (const x11modes::Mode& m : modes.modes)
            if (m.width == width && m.height == height) return x11modes::Apply(server_->Display(), modes.output, m.id);
        return false;
    };
    ASSERT_TRUE(switchTo(1280, 1024));
    EXPECT_FALSE(RestoreDisplayModeLeftBehind()) << "1280x1024 is not what the child left";
    EXPECT_EQ(server_->ScreenSize(), Size(1280, 1024));
    EXPECT_FALSE(std::filesystem::exists(journal_)) << "the record is spent";
    ASSERT_TRUE(switchTo(1024, 768));
}

// A second start while the first program still shows its mode: the mode is the
// first program's to give back.
TEST_F(DisplayModes, AModeOfAProgramStillRunningIsLeftToIt) {
    ASSERT_EQ(RunChild("die"), 3);
    std::vector<std::string> lines;
    {
        std::ifstream in(journal_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u);
    auto writeJournal = [&](const std::string& writer) {
        std::ofstream out(journal_, std::ios::trunc);
        for (size_t i = 0; i + 1 < lines.size(); ++i) out << lines[i] << '\n';
        out << writer << '\n';
    };
    writeJournal(std::to_string(::getppid())); // a process that runs
    EXPECT_FALSE(RestoreDisplayModeLeftBehind());
    EXPECT_EQ(server_->ScreenSize(), Size(800, 600));
    EXPECT_TRUE(std::filesystem::exists(journal_));
    writeJournal(lines.back()); // the child, which has ended
    EXPECT_TRUE(RestoreDisplayModeLeftBehind());
    EXPECT_EQ(server_->ScreenSize(), Size(1024, 768));
}

// Xvfb offers one mode: it is listed, nothing else can be set, and the program
// says why.
TEST(DisplayModesOnXvfb, ASingleModeIsListedAndNoSwitchHappens) {
    testsupport::XorgDummyServer xvfb;
    std::string why;
    if (!xvfb.StartXvfb(why)) GTEST_SKIP() << why;
    SetDisplayModeServer(xvfb.Display());
    EXPECT_EQ(DisplayModeSwitchState(), DisplayModeSwitching::SingleMode);
    EXPECT_NE(DisplayModeSwitchNote(DisplayModeSwitching::SingleMode), u"");
    std::vector<DisplayMode> table;
    EXPECT_EQ(ListDisplayModes(table), 1);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].width, 1024);
    EXPECT_EQ(table[0].height, 768);
    EXPECT_FALSE(SetDisplayMode(800, 600, 32, 60));
    EXPECT_TRUE(SetDisplayMode(-1, 0, 0, 0));
    SetDisplayModeServer({});
}

// Not a test of its own: the child process of the tests above.
TEST(DisplayModeChild, SwitchesAndEnds) {
    const char* order = std::getenv(kChildEnv);
    if (!order) GTEST_SKIP() << "runs only as the child of the display-mode tests";
    const std::string s = order;
    const size_t a = s.find('|'), b = s.find('|', a + 1);
    const std::string how = s.substr(0, a);
    SetDisplayModeServer(s.substr(a + 1, b - a - 1));
    SetDisplayModeJournal(s.substr(b + 1));
    if (!SetDisplayMode(800, 600, 32, 60)) std::_Exit(1);
    if (how == "exit") std::exit(0); // the process's end gives the mode back
    std::_Exit(3);                   // as a crash: nothing runs
}

} // namespace
