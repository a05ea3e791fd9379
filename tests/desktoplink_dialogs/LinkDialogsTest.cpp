// The desktop link's dialogs and panel buttons, headless: what the profile
// dialogs show for each entry and store on OK, the series dialog's range, the
// layouts, and the buttons' push, toggle and radio behaviour under synthetic input.
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game/desktoplink/ui/DlgAssist.h"
#include "game/desktoplink/ui/DlgAutoApp.h"
#include "game/desktoplink/ui/DlgAutoStart.h"
#include "game/desktoplink/ui/ProfileSeal.h"
#include "game/desktoplink/ui/WndMyButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UiInput.h"

namespace desktoplink {
namespace {

using namespace ui;

// Tests queue a handler with Script or PushModal and then call DoModal, which runs that handler
// while the dialog is open. The queue and the message list outlive a test, so SetUp empties them
// and TearDown checks that nothing is left over.
class LinkDialogs : public testing::Test {
protected:
    void SetUp() override {
        test::SetScriptedModals(true);
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    void TearDown() override {
        // The first check catches a dialog that opened without a script, the second a scripted
        // dialog that never opened. A wrong number of dialogs therefore fails a test even if its
        // own expectations hold.
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // D must be the class, or a base class, of the next dialog to open, because the cast is
    // unchecked. Handlers are used up in the order they were pushed. The body may capture the
    // test's locals by reference as long as DoModal is called in the same scope.
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
};

// The dialog texts the tests expect come from these numbers: the window shows as 480x520 and the
// board as (40,60)-(440,460). Members not set here keep the defaults of AutoAppProfile, which some
// tests rely on, such as the shadow switch being on.
AutoAppProfile Registered() {
    AutoAppProfile p;
    p.name = u"Fake";
    p.windowTitle = u"Fake Reversi";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    p.repeatGames = 1;
    return p;
}

// Kind and delay suffice here, since the dialog's summary counts actions by kind and adds up their
// delays.
AutoAppAction Action(int kind, int delay) {
    AutoAppAction a;
    a.kind = kind;
    a.delay = delay;
    return a;
}

// The profiles file of dir with the two pseudo entries and entry, marked as this
// installation's own in dir's settings folder; its path.
std::u16string WriteOwnList(const testsupport::TempFolder& dir, const std::vector<AutoAppProfile>& entries) {
    // A dialog on this file must have its sealFolder set to the same settings folder before
    // DoModal, or it looks for the mark elsewhere.
    const std::u16string path = dir.Wide("AutoInfo.zka");
    // The pseudo entries come first and take indexes 0 and 1, so the first entry passed in is
    // number 2 in the combo box and in the saved list.
    std::vector<AutoAppProfile> list = InitialProfiles();
    list.insert(list.end(), entries.begin(), entries.end());
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns a string. The mark follows the save, so that it is made on the file the dialog
    // will read.
    EXPECT_TRUE(SaveProfiles(path, list));
    EXPECT_TRUE(ProfileSeal(dir.File("settings")).Mark(path));
    return path;
}

std::u16string WriteOwnList(const testsupport::TempFolder& dir, const AutoAppProfile& entry) {
    // The vector type has to be spelled out: a bare {entry} would initialise an AutoAppProfile,
    // choose this same overload and recurse without end.
    return WriteOwnList(dir, std::vector<AutoAppProfile>{entry});
}

// Entries that differ in name alone let a test tell which one is left after a deletion.
AutoAppProfile RegisteredAs(const char16_t* name) {
    AutoAppProfile p = Registered();
    p.name = name;
    return p;
}

TEST_F(LinkDialogs, EveryTextFitsItsControl) {
    CDlgAutoApp autoApp(u"");
    CDlgAssist assist(u"");
    CDlgAutoStart start;
    int checked = 0;
    // Each problem is added as a failure without stopping, so one run lists every control that is
    // too small.
    for (const DialogTemplate* t : AllDialogTemplates()) {
        if (t->id != 249 && t->id != 269 && t->id != 339) continue;
        ++checked;
        for (const LayoutProblem& p : CheckLayout(*t))
            ADD_FAILURE() << "template " << p.templateId << " control " << p.controlId << " needs " << p.needWidth
                          << "x" << p.needHeight << ", has " << p.haveWidth << "x" << p.haveHeight;
    }
    // Without this count, a template missing from the list would pass as one without problems.
    EXPECT_EQ(checked, 3);
}

// With 9999 the click on OK ends the dialog and DoModal returns IDOK. With 10000 the range message
// opens and is answered, the dialog stays open, and the handler cancels it, so DoModal returns
// IDCANCEL.
TEST_F(LinkDialogs, SeriesDialogStartsWithOneGameAndTakesUpTo9999) {
    const struct {
        int entered;
        bool accepted;
    } cases[] = {{9999, true}, {10000, false}, {0, false}, {3, true}};
    for (const auto& c : cases) {
        CDlgAutoStart d;
        // No dialog shows -1 at the start, so a handler that did not run is told apart from one
        // that read the expected 1.
        int shown = -1;
        Script<CDlgAutoStart>([&](CDlgAutoStart& dlg) {
            shown = dlg.GetDlgItemInt(CDlgAutoStart::IDC_GAMES);
            dlg.SetDlgItemInt(CDlgAutoStart::IDC_GAMES, c.entered);
            dlg.ClickButton(IDOK);
            // A refused number leaves the dialog open, and DoModal returns only once something
            // ends it.
            if (!dlg.HasEnded()) dlg.ClickButton(IDCANCEL);
        });
        // The message opens while the series dialog's handler is running, so its answer is queued
        // second. It is pushed for the refused numbers alone; a message after 9999 or 3 would find
        // no script and fail in TearDown.
        if (!c.accepted) test::PushModalResult(IDOK); // the range message
        const intptr_t result = d.DoModal();
        EXPECT_EQ(shown, 1) << c.entered;
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.entered;
        if (c.accepted) {
            EXPECT_EQ(d.games, c.entered);
        }
    }
}

// The warning sign is 32 of 469 units square at (11, 11) of the client width, at
// the opening and after each change of size, its picture filling it.
TEST_F(LinkDialogs, SeriesDialogsWarningSignFollowsTheClientWidth) {
    CDlgAutoStart d;
    Script<CDlgAutoStart>([](CDlgAutoStart& dlg) {
        QWidget* window = dlg.Widget();
        const auto sign = [&] { return dlg.GetDlgItem(CDlgAutoStart::IDC_ICON)->Widget(); };
        // The opening width depends on the font and screen, so the expected place is computed from
        // it. Each value is cut to a whole number on its own: at a width of 700 the factor is
        // about 1.49, giving an offset of 16 and a side of 47.
        const double opened = window->width() / 469.0;
        EXPECT_EQ(sign()->geometry(), QRect(int(11 * opened), int(11 * opened), int(32 * opened), int(32 * opened)));
        const struct {
            int width;
            QRect sign;
        } rows[] = {{469, QRect(11, 11, 32, 32)}, {938, QRect(22, 22, 64, 64)}};
        // At 469 the factor is 1 and the sign keeps its base numbers; at 938 it is 2, so 11
        // becomes 22 and 32 becomes 64.
        for (const auto& r : rows) {
            SCOPED_TRACE(r.width);
            // Only the width changes, as the sign does not depend on the height. The geometry is
            // read without a turn of the event loop in between, so the dialog must move the sign
            // during the resize itself.
            window->setFixedSize(r.width, window->height());
            EXPECT_EQ(sign()->geometry(), r.sign);
            const auto* label = qobject_cast<const QLabel*>(sign());
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->pixmap().size(), r.sign.size()) << "the picture fills the sign";
        }
        dlg.ClickButton(IDCANCEL);
    });
    d.DoModal();
}

TEST_F(LinkDialogs, EngineDialogShowsEachEntryAndStoresItsOptionsOnOk) {
    testsupport::TempFolder dir("desktoplink_dialog_");
    const std::u16string path = dir.Wide("AutoInfo.zka");
    std::vector<AutoAppProfile> list = InitialProfiles();
    AutoAppProfile fake = Registered();
    // Four mouse actions take 500 + 500 + 400 + 400 = 1800 ms and two key actions 300 + 200 = 500
    // ms, which gives the text with x4, x2 and 2.3 seconds. The closing ACTION_END is not counted.
    fake.repeatActions = {Action(ACTION_MOUSE, 500), Action(ACTION_MOUSE, 500), Action(ACTION_KEY, 300),
                          Action(ACTION_MOUSE, 400), Action(ACTION_KEY, 200),   Action(ACTION_MOUSE, 400),
                          Action(ACTION_END, 0)};
    list.push_back(fake);
    ASSERT_TRUE(SaveProfiles(path, list));

    CDlgAutoApp dlg(path);
    // The file is this installation's own.
    dlg.sealFolder = dir.File("settings");
    ASSERT_TRUE(ProfileSeal(dlg.sealFolder).Mark(path));
    dlg.caption = u"エンジン対局";
    Script<CDlgAutoApp>([](CDlgAutoApp& d) {
        // The unregistered entry: nothing located, no delete, no start position.
        EXPECT_EQ(d.Item<CComboBox>(CDlgAutoApp::IDC_APPLICATION).GetCount(), 3);
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_WINDOW_SIZE), u"???x???");
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_BOARD_RECT), u"???");
        EXPECT_FALSE(d.GetDlgItem(CDlgAutoApp::IDC_FIRST_COLOR)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(CDlgAutoApp::IDC_DELETE)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgAutoApp::IDC_FROM_POSITION)->IsWindowEnabled());
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_REPEAT_TEXT), u"手動で処理を行う");

        // Index 2 is the registered entry behind the two pseudo entries. Choose acts as a user's
        // selection does: the dialog reloads its fields, as the next lines expect.
        d.Item<CComboBox>(CDlgAutoApp::IDC_APPLICATION).Choose(2);
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_WINDOW_SIZE), u"480x520");
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_BOARD_RECT), u"(40,60)-(440,460)");
        EXPECT_TRUE(d.GetDlgItem(CDlgAutoApp::IDC_DELETE)->IsWindowEnabled());
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_REPEAT_TEXT), u"マウスx4 / キーボードx2 (2.3秒)");
        EXPECT_TRUE(d.GetDlgItem(CDlgAutoApp::IDC_REPEAT_DELETE)->IsWindowEnabled());

        // An option switched on before anything was recorded.
        d.ClickButton(CDlgAutoApp::IDC_HUMAN_PASS);
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_HUMAN_PASS_TEXT), u"初回発生時に登録 (以降は自動化)");
        // The option is on but has no sequence yet, so there is nothing to delete.
        EXPECT_FALSE(d.GetDlgItem(CDlgAutoApp::IDC_HUMAN_PASS_DELETE)->IsWindowEnabled());
        // Deleting the recorded sequence keeps the option.
        d.ClickButton(CDlgAutoApp::IDC_REPEAT_DELETE);
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_REPEAT_TEXT), u"初回発生時に登録 (以降は自動化)");
        // The click wait: on with 350 ms, then the waiting time from 5 seconds.
        d.ClickButton(CDlgAutoApp::IDC_CLICK_WAIT);
        // 200 is what the field offers when the wait is switched on with nothing stored.
        EXPECT_EQ(d.GetDlgItemInt(CDlgAutoApp::IDC_CLICK_WAIT_MS), 200);
        d.SetDlgItemInt(CDlgAutoApp::IDC_CLICK_WAIT_MS, 350);
        // Filling the field from code moves no focus, so the notification a user causes by leaving
        // the field is sent by hand.
        d.OnCommand(CDlgAutoApp::IDC_CLICK_WAIT_MS, EN_KILLFOCUS);
        d.ClickButton(CDlgAutoApp::IDC_WAIT_DISPLAY);
        d.SetDlgItemInt(CDlgAutoApp::IDC_WAIT_DISPLAY_SECONDS, 5);
        d.OnCommand(CDlgAutoApp::IDC_WAIT_DISPLAY_SECONDS, EN_KILLFOCUS);
        // This has to be the last option clicked: switching the others or deleting a sequence
        // clears it again.
        d.ClickButton(CDlgAutoApp::IDC_FROM_POSITION);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    AutoAppProfile chosen;
    EXPECT_EQ(dlg.GetSelectedProfile(chosen), 2);
    EXPECT_EQ(dlg.startFromPosition, 1);
    EXPECT_EQ(chosen.humanPassMode, 1);
    // Deleting the sequence removes its ACTION_END as well, while repeatGames stays 1, so the
    // option is still on and waits for a new recording.
    EXPECT_TRUE(chosen.repeatActions.empty());
    EXPECT_EQ(chosen.repeatGames, 1);
    EXPECT_EQ(chosen.clickWait, 350);
    // The waiting time is stored one higher than the seconds shown: 5 entered becomes 6.
    EXPECT_EQ(chosen.waitDisplay, 6);
    std::vector<AutoAppProfile> saved;
    // The file is read back because GetSelectedProfile alone would not show that OK wrote it.
    // Three entries are the two pseudo ones and this one.
    ASSERT_EQ(LoadProfiles(path, saved), ProfileLoad::Loaded);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[2], chosen);
}

