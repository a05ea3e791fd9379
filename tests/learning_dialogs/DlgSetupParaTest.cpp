// The evaluation-data editor driven as a user does, on the built-in profile:
// the pruning-error pane (precision 100, uncovered moves, a refused precision that
// must not reach the table), the function and pattern weights with their bounds,
// the value order and its search, the board, initialising, export and closing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/document/ui/DlgDataInfo.h"
#include "game/learning/ui/DlgSetupPara.h"
#include "platform/base/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/PatternTables.h"
#include "tests/support/ChildClearance.h"
#include "tests/support/EdgeColours.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TemplateLayout.h"

using namespace ui;
using learning_ui::CDlgSetupPara;
using SetupParaDlg = CDlgSetupPara;

namespace {

QLineEdit* LineEdit(CDlgSetupPara& d, int id) { return qobject_cast<QLineEdit*>(d.GetDlgItem(id)->Widget()); }

// Replaces the edit's text in one change, as pasting over the whole text does: the
// number fields never read empty or as a lone sign on the way, which they refuse.
void Type(CDlgSetupPara& d, int id, const QString& text) {
    QLineEdit* edit = LineEdit(d, id);
    ASSERT_NE(edit, nullptr);
    ASSERT_FALSE(text.isEmpty());
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    edit->insert(text);
}

std::u16string Text(const CDlgSetupPara& d, int id) { return d.GetDlgItemText(id); }
bool Enabled(const CDlgSetupPara& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }

void ClickSquare(CDlgSetupPara& d, int square) {
    const Point p = d.Board().SquareCentre(square);
    QTest::mouseClick(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
}

std::vector<int16_t> PatternWeights(int p) {
    const PatternDef& d = g_EvalProfiles[0].patterns[p];
    return std::vector<int16_t>(d.weights.get(), d.weights.get() + d.stageCount * d.stateCount);
}

// Runs the editor with body inside its modal loop, answering the message boxes
// and small dialogs it opens in turn with answers; body ends the editor.
intptr_t RunEditor(CDlgSetupPara& dlg, const std::function<void(CDlgSetupPara&)>& body,
                   const std::vector<int>& answers = {}) {
    test::PushModal([&](CWnd& w) { body(static_cast<CDlgSetupPara&>(w)); });
    for (int a : answers) test::PushModalResult(a);
    return dlg.DoModal();
}

class EvalEditor : public testing::Test {
protected:
    void SetUp() override {
        test::SetScriptedModals(true);
        test::ClearModalScript();
        test::ShownMessages().clear();
        ResetEvalProfile(0);
        // Entry 0 ("読切") covers moves 1-30 only; entry 2 everything.
        MpcEntry& e = g_EvalProfiles[0].mpc[0];
        e.rangeCount = 1;
        e.from[0] = 0;
        e.to[0] = 29;
        e.predictionDepth[0] = 3;
        e.error[4][10] = 1234;
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        ResetEvalProfile(0);
    }
};

TEST_F(EvalEditor, PruningErrorsShowStoreAndRefuseWhatIsOutOfRange) {
    const MpcEntry before = g_EvalProfiles[0].mpc[0];
    CDlgSetupPara dlg;
    const intptr_t result = RunEditor(
        dlg,
        [&](CDlgSetupPara& d) {
            EXPECT_EQ(d.Item<CComboBox>(SetupParaDlg::IDC_MPC_ENTRY).GetLBText(0), u"読切");
            EXPECT_EQ(d.Item<CComboBox>(SetupParaDlg::IDC_MPC_ENTRY).GetLBText(1), u"3手") << "entry 1 is not in use";
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_MOVE), u"1");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_PRUNING), u"(枝狩り3手)");

