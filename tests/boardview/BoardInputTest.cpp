// Input: synthetic clicks, moves, keys, context menus and drops on the board
// window produce the owner's notifications.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTest>
#include <QUrl>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "platform/ui/Clock.h"
#include "tests/boardview/BoardTestSupport.h"

using boardtest::BoardEvent;

namespace {

constexpr int kS = 40;

QPoint Centre(int index) { return QPoint((index % 8 + 1) * kS + kS / 2, (index / 8 + 1) * kS + kS / 2); }

class BoardInput : public ::testing::Test {
protected:
    void SetUp() override {
        boardtest::EnsureQtApp();
        board.SetHost(&host);
        board.SetPlayers(&black, &white);
        ASSERT_TRUE(board.Create(&owner, 0, 0, 10 * kS, 10 * kS));
        board.SetEvents(&events);
        board.WaitRenderIdle();
        w = board.Widget();
    }
    void TearDown() override { ui::ProcessUntilIdle(); }

    std::vector<BoardEvent> Take() { return boardtest::TakeEvents(events); }
    static BoardEvent N(boardtest::BoardEventKind kind, int value) { return {kind, value, {}}; }
    void Press(Qt::MouseButton b, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    void Release(Qt::MouseButton b, QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    void Move(QPoint p, Qt::MouseButtons held) {
        QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    boardtest::RecordingOwner owner;
    boardtest::RecordingEvents events;
    boardtest::RecordingHost host;
    CPlayerHuman black;
    CPlayerComp white;
    CWndBoard board;
    QWidget* w = nullptr;
};

TEST_F(BoardInput, PressDragAndRelease) {
    Press(Qt::LeftButton, Centre(27), Qt::LeftButton);
    Move(Centre(28), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(28), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 27), N(boardtest::kPress, 28),
                                               N(boardtest::kRelease, 28)}));
}

TEST_F(BoardInput, DragOntoTheStatusAreaAndBack) {
    Press(Qt::LeftButton, Centre(27), Qt::LeftButton);
    Move(QPoint(7 * kS, 19 * kS / 2), Qt::LeftButton);
    Move(Centre(27), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(27), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 27), N(boardtest::kPress, 27),
                                               N(boardtest::kRelease, 27)}));
}

TEST_F(BoardInput, RightWhileLeftHeld) {
    Press(Qt::LeftButton, Centre(10), Qt::LeftButton);
    Press(Qt::RightButton, Centre(10), Qt::LeftButton | Qt::RightButton);
    Release(Qt::RightButton, Centre(10), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(10), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 10), N(boardtest::kRightPress, 10),
                                               N(boardtest::kPress, 10), N(boardtest::kRelease, 10)}));
    EXPECT_TRUE(host.menus.empty());
}

TEST_F(BoardInput, AChordWhoseLeftButtonGoesUpFirstOpensNoMenu) {
    Press(Qt::LeftButton, Centre(10), Qt::LeftButton);
    Press(Qt::RightButton, Centre(10), Qt::LeftButton | Qt::RightButton);
    Release(Qt::LeftButton, Centre(10), Qt::RightButton);
    Release(Qt::RightButton, Centre(10), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 10), N(boardtest::kRightPress, 10),
                                               N(boardtest::kRelease, 10)}));
    EXPECT_TRUE(host.menus.empty()) << "the right release ends the chord";
    Press(Qt::RightButton, Centre(10), Qt::RightButton);
    Release(Qt::RightButton, Centre(10), Qt::NoButton);
    EXPECT_EQ(host.menus, std::vector<int>{0}) << "the next right click opens its menu";
}

TEST_F(BoardInput, ADragFromAPlayersAreaPostsTheSquaresItReaches) {
    const QPoint blackArea(15 * kS / 10, 19 * kS / 2);
    Press(Qt::LeftButton, blackArea, Qt::LeftButton);
    EXPECT_EQ(host.talkShown, 1);
    Move(Centre(27), Qt::LeftButton);
    Move(Centre(28), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(28), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 27), N(boardtest::kPress, 28)}))
        << "the release ends the area press and posts no release";
    EXPECT_EQ(host.talkHidden, 1);
}

