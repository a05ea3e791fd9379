// The record's symmetries, the lookahead of the shown position and the move
// analysis of the record, driven headless with the stub engine; and the start
// modes of new games.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/document/GameFile.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/PlayChoices.h"
#include "game/gameplay/RecordTransform.h"
#include "game/gameplay/Simulation.h"
#include "platform/ui/Clock.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/BookServices.h"
#include "shared/engine/SearchOptions.h"
#include "tests/gameplay/GameplayFakes.h"
#include "tests/support/EngineStartupOnce.h"

namespace gameplay::test {
namespace {

// Turns, searches and rewrites game records through a GameDriver wired to fakes. The stub engine
// queues the driver's requests; a test inspects one, builds a result with the same kind and id and
// puts it in the mailbox, and the pumped event loop lets the driver take it. The outcome is read
// from the driver's records and from what the fake board, panel and frame remember, while notice
// times run on a fake clock. The plain tests call the settings, mapping and opening functions
// directly. Squares count row by row from A1 = 0, so F5 is 4 * 8 + 5 = 37.
int Square(const std::string& name) { return (name[1] - '1') * 8 + (name[0] - 'A'); }

// Takes upper-case squares with one separator between them, three characters a step. The bound i +
// 2 <= size lets the last square end the text: "F5 D6" has five characters, so i = 3 is still
// read. Empty text gives an empty list.
std::vector<int> Line(const std::string& text) {
    std::vector<int> out;
    for (size_t i = 0; i + 2 <= text.size(); i += 3) out.push_back(Square(text.substr(i, 2)));
    return out;
}

// Opens with F5, which decides two things in the table below: ToF5 must leave the game as it is,
// and ToF5 is the way back from the other reorientations.
const std::string kGame = "F5 D6 C3 D3 C4 F4 F6 F3 E6 E7";

struct SymmetryRow {
    const char* name;
    int kind;
    const char* expected; // the game's image, worked out from the board's geometry
    // The kind that undoes this row. A mirror undoes itself, a quarter turn needs the opposite
    // turn, and a reorientation is taken back by asking for F5 again.
    int inverse;
};

// With column c and row r counted from 0, a right turn sends (c, r) to (7 - r, c): F5 is (5, 4)
// and becomes (3, 5), which is D6. ToD3 and ToE6 give the same images as the two mirrors, since
// those carry F5 there; ToC4 is the half turn, which sends F5 (5, 4) to (2, 3).
const SymmetryRow kSymmetries[] = {
    {"AntiDiagonal", REORIENT_ANTI_DIAGONAL, "D3 C5 F6 F5 E6 E3 C3 F3 C4 B4", REORIENT_ANTI_DIAGONAL},
    {"Diagonal", REORIENT_DIAGONAL, "E6 F4 C3 C4 D3 D6 F6 C6 F5 G5", REORIENT_DIAGONAL},
    {"RotateRight", REORIENT_ROTATE_RIGHT, "D6 C4 F3 F4 E3 E6 C6 F6 C5 B5", REORIENT_ROTATE_LEFT},
    {"RotateLeft", REORIENT_ROTATE_LEFT, "E3 F5 C6 C5 D6 D3 F3 C3 F4 G4", REORIENT_ROTATE_RIGHT},
    {"ToD3", REORIENT_TO_D3, "D3 C5 F6 F5 E6 E3 C3 F3 C4 B4", REORIENT_TO_F5},
    {"ToC4", REORIENT_TO_C4, "C4 E3 F6 E6 F5 C5 C3 C6 D3 D2", REORIENT_TO_F5},
    {"ToF5", REORIENT_TO_F5, "F5 D6 C3 D3 C4 F4 F6 F3 E6 E7", REORIENT_TO_F5},
    {"ToE6", REORIENT_TO_E6, "E6 F4 C3 C4 D3 D6 F6 C6 F5 G5", REORIENT_TO_F5},
};

// Kinds up to REORIENT_ROTATE_LEFT are fixed symmetries and ignore firstMove; the kinds above it
// depend on where the game opened, so ReorientSteps needs that square. The comparison relies on
// the symmetries being numbered below the reorientations. A refused reorientation fails the test
// but still returns, with whatever steps were filled in.
std::vector<BaseTransform> StepsOf(int kind, int firstMove) {
    if (kind <= REORIENT_ROTATE_LEFT) return SymmetrySteps(kind);
    std::vector<BaseTransform> steps;
    EXPECT_TRUE(ReorientSteps(firstMove, kind, steps));
    return steps;
}

TEST(RecordTransform, EverySymmetryMapsTheGameAsTheBoardGeometrySaysAndItsInverseRestoresIt) {
    const std::vector<int> game = Line(kGame);
    for (const SymmetryRow& row : kSymmetries) {
        SCOPED_TRACE(row.name);
        const std::vector<BaseTransform> steps = StepsOf(row.kind, game[0]);
        std::vector<int> image;
        for (int s : game) image.push_back(MapSquare(steps, s));
        EXPECT_EQ(image, Line(row.expected));
        // The way back starts from the image's own first move, not the game's. For ToD3 that is
        // D3, and the steps must bring D3 to F5; steps worked out from F5 would do nothing.
        const std::vector<BaseTransform> back = StepsOf(row.inverse, image[0]);
        std::vector<int> restored;
        for (int s : image) restored.push_back(MapSquare(back, s));
        EXPECT_EQ(restored, game);
    }
}

TEST(RecordTransform, MoveBytesKeepTheMoverBitAndBytesWithoutASquareStay) {
    const std::vector<BaseTransform> right{BaseTransform::RotateRight};
    // The top bit marks the mover and is no part of the square. F5 with it is 0x80 + 37 = 0xA5,
    // and the right turn gives 0x80 + 43 = 0xAB, D6 with the bit still set.
    EXPECT_EQ(MapMoveByte(right, static_cast<uint8_t>(0x80 | Square("F5"))), 0x80 | Square("D6"));
    EXPECT_EQ(MapMoveByte(right, static_cast<uint8_t>(Square("A1"))), Square("H1"));
    // The end mark must come through unchanged, or a mapped line would run on into the bytes
    // behind its end.
    EXPECT_EQ(MapMoveByte(right, kMoveListEnd), kMoveListEnd);
    EXPECT_EQ(MapMoveByte(right, 0x40), 0x40); // no square in the low bits
    std::vector<BaseTransform> steps;
    // A1 is none of the four possible opening squares D3, C4, F5 and E6, so no symmetry of the
    // board can carry it to F5. The next call fails for the other reason, a kind that does not
    // exist.
    EXPECT_FALSE(ReorientSteps(Square("A1"), REORIENT_TO_F5, steps));
    EXPECT_FALSE(ReorientSteps(Square("F5"), 12, steps));
    EXPECT_TRUE(SymmetrySteps(7).empty());
}

// ---------------------------------------------------------------- the driver

class RecordAnalysisTest : public ::testing::Test {
protected:
    RecordAnalysisTest() {
        testsupport::StartEngineOnce<RecordAnalysisTest>(0);
        DefaultOptionRecord(options, u"", u"");
        // These two settings go in after DefaultOptionRecord, which fills the whole record and
        // would overwrite them.
        options.visualSwitches[9] = 0;
        options.showCandidates = 0;
        human.handle = u"あなた";
        computer.SetDefaults();
        computer.handle = u"CPU";
        // The driver is handed the fakes and the option record themselves, so later changes a test
        // makes to options, such as the notice time, reach it.
        driver = std::make_unique<GameDriver>(board, panel, frame, engine, options);
        // The order gives the numbers SelectPlayers uses: 0 is the human, 1 the computer.
        driver->SetPlayers({&human, &computer, &neutral});
    }

