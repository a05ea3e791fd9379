// The evaluation chart: value range, layout, tooltips, the bad-move walk and what
// the user's input asks of the view; its picture; docking into the main frame.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <QCursor>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>
#include <QWidget>

#include "game/boardview/PointGraph.h"
#include "game/graphics/BmpUtil.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ModalScript.h"
#include "tests/boardview/PanelTestSupport.h"

using paneltest::CRecordingView;

namespace {

// Tests the evaluation chart in two layers. CEvalChartModel is called directly: Layout and
// SetPoint fill it, ComputeRange must run before Y means anything, and its request methods turn
// keys and mouse positions into a move to ask for. CWndPointGraph is then run as a real widget on
// the offscreen platform, where input goes in as messages or touch events and comes out as
// requests in the recording view, code 3 being a move to go to. The last group puts a second chart
// into a main frame to check docking, floating, least size and scale.
CEvalChartModel ModelOf(int w = 400, int h = 200) {
    CEvalChartModel m;
    m.Layout(w, h, 1.0);
    return m;
}

// A disc is 500 units, and both ends of the range are rounded outwards to whole discs: 1200
// becomes 1500 and -700 becomes -1000. A value already on a whole disc stays.
TEST(EvalChartModel, RangeInWholeDiscs) {
    CEvalChartModel m = ModelOf();
    m.ComputeRange();
    EXPECT_EQ(m.maximum, 500) << "without points the range is one disc each way";
    EXPECT_EQ(m.minimum, -500);
    m.SetPoint(0, 1, 1200, -700, 0, 15);
    m.ComputeRange();
    EXPECT_EQ(m.maximum, 1500);
    EXPECT_EQ(m.minimum, -1000);
    // Flag 8 alone does not let the point's 9000 and -9000 into the range, while flags 7 and 15
    // do.
    m.SetPoint(1, 2, 9000, -9000, 0, 8); // no range bits: ignored
    m.ComputeRange();
    EXPECT_EQ(m.maximum, 1500);
    m.SetPoint(1, 2, 300, -501, 0, 7);
    m.ComputeRange();
    EXPECT_EQ(m.minimum, -1000) << "-501 reaches the next whole disc";
    m.SetPoint(1, 2, 300, -500, 0, 7);
    // Setting point 0 again drops point 1, so one point at zero is left and the range is back to
    // one disc each way.
    m.SetPoint(0, 1, 0, 0, 0, 7);
    m.ComputeRange();
    EXPECT_EQ(m.minimum, -500);
    EXPECT_EQ(m.maximum, 500);
}

TEST(EvalChartModel, LayoutAndCoordinates) {
    CEvalChartModel m;
    m.Layout(400, 200, 1.5);
    EXPECT_EQ(m.leftMargin, 60);
    EXPECT_EQ(m.topMargin, 22);
    EXPECT_EQ(m.stripHeight, 15);
    // The margins take 60 on the left and 30 on the right, leaving 310 of 400; in height 22 and 30
    // leave 148 of 200.
    EXPECT_EQ(m.plotWidth, 400 - (30 + 60));
    EXPECT_EQ(m.plotHeight, 200 - (30 + 22));
    // The window is smaller than its margins, so without a floor the plot's size would come out
    // negative.
    m.Layout(10, 5, 1.0);
    EXPECT_EQ(m.plotWidth, 1) << "never below one pixel";
    EXPECT_EQ(m.plotHeight, 1);
    m = ModelOf();
    // Y depends on the range, so it has to be computed before the coordinates are asked for.
    m.ComputeRange();
    EXPECT_EQ(m.X(0), m.leftMargin + 2);
    EXPECT_EQ(m.Y(m.maximum), m.topMargin + 2);
    // The curve's area is set in by 2 pixels at top and bottom: the maximum lies at top + 2, the
    // minimum 2 above the plot's lower edge.
    EXPECT_EQ(m.Y(m.minimum), m.topMargin + 2 + m.plotHeight - 4);
}

TEST(EvalChartModel, SetPointDropsLaterPoints) {
    CEvalChartModel m = ModelOf();
    for (int i = 0; i <= 40; ++i) m.SetPoint(i, 1 + i % 2, 100, -100, 0, 15);
    // Setting a point in the middle makes it the last one and moves the cursor to it; the points
    // after it lose their flags.
    m.SetPoint(10, 1, 100, -100, 0, 15);
    EXPECT_EQ(m.last, 10);
    EXPECT_EQ(m.cursor, 10);
    for (int i = 11; i <= 40; ++i) EXPECT_EQ(m.points[i].flags, 0) << i;
    m.SetPoint(62, 1, 0, 0, 0, 15);
    m.SetPoint(-1, 1, 0, 0, 0, 15);
    EXPECT_EQ(m.last, 10) << "points outside the record are ignored";
}

TEST(EvalChartModel, ToolTipTexts) {
    CEvalChartModel m = ModelOf();
    m.SetPoint(0, 1, 1500, -500, 1000, 15);
    m.SetPoint(1, 2, 1000, -2000, -2000, 15);
    m.SetPoint(2, 1, 1000, 0, 0, 7);
    m.SetPoint(3, 2, 0, 0, 0, 0);
    // Tool n describes point n - 1. Values are shown in discs, 1500 as 3, and the score is the
    // place of the played value in the range: (1000 + 500) / 2000 is 75.
    EXPECT_EQ(m.ToolText(1), u"第1手目 先手 / 評価: -1～3 / 着手: 2 / 75点");
    // Values are seen from black's side, so for white the low end is the good one: playing -2000
    // in a range of 1000 to -2000 scores 100.
    EXPECT_EQ(m.ToolText(2), u"第2手目 後手 / 評価: 2～-4 / 着手: -4 / 100点");
    // Flags 7 lack the bit for the played move, so the text stops after the range; with flags 0
    // just the number and the side remain.
    EXPECT_EQ(m.ToolText(3), u"第3手目 先手 / 評価: 0～2");
    EXPECT_EQ(m.ToolText(4), u"第4手目 後手");
    // Point 3 was set last and holds the cursor, and its own tool is number 4.
    EXPECT_EQ(m.ToolText(65), m.ToolText(4)) << "the cursor's tool names the point on display";
    EXPECT_EQ(m.ToolRect(6).left, -100) << "tools past the last point lie off the window";
}

TEST(EvalChartModel, BadMoveWalk) {
    CEvalChartModel m = ModelOf();
    for (int i = 0; i <= 30; ++i) {
        const int side = i % 2 == 1 ? 1 : 2;
        m.SetPoint(i, side, 1000, -1000, 1000, 15); // loss 0 for black, 2000 for white
    }
    // Writes to the point directly, because SetPoint would drop the points after it.
    auto blackLoss = [&](int i, int loss) { m.points[i].played = m.points[i].best - loss; };
    blackLoss(5, 300);
    blackLoss(9, 1000);
    blackLoss(21, 1000);
    std::vector<int> seen;
    EXPECT_EQ(m.GoToNextBadMove(1), 0) << "before the first worst move only the start";
    seen.push_back(m.GoToWorstMove(1));
    for (int k = 0; k < 17; ++k) seen.push_back(m.GoToNextBadMove(1));
    // The walk goes by falling loss, and equal losses by move number: 9 and 21 lose 1000, then 5
    // loses 300. The twelve other black moves, with no loss, follow in order, and after them the
    // walk stays at 0.
    std::vector<int> expected = {9, 21, 5};
    for (int i = 1; i <= 29; i += 2)
        if (i != 5 && i != 9 && i != 21) expected.push_back(i);
    while (expected.size() < seen.size()) expected.push_back(0);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m.GoToWorstMove(1), 9) << "the worst move starts the walk again";

