// The small dialogs of the training and analysis commands: presets, range checks
// and what OK hands back.
#include <gtest/gtest.h>

#include <functional>

#include "game/gameplay/ui/DlgTraining.h"
#include "platform/ui/ModalScript.h"

using namespace gameplay;
using namespace ui;

namespace {

// Dialogs here run from a queue: a test pushes handlers first, and DoModal then hands the open
// dialog to the next one. Message boxes draw on the same queue, so the order and number of pushes
// must match what really opens.
class TrainingDialogs : public testing::Test {
protected:
    void SetUp() override {
        ui::test::SetScriptedModals(true);
        ui::test::ClearModalScript();
        // Tests check for exactly one message and read index 0, so messages left by an earlier
        // test would upset the count.
        ui::test::ShownMessages().clear();
    }
    // Both directions are checked: nothing opened without a handler, and no handler was left over.
    // An expected message that never appears therefore fails the test here, even where the body
    // has no check of its own.
    void TearDown() override {
        EXPECT_EQ(ui::test::UnscriptedModalCount(), 0);
        EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);
        ui::test::SetScriptedModals(false);
    }
    // Queues a body that receives the dialog under its real type. The cast is unchecked, so D must
    // be the class of the dialog that takes this handler. The body itself is copied, but what it
    // captures by reference must still be alive when DoModal runs.
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        ui::test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
};