TEST_F(BoardInput, RightClickOpensTheMenuOfTheArea) {
    struct Row {
        const char* name;
        QPoint at;
        int submenu;
    } rows[] = {
        {"square", Centre(5), 0},
        {"left margin", QPoint(kS / 2, 5 * kS), 1},
        {"status area", QPoint(7 * kS, 19 * kS / 2), 2},
        {"computer player's area", QPoint(35 * kS / 10, 19 * kS / 2), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.menus.clear();
        Press(Qt::RightButton, r.at, Qt::RightButton);
        Release(Qt::RightButton, r.at, Qt::NoButton);
        EXPECT_EQ(host.menus, std::vector<int>{r.submenu});
    }
    EXPECT_EQ(board.ContextPlayer(), &white);
    host.menus.clear();
    // The human player's area has no menu.
    Press(Qt::RightButton, QPoint(15 * kS / 10, 19 * kS / 2), Qt::RightButton);
    Release(Qt::RightButton, QPoint(15 * kS / 10, 19 * kS / 2), Qt::NoButton);
    EXPECT_TRUE(host.menus.empty());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Menu, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &up);
    EXPECT_EQ(host.menus, std::vector<int>{0});
    EXPECT_TRUE(Take().empty());
}

TEST_F(BoardInput, NetworkPlayersMenus) {
    CPlayer peer(PLAYER_NETWORK);
    board.SetPlayers(&black, &peer);
    const QPoint area(35 * kS / 10, 19 * kS / 2);
    struct Row {
        int kind, flags, value, submenu;
    } rows[] = {{0, 0, 0, 4}, {4, 0, 0, 5}, {1, 0x80, 3, 6}, {1, 0x80, 0, -1}};
    for (const Row& r : rows) {
        host.menus.clear();
        host.peerKind = r.kind, host.peerFlags = r.flags, host.peerValue = r.value;
        Press(Qt::RightButton, area, Qt::RightButton);
        Release(Qt::RightButton, area, Qt::NoButton);
        EXPECT_EQ(host.menus, r.submenu < 0 ? std::vector<int>{} : std::vector<int>{r.submenu}) << r.kind;
    }
    host.peerKind = 4;
    EXPECT_EQ(board.ToolText(2), u" (SrvComputer)");
}

TEST_F(BoardInput, DisabledInputStillShowsPlayersAndMenus) {
    board.SetInputEnabled(0);
    Press(Qt::LeftButton, Centre(3), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(3), Qt::NoButton);
    EXPECT_TRUE(Take().empty());
    Press(Qt::LeftButton, QPoint(15 * kS / 10, 19 * kS / 2), Qt::LeftButton);
    EXPECT_EQ(host.talkShown, 1);
    Release(Qt::LeftButton, QPoint(15 * kS / 10, 19 * kS / 2), Qt::NoButton);
    EXPECT_EQ(host.talkHidden, 1);
    Press(Qt::RightButton, Centre(3), Qt::RightButton);
    Release(Qt::RightButton, Centre(3), Qt::NoButton);
    EXPECT_EQ(host.menus, std::vector<int>{0});
    EXPECT_TRUE(Take().empty());
}

TEST_F(BoardInput, ReleaseWithoutPressDoesNothing) {
    Release(Qt::LeftButton, Centre(3), Qt::NoButton);
    EXPECT_TRUE(Take().empty());
}

TEST_F(BoardInput, BoardInputModePassesEveryPressAndRelease) {
    board.SetMoveStatus(-1, 1, 0, 0);
    Press(Qt::LeftButton, QPoint(5 * kS + kS / 2, kS / 2), Qt::LeftButton);
    Release(Qt::LeftButton, QPoint(5 * kS + kS / 2, kS / 2), Qt::NoButton);
    Press(Qt::RightButton, Centre(9), Qt::RightButton);
    Release(Qt::RightButton, Centre(9), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kInputPress, 105), N(boardtest::kInputRelease, 9)}));
    EXPECT_TRUE(host.menus.empty());
}

