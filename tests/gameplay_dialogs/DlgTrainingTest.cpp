// The small dialogs of the training and analysis commands: presets, range checks
// and what OK hands back.
#include <gtest/gtest.h>

#include <functional>

#include "game/gameplay/ui/DlgTraining.h"
#include "platform/ui/ModalScript.h"

using namespace gameplay;
using namespace ui;

namespace {

class TrainingDialogs : public testing::Test {
protected:
    void SetUp() override {
        test::SetScriptedModals(true);
        test::ClearModalScript();
        test::ShownMessages().clear();
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        test::SetScriptedModals(false);
    }
    template <class D>
    static void Script(const std::function<void(D&)>& body) {
        test::PushModal([body](CWnd& w) { body(static_cast<D&>(w)); });
    }
};

TEST_F(TrainingDialogs, OpeningTrainingListsTheOpeningsAndFallsBackToTheRandomChoice) {
    gameplay::OpeningTrainingChoice choice;
    choice.openingText = u"消えた定石 (9手)";
    choice.openingIndex = 4;
    choice.firstMove = 3;
    const std::vector<std::pair<std::u16string, int>> openings = {{u"虎", 5}, {u"牛", 6}};
    CDlgTrainS dlg(choice, openings, u"定石打ち");
    int shownEntry = -1, entries = 0;
    Script<CDlgTrainS>([&](CDlgTrainS& d) {
        auto& list = d.Item<CComboBox>(CDlgTrainS::IDC_OPENING);
        shownEntry = list.GetCurSel();
        entries = list.GetCount();
        EXPECT_EQ(list.GetLBText(2), u"牛 (6手)");
        EXPECT_EQ(d.GetCheckedRadioButton(CDlgTrainS::IDC_FIRST_F5, CDlgTrainS::IDC_FIRST_D3),
                  CDlgTrainS::IDC_FIRST_D3);
        list.SetCurSel(2);
        d.SetDlgItemInt(CDlgTrainS::IDC_SECONDS, 61);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "61 seconds is refused";
        d.SetDlgItemInt(CDlgTrainS::IDC_SECONDS, 60);
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK); // the range message
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownEntry, 0) << "an opening that is gone gives the random choice";
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(dlg.choice.openingText, u"牛 (6手)");
    EXPECT_EQ(dlg.choice.openingIndex, 1);
    EXPECT_EQ(dlg.choice.seconds, 60);
    ASSERT_FALSE(test::ShownMessages().empty());
    EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 60));
}

