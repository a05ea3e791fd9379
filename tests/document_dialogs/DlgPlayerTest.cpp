/*
 * Drives the player dialog without a user: each test queues handlers for the modal windows it
 * expects, runs the dialog, then checks the results in memory and on disk. The queue is first in,
 * first out, so a handler for the dialog goes in before the answers to the message boxes it
 * raises, and a window opened from inside a handler is queued just before the click that opens it.
 * The fixture gives each test its own temporary folder, player roster and play-control record, and
 * its teardown fails a test whose queue did not match the windows shown. Saved values are read
 * back from the player files, because the roster in memory could differ from what was written.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>

#include "DocumentDialogsTestSupport.h"
#include "game/document/DataPaths.h"
#include "game/document/ui/DlgPlayer.h"
#include "game/document/ui/DlgPlayerMake.h"
#include "game/document/ui/DlgSetupChange.h"
#include "platform/base/Path.h"
#include "platform/ui/ModalScript.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

class DlgPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        ResetPlayControl(control);
    }
    // Both counts must be zero: the first catches a window that opened with no handler queued, the
    // second a queued handler whose window never opened. Together they prove that exactly the
    // expected number of modal windows appeared.
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // ASSERT_TRUE returns from this helper only, so a test goes on after a failed creation. New
    // players start with a wait of 500, which several tests rely on as the unchanged value.
    void MakePlayers(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(CreateNewPlayer(players, paths));
    }
    std::unique_ptr<CDlgPlayer> Dialog() {
        return std::make_unique<CDlgPlayer>(players, paths, control, dir.File("playcontrol.bin"));
    }
    // The cast is unchecked, so the queue order must guarantee that the next modal window is a
    // CDlgPlayer. The body is copied into the queue, but whatever it captures by reference has to
    // live until RunPlayerDialog returns.
    static void Script(const std::function<void(CDlgPlayer&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<CDlgPlayer&>(w)); });
    }
    // Loads a fresh object from the player's file, so a value that was changed only in the roster
    // does not pass. The index is a roster position and must be below players.size().
    CPlayerComp ReadBack(int index) {
        CPlayerComp p;
        p.filePath = players[size_t(index)]->filePath;
        EXPECT_EQ(p.ReadFile(nullptr), PLAYERFILE_OK);
        return p;
    }
    // Builds the path from the file number, padded to two digits: 0 gives PlayerData00.zkp and 12
    // gives PlayerData12.zkp. Unlike ReadBack it does not need the player to be in the roster, so
    // it can also check for a file that should be gone.
    std::string PlayerFile(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", n);
        return (fs::path(paths.GetNativePath(DATAPATH_PLAYERS, 0)) / name).string();
    }

    // Must stay declared before paths, whose initialiser calls dir.File. Members are built in
    // declaration order and destroyed in reverse, so the folder also outlives the objects that
    // refer to it.
    TempDir dir;
    DataPaths paths{
        DataPaths::FoldersUnder(dir.File("prog/"), dir.File("docs/"), dir.File("config/"), dir.File("share/"))};
    PlayerRoster players;
    PlayControlRecord control{};
};

// Protection blocks the Edit button only: level, wait and book choice can still be changed and are
// saved by OK.
TEST_F(DlgPlayerTest, ProtectedPlayerCanStillBeTuned) {
    MakePlayers(2);
    players[1]->editable = 0;
    // The flag is written to the file as well, so the final check on the saved player compares
    // with a protected starting state.
    players[1]->WriteFile(nullptr);
    auto dlg = Dialog();
    dlg->current = 1;
    Script([](CDlgPlayer& d) {
        EXPECT_EQ(d.GetDlgItemText(CDlgPlayer::IDC_PERMISSION), u"編集は禁止されています");
        EXPECT_FALSE(d.GetDlgItem(CDlgPlayer::IDC_EDIT)->IsWindowEnabled());
        d.Item<CSliderCtrl>(CDlgPlayer::IDC_LEVEL).SetPos(4);
        // Scroll delivers the end-of-drag notification after the position is set, and the label is
        // checked once the dialog has handled it.
        d.Item<CSliderCtrl>(CDlgPlayer::IDC_LEVEL).Scroll(TB_ENDTRACK);
        EXPECT_EQ(d.GetDlgItemText(CDlgPlayer::IDC_LEVEL_TEXT), u"4");
        d.SetDlgItemText(CDlgPlayer::IDC_WAIT, u"1200");
        d.Item<CComboBox>(CDlgPlayer::IDC_BOOK_DATA).SetCurSel(1);
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDOK);
    const CPlayerComp back = ReadBack(1);
    // The slider counts from 1 and the stored level from 0, so position 4, labelled "4", is saved
    // as 3.
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.forcedWait, 1200);
    EXPECT_EQ(back.bookData, 1);
    // Saving the tuned values must not lift the protection.
    EXPECT_EQ(back.editable, 0);
}

TEST_F(DlgPlayerTest, WaitOutOfRangeKeepsTheDialogOpen) {
    MakePlayers(1);
    auto dlg = Dialog();
    Script([](CDlgPlayer& d) {
        // One above the accepted wait, so OK raises a message and leaves the dialog open instead
        // of ending it.
        d.SetDlgItemText(CDlgPlayer::IDC_WAIT, u"30001");
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.ClickButton(IDCANCEL);
    });
    // Answers the range message. It is queued after the script because the dialog is the first
    // modal window to open and the message the second.
    test::PushModalResult(IDOK);
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDCANCEL);
    EXPECT_EQ(ReadBack(0).forcedWait, 500);
}

TEST_F(DlgPlayerTest, ChoosingAnotherPlayerWritesTheChangedOne) {
    MakePlayers(2);
    auto dlg = Dialog();
    Script([](CDlgPlayer& d) {
        // Typed for player 0 and not confirmed with OK; choosing player 1 on the next line is what
        // stores it.
        d.SetDlgItemText(CDlgPlayer::IDC_WAIT, u"777");
        d.Item<CComboBox>(CDlgPlayer::IDC_PLAYER).Choose(1);
        EXPECT_EQ(d.current, 1);
        // The field has been reloaded from player 1, so the 777 typed for player 0 has not leaked
        // into the other player.
        EXPECT_EQ(d.GetDlgItemText(CDlgPlayer::IDC_WAIT), u"500");
        d.ClickButton(IDCANCEL);
    });
    // Cancel ends the dialog but does not undo what the change of player has already written.
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDCANCEL);
    EXPECT_EQ(ReadBack(0).forcedWait, 777) << "written when the other player was chosen";
}

TEST_F(DlgPlayerTest, DeleteAsksThenRenumbers) {
    MakePlayers(3);
    auto dlg = Dialog();
    dlg->current = 1;
    Script([](CDlgPlayer& d) {
        d.ClickButton(CDlgPlayer::IDC_DELETE);
        EXPECT_EQ(d.Item<CComboBox>(CDlgPlayer::IDC_PLAYER).GetCount(), 2);
        // The position stays at 1 but now means another player: the former third one has moved
        // down into the gap.
        EXPECT_EQ(d.current, 1);
        d.ClickButton(IDOK);
    });
    // Confirms the deletion; any answer queued here is consumed by the question that the Delete
    // button raises inside the script.
    test::PushModalResult(IDYES);
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDOK);
    ASSERT_FALSE(test::ShownMessages().empty());
    EXPECT_EQ(test::ShownMessages().front().text, u"「コンピュータ1」を削除します");
    ASSERT_EQ(players.size(), 2u);
    // Of the players at 0, 1 and 2, the middle one is deleted, so the one named with 2 is now at
    // position 1 and keeps its name. Its file takes part in the renumbering, which is why number 2
    // no longer exists on disk.
    EXPECT_EQ(ReadBack(1).handle, u"コンピュータ2");
    EXPECT_FALSE(fs::exists(PlayerFile(2)));
}

TEST_F(DlgPlayerTest, DeletingTheLastPlayerClosesTheDialog) {
    MakePlayers(1);
    auto dlg = Dialog();
    Script([](CDlgPlayer& d) {
        d.ClickButton(CDlgPlayer::IDC_DELETE);
        // The script presses neither OK nor Cancel: with nobody left to show, the deletion itself
        // ends the dialog, and the caller sees IDCANCEL.
        EXPECT_TRUE(d.HasEnded());
    });
    test::PushModalResult(IDYES);
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDCANCEL);
    // Only part of the text is compared: the last player gets its own wording in the question,
    // unlike the plain one in DeleteAsksThenRenumbers.
    EXPECT_NE(test::ShownMessages().front().text.find(u"は最後のプレイヤーです。"), std::u16string::npos);
    EXPECT_TRUE(players.empty());
    EXPECT_FALSE(fs::exists(PlayerFile(0)));
}

TEST_F(DlgPlayerTest, DeleteAnsweredNoKeepsEverything) {
    MakePlayers(2);
    auto dlg = Dialog();
    Script([](CDlgPlayer& d) {
        d.ClickButton(CDlgPlayer::IDC_DELETE);
        d.ClickButton(IDCANCEL);
    });
    // Answers the deletion question with No, after which the script's Cancel closes the dialog
    // that is still open.
    test::PushModalResult(IDNO);
    RunPlayerDialog(*dlg, players);
    EXPECT_EQ(players.size(), 2u);
    EXPECT_TRUE(fs::exists(PlayerFile(1)));
}

TEST_F(DlgPlayerTest, EmptyListAsksToCreateTheDefaultPlayer) {
    {
        auto dlg = Dialog();
        // No dialog script is queued, because refusing to create a player returns before the
        // dialog opens. The answer to the question itself is passed on as the result.
        test::PushModalResult(IDNO);
        EXPECT_EQ(RunPlayerDialog(*dlg, players), IDNO) << "told apart from the dialog's Cancel";
        EXPECT_TRUE(players.empty());
    }
    auto dlg = Dialog();
    // Here the answer goes in before the script, the reverse of the other tests: the question
    // comes first and the dialog opens only once a player exists.
    test::PushModalResult(IDYES);
    Script([](CDlgPlayer& d) {
        EXPECT_EQ(d.Item<CComboBox>(CDlgPlayer::IDC_PLAYER).GetLBText(0), u"コンピュータ");
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDOK);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_TRUE(fs::exists(PlayerFile(0)));
}

TEST_F(DlgPlayerTest, NewRunsTheEditorAndEditWritesTheResult) {
    MakePlayers(1);
    auto dlg = Dialog();
    int edits = 0;
    // Replaces the editor window, so no further modal handler is needed. The callback changes the
    // copy it is given, and returning true makes the dialog take that copy over; the index is 1
    // because the new player follows the existing one.
    dlg->editPlayer = [&](CPlayerComp& copy, int index) {
        ++edits;
        EXPECT_EQ(index, 1);
        copy.handle = u"新しい名前";
        return true;
    };
    Script([](CDlgPlayer& d) {
        d.ClickButton(CDlgPlayer::IDC_NEW);
        // The list entry must already carry the edited name while the dialog is still open.
        EXPECT_EQ(d.Item<CComboBox>(CDlgPlayer::IDC_PLAYER).GetLBText(1), u"新しい名前");
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDOK);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(ReadBack(1).handle, u"新しい名前");
}

// New creates the player before anything else: when it cannot, the warning is
// all that happens and the current player's entries are not written; when it
// can, they are written before the new player is shown and edited.
TEST_F(DlgPlayerTest, NewCreatesThePlayerFirst) {
    // One row for each outcome of New. In both rows 777 is typed before the click, yet the file
    // still holds 500 right after it.
    struct Row {
        const char* name;
        bool numbersTaken; // every free player file number is held by another file
        int editorRuns;
        int firstPlayersWait; // in its file after New: what was typed is not stored
        size_t players;
    };
    const Row rows[] = {
        {"no number free", true, 0, 500, 1},
        {"created", false, 1, 500, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Files outlive a row, so the roster and the folder are both emptied; otherwise the
        // numbers taken in the first row would still be taken in the second.
        players.clear();
        fs::remove_all(paths.GetNativePath(DATAPATH_PLAYERS, 0));
        test::ShownMessages().clear();
        MakePlayers(1);
        // Number 0 belongs to the player just created, so filling 1 to 99 leaves no two-digit
        // number free. It has to follow MakePlayers, which needs a free number itself.
        if (r.numbersTaken)
            for (int n = 1; n < 100; ++n) std::ofstream(PlayerFile(n)) << "not ours";
        auto dlg = Dialog();
        int edits = 0;
        dlg->editPlayer = [&edits](CPlayerComp&, int) {
            ++edits;
            // The editor reports a cancel, but the new player stays: the second row still expects
            // two players.
            return false;
        };
        // Not a value the test expects in either row, so a script that never got as far as the
        // click shows up in the comparison.
        int afterNew = -1;
        Script([this, &afterNew, r](CDlgPlayer& d) {
            d.SetDlgItemText(CDlgPlayer::IDC_WAIT, u"777");
            // Queued only when a warning is due; in the other row the answer would be left over
            // and fail the teardown.
            if (r.numbersTaken) test::PushModalResult(IDOK);
            d.ClickButton(CDlgPlayer::IDC_NEW);
            // Read before Cancel, so the value shows what New alone has written.
            afterNew = ReadBack(0).forcedWait;
            d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(RunPlayerDialog(*dlg, players), IDCANCEL);
        EXPECT_EQ(afterNew, r.firstPlayersWait);
        EXPECT_EQ(edits, r.editorRuns);
        EXPECT_EQ(players.size(), r.players);
        std::vector<std::u16string> shown;
        for (const auto& m : test::ShownMessages()) shown.push_back(m.text);
        EXPECT_EQ(shown, r.numbersTaken ? std::vector<std::u16string>{u"プレイヤー作成ができません"}
                                        : std::vector<std::u16string>{});
    }
}

TEST_F(DlgPlayerTest, VariationButtonOpensTheVariationSettings) {
    MakePlayers(1);
    auto dlg = Dialog();
    Script([](CDlgPlayer& d) {
        // Queued while the outer handler runs, when that handler has already left the queue, so
        // the next window opened, the variation dialog, receives it.
        test::PushModal([](CWnd& w) {
            auto& v = static_cast<CDlgSetupChange&>(w);
            v.SetDlgItemText(1278, u"55");
            v.ClickButton(IDOK);
        });
        d.ClickButton(CDlgPlayer::IDC_VARIATION);
        d.ClickButton(IDCANCEL);
    });
    RunPlayerDialog(*dlg, players);
    // The variation dialog's own OK stores the record and writes the file, so cancelling the
    // player dialog afterwards loses neither.
    EXPECT_EQ(control.black.percent, 55);
    EXPECT_TRUE(fs::exists(dir.File("playcontrol.bin")));
}

TEST_F(DlgPlayerTest, ShowsPictureSlotZeroOnWhite) {
    MakePlayers(2);
    PlayerPicture red;
    red.kind = 0;
    red.width = 2;
    red.height = 2;
    // Two rows of two pixels, top row first: three red ones whose high byte is 0x80 and a last one
    // of 0, which is transparent.
    red.pixels = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, 0u};
    players[1]->pictures[0] = red;
    // New players come with built-in faces, so the slot is emptied explicitly to get the plain
    // white background.
    players[0]->pictures[0] = PlayerPicture{};
    auto dlg = Dialog();
    Script([&](CDlgPlayer& d) {
        QImage image(48, 48, QImage::Format_RGB32);
        d.picture.Render(image);
        EXPECT_EQ(QColor(image.pixel(24, 24)), QColor(Qt::white)) << "an empty slot";
        d.Item<CComboBox>(CDlgPlayer::IDC_PLAYER).Choose(1);
        EXPECT_EQ(d.picture.Picture(), red);
        d.picture.Render(image);
        // The 2 by 2 picture is stretched over 48 by 48, so each pixel covers a 24 by 24 quarter:
        // (1, 1) lies in the first, red one and (46, 46) in the last, transparent one.
        EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(image.pixel(46, 46)), QColor(Qt::white)) << "transparent";
        d.ClickButton(IDCANCEL);
    });
    RunPlayerDialog(*dlg, players);
}

// The face is drawn as a square of 64/380 of the dialog's width, not at whatever
// the picture window's taller side would allow.
TEST_F(DlgPlayerTest, TheFacesSideIsItsShareOfTheDialogsWidth) {
    MakePlayers(1);
    auto dlg = Dialog();
    Script([&](CDlgPlayer& d) {
        const ui::Rect client = d.GetClientRect();
        const ui::Rect face = d.picture.GetClientRect();
        const int side = std::min(face.Width(), face.Height());
        // A client width of 380 gives 64 and one of 760 gives 128. The tolerance of 2 leaves room
        // for rounding when the layout is scaled.
        EXPECT_NEAR(side, client.Width() * 64 / 380, 2) << client.Width();
        d.ClickButton(IDCANCEL);
    });
    RunPlayerDialog(*dlg, players);
}

// The editor the dialog runs offers the picture chooser it was given; the chosen
// picture is written to the player's file and shown as the player's face.
TEST_F(DlgPlayerTest, EditorChangesPicturesThatAreWrittenAndShown) {
    MakePlayers(1);
    PlayerPicture own;
    own.kind = 0;
    own.id = 0x00FF00; // green is transparent
    own.width = 3;
    own.height = 2;
    // Six pixels for three columns by two rows. All colours differ, so a swapped row, column or
    // channel would break the later comparisons.
    own.pixels = {0x80FF0000u, 0x8000FF00u, 0x800000FFu, 0x80FFFFFFu, 0x80000000u, 0x80123456u};
    auto dlg = Dialog();
    std::vector<int> askedSlots;
    // Stands in for the picture chooser and records the slot it is asked for. The dialog passes it
    // on to the editor it opens, so both clicks on the change button end up here.
    dlg->choosePicture = [&](CWnd*, int slot, PlayerPicture& picture) {
        askedSlots.push_back(slot);
        picture = own;
        return true;
    };
    Script([&](CDlgPlayer& d) {
        // Runs the real editor, as editPlayer is left alone here. It is queued inside the outer
        // script so that it is next in line when Edit is clicked.
        test::PushModal([](CWnd& w) {
            auto& editor = static_cast<CDlgPlayerMake&>(w);
            EXPECT_TRUE(editor.GetDlgItem(CDlgPlayerMake::IDC_EXPORT)->IsWindowEnabled());
            editor.ClickButton(CDlgPlayerMake::IDC_CHANGE_PICTURE);
            // The first change went to the slot selected on opening, slot 0. Choosing 6 directs
            // the second one there, which gives the recorded order 0, 6.
            editor.Item<CComboBox>(CDlgPlayerMake::IDC_PICTURE_SLOT).Choose(6);
            editor.ClickButton(CDlgPlayerMake::IDC_CHANGE_PICTURE);
            editor.ClickButton(IDOK);
        });
        d.ClickButton(CDlgPlayer::IDC_EDIT);
        EXPECT_EQ(d.picture.Picture(), own) << "slot 0 is the face the dialog shows";
        d.ClickButton(IDOK);
    });
    EXPECT_EQ(RunPlayerDialog(*dlg, players), IDOK);
    EXPECT_EQ(askedSlots, (std::vector<int>{0, 6}));
    const CPlayerComp back = ReadBack(0);
    EXPECT_EQ(back.pictures[0], own);
    EXPECT_EQ(back.pictures[6], own);
    EXPECT_EQ(back.pictures[1].kind, 2) << "the other slots keep their built-in faces";
}

} // namespace