TEST_F(BoardInput, DroppedFileArrivesAsItsPath) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/棋譜.ggf"), QUrl::fromLocalFile("/tmp/b.sgf")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{{boardtest::kFileDropped, 0, u"/tmp/棋譜.ggf"}}));

    // An event still queued when the board goes is dropped, not delivered to a
    // sink that may be gone with it.
    auto doomed = std::make_unique<CWndBoard>();
    ASSERT_TRUE(doomed->Create(&owner, 0, 0, 10 * kS, 10 * kS));
    doomed->SetEvents(&events);
    doomed->WaitRenderIdle();
    QDragEnterEvent enterDoomed(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(doomed->Widget(), &enterDoomed);
    QDropEvent first(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(doomed->Widget(), &first);
    EXPECT_EQ(Take().size(), 1u);
    QDropEvent again(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(doomed->Widget(), &again);
    doomed->DestroyWindow();
    doomed.reset();
    EXPECT_TRUE(Take().empty());
}

TEST_F(BoardInput, DropsAreRefusedWhileInputIsDisabled) {
    EXPECT_TRUE(w->acceptDrops());
    board.SetInputEnabled(0);
    EXPECT_FALSE(w->acceptDrops()) << "the pointer shows the drop is not taken";
    board.SetInputEnabled(1);
    EXPECT_TRUE(w->acceptDrops());

    // A board whose input is off from the start refuses drops from its creation.
    CWndBoard closed;
    closed.SetInputEnabled(0);
    ASSERT_TRUE(closed.Create(&owner, 0, 0, 10 * kS, 10 * kS));
    closed.WaitRenderIdle();
    EXPECT_FALSE(closed.Widget()->acceptDrops());
}

// While the owner opens no file (a wait in which the board still takes clicks)
// a file dragged over the board is refused at every move, so the pointer shows
// that it is not taken; a file still held there when the owner takes files again
// is accepted at its next move, and dropped.
TEST_F(BoardInput, ADragIsRefusedWhileTheOwnerTakesNoFile) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/棋譜.ggf")});
    // The window system's answer to the pointer: an entry is always followed by a move.
    auto enter = [&](QPoint p) {
        QDragEnterEvent e(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    auto move = [&](QPoint p) {
        QDragMoveEvent e(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    };
    auto drop = [&](QPoint p) {
        QDropEvent e(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };

    events.takesFiles = false;
    enter(QPoint(10, 10));
    EXPECT_FALSE(move(QPoint(10, 10))) << "the pointer shows the file is not taken as it enters";
    EXPECT_FALSE(move(Centre(3))) << "nor as it moves on";
    drop(Centre(3));
    EXPECT_TRUE(Take().empty());
    Press(Qt::LeftButton, Centre(3), Qt::LeftButton);
    Release(Qt::LeftButton, Centre(3), Qt::NoButton);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 3), N(boardtest::kRelease, 3)}))
        << "clicks are still reported";

    enter(QPoint(10, 10));
    EXPECT_FALSE(move(Centre(3)));
    events.takesFiles = true;
    EXPECT_TRUE(move(Centre(4))) << "the file held over the board is taken once the owner takes files";
    drop(Centre(4));
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{{boardtest::kFileDropped, 0, u"/tmp/棋譜.ggf"}}));

    enter(QPoint(10, 10));
    EXPECT_TRUE(move(QPoint(10, 10))) << "a new drag is taken at once";
    events.takesFiles = false;
    EXPECT_FALSE(move(Centre(3))) << "and refused again when the owner takes none";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(w, &leave);
}

TEST_F(BoardInput, SquareTipsKeepAtMost127Characters) {
    board.SetSquareTip(5, std::u16string(200, u'x'));
    EXPECT_EQ(board.SquareTip(5).size(), 127u);
    EXPECT_EQ(board.ToolTextAt(Centre(5).x(), Centre(5).y()), std::u16string(127, u'x'));
    board.ClearSquareTips();
    EXPECT_TRUE(board.SquareTip(5).empty());
    EXPECT_EQ(board.ToolText(1), u" (Human)");
}

TEST_F(BoardInput, AreaTipsFollowWhatTheDesignShows) {
    // Points inside the black player's, the white player's and the status area.
    const QPoint areas[3] = {{2 * kS, 95 * kS / 10}, {4 * kS, 95 * kS / 10}, {7 * kS, 95 * kS / 10}};
    auto tips = [&] {
        std::vector<std::u16string> out;
        for (const QPoint& p : areas) out.push_back(board.ToolTextAt(p.x(), p.y()));
        return out;
    };
    const std::vector<std::u16string> shown = tips();
    ASSERT_EQ(shown[0], u" (Human)");
    ASSERT_EQ(shown[1], u" (Computer)");
    ASSERT_FALSE(shown[2].empty());

    boardtest::FlatDesign d;
    d.frame[FRAME_SHOW_COUNTS] = 0;
    board.SetFrameDesign(d.frame);
    EXPECT_EQ(tips(), (std::vector<std::u16string>{u"", u"", shown[2]})) << "no players without the counts";
    d.frame[FRAME_SHOW_STATUS] = 0;
    board.SetFrameDesign(d.frame);
    EXPECT_EQ(tips(), (std::vector<std::u16string>(3))) << "no status tip without the status text";
    d.frame[FRAME_SHOW_COUNTS] = d.frame[FRAME_SHOW_STATUS] = 1;
    board.SetFrameDesign(d.frame);
    EXPECT_EQ(tips(), shown);
}

