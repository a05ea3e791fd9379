/*
 * Checks how search results become what the user sees: prediction texts, an information line,
 * coloured marks in the board's squares and answers to mouse presses. Three of the tests pass an
 * analysis built by Analysis() and Candidate() to TakeAnalysis, which may refuse it, and then read
 * the texts the display composes from what it kept. The two tests of marks need no display:
 * AssistMarks turns candidates into square, text and colour, and DrawAssistMarks paints these into
 * a QImage whose pixels are read back. Where a display is needed, NoDesktop stands behind it, so
 * no real window is touched.
 */
#include "game/desktoplink/ui/AssistDisplay.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <set>

#include "UiTestSession.h"
#include "shared/engine/SearchRecords.h"

using namespace desktoplink;

namespace {

// A stand-in desktop: these tests never open an overlay.
class NoDesktop : public desktop::Desktop {
public:
    // Queries answer with nothing found and actions with failure, so a test that came to depend on
    // a real window would get no help from here. The bool queries leave their output arguments
    // untouched.
    std::vector<desktop::WindowId> TopLevelWindows() override { return {}; }
    std::u16string Title(desktop::WindowId) override { return {}; }
    bool IsMinimized(desktop::WindowId) override { return false; }
    bool IsVisible(desktop::WindowId) override { return false; }
    desktop::WindowId TransientFor(desktop::WindowId) override { return 0; }
    bool WindowRect(desktop::WindowId, desktop::ScreenRect&) override { return false; }
    desktop::WindowId WindowAt(int, int) override { return 0; }
    desktop::WindowId ActiveWindow() override { return 0; }
    bool Activate(desktop::WindowId) override { return false; }
    bool Restore(desktop::WindowId) override { return false; }
    bool Resize(desktop::WindowId, int, int) override { return false; }
    bool IsMaximized(desktop::WindowId) override { return false; }
    bool Unmaximize(desktop::WindowId) override { return false; }
    bool MoveResize(desktop::WindowId, int, int, int, int) override { return false; }
    void Raise(desktop::WindowId) override {}
    void Lower(desktop::WindowId) override {}
    void StackAbove(desktop::WindowId, desktop::WindowId) override {}
    // The one answer with real content: a screen of fixed size, the same on whatever machine the
    // tests run.
    desktop::ScreenRect ScreenBounds() override { return {0, 0, 1024, 768}; }
    bool Capture(const desktop::ScreenRect&, desktop::ScreenImage&) override { return false; }
    bool CursorPosition(int&, int&) override { return false; }
    bool MoveCursor(int, int) override { return false; }
    bool Button(desktop::MouseButton, bool) override { return false; }
    bool Key(uint32_t, bool) override { return false; }
    void Sync() override {}
};

// The book value starts as kNoBookValue. A test that wants a book entry has to set both hasBook
// and bookValue, as the cases below do.
SyncCandidateInfo Candidate(int square, int value) {
    SyncCandidateInfo c;
    c.square = square;
    c.value = value;
    c.bookValue = kNoBookValue;
    return c;
}

// The defaults fit Assist(): black is the side to move there, and a move index of -1 is accepted
// with its four discs. A test of the position check has to pass its own side and index.
SyncAnalysis Analysis(std::vector<SyncCandidateInfo> candidates, int kind = 12, int side = COLOR_BLACK,
                      int moveIndex = -1) {
    SyncAnalysis a;
    a.moveIndex = moveIndex;
    a.side = side;
    a.searchKind = kind;
    a.candidates = std::move(candidates);
    a.source = u"(虎)";
    return a;
}

// The user plays black against the other program's white, four discs on the board.
AnalysisContext Assist() { return {LinkMode::Assist, COLOR_WHITE, 4, false}; }

// The expected texts follow from 500 units to a disc, cut towards zero and not rounded: 2300 is
// 4.6 discs and gives +04, -7400 is -14.8 and gives -14. The sign comes from the value before the
// cut, so -200 reads -00 while 0 reads +00.
TEST(AssistDisplayTest, EvaluationTexts) {
    struct Case {
        int value;
        const char16_t* want;
    } cases[] = {{3000, u"+06"}, {-7400, u"-14"}, {-200, u"-00"}, {0, u"+00"}, {2300, u"+04"}, {49999, u"+99"}};
    for (const Case& c : cases) EXPECT_EQ(AssistDisplay::FormatEval(c.value), c.want) << c.value;
}

// Predictions use the same 500 units to a disc but round to the nearest one, so 251 is one disc
// and 249 a draw. The word in brackets depends on the search kind, or is Book when the deciding
// value came from the book. In the assisted mode the highest value decides, in the engine mode the
// first candidate. Win/loss results are raised to at least two discs, as 400 and -3 show.
TEST(AssistDisplayTest, PredictionFromTheBestCandidate) {
    struct Case {
        const char* name;
        LinkMode mode;
        int kind;
        std::vector<SyncCandidateInfo> candidates;
        const char16_t* want;
    };
    // The search value of -800 would lose to the other candidate's 1000. Only the book value of
    // 1600 makes this square the best, and 1600 / 500 = 3.2 gives the three discs expected below.
    SyncCandidateInfo book = Candidate(19, -800);
    book.hasBook = 1;
    book.bookValue = 1600;
    const Case cases[] = {
        {"rounds up from half a disc", LinkMode::Assist, 12, {Candidate(19, 251)}, u"1石勝ちの見込 [先読み]"},
        {"under half a disc is a draw", LinkMode::Assist, 12, {Candidate(19, 249)}, u"引き分けの見込 [先読み]"},
        {"losses round the same way", LinkMode::Assist, 12, {Candidate(19, -251)}, u"1石負けの見込 [先読み]"},
        {"a win/loss search's small win is a whole disc",
         LinkMode::Assist,
         SEARCHKIND_WLD,
         {Candidate(19, 400), Candidate(20, -600)},
         u"2石勝ちの見込 [勝敗]"},
        {"the best of several",
         LinkMode::Assist,
         104,
         {Candidate(19, -3000), Candidate(20, 2600)},
         u"5石勝ちの見込 [完全]"},
        {"a book value counts for its candidate",
         LinkMode::Assist,
         12,
         {Candidate(20, 1000), book},
         u"3石勝ちの見込 [Book]"},
        {"the engine names the kind of its search",
         LinkMode::Engine,
         SEARCHKIND_OPENING,
         {Candidate(19, -1000)},
         u"2石負けの見込 [定石]"},
        {"the engine takes its first candidate",
         LinkMode::Engine,
         100,
         {Candidate(19, 0), Candidate(20, 5000)},
         u"引き分けの見込 [初手]"},
        {"the engine's win/loss result is raised",
         LinkMode::Engine,
         SEARCHKIND_WLD,
         {Candidate(19, -3)},
         u"2石負けの見込 [勝敗]"},
        {"no margin beyond a full board", LinkMode::Assist, 12, {Candidate(19, 32500)}, u"64石勝ちの見込 [先読み]"},
        {"no loss beyond a full board", LinkMode::Engine, 12, {Candidate(19, -45000)}, u"64石負けの見込 [先読み]"},
        {"a wild book value is held to the board",
         LinkMode::Assist,
         12,
         {[] {
             // Built in a lambda called on the spot, since Candidate() sets no book entry. 40000 /
             // 500 is 80 discs, which has to come out as 64.
             SyncCandidateInfo c = Candidate(19, 0);
             c.hasBook = 1;
             c.bookValue = 40000;
             return c;
         }()},
         u"64石勝ちの見込 [Book]"},
    };
    NoDesktop desk;
    for (const Case& c : cases) {
        // A new display for each case, so that a text left from the case before cannot satisfy
        // this one. The desktop is declared outside the loop and outlives them all.
        AssistDisplay d(desk);
        AnalysisContext at = Assist();
        at.mode = c.mode;
        // An assertion, not an expectation: if the analysis were refused, the texts checked below
        // would say nothing about the case, so the test ends here.
        ASSERT_TRUE(d.TakeAnalysis(Analysis(c.candidates, c.kind), at)) << c.name;
        EXPECT_EQ(d.PredictionText(), c.want) << c.name;
        EXPECT_EQ(d.SourceText(), u"(虎)") << c.name;
    }
}

TEST(AssistDisplayTest, AnalysesForAnotherPositionAreDropped) {
    NoDesktop desk;
    AssistDisplay d(desk);
    // Six discs on the screen: two moves were played.
    AnalysisContext at = Assist();
    // Six discs less the four of the start make two moves, so an analysis has to carry move index
    // 2 to match.
    at.seenDiscs = 6;
    EXPECT_FALSE(d.TakeAnalysis(Analysis({Candidate(19, 1000)}, 12, COLOR_BLACK, 1), at));
    EXPECT_TRUE(d.Candidates().empty());
    EXPECT_EQ(d.SourceText(), u"(虎)"); // the opening's name is taken all the same
    // For the other program's turn.
    EXPECT_FALSE(d.TakeAnalysis(Analysis({Candidate(19, 1000)}, 12, COLOR_WHITE, 2), at));
    // The index of 2 was right this time, so the refusal rests on the side alone: white is the
    // other program's colour in Assist().
    EXPECT_TRUE(d.Candidates().empty());
    EXPECT_TRUE(d.TakeAnalysis(Analysis({Candidate(19, 1000)}, 12, COLOR_BLACK, 2), at));
    EXPECT_EQ(d.Candidates().size(), 1u);
    // A game that began from the user's position counts its moves from there.
    at.startFromPosition = true;
    // The same index of 1 was refused above with six discs. With startFromPosition set, the disc
    // count no longer tells how many moves were played, so it must not lead to a refusal.
    EXPECT_TRUE(d.TakeAnalysis(Analysis({Candidate(19, 1000), Candidate(20, 0)}, 12, COLOR_BLACK, 1), at));
    EXPECT_EQ(d.Candidates().size(), 2u);
    // With no candidates there is nothing to predict.
    EXPECT_TRUE(d.TakeAnalysis(Analysis({}, 12, COLOR_BLACK, -1), at));
    // An accepted analysis replaces the earlier candidates even when it is empty; the two from the
    // step before must not linger.
    EXPECT_TRUE(d.Candidates().empty());
    EXPECT_EQ(d.PredictionText(), u"");
}

// The texts expected here count from the context: two games played make this the third, and nine
// discs less the four of the start are five moves, so the sixth is next. The evaluation of 2300 is
// rounded to five discs, where a mark on the board would read +04.
TEST(AssistDisplayTest, InformationLine) {
    NoDesktop desk;
    AssistDisplay d(desk);
    InfoLineContext at;
    at.mode = LinkMode::Assist;
    at.gamesPlayed = 2;
    at.discs = 9;
    at.sideToMove = COLOR_BLACK;
    at.appSide = COLOR_WHITE;
    // No analysis yet: the dimmed style.
    InfoLine line = d.ComposeInfoLine(at);
    EXPECT_EQ(line.code, 3);
    // The analysis taken here stays in the display for the rest of the test. Without it the cases
    // below would get code 3, the style for no analysis, and not the codes they check.
    ASSERT_TRUE(d.TakeAnalysis(Analysis({Candidate(19, 2300)}), Assist()));
    line = d.ComposeInfoLine(at);
    EXPECT_EQ(line.text, u"第3局 6手目 先手 5石勝ちの見込 [先読み] (虎)");
    EXPECT_EQ(line.code, 1);

    struct Case {
        const char* name;
        LinkMode mode;
        int sideToMove;
        int newMoveCount;
        int code;
    } cases[] = {
        {"the user's turn", LinkMode::Assist, COLOR_BLACK, 0, 1},
        {"the program's turn", LinkMode::Assist, COLOR_WHITE, 0, 2},
        {"the board is unclear", LinkMode::Assist, COLOR_BLACK, -1, 4},
        {"the engine's opponent's turn", LinkMode::Engine, COLOR_BLACK, 0, 1},
    };
    // Each case changes a copy of the context, so nothing carries over to the next. A newMoveCount
    // of -1 gives code 4 even though it is the user's turn.
    for (const Case& c : cases) {
        InfoLineContext x = at;
        x.mode = c.mode;
        x.sideToMove = c.sideToMove;
        x.newMoveCount = c.newMoveCount;
        EXPECT_EQ(d.ComposeInfoLine(x).code, c.code) << c.name;
    }
    // The caller's text takes the place of the prediction, and the opening's name is left out
    // although the display still holds it.
    EXPECT_EQ(d.GameInfoText(at, u"+3.20"), u"第3局 6手目 先手 評価中 +3.20");

    // The line is drawn when it changed or when forced, not again otherwise.
    EXPECT_TRUE(d.TakeInfoLine(line, false));
    EXPECT_FALSE(d.TakeInfoLine(line, false));
    EXPECT_TRUE(d.TakeInfoLine(line, true));
    InfoLine other = line;
    // Only the code differs and the text stays the same, which must still count as a change, since
    // the code selects the line's style.
    other.code = 2;
    EXPECT_TRUE(d.TakeInfoLine(other, false));
    EXPECT_FALSE(d.TakeInfoLine(other, false));
}

TEST(AssistDisplayTest, MarksOfEachKind) {
    // Five different colours, so that a mark given the wrong role cannot pass by chance.
    AssistColours colours;
    colours.candidate = 0x111111;
    colours.worse = 0x222222;
    colours.better = 0x333333;
    colours.best = 0x444444;
    colours.noInfo = 0x555555;
    std::vector<SyncCandidateInfo> cs = {Candidate(19, 2300), Candidate(26, -200), Candidate(37, 700),
                                         Candidate(44, 2300)};
    // Squares 26 and 44 get no book entry and must show *** in the noInfo colour. Square 37 has a
    // search value of 700 but a book value of -1500, so its colour must change from better to
    // worse between the two kinds of mark.
    cs[0].hasBook = 1, cs[0].bookValue = 500;
    cs[2].hasBook = 1, cs[2].bookValue = -1500;
    // The highest count, 9, is shared by squares 26 and 44, and both must get the best colour.
    // Square 37 is given no count and must show ***.
    cs[0].openings = 4, cs[1].openings = 9, cs[3].openings = 9;
    // Ratio and win rate are set against each other: square 26 leads with 60 to 40 in the first,
    // square 37 with 55 to 45 in the second. Mixing up the two fields would swap the colours.
    cs[1].hasRatio = cs[1].hasWinRate = 1, cs[1].ratio = 60, cs[1].winRate = 45;
    cs[2].hasRatio = cs[2].hasWinRate = 1, cs[2].ratio = 40, cs[2].winRate = 55;

    struct Case {
        int kind;
        std::vector<AssistMark> want;
    };
    const Case cases[] = {
        {kAssistCandidates, {{19, u"", 0x111111}, {26, u"", 0x111111}, {37, u"", 0x111111}, {44, u"", 0x111111}}},
        // Two candidates share the best evaluation; -200 is no gain.
        {kAssistEvaluations,
         {{19, u"+04", 0x444444}, {26, u"-00", 0x222222}, {37, u"+01", 0x333333}, {44, u"+04", 0x444444}}},
        {kAssistBook, {{19, u"+01", 0x444444}, {26, u"***", 0x555555}, {37, u"-03", 0x222222}, {44, u"***", 0x555555}}},
        {kAssistOpenings, {{19, u"4", 0x111111}, {26, u"9", 0x444444}, {37, u"***", 0x555555}, {44, u"9", 0x444444}}},
        {kAssistRatio,
         {{19, u"***", 0x555555}, {26, u"60%", 0x444444}, {37, u"40%", 0x111111}, {44, u"***", 0x555555}}},
        {kAssistWinRate,
         {{19, u"***", 0x555555}, {26, u"45%", 0x111111}, {37, u"55%", 0x444444}, {44, u"***", 0x555555}}},
        {kAssistNone, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(AssistMarks(c.kind, cs, colours), c.want) << c.kind;
}

// The colours (0x00RRGGBB) found in one 50-pixel cell of a 400-pixel picture.
std::set<uint32_t> CellColours(const QImage& image, int square) {
    // A set of all colours lets a test demand exactly the ones it names: a single blended pixel or
    // a stroke from a neighbouring square shows up as an extra entry. The mask drops the alpha
    // byte that pixel() returns.
    std::set<uint32_t> out;
    const int x0 = square % 8 * 50, y0 = square / 8 * 50;
    for (int y = y0; y < y0 + 50; ++y)
        for (int x = x0; x < x0 + 50; ++x) out.insert(image.pixel(x, y) & 0xFFFFFFu);
    return out;
}

TEST(AssistDisplayTest, MarksLandInTheirSquares) {
    AssistColours colours;
    // These values hold red in the lowest byte, while QImage pixels hold it in the third, so the
    // expected colours below are written the other way round.
    colours.candidate = 0x0000FF; // COLORREF red
    colours.best = 0x00FFFF;      // yellow
    colours.worse = 0xFF0000;     // blue
    colours.noInfo = 0x808080;
    const uint32_t board = 0x008040, red = 0xFF0000, yellow = 0xFFFF00, blue = 0x0000FF, grey = 0x808080;

    // A cross on square 0 of a 400-pixel board: cell 50, the cross from (12, 12) to
    // (37, 37), its shadow one pixel lower right.
    for (bool shadow : {true, false}) {
        colours.drawShadow = shadow;
        // A new picture for each pass, so that the black shadow of the first cannot show up in the
        // second.
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(QColor(0x00, 0x80, 0x40));
        DrawAssistMarks(image, AssistMarks(kAssistCandidates, {Candidate(0, 0), Candidate(63, 0)}, colours), colours);
        EXPECT_EQ(image.pixel(12, 12) & 0xFFFFFFu, red);
        EXPECT_EQ(image.pixel(25, 25) & 0xFFFFFFu, red);
        EXPECT_EQ(image.pixel(37, 12) & 0xFFFFFFu, red);
        EXPECT_EQ(image.pixel(25, 12) & 0xFFFFFFu, board); // between the arms
        EXPECT_EQ(CellColours(image, 0).count(0u), shadow ? 1u : 0u);
        // Square 63 is column 7, row 7, so its cell begins at 350 and the cross at 350 + 12 = 362.
        EXPECT_EQ(image.pixel(362, 362) & 0xFFFFFFu, red); // square 63
        // Square 9 touches square 0 at its lower right corner, the way the shadow is shifted, and
        // must stay bare.
        EXPECT_EQ(CellColours(image, 9), std::set<uint32_t>{board});
        // The marks are drawn sharp: no blended colours.
        const std::set<uint32_t> want = shadow ? std::set<uint32_t>{board, red, 0u} : std::set<uint32_t>{board, red};
        EXPECT_EQ(CellColours(image, 0), want);
    }

    // Texts in their colours, each within its own square.
    colours.drawShadow = false;
    // Square 37 has a search value but no book entry, so with book marks it must show the noInfo
    // grey.
    std::vector<SyncCandidateInfo> cs = {Candidate(19, 2300), Candidate(26, -700), Candidate(37, 0)};
    cs[0].hasBook = 1, cs[0].bookValue = 2300;
    cs[1].hasBook = 1, cs[1].bookValue = -700;
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0x80, 0x40));
    DrawAssistMarks(image, AssistMarks(kAssistBook, cs, colours), colours);
    EXPECT_EQ(CellColours(image, 19), (std::set<uint32_t>{board, yellow}));
    EXPECT_EQ(CellColours(image, 26), (std::set<uint32_t>{board, blue}));
    EXPECT_EQ(CellColours(image, 37), (std::set<uint32_t>{board, grey}));
    // Square 20 lies just right of square 19 and has no candidate; a text too wide for its cell
    // would leave yellow here.
    EXPECT_EQ(CellColours(image, 20), std::set<uint32_t>{board});
}

TEST(AssistDisplayTest, MouseOverTheBoard) {
    NoDesktop desk;
    AssistDisplay d(desk);
    AutoAppProfile profile;
    // The board's rectangle is relative to the window, while the mouse comes in screen
    // coordinates. For square 27, column 3 and row 3, the press is at x = 100 + 40 + 150 + 25 =
    // 315 and y = 50 + 60 + 150 + 25 = 285.
    profile.boardRect = {40, 60, 440, 460};
    const desktop::ScreenRect window{100, 50, 580, 570};
    BoardCells board{};
    board[27] = board[36] = COLOR_WHITE;
    board[28] = board[35] = COLOR_BLACK;
    // The centre of a square on the screen.
    auto at = [&](int square, int& x, int& y) {
        x = window.left + 40 + square % 8 * 50 + 25;
        y = window.top + 60 + square / 8 * 50 + 25;
    };
    struct Case {
        const char* name;
        BoardMouse event;
        int square; // -1: left of the board
        bool userToMove;
        bool running;
        int drawKind;
        bool swallow;
    } cases[] = {
        {"a press on a disc shows the marks and stays here", BoardMouse::LeftDown, 27, true, true, kAssistCandidates,
         true},
        {"a press on an empty square is the user's move", BoardMouse::LeftDown, 19, true, true, kAssistNone, false},
        {"on the program's turn nothing is shown", BoardMouse::LeftDown, 27, false, true, kAssistNone, false},
        {"nor outside an assisted game", BoardMouse::LeftDown, 27, true, false, kAssistNone, false},
        {"nor off the board", BoardMouse::LeftDown, -1, true, true, kAssistNone, false},
        {"other buttons without marks pass", BoardMouse::RightDown, 27, true, true, kAssistNone, false},
    };
    for (const Case& c : cases) {
        // The point for square -1 is 20 pixels inside the window, left of the board's edge at 40,
        // so it hits the window but no square.
        int x = window.left + 20, y = window.top + 100;
        if (c.square >= 0) at(c.square, x, y);
        const BoardMouseAnswer a =
            d.OnBoardMouse(c.event, x, y, window, profile, board, c.userToMove, c.running, kAssistBook);
        // The call passes kAssistBook, a kind that no case expects, so an answer that merely
        // handed it back would fail.
        EXPECT_EQ(a.drawKind, c.drawKind) << c.name;
        EXPECT_EQ(a.swallow, c.swallow) << c.name;
    }
}

} // namespace
