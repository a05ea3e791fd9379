/*
 * Checks the variation settings dialog on its own, opened directly on a play-control record and a
 * file path. A queued handler plays the user, and afterwards the tests compare the record and the
 * file with what was entered. Values are held in finer units than the whole discs shown, so OK can
 * change a value nobody touched, while Cancel must leave both the record and the file alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "DocumentDialogsTestSupport.h"
#include "game/document/ui/DlgSetupChange.h"
#include "platform/ui/ModalScript.h"

using namespace ui;

namespace {

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    // A window without a handler, or a handler without a window, fails the test even if all its
    // own checks passed.
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // D is named by the caller because the body's type cannot be deduced from a lambda. The cast
    // is unchecked, so D must be the type of the window that opens next.
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
    TempDir dir;
};

// Black's variation is on and white's is left off, so one record covers enabled and disabled
// fields. The two limits are deliberately not multiples of 500, which makes the conversion to
// whole discs visible.
PlayControlRecord Control() {
    PlayControlRecord r;
    ResetPlayControl(r);
    r.variationOn[0] = 1;
    r.black.lowestValue = -1250;
    r.black.highestValue = 700;
    return r;
}

TEST_F(DialogTest, VariationShowsDiscsAndStoresThemBack) {
    PlayControlRecord r = Control();
    const std::string path = dir.File("playcontrol.bin");
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        // One disc is 500 units and the fraction is dropped: -1250 / 500 = -2.5 shows as -2, and
        // 700 / 500 = 1.4 shows as 1.
        EXPECT_EQ(d.GetDlgItemText(1419), u"-2");
        EXPECT_EQ(d.GetDlgItemText(1420), u"1");
        // A first move after the last one and a low value above the high one are taken as entered.
        d.SetDlgItemText(1417, u"40");
        d.SetDlgItemText(1418, u"20");
        d.ClickButton(IDOK);
    });
    CDlgSetupChange dlg(r, path);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The limits were not edited, yet OK writes back the discs shown: -2 * 500 = -1000 and 1 * 500
    // = 500 replace -1250 and 700.
    EXPECT_EQ(r.black.lowestValue, -1000);
    EXPECT_EQ(r.black.highestValue, 500);
    EXPECT_EQ(r.black.firstMove, 40);
    EXPECT_EQ(r.black.lastMove, 20);
    PlayControlRecord saved;
    ASSERT_TRUE(LoadPlayControl(path, saved));
    // A byte comparison covers every field of the record, including those the dialog does not
    // show.
    EXPECT_EQ(std::memcmp(&saved, &r, sizeof r), 0);
}

TEST_F(DialogTest, VariationDefaultsThenCancelStoresNothing) {
    PlayControlRecord r = Control();
    // Taken before the dialog opens, because the dialog works on r itself and a stray write would
    // otherwise go unnoticed.
    const PlayControlRecord before = r;
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        EXPECT_TRUE(d.GetDlgItem(1419)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled()) << "white's variation is off";
        // Resets the controls only. Since the defaults turn black's switch off, its fields must be
        // disabled at once, without a click on the switch.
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
    // The file did not exist beforehand, so its absence proves that neither the defaults button
    // nor Cancel saved anything.
    EXPECT_FALSE(std::filesystem::exists(dir.File("playcontrol.bin")));
}

TEST_F(DialogTest, VariationRefusesOutOfRangeAndKeepsEnabling) {
    PlayControlRecord r = Control();
    Script<CDlgSetupChange>([&](CDlgSetupChange& d) {
        d.SetDlgItemText(1278, u"0"); // percent below 1
        d.ClickButton(1589);          // white's switch on: validation fails first
        // The refused click leaves the enabling as it was, although white's box itself stays
        // checked; the check after the next valid click depends on that.
        EXPECT_FALSE(d.GetDlgItem(1421)->IsWindowEnabled());
        d.SetDlgItemText(1278, u"30");
        d.ClickButton(1587); // black off, now valid
        EXPECT_FALSE(d.GetDlgItem(1419)->IsWindowEnabled());
        // White was not clicked again: once validation passes, the enabling is worked out for both
        // sides, and white's earlier switch takes effect.
        EXPECT_TRUE(d.GetDlgItem(1421)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    // Only one answer is queued, so the second click has to pass validation; another range message
    // would count as unscripted.
    test::PushModalResult(IDOK); // the range message
    CDlgSetupChange dlg(r, dir.File("playcontrol.bin"));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_FALSE(test::ShownMessages().empty());
}

} // namespace
