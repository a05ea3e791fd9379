// A custom-drawn window receives the user's input as window messages.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <string>
#include <vector>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/UiInput.h"

using namespace ui;

namespace {

// One logged message with both parameters still packed, so a test can take the words apart itself.
struct Seen {
    unsigned msg;
    WPARAM wp;
    LPARAM lp;
};

// The window under test. Input messages pass through WindowProc, which notes the number, to
// Record, which logs them; paint, size limits, drops and closing have handlers of their own, which
// the tests steer or read through the public members.
class CBoardWnd : public CCustomWnd {
public:
    std::vector<Seen> seen;
    std::vector<Rect> painted;
    DroppedFiles dropped;
    bool allowClose = false;
    QColor fill = Qt::green;

    const MessageMap* GetMessageMap() const override {
        // Built on the first call and kept for the rest of the run, since the caller receives a
        // pointer to it. Chaining to the base class's map leaves messages not listed here to the
        // base.
        static const MessageMap map = MapOf<CBoardWnd>(CCustomWnd::GetMessageMap())
                                          .Message(WM_PAINT, &CBoardWnd::OnPaint)
                                          .Message(WM_GETMINMAXINFO, &CBoardWnd::OnMinMax)
                                          .Message(WM_DROPFILES, &CBoardWnd::OnDrop)
                                          .Message(WM_CLOSE, &CBoardWnd::OnCloseMsg)
                                          .Message(WM_LBUTTONDOWN, &CBoardWnd::Record)
                                          .Message(WM_LBUTTONUP, &CBoardWnd::Record)
                                          .Message(WM_LBUTTONDBLCLK, &CBoardWnd::Record)
                                          .Message(WM_RBUTTONDOWN, &CBoardWnd::Record)
                                          .Message(WM_MOUSEWHEEL, &CBoardWnd::Record)
                                          .Message(WM_KEYDOWN, &CBoardWnd::Record)
                                          .Message(WM_KEYUP, &CBoardWnd::Record)
                                          .Message(WM_CHAR, &CBoardWnd::Record)
                                          .Message(WM_CONTEXTMENU, &CBoardWnd::Record)
                                          .Message(WM_SIZE, &CBoardWnd::Record)
                                          .Message(WM_SETFOCUS, &CBoardWnd::Record)
                                          .Message(WM_CAPTURECHANGED, &CBoardWnd::Record)
                                          .Message(WM_ACTIVATE, &CBoardWnd::Record);
        return &map;
    }
    // Sizes, focus changes and activation are left out because showing a window can bring them
    // without any input, and the tests compare this list exactly.
    std::vector<unsigned> Messages() const {
        std::vector<unsigned> m;
        for (const Seen& s : seen)
            if (s.msg != WM_SIZE && s.msg != WM_SETFOCUS && s.msg != WM_ACTIVATE) m.push_back(s.msg);
        return m;
    }
    // Walks back from the newest entry; null if the message never came. The pointer goes into the
    // vector, so the next logged message may leave it dangling.
    const Seen* Last(unsigned msg) const {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->msg == msg) return &*it;
        return nullptr;
    }

private:
    // Handlers get no message number, so this one function can serve many messages only because
    // current_ holds it.
    LRESULT Record(WPARAM wp, LPARAM lp) {
        seen.push_back({current_, wp, lp});
        return 0;
    }
    LRESULT OnPaint(WPARAM, LPARAM lp) {
        auto* pc = reinterpret_cast<PaintContext*>(lp);
        // Logged ahead of the colour check, so a paint that draws nothing still counts as a paint.
        painted.push_back(pc->dirty);
        if (!fill.isValid()) return 0;
        QPainter p(pc->buffer);
        p.fillRect(QRect(pc->dirty.left, pc->dirty.top, pc->dirty.Width(), pc->dirty.Height()), fill);
        return 0;
    }
    LRESULT OnMinMax(WPARAM, LPARAM lp) {
        auto* info = reinterpret_cast<MinMaxInfo*>(lp);
        info->minTrackSize = {120, 100};
        info->maxTrackSize = {800, 600};
        return 0;
    }
    LRESULT OnDrop(WPARAM wp, LPARAM lp) {
        // wp repeats the number of files in the list that lp points to.
        EXPECT_EQ(wp, reinterpret_cast<DroppedFiles*>(lp)->size());
        dropped = *reinterpret_cast<DroppedFiles*>(lp);
        return 0;
    }
    LRESULT OnCloseMsg(WPARAM, LPARAM) {
        seen.push_back({WM_CLOSE, 0, 0});
        if (allowClose) DestroyWindow();
        return 0;
    }

public:
    LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp) override {
        // Must precede the dispatch: Record reads current_ from inside the base call and would
        // otherwise log the number of the previous message.
        current_ = msg;
        return CCustomWnd::WindowProc(msg, wp, lp);
    }