            Type(d, SetupParaDlg::IDC_MOVE, "5");
            Type(d, SetupParaDlg::IDC_PRECISION, "10");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"2.468");

            // Precision 100 is 64 discs and stores nothing.
            Type(d, SetupParaDlg::IDC_PRECISION, "100");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"64");
            Type(d, SetupParaDlg::IDC_ERROR, "3");
            d.ClickButton(SetupParaDlg::IDC_MPC_STORE);
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"64");
            EXPECT_TRUE(d.Modified());
            EXPECT_EQ(std::memcmp(&g_EvalProfiles[0].mpc[0], &before, sizeof before), 0);

            // A typed precision past 100 brings the range message and is shown as
            // it reads, past the table: 64 discs. The store refuses it.
            test::ShownMessages().clear();
            Type(d, SetupParaDlg::IDC_PRECISION, "101");
            ASSERT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 100));
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"64");
            Type(d, SetupParaDlg::IDC_ERROR, "5");
            d.ClickButton(SetupParaDlg::IDC_MPC_STORE);
            EXPECT_EQ(std::memcmp(&g_EvalProfiles[0].mpc[0], &before, sizeof before), 0);
            ASSERT_FALSE(test::ShownMessages().empty());
            EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 100));
            Type(d, SetupParaDlg::IDC_PRECISION, "10");

            // A typed move past 60 brings the range message and lies in no range.
            test::ShownMessages().clear();
            Type(d, SetupParaDlg::IDC_MOVE, "61");
            ASSERT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(1, 60));
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_PRUNING), u"(枝狩り無し)");
            EXPECT_FALSE(Enabled(d, SetupParaDlg::IDC_MPC_STORE));
            Type(d, SetupParaDlg::IDC_MOVE, "5");
            Type(d, SetupParaDlg::IDC_PRECISION, "10");

            // A move outside every range: precision and error 0, their controls off.
            Type(d, SetupParaDlg::IDC_MOVE, "31");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_PRUNING), u"(枝狩り無し)");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_PRECISION), u"0");
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"0");
            for (int id : {SetupParaDlg::IDC_PRECISION, SetupParaDlg::IDC_ERROR, SetupParaDlg::IDC_MPC_STORE})
                EXPECT_FALSE(Enabled(d, id)) << id;
            EXPECT_TRUE(Enabled(d, SetupParaDlg::IDC_MOVE));
            d.Item<CSpinButtonCtrl>(SetupParaDlg::IDC_MOVE_SPIN).Step(-1); // back to move 30
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_MOVE), u"30");
            for (int id : {SetupParaDlg::IDC_PRECISION, SetupParaDlg::IDC_ERROR, SetupParaDlg::IDC_MPC_STORE})
                EXPECT_TRUE(Enabled(d, id)) << id;

            // A store: 100 discs is bounded to what a value holds.
            Type(d, SetupParaDlg::IDC_PRECISION, "99");
            Type(d, SetupParaDlg::IDC_ERROR, "1.5");
            d.ClickButton(SetupParaDlg::IDC_MPC_STORE);
            EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[29][99], 750);
            Type(d, SetupParaDlg::IDC_ERROR, "128");
            d.ClickButton(SetupParaDlg::IDC_MPC_STORE);
            EXPECT_EQ(g_EvalProfiles[0].mpc[0].error[29][99], 32000);
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"64");
            d.ClickButton(IDOK);
        },
        {IDOK /* typed precision 101 */, IDOK /* the store of precision 101 */, IDOK /* typed move 61 */,
         IDYES /* keep the changes */});
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dlg.Modified());
}

TEST_F(EvalEditor, FunctionWeightsAreBoundedAndCancelAsksFirst) {
    CDlgSetupPara dlg;
    const intptr_t result = RunEditor(
        dlg,
        [&](CDlgSetupPara& d) {
            auto& functions = d.Item<CComboBox>(SetupParaDlg::IDC_FUNCTION);
            ASSERT_EQ(functions.GetCount(), 4);
            EXPECT_EQ(functions.GetLBText(1), u"着手数");
            functions.Choose(1);
            auto& ranges = d.Item<CComboBox>(SetupParaDlg::IDC_FUNCTION_RANGE);
            EXPECT_EQ(ranges.GetLBText(0), u"局面1-4");
            ranges.Choose(2);
            struct Row {
                const char* typed;
                int16_t stored;
                const char16_t* shown;
            };
            for (const Row& r : {Row{"100", 32000, u"64"}, Row{"-100", -32000, u"-64"}, Row{"1.2345", 617, u"1.234"}}) {
                Type(d, SetupParaDlg::IDC_FUNCTION_WEIGHT, r.typed);
                d.ClickButton(SetupParaDlg::IDC_FUNCTION_STORE);
                EXPECT_EQ(g_EvalProfiles[0].features[1].weight[2], r.stored) << r.typed;
                EXPECT_EQ(Text(d, SetupParaDlg::IDC_FUNCTION_WEIGHT), r.shown);
            }
            d.ClickButton(IDCANCEL);
            EXPECT_FALSE(d.HasEnded()) << "No keeps the editor open";
            d.ClickButton(IDCANCEL);
        },
        {IDNO, IDYES});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dlg.Modified());
    ASSERT_EQ(test::ShownMessages().size(), 2u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"設定内容は変更されています。元に戻して終了しますか？");
}

