/*
 * Keeps one game as an initial position plus a list of moves, and sets up the state a search
 * starts from. The embedded board shows the initial position with the first currentMoveCount_
 * moves played, so stepping through the game means replaying from the start, while
 * recordedMoveCount_ may lie further on. Setting a position empties the list, and playing a move
 * cuts off what was recorded after the current point. Results and symmetries work on the stored
 * position and list instead of the board. BuildEmptyList puts a search root on that same board
 * without touching the game record.
 */
#include "shared/engine/ReversiEngine.h"

#include <bit>
#include <cstring>

#include "shared/engine/BitCount.h"
#include "shared/engine/CpuProbe.h"
#include "shared/engine/MoveGen.h"

namespace {

constexpr uint8_t kNoSquare = 255;

// Squares count row by row from 0, so row is s / 8 and column s % 8. A clockwise quarter turn
// sends square 0 to 7 and square 7 to 63.
int RotateRightMap(int s) { return (s % 8) * 8 + (7 - s / 8); }
int MirrorLeftRightMap(int s) { return (s / 8) * 8 + (7 - s % 8); }
int FlipUpDownMap(int s) { return (7 - s / 8) * 8 + s % 8; }

// Side correction of a new position: the requested side if it can move, else the
// other one if it can, else nobody.
int CorrectSide(const BoardCells& cells, int side) {
    uint64_t black, white;
    CellsToBitboards(cells, black, white);
    const bool blackCan = LegalMoves(black, white) != 0;
    const bool whiteCan = LegalMoves(white, black) != 0;
    if (side == COLOR_BLACK) return blackCan ? COLOR_BLACK : whiteCan ? COLOR_WHITE : 0;
    if (side == COLOR_WHITE) return whiteCan ? COLOR_WHITE : blackCan ? COLOR_BLACK : 0;
    return 0;
}

} // namespace

// Empty squares go to the winner: 40 against 20 gives 64 - 2 * 20 = 24, not 20. Equal counts give
// 0 whatever is still empty.
int32_t DiscDifference(int own, int other) {
    if (own > other) return 64 - 2 * other;
    if (own < other) return 2 * own - 64;
    return 0;
}

void ResetEngineSettings(EngineSettings& settings) { settings = {{0, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}}; }

CReversiEngine::CReversiEngine() {
    // The pointers start at the engine's own words, so it can search alone; redirecting them lets
    // several engines share one set. Because they point into the object itself, a copied engine
    // would still refer to the old one.
    stopFlag = &ownStop_;
    listStopFlag = &ownListStop_;
    colourUpper = ownUpper_;
    colourLower = ownLower_;
    for (int c = 0; c < 3; ++c) {
        // Entry 0 belongs to no colour and stays 0; the two colours start with the open window, so
        // no bound cuts anything yet.
        ownUpper_[c].store(c == 0 ? 0 : kOpenWindow, std::memory_order_relaxed);
        ownLower_[c].store(c == 0 ? 0 : -kOpenWindow, std::memory_order_relaxed);
    }
    std::memset(pvLine, kNoSquare, sizeof(pvLine));
    std::memset(replyList, 0, sizeof(replyList));
    Configure(0, 0, EngineSettings::Defaults());
    // The probe has to run before BindKernels, which asks for its result.
    ProbeCpu();
    BindKernels(CpuAvx2Enabled());
    // A new engine holds the standard start, black to move, with an empty history,
    // rather than zeroed fields: an empty board is no position to search or play
    // from, and the history and the start position always describe the board held.
    SetStartPosition();
}

CReversiEngine::~CReversiEngine() = default;

void CReversiEngine::BindKernels(bool avx2) {
    // A request for AVX2 is granted only if the processor has it, so passing true is harmless
    // elsewhere, while false forces the portable family. All the kernels and the evaluator switch
    // together.
    avx2Kernels_ = avx2 && CpuAvx2Enabled();
    if (avx2Kernels_) {
        stableCounter_ = CountStableDiscsAvx2;
        legalMoves_ = LegalMovesAvx2;
        orderEndgameKernel_ = OrderEndgameMovesAvx2;
        orderFastestKernel_ = OrderFastestFirstAvx2;
    } else {
        stableCounter_ = CountStableDiscs;
        legalMoves_ = LegalMovesPortable;
        orderEndgameKernel_ = OrderEndgameMovesPortable;
        orderFastestKernel_ = OrderFastestFirstPortable;
    }
    evaluator.SetKernelForm(avx2Kernels_);
}