private:
    unsigned current_ = 0;
};

} // namespace

TEST(CustomWnd, MouseMessagesCarryPositionButtonsAndDoubleClicks) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {100, 100, 500, 400}, WS_VISIBLE, u"盤"));
    QWidget* w = wnd.Widget();
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(31, 41));
    QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    // (the test library's double click is the second press alone)
    const std::vector<unsigned> expected = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN};
    // The right button's release is missing here because the map has no Record entry for it.
    EXPECT_EQ(wnd.Messages(), expected);
    // Showing the window may have logged other messages first, so entry 0 is not relied on. The
    // fallback finds the same click, since the double click comes as WM_LBUTTONDBLCLK and adds no
    // second WM_LBUTTONDOWN.
    const Seen& first = wnd.seen[0].msg == WM_LBUTTONDOWN ? wnd.seen[0] : *wnd.Last(WM_LBUTTONDOWN);
    EXPECT_EQ(LoWord(uintptr_t(first.lp)), 30);
    EXPECT_EQ(HiWord(uintptr_t(first.lp)), 40);
    EXPECT_EQ(first.wp & (MK_LBUTTON | MK_SHIFT), MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(LoWord(uintptr_t(wnd.Last(WM_LBUTTONDBLCLK)->lp)), 31);
    EXPECT_EQ(wnd.Last(WM_RBUTTONDOWN)->wp & MK_RBUTTON, MK_RBUTTON);
}

