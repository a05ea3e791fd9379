/*
 * Checks how a captured board is turned into moves, and how the watcher behaves when another
 * thread holds it. The comparison tests play a known and a shown board from move strings and
 * mostly pass the shown cells to CompareCapture twice, since a picture has to repeat before it is
 * judged. The answer is a count of moves found or a code telling why none were taken. The hold
 * tests run a BoardWatcher on a made-up desktop and fix the order of events between threads with
 * flags and condition variables, not with sleeps.
 */
#include "game/desktoplink/BoardWatch.h"
#include "game/desktoplink/BoardWatcher.h"
#include "game/desktoplink/TargetWindow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shared/engine/ReversiBoard.h"

using namespace desktoplink;

namespace {

int Sq(const char* m) { return (m[1] - '1') * 8 + (m[0] - 'a'); }

// A position reached from the start by moves "f5 d6 ..." (the side to move follows
// the pass rule).
void Play(CReversiBoard& b, const std::string& moves) {
    b.SetStartPosition();
    b.SetSideToMove(COLOR_BLACK);
    // Comparing i + 1 with size() skips the loop for an empty string without unsigned underflow
    // and stops after the last pair: "f5 d6" has 5 characters, so i takes 0 and 3. Nothing here
    // checks that a move is legal.
    for (size_t i = 0; i + 1 < moves.size(); i += 3) b.PlayMove(static_cast<uint8_t>(Sq(&moves[i])), b.GetSideToMove());
}

CapturedCells Cells(const CReversiBoard& b) {
    BoardCells c{};
    b.GetCells(c);
    CapturedCells out{};
    for (int sq = 0; sq < 64; ++sq) out[sq] = c[sq];
    return out;
}

// Compares a capture twice (the first sighting only records it).
int CompareSettled(const CapturedCells& capture, const CReversiBoard& known, std::vector<uint8_t>& moves,
                   ReservedMove reserved = {}, bool fromPosition = false) {
    CapturedCells previous{};
    // No capture used here is -1 throughout, so the first call sees a change. That call also
    // stores the capture in previous, which lets the second call judge it.
    previous.fill(-1);
    EXPECT_EQ(CompareCapture(capture, previous, known, fromPosition, reserved, moves), kStillChanging);
    return CompareCapture(capture, previous, known, fromPosition, reserved, moves);
}

class BoardWatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CReversiBoard::InitTables(); }
};

TEST_F(BoardWatchTest, NewDiscsAreExplainedAsMovesInPlayingOrder) {
    struct Case {
        const char* known;
        const char* shown;
        int found;
    } cases[] = {
        {"", "f5", 1},
        {"f5", "f5 d6 c3", 2},
        {"f5 d6", "f5 d6 c3 d3 c4 f4", 4},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CReversiBoard known, shown;
        Play(known, c.known);
        Play(shown, c.shown);
        std::vector<uint8_t> moves;
        ASSERT_EQ(CompareSettled(Cells(shown), known, moves), c.found);
        const std::string all(c.shown), before(c.known);
        // Skips the known moves and the space after them: with "f5 d6" known, the text from index
        // 6 on starts at c3. An empty known string has no such space and starts at 0. Equal
        // strings that are not empty would make substr throw.
        const std::string added = all.substr(before.empty() ? 0 : before.size() + 1);
        for (int i = 0; i < c.found; ++i) {
            EXPECT_EQ(moves[i] & 0x7F, Sq(&added[size_t(i) * 3]));
            // After f5 white is to move, so d6 lacks 0x80 and c3 has it. Strict alternation holds
            // because none of these sequences contains a pass.
            EXPECT_EQ((moves[i] & 0x80) != 0, known.GetSideToMove() == COLOR_BLACK ? i % 2 == 0 : i % 2 == 1);
        }
    }
}

TEST_F(BoardWatchTest, ACaptureCountsOnlyOnceItHoldsStill) {
    CReversiBoard known, shown;
    Play(known, "");
    Play(shown, "f5");
    CapturedCells previous = Cells(known);
    std::vector<uint8_t> moves;
    EXPECT_EQ(CompareCapture(Cells(shown), previous, known, false, {}, moves), kStillChanging);
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(previous, Cells(shown));
    EXPECT_EQ(CompareCapture(Cells(shown), previous, known, false, {}, moves), 1);
}