void CReversiEngine::Configure(int book, int profile, const EngineSettings& newSettings) {
    bookIndex = book;
    profileIndex = profile;
    evaluator.SetProfileIndex(profile);
    settings = newSettings;
    // With both amplitudes at zero the generator is not advanced, so later random draws do not
    // depend on this call.
    if (settings[ES_NOISE_B] == 0 && settings[ES_NOISE_A] == 0) {
        std::memset(noiseA, 0, sizeof(noiseA));
        std::memset(noiseB, 0, sizeof(noiseB));
    } else {
        for (int i = 0; i < 256; ++i) {
            const int r1 = random_.Next();
            // A draw from 0 to kMax is scaled to -5000..5000 and then taken as a percentage: a
            // setting of 10 gives noise from -500 to 500. Both numbers are drawn even if one
            // setting is zero, which keeps the sequence of draws the same for a given seed.
            noiseB[i] = (r1 * 10000 / platform::Random15::kMax - 5000) * settings[ES_NOISE_B] / 100;
            const int r2 = random_.Next();
            noiseA[i] = (r2 * 10000 / platform::Random15::kMax - 5000) * settings[ES_NOISE_A] / 100;
        }
    }
    // Both noise tables are read through this one cursor; being 8 bits wide, it wraps from 255 to
    // 0 and stays inside the 256 entries.
    noiseCursor = 0;
}

int32_t CReversiEngine::FinalScore(uint64_t own, uint64_t other) {
    return DiscDifference(BitCount(own), BitCount(other)) * 500;
}

// Rounds to the nearest multiple of 1000, halves away from zero: 1499 becomes 1000, 1500 becomes
// 2000 and -1500 becomes -2000. The integer division truncates towards zero, hence the separate
// half step for each sign. The result is then limited to a full win or loss.
int32_t CReversiEngine::RoundScoreToDiscs(int32_t v) {
    int32_t r = v > 0 ? (v + 500) / 1000 * 1000 : (v - 500) / 1000 * 1000;
    if (r > kScoreWin) r = kScoreWin;
    if (r < -kScoreWin) r = -kScoreWin;
    return r;
}

// Rounds like RoundScoreToDiscs but without the limit, and moves on by one step when a value
// outside the window would round back to the previous one. With previous 4000, alpha 3900 and v
// 3800, rounding gives 4000 again, so 3000 is returned; a repeated search therefore gets a new
// guess.
int32_t CReversiEngine::RoundScoreOutside(int32_t previous, int32_t alpha, int32_t beta, int32_t v) {
    const int32_t r = v > 0 ? (v + 500) / 1000 * 1000 : (v - 500) / 1000 * 1000;
    if (v <= alpha && r == previous) return r - 1000;
    if (v >= beta && r == previous) return r + 1000;
    return r;
}

// ---- Game and history ----

void CReversiEngine::SetStartPosition() {
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    board.GetCells(initialCells_);
    initialSide_ = COLOR_BLACK;
    std::memset(history_.move, kMoveListEnd, sizeof(history_.move));
    currentMoveCount_ = recordedMoveCount_ = 0;
}

// The corrected side is stored as the initial side too, so a later replay starts with the same
// player as the board does now. If neither side can move it is 0, and PlayMove then refuses every
// move.
void CReversiEngine::SetPosition(const BoardCells& cells, int side) {
    const int corrected = CorrectSide(cells, side);
    board.SetCells(cells);
    board.SetSideToMove(corrected);
    initialCells_ = cells;
    initialSide_ = corrected;
    std::memset(history_.move, kMoveListEnd, sizeof(history_.move));
    currentMoveCount_ = recordedMoveCount_ = 0;
}