// Runs the dialog three times: with a remembered text that is out of date, with the text the first
// run handed back, and with no openings. The remembered opening is found by its whole text, move
// count included, and not by its index.
TEST_F(TrainingDialogs, OpeningTrainingListsTheOpeningsAndFallsBackToTheRandomChoice) {
    gameplay::OpeningTrainingChoice choice;
    // The move count changed since the choice was made: the text no longer matches.
    choice.openingText = u"牛 (7手)";
    // Index 4 lies beyond the three openings below, so it must be dropped with the text instead of
    // being used to select a row.
    choice.openingIndex = 4;
    choice.firstMove = 3;
    // Starting unticked lets the one click further down show that the time controls go from
    // disabled to enabled.
    choice.showAfterTime = false;
    // The list shows these after a fixed random entry, so list row n stands for opening n - 1: row
    // 3 is the third pair, with 12 moves, and the list has 3 + 1 = 4 rows.
    const std::vector<std::pair<std::u16string, int>> openings = {{u"虎", 5}, {u"牛", 6}, {u"兎", 12}};
    CDlgTrainS dlg(choice, openings, u"定石打ち");
    int shownEntry = -1, entries = 0;
    Script<CDlgTrainS>([&](CDlgTrainS& d) {
        EXPECT_EQ(d.GetWindowText(), u"定石打ち");
        auto& list = d.Item<CComboBox>(CDlgTrainS::IDC_OPENING);
        // Kept in outer variables and compared after DoModal returns.
        shownEntry = list.GetCurSel();
        entries = list.GetCount();
        EXPECT_EQ(list.GetLBText(0), u"定石登録からランダムに選択");
        EXPECT_EQ(list.GetLBText(3), u"兎 (12手)");
        EXPECT_EQ(d.choice.openingIndex, -1) << "the remembered opening is cleared";
        EXPECT_TRUE(d.choice.openingText.empty());
        EXPECT_EQ(d.GetCheckedRadioButton(CDlgTrainS::IDC_FIRST_F5, CDlgTrainS::IDC_FIRST_D3),
                  CDlgTrainS::IDC_FIRST_D3);
        // The time belongs to its check box.
        EXPECT_FALSE(d.GetDlgItem(CDlgTrainS::IDC_SECONDS)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgTrainS::IDC_SECONDS_SPIN)->IsWindowEnabled());
        d.ClickButton(CDlgTrainS::IDC_SHOW_AFTER);
        EXPECT_TRUE(d.GetDlgItem(CDlgTrainS::IDC_SECONDS)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(CDlgTrainS::IDC_SECONDS_SPIN)->IsWindowEnabled());
        // Row 2 is opening 1, the one with 6 moves, so OK must hand back index 1 and the text
        // rebuilt with 6 in place of the old 7.
        list.SetCurSel(2);
        // 60 is the highest time the field accepts.
        d.SetDlgItemInt(CDlgTrainS::IDC_SECONDS, 60);
        d.ClickButton(IDOK);
    });
    // The checks on the handed back choice mean something only if OK closed the dialog, hence a
    // fatal check.
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownEntry, 0) << "no list item matches: the random choice";
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(dlg.choice.openingText, u"牛 (6手)");
    EXPECT_EQ(dlg.choice.openingIndex, 1);
    EXPECT_TRUE(dlg.choice.showAfterTime);
    EXPECT_EQ(dlg.choice.seconds, 60);

    // The same text is found again, and with no openings at all it falls back.
    CDlgTrainS again(dlg.choice, openings, u"");
    Script<CDlgTrainS>([](CDlgTrainS& d) {
        // The text saved by the first run equals the one built for row 2, so the row is selected
        // again and the index 1 survives.
        EXPECT_EQ(d.Item<CComboBox>(CDlgTrainS::IDC_OPENING).GetCurSel(), 2);
        EXPECT_EQ(d.choice.openingIndex, 1);
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    // The choice still names an opening, but the list now holds the random entry alone. OK must
    // hand back index -1 and an empty text, not the remembered values.
    CDlgTrainS none(dlg.choice, {}, u"");
    Script<CDlgTrainS>([](CDlgTrainS& d) {
        EXPECT_EQ(d.Item<CComboBox>(CDlgTrainS::IDC_OPENING).GetCount(), 1);
        EXPECT_EQ(d.choice.openingIndex, -1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(none.DoModal(), IDOK);
    EXPECT_EQ(none.choice.openingIndex, -1);
    EXPECT_TRUE(none.choice.openingText.empty());
}

// Two switches work independently here: the source list governs the target controls, and the check
// box governs the time controls. Each is changed once and its effect is checked while the dialog
// is still open.
TEST_F(TrainingDialogs, EndgameTrainingEnablesTheTargetOnlyForEnginePositions) {
    gameplay::EndgameTrainingChoice choice;
    choice.showAfterTime = true;
    CDlgTrainE train(choice, u"終盤打ち");
    Script<CDlgTrainE>([](CDlgTrainE& d) {
        auto& source = d.Item<CComboBox>(CDlgTrainE::IDC_SOURCE);
        // A fatal failure inside the handler returns from the handler only; the test body goes on
        // after DoModal.
        ASSERT_EQ(source.GetCount(), 2);
        EXPECT_EQ(source.GetLBText(0), u"エンジンによりランダム生成");
        EXPECT_EQ(source.GetLBText(1), u"データベースからランダム選択");
        EXPECT_EQ(source.GetCurSel(), 0);
        // The edit field, its spin button and its label have to change state together, so all
        // three are checked in both states.
        const int target[] = {CDlgTrainE::IDC_TARGET, CDlgTrainE::IDC_TARGET_SPIN, CDlgTrainE::IDC_TARGET_LABEL};
        for (int id : target) EXPECT_TRUE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_TRUE(d.GetDlgItem(CDlgTrainE::IDC_SECONDS)->IsWindowEnabled());
        // The choice takes effect at once, without waiting for OK.
        source.Choose(1);
        for (int id : target) EXPECT_FALSE(d.GetDlgItem(id)->IsWindowEnabled()) << id;
        // The choice was built with showAfterTime set, so this click unticks the box and the time
        // controls must turn off.
        d.ClickButton(CDlgTrainE::IDC_SHOW_AFTER);
        EXPECT_FALSE(d.GetDlgItem(CDlgTrainE::IDC_SECONDS)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(CDlgTrainE::IDC_SECONDS_SPIN)->IsWindowEnabled());
        // 20 is the upper limit for the empties, so this also shows that the limit itself is
        // accepted.
        d.SetDlgItemInt(CDlgTrainE::IDC_EMPTIES, 20);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(train.DoModal(), IDOK);
    EXPECT_EQ(train.choice.source, 1);
    EXPECT_EQ(train.choice.empties, 20);
    EXPECT_FALSE(train.choice.showAfterTime);
}

// Each dialog's limits: a value outside its range gets the range message, a
// wrong pair the input warning; either keeps the dialog open.
TEST_F(TrainingDialogs, EachFieldKeepsToItsRange) {
    // Selects which dialog the switch below builds for a row. Each dialog starts from default
    // settings and only the listed fields are changed, so a refusal can come only from those
    // fields.
    enum Kind { TrainS, TrainE, RandStart, Simulation };
    // The warning for two values that are valid alone but not together. Bounds of 20 and 15 both
    // lie within 1 to 60, so only their order can be refused, while 20 and 20 pass.
    const std::u16string problem = u"入力値に問題があります。再入力して下さい。";
    const struct {
        const char* name;
        Kind kind;
        // Control ids with the text to type. Text rather than numbers lets a row enter any value
        // just as a user would type it.
        std::vector<std::pair<int, std::u16string>> fields;
        std::u16string message; // empty: OK closes the dialog
    } rows[] = {
        {"opening time -1", TrainS, {{CDlgTrainS::IDC_SECONDS, u"-1"}}, RangeMessage(0, 60)},
        {"opening time 61", TrainS, {{CDlgTrainS::IDC_SECONDS, u"61"}}, RangeMessage(0, 60)},
        {"opening time 0", TrainS, {{CDlgTrainS::IDC_SECONDS, u"0"}}, u""},
        {"endgame empties 1", TrainE, {{CDlgTrainE::IDC_EMPTIES, u"1"}}, RangeMessage(2, 20)},
        {"endgame empties 2", TrainE, {{CDlgTrainE::IDC_EMPTIES, u"2"}}, u""},
        {"endgame empties 21", TrainE, {{CDlgTrainE::IDC_EMPTIES, u"21"}}, RangeMessage(2, 20)},
        {"endgame target -65", TrainE, {{CDlgTrainE::IDC_TARGET, u"-65"}}, RangeMessage(-64, 64)},
        {"endgame target -64", TrainE, {{CDlgTrainE::IDC_TARGET, u"-64"}}, u""},
        {"endgame target 65", TrainE, {{CDlgTrainE::IDC_TARGET, u"65"}}, RangeMessage(-64, 64)},
        {"endgame time 61", TrainE, {{CDlgTrainE::IDC_SECONDS, u"61"}}, RangeMessage(0, 60)},
        {"random lower 0", RandStart, {{CDlgRandStart::IDC_LOWER, u"0"}}, RangeMessage(1, 60)},
        {"random upper 61", RandStart, {{CDlgRandStart::IDC_UPPER, u"61"}}, RangeMessage(1, 60)},
        {"random count 0", RandStart, {{CDlgRandStart::IDC_REPEAT, u"0"}}, RangeMessage(1, 9999)},
        {"random count 10000", RandStart, {{CDlgRandStart::IDC_REPEAT, u"10000"}}, RangeMessage(1, 9999)},
        {"random count 9999", RandStart, {{CDlgRandStart::IDC_REPEAT, u"9999"}}, u""},
        {"random negative sequence", RandStart, {{CDlgRandStart::IDC_SEQUENCE, u"-5"}}, u""},
        {"random upper below lower",
         RandStart,
         {{CDlgRandStart::IDC_LOWER, u"20"}, {CDlgRandStart::IDC_UPPER, u"15"}},
         problem},
        {"random equal bounds", RandStart, {{CDlgRandStart::IDC_LOWER, u"20"}, {CDlgRandStart::IDC_UPPER, u"20"}}, u""},
        {"simulation games 0", Simulation, {{CDlgSimulation::IDC_MIN_GAMES, u"0"}}, RangeMessage(1, 9999999)},
        {"simulation games 9999999", Simulation, {{CDlgSimulation::IDC_MIN_GAMES, u"9999999"}}, u""},
        {"simulation games 10000000",
         Simulation,
         {{CDlgSimulation::IDC_MIN_GAMES, u"10000000"}},
         RangeMessage(1, 9999999)},
        {"simulation win rate 101", Simulation, {{CDlgSimulation::IDC_WIN_HIGH, u"101"}}, RangeMessage(0, 100)},
        {"simulation draw rate -1", Simulation, {{CDlgSimulation::IDC_DRAW_LOW, u"-1"}}, RangeMessage(0, 100)},
        {"simulation win points 101", Simulation, {{CDlgSimulation::IDC_WIN_WEIGHT, u"101"}}, RangeMessage(-100, 100)},
        {"simulation loss points -100", Simulation, {{CDlgSimulation::IDC_LOSS_WEIGHT, u"-100"}}, u""},
        {"simulation draw points -101",
         Simulation,
         {{CDlgSimulation::IDC_DRAW_WEIGHT, u"-101"}},
         RangeMessage(-100, 100)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row must see its own message alone, or the count of one below would fail from the
        // second refused row on.
        ui::test::ShownMessages().clear();
        bool closed = false;
        ui::test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDialog&>(w);
            // Setting a text by control id needs only the common base class, so one handler serves
            // all four dialogs.
            for (const auto& [id, text] : r.fields) d.SetDlgItemText(id, text);
            // The message box opens inside the OK click, so its answer must be queued before the
            // click. It is queued only when a message is expected, because an unused answer would
            // fail TearDown.
            if (!r.message.empty()) ui::test::PushModalResult(IDOK);
            d.ClickButton(IDOK);
            closed = d.HasEnded();
            // A refused dialog is still open, and Cancel is what lets DoModal return.
            if (!closed) d.ClickButton(IDCANCEL);
        });
        // The dialogs are temporaries that live until the end of their statement, and so through
        // the whole of DoModal. The last two arguments of the simulation dialog say that both
        // players are computers.
        switch (r.kind) {
        case TrainS: CDlgTrainS(gameplay::OpeningTrainingChoice{}, {}, u"").DoModal(); break;
        case TrainE: CDlgTrainE(gameplay::EndgameTrainingChoice{}, u"").DoModal(); break;
        case RandStart: CDlgRandStart(gameplay::StartModeSettings{}).DoModal(); break;
        case Simulation: CDlgSimulation(gameplay::SimulationSettings{}, 0, false, true, true).DoModal(); break;
        }
        // An empty message in the table means that OK must close the dialog, so the two conditions
        // have to agree in every row.
        EXPECT_EQ(closed, r.message.empty());
        if (!r.message.empty()) {
            ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
            EXPECT_EQ(ui::test::ShownMessages()[0].text, r.message);
        }
    }
}

// Clicking a check box reads the fields before OK is pressed, so a bad value is reported at the
// click. The dialog must stay open, name the field at fault, and still update the controls that
// the box enables.
TEST_F(TrainingDialogs, ASwitchsClickTakesTheValuesFirstAndReportsABadOne) {
    enum Kind { TrainS, TrainE, RandStart };
    const struct {
        const char* name;
        Kind kind;
        int field;
        int clicked;
        // The control whose enabled state must follow the check box. In the first row it is also
        // the field that holds the bad value; in the other two they differ.
        int enabledBySwitch;
        std::u16string message;
    } rows[] = {
        {"opening training time", TrainS, CDlgTrainS::IDC_SECONDS, CDlgTrainS::IDC_SHOW_AFTER, CDlgTrainS::IDC_SECONDS,
         RangeMessage(0, 60)},
        {"endgame training empties", TrainE, CDlgTrainE::IDC_EMPTIES, CDlgTrainE::IDC_SHOW_AFTER, CDlgTrainE::IDC_SECONDS,
         RangeMessage(2, 20)},
        {"random start lower bound", RandStart, CDlgRandStart::IDC_LOWER, CDlgRandStart::IDC_FIXED,
         CDlgRandStart::IDC_SEQUENCE, RangeMessage(1, 60)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ui::test::ShownMessages().clear();
        ui::test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDialog&>(w);
            // One value serves all rows because 61 is above every limit tested: 60 for the time,
            // 20 for the empties and 60 for the lower bound.
            d.SetDlgItemText(r.field, u"61");
            ui::test::PushModalResult(IDOK); // the range message
            d.ClickButton(r.clicked);
            ASSERT_EQ(ui::test::ShownMessages().size(), 1u);
            EXPECT_EQ(ui::test::ShownMessages()[0].text, r.message);
            // The dialog remembers which control failed, which tells apart fields that share the
            // same range message.
            EXPECT_EQ(d.FailedControl(), r.field);
            EXPECT_FALSE(d.HasEnded());
            // The switch still governs what it enables.
            EXPECT_EQ(d.GetDlgItem(r.enabledBySwitch)->IsWindowEnabled(), d.IsDlgButtonChecked(r.clicked) != 0);
            // Cancel must not check the fields again: 61 is still entered, and a second message
            // would find no answer in the queue.
            d.ClickButton(IDCANCEL);
        });
        // Default settings are enough, since the state check above compares the control with the
        // box and does not depend on how the box started.
        switch (r.kind) {
        case TrainS: CDlgTrainS(gameplay::OpeningTrainingChoice{}, {}, u"").DoModal(); break;
        case TrainE: CDlgTrainE(gameplay::EndgameTrainingChoice{}, u"").DoModal(); break;
        case RandStart: CDlgRandStart(gameplay::StartModeSettings{}).DoModal(); break;
        }
    }
}

// The sequence field belongs to a check box that starts unticked, so the box is clicked before a
// sequence is entered. The results are read from the dialog's own members after OK.
TEST_F(TrainingDialogs, RandomStartTakesItsBoundsCountAndSequence) {
    gameplay::StartModeSettings start;
    CDlgRandStart rand(start);
    Script<CDlgRandStart>([](CDlgRandStart& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgRandStart::IDC_LOWER), 10);
        EXPECT_EQ(d.GetDlgItemInt(CDlgRandStart::IDC_REPEAT), 1);
        EXPECT_FALSE(d.GetDlgItem(CDlgRandStart::IDC_SEQUENCE)->IsWindowEnabled());
        d.ClickButton(CDlgRandStart::IDC_FIXED);
        EXPECT_TRUE(d.GetDlgItem(CDlgRandStart::IDC_SEQUENCE)->IsWindowEnabled());
        d.SetDlgItemInt(CDlgRandStart::IDC_LOWER, 20);
        // 25 is not below the new lower bound of 20, so the pair passes the check that refuses 20
        // with 15.
        d.SetDlgItemInt(CDlgRandStart::IDC_UPPER, 25);
        d.SetDlgItemInt(CDlgRandStart::IDC_REPEAT, 3);
        d.SetDlgItemInt(CDlgRandStart::IDC_SEQUENCE, 31);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(rand.DoModal(), IDOK);
    EXPECT_EQ(rand.lower, 20);
    EXPECT_EQ(rand.upper, 25);
    EXPECT_EQ(rand.repeat, 3);
    // The check box is handed back as the number 1, not as a bool.
    EXPECT_EQ(rand.fixed, 1);
    EXPECT_EQ(rand.sequence, 31);
}

// Both dialog objects are opened more than once, because their members carry the last accepted
// values into the next opening. A refused OK must show a message, keep the dialog open and leave
// those members usable.
TEST_F(TrainingDialogs, AnalysisDialogsKeepTheirValuesAndRefuseOutOfRangeEntries) {
    CDlgEvalDeep deep;
    Script<CDlgEvalDeep>([](CDlgEvalDeep& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH), 8);
        EXPECT_EQ(d.GetDlgItemInt(CDlgEvalDeep::IDC_PRECISION), 50);
        d.SetDlgItemInt(CDlgEvalDeep::IDC_DEPTH, 14);
        // 101 is refused, and the same handler then corrects it to 80 and presses OK again. The
        // depth of 14 is entered once and must survive the refusal.
        d.SetDlgItemInt(CDlgEvalDeep::IDC_PRECISION, 101);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemInt(CDlgEvalDeep::IDC_PRECISION, 80);
        d.ClickButton(IDOK);
    });
    // Queued after the dialog's handler, since the dialog opens first and the range message
    // second.
    ui::test::PushModalResult(IDOK);
    ASSERT_EQ(deep.DoModal(), IDOK);
    EXPECT_EQ(deep.depth, 14);
    EXPECT_EQ(deep.precision, 80);
    int shownDepth = 0;
    // The same object opens again with nothing set in between, so a depth of 14 can come only from
    // the first run.
    Script<CDlgEvalDeep>([&](CDlgEvalDeep& d) {
        shownDepth = d.GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH);
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(deep.DoModal(), IDCANCEL);
    EXPECT_EQ(shownDepth, 14) << "the second opening shows the first one's values";

    CDlgMultiAnalize conditions;
    conditions.caption = u"着手分析";
    Script<CDlgMultiAnalize>([](CDlgMultiAnalize& d) {
        // The first OK is refused because of the depth alone. The second has a depth of 12 and
        // exactFrom 0, which shows that 0 is allowed in that field.
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_DEPTH, 0);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "no lookahead of 0 moves";
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_DEPTH, 12);
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_EXACT_FROM, 0);
        d.ClickButton(IDOK);
    });
    ui::test::PushModalResult(IDOK);
    ASSERT_EQ(conditions.DoModal(), IDOK);
    EXPECT_EQ(conditions.depth, 12);
    EXPECT_EQ(conditions.exactFrom, 0);
    // An OK refused part-way and then cancelled changes nothing: the next opening
    // shows the last analysis's conditions.
    Script<CDlgMultiAnalize>([](CDlgMultiAnalize& d) {
        // 14 is a valid depth and 61 is not a valid exactFrom. If the fields were stored one by
        // one before all were checked, depth would be left at 14 after the Cancel instead of 12.
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_DEPTH, 14);
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_EXACT_FROM, 61);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "exact solves from 61 empties";
        d.ClickButton(IDCANCEL);
    });
    ui::test::PushModalResult(IDOK);
    EXPECT_EQ(conditions.DoModal(), IDCANCEL);
    EXPECT_EQ(conditions.depth, 12);
    EXPECT_EQ(conditions.exactFrom, 0);
}

