// The small dialogs of the book editor, run modally with scripted typing: the
// ranges each takes, what each refuses with which message, and what it hands back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/book/ui/BookDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ModalScript.h"

using namespace ui;
using namespace bookui;

namespace {

// The dialog's own refusal of reversed ranges, compared as a whole text to tell it from the
// messages about a single field's range.
const std::u16string kBadInput = u"入力値に問題があります。再入力して下さい。";

// Queues a script for the next modal dialog and then opens it, so the script must be pushed before
// DoModal. The script fills the fields and clicks OK. The result tells whether that click closed
// the dialog: false means the input was refused. The cast relies on dlg being the next modal
// window to open.
template <class D>
bool RunOk(D& dlg, const std::function<void(D&)>& fill) {
    bool ended = false;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<D&>(w);
        fill(d);
        d.ClickButton(IDOK);
        // Read inside the script, straight after the click, while a refused dialog still counts as
        // open.
        ended = d.HasEnded();
    });
    dlg.DoModal();
    return ended;
}

// Gives an empty text when nothing was shown, because back() on an empty list is undefined.
std::u16string LastMessage() { return test::ShownMessages().empty() ? u"" : test::ShownMessages().back().text; }

TEST(BookDialogs, EvaluatedLeafDeletionTakesOnlyOrderedRanges) {
    struct Case {
        const char* name;
        const char16_t *depthFrom, *depthTo, *valueFrom, *valueTo;
        bool accepted;
        bool ownMessage; // refused with the dialog's own message (not a range message)
    };
    // The two single-depth refusals are in order, so only a field's own range can reject them.
    // From 0 is accepted in other rows, so 0 to 0 fails on the upper field; to 60 is accepted too,
    // so 60 to 60 fails on the lower one.
    const Case cases[] = {
        {"equal ends", u"10", u"10", u"2.0", u"2.0", true, false},
        {"whole range", u"0", u"60", u"-64", u"64", true, false},
        {"depths reversed", u"20", u"10", u"-3", u"3", false, true},
        {"values reversed", u"0", u"60", u"3", u"-3", false, true},
        {"depth to 0", u"0", u"0", u"0", u"0", false, false},
        {"depth from 60", u"60", u"60", u"0", u"0", false, false},
        {"value beyond 64", u"0", u"60", u"-64", u"64.5", false, false},
    };
    for (const Case& c : cases) {
        // The message list is shared by all dialogs, so it is emptied to make the count below
        // belong to this case alone.
        test::ShownMessages().clear();
        CDlgBookEvalDel dlg;
        const bool ended = RunOk<CDlgBookEvalDel>(dlg, [&](CDlgBookEvalDel& d) {
            d.SetDlgItemText(CDlgBookEvalDel::IDC_DEPTH_FROM, c.depthFrom);
            d.SetDlgItemText(CDlgBookEvalDel::IDC_DEPTH_TO, c.depthTo);
            d.SetDlgItemText(CDlgBookEvalDel::IDC_VALUE_FROM, c.valueFrom);
            d.SetDlgItemText(CDlgBookEvalDel::IDC_VALUE_TO, c.valueTo);
        });
        EXPECT_EQ(ended, c.accepted) << c.name;
        // A refusal shows exactly one message, even where several fields could be checked.
        EXPECT_EQ(test::ShownMessages().size(), c.accepted ? 0u : 1u) << c.name;
        if (c.ownMessage) {
            EXPECT_EQ(LastMessage(), kBadInput) << c.name;
        } else if (!c.accepted) {
            EXPECT_NE(LastMessage(), kBadInput) << c.name << ": the range message";
        }
    }
    CDlgBookEvalDel dlg;
    ASSERT_TRUE(RunOk<CDlgBookEvalDel>(dlg, [](CDlgBookEvalDel& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgBookEvalDel::IDC_DEPTH_FROM), 0) << "the defaults";
        EXPECT_EQ(d.GetDlgItemInt(CDlgBookEvalDel::IDC_DEPTH_TO), 60);
        // The upper depth is left untouched, so the 60 handed back below shows that an unedited
        // default survives OK.
        d.SetDlgItemText(CDlgBookEvalDel::IDC_DEPTH_FROM, u"12");
        d.SetDlgItemText(CDlgBookEvalDel::IDC_VALUE_FROM, u"-2.5");
        d.SetDlgItemText(CDlgBookEvalDel::IDC_VALUE_TO, u"7");
    }));
    EXPECT_EQ(dlg.depthFrom, 12);
    EXPECT_EQ(dlg.depthTo, 60);
    EXPECT_DOUBLE_EQ(dlg.valueFrom, -2.5);
    EXPECT_DOUBLE_EQ(dlg.valueTo, 7.0);
}