int CReversiEngine::SetGameRecord(const GameRecord& record) {
    BoardCells cells{};
    int first = COLOR_BLACK;
    for (int s = 0; s < 64; ++s) {
        // In the four disc codes, 128 marks a black disc and 64 marks white as the side to start.
        // Every disc carries the starter, and the last one read decides.
        switch (record[s]) {
        case 0:
            cells[s] = COLOR_WHITE;
            first = COLOR_BLACK;
            break;
        case 64:
            cells[s] = COLOR_WHITE;
            first = COLOR_WHITE;
            break;
        case 128:
            cells[s] = COLOR_BLACK;
            first = COLOR_BLACK;
            break;
        case 192:
            cells[s] = COLOR_BLACK;
            first = COLOR_WHITE;
            break;
        default: break;
        }
    }
    // Move n lands at entry n - 1. Bytes that are no move (initial-disc codes, numbers
    // above 60) stay out of the list: they would land past its end.
    uint8_t moves[64];
    std::memset(moves, kMoveListEnd, sizeof(moves));
    for (int s = 0; s < 64; ++s) {
        const uint8_t b = record[s];
        if (b == kRecordNeverPlayed || IsRecordInitialDisc(b)) continue;
        const int n = b & 0x7F;
        if (n < 1 || n > kMaxMoves) continue;
        // A byte of 0x85 on square 19 is move 5, so entry 4 becomes 19 with the colour bit kept.
        moves[n - 1] = static_cast<uint8_t>(s | (b & 0x80));
    }
    SetPosition(cells, first);
    bool ended = false;
    for (int i = 0; i < 64; ++i) {
        // A gap in the numbering also ends the list: with moves 1, 2 and 4 present, only the first
        // two are played.
        if (moves[i] == kMoveListEnd) {
            ended = true;
            break;
        }
        // The board's side to move is used here, not the colour bit of the record, so passes
        // follow from the position.
        PlayMove(moves[i] & 0x7F, board.GetSideToMove());
    }
    return ended ? board.GetSideToMove() : -1;
}

int CReversiEngine::PlayMove(int square, int colour) {
    if (square < 0 || square > 63) return 0;
    // Once the game is over the side to move is 0, so a colour of 0 would match it; the first test
    // keeps that out.
    if (colour == 0 || colour != board.GetSideToMove()) return 0;
    if (currentMoveCount_ >= kMaxMoves) return 0;
    if (!board.PlayMove(static_cast<uint8_t>(square), static_cast<uint8_t>(colour))) return 0;
    history_[currentMoveCount_] = MoveByte(square, colour);
    ++currentMoveCount_;
    recordedMoveCount_ = currentMoveCount_;
    // Playing after a step back drops the old continuation: with 20 moves recorded and the game at
    // move 10, a new move leaves 11.
    for (int i = currentMoveCount_; i < 64; ++i) history_[i] = kMoveListEnd;
    return 1;
}

// Rebuilds the board from the initial position. Passes are not in the list, so each move brings
// its own colour in bit 0x80. The caller must keep n within recordedMoveCount_.
void CReversiEngine::ReplayTo(int n) {
    board.SetCells(initialCells_);
    board.SetSideToMove(initialSide_);
    for (int i = 0; i < n; ++i) {
        const uint8_t m = history_[i];
        board.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    }
}

int CReversiEngine::GoToMove(int n) {
    if (n < 0 || n > recordedMoveCount_) return 0;
    ReplayTo(n);
    // Only the current point moves; the recorded count stays, so the later moves can still be
    // reached.
    currentMoveCount_ = n;
    return 1;
}

// Describes the whole recorded game, not just the part up to the current move, and replays it on a
// scratch board so the engine's own board stays as it is. Each output pointer may be null. If a
// move cannot be replayed it returns -1, with the initial position, side and list already written
// but not the counts.
int CReversiEngine::GetGameState(BoardCells* cellsOut, int* sideOut, MoveList* movesOut, int* blackOut, int* whiteOut,
                                 int* countOut) {
    if (cellsOut) *cellsOut = initialCells_;
    if (sideOut) *sideOut = initialSide_;
    if (movesOut) *movesOut = history_;
    CReversiBoard scratch;
    scratch.SetCells(initialCells_);
    scratch.SetSideToMove(initialSide_);
    for (int i = 0; i < recordedMoveCount_; ++i) {
        const uint8_t m = history_[i];
        if (!scratch.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE)) return -1;
    }
    int black, white;
    scratch.GetDiscCounts(&black, &white);
    const bool over =
        LegalMoves(scratch.Black(), scratch.White()) == 0 && LegalMoves(scratch.White(), scratch.Black()) == 0;
    // Negative counts tell the caller that the game is still running: 30 black and 20 white discs
    // come back as -30 and -20.
    if (!over) black = -black, white = -white;
    if (blackOut) *blackOut = black;
    if (whiteOut) *whiteOut = white;
    if (countOut) *countOut = recordedMoveCount_;
    return recordedMoveCount_;
}

