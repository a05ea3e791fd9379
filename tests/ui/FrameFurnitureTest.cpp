// The main frame's furniture, driven as a user drives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/Frame.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

constexpr int ID_NEW = 32771, ID_UNDO = 32772, ID_BLACK = 32780, ID_WHITE = 32781, ID_SOUND = 32790;
constexpr int kMainBar = 59419, kExtBar = 59420, kChart = 300;

class CTestFrame : public CFrameWnd {
public:
    std::vector<int> commands;
    int side = 0; // 0 black, 1 white
    bool sound = true;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CTestFrame>(CFrameWnd::GetMessageMap())
                .CommandRange(ID_NEW, ID_SOUND, 0, [](CTestFrame* f, int id) { f->commands.push_back(id); })
                .UpdateUI(ID_BLACK, &CTestFrame::OnUpdateSide)
                .UpdateUI(ID_WHITE, &CTestFrame::OnUpdateSide)
                .UpdateUI(ID_SOUND, &CTestFrame::OnUpdateSound);
        return &map;
    }
    void OnUpdateSide(CCmdUI& ui) { ui.SetRadio((ui.id == ID_WHITE) == (side == 1)); }
    void OnUpdateSound(CCmdUI& ui) { ui.SetCheck(sound ? 1 : 0); }
};

QImage Strip(int n) {
    QImage img(16 * n, 16, QImage::Format_RGB32);
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) img.setPixelColor(16 * i + x, y, QColor::fromHsv(40 * i, 200, 200));
    return img;
}

const std::vector<CFrameWnd::ToolButton> kMainButtons = {
    {ID_NEW, 0, u"新規対局"}, {0, -1, u""}, {ID_UNDO, 1, u"一手戻る"}};

// The frame with its two bars, shown unless the test places the bars first.
void Build(CTestFrame& f, bool show = true) {
    f.Create(u"Kestrivandole");
    f.Widget()->resize(800, 600);
    f.CreateToolBar(kMainBar, u"標準", Strip(2), 16, kMainButtons);
    f.CreateToolBar(kExtBar, u"拡張", Strip(3), 16, {{ID_BLACK, 2, u"黒"}});
    if (!show) return;
    f.ShowWindow(true);
    ProcessUntilIdle();
}

QToolButton* ButtonOf(QToolBar* bar, int index) {
    return qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[index]));
}

QDockWidget* DockOf(CFrameWnd& f, int barId) {
    return f.Widget()->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(barId));
}

QRect GlobalRectOf(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// A mouse event to the bar's window as the system delivers it; the left button is
// held from the press to the release.
void SendBarMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButton button,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton | button;
    QMouseEvent e(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, mods);
    QCoreApplication::sendEvent(to, &e);
}

// The gripper of a docked bar, on the screen: the dock's strip beside the buttons.
QPoint GripOf(QDockWidget* dock) {
    const QRect content = dock->widget()->geometry();
    return dock->mapToGlobal(content.top() > 0 ? QPoint(content.left() + 4, content.top() / 2)
                                               : QPoint(content.left() / 2, content.top() + 4));
}

// The tracking rectangle over the desktop, when one is shown.
QRect DragOverlayRect() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("barDragOverlay") && w->isVisible()) return w->geometry();
    return {};
}

bool DragOverlayShown() { return !DragOverlayRect().isNull(); }

// Presses at from, moves half way and then to to, and releases there.
void DragBarBy(QDockWidget* dock, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendBarMouse(dock, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendBarMouse(dock, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, mods);
    SendBarMouse(dock, QEvent::MouseMove, to, Qt::NoButton, mods);
    SendBarMouse(dock, QEvent::MouseButtonRelease, to, Qt::LeftButton, mods);
    ProcessUntilIdle();
}

// The window system reports a size of a window (of a request of the program's it
// has carried out): the window takes it and hears of it from the system.
void SystemResizes(QWidget* w, QSize size) {
    class Mute final : public QObject {
    protected:
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Resize; }
    } mute;
    const QSize old = w->size();
    w->installEventFilter(&mute);
    w->resize(size);
    w->removeEventFilter(&mute);
    w->setAttribute(Qt::WA_PendingResizeEvent, false);
    QResizeEvent e(size, old);
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e); // (sendEvent would take it for the program's own)
}

} // namespace

TEST(FrameFurniture, StatusBarPanesWithTextsIconsAndPopOut) {
    CTestFrame f;
    Build(f);
    CStatusBar& bar = f.StatusBar();
    bar.SetIndicators(
        {{0, 200, SBPS_STRETCH | SBPS_POPOUT}, {799, 55, SBPS_NORMAL}, {800, 90, SBPS_NORMAL}, {801, 20, SBPS_NORMAL}});
    ASSERT_EQ(bar.GetCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(800), 2);
    bar.SetPaneText(0, u"黒の手番です");
    bar.SetPaneText(1, u"12.3M");
    EXPECT_EQ(bar.GetPaneText(0), u"黒の手番です");
    bar.SetPaneIcon(3, QIcon(QPixmap::fromImage(Strip(1))));
    EXPECT_TRUE(bar.HasPaneIcon(3));
    EXPECT_FALSE(bar.HasPaneIcon(1));
    ProcessUntilIdle();
    EXPECT_EQ(bar.GetPaneWidth(1), 55);
    EXPECT_GT(bar.GetPaneWidth(0), 200) << "the first pane takes the rest of the bar";
    bar.SetIndicators({{0, 200, SBPS_STRETCH}}); // rebuilt after an option change
    EXPECT_EQ(bar.GetCount(), 1);
    EXPECT_EQ(f.Widget()->findChild<QStatusBar*>()->findChildren<QLabel*>().size(), 1);
}

TEST(FrameFurniture, ToolButtonsSendTheirCommandsAndBarsDockFloatHideAndKeepTheirPlaces) {
    CFrameWnd::BarState mainState, extState;
    {
        CTestFrame f;
        Build(f);
        QToolBar* main = f.ToolBarOf(kMainBar);
        ASSERT_NE(main, nullptr);
        ASSERT_EQ(main->actions().size(), 3);
        EXPECT_TRUE(main->actions()[1]->isSeparator());
        f.UpdateCommandUI();
        uitest::Click(ButtonOf(main, 2));
        EXPECT_EQ(f.commands, (std::vector<int>{ID_UNDO}));
        EXPECT_FALSE(ButtonOf(main, 0)->icon().isNull()) << "the bitmap's first image";

        f.DockControlBar(kMainBar, CFrameWnd::kLeft);
        ProcessUntilIdle();
        EXPECT_EQ(f.GetBarState(kMainBar).place, CFrameWnd::kLeft);
        EXPECT_EQ(main->orientation(), Qt::Vertical) << "a bar at the side stands upright";
        f.FloatControlBar(kExtBar, 300, 200);
        ProcessUntilIdle();
        EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
        EXPECT_EQ(f.GetBarState(kExtBar).place, CFrameWnd::kFloating);
        f.ShowControlBar(kExtBar, false);
        EXPECT_FALSE(f.IsControlBarVisible(kExtBar));
        mainState = f.GetBarState(kMainBar);
        extState = f.GetBarState(kExtBar);
        EXPECT_FALSE(extState.visible);
    }
    // The next run puts them back.
    CTestFrame again;
    Build(again);
    again.SetBarState(kMainBar, mainState);
    again.SetBarState(kExtBar, extState);
    ProcessUntilIdle();
    EXPECT_EQ(again.GetBarState(kMainBar).place, CFrameWnd::kLeft);
    EXPECT_TRUE(again.IsControlBarFloating(kExtBar));
    EXPECT_FALSE(again.IsControlBarVisible(kExtBar));
    again.ShowControlBar(kExtBar, true);
    EXPECT_EQ(again.GetBarState(kExtBar).rect.left, extState.rect.left);
    EXPECT_EQ(again.GetBarState(kExtBar).rect.top, extState.rect.top);

    // The extended bar's buttons are replaced as the user assigns commands.
    again.SetToolBarButtons(kExtBar, {{ID_WHITE, 1, u"白"}, {ID_SOUND, 0, u"音"}});
    EXPECT_EQ(again.ToolBarOf(kExtBar)->actions().size(), 2);
    again.UpdateCommandUI();
    uitest::Click(ButtonOf(again.ToolBarOf(kExtBar), 1));
    EXPECT_EQ(again.commands, (std::vector<int>{ID_SOUND}));
}