TEST(CustomWnd, WheelKeysAndTheContextMenuKey) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 300, 300}, WS_VISIBLE | WS_TABSTOP));
    QWidget* w = wnd.Widget();
    // Built by hand with an angle delta of -120, one notch towards the user. The high word of wp
    // must then carry -WHEEL_DELTA and the low word the key flags.
    QWheelEvent wheel(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &wheel);
    const Seen* s = wnd.Last(WM_MOUSEWHEEL);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(HiWord(s->wp), -WHEEL_DELTA);
    EXPECT_EQ(s->wp & MK_CONTROL, MK_CONTROL);

    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
    };
    // Letters and digits use their own character as key code, F5 is VK_F1 + 4, and the keypad
    // modifier turns a digit key from '3' into VK_NUMPAD0 + 3.
    const Case cases[] = {{"letter", Qt::Key_A, Qt::NoModifier, 'A'},
                          {"digit", Qt::Key_7, Qt::NoModifier, '7'},
                          {"left", Qt::Key_Left, Qt::NoModifier, VK_LEFT},
                          {"f5", Qt::Key_F5, Qt::NoModifier, VK_F1 + 4},
                          {"escape", Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
                          {"keypad 3", Qt::Key_3, Qt::KeypadModifier, VK_NUMPAD0 + 3},
                          {"page down", Qt::Key_PageDown, Qt::NoModifier, VK_NEXT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(w, c.key, c.mods);
        // The log is not cleared between cases. A key that sent nothing would show the code of the
        // case before, and as all seven codes differ the comparison would still fail.
        ASSERT_NE(wnd.Last(WM_KEYDOWN), nullptr);
        EXPECT_EQ(int(wnd.Last(WM_KEYDOWN)->wp), c.vk);
        EXPECT_EQ(int(wnd.Last(WM_KEYUP)->wp), c.vk);
    }
    QTest::keyClick(w, Qt::Key_B, Qt::NoModifier);
    // WM_CHAR carries the character typed, a small b, whereas WM_KEYDOWN carries the key code, the
    // capital letter.
    EXPECT_EQ(wnd.Last(WM_CHAR)->wp, WPARAM('b'));
    QTest::keyClick(w, Qt::Key_Menu);
    ASSERT_NE(wnd.Last(WM_CONTEXTMENU), nullptr);
    EXPECT_EQ(LoWord(uintptr_t(wnd.Last(WM_CONTEXTMENU)->lp)), -1) << "the key gives no position";
}

TEST(CustomWnd, PaintGoesToTheBackBufferAndPresentShowsItAtOnce) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 200, 100}, WS_VISIBLE));
    ProcessUntilIdle(); // on screen
    // Drops the paints caused by showing the window, so what follows is due to UpdateWindow alone.
    wnd.painted.clear();
    wnd.UpdateWindow({10, 10, 50, 30});
    // No events are processed in between, so UpdateWindow has to paint before it returns. Pixel
    // (20, 20) lies inside the rectangle asked for and must be green.
    ASSERT_FALSE(wnd.painted.empty());
    EXPECT_EQ(wnd.painted.back(), (Rect{10, 10, 50, 30}));
    EXPECT_EQ(wnd.BackBuffer().pixelColor(20, 20), QColor(Qt::green));
    EXPECT_EQ(wnd.BackBuffer().size(), QSize(200, 100));

    // The owner draws into the buffer itself and presents: no paint message.
    wnd.painted.clear();
    wnd.fill = QColor(); // from here on a paint leaves the buffer as it is
    wnd.BackBuffer().setPixelColor(60, 60, Qt::red);
    // Right and bottom are exclusive, so this rectangle is the single pixel (60, 60).
    wnd.PresentNow({60, 60, 61, 61});
    EXPECT_TRUE(wnd.painted.empty());
    EXPECT_EQ(wnd.Widget()->grab(QRect(60, 60, 1, 1)).toImage().pixelColor(0, 0), QColor(Qt::red));
}

TEST(CustomWnd, SizeMessagesAndSizingLimits) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 300, 200}, WS_VISIBLE));
    EXPECT_EQ(wnd.Widget()->minimumSize(), QSize(120, 100));
    EXPECT_EQ(wnd.Widget()->maximumSize(), QSize(800, 600));
    wnd.MoveWindow(0, 0, 50, 50); // below the limit
    const Seen* s = wnd.Last(WM_SIZE);
    ASSERT_NE(s, nullptr);
    // The request for 50 by 50 is raised to the minimum of OnMinMax, and both the message and the
    // back buffer must show the raised size.
    EXPECT_EQ(LoWord(uintptr_t(s->lp)), 120);
    EXPECT_EQ(HiWord(uintptr_t(s->lp)), 100);
    EXPECT_EQ(wnd.BackBuffer().size(), QSize(120, 100));
}

TEST(CustomWnd, DroppedFilesArriveAsOneMessage) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 200, 200}, WS_VISIBLE | WS_ACCEPTFILES));
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/tmp/棋譜.ggf")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.sgf"))});
    // Both events go straight to the widget in the order of a real drag: entering comes first, and
    // a window with WS_ACCEPTFILES must accept it.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.Widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(wnd.Widget(), &drop);
    EXPECT_EQ(wnd.dropped, (DroppedFiles{u"/tmp/棋譜.ggf", u"/tmp/b.sgf"}));
}

