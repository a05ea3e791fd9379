// The point chart floats in a tool window of its own; that window's close box
// docks it back into the view, as the chart's own close does, and the chart stays
// shown with its command checked.
#include <gtest/gtest.h>

#include <QDockWidget>

#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/MainWindow.h"
#include "game/commands/CommandIds.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using namespace kestrivandole;

class ChartDock : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        app_ = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app_, clock_));
    }
    void TearDown() override { CloseAfterScriptedTest(app_); }

    ui::FakeClock clock_;
    std::unique_ptr<KestrivandoleApp> app_;
};

TEST_F(ChartDock, TheCloseBoxOfTheFloatingChartDocksItBackIntoTheView) {
    MainFrame& frame = app_->Frame();
    CWndPointGraph& chart = app_->View().Chart();
    if (!frame.IsControlBarVisible(BAR_CHART)) {
        frame.UpdateCommandUI();
        frame.Trigger(ID_VIEW_CHART);
    }
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_CHART));

    chart.SetFloating(false);
    ui::ProcessUntilIdle();
    ASSERT_TRUE(chart.IsFloating());
    ASSERT_TRUE(frame.IsControlBarFloating(BAR_CHART));
    auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(BAR_CHART));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->isVisible());

    dock->close(); // the tool window's close box
    ui::ProcessUntilIdle();
    EXPECT_FALSE(chart.IsFloating()) << "docked again";
    EXPECT_FALSE(frame.IsControlBarFloating(BAR_CHART));
    EXPECT_TRUE(frame.IsControlBarVisible(BAR_CHART)) << "still shown, in the view";
    EXPECT_TRUE(chart.Widget()->isVisible());
    EXPECT_EQ(chart.Widget()->parentWidget(), app_->View().Widget());
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.IsCommandChecked(ID_VIEW_CHART));
    EXPECT_EQ(app_->LocalProp().pointChart & 3, 3) << "shown and docked, as the next start will find it";
}

// The floating information panel's close box docks it back the same way.
TEST_F(ChartDock, TheCloseBoxOfTheFloatingPanelDocksItBackIntoTheView) {
    MainFrame& frame = app_->Frame();
    CWndInfo& info = app_->View().Info();
    ASSERT_TRUE(frame.IsControlBarVisible(BAR_INFO));
    info.SetFloating(false);
    ui::ProcessUntilIdle();
    ASSERT_TRUE(info.IsFloating());
    auto* dock = frame.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(BAR_INFO));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(dock->isVisible());

    dock->close();
    ui::ProcessUntilIdle();
    EXPECT_FALSE(info.IsFloating()) << "docked again";
    EXPECT_TRUE(frame.IsControlBarVisible(BAR_INFO));
    EXPECT_TRUE(info.Widget()->isVisible());
    EXPECT_EQ(info.Widget()->parentWidget(), app_->View().Widget());
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.IsCommandChecked(ID_VIEW_PANEL));
}

} // namespace