    // The game with an analysis per position: the played move and one other legal
    // move as candidates, with lines; candidate slots beyond the count hold junk.
    GameFileData MakeState(const std::vector<int>& moves, int shown) {
        GameFileData state;
        CReversiEngine e;
        e.SetStartPosition();
        e.GetInitialPosition(&state.start, &state.startSide);
        // Record k is the position before move k, so the loop runs one past the last move: ten
        // moves give eleven records. The final one has no played move and no candidates.
        for (size_t k = 0; k <= moves.size(); ++k) {
            MoveAnalysis a{};
            e.GetCells(a.cells);
            a.side = static_cast<uint8_t>(e.GetSideToMove());
            a.played = kNoPlayedCandidate;
            // Filled with end marks first, so a line stops right behind the moves written into it.
            // Candidate 0 gets at most two moves, which leaves slot 2 an end mark and makes slot 3
            // a byte behind the end.
            for (auto& l : a.lines) std::memset(l.data(), kMoveListEnd, sizeof l);
            if (k < moves.size()) {
                const int other = OtherLegal(e, moves[k]);
                // A position with a single legal move has no second candidate; OtherLegal then
                // returns -1, which must not be stored as a square.
                a.candidateCount = other >= 0 ? 2 : 1;
                a.played = 0;
                a.squares[0] = static_cast<uint8_t>(moves[k]);
                a.values[0] = 500 * static_cast<int>(k);
                // Book values need the explicit "none" mark. The record starts zeroed, and a zero
                // here would read as a book value of 0 that hides the engine's value.
                a.values16[0] = static_cast<int16_t>(kNoBookValue);
                // The first move of the line carries the mover bit and the second does not, so a
                // mapping that drops or adds the bit shows up in the comparison.
                a.lines[0][0] = static_cast<uint8_t>(0x80 | moves[k]);
                if (k + 1 < moves.size()) a.lines[0][1] = static_cast<uint8_t>(moves[k + 1]);
                // Bytes after the end stay as they are.
                a.lines[0][3] = static_cast<uint8_t>(Square("A1"));
                if (other >= 0) {
                    a.squares[1] = static_cast<uint8_t>(other);
                    a.values16[1] = static_cast<int16_t>(kNoBookValue);
                    // A full line without an end.
                    for (int i = 0; i < 64; ++i) a.lines[1][static_cast<size_t>(i)] = static_cast<uint8_t>(i);
                }
                // Slot 5 lies beyond the count, which is 2 at most. Code that maps whole arrays
                // instead of the counted candidates would change this B1.
                a.squares[5] = static_cast<uint8_t>(Square("B1"));
                e.PlayMove(moves[k], e.GetSideToMove());
            }
            state.records.push_back(a);
        }
        state.shownMove = shown;
        return state;
    }
    // Returns the lowest-numbered legal square other than the played one, or -1 if there is none.
    // In the start position Black can play D3 (19), C4 (26), F5 (37) and E6 (44), so with F5
    // played the answer is D3.
    static int OtherLegal(const CReversiEngine& e, int played) {
        for (int s = 0; s < 64; ++s)
            if (s != played && e.board.IsLegalMove(s, e.GetSideToMove())) return s;
        return -1;
    }
    // The same choice made from the position a request carries, so a test can answer with a legal
    // move without following the game. Passing -1 for avoid rules out no square and gives the
    // first legal one.
    static int OtherLegalOf(const EngineRequest& q, int avoid) {
        CReversiEngine e;
        e.SetPosition(q.cells, q.side);
        for (int s = 0; s < 64; ++s)
            if (s != avoid && e.board.IsLegalMove(s, q.side)) return s;
        return -1;
    }
    // The recorded bytes also hold the mover in the top bit; masking with 0x7F leaves plain
    // squares that compare with what Line returns.
    std::vector<int> History() const {
        std::vector<int> out;
        const int n = driver->Game().GetRecordedMoveCount();
        for (int i = 0; i < n; ++i) out.push_back(driver->Game().GetHistory()[static_cast<size_t>(i)] & 0x7F);
        return out;
    }
    // The answer is handled while the loop runs, and the driver may send its next request in that
    // same run. A test that needs an earlier request must therefore copy it, and must clear the
    // queue before calling this and not after.
    void Put(SearchResult r) {
        engine.mailbox->Put(r);
        ui::ProcessUntilIdle();
    }
    // Kind and tag are copied from the request, which is how the driver pairs an answer with its
    // question. A code below 100 is a search depth and is also reported as the depth done; higher
    // codes report none. The candidates are pairs of square and value, and each gets a line of
    // just its own move.
    static SearchResult Result(const EngineRequest& q, int code, std::vector<std::pair<int, int>> candidates) {
        SearchResult r{};
        r.kind = q.kind;
        r.tag = q.id;
        r.code = code;
        r.depthDone = code < 100 ? code : 0;
        r.count = static_cast<int>(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            r.squares[i] = static_cast<uint8_t>(candidates[i].first);
            r.values[i] = candidates[i].second;
            r.lines[i][0] = static_cast<uint8_t>(candidates[i].first);
            r.lines[i][1] = kMoveListEnd;
        }
        return r;
    }

    // The stop message's time passes: busy mode ends after it.
    void PassStopNotice() {
        fake.clock.Advance(static_cast<uint64_t>(options.noticeMs));
        ui::ProcessUntilIdle();
    }

    ClockScope fake;
    OptionRecord options{};
    CPlayerHuman human;
    CPlayerComp computer;
    CPlayer neutral;
    FakeBoard board;
    FakePanel panel;
    FakeFrame frame;
    StubEngine engine;
    // Declared last, so it is destroyed first: the driver works on the clock, players, board,
    // panel, frame and engine above and must not outlive them.
    std::unique_ptr<GameDriver> driver;
};

TEST_F(RecordAnalysisTest, EachSymmetryRewritesTheGameAndItsAnalysisAndTheInverseGivesThemBack) {
    const std::vector<int> game = Line(kGame);
    const GameFileData state = MakeState(game, 4);
    for (const SymmetryRow& row : kSymmetries) {
        SCOPED_TRACE(row.name);
        // Loaded afresh for each row, so a failed turn in one row cannot spill into the next.
        ASSERT_TRUE(driver->SetGameState(state, false));
        const std::vector<MoveAnalysis> before = driver->Records();
        ASSERT_TRUE(driver->ReorientRecord(row.kind, u"変換"));
        EXPECT_EQ(History(), Line(row.expected));
        EXPECT_EQ(driver->MovesPlayed(), 4);
        EXPECT_EQ(frame.status, u"変換完了");
        EXPECT_EQ(panel.recordsSet, state.records.size()) << "the panel gets the whole record";

        const std::vector<BaseTransform> steps = StepsOf(row.kind, game[0]);
        const std::vector<MoveAnalysis>& after = driver->Records();
        ASSERT_EQ(after.size(), before.size());
        // A second engine plays the expected moves from the driver's start position. The stored
        // boards are compared with this replay and not with a mapped copy of the old boards, so a
        // wrong mapping cannot confirm itself.
        CReversiEngine replay;
        BoardCells start;
        uint8_t startSide = 0;
        driver->Game().GetInitialPosition(&start, &startSide);
        replay.SetPosition(start, startSide);
        for (size_t k = 0; k < after.size(); ++k) {
            const MoveAnalysis& a = after[k];
            const MoveAnalysis& b = before[k];
            // The stored position is the transformed game's position.
            BoardCells cells;
            replay.GetCells(cells);
            EXPECT_EQ(a.cells, cells) << k;
            if (k < game.size()) replay.PlayMove(Line(row.expected)[k], replay.GetSideToMove());
            EXPECT_EQ(a.candidateCount, b.candidateCount);
            EXPECT_EQ(a.played, b.played);
            // Values belong to candidate slots, not to squares. Turning the board changes what a
            // slot's square is but must not reorder the slots.
            EXPECT_EQ(0, std::memcmp(a.values, b.values, sizeof a.values));
            for (int i = 0; i < a.candidateCount; ++i) {
                EXPECT_EQ(a.squares[i], MapSquare(steps, b.squares[i]));
                // Two ends are possible: candidate 0 stops at its end mark, while candidate 1
                // fills all 64 bytes without one, so the length has to bound the loop too.
                for (size_t j = 0; j < 64 && b.lines[i][j] != kMoveListEnd; ++j)
                    EXPECT_EQ(a.lines[i][j], MapMoveByte(steps, b.lines[i][j]));
            }
            EXPECT_EQ(a.squares[5], b.squares[5]) << "beyond the count";
            if (b.candidateCount > 0) {
                EXPECT_EQ(a.lines[0][3], b.lines[0][3]) << "after the end";
            }
        }

        ASSERT_TRUE(driver->ReorientRecord(row.inverse, u"戻す"));
        EXPECT_EQ(History(), game);
        ASSERT_EQ(driver->Records().size(), before.size());
        // Compared byte for byte, so the junk beyond the count and behind the line ends has to
        // survive both directions as well.
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(0, std::memcmp(&driver->Records()[k], &before[k], sizeof(MoveAnalysis))) << k;
    }
}

TEST_F(RecordAnalysisTest, FourQuarterTurnsAreTheIdentityAndReorientingRefusesWhatItCannotTurn) {
    ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 10), false));
    const std::vector<MoveAnalysis> before = driver->Records();
    // Four turns of 90 degrees make 360. Each call starts from the record the previous one left,
    // so an error in any single turn would still be there at the end.
    for (int i = 0; i < 4; ++i) driver->ReorientRecord(REORIENT_ROTATE_RIGHT, u"右90度回転");
    EXPECT_EQ(History(), Line(kGame));
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(0, std::memcmp(&driver->Records()[k], &before[k], sizeof(MoveAnalysis)));

    // No move yet.
    driver->NewGame();
    EXPECT_FALSE(driver->ReorientRecord(REORIENT_TO_D3, u"D3からへ"));
    ASSERT_EQ(frame.warnings.size(), 1u);
    EXPECT_EQ(frame.warnings.back(), u"着手が無いため処理できません");

    // A set-up position: turned and mirrored, but never reoriented.
    BoardCells cells{};
    // Three white and two black discs, with E4 and C3 changed from the standard start. The opening
    // squares lose their meaning here, which is why a reorientation is refused while a plain turn
    // is still possible.
    cells[Square("D4")] = cells[Square("E5")] = cells[Square("E4")] = COLOR_WHITE;
    cells[Square("D5")] = cells[Square("C3")] = COLOR_BLACK;
    driver->SetupGame(&cells, COLOR_BLACK);
    // Emptied first, so that the later check proves the refused call wrote no status of its own.
    frame.status.clear();
    EXPECT_FALSE(driver->ReorientRecord(REORIENT_TO_F5, u"F5からへ"));
    EXPECT_EQ(frame.warnings.back(), u"開始局面が非標準の対局は変換できません");
    EXPECT_TRUE(frame.status.empty());
    EXPECT_TRUE(driver->ReorientRecord(REORIENT_ROTATE_RIGHT, u"右90度回転"));
    BoardCells turned;
    driver->Game().GetCells(turned);
    // C3 is column 2, row 2; the right turn makes it column 7 - 2 = 5, row 2, which is F3.
    EXPECT_EQ(turned[Square("F3")], COLOR_BLACK) << "C3 turned clockwise";
}