TEST_F(EvalEditor, PatternIndicesWalkInBothOrdersAndStoresReachTheTwins) {
    constexpr int kDiagonal = 3; // four squares, two mirror pairs, 81 indices
    CDlgSetupPara dlg;
    RunEditor(dlg,
              [&](CDlgSetupPara& d) {
                  d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN).Choose(kDiagonal);
                  EXPECT_EQ(d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN_RANGE).GetLBText(0), u"局面33-36");
                  EXPECT_EQ(d.Item<CComboBox>(SetupParaDlg::IDC_PLACEMENT).GetLBText(3), u"盤面4/4");
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"0");

                  // Equal weights: value order lists the indices from the largest down.
                  d.ClickButton(SetupParaDlg::IDC_VALUE_ORDER);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"80");
                  EXPECT_EQ(d.ShownIndex(), 0);
                  d.ClickButton(SetupParaDlg::IDC_INDEX_ORDER);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"0");

                  // Typed indices are clamped; the arrows step by one within the range.
                  Type(d, SetupParaDlg::IDC_INDEX, "99999");
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"80");
                  test::ShownMessages().clear();
                  Type(d, SetupParaDlg::IDC_INDEX, "-5");
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"0");
                  ASSERT_EQ(test::ShownMessages().size(), 1u) << "a negative index is read with the range message";
                  EXPECT_EQ(test::ShownMessages().back().text, RangeMessage(0, 2147483647));
                  auto& spin = d.Item<CSpinButtonCtrl>(SetupParaDlg::IDC_INDEX_SPIN);
                  spin.Step(-1);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"0");
                  spin.Step(1);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"1");

                  // The board: D1 is the first square of the first placement, the most
                  // significant digit; three clicks bring it back to empty.
                  Type(d, SetupParaDlg::IDC_INDEX, "0");
                  for (int expected : {27, 54, 0}) {
                      ClickSquare(d, 3);
                      EXPECT_EQ(d.ShownIndex(), expected);
                      EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), QString::number(expected).toStdU16String());
                  }
                  ClickSquare(d, 0); // A1 is no square of the placement: no lasting effect
                  EXPECT_EQ(d.ShownIndex(), 0);
                  // Two quick clicks, the second a double click to the window system,
                  // step the square twice.
                  {
                      const Point p = d.Board().SquareCentre(3);
                      QTest::mouseClick(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
                      QTest::mouseDClick(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
                      QTest::mouseRelease(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
                      EXPECT_EQ(d.ShownIndex(), 54);
                      ClickSquare(d, 3);
                      EXPECT_EQ(d.ShownIndex(), 0);
                  }

                  // 40 discs is bounded to 32; the mirror gets it and the colour-swapped
                  // twins its negation.
                  Type(d, SetupParaDlg::IDC_INDEX, "41"); // black, black, black, white
                  Type(d, SetupParaDlg::IDC_PATTERN_WEIGHT, "40");
                  d.ClickButton(SetupParaDlg::IDC_PATTERN_STORE);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_PATTERN_WEIGHT), u"32");
                  const int16_t* w = g_EvalProfiles[0].patterns[kDiagonal].weights.get();
                  EXPECT_EQ(w[41], 16000);
                  EXPECT_EQ(w[43], 16000);  // black, black, white, black
                  EXPECT_EQ(w[79], -16000); // white, white, white, black
                  EXPECT_EQ(w[77], -16000); // white, white, black, white
                  EXPECT_TRUE(d.Modified());

                  // In value order the field follows the stored index to its new place.
                  d.ClickButton(SetupParaDlg::IDC_VALUE_ORDER);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"80");
                  Type(d, SetupParaDlg::IDC_PATTERN_WEIGHT, "-32");
                  d.ClickButton(SetupParaDlg::IDC_PATTERN_STORE);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"1") << "after 43, the larger index of the same weight";
                  EXPECT_EQ(d.ShownIndex(), 41);

                  // The nearest search: 32 discs finds the first 16000, -64 the first place.
                  Type(d, SetupParaDlg::IDC_SEARCH_VALUE, "32");
                  d.ClickButton(SetupParaDlg::IDC_SEARCH);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"79");
                  EXPECT_EQ(d.ShownIndex(), 79);
                  d.ClickButton(SetupParaDlg::IDC_INDEX_ORDER);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_INDEX), u"79");
                  Type(d, SetupParaDlg::IDC_SEARCH_VALUE, "-64");
                  d.ClickButton(SetupParaDlg::IDC_SEARCH);
                  EXPECT_EQ(d.ShownIndex(), 43);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_PATTERN_WEIGHT), u"-32");
                  // Beyond -64..64 the range message comes, and the search goes on with
                  // the value: above every weight to the last place, below to the first.
                  const struct {
                      const char* typed;
                      int index;
                  } beyond[] = {{"100", 77}, {"1e300", 77}, {"-100", 43}};
                  for (const auto& row : beyond) {
                      SCOPED_TRACE(row.typed);
                      Type(d, SetupParaDlg::IDC_SEARCH_VALUE, "0"); // the index's refresh reads it
                      d.ClickButton(SetupParaDlg::IDC_INDEX_ORDER);
                      Type(d, SetupParaDlg::IDC_INDEX, "0");
                      test::ShownMessages().clear();
                      Type(d, SetupParaDlg::IDC_SEARCH_VALUE, row.typed);
                      d.ClickButton(SetupParaDlg::IDC_SEARCH);
                      ASSERT_EQ(test::ShownMessages().size(), 1u);
                      EXPECT_EQ(test::ShownMessages().back().text, u"-64 から 64 までの数値を入力してください。");
                      EXPECT_EQ(d.ShownIndex(), row.index);
                  }

                  // A later range shows its own weight of the same index.
                  Type(d, SetupParaDlg::IDC_SEARCH_VALUE, "0");
                  d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN_RANGE).Choose(1);
                  EXPECT_EQ(d.ShownIndex(), 43);
                  EXPECT_EQ(Text(d, SetupParaDlg::IDC_PATTERN_WEIGHT), u"0");
                  d.ClickButton(IDOK);
              },
              {IDOK /* the range message of index -5 */, IDOK, IDOK, IDOK /* those of the searches beyond 64 */,
               IDYES});
}