// Docked, a bar has a gripper before its buttons and no caption row, name or
// boxes: at the left of a bar across, above a bar upright, the bar's row no
// thicker than its buttons. Floating, it has a caption with a close box.
TEST(FrameFurniture, ADockedBarHasAGripperBeforeItsButtonsAndAFloatingOneACaption) {
    CTestFrame f;
    Build(f);
    QDockWidget* dock = DockOf(f, kMainBar);
    QToolBar* bar = f.ToolBarOf(kMainBar);
    auto closeBox = [&] { return dock->findChild<QWidget*>(QStringLiteral("barCloseBox")); };
    ASSERT_NE(closeBox(), nullptr);
    struct Case {
        const char* name;
        int place;
    } cases[] = {{"top", CFrameWnd::kTop},
                 {"left", CFrameWnd::kLeft},
                 {"bottom", CFrameWnd::kBottom},
                 {"right", CFrameWnd::kRight}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.DockControlBar(kMainBar, k.place);
        ProcessUntilIdle();
        const bool across = k.place == CFrameWnd::kTop || k.place == CFrameWnd::kBottom;
        const QRect buttons = bar->geometry();
        const QSize line = bar->sizeHint();
        EXPECT_FALSE(closeBox()->isVisible());
        if (across) {
            EXPECT_GT(buttons.left(), 0) << "the gripper at the left";
            EXPECT_LE(buttons.left(), 12);
            EXPECT_LE(dock->height(), line.height() + 2) << "no caption row above the buttons";
        } else {
            EXPECT_GT(buttons.top(), 0) << "the gripper above";
            EXPECT_LE(buttons.top(), 12);
            EXPECT_LE(dock->width(), line.width() + 2) << "no caption column beside the buttons";
        }
        EXPECT_GE(across ? buttons.width() : buttons.height(), across ? line.width() : line.height())
            << "the gripper takes nothing from the buttons";
    }
    f.FloatControlBar(kMainBar, 300, 200);
    ProcessUntilIdle();
    ASSERT_TRUE(f.IsControlBarFloating(kMainBar));
    EXPECT_TRUE(closeBox()->isVisible());
    EXPECT_GT(bar->geometry().top(), 0) << "the caption above the buttons";
}

// A docked tool bar dragged by its gripper docks at the side its tracking
// rectangle touches or floats; Ctrl held forces it to float, Shift held flips its
// orientation, and Esc or the right button leaves it where it was. The tracking
// rectangle is shown over the desktop while the bar is dragged, and goes with it.
TEST(FrameFurniture, DraggingADockedBarFollowsTheKeysAndTheButtons) {
    CTestFrame f;
    Build(f);
    QWidget* window = f.Widget();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("bar%1").arg(kMainBar));
    ASSERT_NE(dock, nullptr);
    auto overlay = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("barDragOverlay") && w->isVisible()) return true;
        return false;
    };
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        // The left button is held from the press to the release.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton | button;
        QMouseEvent e(type, QPointF(dock->mapFromGlobal(global)), QPointF(global), button, held, mods);
        QCoreApplication::sendEvent(dock, &e);
    };
    auto key = [&](QEvent::Type type, int k, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, k, mods);
        QCoreApplication::sendEvent(dock, &e);
    };
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    enum End { kRelease, kEsc, kRightButton };
    const struct {
        const char* name;
        QPoint to; // from the frame's top-left
        Qt::KeyboardModifiers mods;
        End end;
        int place;
        Qt::Orientation orientation;
    } rows[] = {
        {"dropped at the bottom edge it docks there",
         {400, 590},
         Qt::NoModifier,
         kRelease,
         CFrameWnd::kBottom,
         Qt::Horizontal},
        {"at the left edge it docks upright", {8, 300}, Qt::NoModifier, kRelease, CFrameWnd::kLeft, Qt::Vertical},
        {"in the middle it floats", {400, 300}, Qt::NoModifier, kRelease, CFrameWnd::kFloating, Qt::Horizontal},
        {"Ctrl held at the bottom edge floats it",
         {400, 590},
         Qt::ControlModifier,
         kRelease,
         CFrameWnd::kFloating,
         Qt::Horizontal},
        {"near the top-left corner it docks at the top",
         {12, 20},
         Qt::NoModifier,
         kRelease,
         CFrameWnd::kTop,
         Qt::Horizontal},
        {"there Shift held docks it at the left",
         {12, 20},
         Qt::ShiftModifier,
         kRelease,
         CFrameWnd::kLeft,
         Qt::Vertical},
        {"Shift held in the middle floats it upright",
         {400, 300},
         Qt::ShiftModifier,
         kRelease,
         CFrameWnd::kFloating,
         Qt::Vertical},
        {"Esc leaves it where it was", {400, 590}, Qt::NoModifier, kEsc, CFrameWnd::kTop, Qt::Horizontal},
        {"the right button leaves it where it was",
         {400, 590},
         Qt::NoModifier,
         kRightButton,
         CFrameWnd::kTop,
         Qt::Horizontal},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        f.DockControlBar(kMainBar, CFrameWnd::kTop);
        ProcessUntilIdle();
        ASSERT_EQ(f.GetBarState(kMainBar).place, CFrameWnd::kTop);
        // The gripper: the dock's strip beside the buttons.
        const QRect content = dock->widget()->geometry();
        const QPoint grip = content.top() > 0 ? QPoint(content.left() + 4, content.top() / 2)
                                              : QPoint(content.left() / 2, content.top() + 4);
        ASSERT_FALSE(content.contains(grip));
        const QPoint to = frame.topLeft() + r.to;
        send(QEvent::MouseButtonPress, dock->mapToGlobal(grip), Qt::LeftButton, Qt::NoModifier);
        send(QEvent::MouseMove, (dock->mapToGlobal(grip) + to) / 2, Qt::NoButton, Qt::NoModifier);
        if (r.mods & Qt::ControlModifier) key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
        if (r.mods & Qt::ShiftModifier) key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        send(QEvent::MouseMove, to, Qt::NoButton, r.mods);
        EXPECT_TRUE(overlay()) << "the tracking rectangle is shown";
        const QRect tracked = DragOverlayRect();
        if (r.end == kEsc) key(QEvent::KeyPress, Qt::Key_Escape, r.mods);
        if (r.end == kRightButton) send(QEvent::MouseButtonPress, to, Qt::RightButton, r.mods);
        if (r.end != kRelease) {
            EXPECT_FALSE(overlay()) << "cancelled, the rectangle goes at once";
        }
        // After a cancel the release is no drop.
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, r.mods);
        ProcessUntilIdle();
        EXPECT_FALSE(overlay());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(f.GetBarState(kMainBar).place, r.place);
        EXPECT_EQ(f.ToolBarOf(kMainBar)->orientation(), r.orientation);
        if (r.place == CFrameWnd::kFloating) {
            const QRect g = dock->geometry();
            EXPECT_LE(std::abs(g.left() - to.x()), 40) << "floats where it was dropped";
            EXPECT_LE(std::abs(g.top() - to.y()), 40);
            EXPECT_EQ(GlobalRectOf(dock), tracked) << "the window takes the rectangle shown";
        }
    }
    // A double click on the gripper toggles the bar between docked and floating.
    f.DockControlBar(kMainBar, CFrameWnd::kTop);
    ProcessUntilIdle();
    const QRect content = dock->widget()->geometry();
    const QPoint grip = dock->mapToGlobal(content.top() > 0 ? QPoint(content.left() + 4, content.top() / 2)
                                                            : QPoint(content.left() / 2, content.top() + 4));
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonDblClick, grip, Qt::LeftButton, Qt::NoModifier);
    send(QEvent::MouseButtonRelease, grip, Qt::LeftButton, Qt::NoModifier);
    ProcessUntilIdle();
    EXPECT_TRUE(f.IsControlBarFloating(kMainBar));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_FALSE(overlay());
}

