// The evaluation learning dialog driven as a user does, on a small profile and a
// database of random finished games: a run learns what the learning core learns,
// a stop leaves whole iterations only, and closing during a run waits for the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/learning/EvalStudy.h"
#include "game/learning/PatternCoverage.h"
#include "game/learning/PlayLogDatabase.h"
#include "game/learning/ui/DlgEvalStudy.h"
#include "game/learning/ui/DlgPtnRate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"
#include "tests/support/RandomRecordGame.h"
#include "tests/support/SmallEvalProfile.h"
#include "tests/support/TemplateLayout.h"
#include "tests/support/WaitUntil.h"

using namespace ui;
using learning_ui::CDlgEvalStudy;

namespace {

// Profile 0 with one 4-square pattern on the four edges (stage ranges of moves
// 0-29 and 30-59 when split) and no feature rows.
void SmallProfile(bool split = false) {
    if (split)
        testsupport::SmallProfile({{0, 29}, {30, 59}}, u"辺");
    else
        testsupport::SmallProfile({{0, 59}}, u"辺");
}

std::vector<int16_t> Weights() {
    const int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    return std::vector<int16_t>(w, w + 81);
}

class EvalStudyDialog : public testing::Test {
protected:
    void SetUp() override {
        test::SetScriptedModals(true);
        test::ClearModalScript();
        test::ShownMessages().clear();
        for (uint64_t seed = 1; seed <= 40; ++seed)
            ASSERT_GT(database_.AddGameFromMoves(0, "a", "b", nullptr, 1, testdata::RandomRecordGame(seed), ""), 0);
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // The weights the learning core gives after iterations on the same games.
    std::vector<int16_t> CoreWeights(int iterations) {
        SmallProfile();
        CEvalStudy study;
        EXPECT_TRUE(study.Setup(1));
        CPlayLog data;
        study.JobState() = STUDY_RUNNING;
        study.RunLearning(
            data, [this](CPlayLog& log) { return AddDatabaseGames(log, database_); }, iterations);
        return Weights();
    }
    static void WaitForJobEnd(CDlgEvalStudy& d) {
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return !d.JobRunning();
        }));
    }
    CGameDatabase database_;
};

TEST_F(EvalStudyDialog, ARunLearnsWhatTheCoreLearnsAndOkIsConfirmed) {
    const std::vector<int16_t> expected = CoreWeights(3);
    ASSERT_NE(expected, std::vector<int16_t>(81, 0)) << "the games teach something";
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    std::u16string total;
    std::vector<std::u16string> log;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        total = d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL);
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 0);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        EXPECT_FALSE(d.JobRunning()) << "0 iterations is refused";
        d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 3);
        d.ClickButton(CDlgEvalStudy::IDC_START);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"終了(&G)");
        WaitForJobEnd(d);
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
        log = d.LogLines();
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded()) << "No keeps the dialog open";
        d.ClickButton(IDOK);
    });
    test::PushModalResult(IDOK);  // the range message
    test::PushModalResult(IDNO);  // keep the changed data? no: stay
    test::PushModalResult(IDYES); // yes: close and keep
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(total, u"40");
    EXPECT_TRUE(dlg.Changed());
    EXPECT_EQ(Weights(), expected);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), u"反復学習終了") << "the newest line is on top";
    EXPECT_EQ(log.back(), u"反復学習開始");
}

TEST_F(EvalStudyDialog, WithoutLearningDataNothingStarts) {
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_USE_DATABASE); // unchecks it
        EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_TOTAL), u"0");
        d.ClickButton(CDlgEvalStudy::IDC_START);
        EXPECT_FALSE(d.JobRunning());
        d.ClickButton(IDCANCEL);
    });
    test::PushModalResult(IDOK);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_FALSE(test::ShownMessages().empty());
    EXPECT_EQ(test::ShownMessages().back().text, u"開始する前に学習データを指定してください");
    EXPECT_FALSE(dlg.Changed());
}