// With exactly one computer player the list shows that side and is disabled, whatever was
// remembered. With two or none the remembered side stays and can be changed. In the first row side
// 0 is remembered but only the second player is a computer, so 1 is shown.
TEST_F(TrainingDialogs, TheSimulationDialogOffersTheOnlyComputerAndKeepsTheChoiceOtherwise) {
    const struct {
        const char* name;
        bool black, white;
        int remembered;
        int shown;
        bool enabled;
    } rows[] = {
        {"only the second is a computer", false, true, 0, 1, false},
        {"only the first is a computer", true, false, 1, 0, false},
        {"both are computers", true, true, 1, 1, true},
        {"neither is a computer", false, false, 1, 1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        gameplay::SimulationSettings settings;
        // A mode other than the default of the list shows that the settings reach their control.
        settings.mode = 2;
        CDlgSimulation dlg(settings, r.remembered, false, r.black, r.white);
        Script<CDlgSimulation>([&](CDlgSimulation& d) {
            auto& player = d.Item<CComboBox>(CDlgSimulation::IDC_PLAYER);
            ASSERT_EQ(player.GetCount(), 2);
            EXPECT_EQ(player.GetLBText(0), u"現在の先手プレイヤー");
            EXPECT_EQ(player.GetLBText(1), u"現在の後手プレイヤー");
            EXPECT_EQ(player.GetCurSel(), r.shown);
            EXPECT_EQ(d.GetDlgItem(CDlgSimulation::IDC_PLAYER)->IsWindowEnabled(), r.enabled);
            EXPECT_EQ(d.Item<CComboBox>(CDlgSimulation::IDC_MODE).GetCurSel(), 2);
            d.ClickButton(IDOK);
        });
        ASSERT_EQ(dlg.DoModal(), IDOK);
        // OK must hand back the shown side even when the list was disabled and the user could not
        // touch it.
        EXPECT_EQ(dlg.side, r.shown);
    }

    // The defaults, and what OK hands back.
    gameplay::SimulationSettings settings;
    // Both players are computers, so the player list is enabled and can be moved to the second
    // side below.
    CDlgSimulation dlg(settings, 0, false, true, true);
    Script<CDlgSimulation>([](CDlgSimulation& d) {
        const struct {
            int id;
            int value;
        } defaults[] = {
            {CDlgSimulation::IDC_MIN_GAMES, 1},    {CDlgSimulation::IDC_WIN_LOW, 0},
            {CDlgSimulation::IDC_WIN_HIGH, 100},   {CDlgSimulation::IDC_LOSS_LOW, 0},
            {CDlgSimulation::IDC_LOSS_HIGH, 100},  {CDlgSimulation::IDC_DRAW_LOW, 0},
            {CDlgSimulation::IDC_DRAW_HIGH, 100},  {CDlgSimulation::IDC_WIN_WEIGHT, 2},
            {CDlgSimulation::IDC_LOSS_WEIGHT, -2}, {CDlgSimulation::IDC_DRAW_WEIGHT, 1},
        };
        // The cast makes this a comparison of signed numbers, which the default of -2 for a loss
        // needs.
        for (const auto& f : defaults) EXPECT_EQ(static_cast<int>(d.GetDlgItemInt(f.id)), f.value) << f.id;
        auto& mode = d.Item<CComboBox>(CDlgSimulation::IDC_MODE);
        ASSERT_EQ(mode.GetCount(), 4);
        EXPECT_EQ(mode.GetLBText(0), u"着手比率と同比率");
        EXPECT_EQ(mode.GetLBText(3), u"最高の勝敗ポイント比率");
        d.Item<CComboBox>(CDlgSimulation::IDC_PLAYER).SetCurSel(1);
        d.SetDlgItemInt(CDlgSimulation::IDC_MIN_GAMES, 5);
        // Entered as text with its sign; lossWeight must come back as the number -7.
        d.SetDlgItemText(CDlgSimulation::IDC_LOSS_WEIGHT, u"-7");
        mode.SetCurSel(3);
        d.CheckDlgButton(CDlgSimulation::IDC_STOP, 1);
        d.CheckDlgButton(CDlgSimulation::IDC_FROM_CURRENT, 1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.side, 1);
    EXPECT_EQ(dlg.settings.minGames, 5);
    EXPECT_EQ(dlg.settings.lossWeight, -7);
    EXPECT_EQ(dlg.settings.mode, 3);
    EXPECT_TRUE(dlg.settings.stopWithoutData);
    EXPECT_TRUE(dlg.fromCurrent);
}

// All the rates used lie within 0 to 100, so the range check lets them through and only the order
// of the two bounds decides. Equal bounds are a valid range: 40 to 40 closes the dialog, 60 to 40
// does not.
TEST_F(TrainingDialogs, TheSimulationDialogRefusesARateRangeTheWrongWayRound) {
    const struct {
        const char* name;
        int low, high;
        int lowId, highId;
        // When false, the row expects one warning and an open dialog, and the handler has to queue
        // an answer and cancel.
        bool closes;
    } rows[] = {
        {"win rate 60 to 40", 60, 40, CDlgSimulation::IDC_WIN_LOW, CDlgSimulation::IDC_WIN_HIGH, false},
        {"win rate 40 to 40", 40, 40, CDlgSimulation::IDC_WIN_LOW, CDlgSimulation::IDC_WIN_HIGH, true},
        {"draw rate 30 to 10", 30, 10, CDlgSimulation::IDC_DRAW_LOW, CDlgSimulation::IDC_DRAW_HIGH, false},
        {"loss rate 90 to 0", 90, 0, CDlgSimulation::IDC_LOSS_LOW, CDlgSimulation::IDC_LOSS_HIGH, false},
    };
    for (const auto& r : rows) {
        ui::test::ShownMessages().clear();
        gameplay::SimulationSettings settings;
        CDlgSimulation dlg(settings, 0, false, true, true);
        bool closed = false;
        Script<CDlgSimulation>([&](CDlgSimulation& d) {
            d.SetDlgItemInt(r.lowId, r.low);
            // Both bounds are set, so the result does not depend on the defaults of 0 and 100.
            d.SetDlgItemInt(r.highId, r.high);
            if (!r.closes) ui::test::PushModalResult(IDOK); // the warning
            d.ClickButton(IDOK);
            closed = d.HasEnded();
            if (!closed) d.ClickButton(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(closed, r.closes) << r.name;
        if (!r.closes) {
            // Fatal, because the next two lines read the first message.
            ASSERT_EQ(ui::test::ShownMessages().size(), 1u) << r.name;
            EXPECT_EQ(ui::test::ShownMessages()[0].text, u"入力値に問題があります。再入力して下さい。") << r.name;
            EXPECT_EQ(ui::test::ShownMessages()[0].caption, u"Kestrivandole") << r.name;
        }
    }
}

} // namespace