    CEvalChartModel flat = ModelOf();
    // Unlike the later steps of the walk, which also visit moves without a loss, the first step
    // needs a real loss; white's move at point 1 has none.
    flat.SetPoint(0, 1, 0, 0, 0, 15);
    flat.SetPoint(1, 2, 0, 0, 0, 15);
    EXPECT_EQ(flat.GoToWorstMove(2), 0) << "no loss anywhere shows the start";
}

TEST(EvalChartModel, KeysAndClicks) {
    CEvalChartModel m = ModelOf();
    // Point 60 is left out on purpose, so that 59 is the last one until it is added further down.
    for (int i = 0; i <= 59; ++i) m.SetPoint(i, 1, 0, 0, 0, 15);
    m.cursor = 59;
    EXPECT_FALSE(m.KeyRequest(ui::VK_RIGHT)) << "the right arrow at the last point";
    EXPECT_EQ(m.KeyRequest(ui::VK_LEFT), 58);
    EXPECT_EQ(m.KeyRequest(ui::VK_UP), 59);
    // Move 0 is a request like any other and differs from no request at all, so it is compared
    // with 0 and not tested for truth.
    EXPECT_EQ(m.KeyRequest(ui::VK_DOWN), 0);
    EXPECT_FALSE(m.KeyRequest('A'));
    m.cursor = 0;
    EXPECT_FALSE(m.KeyRequest(ui::VK_LEFT));

    int drag = 0;
    const int y = m.topMargin + 10;
    // The first pixel of a column, rounded up so that dividing back gives the same column. In a
    // plot 310 wide column 5 starts at 1610 / 61 = 26; pixel 25 would still be in column 4.
    auto xOf = [&](int column) { return m.leftMargin + (column * m.plotWidth + 60) / 61; };
    EXPECT_EQ(m.PressRequest(xOf(59), y, drag), 59);
    EXPECT_FALSE(m.PressRequest(xOf(60), y, drag)) << "column 60 asks for nothing";
    EXPECT_EQ(drag, kDragNone);
    EXPECT_FALSE(m.PressRequest(xOf(3), m.topMargin - 2, drag)) << "above the plot";
    // The division truncates toward zero: less than a column's width left of the
    // plot is column 0, a column's width or more is beside the plot.
    EXPECT_EQ(m.PressRequest(m.leftMargin - 1, y, drag), 0);
    EXPECT_FALSE(m.PressRequest(m.leftMargin - m.plotWidth / 61 - 2, y, drag));
    m.cursor = 10;
    // Below the plot, at the right edge of the cursor's column. The press asks for no move but
    // reports the drag through its last argument.
    EXPECT_FALSE(m.PressRequest(xOf(11), m.topMargin + m.plotHeight + 3, drag));
    EXPECT_EQ(drag, kDragCursor) << "a press at the cursor triangle drags the cursor";
    EXPECT_EQ(m.CursorDragRequest(xOf(20)), 20);
    // Moving within the cursor's column asks for nothing, so a drag makes no repeated requests for
    // the move already shown.
    EXPECT_FALSE(m.CursorDragRequest(xOf(10))) << "the cursor's own column";
    EXPECT_EQ(m.CursorDragRequest(m.leftMargin - 1), 0) << "just left of the plot";
    EXPECT_FALSE(m.CursorDragRequest(m.leftMargin - m.plotWidth / 61 - 2));
    m.SetPoint(60, 1, 0, 0, 0, 15);
    // Adding point 60 moved the cursor there, and a drag to the cursor's own column asks for
    // nothing, so the cursor is put back first.
    m.cursor = 10;
    EXPECT_EQ(m.CursorDragRequest(xOf(60)), 60) << "dragging to column 60 is allowed when it exists";
}