// A change of the entry's options shows the entry again as a new selection does,
// the start-position option cleared; an edit that loses its focus (to OK, say)
// leaves that option as it is.
TEST_F(LinkDialogs, EngineDialogClearsTheStartPositionOptionWhenAnEntrysOptionChanges) {
    testsupport::TempFolder dir("desktoplink_dialog_");
    AutoAppProfile fake = Registered();
    fake.repeatGames = 1;
    // A recorded sequence is needed so that the delete button in the table below has something to
    // delete.
    fake.repeatActions = {Action(ACTION_KEY, 100), Action(ACTION_END, 0)};
    CDlgAutoApp dlg(WriteOwnList(dir, fake));
    dlg.sealFolder = dir.File("settings");
    Script<CDlgAutoApp>([](CDlgAutoApp& d) {
        d.Item<CComboBox>(CDlgAutoApp::IDC_APPLICATION).Choose(2);
        const struct {
            const char* what;
            int id;
        } changes[] = {{"human pass", CDlgAutoApp::IDC_HUMAN_PASS},
                       {"application pass", CDlgAutoApp::IDC_APP_PASS},
                       {"repeat sequence deleted", CDlgAutoApp::IDC_REPEAT_DELETE},
                       {"click wait", CDlgAutoApp::IDC_CLICK_WAIT},
                       {"waiting time", CDlgAutoApp::IDC_WAIT_DISPLAY}};
        // Each round starts with the option cleared by the round before, so one click ticks it;
        // had it stayed ticked, the click would clear it and the ASSERT would fail. The rounds
        // also leave the click wait and the waiting time switched on for the edits after the loop.
        for (const auto& c : changes) {
            d.ClickButton(CDlgAutoApp::IDC_FROM_POSITION);
            ASSERT_EQ(d.IsDlgButtonChecked(CDlgAutoApp::IDC_FROM_POSITION), 1) << c.what;
            d.ClickButton(c.id);
            EXPECT_EQ(d.IsDlgButtonChecked(CDlgAutoApp::IDC_FROM_POSITION), 0) << c.what;
            // The option is cleared but not disabled: the entry is still a registered one that can
            // start from a position.
            EXPECT_TRUE(d.GetDlgItem(CDlgAutoApp::IDC_FROM_POSITION)->IsWindowEnabled()) << c.what;
        }
        EXPECT_EQ(d.GetDlgItemText(CDlgAutoApp::IDC_REPEAT_TEXT), u"初回発生時に登録 (以降は自動化)");

        d.ClickButton(CDlgAutoApp::IDC_FROM_POSITION);
        d.SetDlgItemInt(CDlgAutoApp::IDC_CLICK_WAIT_MS, 350);
        d.OnCommand(CDlgAutoApp::IDC_CLICK_WAIT_MS, EN_KILLFOCUS);
        d.SetDlgItemInt(CDlgAutoApp::IDC_WAIT_DISPLAY_SECONDS, 5);
        d.OnCommand(CDlgAutoApp::IDC_WAIT_DISPLAY_SECONDS, EN_KILLFOCUS);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgAutoApp::IDC_FROM_POSITION), 1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.startFromPosition, 1);
    AutoAppProfile chosen;
    ASSERT_EQ(dlg.GetSelectedProfile(chosen), 2);
    EXPECT_EQ(chosen.clickWait, 350);
    EXPECT_EQ(chosen.waitDisplay, 6);
}

