// The text viewer: newest line on top, bounded scrolling, lines added by other
// threads while the user scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <thread>
#include <vector>

#include "game/boardview/TextViewer.h"
#include "tests/boardview/PanelTestSupport.h"

namespace {

void WheelOver(QWidget* w, int delta) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

std::u16string Text(int i) {
    std::u16string s = u"line ";
    for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
    return s;
}

struct TextViewer : ::testing::Test {
    void SetUp() override {
        paneltest::EnsureApp();
        dialog.Create(nullptr, {0, 0, 300, 200}, 0);
        dialog.ShowWindow(true);
        ASSERT_TRUE(viewer.Create(&dialog, 4, 4, 200, 100, 1.0));
    }
    paneltest::CRecordingView dialog;
    CWndTextViewer viewer;
};

TEST_F(TextViewer, LinesAndScrolling) {
    const int page = viewer.Page();
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 10);

    viewer.LineDown();
    EXPECT_EQ(viewer.Top(), 0) << "fewer lines than fit: nothing to scroll";
    for (int i = 1; i <= 10; ++i) viewer.AddLine(0x000000, Text(i));
    EXPECT_EQ(viewer.Capacity(), 10);
    viewer.AddLine(0x0000FF, Text(11));
    EXPECT_EQ(viewer.Capacity(), 20) << "the eleventh line grows the arrays";
    EXPECT_EQ(viewer.Count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(viewer.Line(i), Text(11 - i)) << "newest first";
    paneltest::ProcessEvents();
    EXPECT_TRUE(viewer.ScrollBarShown());

    for (int i = 0; i < 20; ++i) viewer.LineDown();
    EXPECT_EQ(viewer.Top(), 11 - page) << "the last page is as far as it goes";
    viewer.LineUp();
    EXPECT_EQ(viewer.Top(), 10 - page);
    viewer.Wheel(0);
    EXPECT_EQ(viewer.Top(), 10 - page) << "a zero wheel delta changes nothing";
    viewer.AddLine(0x000000, Text(12));
    EXPECT_EQ(viewer.Top(), 0) << "a new line brings the view back to the top";
    viewer.ThumbTrack(1000);
    EXPECT_EQ(viewer.Top(), 12 - page);
}

TEST_F(TextViewer, JobThreadsAddLines) {
    std::vector<std::thread> jobs;
    for (int t = 0; t < 3; ++t)
        jobs.emplace_back([this, t] {
            for (int i = 0; i < 40; ++i) viewer.AddLine(0x000000, Text(t * 100 + i));
        });
    for (int i = 0; i < 50; ++i) {
        viewer.LineDown();
        viewer.Wheel(120);
        paneltest::ProcessEvents();
    }
    for (std::thread& j : jobs) j.join();
    paneltest::ProcessEvents();
    EXPECT_EQ(viewer.Count(), 120);
    EXPECT_EQ(viewer.Capacity(), 120);
    EXPECT_TRUE(viewer.ScrollBarShown());
}

// The wheel over the scroll bar steps one line a notch, as over the lines; a click
// in the trough moves no line, and the thumb stays on the top line.
TEST_F(TextViewer, ScrollBarWheelAndTrough) {
    for (int i = 1; i <= 30; ++i) viewer.AddLine(0x000000, Text(i));
    paneltest::ProcessEvents();
    ASSERT_TRUE(viewer.ScrollBarShown());
    auto* bar = viewer.Widget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    const struct { int delta, top; } notches[] = {{-120, 1}, {-120, 2}, {-240, 4}, {120, 3}, {60, 3}, {60, 2}, {0, 2}};
    for (const auto& n : notches) {
        WheelOver(bar, n.delta);
        paneltest::ProcessEvents();
        EXPECT_EQ(viewer.Top(), n.top) << "delta " << n.delta;
        EXPECT_EQ(bar->value(), n.top) << "delta " << n.delta;
    }

    const bool jumps = bar->style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, nullptr, bar);
    const QPoint trough(bar->width() / 2, bar->height() - bar->width() - 4);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, trough);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, trough);
    paneltest::ProcessEvents();
    if (!jumps) {
        EXPECT_EQ(viewer.Top(), 2) << "a page down moves no line";
    }
    EXPECT_EQ(bar->value(), viewer.Top()) << "the thumb shows the top line";
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(viewer.Top(), jumps ? viewer.Top() : 2) << "the end moves no line";
    EXPECT_EQ(bar->value(), viewer.Top());
}