TEST(BookDialogs, LeafJobConditionsAndTheDatabaseBox) {
    // Exact empties take 64 although the spin stops at 60; the ranges are not compared.
    test::ShownMessages().clear();
    CDlgBookComplete open;
    open.caption = u"評価リーフの生成";
    ASSERT_TRUE(RunOk<CDlgBookComplete>(open, [](CDlgBookComplete& d) {
        EXPECT_EQ(d.GetWindowText(), u"評価リーフの生成");
        EXPECT_TRUE(d.GetDlgItem(CDlgBookComplete::IDC_TO_DATABASE)->IsWindowEnabled());
        d.SetDlgItemText(CDlgBookComplete::IDC_EXACT, u"64");
        d.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_FROM, u"30");
        // 30 to 5 is reversed on purpose: this dialog accepts it and hands both numbers back as
        // typed, unlike the deletion dialog.
        d.SetDlgItemText(CDlgBookComplete::IDC_DEPTH_TO, u"5");
        d.CheckDlgButton(CDlgBookComplete::IDC_TO_DATABASE, 1);
    }));
    EXPECT_TRUE(test::ShownMessages().empty());
    EXPECT_EQ(open.exactEmpties, 64);
    EXPECT_EQ(open.depthFrom, 30);
    EXPECT_EQ(open.depthTo, 5);
    EXPECT_EQ(open.addToDatabase, 1);

    // Without database output the box is cleared, disabled and comes back 0.
    CDlgBookComplete closed;
    // Set to 1 beforehand, so that the 0 at the end can only come from the dialog and not from a
    // default.
    closed.addToDatabase = 1;
    closed.databaseAllowed = 0;
    ASSERT_TRUE(RunOk<CDlgBookComplete>(closed, [](CDlgBookComplete& d) {
        EXPECT_FALSE(d.GetDlgItem(CDlgBookComplete::IDC_TO_DATABASE)->IsWindowEnabled());
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgBookComplete::IDC_TO_DATABASE), 0);
    }));
    EXPECT_EQ(closed.addToDatabase, 0);

    // The range messages: exact empties 65, lookahead 0.
    for (const char16_t* bad : {u"65", u"0"}) {
        test::ShownMessages().clear();
        CDlgBookComplete dlg;
        const bool ended = RunOk<CDlgBookComplete>(dlg, [&](CDlgBookComplete& d) {
            // The first character picks the field: "65" goes to the exact empties and "0" to the
            // lookahead. The other fields keep their defaults, so one message is expected.
            d.SetDlgItemText(bad[0] == u'6' ? CDlgBookComplete::IDC_EXACT : CDlgBookComplete::IDC_LOOKAHEAD, bad);
        });
        EXPECT_FALSE(ended);
        EXPECT_EQ(test::ShownMessages().size(), 1u);
    }
}

TEST(BookDialogs, DepthOfAnOperationAndOfABestLineListing) {
    struct Case {
        const char16_t* text;
        bool accepted;
    };
    // Both dialogs take depths from 1 to 60; the rows test each end and the first number beyond
    // it.
    const Case cases[] = {{u"1", true}, {u"60", true}, {u"0", false}, {u"61", false}};
    for (const Case& c : cases) {
        test::ShownMessages().clear();
        CDlgBookConfirm confirm;
        confirm.caption = u"サブツリーの削除";
        // Differs from the 10 that the best-line dialog starts with; the script checks that the
        // owner's number reaches the field before it is overwritten.
        confirm.depth = 5;
        const bool confirmed = RunOk<CDlgBookConfirm>(confirm, [&](CDlgBookConfirm& d) {
            EXPECT_EQ(d.GetWindowText(), u"サブツリーの削除");
            EXPECT_EQ(d.GetDlgItemInt(CDlgBookConfirm::IDC_DEPTH), 5) << "the owner's depth";
            d.SetDlgItemText(CDlgBookConfirm::IDC_DEPTH, c.text);
        });
        EXPECT_EQ(confirmed, c.accepted);

        CDlgBookBestPath best;
        const bool listed = RunOk<CDlgBookBestPath>(best, [&](CDlgBookBestPath& d) {
            EXPECT_EQ(d.GetDlgItemInt(CDlgBookBestPath::IDC_DEPTH), 10);
            EXPECT_EQ(d.IsDlgButtonChecked(CDlgBookBestPath::IDC_FROM_START), 0);
            d.SetDlgItemText(CDlgBookBestPath::IDC_DEPTH, c.text);
            // Ticked although it starts clear, so the 1 read back must have come through the box.
            d.CheckDlgButton(CDlgBookBestPath::IDC_FROM_START, 1);
        });
        EXPECT_EQ(listed, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(best.fromStart, 1);
            // Only "1" and "60" get this far, so the first character is enough to choose the
            // expected number; the refused "61" would be mistaken for 60 here.
            EXPECT_EQ(std::to_string(best.depth), std::string(c.text[0] == u'1' ? "1" : "60"));
        }
    }
}

} // namespace
