// The book's registration dialogs: the score a position is added with, and the
// conditions of learning, each checked and handed back on OK.
#include <gtest/gtest.h>

#include <functional>

#include "game/book/ui/DlgBookAdd.h"
#include "game/book/ui/DlgBookLearn.h"
#include "platform/base/CodePage.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/PlayControlRecord.h"

using namespace ui;

namespace {

// Dialogs here run through a queue of scripted handlers: a test pushes one for each modal it
// expects, then calls DoModal. TearDown demands that none was missing and none is left over, so a
// dialog too many or too few fails the test.
class BookRegistrationDialogTest : public testing::Test {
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
        // The cast is unchecked, so D must be the class of the next dialog to open. body is copied
        // into the handler, but what it captures by reference has to live until DoModal returns.
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
};

TEST_F(BookRegistrationDialogTest, BookScoreAcceptsTheDiscRangeOnly) {
    struct Row {
        const char16_t* text;
        bool accepted;
        double score;
    };
    // The number the text begins with counts, whatever follows it.
    const Row rows[] = {{u"-64", true, -64}, {u"64", true, 64}, {u"1.5", true, 1.5}, {u"1.5x", true, 1.5},
                        {u"2 3", true, 2},   {u" 7", true, 7},  {u"65", false, 0},   {u"65x", false, 0},
                        {u"abc", false, 0},  {u"x1", false, 0}, {u"", false, 0},     {u"nan", false, 0},
                        {u"-inf", false, 0}};
    for (const Row& r : rows) {
        test::ShownMessages().clear();
        CDlgBookAdd dialog;
        Script<CDlgBookAdd>([&](CDlgBookAdd& d) {
            d.SetDlgItemText(CDlgBookAdd::IDC_SCORE, r.text);
            d.ClickButton(IDOK);
            // A refused score leaves the dialog open, so Cancel is needed to bring DoModal back.
            if (!d.HasEnded()) d.ClickButton(IDCANCEL);
        });
        // Answers the message box that a refusal opens during the OK click; it stands behind the
        // dialog's own script in the queue.
        if (!r.accepted) test::PushModalResult(IDOK);
        const intptr_t result = dialog.DoModal();
        EXPECT_EQ(result == IDOK, r.accepted) << platform::Utf16ToUtf8(r.text);
        if (r.accepted) {
            EXPECT_EQ(dialog.score, r.score);
        } else {
            ASSERT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(test::ShownMessages()[0].text, u"正しいスコアを入力して下さい");
        }
    }
}

TEST_F(BookRegistrationDialogTest, BookLearningConditionsGoIntoThePlayControlRecord) {
    PlayControlRecord record;
    ResetPlayControl(record);
    {
        CDlgBookLearn dialog(record);
        // The first run checks the fields filled from the reset record, then types three different
        // numbers, so a field tied to the wrong member would show up in the record.
        Script<CDlgBookLearn>([](CDlgBookLearn& d) {
            EXPECT_EQ(d.GetDlgItemText(CDlgBookLearn::IDC_DEPTH), u"24");
            EXPECT_EQ(d.GetDlgItemText(CDlgBookLearn::IDC_WLD), u"28");
            EXPECT_EQ(d.GetDlgItemText(CDlgBookLearn::IDC_EXACT), u"26");
            EXPECT_EQ(d.IsDlgButtonChecked(CDlgBookLearn::IDC_TO_DATABASE), 0);
            d.SetDlgItemText(CDlgBookLearn::IDC_DEPTH, u"30");
            d.SetDlgItemText(CDlgBookLearn::IDC_WLD, u"20");
            d.SetDlgItemText(CDlgBookLearn::IDC_EXACT, u"18");
            d.CheckDlgButton(CDlgBookLearn::IDC_TO_DATABASE, 1);
            d.ClickButton(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(record.learnDepth, 30);
    EXPECT_EQ(record.learnWldEmpties, 20);
    EXPECT_EQ(record.learnExactEmpties, 18);
    EXPECT_EQ(record.learnToDatabase, 1);

    // A database that takes no lines: the box is cleared and disabled.
    CDlgBookLearn dialog(record);
    // Set before DoModal. The record still says 1 from the first run, so the cleared box shows
    // that the setting is overruled, and OK writes the 0 back.
    dialog.databaseAllowed = 0;
    Script<CDlgBookLearn>([](CDlgBookLearn& d) {
        EXPECT_EQ(d.GetDlgItemText(CDlgBookLearn::IDC_DEPTH), u"30");
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgBookLearn::IDC_TO_DATABASE), 0);
        EXPECT_FALSE(d.GetDlgItem(CDlgBookLearn::IDC_TO_DATABASE)->IsWindowEnabled());
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(record.learnToDatabase, 0);
}

} // namespace