// A number field emptied or left with a lone sign is read as the dialog reads
// every field: the integer message, once, and the field shows its number again,
// which is no edit that brings the message back. Typing goes on from there.
TEST_F(EvalEditor, AFieldThatIsNoIntegerBringsTheIntegerMessageOnceAndShowsItsNumberAgain) {
    constexpr int kDiagonal = 3;
    const struct {
        const char* name;
        int field;
        Qt::Key key; // over the whole text: Delete empties it, Minus leaves "-"
        std::u16string shownAgain;
        const char* typedAfter;
    } rows[] = {
        {"move emptied", SetupParaDlg::IDC_MOVE, Qt::Key_Delete, u"5", "6"},
        {"move a lone minus", SetupParaDlg::IDC_MOVE, Qt::Key_Minus, u"6", "5"},
        {"precision emptied", SetupParaDlg::IDC_PRECISION, Qt::Key_Delete, u"10", "11"},
        {"precision a lone minus", SetupParaDlg::IDC_PRECISION, Qt::Key_Minus, u"11", "10"},
        {"index emptied", SetupParaDlg::IDC_INDEX, Qt::Key_Delete, u"41", "42"},
        {"index a lone minus", SetupParaDlg::IDC_INDEX, Qt::Key_Minus, u"42", "41"},
    };
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN).Choose(kDiagonal);
        Type(d, SetupParaDlg::IDC_INDEX, "41");
        Type(d, SetupParaDlg::IDC_MOVE, "5");
        Type(d, SetupParaDlg::IDC_PRECISION, "10");
        ASSERT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"2.468");
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            test::ShownMessages().clear();
            test::PushModalResult(IDOK);
            QLineEdit* edit = LineEdit(d, row.field);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, row.key);
            ASSERT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(test::ShownMessages().back().text, u"整数を入力してください。");
            EXPECT_EQ(Text(d, row.field), row.shownAgain);
            EXPECT_EQ(test::PendingModalHandlers(), 0u);
            // The pane goes on with the number shown.
            EXPECT_EQ(d.ShownIndex(), Text(d, SetupParaDlg::IDC_INDEX) == u"41" ? 41 : 42);
            EXPECT_EQ(Text(d, SetupParaDlg::IDC_PRUNING), u"(枝狩り3手)");

            Type(d, row.field, row.typedAfter);
            EXPECT_EQ(test::ShownMessages().size(), 1u) << "a number typed after brings nothing";
            EXPECT_EQ(Text(d, row.field), QString(row.typedAfter).toStdU16String());
        }
        Type(d, SetupParaDlg::IDC_PRECISION, "10");
        EXPECT_EQ(Text(d, SetupParaDlg::IDC_ERROR), u"2.468") << "move 5 at precision 10 again";
        d.ClickButton(IDOK);
    });
}