// A stored wait above zero shows the option ticked, and zero means off. Unticking puts 200 back
// into the disabled field for display, but that number must not reach the profile.
TEST_F(LinkDialogs, ClearedClickWaitStoresZeroAndShowsTwoHundred) {
    testsupport::TempFolder dir("desktoplink_dialog_");
    AutoAppProfile fake = Registered();
    fake.clickWait = 350;
    CDlgAutoApp dlg(WriteOwnList(dir, fake));
    dlg.sealFolder = dir.File("settings");
    Script<CDlgAutoApp>([](CDlgAutoApp& d) {
        d.Item<CComboBox>(CDlgAutoApp::IDC_APPLICATION).Choose(2);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgAutoApp::IDC_CLICK_WAIT), 1);
        EXPECT_EQ(d.GetDlgItemInt(CDlgAutoApp::IDC_CLICK_WAIT_MS), 350);
        d.ClickButton(CDlgAutoApp::IDC_CLICK_WAIT);
        EXPECT_EQ(d.GetDlgItemInt(CDlgAutoApp::IDC_CLICK_WAIT_MS), 200);
        EXPECT_FALSE(d.GetDlgItem(CDlgAutoApp::IDC_CLICK_WAIT_MS)->IsWindowEnabled());
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    AutoAppProfile chosen;
    dlg.GetSelectedProfile(chosen);
    EXPECT_EQ(chosen.clickWait, 0);
}

