// Talk: phrases with expression prefixes, the faces they choose, and the end of a
// phrase reported to the owner once per side.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "game/boardview/BoardWnd.h"
#include "game/document/Player.h"
#include "tests/boardview/BoardTestSupport.h"

using boardtest::BoardEvent;

namespace {

class BoardTalk : public ::testing::Test {
protected:
    void SetUp() override {
        boardtest::EnsureQtApp();
        PlayerPicture pic;
        pic.kind = 0;
        pic.width = pic.height = 8;
        // Plain red, so a face pixel reads 0xFF0000 when it is drawn unshaded. CanvasPixel masks
        // off the top byte.
        pic.pixels.assign(64, 0x80FF0000u);
        black.pictures[0] = pic;
        // Black gets pictures in slots 0 and 3 and no others, so a prefix can name either a filled
        // slot or an empty one.
        black.pictures[3] = pic;
        white.pictures[0] = pic;
        board.SetHost(&host);
        board.SetPlayers(&black, &white);
        // The board is given the address of the switch, so a test can turn talk off later by
        // assigning talkOn.
        board.SetOwnerLinks(nullptr, 0, 0, &talkOn);
        // A fatal failure here makes gtest skip the test body, so no test runs on a board without
        // a window.
        ASSERT_TRUE(board.Create(&owner, 0, 0, 400, 400));
        board.SetEvents(&events);
        // Tests read canvas pixels straight away, so the rendering started by Create has to finish
        // first.
        board.WaitRenderIdle();
    }
    // Taking also empties the sink, so each check sees just the events since the previous one.
    std::vector<BoardEvent> Take() { return boardtest::TakeEvents(events); }
    static BoardEvent N(boardtest::BoardEventKind kind, int value) { return {kind, value, {}}; }
    // The board's timer fires (as the window system would after the phrase's time).
    void Fire(unsigned id) { static_cast<ui::CWnd&>(board).OnTimer(id); }

    // Declared before board, as are the players and recorders: members are destroyed in reverse
    // order, so the board goes first while everything it points to still exists.
    int32_t talkOn = 1;
    boardtest::RecordingOwner owner;
    boardtest::RecordingEvents events;
    boardtest::RecordingHost host;
    CPlayerHuman black, white;
    CWndBoard board;
};

// The prefix is removed from the shown text even when it selects nothing: "&5" finds slot 5 empty
// and falls back to face 0, while "&3" gives face 3. Forty characters are cut to 31.
TEST_F(BoardTalk, ExpressionPrefixChoosesTheFace) {
    struct Row {
        const char* name;
        std::u16string text, shown;
        int face;
    } rows[] = {
        {"digit with a picture", u"&3よろしく", u"よろしく", 3},
        {"digit without a picture", u"&5よろしく", u"よろしく", 0},
        {"letter selects the normal face", u"&xよろしく", u"よろしく", 0},
        {"a lone ampersand", u"&", u"", 0},
        {"no prefix", u"こんにちは", u"こんにちは", 0},
        {"long text is cut", std::u16string(40, u'あ'), std::u16string(31, u'あ'), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        board.ShowTalk(1, r.text, 2000, true, 7);
        EXPECT_EQ(board.TalkText(1, false), r.shown);
        EXPECT_EQ(board.FaceIndex(1, false), r.face);
        EXPECT_EQ(host.lastTalk, r.shown);
        // Ends this row's phrase before the next row starts, so exactly one event with value 7 is
        // due.
        Fire(2);
        EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 7)}));
    }
}

TEST_F(BoardTalk, TheChosenFaceIsDrawnInTheStatusRow) {
    PlayerPicture green;
    green.kind = 0;
    green.width = green.height = 8;
    green.pixels.assign(64, 0x8000FF00u);
    black.pictures[3] = green;
    const int s = board.CellSize();
    // A point inside black's face, in integer arithmetic. At cell size 40, x is 40 + 36 + 12 = 88
    // and y is 360 + 8 + 12 = 380.
    const int x = s + 90 * s / 100 + 31 * s / 100, y = 9 * s + 22 * s / 100 + 31 * s / 100;
    board.ShowTalk(1, u"&3やった", 5000, true, 4);
    EXPECT_EQ(boardtest::CanvasPixel(board, x, y), 0x00FF00u);
    Fire(2);
    EXPECT_EQ(boardtest::CanvasPixel(board, x, y), 0xFF0000u); // the normal face again
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 4)}));
}

TEST_F(BoardTalk, ThePicturesKeyColourIsTransparentOnTheFaceAndInTheMessage) {
    // A face on a pure red ground with red as its key colour, a green middle.
    PlayerPicture masked;
    masked.kind = 0;
    // The key has red in its low byte while the pixels below have it in the third byte, so
    // 0x0000FF and 0xFFFF0000 are the same colour.
    masked.id = 0x0000FF; // COLORREF pure red
    masked.width = masked.height = 16;
    masked.pixels.assign(256, 0xFFFF0000u);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) masked.pixels[static_cast<size_t>(y * 16 + x)] = 0xFF00FF00u;
    const int s = board.CellSize();
    const int left = 3 * s + 90 * s / 100, top = 9 * s + 22 * s / 100;
    // With no picture, the pixel near the face's corner gives the bare background to compare the
    // masked face against.
    white.pictures[0] = PlayerPicture{};
    board.ShowTalk(2, u"なし", 5000, true, 1);
    const uint32_t ground = boardtest::CanvasPixel(board, left + 1, top + 1);
    Fire(3);
    white.pictures[0] = masked;
    board.ShowTalk(2, u"あり", 5000, true, 2);
    EXPECT_EQ(boardtest::CanvasPixel(board, left + 1, top + 1), ground) << "the key colour is not drawn";
    EXPECT_EQ(boardtest::CanvasPixel(board, left + 31 * s / 100, top + 31 * s / 100), 0x00FF00u);
    Fire(3);
    board.ShowTalk(2, u"あり", 5000, false, 3);
    EXPECT_EQ(host.messageKey, 0x0000FFu) << "the message child keys out the same colour";
    Fire(1);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 1), N(boardtest::kTalkClosed, 2),
                                               N(boardtest::kTalkClosed, 3)}));
}