TEST_F(EvalStudyDialog, AStopOrACloseDuringARunLeavesWholeIterationsOnly) {
    std::vector<std::vector<int16_t>> whole;
    for (int n = 0; n <= 20; ++n) whole.push_back(CoreWeights(n));
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "stopped");
        SmallProfile();
        CDlgEvalStudy dlg(&database_, 1);
        test::PushModal([&](CWnd& w) {
            auto& d = static_cast<CDlgEvalStudy&>(w);
            d.SetDlgItemInt(CDlgEvalStudy::IDC_ITERATIONS, 20);
            d.ClickButton(CDlgEvalStudy::IDC_START);
            if (close) {
                d.ClickButton(IDCANCEL); // asks first; the dialog ends with the job
                EXPECT_TRUE(netwait::WaitUntil([&] {
                    ProcessUntilIdle();
                    return d.HasEnded();
                }));
                EXPECT_FALSE(d.JobRunning());
                return;
            }
            d.ClickButton(CDlgEvalStudy::IDC_START);
            WaitForJobEnd(d);
            EXPECT_EQ(d.GetDlgItemText(CDlgEvalStudy::IDC_START), u"開始(&G)");
            d.ClickButton(IDCANCEL);
        });
        test::PushModalResult(IDYES);
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        const std::vector<int16_t> now = Weights();
        bool found = false;
        for (const auto& w : whole) found = found || w == now;
        EXPECT_TRUE(found) << "the weights are those of a whole number of iterations";
    }
}

TEST(PatternCoverage, IndicesCountAsWeightedLearntNewAndCovered) {
    SmallProfile(true);
    CEvalStudy study;
    ASSERT_TRUE(study.Setup(1));
    study.ClearAccumulators();
    int16_t* w = g_EvalProfiles[0].patterns[0].weights.get();
    struct Row {
        const char* name;
        uint32_t index;
        int weightRange; // -1: no weight
        int sampleRange; // -1: no samples
    };
    const Row rows[] = {
        {"weighted only", 1, 0, -1},
        {"learnt only: new", 2, -1, 1},
        {"learnt where its weight is 0, weighted in the other range: not new", 3, 1, 0},
        {"learnt in both ranges: counted once", 4, -1, 0},
    };
    for (const Row& r : rows) {
        if (r.weightRange >= 0) w[r.weightRange * 81 + r.index] = 250;
        if (r.sampleRange >= 0) study.MutablePatternAccumulator(0, 0, r.sampleRange, r.index).count = 3;
    }
    study.MutablePatternAccumulator(0, 0, 1, 4).count = 1;
    const PatternCoverage c = CountPatternCoverage(study, 0);
    EXPECT_EQ(c.indices, 81);
    EXPECT_EQ(c.weighted, 2);
    EXPECT_EQ(c.learnt, 3);
    EXPECT_EQ(c.added, 2);
    EXPECT_EQ(c.percent, 4 * 100 / 81);
    study.ClearAccumulators();
    for (int i = 0; i < 162; ++i) w[i] = 0;
    const PatternCoverage none = CountPatternCoverage(study, 0);
    EXPECT_EQ(none.weighted + none.learnt + none.added + none.percent, 0);
}

TEST_F(EvalStudyDialog, CoverageRunsTheCheckPassFirstAndListsThePattern) {
    SmallProfile();
    CDlgEvalStudy dlg(&database_, 1);
    std::vector<std::u16string> row;
    int checks = 0;
    test::PushModal([&](CWnd& w) {
        auto& d = static_cast<CDlgEvalStudy&>(w);
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        EXPECT_TRUE(netwait::WaitUntil([&] {
            ProcessUntilIdle();
            return !d.JobRunning() && checks == 1;
        }));
        // A second look needs no second pass.
        d.ClickButton(CDlgEvalStudy::IDC_COVERAGE);
        EXPECT_EQ(checks, 2);
        EXPECT_FALSE(d.JobRunning());
        d.ClickButton(IDCANCEL);
    });
    for (int i = 0; i < 2; ++i) {
        test::PushModal([&](CWnd& w) {
            auto& list =
                static_cast<learning_ui::CDlgPtnRate&>(w).Item<CListCtrl>(learning_ui::CDlgPtnRate::IDC_PATTERNS);
            ++checks;
            row.clear();
            for (int c = 0; c < 6; ++c) row.push_back(list.GetItemText(0, c));
            EXPECT_EQ(list.GetNextSelected(), 0);
            static_cast<CDialog&>(w).ClickButton(IDOK);
        });
    }
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Random games reach most edge patterns; the weights are all 0 before learning.
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[0], u"辺");
    EXPECT_EQ(row[1], u"81");
    EXPECT_EQ(row[2], u"0");
    EXPECT_EQ(row[3], row[4]);
    EXPECT_NE(row[3], u"0");
    EXPECT_FALSE(dlg.Changed()) << "the check pass changes nothing";
    uitest::ExpectEveryTemplateTextFits(2);
}

} // namespace