// Touches reach the board through the window system, as a touch screen's do.
class BoardTouch : public BoardInput {
protected:
    void SetUp() override {
        BoardInput::SetUp();
        ui::SetClock(&clock);
        w->show();
        ASSERT_NE(w->windowHandle(), nullptr);
    }
    void TearDown() override {
        ui::ProcessUntilIdle();
        ui::SetClock(nullptr);
    }

public:
    QTest::QTouchEventWidgetSequence Touch() { return QTest::touchEvent(w, TouchScreen()); }

protected:
    // The timers of the gesture come due.
    void Elapse(int ms) {
        clock.Advance(static_cast<uint64_t>(ms));
        ui::ProcessUntilIdle();
    }

    // One touch screen for the whole run, made once the application exists.
    static QPointingDevice* TouchScreen() {
        static QPointingDevice* const screen = QTest::createTouchDevice();
        return screen;
    }
    ui::FakeClock clock;
};

TEST_F(BoardTouch, ATwoFingerTapOpensTheMenuOfThePointBetweenTheFingers) {
    struct Row {
        const char* name;
        QPoint first, second;
        int submenu;
    } rows[] = {
        {"both on squares", Centre(26), Centre(28), 0},
        // The first finger alone is on the left margin; the point between is on a square.
        {"margin and square", QPoint(kS / 2, 5 * kS), QPoint(5 * kS / 2, 5 * kS), 0},
        {"both on the left margin", QPoint(kS / 4, 4 * kS), QPoint(3 * kS / 4, 4 * kS), 1},
        {"both on the status area", QPoint(13 * kS / 2, 19 * kS / 2), QPoint(17 * kS / 2, 19 * kS / 2), 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.menus.clear();
        Touch().press(0, r.first);
        Touch().stationary(0).press(1, r.second);
        Touch().release(0, r.first).release(1, r.second);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(host.menus.empty()) << "the menu opens from the board's timer";
        Elapse(1);
        EXPECT_EQ(host.menus, std::vector<int>{r.submenu});
        for (const BoardEvent& e : Take()) EXPECT_NE(e.kind, boardtest::kRelease) << "the fingers click nothing";
    }
}

TEST_F(BoardTouch, OtherTouchesOpenNoMenu) {
    struct Row {
        const char* name;
        std::function<void(BoardTouch&)> touch;
    } rows[] = {
        {"two fingers that slide",
         [](BoardTouch& t) {
             t.Touch().press(0, Centre(26)).press(1, Centre(28));
             t.Touch().move(0, Centre(34)).move(1, Centre(36));
             t.Touch().release(0, Centre(34)).release(1, Centre(36));
         }},
        {"three fingers",
         [](BoardTouch& t) {
             t.Touch().press(0, Centre(26)).press(1, Centre(28)).press(2, Centre(30));
             t.Touch().release(0, Centre(26)).release(1, Centre(28)).release(2, Centre(30));
         }},
        {"one finger",
         [](BoardTouch& t) {
             t.Touch().press(0, Centre(27));
             t.Touch().release(0, Centre(27));
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.menus.clear();
        Take();
        r.touch(*this);
        Elapse(5);
        EXPECT_TRUE(host.menus.empty());
    }
}

TEST_F(BoardTouch, InBoardInputModeOnlyAOneFingerTapEditsASquare) {
    // A press edits the position at once in this mode: the first finger of a
    // two-finger tap must not have edited its square before the second comes.
    board.SetMoveStatus(-1, 1, 0, 0);
    Touch().press(0, Centre(26));
    Touch().stationary(0).press(1, Centre(28));
    Touch().release(0, Centre(26)).release(1, Centre(28));
    Elapse(1);
    EXPECT_EQ(host.menus, std::vector<int>{0});
    EXPECT_TRUE(Take().empty()) << "the gesture edits no square";
    // One finger edits the square it went down on, once.
    Touch().press(0, Centre(27));
    Touch().move(0, Centre(28));
    Touch().release(0, Centre(28));
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kInputPress, 27)}));
}