// A profiles file without a single entry leaves nothing to choose: both dialogs
// close as cancelled at once, without a message.
TEST_F(LinkDialogs, ProfileDialogsCloseAsCancelledOnAFileWithoutProfiles) {
    testsupport::TempFolder dir("desktoplink_empty_");
    const std::u16string path = dir.Wide("AutoInfo.zka");
    // WriteOwnList is no use here, because it puts the two pseudo entries in front and the list
    // would not be empty.
    ASSERT_TRUE(SaveProfiles(path, {}));
    ASSERT_TRUE(ProfileSeal(dir.File("settings")).Mark(path));
    CDlgAssist assist(path);
    assist.sealFolder = dir.File("settings");
    // Neither dialog gets a script, so one that opened after all would be counted in TearDown.
    EXPECT_EQ(assist.DoModal(), IDCANCEL);
    CDlgAutoApp engine(path);
    engine.sealFolder = dir.File("settings");
    EXPECT_EQ(engine.DoModal(), IDCANCEL);
    EXPECT_TRUE(test::ShownMessages().empty());
    std::vector<AutoAppProfile> still;
    ASSERT_EQ(LoadProfiles(path, still), ProfileLoad::Loaded);
    EXPECT_TRUE(still.empty()) << "the file is left as it is";
}