TEST(EvalChartModel, BordersAndDragLimits) {
    struct Row {
        const char* name;
        int x, y, code;
    } rows[] = {
        {"top left", 0, 0, kDragTopLeft},
        {"bottom left", 2, 198, kDragBottomLeft},
        {"top right", 397, 1, kDragTopRight},
        {"bottom right", 399, 199, kDragBottomRight},
        {"left", 3, 100, kDragLeft},
        {"right", 397, 100, kDragRight},
        {"top", 100, 3, kDragTop},
        {"bottom", 100, 197, kDragBottom},
        {"inside", 100, 100, kDragNone},
    };
    // A position near two edges must give the corner and not one of the sides: (0, 0) would fit
    // left and top as well.
    for (const Row& r : rows) EXPECT_EQ(CEvalChartModel::HitTestBorder(r.x, r.y, 400, 200), r.code) << r.name;

    ui::Rect rect{0, 0, 201, 101};
    // ApplyDrag returns false when the step is refused. The least size is 201 x 101, so one pixel
    // less in either direction is too small.
    EXPECT_FALSE(CEvalChartModel::ApplyDrag(kDragRight, rect, -1, 0)) << "no narrower than 201";
    EXPECT_FALSE(CEvalChartModel::ApplyDrag(kDragBottom, rect, 0, -1)) << "no lower than 101";
    EXPECT_TRUE(CEvalChartModel::ApplyDrag(kDragRight, rect, 5, 0));
    EXPECT_EQ(rect.right, 206);
    EXPECT_TRUE(CEvalChartModel::ApplyDrag(kDragTopLeft, rect, -4, -4));
    EXPECT_EQ(rect.left, -4);
    EXPECT_EQ(rect.top, -4);
    rect = {0, 0, 150, 80};
    // 152 x 82 is still below the least size; the limit stops shrinking, not growing.
    EXPECT_TRUE(CEvalChartModel::ApplyDrag(kDragBottomRight, rect, 2, 2)) << "a small window may still grow";
    EXPECT_TRUE(CEvalChartModel::ApplyDrag(kDragMove, rect, 10, 20));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
}

