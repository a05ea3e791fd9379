/*
 * Drives the hybrid settings dialog through scripted handlers and checks the record and the file
 * it leaves behind. RunHybridSettings opens the dialog, whose edits stay in its own copy; on OK it
 * calls the stop callback, then changes the live record and writes the file, while a cancel does
 * none of this. The last cases test loading and saving alone, without a dialog. Handlers must be
 * pushed before the call that opens their window, in the order the windows appear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "game/document/HybridSettingsFile.h"
#include "game/settingsui/DlgHybridEval.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModalScript.h"
#include "tests/support/TempFolder.h"

using namespace settingsui;
using namespace ui;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives each dialog case an empty modal script and message list plus its own temporary folder, and
// checks afterwards that the script matched the windows that opened.
class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        // The script and the message list outlive a single test, so leftovers from an earlier one
        // would answer this one's dialogs.
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    void TearDown() override {
        // Both directions fail the case: a window that opened with no handler waiting, and a
        // handler whose window never opened.
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        // The body is captured by value because it runs later, inside DoModal. The cast is
        // unchecked, so D must be the class of the window that opens next.
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
    testsupport::TempFolder dir{"settingsui_"};
};

// Copies four bytes, which works at offsets with any alignment. The caller must make sure that
// offset + 4 lies within the vector.
int32_t Int32At(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST_F(DialogTest, HybridOkStopsSearchesThenStoresAndWrites) {
    HybridSettings live = HybridSettings::Defaults();
    const std::string path = dir.File("ReversiEngine/HybridSetup.bin");
    // Saving does not create a missing folder, as the failed-save case relies on, so it is made
    // here.
    std::filesystem::create_directories(dir.File("ReversiEngine"));
    std::vector<std::string> order;
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        EXPECT_EQ(d.GetDlgItemText(1420), u"8");
        d.SetDlgItemText(1420, u"10"); // white's maximum depth
        order.push_back("dialog");
        d.ClickButton(IDOK);
    });
    const bool ok = RunHybridSettings(live, path, [&] {
        order.push_back("stop");
        // The dialog already holds 10 at this point, yet the live record must still show 8, so a
        // search that is ending never sees half-changed settings.
        EXPECT_EQ(live[14], 8) << "searches stop before the record changes";
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "stop"}));
    EXPECT_EQ(live[14], 10);
    const std::vector<uint8_t> bytes = testsupport::ReadBytes(path);
    // 24 values of 4 bytes each. ASSERT is needed because the reads below would run past the end
    // of a shorter file.
    ASSERT_EQ(bytes.size(), 96u);
    const HybridSettings defaults = HybridSettings::Defaults();
    for (int i = 0; i < 24; ++i) EXPECT_EQ(Int32At(bytes, size_t(i) * 4), i == 14 ? 10 : defaults[i]) << i;
    // Value 14 starts at 14 * 4 = 56; the literal offset pins the file layout independently of the
    // loop.
    EXPECT_EQ(Int32At(bytes, 56), 10);
}

TEST_F(DialogTest, HybridSwitchClickReadsEveryFieldFirst) {
    HybridSettings live = HybridSettings::Defaults();
    const int switches[] = {1587, 1590, 1588, 1591, 2369, 2368, 2371, 2370};
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        // A good value is taken at the click.
        d.SetDlgItemText(1420, u"10"); // white's maximum depth
        d.ClickButton(1590);
        EXPECT_TRUE(test::ShownMessages().empty());
        // The click copies the fields into the dialog's own settings; the live record is compared
        // only after the cancel.
        EXPECT_EQ(d.settings[14], 10);
        // A bad one is reported at the click of any switch.
        d.SetDlgItemText(1417, u"2"); // below the smallest depth
        for (int id : switches) {
            SCOPED_TRACE(id);
            test::ShownMessages().clear();
            // Queued before the click because the message is modal and opens inside it. One answer
            // per pass means that a click without a message leaves a handler over, which TearDown
            // reports.
            test::PushModalResult(IDOK);          // the range message
            d.GetDlgItem(id)->EnableWindow(true); // an earlier click may have switched it off
            d.ClickButton(id);
            EXPECT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(d.FailedControl(), 1417);
            EXPECT_FALSE(d.HasEnded());
        }
        d.ClickButton(IDCANCEL);
    });
    EXPECT_FALSE(RunHybridSettings(live, dir.File("HybridSetup.bin"), [] {}));
    EXPECT_EQ(live[14], HybridSettings::Defaults()[14]) << "a cancel keeps the record";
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
    // Pushed second because the dialog opens first and takes the first handler; the message then
    // appears while that handler is running.
    test::PushModalResult(IDOK); // the range message
    EXPECT_FALSE(RunHybridSettings(live, path, [&] { stopped = true; }));
    // Neither the refused OK nor the cancel may stop the searches; only an accepted OK does.
    EXPECT_FALSE(stopped);
    EXPECT_EQ(live, HybridSettings::Defaults());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DialogTest, HybridSwitchesEnableTheirValues) {
    HybridSettings live = HybridSettings::Defaults();
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        // Black's "use book values" is off: every other black control is off with it.
        for (int id : CDlgHybridEval::kBlackIds) EXPECT_EQ(d.GetDlgItem(id)->IsWindowEnabled(), id == 1587) << id;
        // Turning the main switch on frees the depths and the sub-switches at once, but a value
        // with a sub-switch of its own stays disabled until that one is on as well.
        d.ClickButton(1587);
        EXPECT_TRUE(d.GetDlgItem(1417)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(2369)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(1429)->IsWindowEnabled()) << "no book in lookahead is on by default";
        EXPECT_FALSE(d.GetDlgItem(1424)->IsWindowEnabled()) << "offset off";
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled()) << "replacement off";
        d.ClickButton(2369);
        EXPECT_TRUE(d.GetDlgItem(1424)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1428)->IsWindowEnabled()) << "white's offset has its own switches";
        EXPECT_FALSE(d.GetDlgItem(1419)->IsWindowEnabled()) << "white still off";
        d.ClickButton(IDCANCEL);
    });
    // The stop callback may be an empty function; the spin case below passes one with OK too.
    RunHybridSettings(live, dir.File("h.bin"), {});
}

// Every value has a spin with the value's range that steps its edit and is
// enabled with it.
TEST_F(DialogTest, HybridValuesStepWithSpinsInTheirRanges) {
    HybridSettings live = HybridSettings::Defaults();
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        struct Row {
            int edit, spin, low, high;
        };
        // Each spin's id is its edit's id less 62, for example 1417 and 1355. Depths run from 3 to
        // 60, offsets and replacements from -64 to 64, and the last pair from 1 to 60.
        const Row rows[] = {{1417, 1355, 3, 60},   {1418, 1356, 3, 60},   {1419, 1357, 3, 60},   {1420, 1358, 3, 60},
                            {1421, 1359, -64, 64}, {1422, 1360, -64, 64}, {1423, 1361, -64, 64}, {1424, 1362, -64, 64},
                            {1425, 1363, -64, 64}, {1426, 1364, -64, 64}, {1427, 1365, -64, 64}, {1428, 1366, -64, 64},
                            {1429, 1367, 1, 60},   {1430, 1368, 1, 60}};
        for (const Row& r : rows) {
            SCOPED_TRACE(r.spin);
            auto& spin = d.Item<CSpinButtonCtrl>(r.spin);
            int low = 0, high = 0;
            spin.GetRange32(low, high);
            EXPECT_EQ(low, r.low);
            EXPECT_EQ(high, r.high);
            EXPECT_EQ(spin.GetBuddy(), d.GetDlgItem(r.edit));
            // Compared with the edit's state rather than a fixed one, so it holds for whichever
            // values are switched off at opening.
            EXPECT_EQ(spin.IsWindowEnabled(), d.GetDlgItem(r.edit)->IsWindowEnabled());
        }
        d.ClickButton(1590); // white uses book values
        EXPECT_TRUE(d.GetDlgItem(1357)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1363)->IsWindowEnabled()) << "replacement still off";
        // White's minimum depth opens at 5, so one step up writes 6 into the buddy edit, and OK
        // carries it to value 13.
        d.Item<CSpinButtonCtrl>(1357).Step(+1);
        EXPECT_EQ(d.GetDlgItemText(1419), u"6");
        d.ClickButton(IDOK);
    });
    EXPECT_TRUE(RunHybridSettings(live, dir.File("h.bin"), {}));
    EXPECT_EQ(live[13], 6) << "white's minimum depth stepped from 5";
}

TEST_F(DialogTest, HybridFailedSaveIsReportedAndTheSettingsStayInForce) {
    HybridSettings live = HybridSettings::Defaults();
    Script<CDlgHybridEval>([&](CDlgHybridEval& d) {
        d.SetDlgItemText(1418, u"12");
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK); // the warning
    // Returns true although nothing was written: the result tells that the user accepted, and the
    // failure shows only as a message.
    EXPECT_TRUE(RunHybridSettings(live, dir.File("no-such-folder/h.bin"), {}));
    EXPECT_EQ(live[3], 12);
    ASSERT_FALSE(test::ShownMessages().empty());
    EXPECT_EQ(test::ShownMessages().back().text, u"ハイブリッド設定をファイルに保存できませんでした");
}

// The file's values over the defaults: a shorter file replaces only the whole
// values it holds, and values outside the dialog's ranges are taken as they are.
TEST(HybridFile, TheFilesWholeValuesAreTakenAsTheyAre) {
    testsupport::TempFolder dir{"settingsui_"};
    // Builds the 96-byte image of a record in memory, so rows can cut or extend it without going
    // through SaveHybridSettings.
    auto bytesOf = [](const HybridSettings& s) {
        std::string bytes(96, '\0');
        for (int i = 0; i < 24; ++i) std::memcpy(bytes.data() + i * 4, &s.value[i], 4);
        return bytes;
    };
    HybridSettings changed = HybridSettings::Defaults();
    changed[0] = 1;
    changed[3] = 20;
    changed[23] = -7;
    HybridSettings deep = changed;
    // The dialog would refuse 61, as its depths end at 60; loading applies no such limit.
    deep[2] = 61; // black's minimum depth
    HybridSettings offset = changed;
    offset[21] = -65; // white's loss replacement
    HybridSettings flag = changed;
    flag[1] = 2;
    // Eight bytes hold values 0 and 1. Only value 0 differs from the defaults there, so the
    // changes at 3 and 23 must not appear.
    HybridSettings firstTwo = HybridSettings::Defaults();
    firstTwo[0] = 1;
    // 95 bytes hold 23 whole values and three bytes of the last, so value 23 keeps its default
    // instead of being patched in part.
    HybridSettings allButLast = changed;
    allButLast[23] = HybridSettings::Defaults()[23];
    struct Row {
        const char* name;
        std::string bytes;
        bool read;
        HybridSettings expected;
    } rows[] = {
        {"whole", bytesOf(changed), true, changed},
        {"two values", bytesOf(changed).substr(0, 8), true, firstTwo},
        {"one byte short", bytesOf(changed).substr(0, 95), true, allButLast},
        {"longer", bytesOf(changed) + "x", true, changed},
        {"empty", "", false, HybridSettings::Defaults()},
        {"less than a value", bytesOf(changed).substr(0, 3), false, HybridSettings::Defaults()},
        {"depth out of range", bytesOf(deep), true, deep},
        {"replacement out of range", bytesOf(offset), true, offset},
        {"switch neither 0 nor 1", bytesOf(flag), true, flag},
    };
    for (const Row& r : rows) {
        testsupport::WriteBytes(dir.File("h.bin"), Bytes(r.bytes));
        // Starts from the defaults for each row, because loading overwrites just the values found
        // in the file and leaves the rest.
        HybridSettings s = HybridSettings::Defaults();
        EXPECT_EQ(LoadHybridSettings(dir.File("h.bin"), s), r.read) << r.name;
        EXPECT_EQ(s, r.expected) << r.name;
    }
}

TEST(HybridFile, SaveLoadRoundTripAndMissingFile) {
    testsupport::TempFolder dir{"settingsui_"};
    HybridSettings s = HybridSettings::Defaults();
    HybridSettings missing = HybridSettings::Defaults();
    // A missing file reports false and leaves the record as it was passed in.
    EXPECT_FALSE(LoadHybridSettings(dir.File("none.bin"), missing));
    EXPECT_EQ(missing, HybridSettings::Defaults());
    // Negative and in the last place, so the round trip covers both the sign and the full length
    // of the file.
    s[23] = -7;
    ASSERT_TRUE(SaveHybridSettings(dir.File("h.bin"), s));
    HybridSettings back = HybridSettings::Defaults();
    EXPECT_TRUE(LoadHybridSettings(dir.File("h.bin"), back));
    EXPECT_EQ(back, s);
}

} // namespace