// Side 3 uses white's place and the same message timer, yet white's face must stay unshaded. At
// cell size 40 the sampled point is (168, 380).
TEST_F(BoardTalk, OnlySidesOneAndTwoShadeTheirFaceWhileTheMessageShows) {
    const int s = board.CellSize();
    const int x = 3 * s + 90 * s / 100 + 31 * s / 100, y = 9 * s + 22 * s / 100 + 31 * s / 100;
    struct Row {
        const char* name;
        int side;
        bool shaded;
    } rows[] = {{"white", 2, true}, {"another side shows as white's", 3, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        board.ShowTalk(r.side, u"よろしく", 5000, false, 6);
        EXPECT_EQ(host.lastTalk, u"よろしく");
        EXPECT_EQ(boardtest::CanvasPixel(board, x, y) != 0xFF0000u, r.shaded);
        Fire(1);
        EXPECT_EQ(boardtest::CanvasPixel(board, x, y), 0xFF0000u) << "the face plain again";
        EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 6)}));
    }
}

// A phrase with zero time is still stored, and the older one keeps its face as well as its text.
TEST_F(BoardTalk, PreviousPhraseIsKept) {
    board.ShowTalk(1, u"&3一つ目", 0, true, 0);
    board.ShowTalk(1, u"二つ目", 0, true, 0);
    EXPECT_EQ(board.TalkText(1, true), u"一つ目");
    EXPECT_EQ(board.FaceIndex(1, true), 3);
    EXPECT_EQ(board.TalkText(1, false), u"二つ目");
}

TEST_F(BoardTalk, ZeroTimeOrTalkOffPostsAtOnce) {
    board.ShowTalk(1, u"やあ", 0, true, 5);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 5)}));
    talkOn = 0;
    board.ShowTalk(2, u"やあ", 1000, false, 8);
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 8)}));
    // Both phrases were reported without the host being asked to show anything.
    EXPECT_EQ(host.talkShown + host.messageShown, 0);
}

TEST_F(BoardTalk, EachSideKeepsItsOwnPendingValue) {
    board.ShowTalk(1, u"黒", 5000, true, 7);
    board.ShowTalk(2, u"白", 5000, false, 9);
    EXPECT_EQ(host.talkShown, 1);
    EXPECT_EQ(host.messageShown, 1);
    EXPECT_TRUE(Take().empty());
    Fire(1); // white's message ends
    Fire(2); // black's balloon ends
    // Events come in the order the timers fired, not the order the phrases began.
    EXPECT_EQ(Take(), (std::vector<BoardEvent>{N(boardtest::kTalkClosed, 9), N(boardtest::kTalkClosed, 7)}));
}

TEST_F(BoardTalk, APhraseWithoutACloseValueIsPaintedAndHoldsTheThreadForItsTime) {
    // A comment of network play: painted at once, then over when the call returns,
    // with nothing left to fire and nothing reported.
    struct Case {
        const char* name;
        bool balloon;
    } cases[] = {{"balloon", true}, {"message", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Assigning a fresh value clears the counters in place, so the board's pointer to host
        // stays good.
        host = boardtest::RecordingHost();
        board.ShowTalk(1, u"よろしく", 1, k.balloon, 0);
        EXPECT_EQ(host.paintsNow, 1);
        EXPECT_EQ(host.paintedTalks, k.balloon ? 1 : 0) << "shown when painted";
        EXPECT_EQ(host.paintedMessages, k.balloon ? 0 : 1);
        EXPECT_EQ(host.talkShown - host.talkHidden, 0) << "hidden when the call returns";
        EXPECT_EQ(host.messageShown - host.messageHidden, 0);
        // Covers the three phrase timers and id 0, so a timer left pending would show up as an
        // event.
        for (unsigned id = 0; id < 4; ++id) Fire(id);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(BoardTalk, ClearIndicatorsEndsPhrasesSilently) {
    board.ShowTalk(2, u"白", 5000, false, 9);
    board.ClearIndicators();
    // A lower bound, since hiding more than once does no harm here. The pending value 9 must not
    // be reported.
    EXPECT_GE(host.messageHidden, 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(BoardTalk, PressingAPlayerShowsItsPhrases) {
    board.ShowTalk(1, u"一つ目", 0, true, 0);
    board.ShowTalk(1, u"二つ目", 0, true, 0);
    QWidget* w = board.Widget();
    const QPoint area(60, 380); // the black player's area at cell size 40
    // Qt's held buttons describe the state after the event: a press includes its own button, a
    // release leaves it out.
    auto send = [&](QEvent::Type t, Qt::MouseButton b, Qt::MouseButtons held) {
        QMouseEvent e(t, area, w->mapToGlobal(area), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(host.lastTalk, u"二つ目");
    // Adding the right button while the left is held switches to the previous phrase, and
    // releasing it brings the current one back.
    send(QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(host.lastTalk, u"一つ目");
    send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton);
    EXPECT_EQ(host.lastTalk, u"二つ目");
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    // Neither the presses in the player's area nor the phrases with close value 0 report anything.
    EXPECT_TRUE(Take().empty());
}

} // namespace
