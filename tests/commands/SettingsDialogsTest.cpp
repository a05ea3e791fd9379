/*
 * Drives the hybrid evaluation and variation dialogs without a user and checks what reaches the
 * live settings and their files. A test queues a handler for each window it expects, then opens
 * the dialog; the handler fills in controls and clicks buttons while the modal call runs. The
 * queue is shared between tests, so the fixture clears it first and checks at the end that it was
 * used up. OK has to store and write the values, while Cancel leaves both record and file alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "CommandsTestSupport.h"
#include "game/commands/DlgHybridEval.h"
#include "game/document/ui/DlgSetupChange.h"
#include "game/document/HybridSettingsFile.h"
#include "platform/ui/ModalScript.h"

using namespace commands;
using namespace ui;

namespace {

// Fails a test if a window opened that nobody had scripted, or if a queued handler was never used.
// Without the second check, expectations inside a handler that never ran would go unnoticed.
class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        // The cast is unchecked, so D must be the class of the window that opens next. The handler
        // holds its own copy of the body, but locals the body captures by reference must live
        // until the dialog has run.
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
    TempDir dir;
};

int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v;
    // Copying the bytes avoids a misaligned read from the string's buffer. The caller must make
    // sure that four bytes exist at the offset.
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

} // namespace

TEST_F(DialogTest, HybridOkStopsSearchesThenStoresAndWrites) {
    HybridSettings live = HybridSettings::Defaults();
    const std::string path = dir.File("ReversiEngine/HybridSetup.bin");
    std::filesystem::create_directories(dir.File("ReversiEngine"));
    std::vector<std::string> order;
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        // Control 1420 edits entry 14 of the settings, which is why the checks below look at
        // live[14].
        EXPECT_EQ(d.GetDlgItemText(1420), u"8");
        d.SetDlgItemText(1420, u"10"); // white's maximum depth
        order.push_back("dialog");
        d.ClickButton(IDOK);
    });
    // The callback runs after OK and before the new values are stored: it still sees 8, and entry
    // 14 becomes 10 only afterwards.
    const bool ok = RunHybridSettings(live, path, [&] {
        order.push_back("stop");
        EXPECT_EQ(live[14], 8) << "searches stop before the record changes";
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "stop"}));
    EXPECT_EQ(live[14], 10);
    const std::string bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 96u);
    const HybridSettings defaults = HybridSettings::Defaults();
    // The file is 24 consecutive 32-bit integers, 96 bytes in all. Entry 14 therefore starts at
    // byte 14 * 4 = 56, and it is the only one that may differ from the defaults.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(Int32At(bytes, size_t(i) * 4), i == 14 ? 10 : defaults[i]) << i;
    EXPECT_EQ(Int32At(bytes, 56), 10);
}

TEST_F(DialogTest, HybridCancelAndRangeErrorsChangeNothing) {
    HybridSettings live = HybridSettings::Defaults();
    const std::string path = dir.File("HybridSetup.bin");
    bool stopped = false;
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        d.SetDlgItemText(1417, u"2"); // below the smallest depth
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "an out-of-range value keeps the dialog open";
        EXPECT_EQ(d.FailedControl(), 1417);
        d.ClickButton(IDCANCEL);
    });
    // The message opens while the dialog's handler is still running, so its answer is queued after
    // the dialog and before the call that starts both.
    test::PushModalResult(IDOK); // the range message
    EXPECT_FALSE(RunHybridSettings(live, path, [&] { stopped = true; }));
    // A dialog that ends in Cancel must not interrupt running searches, even after a refused OK.
    EXPECT_FALSE(stopped);
    EXPECT_EQ(live, HybridSettings::Defaults());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DialogTest, HybridSwitchesEnableTheirValues) {
    HybridSettings live = HybridSettings::Defaults();
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        EXPECT_FALSE(d.GetDlgItem(1424)->IsWindowEnabled()) << "offset off";
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled()) << "replacement off";
        EXPECT_TRUE(d.GetDlgItem(1429)->IsWindowEnabled()) << "no book in lookahead is on";
        // Switches the first offset on. Only its own value field may become editable; the field
        // for white stays disabled.
        d.ClickButton(2369);
        EXPECT_TRUE(d.GetDlgItem(1424)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1428)->IsWindowEnabled()) << "white's offset has its own switch";
        d.ClickButton(IDCANCEL);
    });
    RunHybridSettings(live, dir.File("h.bin"), {});
}

TEST(HybridFile, ShortFileReplacesOnlyWhatItHolds) {
    TempDir dir;
    HybridSettings s = HybridSettings::Defaults();
    // Eight bytes hold just the first two integers. Bytes 0 and 4 are their low bytes on a
    // little-endian machine, so both read as 1, and entry 2 keeps its default of 5.
    std::string bytes(8, '\0');
    bytes[0] = 1;
    bytes[4] = 1;
    WriteAll(dir.File("h.bin"), bytes);
    EXPECT_TRUE(LoadHybridSettings(dir.File("h.bin"), s));
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[2], 5);
    HybridSettings missing = HybridSettings::Defaults();
    EXPECT_FALSE(LoadHybridSettings(dir.File("none.bin"), missing));
    EXPECT_EQ(missing, HybridSettings::Defaults());
    // The last entry with a negative value shows that the round trip covers the whole record and
    // keeps the sign.
    s[23] = -7;
    ASSERT_TRUE(SaveHybridSettings(dir.File("h.bin"), s));
    HybridSettings back = HybridSettings::Defaults();
    EXPECT_TRUE(LoadHybridSettings(dir.File("h.bin"), back));
    EXPECT_EQ(back, s);
}

namespace {

// Starts from the reset record with black's variation on. The two limits are deliberately not
// multiples of 500, so that the rounding in the dialog can be seen.
PlayControlRecord Control() {
    PlayControlRecord r;
    ResetPlayControl(r);
    r.variationOn[0] = 1;
    r.black.lowestValue = -1250;
    r.black.highestValue = 700;
    return r;
}

} // namespace

TEST_F(DialogTest, VariationShowsDiscsAndStoresThemBack) {
    PlayControlRecord r = Control();
    const std::string path = dir.File("playcontrol.bin");
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        // One disc is 500 units and the fraction is cut towards zero: -1250 / 500 = -2.5 shows as
        // -2, and 700 / 500 = 1.4 shows as 1.
        EXPECT_EQ(d.GetDlgItemText(1419), u"-2");
        EXPECT_EQ(d.GetDlgItemText(1420), u"1");
        // A first move after the last one and a low value above the high one are taken as entered.
        d.SetDlgItemText(1417, u"40");
        d.SetDlgItemText(1418, u"20");
        d.ClickButton(IDOK);
    });
    CDlgSetupChange dlg(r, path);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // OK stores the whole discs shown, not the earlier exact values: -2 * 500 = -1000 and 1 * 500
    // = 500. Untouched fields are thus rounded as well.
    EXPECT_EQ(r.black.lowestValue, -1000);
    EXPECT_EQ(r.black.highestValue, 500);
    EXPECT_EQ(r.black.firstMove, 40);
    EXPECT_EQ(r.black.lastMove, 20);
    PlayControlRecord saved;
    ASSERT_TRUE(LoadPlayControl(path, saved));
    // Compares the records byte for byte, so a field left out of the file would show up here.
    EXPECT_EQ(std::memcmp(&saved, &r, sizeof r), 0);
}

TEST_F(DialogTest, VariationDefaultsThenCancelStoresNothing) {
    PlayControlRecord r = Control();
    const PlayControlRecord before = r;
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        EXPECT_TRUE(d.GetDlgItem(1419)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled()) << "white's variation is off";
        // The defaults go into the controls only. They also clear black's switch, which disables
        // its value fields at once, but the record is unchanged until OK.
        d.ClickButton(CDlgSetupChange::IDC_DEFAULTS);
        EXPECT_EQ(d.GetDlgItemText(1419), u"-3");
        EXPECT_EQ(d.GetDlgItemText(1278), u"20");
        EXPECT_EQ(d.IsDlgButtonChecked(1587), 0);
        EXPECT_FALSE(d.GetDlgItem(1419)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    CDlgSetupChange dlg(r, dir.File("playcontrol.bin"));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("playcontrol.bin")));
}

TEST_F(DialogTest, VariationRefusesOutOfRangeAndKeepsEnabling) {
    PlayControlRecord r = Control();
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        d.SetDlgItemText(1278, u"0"); // percent below 1
        d.ClickButton(1589);          // white's switch on: validation fails first
        // The failed check stops the click before the fields are updated, so white's value stays
        // disabled although its switch was clicked.
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled());
        d.SetDlgItemText(1278, u"30");
        d.ClickButton(1587); // black off, now valid
        EXPECT_FALSE(d.GetDlgItem(1419)->IsWindowEnabled());
        // White's switch kept its new state from the refused click, so the next valid click
        // updates the fields of both sides.
        EXPECT_TRUE(d.GetDlgItem(1421)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    // One answer is enough, because only the first of the two switch clicks finds a value out of
    // range.
    test::PushModalResult(IDOK); // the range message
    CDlgSetupChange dlg(r, dir.File("playcontrol.bin"));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_FALSE(test::ShownMessages().empty());
}
