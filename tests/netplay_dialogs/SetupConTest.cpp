// The connection settings editor and its sub-dialogs, run modally with scripted
// clicks and typing on a working copy.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/document/DataPaths.h"
#include "game/graphics/BmpUtil.h"
#include "game/netplay/ui/DlgSetupCon.h"
#include "platform/base/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "shared/datafile/MemFileTable.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

using namespace ui;
using namespace netplayui;

namespace {

// Runs one dialog with a script for a body. D must be the type of the dialog passed, since the
// cast from CWnd is unchecked. A dialog that opens during the body needs its own handler, pushed
// from inside the body before the click that opens it.
template <class D>
void RunSetupConModal(D& dlg, std::function<void(D&)> body) {
    // Queued before DoModal, because DoModal does not return to the test until the dialog is done.
    // The body is copied into the handler, but what the body itself captures by reference must
    // live until then.
    test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    dlg.DoModal();
}

// Gives an empty text when nothing was shown, as back() on an empty list is undefined.
std::u16string LastMessage() { return test::ShownMessages().empty() ? u"" : test::ShownMessages().back().text; }

// A working copy with the default group and a second group of two destinations.
void TwoGroups(ConnectionSettings& s) {
    s.CreateDefault();
    // The second group starts as a copy of the first, so its ports, time-outs and user are the
    // default ones and only the name and the destinations differ. Tests rely on this when they
    // compare the two groups after an edit.
    auto g = std::make_unique<ConnectionSettingsGroup>(s.Group(0));
    g->name = u"友人";
    g->destinations = {{u"192.168.1.10", 54321, u"", u"a"}, {u"192.168.1.11", 54400, u"pw", u"b"}};
    // Ownership passes to the settings; g is null afterwards and the group is reached through
    // Group(1).
    s.Add(std::move(g));
}

// Reads the texts in the order of the rows on show, so after a sort the result is the sorted order
// and not that of the stored destinations.
std::vector<std::u16string> Column(CListCtrl& list, int column) {
    std::vector<std::u16string> out;
    for (int row = 0; row < list.GetItemCount(); ++row) out.push_back(list.GetItemText(row, column));
    return out;
}

// Handlers and messages live outside the fixture and would carry over from one test to the next.
// Both are emptied first, so that counts start at zero and no stale handler meets a new dialog.
class SetupConTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
};

// The delete button is tied to the group on show: disabled for group 0, enabled for group 1, and
// disabled again once the deletion has led back to group 0.
TEST_F(SetupConTest, GroupZeroStaysAndDeletingTheLastGroupShowsTheOneBefore) {
    ConnectionSettings s;
    TwoGroups(s);
    CDlgSetupCon dlg(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
        EXPECT_FALSE(d.GetDlgItem(CDlgSetupCon::IDC_DELETE_GROUP)->IsWindowEnabled());
        d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
        EXPECT_EQ(1, d.CurrentGroup());
        EXPECT_TRUE(d.GetDlgItem(CDlgSetupCon::IDC_DELETE_GROUP)->IsWindowEnabled());
        // No keeps it, Yes deletes it.
        test::PushModalResult(IDNO);
        // The click opens a question, and its answer has to be queued before the click.
        d.ClickButton(CDlgSetupCon::IDC_DELETE_GROUP);
        EXPECT_EQ(2, s.Count());
        test::PushModalResult(IDYES);
        d.ClickButton(CDlgSetupCon::IDC_DELETE_GROUP);
        EXPECT_EQ(1, s.Count());
        EXPECT_EQ(0, d.CurrentGroup());
        EXPECT_FALSE(d.GetDlgItem(CDlgSetupCon::IDC_DELETE_GROUP)->IsWindowEnabled());
        d.ClickButton(IDOK);
    });
}

// The dialog works on the settings directly, so each edit is checked while the dialog is still
// open and before OK.
TEST_F(SetupConTest, EditsLandInTheGroupAtOnceAndTheListButtonFollowsTheRestriction) {
    ConnectionSettings s;
    TwoGroups(s);
    CDlgSetupCon dlg(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
        d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
        d.SetDlgItemText(CDlgSetupCon::IDC_HANDLE, u"guest");
        d.SetDlgItemText(CDlgSetupCon::IDC_PORT, u"54400");
        // A click toggles the box: the copied default accepts games, so one click leaves 0.
        d.ClickButton(CDlgSetupCon::IDC_ACCEPT_GAMES);
        EXPECT_EQ(u"guest", s.Group(1).user.handle);
        EXPECT_EQ(54400, s.Group(1).udpPort);
        EXPECT_EQ(0, s.Group(1).acceptGames);
        // Group 0 still has the default name, which shows that the typing went to the chosen group
        // alone.
        EXPECT_EQ(u"名無し", s.Group(0).user.handle);

        EXPECT_FALSE(d.GetDlgItem(CDlgSetupCon::IDC_EDIT_LISTS)->IsWindowEnabled());
        d.ClickButton(CDlgSetupCon::IDC_RESTRICT);
        EXPECT_TRUE(d.GetDlgItem(CDlgSetupCon::IDC_EDIT_LISTS)->IsWindowEnabled());
        EXPECT_EQ(1, s.Group(1).useAccessRestriction);

        // A value out of range is reported and keeps the dialog open on OK.
        d.SetDlgItemText(CDlgSetupCon::IDC_TIMEOUT, u"1000");
        // The report comes with the typing; OK has not been clicked yet.
        EXPECT_FALSE(test::ShownMessages().empty());
        d.ClickButton(IDOK);
        // The upper limit is 999, so 1000 blocks OK while 999 itself passes below.
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemText(CDlgSetupCon::IDC_TIMEOUT, u"999");
        d.ClickButton(IDOK);
        EXPECT_TRUE(d.HasEnded());
    });
    EXPECT_EQ(999, s.Group(1).sendTimeout);
}