// Every click that reads the fields checks all of them, not only its own: a
// field out of range elsewhere brings its range message, and the click goes on.
TEST_F(EvalEditor, EveryReadChecksEveryFieldAndTheClickGoesOn) {
    constexpr int kDiagonal = 3;
    const std::u16string search = u"-64 から 64 までの数値を入力してください。";
    const std::u16string error = u"0 から 128 までの数値を入力してください。";
    using Step = std::function<void(CDlgSetupPara&)>;
    const Step none = [](CDlgSetupPara&) {};
    struct Case {
        const char* name;
        Step prepare; // before the field is spoilt
        int field;
        const char* typed;
        std::u16string message;
        Step click;
        std::function<bool(CDlgSetupPara&)> wentOn;
        std::vector<int> answers; // before the range message
    };
    const Case cases[] = {
        {"function store, search value 100",
         [](CDlgSetupPara& d) {
             d.Item<CComboBox>(SetupParaDlg::IDC_FUNCTION).Choose(1);
             d.Item<CComboBox>(SetupParaDlg::IDC_FUNCTION_RANGE).Choose(2);
             Type(d, SetupParaDlg::IDC_FUNCTION_WEIGHT, "1.5");
         },
         SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_FUNCTION_STORE); },
         [](CDlgSetupPara&) { return g_EvalProfiles[0].features[1].weight[2] == 750; }, {}},
        {"pattern store, error value 200",
         [](CDlgSetupPara& d) {
             Type(d, SetupParaDlg::IDC_INDEX, "41");
             Type(d, SetupParaDlg::IDC_PATTERN_WEIGHT, "2");
         },
         SetupParaDlg::IDC_ERROR, "200", error,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_PATTERN_STORE); },
         [](CDlgSetupPara&) { return g_EvalProfiles[0].patterns[kDiagonal].weights[41] == 1000; }, {}},
        {"error store, search value -65",
         [](CDlgSetupPara& d) {
             Type(d, SetupParaDlg::IDC_MOVE, "5");
             Type(d, SetupParaDlg::IDC_PRECISION, "10");
             Type(d, SetupParaDlg::IDC_ERROR, "1.5");
         },
         SetupParaDlg::IDC_SEARCH_VALUE, "-65", search,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_MPC_STORE); },
         [](CDlgSetupPara&) { return g_EvalProfiles[0].mpc[0].error[4][10] == 750; }, {}},
        {"search, error value 200", [](CDlgSetupPara& d) { Type(d, SetupParaDlg::IDC_SEARCH_VALUE, "-64"); },
         SetupParaDlg::IDC_ERROR, "200", error, [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_SEARCH); },
         // Every weight is 0 and the search is below them all: the first place.
         [](CDlgSetupPara& d) { return d.ShownIndex() == 80; }, {}},
        {"initialise, search value 100", none, SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_INITIALISE); },
         [](CDlgSetupPara& d) { return d.Modified() && g_EvalProfiles[0].mpc[0].error[4][10] == 0; }, {IDYES}},
        {"board click, search value 100", none, SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { ClickSquare(d, 3); }, [](CDlgSetupPara& d) { return d.ShownIndex() == 27; }, {}},
        {"index order, search value 100", [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_VALUE_ORDER); },
         SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_INDEX_ORDER); },
         [](CDlgSetupPara& d) { return Text(d, SetupParaDlg::IDC_INDEX) == u"0"; }, {}},
        {"value order, search value 100", none, SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.ClickButton(SetupParaDlg::IDC_VALUE_ORDER); },
         // Every weight is 0: index 0 is the last place.
         [](CDlgSetupPara& d) { return Text(d, SetupParaDlg::IDC_INDEX) == u"80"; }, {}},
        {"move step, search value 100",
         [](CDlgSetupPara& d) {
             Type(d, SetupParaDlg::IDC_MOVE, "4");
             Type(d, SetupParaDlg::IDC_PRECISION, "10");
         },
         SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.Item<CSpinButtonCtrl>(SetupParaDlg::IDC_MOVE_SPIN).Step(1); },
         [](CDlgSetupPara& d) { return Text(d, SetupParaDlg::IDC_ERROR) == u"2.468"; }, {}},
        {"pruning entry, search value 100", [](CDlgSetupPara& d) { Type(d, SetupParaDlg::IDC_MOVE, "31"); },
         SetupParaDlg::IDC_SEARCH_VALUE, "100", search,
         [](CDlgSetupPara& d) { d.Item<CComboBox>(SetupParaDlg::IDC_MPC_ENTRY).Choose(1); },
         // The entry of three moves covers move 31.
         [](CDlgSetupPara& d) { return Text(d, SetupParaDlg::IDC_PRUNING) != u"(枝狩り無し)"; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        bool wentOn = false;
        std::vector<test::ShownMessage> shown;
        CDlgSetupPara dlg;
        std::vector<int> answers = c.answers;
        answers.push_back(IDOK);  // the range message
        answers.push_back(IDYES); // Cancel after a change: undo and close
        RunEditor(
            dlg,
            [&](CDlgSetupPara& d) {
                d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN).Choose(kDiagonal);
                c.prepare(d);
                Type(d, c.field, c.typed);
                test::ShownMessages().clear();
                c.click(d);
                shown = test::ShownMessages();
                wentOn = c.wentOn(d);
                Type(d, c.field, "0");
                d.ClickButton(IDCANCEL);
                if (!d.HasEnded()) d.EndDialog(IDCANCEL);
            },
            answers);
        test::ClearModalScript();
        std::vector<std::u16string> texts;
        for (const test::ShownMessage& m : shown)
            if (m.text.find(u"入力してください") != std::u16string::npos) texts.push_back(m.text);
        EXPECT_EQ(texts, std::vector<std::u16string>{c.message});
        EXPECT_TRUE(wentOn) << "the click goes on after the message";
        ResetEvalProfile(0);
    }
}

// A disc fills its square's box: along the middle row and column its black runs
// into the grid lines, up to the grey squares beyond them.
TEST_F(EvalEditor, ADiscFillsItsSquareUpToTheGridLines) {
    constexpr int kDiagonal = 3; // D1 is the most significant square of its first placement
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN).Choose(kDiagonal);
        Type(d, SetupParaDlg::IDC_INDEX, "27"); // a black disc on D1 alone
        const QImage image = d.Board().Widget()->grab().toImage();
        const Point c = d.Board().SquareCentre(3);
        const auto black = [&](int x, int y) { return QColor(image.pixel(x, y)) == QColor(Qt::black); };
        ASSERT_TRUE(black(c.x, c.y));
        int left = c.x, right = c.x, bottom = c.y;
        while (black(left - 1, c.y)) --left;
        while (black(right + 1, c.y)) ++right;
        while (black(c.x, bottom + 1)) ++bottom;
        const QColor grey(128, 128, 128); // C1, E1 and D2 lie outside the placement
        EXPECT_EQ(QColor(image.pixel(left - 1, c.y)), grey);
        EXPECT_EQ(QColor(image.pixel(right + 1, c.y)), grey);
        EXPECT_EQ(QColor(image.pixel(c.x, bottom + 1)), grey);
        d.ClickButton(IDOK);
    });
}