TEST_F(RecordAnalysisTest, BestMoveSolveStoresOnlyTheBestAndMarksIt) {
    ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 2), false));
    const MoveAnalysis before = driver->Records()[2];
    // Arguments are mode, depth and selectivity. Mode 5 is the exact solve of the best move, which
    // needs no depth, so 0 is passed and turns up again as the midgame depth.
    ASSERT_TRUE(driver->StartLookahead(5, 0, -1));
    EXPECT_TRUE(frame.busy);
    EXPECT_EQ(driver->ViewJob(), kLookaheadJob);
    EXPECT_EQ(frame.status, u"分析中: 概算値");
    EXPECT_EQ(board.messages.back(), u"完全読み実行中");
    ASSERT_EQ(engine.requests.size(), 1u);
    const EngineRequest q = engine.requests.front();
    EXPECT_EQ(q.kind, SEARCH_BEST_MOVE);
    EXPECT_EQ(q.id, kLookaheadRequest);
    // 64 empties is the whole board, so the exact solve applies from any position.
    EXPECT_EQ(q.settings[ES_EXACT_EMPTIES], 64);
    EXPECT_EQ(q.settings[ES_SELECTIVITY], -1);
    EXPECT_EQ(q.settings[ES_MIDGAME_DEPTH], 0);

    // The answer names the record's second candidate. The driver has to find the slot by its
    // square: writing to slot 0, where the answer has it, would overwrite the played move's value.
    const int best = before.squares[1];
    Put(Result(q, SEARCHKIND_EXACT, {{best, 4000}}));
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(frame.status, u"完全読み(最善)完了");
    const MoveAnalysis& after = driver->Records()[2];
    EXPECT_EQ(int(after.values[1]), 4000);
    EXPECT_EQ(after.flags[1], kCandidateExact);
    EXPECT_EQ(after.lines[1][0], best);
    EXPECT_EQ(int(after.values[0]), int(before.values[0])) << "the other candidate keeps its value";
    EXPECT_TRUE(board.hintShown);
    EXPECT_EQ(BoardInfoModeOfOption(board.lastHintMode), INFOMODE_EVAL_POINTS) << "the value is marked";
}

TEST_F(RecordAnalysisTest, LookaheadOfAllMovesFillsAnUnanalysedPositionAndAStopStoresNothing) {
    // A depth beyond the empty squares searches the empty squares.
    BoardCells cells = OneMoveEnding();
    driver->SetupGame(&cells, COLOR_BLACK);
    ASSERT_TRUE(driver->StartLookahead(0, 20, 70));
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().kind, SEARCH_MOVE_VALUES);
    EXPECT_EQ(engine.requests.front().settings[ES_MIDGAME_DEPTH], 1);
    EXPECT_EQ(engine.requests.front().settings[ES_SELECTIVITY], 70);
    // The code is the depth reached and ends up in the done text. 32000 is 64 discs at 500 a disc.
    Put(Result(engine.requests.front(), 1, {{2, 32000}}));
    EXPECT_EQ(frame.status, u"1手読み完了");
    ASSERT_EQ(driver->Records()[0].candidateCount, 1);
    EXPECT_EQ(driver->Records()[0].squares[0], 2);
    EXPECT_EQ(int(driver->Records()[0].values[0]), 32000);

    engine.requests.clear();
    ASSERT_TRUE(driver->StartLookahead(2, 0, -1));
    EXPECT_EQ(engine.requests.front().settings[ES_WLD_EMPTIES], 64);
    // Copied before the stop, because the late answer further down must carry the kind and id of
    // the request that was given up.
    const EngineRequest q = engine.requests.front();
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    PassStopNotice();
    EXPECT_FALSE(frame.busy);
    // An answer that still arrives changes nothing.
    Put(Result(q, SEARCHKIND_WLD, {{2, 0}}));
    EXPECT_EQ(int(driver->Records()[0].values[0]), 32000);
}

// The panel's analysis of its chosen candidates: each mode asks the engine for
// just those squares, blinks its job text, stores the answers into the shown
// move's analysis, marks the values and reports its own done text.
TEST_F(RecordAnalysisTest, ChosenCandidatesAreSearchedAndTheirResultsKeptInTheShownMove) {
    // One way of searching. Mode and depth go into the call, code is what the engine answers with,
    // and setting names the engine setting that must carry the search: the depth for mode 0, the
    // number of empties for the two solves.
    struct Row {
        int mode, depth;
        const char16_t* running;
        const char16_t* done;
        int code;
        int setting;
    };
    const Row rows[] = {
        {0, 6, u"6手読み実行中", u"選択着手の6手読み完了", 6, ES_MIDGAME_DEPTH},
        {2, 0, u"勝敗読み実行中", u"選択着手の勝敗読み完了", SEARCHKIND_WLD, ES_WLD_EMPTIES},
        {4, 0, u"完全読み実行中", u"選択着手の完全読み完了", SEARCHKIND_EXACT, ES_EXACT_EMPTIES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 2), false));
        engine.requests.clear();
        const MoveAnalysis before = driver->Records()[2];
        // The second candidate and an illegal square (A1) are chosen.
        const uint8_t chosen[] = {before.squares[1], static_cast<uint8_t>(Square("A1"))};
        ASSERT_TRUE(driver->StartCandidateAnalysis(row.mode, row.depth, 80, chosen, 2));
        EXPECT_TRUE(frame.busy);
        EXPECT_EQ(driver->ViewJob(), kCandidateAnalysisJob);
        EXPECT_EQ(frame.status, u"分析中: 概算値");
        ASSERT_FALSE(board.blinking.empty());
        EXPECT_EQ(board.blinking.back(), row.running);
        ASSERT_EQ(engine.requests.size(), 1u);
        const EngineRequest q = engine.requests.front();
        EXPECT_EQ(q.kind, SEARCH_MOVE_VALUES);
        EXPECT_EQ(q.id, kCandidateAnalysisRequest);
        ASSERT_EQ(q.candidates.count, 1) << "only the legal square is searched";
        EXPECT_EQ(q.candidates.squares[0], chosen[0]);
        // The window is far wider than a real value can be, 64 * 500 = 32000 either way, so no
        // result is cut off at a bound.
        EXPECT_EQ(q.candidates.alpha, -1000000);
        EXPECT_EQ(q.candidates.beta, 1000000);
        // The solves ask for 100 empties here where the lookahead asks for 64. Both cover all
        // positions, as the board has only 64 squares.
        EXPECT_EQ(q.settings[row.setting], row.mode == 0 ? row.depth : 100);

        Put(Result(q, row.code, {{chosen[0], -1500}}));
        EXPECT_EQ(driver->ViewJob(), 0);
        EXPECT_FALSE(frame.busy);
        EXPECT_EQ(frame.status, row.done);
        const MoveAnalysis& after = driver->Records()[2];
        EXPECT_EQ(int(after.values[1]), -1500);
        EXPECT_EQ(after.lines[1][0], chosen[0]);
        EXPECT_EQ(int(after.values[0]), int(before.values[0])) << "the unchosen candidate keeps its value";
        EXPECT_EQ(BoardInfoModeOfOption(board.lastHintMode), INFOMODE_EVAL_POINTS) << "the values are marked";
        // The board is given just the searched candidate, in slot 0, while the record and the
        // panel keep it in its old slot 1 beside the unchosen one.
        ASSERT_EQ(board.lastHint.candidateCount, 1);
        EXPECT_EQ(board.lastHint.squares[0], chosen[0]);
        EXPECT_EQ(int(panel.shownAnalysis.values[1]), -1500) << "the panel shows the stored analysis";
    }
}