TEST_F(BoardTouch, OneFingerPlaysAsTheLeftButton) {
    Touch().press(0, Centre(27));
    Touch().move(0, Centre(28));
    Touch().release(0, Centre(28));
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 27), N(boardtest::kPress, 28),
                                               N(boardtest::kRelease, 28)}));
    // A tap is a click where the finger went down, when it lifts.
    Touch().press(0, Centre(30));
    EXPECT_TRUE(Take().empty()) << "the finger may still be held";
    Touch().release(0, Centre(30));
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kPress, 30), N(boardtest::kRelease, 30)}));
    // A tap on a player's area shows the player's talk, hidden as the finger lifts.
    const QPoint blackArea(15 * kS / 10, 19 * kS / 2);
    Touch().press(0, blackArea);
    Touch().release(0, blackArea);
    EXPECT_EQ(host.talkShown, 1);
    EXPECT_EQ(host.talkHidden, 1);
    // A finger that drags on the area presses it; a second finger ends the press.
    Touch().press(0, blackArea);
    Touch().move(0, blackArea + QPoint(kS / 2, 0));
    EXPECT_EQ(host.talkShown, 2);
    Touch().stationary(0).press(1, Centre(27));
    EXPECT_EQ(host.talkHidden, 2) << "a second finger ends the press";
    Touch().release(0, blackArea).release(1, Centre(27));
    EXPECT_TRUE(Take().empty());
}

// A finger held still for the press-and-hold time is a right click where it went
// down: the menu of that place, and no press of the square. Lifted sooner it is a
// click; moved, a drag.
TEST_F(BoardTouch, AFingerHeldStillIsARightClick) {
    const int hold = QGuiApplication::styleHints()->mousePressAndHoldInterval();
    const int drift = QGuiApplication::styleHints()->startDragDistance();
    struct Row {
        const char* name;
        QPoint at;
        int heldMs;
        QPoint moveBy;
        bool boardInput;
        std::vector<int> menus;
        std::vector<BoardEvent> events;
    } rows[] = {
        {"held on a square", Centre(27), hold, {}, false, {0}, {}},
        {"held long on a square", Centre(27), 3 * hold, {}, false, {0}, {}},
        {"held with a tremble", Centre(27), hold, {drift / 2, 0}, false, {0}, {}},
        {"held on the left margin", QPoint(kS / 2, 5 * kS), hold, {}, false, {1}, {}},
        {"held on the status area", QPoint(7 * kS, 19 * kS / 2), hold, {}, false, {2}, {}},
        {"held on the computer's area", QPoint(4 * kS, 19 * kS / 2), hold, {}, false, {3}, {}},
        {"lifted just before the hold",
         Centre(27),
         hold - 1,
         {},
         false,
         {},
         {N(boardtest::kPress, 27), N(boardtest::kRelease, 27)}},
        {"held while moving",
         Centre(27),
         hold,
         {kS, 0},
         false,
         {},
         {N(boardtest::kPress, 27), N(boardtest::kPress, 28), N(boardtest::kRelease, 28)}},
        {"held on a square while editing the position",
         Centre(27),
         hold,
         {},
         true,
         {},
         {N(boardtest::kInputRelease, 27)}},
        {"tapped while editing the position", Centre(27), hold / 4, {}, true, {}, {N(boardtest::kInputPress, 27)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        board.SetMoveStatus(r.boardInput ? -1 : 12, 1, 2, 2);
        host.menus.clear();
        Take();
        Touch().press(0, r.at);
        Elapse(r.heldMs / 2);
        if (r.moveBy != QPoint()) Touch().move(0, r.at + r.moveBy);
        Elapse(r.heldMs - r.heldMs / 2);
        EXPECT_TRUE(host.menus.empty()) << "nothing opens before the finger lifts";
        Touch().release(0, r.at + r.moveBy);
        ui::ProcessUntilIdle();
        EXPECT_EQ(host.menus, r.menus);
        EXPECT_EQ(Take(), r.events);
    }
    board.SetMoveStatus(12, 1, 2, 2);
}

} // namespace