// Around the grid the board shows what the group it stands in shows beside it,
// with no frame of another shade, and its letters take the face's text colour.
TEST_F(EvalEditor, TheBoardStandsOnTheGroupsFace) {
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        QPalette colours = d.Widget()->palette();
        colours.setColor(QPalette::Window, QColor(200, 220, 180));
        colours.setColor(QPalette::WindowText, QColor(150, 0, 150));
        d.Widget()->setPalette(colours);
        const uitest::EdgeColours edge = uitest::EdgeColoursOf(d.Board().Widget());
        EXPECT_EQ(edge.insideLeft, edge.outsideLeft);
        EXPECT_EQ(edge.insideTop, edge.outsideTop);
        const QImage image = d.Board().Widget()->grab().toImage();
        const Point a1 = d.Board().SquareCentre(0);
        int letters = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < a1.y - 2; ++y) letters += QColor(image.pixel(x, y)) == QColor(150, 0, 150);
        EXPECT_GT(letters, 0) << "the column letters in the face's text colour";
        d.ClickButton(IDOK);
    });
}

TEST_F(EvalEditor, ResizingScalesTheControlsAndTheBoardTakesClicksAtItsNewSize) {
    constexpr int kDiagonal = 3; // D1 is the most significant square of its first placement
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        QWidget* w = d.Widget();
        const QSize first = w->size();
        EXPECT_EQ(w->minimumSize(), first) << "the first size is the smallest";
        d.Item<CComboBox>(SetupParaDlg::IDC_PATTERN).Choose(kDiagonal);
        const QRect board = d.Board().Widget()->geometry();
        const QRect weight = d.GetDlgItem(SetupParaDlg::IDC_PATTERN_WEIGHT)->Widget()->geometry();
        const QRect ok = d.GetDlgItem(IDOK)->Widget()->geometry();
        const Point d1 = d.Board().SquareCentre(3);

        w->resize(first.width() * 2, first.height() * 2);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(d.Scale(), 2.0);
        const QRect grown = d.Board().Widget()->geometry();
        EXPECT_NEAR(grown.left(), board.left() * 2, 1);
        EXPECT_NEAR(grown.top(), board.top() * 2, 1);
        EXPECT_NEAR(grown.width(), board.width() * 2, 1);
        EXPECT_NEAR(grown.height(), board.height() * 2, 1);
        EXPECT_NEAR(d.GetDlgItem(SetupParaDlg::IDC_PATTERN_WEIGHT)->Widget()->geometry().left(), weight.left() * 2, 1);
        EXPECT_NEAR(d.GetDlgItem(IDOK)->Widget()->geometry().top(), ok.top() * 2, 1);
        EXPECT_LE(d.GetDlgItem(IDOK)->Widget()->geometry().right(), w->width());

        // Where D1 now is: twice as far from the board's corner.
        QTest::mouseClick(d.Board().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(d1.x * 2, d1.y * 2));
        EXPECT_EQ(d.ShownIndex(), 27);
        d.ClickButton(IDCANCEL);
    });
}

// The small board's grid lies at (30, 105) with cells of 18, in parts of a client
// width of 348, at the first size, at twice that and in a window made only wider
// (which the dialog then makes as much taller); every other control keeps clear
// of it and inside the client area.
TEST_F(EvalEditor, TheBoardLiesWhereTheClientWidthPutsItAndTheControlsKeepClearOfIt) {
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        QWidget* w = d.Widget();
        const QSize first = w->size();
        const auto expectBoard = [&](const std::string& when) {
            const double s = w->width() / 348.0;
            const int x0 = int(30 * s), y0 = int(105 * s), cell = int(18 * s);
            // One cell above and to the left of the grid holds the letters and
            // digits; the last lines lie on the window's last pixels.
            EXPECT_EQ(d.Board().Widget()->geometry(), QRect(x0 - cell, y0 - cell, 9 * cell + 1, 9 * cell + 1)) << when;
            const Point a1 = d.Board().SquareCentre(0), h8 = d.Board().SquareCentre(63);
            EXPECT_EQ(QPoint(a1.x, a1.y) + d.Board().Widget()->pos(), QPoint(x0 + cell / 2, y0 + cell / 2)) << when;
            EXPECT_EQ(h8.x - a1.x, 7 * cell) << when;
            uitest::ExpectChildrenClearOf(w, d.Board().Widget(), when);
        };
        expectBoard("first size");
        struct Size {
            int width, height; // in halves of the first size
            const char* what;
        };
        for (const Size& c : {Size{4, 4, "twice the size"}, Size{3, 2, "only wider"}, Size{2, 2, "back"}}) {
            w->resize(first.width() * c.width / 2, first.height() * c.height / 2);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(w->width(), first.width() * c.width / 2) << c.what;
            EXPECT_GE(w->height(), first.height() * c.width / 2) << c.what << ": as much taller as wider";
            expectBoard(c.what);
        }
        d.ClickButton(IDCANCEL);
    });
}