// The viewer sits in a sunken edge as a list control does: dark above and left,
// light below and right, and its lines inside it, the scroll bar too.
TEST_F(TextViewer, LinesSitInsideASunkenEdge) {
    for (int i = 1; i <= 20; ++i) viewer.AddLine(0x0000FF, Text(i));
    paneltest::ProcessEvents();
    QWidget* w = viewer.Widget();
    const QImage shown = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), 200);
    ASSERT_EQ(shown.height(), 100);
    const QPalette& pal = w->palette();
    struct Pixel {
        const char* name;
        QPoint at;
        QColor colour;
    };
    const Pixel edge[] = {
        {"outer top left", {0, 0}, pal.dark().color()},  {"outer left", {0, 50}, pal.dark().color()},
        {"inner top", {50, 1}, pal.shadow().color()},    {"outer bottom right", {199, 99}, pal.light().color()},
        {"outer right", {199, 50}, pal.light().color()}, {"inner bottom", {50, 98}, pal.midlight().color()},
    };
    for (const Pixel& p : edge) EXPECT_EQ(shown.pixelColor(p.at).rgb(), p.colour.rgb()) << p.name;

    // The lines' picture, moved in by the edge.
    const PixelBuffer32 picture = viewer.Picture();
    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            if ((shown.pixel(x + CWndTextViewer::kEdge, y + CWndTextViewer::kEdge) & 0xFFFFFF) !=
                (picture.Data()[y * picture.Width() + x] & 0xFFFFFF))
                ++differing;
    EXPECT_EQ(differing, 0);
    ASSERT_TRUE(viewer.ScrollBarShown());
    const QRect bar = w->findChild<QScrollBar*>()->geometry();
    EXPECT_EQ(bar.top(), CWndTextViewer::kEdge);
    EXPECT_EQ(bar.right(), 199 - CWndTextViewer::kEdge);
    EXPECT_EQ(bar.bottom(), 99 - CWndTextViewer::kEdge);
}

// The learning log pads its counts with spaces ("%3d"): in the viewer's font a
// space is as wide as a digit, so what follows the count lines up down the log.
TEST_F(TextViewer, PaddedCountsLineUp) {
    viewer.Resize(4, 4, 280, 100, 2.0);
    const std::u16string lines[] = {u"重み係数更新  5回目", u"重み係数更新 12回目", u"重み係数更新123回目"};
    int rightmost[3] = {};
    for (int i = 0; i < 3; ++i) {
        viewer.AddLine(0x000000, lines[i]);
        // The newest line is the top one: the ink of its cell, right to left.
        const PixelBuffer32 picture = viewer.Picture();
        const uint32_t background = viewer.Background() & 0xFFFFFF;
        rightmost[i] = -1;
        for (int y = 0; y < viewer.FontHeight(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                if ((picture.Data()[y * picture.Width() + x] & 0xFFFFFF) != background)
                    rightmost[i] = std::max(rightmost[i], x);
        ASSERT_GT(rightmost[i], 0) << i;
    }
    EXPECT_EQ(rightmost[1], rightmost[0]) << "\" 12\" against \"  5\"";
    EXPECT_EQ(rightmost[2], rightmost[0]) << "\"123\" against \"  5\"";
}

// The viewer is no Tab stop; a click takes the keyboard focus only when it holds a
// line, and a click on its scroll bar leaves the focus where it was.
TEST_F(TextViewer, FocusOnlyByAClickOnLines) {
    QWidget* before = new QWidget(dialog.Widget());
    QWidget* after = new QWidget(dialog.Widget());
    for (QWidget* w : {before, after}) {
        w->setFocusPolicy(Qt::StrongFocus);
        w->setGeometry(220, w == before ? 4 : 40, 40, 20);
        w->show();
    }
    QWidget* window = dialog.Widget();
    window->setFocusPolicy(Qt::NoFocus); // as a dialog's own window
    QWidget* view = viewer.Widget();
    paneltest::ProcessEvents();

    after->setFocus();
    QTest::keyClick(after, Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), before) << "Tab goes round past the viewer";
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Backtab);
    EXPECT_EQ(window->focusWidget(), after) << "Shift+Tab goes round past the viewer";

    const QPoint inside(20, 20);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(window->focusWidget(), after) << "an empty viewer ignores the click";
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, inside);
    EXPECT_EQ(window->focusWidget(), after) << "a right click takes no focus";

    for (int i = 1; i <= 30; ++i) viewer.AddLine(0x000000, Text(i));
    paneltest::ProcessEvents();
    ASSERT_TRUE(viewer.ScrollBarShown());
    auto* bar = view->findChild<QScrollBar*>();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() / 2));
    EXPECT_EQ(window->focusWidget(), after) << "the scroll bar takes no focus";
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(window->focusWidget(), view) << "a click on the lines takes the focus";

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), after) << "with lines the viewer is still no Tab stop";
}

} // namespace