TEST(CustomWnd, TheCloseBoxAsksTheWindow) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 200, 200}, WS_VISIBLE));
    // The close reaches the window as WM_CLOSE; OnCloseMsg logs it and, while allowClose is false,
    // leaves the window standing.
    wnd.Widget()->close();
    EXPECT_TRUE(wnd.IsWindowVisible());
    wnd.allowClose = true;
    wnd.Widget()->close();
    EXPECT_FALSE(wnd.IsWindowVisible());
    EXPECT_EQ(wnd.Messages(), (std::vector<unsigned>{WM_CLOSE, WM_CLOSE}));
}

TEST(CustomWnd, ToolTipsByRectangleAndCapture) {
    CBoardWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, {0, 0, 200, 200}, WS_VISIBLE));
    wnd.AddTool(1, {0, 0, 50, 50}, u"黒の手番");
    wnd.AddTool(2, {50, 0, 100, 50}, u"白の手番");
    EXPECT_EQ(wnd.ToolTextAt(60, 10), u"白の手番");
    // Until now (60, 10) lay in tool 2's rectangle. After the move no tool covers the point, so
    // its text is empty.
    wnd.SetToolRect(2, {100, 100, 150, 150});
    EXPECT_EQ(wnd.ToolTextAt(60, 10), u"");
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), wnd.Widget()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(wnd.Widget(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("黒の手番"));
    // The tooltip belongs to the whole application, so it is taken down before another test can
    // meet it.
    QToolTip::hideText();

    wnd.SetCapture();
    EXPECT_EQ(CCustomWnd::GetCapture(), &wnd);
    CCustomWnd::ReleaseCapture();
    EXPECT_EQ(CCustomWnd::GetCapture(), nullptr);
    EXPECT_NE(wnd.Last(WM_CAPTURECHANGED), nullptr);
}

TEST(CustomWnd, ChildWindowsLiveInTheirParent) {
    // Locals are destroyed in reverse order, so the child goes before its parent.
    CBoardWnd parent, child;
    ASSERT_TRUE(parent.Create(nullptr, {0, 0, 300, 300}, WS_VISIBLE));
    ASSERT_TRUE(child.Create(&parent, {10, 20, 210, 170}, WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(child.Widget()->parentWidget(), parent.Widget());
    EXPECT_EQ(child.Widget()->geometry(), QRect(10, 20, 200, 150));
    EXPECT_EQ(child.GetParent(), &parent);
    QTest::mouseClick(child.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 2));
    EXPECT_NE(child.Last(WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(parent.Last(WM_LBUTTONDOWN), nullptr);
}

TEST(CustomWnd, ActivationAndFocusArriveAsMessages) {
    CBoardWnd first, second;
    ASSERT_TRUE(first.Create(nullptr, {0, 0, 200, 200}, WS_VISIBLE | WS_TABSTOP));
    ASSERT_TRUE(second.Create(nullptr, {300, 0, 500, 200}, WS_VISIBLE | WS_TABSTOP));
    // Collects the wp of the activation messages, oldest first, so back() is the latest state.
    auto activations = [](const CBoardWnd& w) {
        std::vector<WPARAM> states;
        for (const Seen& s : w.seen)
            if (s.msg == WM_ACTIVATE) states.push_back(s.wp);
        return states;
    };
    // Creating and showing the windows may already have logged activations; from here on the log
    // holds what the test causes.
    first.seen.clear();
    uitest::Activate(first.Widget());
    first.SetFocus();
    ASSERT_FALSE(activations(first).empty());
    EXPECT_EQ(activations(first).back(), WA_ACTIVE);
    EXPECT_NE(first.Last(WM_SETFOCUS), nullptr);
    uitest::Activate(second.Widget());
    EXPECT_EQ(activations(first).back(), WA_INACTIVE);
    EXPECT_EQ(activations(second).back(), WA_ACTIVE);
}