// The initialisation question is the main window's, not the editor's.
TEST_F(EvalEditor, TheInitialiseQuestionBelongsToTheMainWindow) {
    CWnd main;
    CWnd* const before = GetMainWnd();
    SetMainWnd(&main);
    CWnd* owner = nullptr;
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        test::PushModal([&](CWnd& w) {
            auto& box = static_cast<CMyMessageBox&>(w);
            owner = box.owner;
            box.EndDialog(IDNO);
        });
        d.ClickButton(SetupParaDlg::IDC_INITIALISE);
        d.ClickButton(IDOK);
    });
    SetMainWnd(before);
    EXPECT_EQ(owner, &main);
}

TEST_F(EvalEditor, InitialiseAskedNoChangesNothingAndYesZeroesEveryTable) {
    g_EvalProfiles[0].patterns[0].weights[0] = 100;
    g_EvalProfiles[0].features[0].weight[0] = 7;
    const std::vector<int16_t> before = PatternWeights(0);
    {
        CDlgSetupPara untouched;
        EXPECT_EQ(RunEditor(untouched, [](CDlgSetupPara& d) { d.ClickButton(IDOK); }), IDOK);
        EXPECT_TRUE(test::ShownMessages().empty()) << "no change, no question";
    }
    CDlgSetupPara dlg;
    const intptr_t result = RunEditor(dlg,
                                      [&](CDlgSetupPara& d) {
                                          EXPECT_EQ(Text(d, SetupParaDlg::IDC_PATTERN_WEIGHT), u"0.2");
                                          d.ClickButton(SetupParaDlg::IDC_INITIALISE);
                                          EXPECT_FALSE(d.Modified());
                                          EXPECT_EQ(PatternWeights(0), before);
                                          d.ClickButton(SetupParaDlg::IDC_INITIALISE);
                                          EXPECT_TRUE(d.Modified());
                                          EXPECT_EQ(Text(d, SetupParaDlg::IDC_PATTERN_WEIGHT), u"0");
                                          EXPECT_EQ(Text(d, SetupParaDlg::IDC_FUNCTION_WEIGHT), u"0");
                                          d.ClickButton(IDOK);
                                      },
                                      {IDNO, IDYES, IDYES});
    EXPECT_EQ(result, IDOK);
    const EvalProfile& p = g_EvalProfiles[0];
    int nonZero = 0;
    for (int i = 0; i < p.patternCount; ++i)
        for (int16_t v : PatternWeights(i)) nonZero += v != 0;
    for (int i = 0; i < p.featureCount; ++i)
        for (int s = 0; s < p.features[i].stageCount; ++s) nonZero += p.features[i].weight[s] != 0;
    for (const MpcEntry& e : p.mpc)
        for (const auto& move : e.error)
            for (int16_t v : move) nonZero += v != 0;
    EXPECT_EQ(nonZero, 0);
    EXPECT_EQ(p.mpc[0].rangeCount, 1) << "the stage ranges stay";
    ASSERT_EQ(test::ShownMessages().size(), 3u);
    EXPECT_EQ(test::ShownMessages()[2].text, u"設定内容は変更されています。更新して終了しますか？");
}

TEST_F(EvalEditor, AProfileWithoutEntriesDisablesThatPane) {
    EvalProfile& p = g_EvalProfiles[0];
    for (MpcEntry& e : p.mpc) e.rangeCount = 0;
    const int patterns = p.patternCount, features = p.featureCount;
    p.patternCount = 0;
    p.featureCount = 0;
    CDlgSetupPara dlg;
    RunEditor(dlg, [&](CDlgSetupPara& d) {
        for (int id : {SetupParaDlg::IDC_MPC_ENTRY, SetupParaDlg::IDC_MOVE, SetupParaDlg::IDC_MOVE_SPIN,
                       SetupParaDlg::IDC_PRECISION, SetupParaDlg::IDC_PRECISION_SPIN, SetupParaDlg::IDC_ERROR,
                       SetupParaDlg::IDC_MPC_STORE, SetupParaDlg::IDC_PATTERN, SetupParaDlg::IDC_PATTERN_RANGE,
                       SetupParaDlg::IDC_PLACEMENT, SetupParaDlg::IDC_INDEX, SetupParaDlg::IDC_SEARCH,
                       SetupParaDlg::IDC_PATTERN_STORE, SetupParaDlg::IDC_VALUE_ORDER, SetupParaDlg::IDC_FUNCTION,
                       SetupParaDlg::IDC_FUNCTION_STORE})
            EXPECT_FALSE(Enabled(d, id)) << id;
        EXPECT_EQ(Text(d, SetupParaDlg::IDC_MOVE), u"1");
        ClickSquare(d, 3); // nothing to show or change
        EXPECT_EQ(d.ShownIndex(), 0);
        d.ClickButton(IDOK);
    });
    EXPECT_FALSE(dlg.Modified());
    p.patternCount = patterns;
    p.featureCount = features;
}