TEST_F(LinkDialogs, AssistDialogDeletesTheLastEntryAndKeepsTheShadowSwitch) {
    testsupport::TempFolder dir("desktoplink_dialog_");
    const std::u16string path = WriteOwnList(dir, {RegisteredAs(u"A"), RegisteredAs(u"B")});
    CDlgAssist dlg(path);
    dlg.sealFolder = dir.File("settings");
    Script<CDlgAssist>([](CDlgAssist& d) {
        auto& names = d.Item<CComboBox>(CDlgAssist::IDC_APPLICATION);
        // The list is the two pseudo entries, A at 2 and B at 3. Deleting B leaves three entries
        // and moves the selection to A. No answer is scripted, so the deletion must not ask for
        // confirmation.
        names.Choose(3);
        d.ClickButton(CDlgAssist::IDC_DELETE);
        EXPECT_EQ(names.GetCount(), 3);
        EXPECT_EQ(names.GetCurSel(), 2) << "the new last entry";
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgAssist::IDC_SHADOW), 1);
        d.ClickButton(CDlgAssist::IDC_SHADOW);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    AutoAppProfile chosen;
    EXPECT_EQ(dlg.GetSelectedProfile(chosen), 2);
    EXPECT_EQ(chosen.name, u"A");
    // The switch was flipped after the deletion, so the 0 has to land in A, the entry selected
    // then.
    EXPECT_EQ(chosen.drawShadow, 0);
    std::vector<AutoAppProfile> saved;
    ASSERT_EQ(LoadProfiles(path, saved), ProfileLoad::Loaded);
    EXPECT_EQ(saved.size(), 3u);
}