TEST_F(RecordAnalysisTest, AStoppedCandidateAnalysisStoresNothingAndNoLegalChoiceStartsNothing) {
    ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 2), false));
    const MoveAnalysis before = driver->Records()[2];
    // D4 holds a disc from the start of the game, so the filter leaves nothing to search. The call
    // must then refuse before it sends a request or turns busy mode on.
    const uint8_t occupied[] = {static_cast<uint8_t>(Square("D4"))};
    EXPECT_FALSE(driver->StartCandidateAnalysis(4, 0, -1, occupied, 1));
    EXPECT_TRUE(engine.requests.empty());
    EXPECT_FALSE(frame.busy);

    const uint8_t chosen[] = {before.squares[0]};
    ASSERT_TRUE(driver->StartCandidateAnalysis(2, 0, -1, chosen, 1));
    const EngineRequest q = engine.requests.front();
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    PassStopNotice();
    EXPECT_FALSE(frame.busy);
    // The record holds 500 * 2 = 1000 for this candidate, so a late 9000 that got through would be
    // seen.
    Put(Result(q, SEARCHKIND_WLD, {{chosen[0], 9000}}));
    EXPECT_EQ(int(driver->Records()[2].values[0]), int(before.values[0]));
}

// The engine option "clear before evaluation commands" drops the local searches'
// table entries before each analysis of the shown position asks the engine;
// the other settings leave them.
TEST_F(RecordAnalysisTest, TheCacheOptionReleasesTheTableBeforeEachAnalysisCommand) {
    // The search options are shared by the whole program, so the old ones are kept here and put
    // back at the end for the tests that follow.
    const SearchOptions saved = GetSearchOptions();
    struct Command {
        const char* name;
        std::function<bool()> start;
    };
    // D3 is legal for Black in the standard start, which SetupGame with a null board gives; the
    // candidate analysis would otherwise refuse to start.
    const uint8_t chosen[] = {static_cast<uint8_t>(Square("D3"))};
    const Command commands[] = {
        {"lookahead of all moves", [&] { return driver->StartLookahead(0, 4, 80); }},
        {"win/loss/draw of the best move", [&] { return driver->StartLookahead(3, 0, -1); }},
        {"exact values of all moves", [&] { return driver->StartLookahead(4, 0, -1); }},
        {"chosen candidates", [&] { return driver->StartCandidateAnalysis(4, 0, -1, chosen, 1); }},
    };
    // The number of releases expected per command for one setting. Only clearing before an
    // analysis gives 1; the other two must leave the table alone.
    struct Setting {
        int32_t clearing;
        size_t releases;
    };
    const Setting settings[] = {{CACHE_CLEAR_NEVER, 0}, {CACHE_CLEAR_BEFORE_ANALYSIS, 1}, {CACHE_CLEAR_ON_ACCEPT, 0}};
    for (const Setting& setting : settings) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ", setting " + std::to_string(setting.clearing));
            GetSearchOptions().cacheClearing = setting.clearing;
            driver->SetupGame(nullptr, COLOR_BLACK);
            // Setting up the game may not count towards the command, so both lists are emptied
            // between the two.
            engine.requests.clear();
            engine.releases.clear();
            ASSERT_TRUE(command.start());
            ASSERT_EQ(engine.requests.size(), 1u);
            EXPECT_EQ(engine.releases.size(), setting.releases);
            if (!engine.releases.empty()) {
                EXPECT_EQ(engine.releases[0], 0u) << "released before the request";
            }
            // Ends the job so that the next command starts from an idle driver.
            driver->StopJob();
        }
    }
    SetSearchOptions(saved);
}

// The lookahead blinks its text as the candidate analysis does, and marks every
// legal move while it runs, also in a position that was never analysed.
TEST_F(RecordAnalysisTest, ALookaheadBlinksItsTextAndMarksEveryLegalMove) {
    driver->SetupGame(nullptr, COLOR_BLACK);
    ASSERT_EQ(driver->Records()[0].candidateCount, 0) << "not analysed";
    ASSERT_TRUE(driver->StartLookahead(1, 6, 50));
    ASSERT_FALSE(board.blinking.empty());
    EXPECT_EQ(board.blinking.back(), u"6手読み実行中");
    // The pair holds the two frame times of the blinking text; the long jobs use 250 and 2000
    // instead.
    EXPECT_EQ(board.blinkTimes, (std::pair<int, int>{250, 750}));
    EXPECT_TRUE(board.hintShown);
    EXPECT_EQ(BoardInfoModeOfOption(board.lastHintMode), INFOMODE_CANDIDATES);
    std::vector<int> marked(board.lastHint.squares, board.lastHint.squares + board.lastHint.candidateCount);
    // The order of the marks is not part of the rule, so they are sorted before comparing: D3 is
    // 19, C4 26, F5 37 and E6 44.
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<int>{Square("D3"), Square("C4"), Square("F5"), Square("E6")}));
}

// A stopped lookahead closes its balloon and says so; the board is not drawn
// again, so the legal moves it marked keep their marks.
TEST_F(RecordAnalysisTest, AStoppedLookaheadLeavesTheLegalMoveMarksOnTheBoard) {
    driver->SetupGame(nullptr, COLOR_BLACK);
    ASSERT_TRUE(driver->StartLookahead(0, 6, 50));
    // A copy of the marks and both call counts are taken while the search runs. Comparing them
    // after the stop tells marks left alone from the same marks drawn a second time.
    const MoveAnalysis marked = board.lastHint;
    const int hintCalls = board.hintCalls, positionsShown = board.positionsShown;
    driver->StopJob();
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    EXPECT_EQ(board.hintCalls, hintCalls) << "no marks drawn over the legal moves";
    EXPECT_EQ(board.positionsShown, positionsShown) << "the position is not redrawn";
    EXPECT_TRUE(board.hintShown);
    EXPECT_EQ(BoardInfoModeOfOption(board.lastHintMode), INFOMODE_CANDIDATES);
    EXPECT_EQ(0, std::memcmp(&board.lastHint, &marked, sizeof(MoveAnalysis)));
    // A stopped job leaves the status empty; the done text belongs to a job that got its answer.
    EXPECT_EQ(frame.status, u"");
    PassStopNotice();
    EXPECT_FALSE(frame.busy);
}

// The marks on show stay while the chosen candidates are searched and after a
// stop (the values their progress put on the searched squares among them): a
// stop neither redraws the position nor draws other marks over them. Only a
// result replaces them, the position drawn again under the values found.
TEST_F(RecordAnalysisTest, AStoppedCandidateAnalysisLeavesTheBoardAsTheSearchLeftIt) {
    options.infoShown = 0x100 | 5; // the hint marks of a shown position: the values
    ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 2), false));
    const MoveAnalysis before = driver->Records()[2];
    const uint8_t chosen[] = {before.squares[0]};
    // The stopped round comes first because it must leave the record and the board as they were,
    // so the answered round can start from the same position without loading it again.
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "answered");
        engine.requests.clear();
        // Taken again in each round, since the answered round draws and moves both counts.
        const int hintCalls = board.hintCalls, positionsShown = board.positionsShown;
        ASSERT_TRUE(driver->StartCandidateAnalysis(2, 0, -1, chosen, 1));
        EXPECT_EQ(board.hintCalls, hintCalls) << "the start leaves the marks";
        EXPECT_EQ(board.positionsShown, positionsShown);
        ASSERT_EQ(engine.requests.size(), 1u);
        const EngineRequest q = engine.requests.front();
        if (stopped) {
            driver->StopJob();
            EXPECT_EQ(driver->ViewJob(), 0);
            EXPECT_EQ(board.messages.back(), u"処理を中止しました");
            EXPECT_EQ(board.hintCalls, hintCalls) << "no marks drawn over the search's";
            EXPECT_EQ(board.positionsShown, positionsShown) << "the position is not redrawn";
            PassStopNotice();
        } else {
            Put(Result(q, SEARCHKIND_WLD, {{chosen[0], 1000}}));
            EXPECT_EQ(driver->ViewJob(), 0);
            // Exactly one more drawing: the position is shown once with the new marks, not once
            // for the board and again for the values.
            EXPECT_EQ(board.positionsShown, positionsShown + 1) << "the position under the values found";
            EXPECT_EQ(BoardInfoModeOfOption(board.lastHintMode), INFOMODE_EVAL_POINTS);
            ASSERT_EQ(board.lastHint.candidateCount, 1);
            EXPECT_EQ(board.lastHint.squares[0], chosen[0]);
        }
        EXPECT_FALSE(frame.busy);
    }
}