TEST_F(BoardWatchTest, ThePendingSquareIsTakenOnlyByItsColour) {
    // Black played f5; white's d6 and black's reply c3 both show. With c3 reserved
    // for white nothing explains the picture.
    CReversiBoard known, shown;
    Play(known, "f5");
    Play(shown, "f5 d6 c3");
    std::vector<uint8_t> moves;
    // Reserved for black, c3 fits the colour that plays it after white's d6, so both discs are
    // explained. Reserved for white, no sequence fits and the result is the number of new discs,
    // negated.
    EXPECT_EQ(CompareSettled(Cells(shown), known, moves, {Sq("c3"), COLOR_BLACK}), 2);
    EXPECT_EQ(CompareSettled(Cells(shown), known, moves, {Sq("c3"), COLOR_WHITE}), -2);
}

TEST_F(BoardWatchTest, VanishedDiscsTellANewGameFromNoise) {
    CReversiBoard known, start, afterF5, other;
    Play(known, "f5 d6 c3 d3 c4");
    Play(start, "");
    Play(afterF5, "f5");
    Play(other, "f5 d6");
    std::vector<uint8_t> moves;
    // The known game also has c3, d3 and c4, so each of these pictures lacks discs. Only the
    // standard start and the position after one first move have a meaning of their own; "f5 d6" is
    // merely a loss of discs.
    EXPECT_EQ(CompareSettled(Cells(start), known, moves), kStandardStart);
    EXPECT_EQ(CompareSettled(Cells(afterF5), known, moves), kAfterFirstMove);
    EXPECT_EQ(CompareSettled(Cells(other), known, moves), kDiscVanished);
    // A game from a set-up position: any disappearance counts as its start.
    EXPECT_EQ(CompareSettled(Cells(other), known, moves, {}, true), kStandardStart);
}

TEST_F(BoardWatchTest, UnreadableOrUnexplainedPicturesPlayNothing) {
    CReversiBoard known;
    Play(known, "f5");
    std::vector<uint8_t> moves;
    CapturedCells unclassified = Cells(known);
    unclassified[0] = kUnclassified;
    EXPECT_EQ(CompareSettled(unclassified, known, moves), kUnreadable);

    CapturedCells crowded = Cells(known);
    int added = 0;
    // The first two ranks are empty after f5, so this puts 16 white discs on squares 0 to 15. That
    // many new discs make the picture unreadable, not just unexplained as with the three below.
    for (int sq = 0; sq < 64 && added < 16; ++sq)
        if (!crowded[sq]) crowded[sq] = COLOR_WHITE, ++added;
    EXPECT_EQ(CompareSettled(crowded, known, moves), kUnreadable);

    CapturedCells stray = Cells(known);
    stray[0] = COLOR_WHITE; // a disc in a corner no move can reach
    stray[7] = COLOR_BLACK;
    stray[63] = COLOR_WHITE;
    EXPECT_EQ(CompareSettled(stray, known, moves), -3);
    EXPECT_TRUE(moves.empty());
}

TEST_F(BoardWatchTest, APassInsideTheSequenceIsFollowed) {
    // Black's a1 leaves white without a move, so black's e8 follows at once: the
    // colours come from the pass rule.
    BoardCells cells{};
    // Black's a1 turns b1 and leaves the first rank all black. White's f8 and g8 then have only h8
    // beside them, at the edge, so white can enclose nothing. Black's e8 takes f8 and g8.
    const char* rows = "-OX-----"
                       "--------"
                       "--------"
                       "--------"
                       "--------"
                       "--------"
                       "--------"
                       "-----OOX";
    for (int sq = 0; sq < 64; ++sq) cells[sq] = rows[sq] == 'X' ? 1 : rows[sq] == 'O' ? 2 : 0;
    CReversiBoard known;
    known.SetCells(cells);
    known.SetSideToMove(COLOR_BLACK);
    CReversiBoard shown;
    shown.SetCells(cells);
    shown.SetSideToMove(COLOR_BLACK);
    shown.PlayMove(static_cast<uint8_t>(Sq("a1")), COLOR_BLACK);
    ASSERT_EQ(shown.GetSideToMove(), COLOR_BLACK); // white passes
    shown.PlayMove(static_cast<uint8_t>(Sq("e8")), COLOR_BLACK);
    std::vector<uint8_t> moves;
    ASSERT_EQ(CompareSettled(Cells(shown), known, moves), 2);
    EXPECT_EQ(moves[0], MoveByte(Sq("a1"), COLOR_BLACK));
    EXPECT_EQ(moves[1], MoveByte(Sq("e8"), COLOR_BLACK));
}