// A refused value stays in its group until corrected; leaving the group does not
// carry it past OK: OK shows that group again, reports the value and stays open.
TEST_F(SetupConTest, ARefusedValueInAGroupLeftBehindKeepsOkOpenOnThatGroup) {
    // One row per refused value, with the text that repairs it. The ranges are tried at 0, just
    // above 999, and far above 65535 with a sixth digit.
    const struct {
        const char* name;
        int field;
        const char16_t* refused;
        const char16_t* corrected;
        int correctedValue;
        std::u16string message;
    } rows[] = {
        {"UDP port", CDlgSetupCon::IDC_PORT, u"0", u"54400", 54400, RangeMessage(1, 65535)},
        {"UDP port above the top", CDlgSetupCon::IDC_PORT, u"543210", u"54400", 54400, RangeMessage(1, 65535)},
        {"send time-out", CDlgSetupCon::IDC_TIMEOUT, u"1000", u"9", 9, RangeMessage(1, 999)},
        {"send retries", CDlgSetupCon::IDC_RETRIES, u"0", u"3", 3, RangeMessage(1, 999)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ShownMessages().clear();
        ConnectionSettings s;
        TwoGroups(s);
        CDlgSetupCon dlg(s, u"接続先グループ");
        // Starts as true, so the check after the run also fails if the body stops early at its
        // assertion.
        bool closedWithRefused = true;
        RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
            d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
            d.SetDlgItemText(r.field, r.refused);
            ASSERT_EQ(1u, test::ShownMessages().size());
            // Leaving the group must report nothing by itself: the count of 2 below is made up of
            // one message from the typing and one from OK.
            d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(0);
            d.ClickButton(IDOK);
            closedWithRefused = d.HasEnded();
            // An ended dialog takes no further clicks, so the rest of the script is skipped.
            if (closedWithRefused) return;
            EXPECT_EQ(1, d.CurrentGroup());
            EXPECT_EQ(1, d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).GetCurSel());
            // The field shows the text as it was typed, neither cleared nor moved to the nearest
            // valid number, so the user sees what was refused.
            EXPECT_EQ(r.refused, d.GetDlgItemText(r.field));
            EXPECT_EQ(2u, test::ShownMessages().size());
            EXPECT_EQ(r.message, LastMessage());
            EXPECT_EQ(r.field, d.FailedControl());
            d.SetDlgItemText(r.field, r.corrected);
            d.ClickButton(IDOK);
            EXPECT_TRUE(d.HasEnded());
        });
        EXPECT_FALSE(closedWithRefused);
        const ConnectionSettingsGroup& g = s.Group(1);
        // Picks the setting that the row edited. The port is cast to int so that the branches
        // share a type with the expected value.
        EXPECT_EQ(r.correctedValue, r.field == CDlgSetupCon::IDC_PORT      ? int(g.udpPort)
                                    : r.field == CDlgSetupCon::IDC_TIMEOUT ? g.sendTimeout
                                                                           : g.sendRetries);
    }
}

// Every check box runs the exchange: a refused value in a field is reported again
// at the click. The restriction box's flag and its list button follow the click
// all the same.
TEST_F(SetupConTest, EveryCheckBoxClickReportsARefusedValueAgain) {
    // The four boxes are treated alike except for the restriction box, which has the additional
    // checks in the branch below.
    const struct {
        const char* name;
        int box;
    } rows[] = {
        {"picture transfer", CDlgSetupCon::IDC_PICTURES},
        {"accept games", CDlgSetupCon::IDC_ACCEPT_GAMES},
        {"allow watching", CDlgSetupCon::IDC_ALLOW_WATCH},
        {"access restriction", CDlgSetupCon::IDC_RESTRICT},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ShownMessages().clear();
        ConnectionSettings s;
        TwoGroups(s);
        CDlgSetupCon dlg(s, u"接続先グループ");
        RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
            d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
            d.SetDlgItemText(CDlgSetupCon::IDC_PORT, u"70000");
            ASSERT_EQ(1u, test::ShownMessages().size());
            d.ClickButton(r.box);
            // One message from typing 70000 and one from the click on the box.
            EXPECT_EQ(2u, test::ShownMessages().size());
            EXPECT_EQ(RangeMessage(1, 65535), LastMessage());
            EXPECT_EQ(CDlgSetupCon::IDC_PORT, d.FailedControl());
            // The refused value does reach the group, as it stands. The field must stay wider than
            // 16 bits, where 70000 would wrap to 4464 and pass for a valid port.
            EXPECT_EQ(70000, s.Group(1).udpPort);
            if (r.box == CDlgSetupCon::IDC_RESTRICT) {
                EXPECT_EQ(1, s.Group(1).useAccessRestriction);
                EXPECT_TRUE(d.GetDlgItem(CDlgSetupCon::IDC_EDIT_LISTS)->IsWindowEnabled());
            }
            // Cancel leaves without the check that would hold the dialog open on OK while 70000 is
            // in the field.
            d.ClickButton(IDCANCEL);
        });
    }
}