// A colour chosen for the marks repaints its swatch and leaves the other
// controls as the user set them: a ticked start from the current position stays.
TEST_F(LinkDialogs, AssistDialogsChosenColourKeepsTheTickedStartFromThePosition) {
    testsupport::TempFolder dir("desktoplink_dialog_");
    CDlgAssist dlg(WriteOwnList(dir, RegisteredAs(u"A")));
    dlg.sealFolder = dir.File("settings");
    Script<CDlgAssist>([](CDlgAssist& d) {
        auto& names = d.Item<CComboBox>(CDlgAssist::IDC_APPLICATION);
        names.Choose(names.GetCount() - 1);
        d.CheckDlgButton(CDlgAssist::IDC_FROM_POSITION, 1);
        // The colour dialog is Qt's own and takes no handler from the modal script. The timer must
        // be set before the click, because the click returns only when the chooser has closed; it
        // fires in the chooser's event loop, when the chooser is the active modal widget.
        QTimer::singleShot(0, [] {
            auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
            chooser->accept();
        });
        d.ClickButton(CDlgAssist::IDC_BETTER_CHANGE);
        // Colours are stored with red in the lowest byte, so red 0x12, green 0x34 and blue 0x56
        // become 0x563412.
        EXPECT_EQ(d.Item<CColorSwatch>(CDlgAssist::IDC_BETTER_COLOR).GetColor(), 0x563412u);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgAssist::IDC_FROM_POSITION), 1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.startFromPosition, 1);
}