// ---- the window ----

struct ChartFixture : ::testing::Test {
    void SetUp() override {
        paneltest::EnsureApp();
        // A fixed seed gives the texture's noise the same start in each test.
        CBmpUtil::SeedNoiseTable(1);
        view.Create(nullptr, {0, 0, 640, 480}, 0);
        view.ShowWindow(true);
        chart.SetEvents(&view);
        // There is no dock host here; tests that need docking build a FramedChart.
        chart.SetOwner(&view, nullptr, 1.0);
        ASSERT_TRUE(chart.Create(&view, {100, 100, 500, 300}));
        // The picture tests count on this size of 480 x 220.
        chart.MoveWindow(0, 0, 480, 220);
        chart.ShowWindow(true);
        paneltest::ProcessEvents();
    }
    // Fills 14 moves, black first, each with a range from 1200 above to 1500 below the played
    // value. That makes the extremes 6000 + 1200 = 7200 and -2500 - 1500 = -4000.
    void FillGame() {
        const int values[] = {0, 400, -200, 1500, 900, -800, -2500, -1200, 300, 2200, 3000, 1800, 4500, 6000};
        for (int i = 0; i < 14; ++i) {
            const int side = i % 2 == 0 ? 1 : 2;
            chart.SetPoint(i, side, values[i] + 1200, values[i] - 1500, values[i], 15, true);
        }
        // Comes last because setting a point takes the cursor along; the tests rely on the cursor
        // being at 8.
        chart.SetCurrentMove(8);
    }
    CRecordingView view;
    CWndPointGraph chart;
};

// A second chart docked at the bottom of a frame of its own, as the program has it.
struct FramedChart {
    ui::CFrameWnd frame;
    // Declared between frame and chart, so it is built from an existing frame, and the chart is
    // destroyed before the host and the frame it uses.
    panel::CFrameDockHost host{&frame};
    CWndPointGraph chart;
    explicit FramedChart(CRecordingView& view) {
        paneltest::ShowFrame(frame, 900, 600);
        chart.SetEvents(&view);
        chart.SetOwner(&view, &host, 1.0);
        // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(chart.Create(&view, {40, 40, 440, 160}));
        // The chart must exist before it is added. The 7 is the bar's number, by which the tests
        // ask the frame whether it floats.
        host.AddPanel(7, u"ポイントチャート", &chart, ui::CFrameWnd::kBottom);
        paneltest::ProcessEvents();
    }
};