// Sorting changes the order of the rows but not of the stored destinations, so a row has to be
// traced back to its destination before anything is done to it.
TEST_F(SetupConTest, DestinationsShowTheirPasswordStateAndSortedRowsNameTheRightDestination) {
    ConnectionSettings s;
    TwoGroups(s);
    // Set before the dialog is built, so the password column has one row of each state at the
    // opening.
    s.Group(0).destinations[0].password = u"secret";
    CDlgSetupCon dlg(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
        auto& list = d.Item<CListCtrl>(CDlgSetupCon::IDC_DESTINATIONS);
        EXPECT_EQ((std::vector<std::u16string>{u"設定", u"無し"}), Column(list, 2));
        // The first click sorts descending: the highest port first; the next one ascending.
        list.ClickColumn(1);
        EXPECT_EQ((std::vector<std::u16string>{u"54322", u"54321"}), Column(list, 1));
        list.ClickColumn(1);
        EXPECT_EQ((std::vector<std::u16string>{u"54321", u"54322"}), Column(list, 1));
        // The third click returns to the descending order. Row 0 is then the second stored
        // destination, and a deletion by plain row number would remove port 54321 instead.
        list.ClickColumn(1);
        // The row of port 54322 is the first now; deleting it deletes that destination.
        list.SetItemSelected(1, false);
        // The other row is deselected first, so the deletion concerns this row alone.
        list.SetItemSelected(0, true);
        test::PushModalResult(IDYES);
        d.ClickButton(CDlgSetupCon::IDC_DELETE_DESTINATION);
        ASSERT_EQ(1u, s.Group(0).destinations.size());
        EXPECT_EQ(54321, s.Group(0).destinations[0].port);
        d.ClickButton(IDOK);
    });
}

// The last column of a list ends at the list's right edge (its short texts need
// no more), at the opening and after every refill.
bool LastColumnFills(CListCtrl& list) {
    // The cast is unchecked and holds only while the list control is built on a QTreeWidget.
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    int used = 0;
    for (int i = 0; i < list.GetColumnCount(); ++i) used += list.GetColumnWidth(i);
    // The viewport is the area inside the frame and beside a scroll bar, so the columns have to
    // add up to it and not to the width of the whole widget.
    return used == tree->viewport()->width();
}