// A swatch only shows its colour: a click on it, after a colour was chosen with its
// change button where it has one, leaves the focus where it was, so Enter still
// presses OK and the chosen colour is stored.
TEST_F(LinkDialogs, AClickOnAColourSwatchLeavesEnterToTheDialog) {
    enum Which { Assist, AutoApp };
    const struct {
        const char* name;
        Which dialog;
        int swatch, change; // change 0: the colour comes from the registration only
        // The member pointer lets one row name both the colour read before the dialog and the one
        // checked afterwards.
        uint32_t AutoAppProfile::*colour;
    } rows[] = {
        {"assist, first player", Assist, CDlgLinkProfile::IDC_FIRST_COLOR, 0, &AutoAppProfile::firstColor},
        {"assist, second player", Assist, CDlgLinkProfile::IDC_SECOND_COLOR, 0, &AutoAppProfile::secondColor},
        {"assist, board", Assist, CDlgLinkProfile::IDC_BOARD_COLOR, 0, &AutoAppProfile::boardColor},
        {"assist, candidate", Assist, CDlgAssist::IDC_CANDIDATE_COLOR, CDlgAssist::IDC_CANDIDATE_CHANGE,
         &AutoAppProfile::candidateColor},
        {"assist, best", Assist, CDlgAssist::IDC_BEST_COLOR, CDlgAssist::IDC_BEST_CHANGE, &AutoAppProfile::bestColor},
        {"assist, better", Assist, CDlgAssist::IDC_BETTER_COLOR, CDlgAssist::IDC_BETTER_CHANGE,
         &AutoAppProfile::betterColor},
        {"assist, worse", Assist, CDlgAssist::IDC_WORSE_COLOR, CDlgAssist::IDC_WORSE_CHANGE,
         &AutoAppProfile::worseColor},
        {"assist, no information", Assist, CDlgAssist::IDC_NO_INFO_COLOR, CDlgAssist::IDC_NO_INFO_CHANGE,
         &AutoAppProfile::noInfoColor},
        {"engine match, first player", AutoApp, CDlgLinkProfile::IDC_FIRST_COLOR, 0, &AutoAppProfile::firstColor},
        {"engine match, second player", AutoApp, CDlgLinkProfile::IDC_SECOND_COLOR, 0, &AutoAppProfile::secondColor},
        {"engine match, board", AutoApp, CDlgLinkProfile::IDC_BOARD_COLOR, 0, &AutoAppProfile::boardColor},
    };
    constexpr uint32_t kChosen = 0x563412;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::TempFolder dir("desktoplink_dialog_");
        AutoAppProfile entry = RegisteredAs(u"A");
        // The three values differ from each other and from kChosen, so a colour stored in the
        // wrong member shows up.
        entry.firstColor = 0x101010;
        entry.secondColor = 0xE0E0E0;
        entry.boardColor = 0x208020;
        const uint32_t before = entry.*r.colour;
        const std::u16string path = WriteOwnList(dir, entry);
        CDlgAssist assist(path);
        CDlgAutoApp autoApp(path);
        // Without the cast the two branches would be unrelated classes and the expression would
        // not compile. Only the dialog chosen here is opened.
        CDlgLinkProfile& dlg = r.dialog == Assist ? static_cast<CDlgLinkProfile&>(assist) : autoApp;
        dlg.sealFolder = dir.File("settings");
        // It starts as true so that a handler that never ran also fails the check after DoModal.
        bool open = true;
        Script<CDlgLinkProfile>([&](CDlgLinkProfile& d) {
            auto& names = d.Item<CComboBox>(CDlgLinkProfile::IDC_APPLICATION);
            names.Choose(names.GetCount() - 1);
            if (r.change) {
                QTimer::singleShot(0, [] {
                    auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(chooser, nullptr);
                    chooser->setCurrentColor(QColor(0x12, 0x34, 0x56));
                    chooser->accept();
                });
                d.ClickButton(r.change);
            }
            uitest::Activate(d.Widget());
            // The focus is noted after the colour chooser has closed and the window is active
            // again, so that only the click on the swatch can change it.
            QWidget* focus = d.Widget()->focusWidget();
            QWidget* swatch = d.GetDlgItem(r.swatch)->Widget();
            ASSERT_TRUE(swatch->isVisible());
            EXPECT_EQ(swatch->focusPolicy(), Qt::NoFocus) << "no tab stop";
            QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, swatch->rect().center());
            EXPECT_EQ(d.Widget()->focusWidget(), focus) << "the focus stays where it was";
            uitest::KeyToFocus(d.Widget(), Qt::Key_Return);
            open = !d.HasEnded();
            // If Enter did not end the dialog, cancelling lets DoModal return, and the test fails
            // on its expectations instead of hanging.
            if (open) d.ClickButton(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_FALSE(open) << "Enter reached the dialog";
        AutoAppProfile chosen;
        EXPECT_EQ(dlg.GetSelectedProfile(chosen), 2);
        // Rows without a change button must get the registered colour back unchanged.
        EXPECT_EQ(chosen.*r.colour, r.change ? kChosen : before);
    }
}

// ---- The panel's buttons ----

// An owner that keeps the buttons' notifications.
struct ButtonOwner : CCustomWnd {
    std::vector<int> codes;
    LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp) override {
        // The button passes its notification code in lParam. The tests see 1 for a mouse press, 2
        // for a click and 0 when a press ends without one.
        if (msg == kLinkButtonMessage) {
            codes.push_back(int(lp));
            return 0;
        }
        return CCustomWnd::WindowProc(msg, wp, lp);
    }
};

