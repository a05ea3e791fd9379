/*
 * Drives the dialog that edits one player, and the window that draws a player's picture. Most
 * dialog tests put a handler and the answers to expected message boxes in the modal script, open
 * the dialog on a working copy and then look at that copy. Hooks on the dialog stand in for the
 * password and picture choosers. The picture window is tested without a dialog, by rendering into
 * an image and reading single pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QImage>
#include <QTreeWidget>

#include "DocumentDialogsTestSupport.h"
#include "game/document/DataPaths.h"
#include "game/document/ui/DlgPlayer.h"
#include "game/document/ui/DlgPlayerMake.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EngineSettings.h"
#include "tests/support/UiInput.h"

using namespace ui;
using D = CDlgPlayerMake;

namespace {

// Holds a roster of two players and a working copy of the second. The dialog writes into the copy,
// so the tests can read the result after it has closed.
class DlgPlayerMakeTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        // The list of shown messages outlives a test; without this, the checks on its size and
        // first entry would see older ones.
        test::ShownMessages().clear();
        for (const char16_t* name : {u"甲", u"乙"}) {
            auto p = std::make_unique<CPlayerComp>();
            p->SetDefaults();
            p->handle = name;
            players.push_back(std::move(p));
        }
        copy = *players[1];
    }
    void TearDown() override {
        // Together these make the number of answers exact: a box too many counts as unscripted, a
        // box too few leaves a handler pending.
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // answers: the message boxes the dialog shows, in order.
    intptr_t Run(const std::function<void(D&)>& body, std::vector<int> answers = {}) {
        // Script entries are used up in the order in which windows open, so the dialog's own
        // handler goes in before the answers for the boxes it raises.
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
        for (int a : answers) test::PushModalResult(a);
        // The 1 is the player's place in the roster, which lets the dialog tell its own name from
        // a duplicate.
        D dlg(copy, players, 1);
        return dlg.DoModal();
    }
    // Plays the end of typing in a list row by sending the notification straight to the list, so
    // no editor has to be operated. The new text travels in the notification.
    static void EndLabel(D& d, int row, const char16_t* text) {
        NmHdr nm;
        nm.code = LVN_ENDLABELEDIT;
        nm.item = row;
        nm.text = text;
        d.Item<CListCtrl>(D::IDC_PHRASES).Notify(nm);
    }
    PlayerRoster players;
    CPlayerComp copy;
};

TEST_F(DlgPlayerMakeTest, LevelsAreStoredWhenSwitching) {
    EXPECT_EQ(Run([](D& d) {
                  // 8 is the default depth of level 0, and 16 below that of level 2.
                  EXPECT_EQ(d.GetDlgItemText(D::IDC_DEPTH), u"8");
                  d.SetDlgItemText(D::IDC_DEPTH, u"11");
                  // Choosing another level first stores the fields of the one shown and then loads
                  // the new one, which is why 11 ends up in level 0 although OK is pressed on
                  // level 2.
                  d.Item<CComboBox>(D::IDC_LEVEL).Choose(2);
                  EXPECT_EQ(d.GetDlgItemText(D::IDC_DEPTH), u"16");
                  d.SetDlgItemText(D::IDC_MISTAKES, u"7");
                  d.CheckDlgButton(D::IDC_USE_BOOK, 0);
                  d.SetDlgItemText(D::IDC_AUTHOR, u"作者");
                  d.ClickButton(IDOK);
              }),
              IDOK);
    EXPECT_EQ(copy.levelSettings[0][ES_MIDGAME_DEPTH], 11);
    EXPECT_EQ(copy.levelSettings[2][ES_RANDOM_PERCENT], 7);
    EXPECT_EQ(copy.levelSettings[2][ES_USE_BOOK], 0);
    // Level 1 was never shown, so it keeps the default.
    EXPECT_EQ(copy.levelSettings[1][ES_USE_BOOK], 1);
    EXPECT_EQ(copy.author, u"作者");
}

// The level settings' table: [10] is the opening target, [11] the endgame
// target; the engine and the property rows read them so.
TEST_F(DlgPlayerMakeTest, TargetsAreShownAndStoredInTheirOwnLevelSettings) {
    // Two different values, one of them negative, so that swapped fields would show.
    copy.levelSettings[0][10] = -4;
    copy.levelSettings[0][11] = 12;
    EXPECT_EQ(Run([](D& d) {
                  EXPECT_EQ(d.GetDlgItemText(D::IDC_OPENING_TARGET), u"-4");
                  EXPECT_EQ(d.GetDlgItemText(D::IDC_END_TARGET), u"12");
                  d.SetDlgItemText(D::IDC_OPENING_TARGET, u"10");
                  d.ClickButton(IDOK);
              }),
              IDOK);
    EXPECT_EQ(copy.levelSettings[0][10], 10);
    // The field that was not touched must come back unchanged through the dialog's text.
    EXPECT_EQ(copy.levelSettings[0][11], 12);
}

TEST_F(DlgPlayerMakeTest, NamesMustBeGivenAndUnique) {
    EXPECT_EQ(Run(
                  [](D& d) {
                      // Each refused OK shows one box and leaves the dialog open, so the same run
                      // can try the next name. The two answers at the end belong to the empty and
                      // the duplicate name.
                      d.SetDlgItemText(D::IDC_NAME, u"");
                      d.ClickButton(IDOK);
                      EXPECT_FALSE(d.HasEnded());
                      d.SetDlgItemText(D::IDC_NAME, u"甲");
                      d.ClickButton(IDOK);
                      EXPECT_FALSE(d.HasEnded());
                      d.SetDlgItemText(D::IDC_NAME, u"乙"); // its own name
                      d.ClickButton(IDOK);
                  },
                  {IDOK, IDOK}),
              IDOK);
    ASSERT_EQ(test::ShownMessages().size(), 2u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"名称を入力して下さい");
    EXPECT_EQ(test::ShownMessages()[1].text, u"同一名の既存登録があります。別の名前にして下さい。");
}

TEST_F(DlgPlayerMakeTest, OutOfRangeLevelValueKeepsTheLevel) {
    Run(
        [](D& d) {
            d.SetDlgItemText(D::IDC_DEPTH, u"61");
            // The switch tries to store 61 for level 0, is refused with a message, and the
            // selection has to go back to 0; otherwise the fields of level 0 would stand under the
            // name of level 1.
            d.Item<CComboBox>(D::IDC_LEVEL).Choose(1);
            EXPECT_EQ(d.Item<CComboBox>(D::IDC_LEVEL).GetCurSel(), 0);
            d.ClickButton(IDCANCEL);
        },
        {IDOK});
}

TEST_F(DlgPlayerMakeTest, PhrasesAreCutAddedAndDeleted) {
    Run(
        [](D& d) {
            auto& list = d.Item<CListCtrl>(D::IDC_PHRASES);
            d.ClickButton(D::IDC_ADD);
            // A new phrase is the last row, hence the count less one. The text has 40 characters,
            // of which 31 are kept.
            EndLabel(d, list.GetItemCount() - 1, u"0123456789012345678901234567890123456789");
            d.ClickButton(D::IDC_ADD);
            EndLabel(d, list.GetItemCount() - 1, u"二つ目");
            ASSERT_EQ(list.GetItemCount(), 3); // the empty default phrase, then the two
            EXPECT_EQ(list.GetItemText(1, 0).size(), 31u);
            // This click raises the message that the single scripted answer is for.
            d.ClickButton(D::IDC_DELETE); // nothing selected
            // Rows 0 and 2 go and the cut phrase between them stays. The gap matters: once row 0
            // is removed, the other selected row has moved from 2 to 1.
            list.SetItemSelected(0, true);
            list.SetItemSelected(2, true);
            d.ClickButton(D::IDC_DELETE);
            EXPECT_EQ(list.GetItemCount(), 1);
            d.ClickButton(IDOK);
        },
        {IDOK});
    EXPECT_EQ(test::ShownMessages().front().text, u"先にリストから対象を選択して下さい");
    // The first index is the level, the second the category; both are 0 when the dialog opens.
    EXPECT_EQ(copy.phrases[0][0], std::vector<std::u16string>{u"0123456789012345678901234567890"});
}

// The comment list is one column as wide as the list, with a grid line under
// every comment.
TEST_F(DlgPlayerMakeTest, CommentListIsOneFullWidthColumnWithGridLines) {
    Run([](D& d) {
        auto& list = d.Item<CListCtrl>(D::IDC_PHRASES);
        QTreeWidget* tree = list.Tree();
        tree->resize(300, 200);
        ASSERT_GE(list.GetItemCount(), 1);
        // The new size reaches the column and the painting through events, so they have to run
        // before anything is measured.
        QApplication::processEvents();
        EXPECT_EQ(list.GetColumnCount(), 1);
        // The viewport is the area inside the frame, which the column has to fill exactly.
        EXPECT_EQ(tree->header()->sectionSize(0), tree->viewport()->width());
        const QImage picture = tree->viewport()->grab().toImage();
        const QRect first = tree->visualItemRect(tree->topLevelItem(0));
        const QColor line = tree->palette().color(QPalette::Mid);
        // The line lies on the lowest pixel row of the item. The check at the centre below rules
        // out a row filled with that colour.
        EXPECT_EQ(picture.pixelColor(first.center().x(), first.bottom()).rgb(), line.rgb()) << "a line under the row";
        EXPECT_NE(picture.pixelColor(first.center().x(), first.center().y()).rgb(), line.rgb());
        // A selected comment keeps the selection's colours, so its text stays readable.
        list.SetItemSelected(0, true);
        QApplication::processEvents();
        const QImage selected = tree->viewport()->grab().toImage();
        // Taken near the right edge, away from the text, to hit the background.
        const QRgb back = selected.pixelColor(first.right() - 4, first.center().y()).rgb();
        const QPalette palette = tree->palette();
        // Which of the two colours is used depends on whether the window is active, so either is
        // accepted.
        EXPECT_TRUE(back == palette.color(QPalette::Active, QPalette::Highlight).rgb() ||
                    back == palette.color(QPalette::Inactive, QPalette::Highlight).rgb())
            << "the selection's background";
        d.ClickButton(IDCANCEL);
    });
}

TEST_F(DlgPlayerMakeTest, InsertAndDeleteKeysOnTheListAddAndDeletePhrases) {
    Run(
        [](D& d) {
            auto& list = d.Item<CListCtrl>(D::IDC_PHRASES);
            QTreeWidget* tree = list.Tree();
            // Key presses need an active window and the focus on the list.
            uitest::Activate(tree);
            tree->setFocus();
            uitest::Key(tree, Qt::Key_Insert);
            ASSERT_EQ(list.GetItemCount(), 2) << "a row for a new phrase";
            EndLabel(d, 1, u"hello");
            tree->setFocus();

            // Raises the message box that the one scripted answer closes; the rows stay.
            uitest::Key(tree, Qt::Key_Delete); // nothing selected
            EXPECT_EQ(list.GetItemCount(), 2);
            uitest::Activate(tree); // back from the message box
            // With a row selected, a Delete key that wrongly reached the list from the name field
            // would remove it and change the count.
            list.SetItemSelected(0, true);
            // Keys typed elsewhere in the dialog are not the list's.
            QWidget* name = d.GetDlgItem(D::IDC_NAME)->Widget();
            name->setFocus();
            // The edit shows again the selection it kept when it lost the focus: the
            // caret goes to the end first, so the name stays as it is.
            uitest::Key(name, Qt::Key_End);
            uitest::Key(name, Qt::Key_Delete);
            uitest::Key(name, Qt::Key_Insert);
            EXPECT_EQ(list.GetItemCount(), 2);
            tree->setFocus();
            uitest::Key(tree, Qt::Key_Delete);
            ASSERT_EQ(list.GetItemCount(), 1);
            // The empty default phrase in row 0 was the selected one, so the new phrase moves up.
            EXPECT_EQ(list.GetItemText(0, 0), u"hello");
            d.ClickButton(IDOK);
        },
        {IDOK});
    // One message in all: the second Delete on the list found a selection and asked nothing.
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages().front().text, u"先にリストから対象を選択して下さい");
    EXPECT_EQ(copy.phrases[0][0], std::vector<std::u16string>{u"hello"});
}

TEST_F(DlgPlayerMakeTest, CopyDoesNotDuplicateAndApplyReplaces) {
    Run(
        [](D& d) {
            d.Item<CComboBox>(D::IDC_CATEGORY).Choose(3);
            auto& list = d.Item<CListCtrl>(D::IDC_PHRASES);
            d.ClickButton(D::IDC_ADD);
            EndLabel(d, list.GetItemCount() - 1, u"うまい");
            // The first copy adds the phrase to the other levels, which already have the empty
            // default one. The second finds both there and must add nothing, and apply then puts
            // the same list in place of theirs. Each of the three clicks asks first, hence three
            // answers.
            d.ClickButton(D::IDC_COPY);
            d.ClickButton(D::IDC_COPY);
            d.ClickButton(D::IDC_APPLY);
            d.ClickButton(IDOK);
        },
        {IDOK, IDOK, IDOK});
    for (int l = 1; l < kPlayerLevels; ++l)
        EXPECT_EQ(copy.phrases[l][3], (std::vector<std::u16string>{u"", u"うまい"})) << l;
    EXPECT_EQ(copy.phrases[1][4], std::vector<std::u16string>{u""}) << "other categories untouched";
}

TEST_F(DlgPlayerMakeTest, CopyCancelledChangesNoOtherLevel) {
    Run(
        [](D& d) {
            auto& list = d.Item<CListCtrl>(D::IDC_PHRASES);
            d.ClickButton(D::IDC_ADD);
            EndLabel(d, list.GetItemCount() - 1, u"x");
            d.ClickButton(D::IDC_COPY);
            // OK is pressed so that the dialog's result is stored; the other level stays as it was
            // because the question was answered with cancel.
            d.ClickButton(IDOK);
        },
        {IDCANCEL});
    // Level 1 still has its single empty default phrase.
    EXPECT_EQ(copy.phrases[1][0], std::vector<std::u16string>{u""});
}

TEST_F(DlgPlayerMakeTest, ExportLockedWritesAProtectedPlayer) {
    TempDir dir;
    const std::string path = dir.File("out.zkp");
    // This handler is for the player dialog and the next one for the file dialog, which opens
    // while the export click is still running. Swapped, each cast would be applied to the wrong
    // window.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<D&>(w);
        EXPECT_TRUE(d.GetDlgItem(D::IDC_EXPORT)->IsWindowEnabled());
        d.CheckDlgButton(D::IDC_EXPORT_LOCKED, 1);
        d.ClickButton(D::IDC_EXPORT);
        d.ClickButton(IDCANCEL);
    });
    test::PushModal([path](CWnd& w) {
        auto& f = static_cast<CMyFileDialog&>(w);
        EXPECT_EQ(f.title, u"プレイヤー出力 (編集禁止)");
        // Sets the chosen file directly and ends the dialog as if it had been picked.
        f.SetChosen({platform::ProgramPath(path)});
        f.EndDialog(IDOK);
    });
    D dlg(copy, players, 1);
    // Takes the place of the password question; returning true means that a password was given.
    dlg.askNewPassword = [](std::u16string& pw) {
        pw = u"secret";
        return true;
    };
    dlg.DoModal();
    CPlayerComp back;
    back.filePath = platform::ProgramPath(path);
    // Reading without a password must report the protection before the right one opens the file.
    EXPECT_EQ(back.ReadFile(nullptr), PLAYERFILE_PROTECTED);
    ASSERT_EQ(back.ReadFile(u"secret"), PLAYERFILE_OK);
    // The flag is cleared in the exported file alone.
    EXPECT_EQ(back.editable, 0);
    EXPECT_EQ(back.handle, u"乙");
    EXPECT_EQ(copy.editable, 1) << "the edited player keeps its own flag";
}

TEST_F(DlgPlayerMakeTest, ExportCancelledAtThePasswordWritesNothing) {
    // No file dialog is scripted here. If one opened after the refused password, TearDown would
    // count it as unscripted.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<D&>(w);
        d.ClickButton(D::IDC_EXPORT);
        d.ClickButton(IDCANCEL);
    });
    D dlg(copy, players, 1);
    int asked = 0;
    // The comma counts the call and then returns false, which stands for a cancelled question.
    dlg.askNewPassword = [&](std::u16string&) { return ++asked, false; };
    dlg.DoModal();
    EXPECT_EQ(asked, 1);
}

// A picture of its own: w x h visible pixels of one colour, key colour none.
PlayerPicture OwnPicture(int32_t w, int32_t h, uint32_t rgb) {
    // The colour is given as 0xRRGGBB and gets the top bit in addition: 0x00FF00 is stored as
    // 0x8000FF00.
    PlayerPicture p;
    p.kind = 0;
    p.id = 0x01000000;
    p.width = w;
    p.height = h;
    p.pixels.assign(size_t(w) * size_t(h), 0x80000000u | rgb);
    return p;
}

// The ten slots in the picture list; the chooser is run on the selected slot and
// what it chose is shown and kept on OK. Without a chooser the button is off.
TEST_F(DlgPlayerMakeTest, PictureSlotsAreListedShownAndChanged) {
    // Slot 2 is filled beforehand and slot 7 is left empty, so the test sees both kinds.
    copy.pictures[2] = OwnPicture(3, 2, 0x00FF00);
    const PlayerPicture chosen = OwnPicture(128, 100, 0x123456);
    std::vector<int> asked;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<D&>(w);
        auto& list = d.Item<CComboBox>(D::IDC_PICTURE_SLOT);
        ASSERT_EQ(list.GetCount(), kPlayerPictureSlots);
        EXPECT_EQ(list.GetLBText(0), u"画像0");
        EXPECT_EQ(list.GetLBText(9), u"画像9");
        EXPECT_EQ(list.GetCurSel(), 0);
        EXPECT_EQ(d.picture.Picture(), copy.pictures[0]) << "slot 0 at the start";
        list.Choose(2);
        EXPECT_EQ(d.picture.Picture(), copy.pictures[2]);
        list.Choose(7);
        EXPECT_EQ(d.picture.Picture().kind, -1) << "an empty slot";
        EXPECT_TRUE(d.GetDlgItem(D::IDC_CHANGE_PICTURE)->IsWindowEnabled());
        d.ClickButton(D::IDC_CHANGE_PICTURE);
        EXPECT_EQ(d.picture.Picture(), chosen) << "redrawn with the choice";
        d.ClickButton(IDOK);
    });
    D dlg(copy, players, 1);
    // The chooser gets the slot's present picture and overwrites it in place; true tells the
    // dialog to take over the change.
    dlg.choosePicture = [&](CWnd* owner, int slot, PlayerPicture& picture) {
        EXPECT_EQ(owner, &dlg);
        EXPECT_EQ(picture.kind, -1);
        asked.push_back(slot);
        picture = chosen;
        return true;
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // Asked once, and for the slot selected in the list rather than slot 0.
    EXPECT_EQ(asked, std::vector<int>{7});
    EXPECT_EQ(copy.pictures[7], chosen);
    // A change in one slot must leave the others alone.
    EXPECT_EQ(copy.pictures[2], OwnPicture(3, 2, 0x00FF00));

    // Without a chooser the button cannot be pressed.
    EXPECT_EQ(Run([](D& d) {
                  EXPECT_FALSE(d.GetDlgItem(D::IDC_CHANGE_PICTURE)->IsWindowEnabled());
                  d.ClickButton(IDCANCEL);
              }),
              IDCANCEL);
}

// The picture is drawn on white with the slot's key colour (its id, 0x00BBGGRR)
// transparent; a key above 0xFFFFFF keeps every colour.
TEST(PlayerPictureWndTest, KeyColourIsTransparent) {
    // The key has red in its low byte while the pixels have it in the high one, so key 0x0000FF
    // matches pixel 0xFF0000. Green is the same in both orders; the red row is the one that proves
    // the conversion.
    struct Row {
        const char* name;
        int32_t key;
        QColor left; // the red half
    } const rows[] = {
        {"red key", 0x0000FF, Qt::white},
        {"green key", 0x00FF00, QColor(255, 0, 0)},
        {"no key", 0x01000000, QColor(255, 0, 0)},
    };
    for (const Row& r : rows) {
        PlayerPicture p = OwnPicture(8, 8, 0x00FF00);
        // Columns 0 to 3 become red and 4 to 7 stay green.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x) p.pixels[size_t(y * 8 + x)] = 0x80FF0000u;
        p.id = r.key;
        CPlayerPictureWnd wnd;
        // The window gets a pointer, so p is declared before it and outlives it.
        wnd.SetPicture(&p);
        QImage image(64, 64, QImage::Format_RGB32);
        wnd.Render(image);
        // The 8 pixels are spread over 64, so x = 10 falls in column 1, the red half, and x = 54
        // in column 6, the green half.
        EXPECT_EQ(QColor(image.pixel(10, 30)), r.left) << r.name;
        const QColor right = r.key == 0x00FF00 ? QColor(Qt::white) : QColor(0, 255, 0);
        EXPECT_EQ(QColor(image.pixel(54, 30)), right) << r.name;
    }
}

// A window wider than high shows the picture in a centred square, not stretched.
TEST(PlayerPictureWndTest, PictureFillsACentredSquare) {
    PlayerPicture p = OwnPicture(4, 4, 0xFF0000);
    CPlayerPictureWnd wnd;
    wnd.SetPicture(&p);
    // The square is as high as the window, 40 pixels, and centred it covers x from 20 to 59. The
    // samples at 10 and 70 lie outside it, the one at 40 inside.
    QImage image(80, 40, QImage::Format_RGB32);
    wnd.Render(image);
    EXPECT_EQ(QColor(image.pixel(10, 20)), QColor(Qt::white)) << "left of the square";
    EXPECT_EQ(QColor(image.pixel(40, 20)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(image.pixel(70, 20)), QColor(Qt::white)) << "right of the square";
}

} // namespace