TEST_F(EvalEditor, ExportWritesTheProfileAndANewNameCountsAsAChange) {
    SetPasswordProtection(true);
    testsupport::TempFolder folder("ks_evaledit_");
    const std::string path = folder.Path() + "/試験.zke";
    std::u16string remembered;
    CDlgSetupPara dlg;
    dlg.initialDir = [&](int kind) {
        EXPECT_EQ(kind, CDlgSetupPara::kEvalDirKind);
        return platform::ProgramPath(folder.Path());
    };
    dlg.setInitialDir = [&](int, const std::u16string& f) { remembered = f; };
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgSetupPara&>(w);
        d.ClickButton(SetupParaDlg::IDC_EXPORT); // a new name, then the password is cancelled
        EXPECT_TRUE(d.Modified());
        EXPECT_FALSE(std::filesystem::exists(path));
        d.ClickButton(SetupParaDlg::IDC_EXPORT); // no password; the file is chosen
        EXPECT_TRUE(std::filesystem::exists(path));
        d.ClickButton(IDCANCEL);
    });
    test::PushModal([](CWnd& w) {
        auto& info = static_cast<CDlgDataInfo&>(w);
        info.SetDlgItemText(CDlgDataInfo::IDC_NAME, u"試験データ 1.0");
        info.ClickButton(IDOK);
    });
    test::PushModalResult(IDCANCEL); // the password
    test::PushModal([](CWnd& w) {
        auto& info = static_cast<CDlgDataInfo&>(w);
        EXPECT_EQ(info.GetDlgItemText(CDlgDataInfo::IDC_NAME), u"試験データ 1.0") << "kept in the profile";
        info.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK); // an empty password: none
    test::PushModal([&](CWnd& w) {
        auto& f = dynamic_cast<CMyFileDialog&>(w);
        f.SetChosen({platform::ProgramPath(path)});
        f.EndDialog(IDOK);
    });
    test::PushModalResult(IDYES); // drop the change
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(remembered, platform::ProgramPath(folder.Path()));
    ResetEvalProfile(1);
    ASSERT_EQ(LoadEvalProfile(1, platform::ProgramPath(path).c_str(), nullptr), 0);
    EXPECT_EQ(std::u16string(g_EvalProfiles[1].header.name), u"試験データ 1.0");
    EXPECT_EQ(g_EvalProfiles[1].header.editAllowed, 1);
    ResetEvalProfile(1);
    SetPasswordProtection(false);
}

// None of the editor's boxes has a caption of its own: each is titled with the
// application's title.
TEST_F(EvalEditor, EveryBoxItShowsIsTitledWithTheApplicationsTitle) {
    testsupport::TempFolder folder("ks_evaledit_");
    const std::string unwritable = folder.Path() + "/無い/試験.zke";
    CDlgSetupPara dlg;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgSetupPara&>(w);
        d.ClickButton(SetupParaDlg::IDC_INITIALISE); // Yes: the tables change
        d.ClickButton(SetupParaDlg::IDC_EXPORT);     // into a folder that is not there
        d.ClickButton(IDOK);                         // No keeps the editor
        d.ClickButton(IDCANCEL);                     // Yes drops the change
    });
    test::PushModalResult(IDYES); // initialise
    test::PushModal([](CWnd& w) { static_cast<CDlgDataInfo&>(w).ClickButton(IDOK); });
    test::PushModal([&](CWnd& w) {
        auto& f = dynamic_cast<CMyFileDialog&>(w);
        f.SetChosen({platform::ProgramPath(unwritable)});
        f.EndDialog(IDOK);
    });
    test::PushModalResult(IDOK);  // the export failed
    test::PushModalResult(IDNO);  // OK with changes
    test::PushModalResult(IDYES); // Cancel with changes
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    std::vector<std::u16string> texts;
    for (const test::ShownMessage& m : test::ShownMessages()) {
        texts.push_back(m.text);
        EXPECT_EQ(m.caption, ui::AppTitle()) << QString::fromStdU16String(m.text).toStdString();
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"現在の全データが破棄されます。\n\n初期化を実行しますか？",
                                                  u"ファイル保存に失敗しました",
                                                  u"設定内容は変更されています。更新して終了しますか？",
                                                  u"設定内容は変更されています。元に戻して終了しますか？"}));
}

TEST(EvalEditorLayout, EveryTextFits) {
    ResetEvalProfile(0);
    CDlgSetupPara dlg;
    test::PushModal([](CWnd& w) { static_cast<CDialog&>(w).ClickButton(IDOK); });
    dlg.DoModal();
    uitest::ExpectEveryTemplateTextFits(2);
}

} // namespace