TEST_F(ChartFixture, InputPostsRequestsToTheView) {
    FillGame();
    view.Take();
    const CEvalChartModel& m = chart.Model();
    chart.SendMessage(ui::WM_KEYDOWN, ui::VK_LEFT, 0);
    chart.SendMessage(ui::WM_KEYDOWN, ui::VK_UP, 0);
    const int x = m.leftMargin + (5 * m.plotWidth + 60) / 61;
    chart.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(x, m.topMargin + 5));
    chart.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(x, m.topMargin + 5));
    ui::SendCommand(&chart, ID_CHART_LAST);
    ui::SendCommand(&chart, ID_CHART_BLACK_WORST);
    using S = CRecordingView::Seen;
    const unsigned msg = paneltest::kPanelRequest;
    const std::vector<S> seen = view.Take();
    // Stops the test before the elements are read by index if a request is missing.
    ASSERT_EQ(seen.size(), 5u);
    // From cursor 8 the left key asks for 7 and the up key for the last point, 13; the click asks
    // for the column it hit.
    EXPECT_EQ(seen[0], (S{msg, 3, 7}));
    EXPECT_EQ(seen[1], (S{msg, 3, 13}));
    EXPECT_EQ(seen[2], (S{msg, 3, 5}));
    // The command for the last move asks for 100, a number past the game's 14 points, and not for
    // 13 as the up key does.
    EXPECT_EQ(seen[3], (S{msg, 3, 100}));
    EXPECT_EQ(seen[4].wp, 3u);

    // A release that follows no press of the chart's does nothing.
    chart.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(x, m.topMargin + 5));
    EXPECT_TRUE(view.Take().empty());
    // The press and release above must leave no mouse capture behind.
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), nullptr);
}

TEST_F(ChartFixture, PictureShowsBarsLineAndCursor) {
    ThemeChart theme = DefaultThemeChart();
    // Texture and shadow are switched off so that bars can be compared with the plain theme
    // colours.
    theme.texture = 0;
    theme.shapeShadow = 0;
    EXPECT_TRUE(chart.SetColors(theme));
    EXPECT_FALSE(chart.SetColors(theme)) << "the same design changes nothing";
    FillGame();
    const CEvalChartModel& m = chart.Model();
    const PixelBuffer32& pic = chart.Picture();
    ASSERT_EQ(pic.Width(), 480);
    // Theme colours keep red in the lowest byte and the picture keeps it in the third, so they are
    // swapped before comparing.
    const uint32_t black = SwapRedBlue(theme.blackColor), white = SwapRedBlue(theme.whiteColor);
    // The middle of bar 0 (black to move) and bar 1 (white to move).
    auto at = [&](int column, int value) {
        // X takes fractions of a column; the middle between 0.1 and 0.8 lies inside the bar.
        return pic.At((m.X(column + 0.1) + m.X(column + 0.8)) / 2, m.Y(value)) & 0xFFFFFF;
    };
    // -100 lies within bar 0, which runs from 1200 to -1500, and 400 within bar 1, from 1600 to
    // -1100.
    EXPECT_EQ(at(0, -100), black);
    EXPECT_EQ(at(1, 400), white);
    // 7200 is rounded up to a whole disc, 7500; -4000 is one already.
    EXPECT_EQ(m.maximum, 7500);
    EXPECT_EQ(m.minimum, -4000);

    QImage shot(480, 220, QImage::Format_RGB32);
    PixelSurface s{reinterpret_cast<uint32_t*>(shot.bits()), 480, 220, 480};
    chart.ComposeInto(s);
    const int xc = m.X(8 + 0.5);
    EXPECT_EQ(shot.pixel(xc, m.topMargin + 1) & 0xFFFFFF, SwapRedBlue(theme.tickColor)) << "the cursor line";
    EXPECT_EQ(shot.pixel(xc, m.topMargin + m.plotHeight + 6) & 0xFFFFFF, SwapRedBlue(theme.textColor))
        << "the cursor triangle";
    // Turned on again just for the saved picture, whose pixels are not checked.
    theme.texture = 25;
    theme.shapeShadow = 1;
    chart.SetColors(theme);
    chart.ComposeInto(s);
    EXPECT_TRUE(shot.save(QString::fromStdString(paneltest::ArtefactPath("eval_chart.png"))));
}