// A bar dropped on a side docks where its tracking rectangle shows it within that
// side: before or after the bar already there in its row, or in a row of its own.
// That place is remembered, and a floating bar toggled back docks there again.
TEST(FrameFurniture, ADroppedBarDocksAtItsPlaceInTheRowAndTogglesBackThere) {
    CTestFrame f;
    Build(f);
    QDockWidget* main = DockOf(f, kMainBar);
    QDockWidget* ext = DockOf(f, kExtBar);
    ASSERT_TRUE(main && ext);
    enum Where { kBeforeMain, kAfterMain, kRowBelow };
    const struct {
        const char* name;
        Where where;
    } rows[] = {
        {"on the main bar's first half it docks before it", kBeforeMain},
        {"past the main bar's middle it docks after it", kAfterMain},
        {"on the row's lower edge it docks in a row of its own under it", kRowBelow},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        f.DockControlBar(kMainBar, CFrameWnd::kTop);
        f.DockControlBar(kExtBar, CFrameWnd::kTop);
        ProcessUntilIdle();
        QRect m = GlobalRectOf(main);
        ASSERT_EQ(GlobalRectOf(ext).top(), m.top()) << "one row to start with";
        ASSERT_GT(GlobalRectOf(ext).left(), m.left());
        // The tracking rectangle keeps the grip where the mouse holds the bar.
        const QPoint grip = GripOf(ext);
        const QPoint held = grip - GlobalRectOf(ext).topLeft();
        QPoint corner;
        switch (r.where) {
        case kBeforeMain: corner = QPoint(m.left() + 4, m.top()); break;
        case kAfterMain: corner = QPoint(m.center().x() + 8, m.top()); break;
        case kRowBelow: corner = QPoint(m.left() + 4, m.bottom() - 2); break;
        }
        DragBarBy(ext, grip, corner + held);
        ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
        ASSERT_EQ(f.GetBarState(kExtBar).place, CFrameWnd::kTop);
        auto check = [&] {
            m = GlobalRectOf(main);
            const QRect e = GlobalRectOf(ext);
            switch (r.where) {
            case kBeforeMain:
                EXPECT_EQ(e.top(), m.top());
                EXPECT_LT(e.left(), m.left());
                break;
            case kAfterMain:
                EXPECT_EQ(e.top(), m.top());
                EXPECT_GT(e.left(), m.left());
                break;
            case kRowBelow:
                EXPECT_GT(e.top(), m.bottom() - 2);
                EXPECT_GE(e.left() + 2, m.left()) << "its row starts at the side's start";
                break;
            }
        };
        check();
        // Floated and docked again by its toggle, it comes back to that place.
        f.ToggleDocking(kExtBar);
        ProcessUntilIdle();
        ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
        f.DockControlBar(kMainBar, CFrameWnd::kTop); // the side changes meanwhile
        ProcessUntilIdle();
        f.ToggleDocking(kExtBar);
        ProcessUntilIdle();
        ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
        check();
    }

    // Dragged off a side where the program docked it, a bar docks back there when
    // toggled, as one floated by its toggle does.
    for (const bool byDrag : {true, false}) {
        SCOPED_TRACE(byDrag ? "dragged off" : "toggled off");
        f.DockControlBar(kExtBar, CFrameWnd::kLeft);
        ProcessUntilIdle();
        if (byDrag) {
            const QPoint grip = GripOf(ext);
            DragBarBy(ext, grip, grip + QPoint(300, 200), Qt::ControlModifier);
        } else {
            f.ToggleDocking(kExtBar);
            ProcessUntilIdle();
        }
        ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
        f.ToggleDocking(kExtBar);
        ProcessUntilIdle();
        ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
        EXPECT_EQ(f.GetBarState(kExtBar).place, CFrameWnd::kLeft);
    }
}

// The bars docked on one side come back at the next start in their order along
// their row and in their rows, as their saved rectangles show: the states are set
// before the window is shown, main bar first, as the program does at start.
TEST(FrameFurniture, DockedBarsComeBackInTheirRowsAndTheirOrderWithinTheirSide) {
    enum Arrangement { kExtBeforeMain, kExtRowAboveMain, kExtAboveMainAtTheLeft };
    const struct {
        const char* name;
        Arrangement arrangement;
    } rows[] = {
        {"the extended bar before the main bar in the top row", kExtBeforeMain},
        {"the extended bar in a row of its own above the main bar's", kExtRowAboveMain},
        {"the extended bar above the main bar at the left side", kExtAboveMainAtTheLeft},
    };
    // Where the extended bar lies against the main bar.
    auto check = [](QDockWidget* main, QDockWidget* ext, Arrangement a, const char* when) {
        SCOPED_TRACE(when);
        const QRect m = GlobalRectOf(main), e = GlobalRectOf(ext);
        switch (a) {
        case kExtBeforeMain:
            EXPECT_EQ(e.top(), m.top());
            EXPECT_LT(e.right(), m.left());
            break;
        case kExtRowAboveMain:
            EXPECT_LT(e.bottom(), m.top());
            EXPECT_EQ(e.left(), m.left());
            break;
        case kExtAboveMainAtTheLeft:
            EXPECT_EQ(e.left(), m.left());
            EXPECT_LT(e.bottom(), m.top());
            break;
        }
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CFrameWnd::BarState mainState, extState;
        {
            CTestFrame f;
            Build(f);
            QDockWidget* main = DockOf(f, kMainBar);
            QDockWidget* ext = DockOf(f, kExtBar);
            ASSERT_TRUE(main && ext);
            switch (r.arrangement) {
            case kExtBeforeMain:
                f.DockControlBar(kExtBar, CFrameWnd::kTop);
                f.DockControlBar(kMainBar, CFrameWnd::kTop);
                break;
            case kExtRowAboveMain: {
                f.DockControlBar(kExtBar, CFrameWnd::kTop);
                f.DockControlBar(kMainBar, CFrameWnd::kTop);
                ProcessUntilIdle();
                // The main bar dropped on the row's lower edge takes a row under it.
                const QRect e = GlobalRectOf(ext);
                const QPoint grip = GripOf(main);
                DragBarBy(main, grip, QPoint(e.left() + 4, e.bottom() - 2) + (grip - GlobalRectOf(main).topLeft()));
                break;
            }
            case kExtAboveMainAtTheLeft:
                f.DockControlBar(kExtBar, CFrameWnd::kLeft);
                f.DockControlBar(kMainBar, CFrameWnd::kLeft);
                break;
            }
            ProcessUntilIdle();
            check(main, ext, r.arrangement, "as left");
            mainState = f.GetBarState(kMainBar);
            extState = f.GetBarState(kExtBar);
        }
        CTestFrame again;
        Build(again, false);
        again.SetBarState(kMainBar, mainState);
        again.SetBarState(kExtBar, extState);
        again.ShowWindow(true);
        ProcessUntilIdle();
        EXPECT_EQ(again.GetBarState(kMainBar).place, mainState.place);
        EXPECT_EQ(again.GetBarState(kExtBar).place, extState.place);
        check(DockOf(again, kMainBar), DockOf(again, kExtBar), r.arrangement, "at the next start");
    }
}