// Replays the full record like GetGameState, but answers only if neither side can move at its end;
// otherwise it returns false and leaves the outputs alone. The difference is from black's side.
bool CReversiEngine::GetFinalResult(int* diffOut, int* blackOut, int* whiteOut) {
    CReversiBoard scratch;
    scratch.SetCells(initialCells_);
    scratch.SetSideToMove(initialSide_);
    for (int i = 0; i < recordedMoveCount_; ++i) {
        const uint8_t m = history_[i];
        if (!scratch.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE)) return false;
    }
    if (LegalMoves(scratch.Black(), scratch.White()) != 0 || LegalMoves(scratch.White(), scratch.Black()) != 0)
        return false;
    int black, white;
    scratch.GetDiscCounts(&black, &white);
    if (diffOut) *diffOut = DiscDifference(black, white);
    if (blackOut) *blackOut = black;
    if (whiteOut) *whiteOut = white;
    return true;
}

int CReversiEngine::GetCell(int square) const {
    if (square < 0 || square > 63) return 0;
    return board.GetCell(square % 8, square / 8);
}

int CReversiEngine::GetInitialPosition(BoardCells* cellsOut, uint8_t* sideOut) const {
    if (cellsOut) *cellsOut = initialCells_;
    if (sideOut) *sideOut = static_cast<uint8_t>(initialSide_);
    return board.GetStartFlag();
}

// The map must be a permutation of the 64 squares. Position and moves have to turn together, or
// the moves would no longer be legal on replay. All recorded moves are mapped, including those
// after the current point, and the colour bit is carried over.
void CReversiEngine::TransformRecord(int (*map)(int)) {
    // A second array is needed because writing in place would overwrite cells not yet read.
    BoardCells moved{};
    for (int s = 0; s < 64; ++s) moved[map(s)] = initialCells_[s];
    initialCells_ = moved;
    for (int i = 0; i < recordedMoveCount_; ++i) {
        const uint8_t m = history_[i];
        history_[i] = static_cast<uint8_t>(map(m & 0x7F) | (m & 0x80));
    }
}

void CReversiEngine::RotateRecordRight() { TransformRecord(RotateRightMap); }
void CReversiEngine::MirrorRecordLeftRight() { TransformRecord(MirrorLeftRightMap); }
void CReversiEngine::FlipRecordUpDown() { TransformRecord(FlipUpDownMap); }

// ---- Search set-up ----

namespace {

// The static move order: corners, the A/C squares, the rest column by column, and
// the squares next to the corners last.
struct StaticOrder {
    uint8_t square[64];
    constexpr StaticOrder() : square{} {
        const uint8_t first[] = {0, 7, 56, 63, 16, 40, 2, 5, 23, 47, 61, 58, 18, 21, 45, 42};
        const uint8_t last[] = {8, 1, 15, 6, 55, 62, 57, 48, 9, 14, 54, 49};
        bool used[64] = {};
        int n = 0;
        for (uint8_t s : first) square[n++] = s, used[s] = true;
        // Marking these before the column loop keeps them out of the middle part; they are
        // appended afterwards. That gives 16 + 36 + 12 = 64 squares, each once.
        for (uint8_t s : last) used[s] = true;
        for (int column = 0; column < 8; ++column)
            for (int row = 0; row < 8; ++row) {
                const int s = row * 8 + column;
                if (!used[s]) square[n++] = static_cast<uint8_t>(s), used[s] = true;
            }
        for (uint8_t s : last) square[n++] = s;
    }
};
constexpr StaticOrder kStaticOrder;

} // namespace

int CReversiEngine::BuildEmptyList(SearchSide own, SearchSide other) {
    // Any colour other than white is treated as black.
    uint64_t black = own.colour == COLOR_WHITE ? other.discs : own.discs;
    uint64_t white = own.colour == COLOR_WHITE ? own.discs : other.discs;
    board.planes->black = black;
    board.planes->white = white;
    // This has to come before the linking below, which replaces the previous and next links with
    // the static order.
    board.RebuildEmptyList(); // writes the fixed fields of every node
    const uint64_t occupied = black | white;
    EmptyNode* last = &board.head;
    int count = 0;
    for (uint8_t s : kStaticOrder.square) {
        if (occupied >> s & 1) continue;
        EmptyNode* n = &board.nodes[s];
        n->previous = last;
        last->next = n;
        last = n;
        ++count;
    }
    // On a full board the loop links nothing, and head and tail end up pointing at each other.
    last->next = &board.tail;
    board.tail.previous = last;
    return count;
}