// A stopped job's message stands for the notice time with busy mode on (wait
// cursor, input held, commands grayed), as if the stop waited for it; busy mode
// ends when the time is over, and a second stop meanwhile changes nothing.
TEST_F(RecordAnalysisTest, AStoppedJobsMessageStandsForItsTimeBeforeBusyModeEnds) {
    const uint8_t chosen[] = {static_cast<uint8_t>(Square("D3"))};
    // The four kinds of job share one way of stopping. Each row starts from the position before
    // the first move, where Black can play D3, so the chosen square is legal for the candidate
    // analysis.
    const struct {
        const char* name;
        std::function<bool()> start;
    } rows[] = {
        {"lookahead", [&] { return driver->StartLookahead(0, 6, 50); }},
        {"candidate analysis", [&] { return driver->StartCandidateAnalysis(2, 0, -1, chosen, 1); }},
        {"move analysis", [&] { return driver->StartMoveAnalysis(8, 20, u"着手分析"); }},
        {"position search", [&] { return driver->StartPositionSearch(2, u"先手最終ミス局面の探索"); }},
    };
    // The clock is moved by 1000, 499 and 1 below, which reaches 1500 exactly. Busy mode must hold
    // at 1499 and end at 1500.
    options.noticeMs = 1500;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(driver->SetGameState(MakeState(Line(kGame), 0), false));
        ASSERT_TRUE(row.start());
        ASSERT_TRUE(frame.busy);
        driver->StopJob();
        EXPECT_EQ(board.messages.back(), u"処理を中止しました");
        // The job itself is over at once; only busy mode waits. Code that takes busy mode as a
        // sign of a running job would be wrong during this time.
        EXPECT_EQ(driver->ViewJob(), 0);
        EXPECT_TRUE(frame.busy) << "while the message stands";
        fake.clock.Advance(1000);
        ui::ProcessUntilIdle();
        // No job is left to stop here. If this call started the notice again, busy mode would last
        // until 2500 and the final check would fail.
        driver->StopJob();
        EXPECT_TRUE(frame.busy) << "a second stop does not cut the message short";
        fake.clock.Advance(499);
        ui::ProcessUntilIdle();
        EXPECT_TRUE(frame.busy);
        fake.clock.Advance(1);
        ui::ProcessUntilIdle();
        EXPECT_FALSE(frame.busy) << "the message's time is over";
    }
}

TEST_F(RecordAnalysisTest, MoveAnalysisReplacesTheRecordsOnlyWhenComplete) {
    const std::vector<int> game = Line("F5 D6 C3");
    ASSERT_TRUE(driver->SetGameState(MakeState(game, 1), false));
    std::u16string done;
    // Receives the name that was given to StartMoveAnalysis, and is called only when the analysis
    // completes; a stop must leave the string empty.
    driver->onMoveAnalysisDone = [&](const std::u16string& name) { done = name; };

    // Stopped at once: nothing changes and no report.
    const std::vector<MoveAnalysis> before = driver->Records();
    // The new results are gathered apart from the records until all of them are in. That is why
    // the stop needs no undoing and the records can be compared byte for byte.
    ASSERT_TRUE(driver->StartMoveAnalysis(8, 20, u"着手分析"));
    EXPECT_TRUE(frame.busy);
    ASSERT_EQ(engine.requests.size(), 4u) << "an unfinished game of 3 moves: positions 0 to 3";
    driver->StopJob();
    PassStopNotice();
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(driver->MovesPlayed(), 1);
    EXPECT_TRUE(done.empty());
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(0, std::memcmp(&driver->Records()[k], &before[k], sizeof(MoveAnalysis)));

    engine.requests.clear();
    ASSERT_TRUE(driver->StartMoveAnalysis(6, 18, u"着手分析"));
    ASSERT_EQ(engine.requests.size(), 4u);
    EXPECT_EQ(engine.requests[0].settings[ES_MIDGAME_DEPTH], 6);
    EXPECT_EQ(engine.requests[0].settings[ES_EXACT_EMPTIES], 18);
    // Answers in any order; the played move is found among the new candidates.
    const std::vector<EngineRequest> sent(engine.requests.begin(), engine.requests.end());
    for (int i = 3; i >= 0; --i) {
        const EngineRequest& q = sent[static_cast<size_t>(i)];
        // The id tells which position a request is about, so answers can come in any order. Here
        // they run backwards, from position 3 to position 0.
        const int t = q.id - kMoveAnalysisRequestBase;
        std::vector<std::pair<int, int>> candidates;
        // The played move is put second on purpose. In the old records it was candidate 0, so the
        // driver must look it up among the new candidates and set played to 1. The last position
        // has no played move and gets one other legal move.
        if (t < 3)
            candidates = {{OtherLegalOf(q, game[static_cast<size_t>(t)]), 100 + t},
                          {game[static_cast<size_t>(t)], 200 + t}};
        else
            candidates = {{OtherLegalOf(q, -1), 300}};
        Put(Result(q, 6, candidates));
        // The count is of answers, not positions: after i = 3 it reads 1/4, after i = 1 it reads
        // 3/4. The last answer shows the final text instead of 4/4.
        if (i > 0) {
            EXPECT_EQ(frame.status, u"分析中: " + std::u16string(1, char16_t(u'0' + 4 - i)) + u"/4");
        }
    }
    EXPECT_EQ(frame.status, u"分析完了");
    EXPECT_EQ(panel.recordsSet, 4u);
    EXPECT_EQ(done, u"着手分析");
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(driver->MovesPlayed(), 1) << "back to the move shown before";
    for (int t = 0; t < 3; ++t) {
        const MoveAnalysis& a = driver->Records()[static_cast<size_t>(t)];
        ASSERT_EQ(a.played, 1) << t;
        EXPECT_EQ(a.squares[1], game[static_cast<size_t>(t)]);
        EXPECT_EQ(int(a.values[1]), 200 + t);
    }
    EXPECT_EQ(int(driver->Records()[3].values[0]), 300);
    // The game file still replays the whole game from the records.
    GameFileData saved;
    // A saved state rebuilds its moves from the played candidates, so a wrong played index after
    // the analysis would change the game on loading.
    driver->GetGameState(saved);
    ASSERT_TRUE(driver->SetGameState(saved, false));
    EXPECT_EQ(History(), game);
}