TEST_F(ChartFixture, AFloatRectangleOfNoWidthIsWidened) {
    CWndPointGraph narrow;
    narrow.SetOwner(&view, nullptr, 1.0);
    ASSERT_TRUE(narrow.Create(&view, {100, 100, 100, 100}));
    EXPECT_EQ(narrow.GetFloatRect().Width(), 32);
    EXPECT_EQ(narrow.GetFloatRect().Height(), 32);
}

TEST_F(ChartFixture, FocusCueFlashesThePlot) {
    FillGame();
    paneltest::ProcessEvents();
    const CEvalChartModel& m = chart.Model();
    chart.Refresh();
    const QImage& buffer = chart.BackBuffer();
    const int x = m.leftMargin + m.plotWidth / 2, y = m.topMargin + m.plotHeight / 2;
    EXPECT_EQ(buffer.pixel(x, y) & 0xFFFFFF, SwapRedBlue(DefaultThemeChart().plotColor));
    // Calling the timer's handler ends the flash without waiting for real time, and UpdateWindow
    // paints at once so that the buffer is up to date.
    chart.OnTimer(1);
    chart.UpdateWindow();
    EXPECT_NE(chart.BackBuffer().pixel(m.X(0.5), y) & 0xFFFFFF, SwapRedBlue(DefaultThemeChart().plotColor))
        << "the chart comes back";
}

TEST_F(ChartFixture, DocksIntoTheFrameAndFloats) {
    FramedChart framed(view);
    ui::CFrameWnd& frame = framed.frame;
    CWndPointGraph& docked = framed.chart;
    EXPECT_EQ(docked.Widget()->window(), frame.Widget());
    view.Take();

    // The argument reads the other way round from the name: false makes the chart float and true
    // docks it.
    docked.SetFloating(false);
    paneltest::ProcessEvents();
    EXPECT_TRUE(docked.IsFloating());
    EXPECT_TRUE(paneltest::FloatsAsToolWindow(frame, 7, docked));
    ui::SendCommand(&docked, ID_CHART_FLOAT);
    paneltest::ProcessEvents();
    EXPECT_FALSE(docked.IsFloating());
    EXPECT_EQ(docked.Widget()->window(), frame.Widget());
    using S = CRecordingView::Seen;
    const unsigned msg = paneltest::kPanelRequest;
    // The requests are floated (1) and then docked (2), one for each change, whether it came from
    // the call or the command.
    EXPECT_EQ(view.Take(), (std::vector<S>{{msg, 1, -1}, {msg, 2, -1}}));
}

// The floating tool window, however it is sized (its border, the window system),
// shrinks no further than the chart's own border lets it: 201 x 101, a window
// already lower keeping its height. Docked, its layout gives its minimum.
TEST_F(ChartFixture, TheFloatingToolWindowShrinksNoFurtherThanTheChartsLeastSize) {
    FramedChart framed(view);
    ui::CFrameWnd& frame = framed.frame;
    CWndPointGraph& floating = framed.chart;
    QWidget* dock = floating.Widget()->parentWidget();
    floating.SetFloating(false);
    paneltest::ProcessEvents();
    ASSERT_TRUE(paneltest::FloatsAsToolWindow(frame, 7, floating));
    QWidget* window = floating.Widget()->window();
    ASSERT_EQ(window, dock);
    // The limit holds for the window with its frame, so the outer size is measured, while resize
    // sets the inner one.
    auto outer = [&] { return window->frameGeometry().size(); };
    const int height = outer().height();
    ASSERT_EQ(outer().width(), 400);
    window->resize(50, 50);
    paneltest::ProcessEvents();
    // If the window starts lower than 101 it keeps that height, hence the smaller of the two.
    EXPECT_EQ(outer(), QSize(201, std::min(height, 101)));
    window->resize(300, 200);
    paneltest::ProcessEvents();
    EXPECT_EQ(outer().width(), 300 + outer().width() - window->width()) << "growing is always allowed";
    window->resize(50, 50);
    paneltest::ProcessEvents();
    // After growing to 200 the height is above the limit, so now it stops at exactly 101.
    EXPECT_EQ(outer(), QSize(201, 101));

    floating.SetFloating(true);
    paneltest::ProcessEvents();
    // The 201 of the floating window must not stay on the dock, or it would hold the docked layout
    // wide.
    EXPECT_LT(dock->minimumSize().width(), 150) << "docked, the floating window's least is gone";
}