TEST_F(BoardWatchTest, StartPositionsAreRecognised) {
    CReversiBoard b;
    Play(b, "");
    EXPECT_TRUE(IsStartPosition(1, Cells(b)));
    EXPECT_FALSE(IsStartPosition(2, Cells(b)));
    // These are black's four legal first moves, and each gives a start of kind 2. Play sets the
    // board up afresh, so b can be reused.
    for (const char* first : {"f5", "e6", "c4", "d3"}) {
        SCOPED_TRACE(first);
        Play(b, first);
        EXPECT_TRUE(IsStartPosition(2, Cells(b)));
        EXPECT_FALSE(IsStartPosition(1, Cells(b)));
    }
    Play(b, "f5 d6");
    EXPECT_FALSE(IsStartPosition(2, Cells(b)));
}

} // namespace

namespace {

TEST(ColorClassTest, SquaresTakeTheNearestCalibratedColour) {
    desktoplink::TargetProfile profile;
    profile.firstColor = 0x101010;  // black discs
    profile.secondColor = 0xF0F0F0; // white discs
    profile.boardColor = 0x408000;  // green board (COLORREF)
    // 0x307010 differs from the board by 0x10 in each channel, but from black by 0x20, 0x60 and 0.
    // The tie 0x284808 is the mean of both in each channel: (0x10 + 0x40) / 2 = 0x28, (0x10 +
    // 0x80) / 2 = 0x48, (0x10 + 0) / 2 = 0x08.
    struct Case {
        int64_t colour;
        int expected;
    } cases[] = {
        {0x101010, COLOR_BLACK},
        {0x202020, COLOR_BLACK},
        {0xE0E0E0, COLOR_WHITE},
        {0x408000, 0},
        {0x307010, 0},
        // Exactly between black and the board: a tie counts as empty.
        {0x284808, 0},
        {-1, desktoplink::kUnclassified},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktoplink::ClassifyColor(c.colour, profile), c.expected) << std::hex << c.colour;
}

// A desktop whose board capture stops in the middle until the test lets it finish.
struct CaptureGate {
    // Guards the three flags below. Waiters test a flag and not just the signal, so a notification
    // sent before the wait begins is not lost.
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;  // a capture has started
    bool released = false; // the test lets it finish
    bool finished = false; // it has finished
};

class GatedDesktop : public desktop::Desktop {
public:
    // Keeps only a reference, so the gate must outlive the watcher using this desktop. The tests
    // declare the gate before the watcher, which means it is destroyed after it.
    explicit GatedDesktop(CaptureGate& gate) : gate_(gate) {}
    std::vector<desktop::WindowId> TopLevelWindows() override { return {1}; }
    std::u16string Title(desktop::WindowId) override { return u"Board"; }
    bool IsMinimized(desktop::WindowId) override { return false; }
    bool IsVisible(desktop::WindowId) override { return true; }
    desktop::WindowId TransientFor(desktop::WindowId) override { return 0; }
    bool WindowRect(desktop::WindowId, desktop::ScreenRect& out) override {
        out = {0, 0, 100, 100};
        return true;
    }
    desktop::WindowId WindowAt(int, int) override { return 1; }
    desktop::WindowId ActiveWindow() override { return 1; }
    bool Activate(desktop::WindowId) override { return true; }
    bool Restore(desktop::WindowId) override { return true; }
    bool Resize(desktop::WindowId, int, int) override { return true; }
    bool IsMaximized(desktop::WindowId) override { return false; }
    bool Unmaximize(desktop::WindowId) override { return true; }
    bool MoveResize(desktop::WindowId, int, int, int, int) override { return true; }
    void Raise(desktop::WindowId) override {}
    void Lower(desktop::WindowId) override {}
    void StackAbove(desktop::WindowId, desktop::WindowId) override {}
    desktop::ScreenRect ScreenBounds() override { return {0, 0, 100, 100}; }
    bool Capture(const desktop::ScreenRect& rect, desktop::ScreenImage& out) override {
        std::unique_lock<std::mutex> guard(gate_.lock);
        gate_.entered = true;
        gate_.changed.notify_all();
        // The wait gives up the lock while it blocks, so the test can still set released. The flag
        // is not reset, so later captures pass straight through.
        gate_.changed.wait(guard, [&] { return gate_.released; });
        out.width = rect.Width();
        out.height = rect.Height();
        out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
        gate_.finished = true;
        gate_.changed.notify_all();
        return true;
    }
    bool CursorPosition(int&, int&) override { return false; }
    bool MoveCursor(int, int) override { return false; }
    bool Button(desktop::MouseButton, bool) override { return false; }
    bool Key(uint32_t, bool) override { return false; }
    void Sync() override {}

private:
    CaptureGate& gate_;
};

// Holding the watcher (to lay something over the board) waits for a capture under
// way: what is drawn afterwards never lands in the middle of a picture.
TEST_F(BoardWatchTest, HoldingTheWatcherWaitsForTheCaptureUnderWay) {
    CaptureGate gate;
    TargetProfile profile;
    profile.windowWidth = profile.windowHeight = 100;
    profile.boardRect = {10, 10, 90, 90};
    BoardWatcher watcher([&] { return std::make_unique<GatedDesktop>(gate); }, profile, 1, nullptr, COLOR_BLACK, false);
    ASSERT_TRUE(watcher.Start([](const WatchReport&) {}, 0));
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        // Makes sure a capture is in progress before the hold is tried; otherwise Hold might have
        // nothing to wait for.
        gate.changed.wait(guard, [&] { return gate.entered; });
    }
    bool holding = false, finishedWhenHeld = false;
    // Hold needs a thread of its own: it blocks until the capture ends, and the capture ends only
    // once the main thread sets released below. Called directly from the test body, it would
    // deadlock.
    std::thread overlay([&] {
        {
            std::lock_guard<std::mutex> guard(gate.lock);
            // Announced before Hold, since this thread may block inside it. The release can
            // therefore come shortly before Hold or during it; either way the capture has to be
            // finished when Hold returns.
            holding = true;
            gate.changed.notify_all();
        }
        watcher.Hold(true);
        std::lock_guard<std::mutex> guard(gate.lock);
        finishedWhenHeld = gate.finished;
    });
    {
        std::unique_lock<std::mutex> guard(gate.lock);
        gate.changed.wait(guard, [&] { return holding; });
        gate.released = true;
        gate.changed.notify_all();
    }
    overlay.join();
    EXPECT_TRUE(finishedWhenHeld);
    watcher.Stop();
}