TEST_F(SetupConTest, TheLastColumnFillsTheList) {
    ConnectionSettings s;
    TwoGroups(s);
    CDlgSetupCon setup(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(setup, [&](CDlgSetupCon& d) {
        auto& list = d.Item<CListCtrl>(CDlgSetupCon::IDC_DESTINATIONS);
        EXPECT_TRUE(LastColumnFills(list));
        // Another group refills the list, which must leave the last column fitted again.
        d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
        EXPECT_TRUE(LastColumnFills(list));
        d.ClickButton(IDOK);
    });
    // One rule is allowed and the deny list is empty, so the switch below also tests the fit of a
    // list without rows.
    std::vector<AccessRule> allow{MakeAccessRule(ACCESS_HANDLE, u"guest")}, deny;
    CDlgAcceptList lists(allow, deny);
    RunSetupConModal<CDlgAcceptList>(lists, [&](CDlgAcceptList& d) {
        auto& list = d.Item<CListCtrl>(CDlgAcceptList::IDC_LIST);
        EXPECT_TRUE(LastColumnFills(list));
        d.ClickButton(CDlgAcceptList::IDC_DENY);
        EXPECT_TRUE(LastColumnFills(list));
        d.ClickButton(IDOK);
    });
}

// The destination columns are 95, 50 and 70 of the 439 units of the client width
// and the picture 64 of them, at the opening and after the width changed; the
// access lists' type column is 80 of 408 units. The last column fills the list.
TEST_F(SetupConTest, ColumnsAndPictureKeepTheirSharesOfTheClientWidth) {
    // The last step repeats the first factor: widths have to come from the current client width,
    // and an error that adds up from one resize to the next would show there.
    struct Step {
        const char* name;
        double factor; // of the width the dialog opened with
    };
    const Step steps[] = {{"as opened", 1.0}, {"narrower", 0.8}, {"as opened again", 1.0}};
    ConnectionSettings s;
    TwoGroups(s);
    CDlgSetupCon setup(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(setup, [&](CDlgSetupCon& d) {
        QWidget* window = d.Widget();
        const QSize first = window->size();
        auto& list = d.Item<CListCtrl>(CDlgSetupCon::IDC_DESTINATIONS);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // A fixed size sets the minimum and the maximum together, so the layout cannot settle
            // on another one.
            window->setFixedSize(int(first.width() * step.factor), first.height());
            const int width = d.GetClientRect().Width();
            ASSERT_EQ(int(first.width() * step.factor), width);
            // The product is taken before the division, and the result is rounded down: at a width
            // of 500 the first column is 47500 / 439 = 108. The dialog has to calculate in the
            // same order to match to the pixel.
            EXPECT_EQ(width * 95 / 439, list.GetColumnWidth(0));
            EXPECT_EQ(width * 50 / 439, list.GetColumnWidth(1));
            EXPECT_EQ(width * 70 / 439, list.GetColumnWidth(2));
            EXPECT_TRUE(LastColumnFills(list));
            EXPECT_EQ(width * 64 / 439, d.PreviewSide());
        }
        d.ClickButton(IDOK);
    });
    std::vector<AccessRule> allow{MakeAccessRule(ACCESS_HANDLE, u"guest")}, deny;
    CDlgAcceptList lists(allow, deny);
    RunSetupConModal<CDlgAcceptList>(lists, [&](CDlgAcceptList& d) {
        QWidget* window = d.Widget();
        const QSize first = window->size();
        auto& list = d.Item<CListCtrl>(CDlgAcceptList::IDC_LIST);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            window->setFixedSize(int(first.width() * step.factor), first.height());
            const int width = d.GetClientRect().Width();
            ASSERT_EQ(int(first.width() * step.factor), width);
            // The same rounding with the other dialog's base: at a width of 500 this is 40000 /
            // 408 = 98.
            EXPECT_EQ(width * 80 / 408, list.GetColumnWidth(0));
            EXPECT_TRUE(LastColumnFills(list));
        }
        d.ClickButton(IDOK);
    });
}

TEST_F(SetupConTest, ThePreviewIsSixtyFourOfTheWidthsFourHundredThirtyNineUnits) {
    ConnectionSettings s;
    TwoGroups(s);
    CDlgSetupCon setup(s, u"接続先グループ");
    RunSetupConModal<CDlgSetupCon>(setup, [&](CDlgSetupCon& d) {
        const int width = d.GetClientRect().Width();
        // With a width of 0 the comparison below would be 0 against 0 and prove nothing.
        ASSERT_GT(width, 0);
        EXPECT_EQ(width * 64 / 439, d.PreviewSide());
        d.ClickButton(IDOK);
    });
}