// A floating tool bar is a window of the program's own: its border sizes it and its
// caption moves it, under the same rules as a docked bar's drag. Sized by a side,
// its buttons wrap into rows and the window takes their height; Esc or the right
// button leaves its size. Dragged by the caption it docks on a side at the place
// dropped, stays floating with Ctrl held, and a double click docks it back.
TEST(FrameFurniture, AFloatingBarIsSizedByItsBorderAndMovedByItsCaption) {
    CTestFrame f;
    Build(f);
    std::vector<CFrameWnd::ToolButton> buttons;
    for (int i = 0; i < 8; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
    f.SetToolBarButtons(kExtBar, buttons);
    QDockWidget* ext = DockOf(f, kExtBar);
    QDockWidget* main = DockOf(f, kMainBar);
    ASSERT_TRUE(ext && main);
    enum Grip { kRightSide, kBottomSide, kCaption };
    enum End { kRelease, kEsc, kRightButton };
    const struct {
        const char* name;
        Grip grip;
        QPoint by; // the mouse's way from where it grips
        Qt::KeyboardModifiers mods;
        End end;
    } rows[] = {
        {"Esc during a resize keeps its size", kRightSide, {-60, 0}, Qt::NoModifier, kEsc},
        {"the right button during a resize keeps its size", kRightSide, {-60, 0}, Qt::NoModifier, kRightButton},
        {"narrowed by its side its buttons wrap into rows", kRightSide, {-60, 0}, Qt::NoModifier, kRelease},
        {"lowered by its bottom it takes more rows", kBottomSide, {0, 40}, Qt::NoModifier, kRelease},
        {"Esc during a caption drag leaves it where it was", kCaption, {-200, -150}, Qt::NoModifier, kEsc},
        {"its caption dropped on the top side docks it before the main bar", kCaption, {}, Qt::NoModifier, kRelease},
        {"with Ctrl held over the top side it stays floating", kCaption, {}, Qt::ControlModifier, kRelease},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        f.DockControlBar(kExtBar, CFrameWnd::kTop);
        ProcessUntilIdle();
        f.FloatControlBar(kExtBar, 300, 250);
        ProcessUntilIdle();
        ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
        const QRect before = GlobalRectOf(ext);
        QWidget* caption = ext->titleBarWidget();
        ASSERT_NE(caption, nullptr);
        ASSERT_TRUE(ext->windowFlags().testFlag(Qt::FramelessWindowHint)) << "a frame of the program's own";
        const QPoint from = r.grip == kRightSide    ? ext->mapToGlobal(QPoint(ext->width() - 2, ext->height() / 2))
                            : r.grip == kBottomSide ? ext->mapToGlobal(QPoint(ext->width() / 2, ext->height() - 2))
                                                    : caption->mapToGlobal(QPoint(6, caption->height() / 2));
        // Over the top side: the main bar's first half, in its row.
        const QRect m = GlobalRectOf(main);
        const QPoint to = r.by.isNull() ? QPoint(m.left() + 12, m.top() + 6) : from + r.by;
        SendBarMouse(ext, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, r.mods);
        if (r.mods & Qt::ControlModifier) {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
            QCoreApplication::sendEvent(ext, &k);
        }
        SendBarMouse(ext, QEvent::MouseMove, to, Qt::NoButton, r.mods);
        EXPECT_TRUE(DragOverlayShown()) << "the tracking rectangle is shown";
        const QRect tracked = DragOverlayRect();
        if (r.end == kEsc) {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Escape, r.mods);
            QCoreApplication::sendEvent(ext, &k);
        }
        if (r.end == kRightButton) SendBarMouse(ext, QEvent::MouseButtonPress, to, Qt::RightButton, r.mods);
        if (r.end != kRelease) {
            EXPECT_FALSE(DragOverlayShown()) << "cancelled, the rectangle goes at once";
        }
        SendBarMouse(ext, QEvent::MouseButtonRelease, to, Qt::LeftButton, r.mods);
        ProcessUntilIdle();
        EXPECT_FALSE(DragOverlayShown());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        const QRect after = GlobalRectOf(ext);
        auto* rowsPanel = ext->findChild<QWidget*>(QStringLiteral("barRows"));
        const bool inRows = rowsPanel && !rowsPanel->isHidden();
        if (r.end != kRelease) {
            EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(after, before);
            EXPECT_FALSE(inRows);
            continue;
        }
        switch (r.grip) {
        case kRightSide:
        case kBottomSide:
            EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(after, tracked) << "the window takes the rectangle shown";
            EXPECT_LT(after.width(), before.width());
            EXPECT_GT(after.height(), before.height()) << "more than one row";
            EXPECT_EQ(after.left(), before.left()) << "the opposite side stays";
            EXPECT_EQ(after.top(), before.top());
            ASSERT_TRUE(inRows);
            for (QToolButton* b : rowsPanel->findChildren<QToolButton*>()) {
                EXPECT_TRUE(QRect(QPoint(0, 0), ext->size()).contains(QRect(b->mapTo(ext, QPoint(0, 0)), b->size())))
                    << "every button inside the window";
            }
            break;
        case kCaption:
            if (r.mods & Qt::ControlModifier) {
                EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
                EXPECT_EQ(after.topLeft(), tracked.topLeft()) << "floats where it was dropped";
                EXPECT_EQ(after.size(), before.size());
                break;
            }
            ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(f.GetBarState(kExtBar).place, CFrameWnd::kTop);
            EXPECT_EQ(after.top(), GlobalRectOf(main).top()) << "in the main bar's row";
            EXPECT_LT(after.left(), GlobalRectOf(main).left()) << "before it";
            EXPECT_FALSE(inRows) << "docked on one line";
            break;
        }
    }

    // A double click on a floating bar's caption docks it where it last docked, and
    // one on its gripper floats it where it last floated, rows and all.
    f.FloatControlBar(kExtBar, 320, 260);
    ProcessUntilIdle();
    const QPoint side = ext->mapToGlobal(QPoint(ext->width() - 2, ext->height() / 2));
    DragBarBy(ext, side, side + QPoint(-60, 0));
    const QRect floating = GlobalRectOf(ext);
    auto doubleClick = [&](QPoint at) {
        SendBarMouse(ext, QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        ProcessUntilIdle();
    };
    doubleClick(ext->titleBarWidget()->mapToGlobal(QPoint(6, ext->titleBarWidget()->height() / 2)));
    ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
    EXPECT_EQ(GlobalRectOf(ext).top(), GlobalRectOf(main).top());
    EXPECT_LT(GlobalRectOf(ext).left(), GlobalRectOf(main).left()) << "back at its place before the main bar";
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    doubleClick(GripOf(ext));
    ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
    EXPECT_EQ(GlobalRectOf(ext), floating);

    // Dragged off its side, it floats at that size too: the rectangle shows the
    // window it becomes, and the window takes it.
    f.ToggleDocking(kExtBar);
    ProcessUntilIdle();
    ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
    const QPoint grip = GripOf(ext);
    const QPoint to = grip + QPoint(150, 250);
    SendBarMouse(ext, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendBarMouse(ext, QEvent::MouseMove, (grip + to) / 2, Qt::NoButton);
    SendBarMouse(ext, QEvent::MouseMove, to, Qt::NoButton);
    const QRect tracked = DragOverlayRect();
    SendBarMouse(ext, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    ProcessUntilIdle();
    ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
    EXPECT_EQ(tracked.size(), floating.size());
    EXPECT_EQ(GlobalRectOf(ext), tracked);
}

// Each size given to a floating bar's window is a request that the window system
// answers in its own time, possibly after a newer one: sized by its border, the
// window goes to the new width at once, never through a size the tracking
// rectangle did not show (its old width with the rows' height), which a late
// answer would leave it at.
TEST(FrameFurniture, AFloatingBarSizedByItsBorderGoesStraightToTheNewWidth) {
    CTestFrame f;
    Build(f);
    std::vector<CFrameWnd::ToolButton> buttons;
    for (int i = 0; i < 4; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
    f.SetToolBarButtons(kExtBar, buttons);
    QDockWidget* ext = DockOf(f, kExtBar);
    ASSERT_NE(ext, nullptr);
    f.FloatControlBar(kExtBar, 300, 250);
    ProcessUntilIdle();
    ext->resize(200, ext->height());
    ProcessUntilIdle();
    const QRect before = GlobalRectOf(ext);
    class Sizes final : public QObject {
    public:
        std::vector<QSize> given;

    protected:
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) given.push_back(static_cast<QResizeEvent*>(e)->size());
            return false;
        }
    } sizes;
    ext->installEventFilter(&sizes);
    const QPoint side = ext->mapToGlobal(QPoint(ext->width() - 2, ext->height() / 2));
    DragBarBy(ext, side, side + QPoint(-(ext->width() * 2 / 3), 0));
    ext->removeEventFilter(&sizes);
    const QRect after = GlobalRectOf(ext);
    ASSERT_LT(after.width(), before.width());
    ASSERT_GT(after.height(), before.height()) << "in rows";
    ASSERT_FALSE(sizes.given.empty());
    for (QSize s : sizes.given) EXPECT_EQ(s.width(), after.width()) << s.width() << "x" << s.height();
    EXPECT_EQ(sizes.given.back(), after.size());
}

// The tracking ends when the bar loses the mouse to another window, as when the
// user cancels it: the rectangle goes, the keyboard is free, and the bar stays as
// it was, whether it was being dragged or sized.
TEST(FrameFurniture, TrackingEndsWhenAnotherWindowTakesTheMouse) {
    CTestFrame f;
    Build(f);
    QDockWidget* ext = DockOf(f, kExtBar);
    ASSERT_NE(ext, nullptr);
    for (const bool resize : {false, true}) {
        SCOPED_TRACE(resize ? "sized by its border" : "dragged by its gripper");
        if (resize) {
            f.FloatControlBar(kExtBar, 300, 250);
            ProcessUntilIdle();
        }
        const QRect before = GlobalRectOf(ext);
        const QPoint from = resize ? ext->mapToGlobal(QPoint(ext->width() - 2, ext->height() / 2)) : GripOf(ext);
        SendBarMouse(ext, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseMove, from + QPoint(100, 200), Qt::NoButton);
        ASSERT_TRUE(DragOverlayShown());
        QLabel other(QStringLiteral("other"));
        other.show();
        other.grabMouse();
        ProcessUntilIdle();
        EXPECT_FALSE(DragOverlayShown());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(QWidget::mouseGrabber(), &other);
        other.releaseMouse();
        // What the bar's window still hears is no drop.
        SendBarMouse(ext, QEvent::MouseButtonRelease, from + QPoint(100, 200), Qt::LeftButton);
        ProcessUntilIdle();
        EXPECT_EQ(f.IsControlBarFloating(kExtBar), resize);
        EXPECT_EQ(GlobalRectOf(ext), before);
    }
}

namespace {

// A frozen desktop of the test's own: a picture of one colour whose top-left pixel
// lies left of and above the screen's, as on a desktop with screens there.
constexpr QRgb kDeskColour = 0xFF336699;
const QPoint kDeskOrigin(-300, -200);

class FakeFrozenDesktop final : public IFrozenDesktop {
public:
    struct Log {
        int opened = 0, closed = 0;
        FakeFrozenDesktop* open = nullptr;
        CWnd* owner = nullptr;
    };
    FakeFrozenDesktop(Log& log, CWnd* owner) : log_(log), picture_(1800, 1400, QImage::Format_RGB32) {
        picture_.fill(kDeskColour);
        ++log.opened;
        log.open = this;
        log.owner = owner;
    }
    ~FakeFrozenDesktop() override { Close(); }
    QPoint ScreenOrigin() const override { return kDeskOrigin; }
    QImage& Picture() override { return picture_; }
    void Invalidate(const QRect&) override {}
    void Close() override {
        if (log_.open != this) return;
        ++log_.closed;
        log_.open = nullptr;
    }

private:
    Log& log_;
    QImage picture_;
};

// What the tracking left in a frozen desktop's picture: the box around the pixels
// it changed, whether those are exactly the ring of that box of a thickness, and
// their colours.
struct DrawnFrame {
    QRect box; // picture coordinates; null when nothing was drawn
    bool ring = false;
    bool white = false, black = false, other = false;
};

DrawnFrame FrameIn(const QImage& picture, int thickness) {
    DrawnFrame d;
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (row[x] == kDeskColour) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return d;
    d.box = QRect(QPoint(left, top), QPoint(right, bottom));
    const QRect inside = d.box.adjusted(thickness, thickness, -thickness, -thickness);
    d.ring = true;
    for (int y = top; y <= bottom; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = left; x <= right; ++x) {
            const bool changed = row[x] != kDeskColour;
            if (changed == inside.contains(x, y)) d.ring = false;
            if (!changed) continue;
            const QRgb c = row[x] | 0xFF000000u;
            (c == 0xFFFFFFFFu ? d.white : c == 0xFF000000u ? d.black : d.other) = true;
        }
    }
    return d;
}

} // namespace

// With a frozen desktop to draw on, a bar's tracking rectangle is drawn into its
// picture, where the rectangle lies on the screen: a thin white line just inside
// the bar's rectangle where it would dock, a thick halftone frame where it would
// float, only the latest one. The desktop opens once for the whole tracking and
// closes when it ends, dropped or cancelled. Where it cannot open, the rectangle
// is a window of its own, as without one.
TEST(FrameFurniture, TheTrackingRectangleIsDrawnOnTheFrozenDesktop) {
    CTestFrame f;
    Build(f);
    FakeFrozenDesktop::Log log;
    f.SetFrozenDesktop([&log](CWnd* owner) -> std::unique_ptr<IFrozenDesktop> {
        return std::make_unique<FakeFrozenDesktop>(log, owner);
    });
    std::vector<CFrameWnd::ToolButton> buttons;
    for (int i = 0; i < 8; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
    f.SetToolBarButtons(kExtBar, buttons);
    QDockWidget* ext = DockOf(f, kExtBar);
    ASSERT_NE(ext, nullptr);
    enum Grip { kGripper, kBorder };
    enum End { kRelease, kEsc, kRightButton, kLost };
    const struct {
        const char* name;
        Grip grip;
        QPoint to; // the gripper: from the frame's top-left; the border: the mouse's way
        End end;
        int thickness;
    } rows[] = {
        {"dragged off its side: the halftone frame of the window it floats in", kGripper, {400, 300}, kRelease, 3},
        {"over the bottom side: a thin line just inside the bar's rectangle", kGripper, {400, 590}, kRelease, 1},
        {"sized by its border: the frame of its new size", kBorder, {-60, 0}, kRelease, 3},
        {"Esc closes it at once", kGripper, {400, 300}, kEsc, 3},
        {"the right button closes it at once", kBorder, {-60, 0}, kRightButton, 3},
        {"another window taking the mouse closes it", kGripper, {400, 590}, kLost, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        f.DockControlBar(kExtBar, CFrameWnd::kTop);
        ProcessUntilIdle();
        if (r.grip == kBorder) {
            f.FloatControlBar(kExtBar, 300, 250);
            ProcessUntilIdle();
        }
        const QRect before = GlobalRectOf(ext);
        const QPoint from =
            r.grip == kBorder ? ext->mapToGlobal(QPoint(ext->width() - 2, ext->height() / 2)) : GripOf(ext);
        const QPoint to = r.grip == kBorder ? from + r.to : f.Widget()->mapToGlobal(r.to);
        const int opened = log.opened;
        SendBarMouse(ext, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendBarMouse(ext, QEvent::MouseMove, (from + to) / 2, Qt::NoButton);
        SendBarMouse(ext, QEvent::MouseMove, to, Qt::NoButton);
        ASSERT_NE(log.open, nullptr) << "open while the bar is tracked";
        EXPECT_EQ(log.owner, &f);
        EXPECT_EQ(log.opened, opened + 1) << "one for the whole tracking";
        EXPECT_FALSE(DragOverlayShown()) << "no window of its own";
        const DrawnFrame drawn = FrameIn(log.open->Picture(), r.thickness);
        ASSERT_FALSE(drawn.box.isNull()) << "the rectangle is drawn";
        EXPECT_TRUE(drawn.ring) << "only the latest rectangle, the one before taken away";
        EXPECT_TRUE(drawn.white);
        EXPECT_EQ(drawn.black, r.thickness == 3) << "halftone only where it floats";
        EXPECT_FALSE(drawn.other);
        const QRect onScreen = drawn.box.translated(kDeskOrigin);
        switch (r.end) {
        case kRelease: break;
        case kEsc: {
            QKeyEvent k(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(ext, &k);
            EXPECT_EQ(log.open, nullptr);
            break;
        }
        case kRightButton:
            SendBarMouse(ext, QEvent::MouseButtonPress, to, Qt::RightButton);
            EXPECT_EQ(log.open, nullptr);
            break;
        case kLost: {
            QLabel other(QStringLiteral("other"));
            other.show();
            other.grabMouse();
            ProcessUntilIdle();
            EXPECT_EQ(log.open, nullptr);
            other.releaseMouse();
            break;
        }
        }
        SendBarMouse(ext, QEvent::MouseButtonRelease, to, Qt::LeftButton);
        ProcessUntilIdle();
        EXPECT_EQ(log.open, nullptr) << "closed when the tracking ends";
        EXPECT_EQ(log.closed, log.opened);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        if (r.end != kRelease) {
            EXPECT_EQ(GlobalRectOf(ext), before) << "the bar stays as it was";
        } else if (r.thickness == 3) {
            EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(GlobalRectOf(ext), onScreen) << "the window takes the rectangle drawn";
        } else {
            EXPECT_EQ(f.GetBarState(kExtBar).place, CFrameWnd::kBottom);
            EXPECT_TRUE(onScreen.adjusted(-1, -1, 1, 1).contains(to)) << "the bar's rectangle under the mouse";
        }
    }

    // Where it cannot open, the tracking rectangle is a window of its own.
    f.SetFrozenDesktop([&log](CWnd* owner) -> std::unique_ptr<IFrozenDesktop> {
        log.owner = owner;
        ++log.opened;
        return nullptr;
    });
    f.DockControlBar(kExtBar, CFrameWnd::kTop);
    ProcessUntilIdle();
    const int opened = log.opened;
    const QPoint grip = GripOf(ext);
    const QPoint to = f.Widget()->mapToGlobal(QPoint(400, 300));
    SendBarMouse(ext, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    SendBarMouse(ext, QEvent::MouseMove, (grip + to) / 2, Qt::NoButton);
    SendBarMouse(ext, QEvent::MouseMove, to, Qt::NoButton);
    EXPECT_EQ(log.opened, opened + 1) << "asked once for the whole tracking";
    ASSERT_TRUE(DragOverlayShown());
    const QRect tracked = DragOverlayRect();
    SendBarMouse(ext, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    ProcessUntilIdle();
    EXPECT_FALSE(DragOverlayShown());
    EXPECT_TRUE(f.IsControlBarFloating(kExtBar));
    EXPECT_EQ(GlobalRectOf(ext), tracked);
}

// A bar given the width it is to float at first (the one it had floating in an
// earlier run) shows that width in its rectangle when it is first dragged off its
// side, in rows when that is narrower than its line, and its window takes it; the
// next time it floats at the size it last had.
TEST(FrameFurniture, TheFirstFloatOfABarTakesTheWidthGivenForIt) {
    const struct {
        const char* name;
        int width;
        bool rows;
    } cases[] = {
        {"narrower than its line it floats in rows", 70, true},
        {"wider than its line it floats on one line at that width", 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestFrame f;
        Build(f);
        std::vector<CFrameWnd::ToolButton> buttons;
        for (int i = 0; i < 4; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
        f.SetToolBarButtons(kExtBar, buttons);
        f.SetFirstFloatWidth(kExtBar, c.width);
        QDockWidget* ext = DockOf(f, kExtBar);
        ASSERT_NE(ext, nullptr);
        for (int time = 0; time < 2; ++time) {
            const QPoint grip = GripOf(ext);
            const QPoint to = f.Widget()->mapToGlobal(QPoint(300, 250));
            SendBarMouse(ext, QEvent::MouseButtonPress, grip, Qt::LeftButton);
            SendBarMouse(ext, QEvent::MouseMove, (grip + to) / 2, Qt::NoButton);
            SendBarMouse(ext, QEvent::MouseMove, to, Qt::NoButton);
            const QRect tracked = DragOverlayRect();
            SendBarMouse(ext, QEvent::MouseButtonRelease, to, Qt::LeftButton);
            ProcessUntilIdle();
            ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(tracked.width(), time == 0 ? c.width : 90) << "time " << time;
            EXPECT_EQ(GlobalRectOf(ext), tracked) << "time " << time;
            auto* rowsPanel = ext->findChild<QWidget*>(QStringLiteral("barRows"));
            EXPECT_EQ(rowsPanel && !rowsPanel->isHidden(), c.rows || time == 1) << "time " << time;
            // Sized anew and docked again by its toggle.
            ext->resize(90, ext->height());
            ProcessUntilIdle();
            f.ToggleDocking(kExtBar);
            ProcessUntilIdle();
            ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
        }
    }
}

// A docked bar floated by a double click on its gripper takes the same window as
// one dragged off its side: the first time at the width given for it (in rows when
// narrower than its line), and that width is the one it last floated at. The
// window system may tell the window first of the size it was shown at, after the
// bar was sized: the bar keeps its size all the same.
TEST(FrameFurniture, ADoubleClickFloatsADockedBarAtTheWidthADragDoes) {
    const struct {
        const char* name;
        int width;
        bool rows;
    } cases[] = {
        {"narrower than its line", 70, true},
        {"wider than its line", 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSize floated[2];
        for (const bool doubleClick : {false, true}) {
            SCOPED_TRACE(doubleClick ? "a double click" : "a drag");
            CTestFrame f;
            Build(f);
            std::vector<CFrameWnd::ToolButton> buttons;
            for (int i = 0; i < 4; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
            f.SetToolBarButtons(kExtBar, buttons);
            f.SetFirstFloatWidth(kExtBar, c.width);
            QDockWidget* ext = DockOf(f, kExtBar);
            ASSERT_NE(ext, nullptr);
            const QPoint grip = GripOf(ext);
            if (doubleClick) {
                SendBarMouse(ext, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                SendBarMouse(ext, QEvent::MouseButtonRelease, grip, Qt::LeftButton);
                SendBarMouse(ext, QEvent::MouseButtonPress, grip, Qt::LeftButton);
                SendBarMouse(ext, QEvent::MouseButtonDblClick, grip, Qt::LeftButton);
                SendBarMouse(ext, QEvent::MouseButtonRelease, grip, Qt::LeftButton);
                ProcessUntilIdle();
            } else {
                DragBarBy(ext, grip, f.Widget()->mapToGlobal(QPoint(300, 250)));
            }
            ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
            floated[doubleClick] = ext->size();
            SystemResizes(ext, QSize(c.width + 107, 39));
            ProcessUntilIdle();
            EXPECT_EQ(ext->size(), floated[doubleClick]) << "the size it was shown at came late";
            EXPECT_EQ(ext->width(), c.width);
            EXPECT_EQ(f.LastFloatWidth(kExtBar), c.width);
            auto* rowsPanel = ext->findChild<QWidget*>(QStringLiteral("barRows"));
            EXPECT_EQ(rowsPanel && !rowsPanel->isHidden(), c.rows);
            // Docked and floated again by double clicks, it keeps that size.
            f.ToggleDocking(kExtBar);
            ProcessUntilIdle();
            ASSERT_FALSE(f.IsControlBarFloating(kExtBar));
            f.ToggleDocking(kExtBar);
            ProcessUntilIdle();
            ASSERT_TRUE(f.IsControlBarFloating(kExtBar));
            EXPECT_EQ(ext->size(), floated[doubleClick]);
        }
        EXPECT_EQ(floated[true], floated[false]);
    }
}

// A bar that floated in rows at exit comes back floating and hidden. Should the
// window system report the size its window was made with after the program sized
// it, the bar still shows at its own size and in its rows.
TEST(FrameFurniture, AFloatingBarRestoredHiddenShowsAtItsSize) {
    CTestFrame f;
    Build(f);
    std::vector<CFrameWnd::ToolButton> buttons;
    for (int i = 0; i < 4; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
    f.SetToolBarButtons(kExtBar, buttons);
    QDockWidget* ext = DockOf(f, kExtBar);
    ASSERT_NE(ext, nullptr);
    f.SetBarState(kExtBar, {CFrameWnd::kFloating, {300, 250, 360, 325}, false});
    ProcessUntilIdle();
    const QSize saved = ext->size();
    ASSERT_EQ(saved, QSize(60, 75));
    SystemResizes(ext, QSize(2 * saved.width(), saved.height()));
    ProcessUntilIdle();
    f.ShowControlBar(kExtBar, true);
    ProcessUntilIdle();
    EXPECT_EQ(ext->size(), saved);
    auto* rowsPanel = ext->findChild<QWidget*>(QStringLiteral("barRows"));
    EXPECT_TRUE(rowsPanel && !rowsPanel->isHidden()) << "in rows";
}

// A floating bar given its buttons again (as a change of the options does) keeps
// its window's size, in rows or on one line: the window never grows round it.
TEST(FrameFurniture, AFloatingBarGivenItsButtonsAgainKeepsItsSize) {
    for (const bool rows : {true, false}) {
        SCOPED_TRACE(rows ? "in rows" : "on one line");
        CTestFrame f;
        Build(f);
        std::vector<CFrameWnd::ToolButton> buttons;
        for (int i = 0; i < 4; ++i) buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
        f.SetToolBarButtons(kExtBar, buttons);
        QDockWidget* ext = DockOf(f, kExtBar);
        ASSERT_NE(ext, nullptr);
        f.SetBarState(kExtBar, {CFrameWnd::kFloating, {300, 250, 360, 325}, true});
        ProcessUntilIdle();
        if (!rows) {
            ext->resize(ext->sizeHint().width() * 4, ext->height());
            ProcessUntilIdle();
            f.SetToolBarButtons(kExtBar, buttons);
            ProcessUntilIdle();
        }
        auto* rowsPanel = ext->findChild<QWidget*>(QStringLiteral("barRows"));
        ASSERT_EQ(rowsPanel && !rowsPanel->isHidden(), rows);
        const QSize before = ext->size();
        for (int time = 0; time < 2; ++time) {
            f.SetToolBarButtons(kExtBar, buttons);
            ProcessUntilIdle();
            EXPECT_EQ(ext->size(), before) << "time " << time;
        }
        EXPECT_EQ(rowsPanel && !rowsPanel->isHidden(), rows);
    }
}

// More buttons on a bar docked beside another, or floating, widen it at once: no
// button is left behind the bar's overflow arrow.
TEST(FrameFurniture, AddedButtonsWidenTheBarWithoutAnOverflow) {
    for (const bool floating : {false, true}) {
        CTestFrame f;
        Build(f);
        // A window as narrow as the program's, and a main bar that takes half of it.
        f.Widget()->resize(520, 400);
        std::vector<CFrameWnd::ToolButton> main;
        for (int i = 0; i < 9; ++i) main.push_back({ID_NEW + i % 2, i % 2, u"新規"});
        f.SetToolBarButtons(kMainBar, main);
        ProcessUntilIdle();
        if (floating) {
            f.FloatControlBar(kExtBar, 300, 200);
            ProcessUntilIdle();
        }
        // The bar starts as wide as its one button needs, as a bar laid out at
        // start-up does.
        auto* dock = qobject_cast<QDockWidget*>(f.ToolBarOf(kExtBar)->parentWidget());
        ASSERT_NE(dock, nullptr);
        if (floating)
            dock->adjustSize();
        else
            qobject_cast<QMainWindow*>(f.Widget())
                ->resizeDocks({dock}, {f.ToolBarOf(kExtBar)->sizeHint().width()}, Qt::Horizontal);
        ProcessUntilIdle();
        std::vector<CFrameWnd::ToolButton> buttons;
        for (int i = 0; i < 8; ++i) {
            buttons.push_back({ID_BLACK + i % 2, i % 3, u"黒"});
            f.SetToolBarButtons(kExtBar, buttons);
            ProcessUntilIdle();
            QToolBar* bar = f.ToolBarOf(kExtBar);
            auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_TRUE(!overflow || !overflow->isVisible()) << floating << " " << buttons.size() << " buttons";
            for (QAction* a : bar->actions())
                EXPECT_TRUE(bar->widgetForAction(a) && bar->widgetForAction(a)->isVisible())
                    << floating << " " << buttons.size() << " buttons";
        }
    }
}

TEST(FrameFurniture, RadioAndCheckItemsAndARemovableMenuBar) {
    CTestFrame f;
    Build(f);
    CMenu bar, game;
    game.AppendMenu(ID_BLACK, u"黒番(&B)");
    game.AppendMenu(ID_WHITE, u"白番(&W)");
    game.AppendMenu(ID_SOUND, u"効果音(&S)");
    bar.AppendPopup(&game, u"対局(&G)");
    f.SetMenuBar(&bar);
    f.side = 1;
    f.UpdateCommandUI();
    EXPECT_TRUE(f.IsCommandRadio(ID_WHITE));
    EXPECT_TRUE(f.IsCommandChecked(ID_WHITE));
    EXPECT_FALSE(f.IsCommandChecked(ID_BLACK));
    EXPECT_FALSE(f.IsCommandRadio(ID_SOUND));
    EXPECT_TRUE(f.IsCommandChecked(ID_SOUND));
    f.side = 0;
    f.sound = false;
    f.UpdateCommandUI();
    EXPECT_TRUE(f.IsCommandChecked(ID_BLACK));
    EXPECT_FALSE(f.IsCommandChecked(ID_WHITE));
    EXPECT_FALSE(f.IsCommandChecked(ID_SOUND));

    auto* menuBar = static_cast<QMainWindow*>(f.Widget())->menuBar();
    f.ShowMenuBar(false);
    EXPECT_FALSE(menuBar->isVisible());
    EXPECT_FALSE(f.IsMenuBarShown());
    f.ShowMenuBar(true);
    EXPECT_TRUE(menuBar->isVisible());
}

TEST(FrameFurniture, ARightClickOnTheMenuBarOrABarOpensNoMenu) {
    CTestFrame f;
    Build(f);
    CMenu bar, game;
    game.AppendMenu(ID_NEW, u"新規対局(&N)");
    bar.AppendPopup(&game, u"対局(&G)");
    f.SetMenuBar(&bar);
    auto* window = static_cast<QMainWindow*>(f.Widget());
    struct Case {
        const char* name;
        QWidget* target;
    } cases[] = {
        {"menu bar", window->menuBar()},
        {"docked bar's caption", DockOf(f, kMainBar)->titleBarWidget()},
        {"docked bar's gripper strip", DockOf(f, kExtBar)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(k.target, nullptr);
        const QPoint at(2, 2);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, k.target->mapToGlobal(at));
        QCoreApplication::sendEvent(k.target, &e);
        ProcessUntilIdle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible()) << "a menu opened";
    }
    for (int id : {kMainBar, kExtBar}) EXPECT_TRUE(DockOf(f, id)->isVisible());
}

TEST(FrameFurniture, AcceleratorsAreReplacedAtRunTimeAndTheKeyFilterComesFirst) {
    CTestFrame f;
    Build(f);
    uitest::Activate(f.Widget());
    f.SetAcceleratorTable(1, {{ID_NEW, u"F2"}, {ID_UNDO, u"Ctrl+Z"}});
    QTest::keyClick(f.Widget(), Qt::Key_F2);
    EXPECT_EQ(f.commands, (std::vector<int>{ID_NEW}));
    f.SetAcceleratorTable(1, {{ID_UNDO, u"F3"}});
    QTest::keyClick(f.Widget(), Qt::Key_F2);
    QTest::keyClick(f.Widget(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f.Widget(), Qt::Key_F3);
    EXPECT_EQ(f.commands, (std::vector<int>{ID_NEW, ID_UNDO})) << "only the new table's keys work";

    std::vector<int> offered;
    const int handle = AddKeyFilter([&](const KeyMessage& m) {
        if (m.msg == WM_KEYDOWN) offered.push_back(m.vk);
        return m.vk == VK_F1 + 2; // F3 taken before the accelerator
    });
    QTest::keyClick(f.Widget(), Qt::Key_F3);
    QTest::keyClick(f.Widget(), Qt::Key_A);
    RemoveKeyFilter(handle);
    EXPECT_EQ(f.commands, (std::vector<int>{ID_NEW, ID_UNDO}));
    EXPECT_EQ(offered, (std::vector<int>{VK_F1 + 2, 'A'})) << "each key is offered once";
    QTest::keyClick(f.Widget(), Qt::Key_F3);
    EXPECT_EQ(f.commands.size(), 3u);
}

TEST(FrameFurniture, FullScreenAndStayOnTop) {
    CTestFrame f;
    Build(f);
    f.SetFullScreen(true);
    EXPECT_TRUE(f.IsFullScreen());
    f.SetFullScreen(false);
    EXPECT_FALSE(f.IsFullScreen());
    f.SetTopMost(true);
    EXPECT_TRUE(f.IsTopMost());
    EXPECT_TRUE(f.IsWindowVisible());
    f.SetTopMost(false);
    EXPECT_FALSE(f.IsTopMost());
}

TEST(FrameFurniture, AToolWindowFloatsAndDocksBack) {
    CTestFrame f;
    Build(f);
    CCustomWnd chart;
    ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
    f.AddToolWindow(kChart, u"評価グラフ", &chart, CFrameWnd::kRight);
    ProcessUntilIdle();
    EXPECT_EQ(chart.Widget()->window(), f.Widget());
    f.FloatControlBar(kChart, 50, 60);
    ProcessUntilIdle();
    EXPECT_NE(chart.Widget()->window(), f.Widget()) << "floating in a window of its own";
    EXPECT_TRUE(chart.Widget()->window()->windowFlags().testFlag(Qt::Tool));
    f.DockControlBar(kChart, CFrameWnd::kBottom);
    ProcessUntilIdle();
    EXPECT_EQ(chart.Widget()->window(), f.Widget());
    EXPECT_EQ(f.GetBarState(kChart).place, CFrameWnd::kBottom);
}

// A window that lives in the view floats as a caption-less tool window: no
// title bar and no frame of the system's around it, so what is inside is all of
// it; it goes back into the view and floats again the same.
TEST(FrameFurniture, AViewsToolWindowFloatsWithoutACaptionAndGoesBackIntoTheView) {
    CTestFrame f;
    Build(f);
    CView board;
    board.AttachViewWidget(new QWidget);
    f.SetActiveView(&board);
    CCustomWnd chart;
    ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
    f.AddToolWindow(kChart, u"評価グラフ", &chart, CFrameWnd::kView);
    ProcessUntilIdle();
    ASSERT_EQ(f.GetBarState(kChart).place, CFrameWnd::kView);
    for (int round = 0; round < 2; ++round) {
        f.FloatControlBar(kChart, 50, 60);
        f.ShowControlBar(kChart, true);
        ProcessUntilIdle();
        QWidget* window = chart.Widget()->window();
        ASSERT_NE(window, f.Widget()) << "round " << round;
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::Tool)) << "round " << round;
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint)) << "no caption: round " << round;
        QDockWidget* dock = DockOf(f, kChart);
        ASSERT_NE(dock, nullptr);
        ASSERT_NE(dock->titleBarWidget(), nullptr);
        EXPECT_EQ(dock->titleBarWidget()->height(), 0) << "round " << round;
        EXPECT_LE(chart.Widget()->mapTo(window, QPoint(0, 0)).y(), 2) << "nothing above the content: round " << round;
        f.DockControlBar(kChart, CFrameWnd::kView);
        ProcessUntilIdle();
        EXPECT_EQ(chart.Widget()->window(), f.Widget()) << "back in the view: round " << round;
        EXPECT_EQ(f.GetBarState(kChart).place, CFrameWnd::kView);
    }
}

// A window that floats is moved and sized where it is: it is never hidden on the
// way, which would take the pointer from a drag that moves or sizes it.
TEST(FrameFurniture, AFloatingToolWindowMovedOrSizedAgainIsNeverHidden) {
    class HideCount final : public QObject {
    public:
        int hides = 0;

    protected:
        bool eventFilter(QObject*, QEvent* e) override {
            hides += e->type() == QEvent::Hide;
            return false;
        }
    };
    for (const int place : {CFrameWnd::kRight, CFrameWnd::kView}) {
        CTestFrame f;
        Build(f);
        CView board;
        board.AttachViewWidget(new QWidget);
        f.SetActiveView(&board);
        CCustomWnd chart;
        ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
        f.AddToolWindow(kChart, u"評価グラフ", &chart, place);
        f.FloatControlBar(kChart, 50, 60);
        f.ShowControlBar(kChart, true);
        ProcessUntilIdle();
        QDockWidget* dock = DockOf(f, kChart);
        ASSERT_TRUE(dock && dock->isFloating()) << place;
        HideCount count;
        dock->installEventFilter(&count);
        f.FloatControlBar(kChart, 70, 60);
        CFrameWnd::BarState state = f.GetBarState(kChart);
        state.rect.bottom += 40;
        f.SetBarState(kChart, state);
        ProcessUntilIdle();
        dock->removeEventFilter(&count);
        EXPECT_EQ(count.hides, 0) << place;
        EXPECT_TRUE(dock->isVisible()) << place;
        const CFrameWnd::BarState now = f.GetBarState(kChart);
        EXPECT_EQ(now.place, CFrameWnd::kFloating) << place;
        EXPECT_EQ(now.rect, state.rect) << place;
    }
}

// The window system minimises a floating tool window with its frame; the program
// hides it meanwhile and shows it again when the frame comes back. It comes back
// as a normal window: mapped minimised, the window system would take the frame
// down with it again.
TEST(FrameFurniture, AFloatingToolWindowHiddenWhileMinimisedIsShownAsANormalWindow) {
    for (const int place : {CFrameWnd::kRight, CFrameWnd::kView}) {
        CTestFrame f;
        Build(f);
        CView board;
        board.AttachViewWidget(new QWidget);
        f.SetActiveView(&board);
        CCustomWnd chart;
        ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
        f.AddToolWindow(kChart, u"評価グラフ", &chart, place);
        f.FloatControlBar(kChart, 50, 60);
        f.ShowControlBar(kChart, true);
        ProcessUntilIdle();
        QDockWidget* dock = DockOf(f, kChart);
        ASSERT_TRUE(dock && dock->isFloating() && dock->isVisible()) << place;
        f.Widget()->setWindowState(Qt::WindowMinimized);
        dock->setWindowState(Qt::WindowMinimized);
        ProcessUntilIdle();
        f.ShowControlBar(kChart, false);
        ProcessUntilIdle();
        f.Widget()->setWindowState(Qt::WindowNoState);
        f.ShowControlBar(kChart, true);
        ProcessUntilIdle();
        EXPECT_TRUE(dock->isVisible()) << place;
        EXPECT_FALSE(dock->isMinimized()) << place;
        ASSERT_NE(dock->windowHandle(), nullptr) << place;
        EXPECT_FALSE(dock->windowHandle()->windowStates().testFlag(Qt::WindowMinimized)) << place;
    }
}

TEST(FrameFurniture, AToolWindowsCloseBoxCanBeGivenToTheWindow) {
    CTestFrame f;
    Build(f);
    CCustomWnd chart;
    ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
    f.AddToolWindow(kChart, u"評価グラフ", &chart, CFrameWnd::kRight);
    int closes = 0;
    f.SetToolWindowClose(kChart, [&] {
        ++closes;
        f.DockControlBar(kChart, CFrameWnd::kBottom);
    });
    f.FloatControlBar(kChart, 50, 60);
    ProcessUntilIdle();
    ASSERT_TRUE(f.IsControlBarFloating(kChart));
    chart.Widget()->window()->close(); // the tool window's close box
    EXPECT_EQ(closes, 0) << "the call waits for the loop";
    ProcessUntilIdle();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(f.IsControlBarVisible(kChart)) << "not hidden by the close box";
    EXPECT_EQ(chart.Widget()->window(), f.Widget()) << "docked by the window's own choice";
}

// The application's quit first closes every visible window; a floating tool window
// that kept refusing its close would cancel the quit and the process would stay.
TEST(FrameFurniture, AFloatingToolWindowLetsTheApplicationQuitOnceTheFrameIsDestroyed) {
    CTestFrame f;
    Build(f);
    CCustomWnd chart;
    ASSERT_TRUE(chart.Create(&f, {0, 0, 200, 150}, WS_CHILD | WS_VISIBLE));
    f.AddToolWindow(kChart, u"評価グラフ", &chart, CFrameWnd::kRight);
    int closes = 0;
    f.SetToolWindowClose(kChart, [&] { ++closes; });
    f.FloatControlBar(kChart, 50, 60);
    ProcessUntilIdle();
    ASSERT_TRUE(f.IsControlBarFloating(kChart));
    f.DestroyWindow();
    // What the quit does first; one window that refuses cancels it.
    QApplication::closeAllWindows();
    EXPECT_FALSE(chart.Widget()->window()->isVisible()) << "nothing holds the quit back";
    ProcessUntilIdle();
    EXPECT_EQ(closes, 0) << "the closing program is no click on the close box";
}

// Bars docked along one side lie one after the other from the start of their row,
// each right beside the one before, and the row's slack lies after its last bar:
// as the program docks them, as a saved state puts them back, after a bar is
// hidden and shown again, and after one is dragged into the row.
TEST(FrameFurniture, BarsInARowLieEachBesideTheOneBefore) {
    enum How { kDocked, kRestored, kFirstHiddenAndShown, kSecondHiddenAndShown, kDraggedIn, kFrameMinimised };
    const struct {
        const char* name;
        int place;
        How how;
        bool extFirst;
    } rows[] = {
        {"docked at the top one after the other", CFrameWnd::kTop, kDocked, false},
        {"docked at the bottom", CFrameWnd::kBottom, kDocked, false},
        {"docked at the left, down the column", CFrameWnd::kLeft, kDocked, false},
        {"docked at the right", CFrameWnd::kRight, kDocked, false},
        {"put back at the top from a saved state", CFrameWnd::kTop, kRestored, false},
        {"put back at the top, the extended bar first", CFrameWnd::kTop, kRestored, true},
        {"put back at the left from a saved state", CFrameWnd::kLeft, kRestored, false},
        {"the first bar hidden and shown again", CFrameWnd::kTop, kFirstHiddenAndShown, false},
        {"the second bar hidden and shown again", CFrameWnd::kTop, kSecondHiddenAndShown, false},
        {"the second bar dragged into the row after the first", CFrameWnd::kTop, kDraggedIn, false},
        {"the frame, with its menu bar, minimised and brought back", CFrameWnd::kTop, kFrameMinimised, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const int firstId = r.extFirst ? kExtBar : kMainBar;
        const int secondId = r.extFirst ? kMainBar : kExtBar;
        auto dockBoth = [&](CTestFrame& f) {
            f.DockControlBar(firstId, r.place);
            f.DockControlBar(secondId, r.place);
        };
        CTestFrame f;
        CFrameWnd::BarState firstState, secondState;
        if (r.how == kRestored) {
            {
                CTestFrame left;
                Build(left);
                dockBoth(left);
                ProcessUntilIdle();
                firstState = left.GetBarState(firstId);
                secondState = left.GetBarState(secondId);
            }
            Build(f, false);
            f.SetBarState(kMainBar, r.extFirst ? secondState : firstState);
            f.SetBarState(kExtBar, r.extFirst ? firstState : secondState);
            f.ShowWindow(true);
            ProcessUntilIdle();
        } else {
            Build(f);
            dockBoth(f);
            ProcessUntilIdle();
        }
        QDockWidget* first = DockOf(f, firstId);
        QDockWidget* second = DockOf(f, secondId);
        switch (r.how) {
        case kFirstHiddenAndShown:
        case kSecondHiddenAndShown: {
            const int id = r.how == kFirstHiddenAndShown ? firstId : secondId;
            f.ShowControlBar(id, false);
            ProcessUntilIdle();
            f.ShowControlBar(id, true);
            ProcessUntilIdle();
            ProcessUntilIdle();
            break;
        }
        case kDraggedIn: {
            // From the left side onto the top row, past the first bar's buttons.
            f.DockControlBar(secondId, CFrameWnd::kLeft);
            ProcessUntilIdle();
            const QRect m = GlobalRectOf(first);
            const QPoint grip = GripOf(second);
            const QPoint held = QPoint(grip.y() - GlobalRectOf(second).top(), grip.x() - GlobalRectOf(second).left());
            DragBarBy(second, grip, QPoint(m.left() + f.ToolBarOf(firstId)->sizeHint().width(), m.top()) + held);
            break;
        }
        case kFrameMinimised: {
            CMenu menuBar, game;
            game.AppendMenu(ID_NEW, u"新規対局(&N)");
            menuBar.AppendPopup(&game, u"対局(&G)");
            f.SetMenuBar(&menuBar);
            ProcessUntilIdle();
            f.Widget()->showMinimized();
            ProcessUntilIdle();
            ShowRestored(f.Widget());
            ProcessUntilIdle();
            ASSERT_FALSE(f.Widget()->isMinimized());
            break;
        }
        default: break;
        }
        ASSERT_EQ(f.GetBarState(firstId).place, r.place);
        ASSERT_EQ(f.GetBarState(secondId).place, r.place);
        const bool across = r.place == CFrameWnd::kTop || r.place == CFrameWnd::kBottom;
        auto lo = [across](const QRect& q) { return across ? q.left() : q.top(); };
        auto length = [across](QSize s) { return across ? s.width() : s.height(); };
        const QRect a = GlobalRectOf(first), b = GlobalRectOf(second);
        EXPECT_EQ(across ? b.top() : b.left(), across ? a.top() : a.left()) << "one row";
        QWidget* window = f.Widget();
        const QPoint rowStart = window->mapToGlobal(QPoint(0, 0));
        if (across) {
            EXPECT_EQ(a.left(), rowStart.x()) << "the row starts at the side's start";
        }
        // The first bar ends where its buttons end: its gripper and its buttons on one line.
        QToolBar* firstBar = f.ToolBarOf(firstId);
        const int firstEnd = lo(GlobalRectOf(firstBar)) + length(firstBar->sizeHint());
        EXPECT_LE(std::abs(lo(b) - firstEnd), 2) << "the second bar right beside the first";
        QToolBar* secondBar = f.ToolBarOf(secondId);
        EXPECT_LE(lo(b) + length(b.size()), lo(GlobalRectOf(secondBar)) + length(secondBar->sizeHint()) + 2)
            << "the slack after the last bar, not in it";
    }
}