// Holding the watcher also waits for the comparison and the report of the capture
// under way: whoever holds it and reads the last result reads that capture's, and
// its report never comes after what is drawn over the board once held.
TEST_F(BoardWatchTest, HoldingTheWatcherWaitsForTheReportOfTheCaptureUnderWay) {
    CaptureGate gate;
    gate.released = true; // captures go through; the report is held instead
    TargetProfile profile;
    profile.windowWidth = profile.windowHeight = 100;
    profile.boardRect = {10, 10, 90, 90};
    std::mutex lock;
    std::condition_variable changed;
    bool inReport = false, letReportGo = false, reported = false;
    int reportedResult = 0, lastReported = 0;
    BoardWatcher watcher([&] { return std::make_unique<GatedDesktop>(gate); }, profile, 1, nullptr, COLOR_BLACK, false);
    ASSERT_TRUE(watcher.Start(
        [&](const WatchReport& r) {
            std::unique_lock<std::mutex> guard(lock);
            lastReported = r.result;
            // Only the first report is held up. Later ones record their result and return, so
            // lastReported stays current if more captures come before the hold.
            if (reported) return;
            inReport = true;
            changed.notify_all();
            changed.wait(guard, [&] { return letReportGo; });
            // Reached only after letReportGo is set, so a Hold that returned with this still false
            // would not have waited for the callback.
            reported = true;
            reportedResult = r.result;
        },
        0));
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return inReport; });
    }
    bool holding = false, reportedWhenHeld = false;
    int lastWhenHeld = 0, lastReportedWhenHeld = 0;
    std::thread overlay([&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            holding = true;
            changed.notify_all();
        }
        watcher.Hold(true);
        // Read while the watcher is held. No report may arrive between this and the read of
        // lastReported below, so the two values must agree.
        lastWhenHeld = watcher.LastResult();
        std::lock_guard<std::mutex> guard(lock);
        reportedWhenHeld = reported;
        lastReportedWhenHeld = lastReported;
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return holding; });
        letReportGo = true;
        changed.notify_all();
    }
    overlay.join();
    EXPECT_TRUE(reportedWhenHeld) << "the capture under way was reported before the hold";
    // An empty board where the start position was: the picture changed.
    EXPECT_EQ(reportedResult, kStillChanging);
    // (Another capture may have come before the hold: its result is the one known.)
    EXPECT_EQ(lastWhenHeld, lastReportedWhenHeld) << "the last result is the last one reported";
    watcher.Stop();
}

} // namespace