// The long jobs blink their balloons with their own frame times.
TEST_F(RecordAnalysisTest, LongJobsBlinkTheirBalloonsWithTheirOwnTimes) {
    const std::vector<int> game = Line("F5 D6 C3 D3 C4");
    struct Row {
        const char* name;
        std::function<bool()> start;
        const char16_t* text;
        std::pair<int, int> times;
    };
    const Row rows[] = {
        {"lookahead", [&] { return driver->StartLookahead(0, 4, 60); }, u"4手読み実行中", {250, 750}},
        {"solve", [&] { return driver->StartLookahead(3, 0, -1); }, u"勝敗読み実行中", {250, 750}},
        {"move analysis", [&] { return driver->StartMoveAnalysis(8, 20, u"着手分析"); }, u"着手分析実行中",
         {250, 2000}},
        {"position search", [&] { return driver->StartPositionSearch(2, u"探索"); }, u"探索中-先手最終ミス局面",
         {250, 2000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(driver->SetGameState(MakeState(game, 5), false));
        // Emptied so that the text found below comes from this row's job and not from the row
        // before.
        board.blinking.clear();
        ASSERT_TRUE(row.start());
        ASSERT_FALSE(board.blinking.empty());
        EXPECT_EQ(board.blinking.back(), row.text);
        EXPECT_EQ(board.blinkTimes, row.times);
        driver->StopJob();
        EXPECT_EQ(driver->ViewJob(), 0);
    }
}

// A book that holds one value per candidate square: 10 x the square, for the
// position after the first two moves only.
class TwoMoveBook final : public IBookService {
public:
    // Counts the moves up to the end mark, with 64 as the limit for a list without one. Only a
    // count of 2 gives values: F6 is square 45 and gets 450. The largest, 10 * 63 = 630, fits
    // easily into 16 bits.
    void GetBookMoves(int, const BoardCells*, const uint8_t* moves, const uint8_t* candidates, int count, int,
                      int16_t* values, uint8_t* marks) override {
        int played = 0;
        while (played < 64 && moves[played] != kMoveListEnd) ++played;
        for (int i = 0; i < count; ++i) {
            values[i] = played == 2 ? static_cast<int16_t>(10 * candidates[i]) : kBookNoValue;
            if (played == 2) marks[i] = 0;
        }
    }
    int32_t ChooseBookMove(int, const BoardCells*, const uint8_t*) override { return 0; }
};

TEST_F(RecordAnalysisTest, MoveAnalysisTakesTheBookValuesOfTheNewCandidates) {
    TwoMoveBook book;
    SetBookService(&book);
    // The service is a plain pointer to the local book. Undoing it in a destructor covers a failed
    // ASSERT, which returns early, and since this object is declared after the book it runs while
    // the book still exists.
    struct Restore {
        ~Restore() { SetBookService(nullptr); }
    } restore;
    const std::vector<int> game = Line("F5 D6 C3");
    ASSERT_TRUE(driver->SetGameState(MakeState(game, 3), false));
    ASSERT_TRUE(driver->StartMoveAnalysis(8, 20, u"着手分析"));
    const std::vector<EngineRequest> sent(engine.requests.begin(), engine.requests.end());
    ASSERT_EQ(sent.size(), 4u);
    for (const EngineRequest& q : sent) {
        EXPECT_FALSE(q.progress) << "another position's search shows nothing on the board";
        const int t = q.id - kMoveAnalysisRequestBase;
        std::vector<std::pair<int, int>> candidates;
        if (t < 3) candidates = {{OtherLegalOf(q, game[static_cast<size_t>(t)]), 100}, {game[size_t(t)], 200}};
        else candidates = {{OtherLegalOf(q, -1), 300}};
        Put(Result(q, 6, candidates));
    }
    ASSERT_EQ(frame.status, u"分析完了");
    // Record 2 is the position after two moves, the one the book knows.
    const MoveAnalysis& held = driver->Records()[2];
    ASSERT_EQ(held.candidateCount, 2);
    EXPECT_EQ(int(held.values16[0]), 10 * held.squares[0]);
    EXPECT_EQ(int(held.values16[1]), 10 * held.squares[1]);
    // C3 is square 18, so the book gives 180 while the engine said 200. The effective value is the
    // book's.
    EXPECT_EQ(held.Value(1), 10 * game[2]) << "the book value is the candidate's effective value";
    // For these positions the book returned its own "no value" mark, which the records must hold
    // as kNoBookValue. Stored as a number it would become the effective value.
    for (size_t t : {size_t(0), size_t(1), size_t(3)}) {
        SCOPED_TRACE(t);
        const MoveAnalysis& a = driver->Records()[t];
        for (int i = 0; i < a.candidateCount; ++i) EXPECT_EQ(int(a.values16[i]), kNoBookValue);
    }
}

TEST_F(RecordAnalysisTest, LastMistakeSearchComparesValuesNotSquares) {
    const std::vector<int> game = Line("F5 D6 C3 D3 C4");
    ASSERT_TRUE(driver->SetGameState(MakeState(game, 5), false));
    // Mode 2 looks for Black's last mistake. It walks back from the end of the game and stops at
    // the first one it meets, so earlier moves are searched only while later ones turn out good.
    ASSERT_TRUE(driver->StartPositionSearch(2, u"先手最終ミス局面の探索"));
    EXPECT_TRUE(frame.busy);
    EXPECT_EQ(board.messages.back(), u"探索中-先手最終ミス局面");
    // Black moved at 0, 2 and 4; the last of them first.
    ASSERT_EQ(engine.requests.size(), 1u);
    // The text counts moves from 1, so position 4 is shown as move 5.
    EXPECT_EQ(frame.status, u"処理中:5手目");
    // Copied and cleared before the answer is put, because the driver sends the next request while
    // handling it and clearing afterwards would lose that one.
    EngineRequest q = engine.requests.front();
    engine.requests.clear();
    EXPECT_EQ(q.settings[ES_EXACT_EMPTIES], 64);
    // An empty candidate list places no limit on the search, so this first step asks for the best
    // move of the position.
    EXPECT_EQ(q.candidates.count, 0);
    // When the best move is the played one there can be no mistake, so the second step is skipped
    // and the search goes on to position 2.
    Put(Result(q, SEARCHKIND_EXACT, {{game[4], 1000}})); // the played move was the best
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(frame.status, u"処理中:3手目");
    q = engine.requests.front();
    engine.requests.clear();
    // The best move is another square, but that proves nothing yet: several moves can be equally
    // good. The value of the played move has to be asked for before the two are compared.
    const int other = OtherLegalOf(q, game[2]);
    Put(Result(q, SEARCHKIND_EXACT, {{other, 2000}}));
    // Step 1: the value of the played move alone.
    ASSERT_EQ(engine.requests.size(), 1u);
    q = engine.requests.front();
    engine.requests.clear();
    EXPECT_EQ(q.candidates.count, 1);
    EXPECT_EQ(q.candidates.squares[0], game[2]);
    Put(Result(q, SEARCHKIND_EXACT, {{game[2], 2000}})); // as good: no mistake
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(frame.status, u"処理中:1手目");
    q = engine.requests.front();
    engine.requests.clear();
    // The opening move was the best as well, so the walk has passed the first position and ends
    // without a find.
    Put(Result(q, SEARCHKIND_EXACT, {{game[0], 0}}));
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(frame.status, u"先手最終ミス局面の探索完了");
    ASSERT_FALSE(frame.infos.empty());
    EXPECT_EQ(frame.infos.back(), u"探索局面はありませんでした");
    EXPECT_EQ(driver->MovesPlayed(), 5) << "the shown position stays";

    // The same search where the played move was worse shows that position.
    frame.infos.clear();
    ASSERT_TRUE(driver->StartPositionSearch(2, u"探索"));
    Put(Result(engine.requests.front(), SEARCHKIND_EXACT, {{game[4], 1000}}));
    // This time the queue was not cleared before the answer, so the answered request is still at
    // the front and the new one stands behind it.
    engine.requests.pop_front();
    q = engine.requests.front();
    engine.requests.clear();
    Put(Result(q, SEARCHKIND_EXACT, {{other, 2000}}));
    q = engine.requests.front();
    engine.requests.clear();
    // -1000 against 2000 makes the played move worse, and the search ends here. Position 0 is not
    // asked about.
    Put(Result(q, SEARCHKIND_EXACT, {{game[2], -1000}}));
    EXPECT_EQ(driver->ViewJob(), 0);
    EXPECT_TRUE(frame.infos.empty());
    EXPECT_EQ(driver->MovesPlayed(), 2) << "the mistake's position is shown";
    const MoveAnalysis& a = driver->Records()[2];
    // Both values found on the way are kept, the played move's and the best move's, each in the
    // slot that already held its square.
    EXPECT_EQ(a.squares[0], game[2]);
    EXPECT_EQ(int(a.values[0]), -1000);
    EXPECT_EQ(a.squares[1], other);
    EXPECT_EQ(int(a.values[1]), 2000);
    EXPECT_EQ(a.flags[1], kCandidateExact);
    EXPECT_TRUE(board.hintShown);
}

TEST_F(RecordAnalysisTest, ScoreFixedSearchNeedsAFinishedGameAndUsesWholeDiscs) {
    // Black's last move C1 takes the whole board: the final result is +64.
    BoardCells cells = OneMoveEnding();
    GameFileData state;
    state.start = cells;
    state.startSide = COLOR_BLACK;
    // The record is built by hand: one position with C1 as its single, played candidate and a
    // blank final record. MakeState starts from the standard position and cannot give a finished
    // game this short.
    MoveAnalysis first{};
    first.cells = cells;
    first.side = COLOR_BLACK;
    first.candidateCount = 1;
    first.played = 0;
    first.squares[0] = 2;
    first.values16[0] = static_cast<int16_t>(kNoBookValue);
    MoveAnalysis last{};
    state.records = {first, last};
    state.shownMove = 1;
    ASSERT_TRUE(driver->SetGameState(state, false));

    ASSERT_TRUE(driver->StartPositionSearch(1, u"スコア確定局面の探索"));
    EXPECT_EQ(engine.requests.front().settings[ES_EXACT_EMPTIES], 64);
    // 32000 + 499 = 32499, which is 64 whole discs at 500 a disc with a rest that does not count.
    // Compared as raw values it would differ from the final result, and the position would be
    // reported as a find.
    Put(Result(engine.requests.front(), SEARCHKIND_EXACT, {{2, 64 * 500 + 499}}));
    engine.requests.pop_front();
    EXPECT_EQ(driver->ViewJob(), 0) << "64 discs and a bit is still 64";
    EXPECT_EQ(frame.infos.back(), u"探索局面はありませんでした");

    // Black won: only white could have turned it, and white never moved here.
    frame.infos.clear();
    // Refused before any request goes out: the side that lost has no move in this record, so no
    // position can qualify.
    EXPECT_FALSE(driver->StartPositionSearch(0, u"逆転可能局面の探索"));
    EXPECT_EQ(frame.infos.size(), 1u);
    EXPECT_TRUE(engine.requests.empty());

    // The same search again, this time stopped, to see that the shown move stays where it was.
    ASSERT_TRUE(driver->StartPositionSearch(1, u"スコア確定局面の探索"));
    driver->StopJob();
    EXPECT_EQ(board.messages.back(), u"処理を中止しました");
    PassStopNotice();
    EXPECT_FALSE(frame.busy);
    EXPECT_EQ(driver->MovesPlayed(), 1);

    // An unfinished game has no result to ask about; a record without moves has
    // nothing to search.
    ASSERT_TRUE(driver->SetGameState(MakeState(Line("F5 D6"), 2), false));
    EXPECT_FALSE(driver->StartPositionSearch(1, u"スコア確定局面の探索"));
    EXPECT_EQ(frame.warnings.back(), u"終局していない対局では探索できません");
    driver->NewGame();
    // An empty record is no error. It gives the ordinary "nothing found" notice, while the
    // unfinished game above gave a warning.
    EXPECT_FALSE(driver->StartPositionSearch(3, u"後手最終ミス局面の探索"));
    EXPECT_EQ(frame.infos.back(), u"探索局面はありませんでした");
    EXPECT_EQ(driver->ViewJob(), 0);
}

TEST(Simulation, CandidatesQualifyByGamesAndRatesAndTheModeChoosesAmongThem) {
    // One column per candidate across the four arrays. The win rates are 50, 50, 90, 100 and 0
    // percent, so each limit below cuts off a different candidate.
    const int32_t games[] = {12, 30, 30, 5, 40};
    const int32_t wins[] = {6, 15, 27, 5, 0};
    const int32_t draws[] = {0, 0, 0, 0, 0};
    const int32_t losses[] = {6, 15, 3, 0, 40};
    const SimulationCounts counts{5, games, wins, draws, losses};
    SimulationSettings s;
    // The fourth has 5 games and drops out here, the fifth loses 100 percent and drops out at the
    // next limit. The first three are left for the modes to choose from.
    s.minGames = 10;
    s.lossHigh = 90; // the fifth always lost
    struct Row {
        const char* name;
        int mode;
        int rand15;
        int expected;
    } rows[] = {
        {"MostGamesFirstOfEqual", 1, 0, 1}, {"HighestScore", 2, 0, 2}, // 27 x 2 beats 15 x 2 and 6 x 2
        {"HighestScorePerGame", 3, 0, 2},   {"RandomLowest", 0, 0, 0}, {"RandomHighest", 0, 32767, 2},
        {"RandomMiddle", 0, 16383, 1}, // 72 x 16383 / 32767 = 35: past 12, within 42
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s.mode = row.mode;
        EXPECT_EQ(ChooseSimulationCandidate(s, counts, row.rand15), row.expected);
    }
    s.mode = 1;
    s.winLow = 60; // only the third wins that often
    EXPECT_EQ(ChooseSimulationCandidate(s, counts, 0), 2);
    // The third wins 90 percent and now fails too. The fourth would pass with 100 percent, but all
    // limits must hold together, and -1 says that nobody is left.
    s.winLow = 95;
    EXPECT_EQ(ChooseSimulationCandidate(s, counts, 0), -1) << "the 5-game candidate has too few games";
}

TEST_F(RecordAnalysisTest, TheSimulationPlayerTakesTheDatabaseMoveOrStopsWithoutData) {
    driver->SelectPlayers(0, 1); // the human black, the computer white
    // The simulation player is known by the handle, so this must match the handle set in the
    // fixture.
    driver->simulationPlayer = computer.handle;
    std::vector<int> asked;
    int answer = -1;
    // The answer is captured by reference, so the test can change it between moves without setting
    // the hook again. -1 stands for a position without data.
    driver->chooseSimulationMove = [&](const MoveAnalysis& a) {
        asked.push_back(a.candidateCount);
        return answer;
    };
    driver->StartGame();
    // The driver first asks for the candidates of the position; the simulation choice is made from
    // that answer, not from the bare board.
    engine.Answer({{Square("D3"), 0}, {Square("C4"), 0}, {Square("F5"), 0}, {Square("E6"), 0}});
    ui::ProcessUntilIdle();
    driver->OnBoardClick(Square("F5"));
    ui::ProcessUntilIdle();
    fake.clock.Advance(100); // the computer's comment on F5 comes first
    ui::ProcessUntilIdle();
    answer = Square("F6");
    // After F5 White has exactly these three moves. The database answer, F6, was set before this
    // because the hook runs while the answer is handled.
    engine.Answer({{Square("D6"), 0}, {Square("F4"), 0}, {Square("F6"), 0}});
    ui::ProcessUntilIdle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 3) << "the candidates of its position";
    EXPECT_TRUE(engine.requests.empty()) << "no search";
    fake.clock.Advance(2000);
    ui::ProcessUntilIdle();
    ASSERT_EQ(driver->MovesPlayed(), 2);
    EXPECT_EQ(driver->Game().GetHistory()[1] & 0x7F, Square("F6"));

    // No data: a normal search, or the end of the game when so chosen.
    engine.requests.clear();
    driver->StopGame();
    answer = -1;
    // One move is played, so White, the simulation player, is to move as soon as the game starts.
    ASSERT_TRUE(driver->SetGameState(MakeState(Line("F5"), 1), false));
    driver->StartGame();
    engine.Answer({{Square("D6"), 0}});
    ui::ProcessUntilIdle();
    ASSERT_EQ(engine.requests.size(), 1u);
    EXPECT_EQ(engine.requests.front().kind, SEARCH_PLAY_MOVE);
    driver->StopGame();
    engine.requests.clear();
    driver->simulationStopsWithoutData = true;
    driver->StartGame();
    engine.Answer({{Square("D6"), 0}});
    ui::ProcessUntilIdle();
    // The game stops by itself with a notice, and no search takes over.
    EXPECT_EQ(driver->GetPlayState(), PLAY_STOPPED);
    EXPECT_EQ(frame.infos.back(), u"有効データが無い局面に達したためシミュレーション対局を中止します");
    driver->NewGame();
    // A new game ends the simulation, so a later game is not played from the database by mistake.
    EXPECT_TRUE(driver->simulationPlayer.empty());
}

TEST_F(RecordAnalysisTest, EndgameTrainingMakesItsPositionWithTheEngineWhenAsked) {
    TrainingSettings settings;
    // Source 0 has the position made by the engine, which is why the null database in the next
    // call is accepted.
    settings.source = 0;
    settings.empties = 10;
    settings.generatorDiscs = 4;
    ASSERT_TRUE(driver->StartEndgameTraining(true, settings, nullptr)) << "no database needed";
    EXPECT_TRUE(frame.busy);
    EXPECT_EQ(driver->ViewJob(), kTrainingSetupJob);
    // The worker's end arrives as a posted message: wait for events, not for time.
    for (int round = 0; round < 10000 && driver->ViewJob() != 0; ++round) {
        // The position is made on a worker thread whose end comes as a real event. The fake clock
        // cannot bring it on, so this waits for the event and then lets the driver handle it.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ui::ProcessUntilIdle();
    }
    ASSERT_EQ(driver->ViewJob(), 0);
    EXPECT_FALSE(frame.busy);
    ASSERT_FALSE(frame.infos.empty());
    // Searching backwards from index 0 can match only at the very beginning, so this tests how the
    // text starts and leaves the rest open.
    EXPECT_EQ(frame.infos.back().rfind(u"「終盤10手」トレーニングを開始します。", 0), 0u);
    EXPECT_TRUE(driver->TrainingActive());
    int black = 0, white = 0;
    driver->Game().board.GetDiscCounts(&black, &white);
    EXPECT_EQ(64 - black - white, 10);
    EXPECT_FALSE(driver->TrainingLine().empty());
    driver->StopGame();
}

// ---------------------------------------------------------------- start modes

TEST(StartModes, TheTwoModesExcludeEachOtherAndTheSettingsKeepThem) {
    StartModeSettings s;
    EXPECT_TRUE(ToggleRegisteredStart(s));
    // The two low bits hold the mode, and at most one of them may be set. Both clear means the
    // standard start.
    EXPECT_EQ(s.word & 3, START_REGISTERED);
    EXPECT_TRUE(ToggleRandomStart(s));
    EXPECT_EQ(s.word & 3, START_RANDOM) << "random on turns the registered start off";
    EXPECT_TRUE(ToggleRegisteredStart(s));
    EXPECT_EQ(s.word & 3, START_REGISTERED);
    EXPECT_FALSE(ToggleRegisteredStart(s));
    EXPECT_EQ(s.word & 3, 0) << "off leaves the standard start";

    s.word |= START_RANDOM | START_FIXED_SEQUENCE;
    s.gamesPlayed = 7;
    s.sessionSeed = 99;
    // The arguments are games per opening, sequence, whether the sequence is fixed, and both
    // bounds. Changed settings begin a new series, so the game count and the kept session seed go
    // back to 0.
    SetRandomStartSettings(s, 3, 1234, false, 12, 20);
    EXPECT_EQ(s.word & 3, START_RANDOM);
    EXPECT_EQ(s.word & START_FIXED_SEQUENCE, 0);
    EXPECT_EQ(s.LowerBound(), 12);
    EXPECT_EQ(s.UpperBound(), 20);
    EXPECT_EQ(s.repeatCount, 3);
    EXPECT_EQ(s.gamesPlayed, 0);
    EXPECT_EQ(s.sessionSeed, 0u);
    EXPECT_EQ(s.sequence, 1234);

    // Random on with a given sequence starts the sequence again.
    s.word = START_FIXED_SEQUENCE | 0x0A0A00;
    s.gamesPlayed = 5;
    ToggleRandomStart(s);
    EXPECT_EQ(s.gamesPlayed, 0);
}

// Each move adds one disc, so nine moves from the start give 13 discs and position 10. A pass adds
// none and does not count.
int PositionNumber(const BoardCells& cells) {
    int discs = 0;
    for (uint8_t c : cells.cell) discs += c != 0;
    return discs - 3; // the start position is position 1
}

TEST(StartModes, RandomOpeningsStayWithinTheBoundsAndFollowTheSequence) {
    // A plain TEST has no fixture to do this. The same type is used as in the fixture, so both go
    // through one startup.
    testsupport::StartEngineOnce<RecordAnalysisTest>(0);
    struct Row {
        const char* name;
        int lower, upper;
    } rows[] = {{"Equal", 10, 10}, {"Range", 5, 15}, {"StartOnly", 1, 1}, {"Late", 30, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint32_t seed = 1; seed < 40; ++seed) {
            BoardCells cells;
            int side = 0;
            MakeRandomOpening(seed, row.lower, row.upper, cells, side);
            const int k = PositionNumber(cells);
            EXPECT_GE(k, row.lower);
            EXPECT_LE(k, row.upper);
            EXPECT_NE(side, 0);
            // The opening must depend on nothing but the seed and the bounds. A fresh board and
            // side are passed so that nothing left over from the first call can make the two
            // agree.
            BoardCells again;
            int side2 = 0;
            MakeRandomOpening(seed, row.lower, row.upper, again, side2);
            EXPECT_EQ(cells, again);
        }
    }
    BoardCells start;
    int side = 0;
    MakeRandomOpening(5, 1, 1, start, side);
    CReversiEngine standard;
    standard.SetStartPosition();
    BoardCells expected;
    standard.GetCells(expected);
    EXPECT_EQ(start, expected);
    EXPECT_EQ(side, COLOR_BLACK);

    // Two games per opening: pairs share their seed; a given sequence ignores the clock.
    StartModeSettings s;
    s.repeatCount = 2;
    const uint32_t a = NextRandomOpeningSeed(s, 1000);
    // The clock value differs but the seed does not: the second game still belongs to the first
    // opening. The third game starts a new one and must get another seed.
    EXPECT_EQ(NextRandomOpeningSeed(s, 5555), a);
    EXPECT_NE(NextRandomOpeningSeed(s, 5555), a);
    EXPECT_EQ(s.gamesPlayed, 3);
    s.word |= START_FIXED_SEQUENCE;
    s.sequence = 77;
    s.gamesPlayed = 0;
    EXPECT_EQ(NextRandomOpeningSeed(s, 1), 77u);
    EXPECT_EQ(NextRandomOpeningSeed(s, 2), 77u);
    // Games 0 and 1 take the sequence number itself. Game 2 opens the next pair and adds its own
    // number, 77 + 2 = 79, so pairs move on by two.
    EXPECT_EQ(NextRandomOpeningSeed(s, 3), 79u);
}

TEST(StartModes, ChoicesGoThroughTheLocalSettingsRecord) {
    PlayChoices c;
    // Two flags in the low bits, the lower bound 7 in the second byte and the upper bound 19 in
    // the third.
    c.start.word = START_RANDOM | START_FIXED_SEQUENCE | (7 << 8) | (19 << 16);
    c.start.sequence = 4242;
    c.start.gamesPlayed = 3;
    c.start.repeatCount = 5;
    c.opening.openingText = u"虎 (5手)";
    c.opening.openingIndex = 12;
    c.opening.firstMove = 2;
    c.opening.showAfterTime = false;
    c.opening.seconds = 25;
    c.opening.restartOnMistake = true;
    c.endgame.source = 1;
    c.endgame.empties = 14;
    c.endgame.targetDiscs = -6;
    c.endgame.showOnMistake = false;
    c.connectAsComputer = true;
    LocalPropRecord r{};
    WritePlayChoices(c, r);
    // Two numbers share this field: games per opening in the high 16 bits and games played in the
    // low 16.
    EXPECT_EQ(r.randomProgress, (5 << 16) | 3);
    EXPECT_EQ(r.openingTraining[0], 12);
    PlayChoices back;
    ReadPlayChoices(r, back);
    EXPECT_EQ(back.start.word, c.start.word);
    EXPECT_EQ(back.start.sequence, 4242);
    EXPECT_EQ(back.start.gamesPlayed, 3);
    EXPECT_EQ(back.start.repeatCount, 5);
    EXPECT_EQ(back.opening.openingText, c.opening.openingText);
    EXPECT_EQ(back.opening.openingIndex, 12);
    EXPECT_EQ(back.opening.firstMove, 2);
    EXPECT_FALSE(back.opening.showAfterTime);
    EXPECT_EQ(back.opening.seconds, 25);
    EXPECT_TRUE(back.opening.restartOnMistake);
    EXPECT_EQ(back.endgame.source, 1);
    EXPECT_EQ(back.endgame.empties, 14);
    EXPECT_EQ(back.endgame.targetDiscs, -6);
    EXPECT_FALSE(back.endgame.showOnMistake);
    EXPECT_TRUE(back.connectAsComputer);

    // A damaged record: both modes at once and no bounds.
    r.newGameStart = START_REGISTERED | START_RANDOM;
    // The stored index is still 12, but it counts only together with its text.
    r.openingText[0] = 0;
    r.endgameTraining[1] = 99;
    // Read into the object that was filled before, so the defaults have to replace old values: the
    // empties go from 14 to 20 because 99 is out of range.
    ReadPlayChoices(r, back);
    EXPECT_EQ(back.start.word & 3, START_REGISTERED);
    EXPECT_EQ(back.start.LowerBound(), 10);
    EXPECT_EQ(back.opening.openingIndex, -1) << "no stored text: the random choice";
    EXPECT_EQ(back.endgame.empties, 20);
}

} // namespace
} // namespace gameplay::test