class LinkButtons : public testing::Test {
protected:
    void SetUp() override { owner.Create(nullptr, Rect{0, 0, 300, 100}, WS_VISIBLE); }
    void TearDown() override { owner.DestroyWindow(); }
    // Clearing the codes after the creation leaves only what the test's own input causes, also
    // when a second button is made on the same owner. The buttons are locals of the test body, so
    // they are gone before TearDown destroys the owner.
    void Make(CWndMyButton& b, int kind) {
        ASSERT_TRUE(b.Create(&owner, 1.0, 10, 10, ButtonLook::State, kind, 0, true));
        owner.codes.clear();
    }
    // The default point (5, 5) lies on the button and x = 200 lies outside it. Running the event
    // loop until idle lets the notifications arrive before a test looks at them.
    void Send(CWndMyButton& b, unsigned msg, int x = 5, int y = 5) {
        b.SendMessage(msg, 0, MakeLParam(x, y));
        ProcessUntilIdle();
    }
    ButtonOwner owner;
};

TEST_F(LinkButtons, PushButtonReleasedOutsideIsNoClick) {
    CWndMyButton b;
    Make(b, CWndMyButton::PUSH);
    Send(b, WM_LBUTTONDOWN);
    EXPECT_EQ(b.CurrentFace(), 2);
    Send(b, WM_MOUSEMOVE);
    // Leaving with the button held gives up the press: the codes end with 0, no 2 follows, and the
    // face returns to 0.
    Send(b, WM_MOUSEMOVE, 200, 5);
    Send(b, WM_LBUTTONUP, 200, 5);
    EXPECT_EQ(owner.codes, (std::vector<int>{1, 0}));
    EXPECT_EQ(b.CurrentFace(), 0);
}

TEST_F(LinkButtons, ToggleAndRadioFollowTheirRules) {
    // A second click takes a toggle from 1 back to 0, but the pointer is still on it, hence face 1
    // and not 0. A radio button goes to 1 and a further click changes nothing.
    const struct {
        int kind;
        int clicks;
        int checked;
        int face;
    } cases[] = {
        {CWndMyButton::TOGGLE, 1, 1, 2},
        {CWndMyButton::TOGGLE, 2, 0, 1}, // the hover face while the pointer is on it
        {CWndMyButton::RADIO, 1, 1, 2},
        {CWndMyButton::RADIO, 2, 1, 2}, // a checked radio button stays checked
    };
    for (const auto& c : cases) {
        CWndMyButton b;
        Make(b, c.kind);
        for (int i = 0; i < c.clicks; ++i) {
            Send(b, WM_LBUTTONDOWN);
            Send(b, WM_LBUTTONUP);
        }
        EXPECT_EQ(b.checked, c.checked) << c.kind << "/" << c.clicks;
        EXPECT_EQ(b.CurrentFace(), c.face) << c.kind << "/" << c.clicks;
        // Each click reports exactly one 2, even the second click on a radio button that is
        // already checked.
        EXPECT_EQ(std::count(owner.codes.begin(), owner.codes.end(), 2), c.clicks) << c.kind << "/" << c.clicks;
    }
}

TEST_F(LinkButtons, KeysPressOnReleaseAndADisabledButtonIgnoresEverything) {
    CWndMyButton toggle;
    Make(toggle, CWndMyButton::TOGGLE);
    toggle.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    // Holding the key down must not switch anything yet; the change comes with the release.
    EXPECT_EQ(toggle.checked, 0);
    toggle.SendMessage(WM_KEYUP, VK_SPACE, 0);
    ProcessUntilIdle();
    EXPECT_EQ(toggle.checked, 1);
    // Unlike a mouse press, the key sends no 1 first, so the click code stands alone.
    EXPECT_EQ(owner.codes, (std::vector<int>{2}));

    CWndMyButton off;
    Make(off, CWndMyButton::PUSH);
    off.SetCaption(u"準備完了");
    off.SetEnabled(false);
    Send(off, WM_LBUTTONDOWN);
    Send(off, WM_LBUTTONUP);
    off.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    off.SendMessage(WM_KEYUP, VK_RETURN, 0);
    ProcessUntilIdle();
    // Make emptied the codes after the toggle's 2, so any code here would come from the disabled
    // button.
    EXPECT_TRUE(owner.codes.empty());
    EXPECT_EQ(off.CurrentFace(), 0);
}

} // namespace
} // namespace desktoplink