// A float rectangle on no monitor is replaced by one at (16, 16) sized by the
// scale the program started with, even after the main window's scale changed.
TEST_F(ChartFixture, AFloatRectangleOffTheMonitorsTakesTheStartUpScale) {
    CWndPointGraph lost;
    lost.SetOwner(&view, nullptr, 1.5);
    ASSERT_TRUE(lost.Create(&view, {-9000, -9000, -8600, -8900}));
    lost.SetMainScale(2.0);
    lost.SetFloating(false);
    // 400 x 100 at the start-up scale of 1.5 is 600 x 150, placed at (16, 16). With the later
    // scale of 2.0 the corner would be at (816, 216).
    EXPECT_EQ(lost.GetFloatRect(), (ui::Rect{16, 16, 616, 166}));
}

// While floating, the chart shows the sizing cursor of the border under the
// mouse and keeps it while that border is dragged; docked it shows the arrow.
TEST_F(ChartFixture, FloatingChartShowsTheSizingCursorOfItsBorders) {
    const ui::Rect client = chart.GetClientRect();
    // The right and bottom of the client area are exclusive, so the last pixels are one less.
    const int r = client.right - 1, b = client.bottom - 1, mx = client.right / 2, my = client.bottom / 2;
    struct Row {
        int x, y;
        Qt::CursorShape shape;
    };
    const Row rows[] = {{0, 0, Qt::SizeFDiagCursor},  {r, b, Qt::SizeFDiagCursor}, {0, b, Qt::SizeBDiagCursor},
                        {r, 0, Qt::SizeBDiagCursor},  {1, my, Qt::SizeHorCursor},  {r, my, Qt::SizeHorCursor},
                        {mx, 1, Qt::SizeVerCursor},   {mx, b, Qt::SizeVerCursor},  {mx, my, Qt::ArrowCursor}};
    auto shape = [&] { return chart.Widget()->cursor().shape(); };
    // The same positions are tried docked first, where even the borders must show the arrow.
    for (const Row& row : rows) {
        chart.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(row.x, row.y));
        EXPECT_EQ(shape(), Qt::ArrowCursor) << "docked " << row.x << "," << row.y;
    }
    chart.SetFloating(false);
    ASSERT_TRUE(chart.IsFloating());
    for (const Row& row : rows) {
        chart.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(row.x, row.y));
        EXPECT_EQ(shape(), row.shape) << row.x << "," << row.y;
    }
    chart.SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(r, 0));
    EXPECT_EQ(shape(), Qt::SizeBDiagCursor) << "the pressed border's cursor";
    // The centre would show the arrow without a button down; the cursor pressed at the top right
    // corner has to win.
    chart.SendMessage(ui::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(mx, my));
    EXPECT_EQ(shape(), Qt::SizeBDiagCursor) << "kept through the drag";
    chart.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(mx, my));
}

// The context menu opens where the mouse is, for the right button and for the
// menu key alike.
TEST_F(ChartFixture, ContextMenuOpensAtTheMouse) {
    QCursor::setPos(321, 234);
    int menus = 0;
    ui::test::PushModal([&](ui::CWnd&) { ++menus; });
    chart.SendMessage(ui::WM_KEYUP, ui::VK_APPS, 0);
    EXPECT_EQ(menus, 1);
    // The key message carries no position, so the menu takes the mouse's. It is compared with what
    // Qt reports, not with the numbers set above.
    EXPECT_EQ(chart.MenuPoint(), QCursor::pos());
    ui::test::PushModal([&](ui::CWnd&) { ++menus; });
    chart.SendMessage(ui::WM_RBUTTONUP, 0, ui::MakeLParam(70, 40));
    EXPECT_EQ(menus, 2);
    // The right button's message brings its own point in the chart, which is turned into screen
    // coordinates.
    EXPECT_EQ(chart.MenuPoint(), chart.Widget()->mapToGlobal(QPoint(70, 40)));
}

