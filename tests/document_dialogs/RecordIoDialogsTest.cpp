// The small dialogs of the board and record input and output commands: their
// templates fit, and each hands back what was chosen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>

#include "game/document/ui/RecordIoDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/ModalScript.h"

// Each handler must be queued before its DoModal call, which returns only once the dialog has
// ended, and in the order the modals open. The first two dialogs keep their result in their own
// choice member, while the size and GIF dialogs write into the option structs given to their
// constructors, so those structs must outlive them.
TEST(RecordIoDialogs, TextsFitAndChoicesComeBack) {
    BoardPictureOptions picture;
    GifOptions gif;
    CDlgFileMode mode(u"t", u"クリップボードへの出力形式を指定して下さい", u"指定(&S)",
                      {u"通常形式", u"1ライン形式", u"改行付き形式"});
    CDlgInputRadio radio(u"盤面入力の終了", u"入力した盤面の手番を指定して下さい", u"盤面の手番(&T)", u"先手", u"後手");
    CDlgBmpSize bmp(u"b", picture);
    CDlgGifOption gifDlg(u"g", gif);
    // The casts give the braced list a single element type, which the loop needs because the four
    // dialogs are of different classes.
    for (const ui::CDialog* d : {static_cast<const ui::CDialog*>(&mode), static_cast<const ui::CDialog*>(&radio),
                                 static_cast<const ui::CDialog*>(&bmp), static_cast<const ui::CDialog*>(&gifDlg)}) {
        // ADD_FAILURE does not stop the test, so one run reports every misfitting control of all
        // four templates.
        for (const ui::LayoutProblem& p : ui::CheckLayout(*d->Template()))
            ADD_FAILURE() << "template " << p.templateId << " control " << p.controlId;
    }

    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgFileMode&>(w);
        EXPECT_EQ(d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).GetCount(), 3);
        d.Item<ui::CComboBox>(CDlgFileMode::IDC_CHOICES).Choose(2);
        d.ClickButton(ui::IDOK);
    });
    // ASSERT leaves the test here if the dialog was not confirmed, so the later checks never read
    // an unconfirmed choice.
    ASSERT_EQ(mode.DoModal(), ui::IDOK);
    EXPECT_EQ(mode.choice, 2);

    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgInputRadio&>(w);
        d.Item<ui::CButton>(CDlgInputRadio::IDC_SECOND).Click();
        d.ClickButton(ui::IDOK);
    });
    ASSERT_EQ(radio.DoModal(), ui::IDOK);
    EXPECT_EQ(radio.choice, 1);

    // The size is the board's, with a spin beside its edit.
    bool sizeLabel = false;
    for (const ui::ControlDef& c : bmp.Template()->controls) sizeLabel = sizeLabel || c.text == u"盤面サイズ(&D)";
    EXPECT_TRUE(sizeLabel);

    // A size outside 1 to 2048 is refused and the options stay; a good one is taken.
    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgBmpSize&>(w);
        // Nothing has changed picture yet, so 300 is what default options show.
        EXPECT_EQ(d.GetDlgItemInt(CDlgBmpSize::IDC_SIZE), 300);
        int low = 0, high = 0;
        d.Item<ui::CSpinButtonCtrl>(CDlgBmpSize::IDC_SIZE_SPIN).GetRange32(low, high);
        EXPECT_EQ(low, 1);
        EXPECT_EQ(high, 2048);
        // 2049 is one past the upper limit, the nearest value that must be refused.
        d.SetDlgItemText(CDlgBmpSize::IDC_SIZE, u"2049");
        d.ClickButton(ui::IDOK);
        // The refused OK leaves the dialog open, so this same handler can go on to enter 512 and
        // press OK again.
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemText(CDlgBmpSize::IDC_SIZE, u"512");
        d.CheckDlgButton(CDlgBmpSize::IDC_NO_MARKS, 1);
        d.ClickButton(ui::IDOK);
    });
    // The message opens inside the handler's first OK press, so its answer is queued after that
    // handler and before DoModal.
    ui::test::PushModalResult(ui::IDOK); // the range message
    ASSERT_EQ(bmp.DoModal(), ui::IDOK);
    EXPECT_EQ(picture.size, 512);
    EXPECT_TRUE(picture.noMoveMarks);
    EXPECT_FALSE(picture.noPlayers);

    ui::test::PushModal([](ui::CWnd& w) {
        auto& d = static_cast<CDlgGifOption&>(w);
        // The background colour is only shown: 変更 chooses it, the patch is
        // neither a button nor a tab stop.
        QWidget* patch = d.GetDlgItem(CDlgGifOption::IDC_BACKGROUND)->Widget();
        EXPECT_EQ(qobject_cast<QAbstractButton*>(patch), nullptr);
        EXPECT_EQ(patch->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(patch->autoFillBackground());
        EXPECT_EQ(d.GetDlgItemInt(CDlgGifOption::IDC_BITS), 8);
        d.SetDlgItemText(CDlgGifOption::IDC_BITS, u"4");
        d.Item<ui::CComboBox>(CDlgGifOption::IDC_PALETTE).Choose(3);
        d.CheckDlgButton(CDlgGifOption::IDC_TRANSPARENT, 1);
        d.CheckDlgButton(CDlgGifOption::IDC_INTERLACE, 1);
        d.ClickButton(ui::IDOK);
    });
    ASSERT_EQ(gifDlg.DoModal(), ui::IDOK);
    EXPECT_EQ(gif.bitsPerPixel, 4);
    EXPECT_EQ(gif.paletteMode, 3);
    EXPECT_TRUE(gif.transparentBackground);
    EXPECT_TRUE(gif.interlace);
    // The handler never asked for another background, so the flag stays false and the colour stays
    // white.
    EXPECT_FALSE(gif.changeBackground);
    EXPECT_EQ(gif.background, 0xFFFFFFu);
    // Zero proves that every queued answer was used, the one for the range message included.
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
}