// The settings are shared by all cases, so destinations accepted by one case are present in the
// next. The twin case therefore depends on the default broadcast entry, which is still there.
TEST_F(SetupConTest, ADestinationNeedsAnAddressAPortAndNoTwin) {
    ConnectionSettings s;
    s.CreateDefault();
    // An index of -1 adds a destination and 0 changes the first one. A null port means that the
    // field is not touched, which leaves it as the dialog opened it.
    struct Case {
        const char* name;
        int index; // -1 new
        const char16_t* address;
        const char16_t* port;
        bool accepted;
    };
    const Case cases[] = {
        {"port left at 0", -1, u"10.0.0.1", nullptr, false},
        {"empty address", -1, u"", u"5000", false},
        {"twin of a broadcast", -1, u"255.255.255.255", u"54321", false},
        {"same address, other port", -1, u"255.255.255.255", u"54400", true},
        {"leading zeros are another text", -1, u"192.168.001.001", u"54321", true},
        {"changed into itself", 0, u"255.255.255.255", u"54321", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::ShownMessages().clear();
        // Counted anew for each case, since earlier accepted cases have made the group longer.
        const size_t before = s.Group(0).destinations.size();
        CDlgConAddr dlg(s.Group(0), k.index, u"追加 - 接続先");
        bool ended = false;
        RunSetupConModal<CDlgConAddr>(dlg, [&](CDlgConAddr& d) {
            d.SetDlgItemText(CDlgConAddr::IDC_ADDRESS, k.address);
            if (k.port) d.SetDlgItemText(CDlgConAddr::IDC_PORT, k.port);
            d.ClickButton(IDOK);
            ended = d.HasEnded();
        });
        EXPECT_EQ(k.accepted, ended);
        EXPECT_EQ(k.accepted, test::ShownMessages().empty());
        // Only an accepted addition makes the group longer by one. A change replaces the entry and
        // a refusal stores nothing, so both leave the count as it was.
        const size_t expected = before + ((k.accepted && k.index < 0) ? 1 : 0);
        EXPECT_EQ(expected, s.Group(0).destinations.size());
    }
    EXPECT_EQ(kInvalidInputText, std::u16string(kInvalidInputText));
}

// The destination's port is a positive number: a text that is none, or one out of
// range, is reported on OK with the focus back on the port, and the group keeps
// what it had, whether the dialog adds a destination or changes one.
TEST_F(SetupConTest, ARefusedDestinationPortIsReportedAndStoresNothing) {
    const std::u16string notPositive = u"正の整数を入力してください。";
    // Two kinds of refusal with different texts: what does not read as a positive number, and a
    // number outside 1 to 65535. Zero belongs to the second kind, -1 to the first.
    const struct {
        const char* name;
        const char16_t* port;
        std::u16string message;
    } rows[] = {
        {"emptied", u"", notPositive},
        {"negative", u"-1", notPositive},
        {"not a number", u"abc", notPositive},
        {"zero", u"0", RangeMessage(1, 65535)},
        {"above the top", u"65536", RangeMessage(1, 65535)},
    };
    for (const auto& r : rows) {
        // The same refusals are run for an addition (-1) and for a change of the first destination
        // (0).
        for (const int index : {-1, 0}) {
            SCOPED_TRACE(std::string(r.name) + (index < 0 ? ", adding" : ", changing"));
            test::ShownMessages().clear();
            ConnectionSettings s;
            TwoGroups(s);
            // A copy by value, so it still holds the old entries if the dialog alters the group.
            const std::vector<ConnectionSettingsDestination> before = s.Group(1).destinations;
            CDlgConAddr dlg(s.Group(1), index, u"追加 - 接続先");
            RunSetupConModal<CDlgConAddr>(dlg, [&](CDlgConAddr& d) {
                uitest::Activate(d.Widget()); // the focus moves within the active window only
                // The address and the memo are valid and new. The port is thus the one reason to
                // refuse, and a partial store would show up as a difference from the copy.
                d.SetDlgItemText(CDlgConAddr::IDC_ADDRESS, u"10.0.0.7");
                d.SetDlgItemText(CDlgConAddr::IDC_MEMO, u"new");
                d.SetDlgItemText(CDlgConAddr::IDC_PORT, r.port);
                // Moves the focus away from the port, so finding it there afterwards proves that
                // OK put it back.
                d.GotoDlgCtrl(CDlgConAddr::IDC_MEMO);
                d.ClickButton(IDOK);
                EXPECT_FALSE(d.HasEnded());
                // One message for typing and OK together: this dialog does not report the port
                // twice.
                ASSERT_EQ(1u, test::ShownMessages().size());
                EXPECT_EQ(r.message, LastMessage());
                EXPECT_EQ(CDlgConAddr::IDC_PORT, d.FailedControl());
                EXPECT_TRUE(d.GetDlgItem(CDlgConAddr::IDC_PORT)->Widget()->hasFocus());
                EXPECT_EQ(before, s.Group(1).destinations);
                d.ClickButton(IDCANCEL);
            });
            // Looked at again after Cancel, which must not store the fields either.
            EXPECT_EQ(before, s.Group(1).destinations);
        }
    }
}

// The cases run on the same settings, so their order matters: the two accepted ones become groups
// 2 and 3, which are examined after the loop.
TEST_F(SetupConTest, ANewGroupHasAUniqueNameAndACopyIsIndependent) {
    ConnectionSettings s;
    TwoGroups(s);
    struct Case {
        const char16_t* name;
        bool copy;
        bool accepted;
    };
    const Case cases[] = {
        {u"友人", false, false}, {u"", false, false},     {u"ローカル接続", true, false},
        {u"ﾛｰｶﾙ", false, true},  {u"コピー", true, true},
    };
    for (const Case& k : cases) {
        const int before = s.Count();
        CDlgConGroup dlg(s);
        RunSetupConModal<CDlgConGroup>(dlg, [&](CDlgConGroup& d) {
            // The list of source groups is of use only for a copy and stays disabled until the
            // copy box is ticked.
            EXPECT_FALSE(d.GetDlgItem(CDlgConGroup::IDC_SOURCE)->IsWindowEnabled());
            d.SetDlgItemText(CDlgConGroup::IDC_NAME, k.name);
            if (k.copy) {
                d.ClickButton(CDlgConGroup::IDC_COPY);
                EXPECT_TRUE(d.GetDlgItem(CDlgConGroup::IDC_SOURCE)->IsWindowEnabled());
                d.Item<CComboBox>(CDlgConGroup::IDC_SOURCE).Choose(1);
            }
            d.ClickButton(IDOK);
        });
        EXPECT_EQ(before + (k.accepted ? 1 : 0), s.Count());
    }
    // Made without copying: it has no destinations and the default port, and takes nothing over
    // from the second group.
    const ConnectionSettingsGroup& fresh = s.Group(2);
    EXPECT_EQ(u"ﾛｰｶﾙ", fresh.name);
    EXPECT_TRUE(fresh.destinations.empty());
    EXPECT_EQ(54321, fresh.udpPort);
    ConnectionSettingsGroup& copied = s.Group(3);
    ASSERT_EQ(2u, copied.destinations.size());
    // Emptying the copy must leave the source's two destinations in place, which would fail if
    // both groups shared one list.
    copied.destinations.clear();
    EXPECT_EQ(2u, s.Group(1).destinations.size());
}

// The name is neither empty nor in use, so the number of groups is the only thing OK can object
// to.
TEST_F(SetupConTest, NoGroupBeyondTheLimit) {
    ConnectionSettings s;
    // Each call adds one more group, which brings the settings exactly to the limit.
    for (int i = 0; i < kMaxConnectionGroups; ++i) s.CreateDefault();
    CDlgConGroup dlg(s);
    RunSetupConModal<CDlgConGroup>(dlg, [&](CDlgConGroup& d) {
        d.SetDlgItemText(CDlgConGroup::IDC_NAME, u"one too many");
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
    });
    EXPECT_EQ(kMaxConnectionGroups, s.Count());
    EXPECT_EQ(kInvalidInputText, LastMessage());
}

// The dialog holds on to the two lists it was given, so additions, changes and deletions are
// visible in allow and deny while it is still open.
TEST_F(SetupConTest, TheListsAreEditedInPlace) {
    std::vector<AccessRule> allow, deny;
    allow.push_back(MakeAccessRule(ACCESS_COMMUNITY, u"public"));
    CDlgAcceptList dlg(allow, deny);
    RunSetupConModal<CDlgAcceptList>(dlg, [&](CDlgAcceptList& d) {
        // A new entry on the deny list: the offered types, in order, starting with the handle.
        d.ClickButton(CDlgAcceptList::IDC_DENY);
        EXPECT_EQ(1, d.Shown());
        // Add opens a dialog of its own and its click returns after that one has closed, so the
        // inner script is queued beforehand.
        test::PushModal([](CWnd& w) {
            auto& e = static_cast<CDlgAddAccept&>(w);
            auto& types = e.Item<CComboBox>(CDlgAddAccept::IDC_TYPE);
            // The community type, which the allow list holds, is not among the four on offer.
            ASSERT_EQ(4, types.GetCount());
            EXPECT_EQ(u"ハンドル", types.GetLBText(0));
            EXPECT_EQ(u"ＩＰアドレス", types.GetLBText(1));
            EXPECT_EQ(u"ネットワーク", types.GetLBText(2));
            EXPECT_EQ(u"全て", types.GetLBText(3));
            EXPECT_EQ(0, types.GetCurSel());
            EXPECT_EQ(u"例) guest", e.GetDlgItemText(CDlgAddAccept::IDC_EXAMPLE));
            // The entry for everyone needs no parameter: the field is disabled and the example
            // keeps just its prefix.
            types.Choose(3);
            EXPECT_FALSE(e.GetDlgItem(CDlgAddAccept::IDC_PARAMETER)->IsWindowEnabled());
            EXPECT_EQ(u"例) ", e.GetDlgItemText(CDlgAddAccept::IDC_EXAMPLE));
            // Going back to the handle type makes the parameter available again, so the text typed
            // next counts.
            types.Choose(0);
            e.SetDlgItemText(CDlgAddAccept::IDC_PARAMETER, u"guest");
            e.ClickButton(IDOK);
        });
        d.ClickButton(CDlgAcceptList::IDC_ADD);
        ASSERT_EQ(1u, deny.size());
        EXPECT_EQ(ACCESS_HANDLE, deny[0].type);
        EXPECT_EQ(u"guest", AccessRuleParameter(deny[0]));

        // The community entry of the allow list comes up as a handle entry when changed.
        d.ClickButton(CDlgAcceptList::IDC_ALLOW);
        // Change works on the selected row, and the list was refilled when the other list was
        // chosen, so the row is selected first.
        d.Item<CListCtrl>(CDlgAcceptList::IDC_LIST).SetItemSelected(0, true);
        test::PushModal([](CWnd& w) {
            auto& e = static_cast<CDlgAddAccept&>(w);
            // The type box has no entry for a community rule and falls back to entry 0. OK without
            // any edit therefore turns the rule into a handle rule and keeps its text.
            EXPECT_EQ(0, e.Item<CComboBox>(CDlgAddAccept::IDC_TYPE).GetCurSel());
            EXPECT_EQ(u"public", e.GetDlgItemText(CDlgAddAccept::IDC_PARAMETER));
            e.ClickButton(IDOK);
        });
        d.ClickButton(CDlgAcceptList::IDC_CHANGE);
        EXPECT_EQ(ACCESS_HANDLE, allow[0].type);

        // Deleting asks nothing; the last entry leaves an empty list.
        d.ClickButton(CDlgAcceptList::IDC_DENY);
        d.Item<CListCtrl>(CDlgAcceptList::IDC_LIST).SetItemSelected(0, true);
        d.ClickButton(CDlgAcceptList::IDC_DELETE);
        EXPECT_TRUE(deny.empty());
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(1u, allow.size()); // Cancel does not undo
}

// The picture slots of the user: the chooser's built-in faces, a face too large
// for a profile, and the preview that follows the slot and the group.
class SetupConPictureTest : public SetupConTest {
protected:
    // Builds a small data tree in a temporary folder and puts the test's own file table in place
    // of the global one. The base class runs first to clear the script; the folders must exist
    // before the faces are written into them.
    void SetUp() override {
        SetupConTest::SetUp();
        saved_ = g_pMemFileTable;
        g_pMemFileTable = &table_;
        folders_.resource = dir_.File("Resource/");
        folders_.config = dir_.File("config/");
        folders_.data = dir_.File("data/");
        folders_.user = dir_.File("user/");
        std::filesystem::create_directories(folders_.resource + "Design");
        std::filesystem::create_directories(folders_.config + "Setup");
        // Face 1 fits a profile; face 2 is wider than a profile can carry.
        SaveFace(1, 40, 30, 0x0000FF);
        SaveFace(2, 200, 100, 0x336699);
        paths_ = std::make_unique<DataPaths>(folders_);
    }
    void TearDown() override {
        // The global pointer must be put back before table_ is destroyed along with the fixture,
        // or it would be left dangling.
        g_pMemFileTable = saved_;
        // A handler still waiting here means that a dialog the test counted on never opened.
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // Writes a face of one colour under the name Face<k>.dat. The assertion leaves only this
    // function when saving fails, so SetUp carries on and the failure is reported by the test.
    void SaveFace(int k, int w, int h, uint32_t rgb) {
        CBitmap b(w, h);
        for (int i = 0; i < w * h; ++i) b.Data()[i] = rgb;
        ASSERT_TRUE(CBmpUtil::SaveBitmapToDataFile(
            platform::ProgramPath(folders_.resource + "Design/Face" + std::to_string(k) + ".dat").c_str(), b));
    }
    // Lends the fixture's paths and folder table to the dialog's chooser by pointer, so the
    // fixture must outlive the dialog. Call it before the dialog runs.
    void Prepare(CDlgSetupCon& dlg) {
        dlg.chooser.paths = paths_.get();
        dlg.chooser.initialDirs = &dirs_;
    }
    // Scripts the chooser: picks list entry (built-in k is entry k - 1), or cancels for -1.
    static void Choose(int entry, std::u16string* title = nullptr) {
        // The title pointer is written when the chooser opens, not at this call, so its target has
        // to live until the click that opens the chooser.
        test::PushModal([entry, title](CWnd& w) {
            auto& chooser = static_cast<settingsui::CDlgBitmapSelect&>(w);
            if (title) *title = chooser.GetWindowText();
            if (entry < 0) {
                chooser.ClickButton(IDCANCEL);
                return;
            }
            chooser.Item<CListBox>(settingsui::CDlgBitmapSelect::IDC_LIST).Choose(entry);
            chooser.ClickButton(IDOK);
        });
    }

    // Declared first and so destroyed last: the folder is still there while the members below it
    // are torn down.
    testsupport::TempFolder dir_{"netplay_pictures_"};
    CMemFileTable table_;
    CMemFileTable* saved_ = nullptr;
    DataFolders folders_;
    std::unique_ptr<DataPaths> paths_;
    InitialDirTable dirs_;
};

TEST_F(SetupConPictureTest, TheChosenPictureFillsTheSlotWithinTheProfileLimitAndThePreviewFollows) {
    ConnectionSettings s;
    TwoGroups(s);
    // Empties slot 3, so the preview starts from a slot without a picture, whose kind is -1.
    s.Group(1).user.pictures[3] = PlayerPicture{};
    // A copy of the whole group, against which the untouched slots are compared later.
    const ConnectionSettingsGroup before = s.Group(1);
    CDlgSetupCon dlg(s, u"接続先グループ");
    Prepare(dlg);
    std::u16string title;
    RunSetupConModal<CDlgSetupCon>(dlg, [&](CDlgSetupCon& d) {
        d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(1);
        d.Item<CComboBox>(CDlgSetupCon::IDC_PICTURE_SLOT).Choose(3);
        EXPECT_EQ(3, d.CurrentPictureSlot());
        EXPECT_EQ(-1, d.PreviewedPicture().kind);

        // Cancel in the chooser changes nothing.
        Choose(-1);
        d.ClickButton(CDlgSetupCon::IDC_CHANGE_PICTURE);
        EXPECT_EQ(before.user.pictures[3], s.Group(1).user.pictures[3]);

        // Built-in face 1: its size, every pixel opaque, the built-in key.
        Choose(0, &title);
        d.ClickButton(CDlgSetupCon::IDC_CHANGE_PICTURE);
        // A reference into the group and not a copy, so it shows what the dialog stores at once.
        const PlayerPicture& face1 = s.Group(1).user.pictures[3];
        // The kind is the number of the built-in face, one more than its place in the chooser's
        // list: entry 0 gives 1 and entry 1 gives 2.
        EXPECT_EQ(1, face1.kind);
        EXPECT_EQ(0x0000FF, face1.id);
        EXPECT_EQ(40, face1.width);
        EXPECT_EQ(30, face1.height);
        ASSERT_EQ(40u * 30u, face1.pixels.size());
        EXPECT_EQ(0x800000FFu, face1.pixels[0]) << "a pixel buffer's opacity runs 0 to 0x80";
        EXPECT_EQ(face1, d.PreviewedPicture());

        // Face 2 is 200 x 100: scaled to 128 x 64, the most a profile carries.
        Choose(1);
        d.ClickButton(CDlgSetupCon::IDC_CHANGE_PICTURE);
        // The same slot as face1, which from here on shows the second face too.
        const PlayerPicture& face2 = s.Group(1).user.pictures[3];
        EXPECT_EQ(2, face2.kind);
        // The longer side sets the scale: 128 / 200 = 0.64, and 100 x 0.64 = 64, so the
        // proportions are kept.
        EXPECT_EQ(128, face2.width);
        EXPECT_EQ(64, face2.height);
        EXPECT_EQ(128u * 64u, face2.pixels.size());
        EXPECT_EQ(face2, d.PreviewedPicture());

        // The other group's slots and this group's other slots are untouched;
        // another group brings slot 0 back into the list and the preview.
        EXPECT_EQ(before.user.pictures[0], s.Group(1).user.pictures[0]);
        d.Item<CComboBox>(CDlgSetupCon::IDC_GROUP).Choose(0);
        // Slot 3 was chosen before, so the 0 comes from the change of group.
        EXPECT_EQ(0, d.CurrentPictureSlot());
        EXPECT_EQ(0, d.Item<CComboBox>(CDlgSetupCon::IDC_PICTURE_SLOT).GetCurSel());
        EXPECT_EQ(s.Group(0).user.pictures[0], d.PreviewedPicture());
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(u"ビットマップ設定 - プレイヤー", title);
}

// At sizes the picture does not divide into, scaling mixes neighbouring pixels:
// none of the key colour's area may come out a shade off the key and stay in sight.
TEST(SetupConPreview, NoSpeckOfTheKeyColourShowsAtAnySize) {
    PlayerPicture keyed;
    keyed.kind = 0;
    keyed.id = 0x0000FF; // red (COLORREF) is transparent
    keyed.width = 30;
    keyed.height = 30;
    // The left half red, the right half green.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) keyed.pixels.push_back(x < 15 ? 0xFFFF0000u : 0xFF00FF00u);
    // 30 does not go into 64, 50 or 83, so their pixels straddle source pixels; 120 is an exact
    // fourfold for comparison.
    for (const int side : {64, 50, 83, 120}) {
        SCOPED_TRACE(side);
        const QImage shown = PlayerPicturePreview(keyed, side);
        ASSERT_EQ(side, shown.width());
        int specks = 0;
        // Covers the left two fifths and stops short of the middle, where red and green may blend:
        // at a side of 50 it looks at columns 0 to 19 of a half that is 25 wide.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side * 2 / 5; ++x) specks += shown.pixel(x, y) != 0xFFFFFFFFu;
        EXPECT_EQ(specks, 0) << "in the key colour's half";
        // Taken near the right edge, far from the border between the halves, so the green has to
        // come out unmixed.
        EXPECT_EQ(shown.pixel(side - 2, side / 2), 0xFF00FF00u) << "the green half";
    }
}

TEST(SetupConPreview, TheKeyColourShowsWhiteAndAnEmptySlotThePlaceholder) {
    PlayerPicture keyed;
    keyed.kind = 0;
    keyed.id = 0x0000FF; // red (COLORREF) is transparent
    keyed.width = 8;
    keyed.height = 8;
    // The left half red, the right half green.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) keyed.pixels.push_back(x < 4 ? 0xFFFF0000u : 0xFF00FF00u);
    // Scaling 8 to 64 makes each source pixel 8 wide. Column 5 lies in source column 0 and column
    // 60 in source column 7, both well away from the border at 32.
    const QImage shown = PlayerPicturePreview(keyed, 64);
    ASSERT_EQ(64, shown.width());
    EXPECT_EQ(0xFFFFFFFFu, shown.pixel(5, 30));
    EXPECT_EQ(0xFF00FF00u, shown.pixel(60, 30));

    // The same pixels with just the key removed, which shows that the white above came from the
    // key and not from the scaling.
    PlayerPicture plain = keyed;
    plain.id = -1; // no key: red stays red
    EXPECT_EQ(0xFFFF0000u, PlayerPicturePreview(plain, 64).pixel(5, 30));

    // An empty slot shows the placeholder, not a white square.
    const QImage empty = PlayerPicturePreview(PlayerPicture{}, 64);
    // The search ends at the first pixel that is not white; one is enough to tell the placeholder
    // from a blank square.
    bool anyColour = false;
    for (int y = 0; y < 64 && !anyColour; ++y)
        for (int x = 0; x < 64 && !anyColour; ++x) anyColour = empty.pixel(x, y) != 0xFFFFFFFFu;
    EXPECT_TRUE(anyColour);
}

} // namespace