// On a touch screen a finger held still on the chart is a right click: the menu
// opens where it went down and the board is not moved. A tap moves the board to
// the move tapped, as a click does.
TEST_F(ChartFixture, AFingerHeldOnTheChartOpensItsMenu) {
    FillGame();
    ui::FakeClock clock;
    ui::SetClock(&clock);
    // Static, so that the touch device is made once in the process.
    static QPointingDevice* const finger = QTest::createTouchDevice();
    // Taken from Qt's style hints, so the rows follow the platform's own time for a held press.
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    const CEvalChartModel& m = chart.Model();
    const QPoint column5(m.leftMargin + (5 * m.plotWidth + 60) / 61, m.topMargin + 5);
    using S = CRecordingView::Seen;
    const unsigned msg = paneltest::kPanelRequest;
    struct Row {
        const char* name;
        int heldMs;
        int menus;
        std::vector<S> seen;
    } rows[] = {
        {"held", hold, 1, {}},
        {"held long", 4 * hold, 1, {}},
        {"tapped", hold / 4, 0, {S{msg, 3, 5}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        view.Take();
        int menus = 0;
        // Scripted for the tap too, so that a menu opened by mistake would be counted.
        ui::test::PushModal([&](ui::CWnd&) { ++menus; });
        // The touch sequence is a temporary that sends its event when destroyed, so the finger is
        // down by the end of this statement.
        QTest::touchEvent(chart.Widget(), finger).press(0, column5);
        clock.Advance(static_cast<uint64_t>(r.heldMs));
        // Lets the hold take effect while the finger is still down; the release comes after it.
        ui::ProcessUntilIdle();
        QTest::touchEvent(chart.Widget(), finger).release(0, column5);
        paneltest::ProcessEvents();
        EXPECT_EQ(menus, r.menus);
        if (r.menus) {
            EXPECT_EQ(chart.MenuPoint(), chart.Widget()->mapToGlobal(column5));
        }
        EXPECT_EQ(view.Take(), r.seen);
        // The tap leaves its scripted menu unused, and it must not answer a later one.
        ui::test::ClearModalScript();
    }
    // The fake clock is a local, so the real one has to be back before it goes out of scope.
    ui::SetClock(nullptr);
}

// A floating chart moved to a screen of another resolution takes that scale and
// lays itself out for it; docked, the main window's scale stays.
TEST_F(ChartFixture, FloatingChartFollowsTheResolutionOfItsScreen) {
    FramedChart framed(view);
    CWndPointGraph& floating = framed.chart;
    floating.OnDpiChanged(144);
    // 144 dpi would be 144 / 96 = 1.5, but a docked chart does not take it.
    EXPECT_EQ(floating.GetScale(), 1.0) << "docked: the main window's scale";

    floating.SetFloating(false);
    paneltest::ProcessEvents();
    ASSERT_TRUE(floating.IsFloating());
    const ui::Rect was = floating.GetFloatRect();
    floating.OnDpiChanged(144);
    paneltest::ProcessEvents();
    EXPECT_EQ(floating.GetScale(), 1.5);
    const ui::Rect now = floating.GetFloatRect();
    EXPECT_EQ(now.left, was.left);
    EXPECT_EQ(now.top, was.top);
    // The size grows by the scale while the top left corner stays; the 2 pixels allow for
    // rounding.
    EXPECT_NEAR(now.Width(), was.Width() * 1.5, 2);
    EXPECT_NEAR(now.Height(), was.Height() * 1.5, 2);
    EXPECT_EQ(floating.Model().leftMargin, 60) << "laid out at the new scale";
    EXPECT_EQ(floating.Model().topMargin, 22);

    floating.SetFloating(true);
    paneltest::ProcessEvents();
    floating.OnDpiChanged(192);
    // Neither the 2.0 of this screen nor the 1.5 from floating remains: docking brings back the
    // main window's scale.
    EXPECT_EQ(floating.GetScale(), 1.0) << "docked again";
}

} // namespace