TEST_F(TrainingDialogs, EndgameTrainingAndRandomStartCheckTheirRanges) {
    gameplay::EndgameTrainingChoice choice;
    CDlgTrainE train(choice, u"終盤打ち");
    Script<CDlgTrainE>([](CDlgTrainE& d) {
        EXPECT_EQ(d.Item<CComboBox>(CDlgTrainE::IDC_SOURCE).GetCurSel(), 0);
        d.Item<CComboBox>(CDlgTrainE::IDC_SOURCE).SetCurSel(1);
        d.SetDlgItemInt(CDlgTrainE::IDC_EMPTIES, 20);
        d.SetDlgItemInt(CDlgTrainE::IDC_TARGET, -65);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemInt(CDlgTrainE::IDC_TARGET, -64);
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    ASSERT_EQ(train.DoModal(), IDOK);
    EXPECT_EQ(train.choice.source, 1);
    EXPECT_EQ(train.choice.empties, 20);
    EXPECT_EQ(train.choice.targetDiscs, -64);

    gameplay::StartModeSettings start;
    CDlgRandStart rand(start);
    Script<CDlgRandStart>([](CDlgRandStart& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgRandStart::IDC_LOWER), 10);
        EXPECT_FALSE(d.GetDlgItem(CDlgRandStart::IDC_SEQUENCE)->IsWindowEnabled());
        d.ClickButton(CDlgRandStart::IDC_FIXED);
        EXPECT_TRUE(d.GetDlgItem(CDlgRandStart::IDC_SEQUENCE)->IsWindowEnabled());
        d.SetDlgItemInt(CDlgRandStart::IDC_LOWER, 20);
        d.SetDlgItemInt(CDlgRandStart::IDC_UPPER, 15);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "the upper bound below the lower one";
        d.SetDlgItemInt(CDlgRandStart::IDC_UPPER, 25);
        d.SetDlgItemInt(CDlgRandStart::IDC_SEQUENCE, 31);
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    ASSERT_EQ(rand.DoModal(), IDOK);
    EXPECT_EQ(rand.lower, 20);
    EXPECT_EQ(rand.upper, 25);
    EXPECT_EQ(rand.fixed, 1);
    EXPECT_EQ(rand.sequence, 31);
}

TEST_F(TrainingDialogs, AnalysisDialogsKeepTheirValuesAndRefuseOutOfRangeEntries) {
    CDlgEvalDeep deep;
    Script<CDlgEvalDeep>([](CDlgEvalDeep& d) {
        EXPECT_EQ(d.GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH), 8);
        EXPECT_EQ(d.GetDlgItemInt(CDlgEvalDeep::IDC_PRECISION), 50);
        d.SetDlgItemInt(CDlgEvalDeep::IDC_DEPTH, 14);
        d.SetDlgItemInt(CDlgEvalDeep::IDC_PRECISION, 101);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.SetDlgItemInt(CDlgEvalDeep::IDC_PRECISION, 80);
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    ASSERT_EQ(deep.DoModal(), IDOK);
    EXPECT_EQ(deep.depth, 14);
    EXPECT_EQ(deep.precision, 80);
    int shownDepth = 0;
    Script<CDlgEvalDeep>([&](CDlgEvalDeep& d) {
        shownDepth = d.GetDlgItemInt(CDlgEvalDeep::IDC_DEPTH);
        d.ClickButton(IDCANCEL);
    });
    EXPECT_EQ(deep.DoModal(), IDCANCEL);
    EXPECT_EQ(shownDepth, 14) << "the second opening shows the first one's values";

    CDlgMultiAnalize conditions;
    conditions.caption = u"着手分析";
    Script<CDlgMultiAnalize>([](CDlgMultiAnalize& d) {
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_DEPTH, 0);
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "no lookahead of 0 moves";
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_DEPTH, 12);
        d.SetDlgItemInt(CDlgMultiAnalize::IDC_EXACT_FROM, 0);
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);
    ASSERT_EQ(conditions.DoModal(), IDOK);
    EXPECT_EQ(conditions.depth, 12);
    EXPECT_EQ(conditions.exactFrom, 0);
}

TEST_F(TrainingDialogs, TheSimulationDialogOffersOnlyTheComputerSide) {
    gameplay::SimulationSettings settings;
    CDlgSimulation dlg(settings, 0, false, false, true);
    EXPECT_EQ(dlg.side, 1) << "black is not a computer";
    Script<CDlgSimulation>([](CDlgSimulation& d) {
        EXPECT_FALSE(d.GetDlgItem(CDlgSimulation::IDC_BLACK)->IsWindowEnabled());
        EXPECT_EQ(d.GetCheckedRadioButton(CDlgSimulation::IDC_BLACK, CDlgSimulation::IDC_WHITE),
                  CDlgSimulation::IDC_WHITE);
        d.SetDlgItemInt(CDlgSimulation::IDC_MIN_GAMES, 5);
        d.Item<CComboBox>(CDlgSimulation::IDC_MODE).SetCurSel(3);
        d.CheckDlgButton(CDlgSimulation::IDC_STOP, 1);
        d.ClickButton(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.settings.minGames, 5);
    EXPECT_EQ(dlg.settings.mode, 3);
    EXPECT_TRUE(dlg.settings.stopWithoutData);
    EXPECT_FALSE(dlg.fromCurrent);
}

TEST_F(TrainingDialogs, TheSimulationDialogRefusesARateRangeTheWrongWayRound) {
    const struct {
        const char* name;
        int low, high;
        int lowId, highId;
        bool closes;
    } rows[] = {
        {"win rate 60 to 40", 60, 40, CDlgSimulation::IDC_WIN_LOW, CDlgSimulation::IDC_WIN_HIGH, false},
        {"win rate 40 to 40", 40, 40, CDlgSimulation::IDC_WIN_LOW, CDlgSimulation::IDC_WIN_HIGH, true},
        {"draw rate 30 to 10", 30, 10, CDlgSimulation::IDC_DRAW_LOW, CDlgSimulation::IDC_DRAW_HIGH, false},
        {"loss rate 90 to 0", 90, 0, CDlgSimulation::IDC_LOSS_LOW, CDlgSimulation::IDC_LOSS_HIGH, false},
    };
    for (const auto& r : rows) {
        test::ShownMessages().clear();
        gameplay::SimulationSettings settings;
        CDlgSimulation dlg(settings, 0, false, true, true);
        bool closed = false;
        Script<CDlgSimulation>([&](CDlgSimulation& d) {
            d.SetDlgItemInt(r.lowId, r.low);
            d.SetDlgItemInt(r.highId, r.high);
            if (!r.closes) test::PushModalResult(IDOK); // the warning
            d.ClickButton(IDOK);
            closed = d.HasEnded();
            if (!closed) d.ClickButton(IDCANCEL);
        });
        dlg.DoModal();
        EXPECT_EQ(closed, r.closes) << r.name;
        if (!r.closes) {
            ASSERT_EQ(test::ShownMessages().size(), 1u) << r.name;
            EXPECT_EQ(test::ShownMessages()[0].text, u"入力値に問題があります。再入力して下さい。") << r.name;
            EXPECT_EQ(test::ShownMessages()[0].caption, u"Kestrivandole") << r.name;
        }
    }
}

} // namespace
