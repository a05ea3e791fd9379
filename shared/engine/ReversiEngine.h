#pragma once
// CReversiEngine: one search engine. It holds a game (initial position, side to move,
// move history) on an embedded board, the settings of the next search, its own
// evaluator, the kernels bound for this processor and the working state of a search.
// Every thread that searches owns one; only the transposition table (and, for
// virtual workers, the stop words and colour bounds) is shared.
//
// Scores are int32 score units: 500 per disc of final disc difference, from the point
// of view of the side to move; an exact result is 32000 - 1000 x the loser's discs
// (empty squares go to the winner), 0 for a draw.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/Random15.h"
#include "shared/engine/BoardTypes.h"
#include "shared/engine/EndgameOrdering.h"
#include "shared/engine/EngineSettings.h"
#include "shared/engine/Evaluator.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiHash.h"
#include "shared/engine/SearchCounters.h"
#include "shared/engine/SearchMessages.h"
#include "shared/engine/SearchRecords.h"
#include "shared/engine/StableDiscs.h"

class ISearchMasterLink;

// One side of a position: its discs and its colour (COLOR_BLACK or COLOR_WHITE).
struct SearchSide {
    uint64_t discs;
    int32_t colour;
};

// Windows that travel packed: alpha in the high 32 bits, beta in the low 32 bits.
constexpr uint64_t PackWindow(int32_t alpha, int32_t beta) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(alpha)) << 32) | static_cast<uint32_t>(beta);
}
constexpr int32_t WindowAlpha(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w >> 32)); }
constexpr int32_t WindowBeta(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }

constexpr int32_t kScoreWin = 32000;
constexpr int32_t kOpenWindow = 1000000; // open window ends, and "no value yet"

// Final disc difference with the empty squares counted for the winner.
int32_t DiscDifference(int own, int other);

class CReversiEngine {
public:
    CReversiEngine();
    ~CReversiEngine();
    CReversiEngine(const CReversiEngine&) = delete;
    CReversiEngine& operator=(const CReversiEngine&) = delete;

    // Settings of the next request; refills the noise tables.
    void Configure(int bookIndex, int profileIndex, const EngineSettings& settings);
    // The engine's 15-bit generator (noise tables); seed it for reproducible tests.
    void SeedRandom(uint32_t seed) { random_.Seed(seed); }

    // ---- Game and history (none of these searches) ----
    void SetStartPosition();
    void SetPosition(const BoardCells& cells, int side);
    // The side to move after the record's moves, or -1 when the record has no end.
    int SetGameRecord(const GameRecord& record);
    int PlayMove(int square, int colour);
    int GoToMove(int n);
    int GetGameState(BoardCells* cellsOut, int* sideOut, MoveList* movesOut, int* blackOut, int* whiteOut,
                     int* countOut);
    bool GetFinalResult(int* diffOut, int* blackOut, int* whiteOut);
    void GetCells(BoardCells& out) const { board.GetCells(out); }
    int GetCell(int square) const;
    int GetInitialPosition(BoardCells* cellsOut, uint8_t* sideOut) const;
    int GetSideToMove() const { return board.GetSideToMove(); }
    int GetCurrentMoveCount() const { return currentMoveCount_; }
    int GetRecordedMoveCount() const { return recordedMoveCount_; }
    const MoveList& GetHistory() const { return history_; }

    // Record symmetries: the initial position and every history move, in place. The
    // board is not touched; replay with GoToMove.
    void RotateRecordRight();
    void MirrorRecordLeftRight();
    void FlipRecordUpDown();

    // ---- Search ----
    // Sets the board to the root and links its empty squares in the static move order.
    int BuildEmptyList(SearchSide own, SearchSide other);
    int MidgameSearch(int depth, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves);
    int ProbeSearch(int moveNumber, int depth, const uint64_t* moves, uint64_t own, uint64_t other, int alpha,
                    int beta);
    // Orders the legal moves (out->square) and returns how many to search; builds the
    // children when depth > 4.
    int OrderMovesByProbe(SearchSide own, SearchSide other, int depth, uint64_t moves, EndgameMoveOrder* out);

    int EndgameSearch(int empties, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves);
    int SolveSeven(uint64_t own, uint64_t other, uint64_t window, const uint64_t* moves);
    int SolveSix(uint64_t own, uint64_t other, uint64_t window, const uint64_t* moves);
    int SolveFive(uint64_t own, uint64_t other, int alpha, int beta);
    int SolveFour(uint64_t own, uint64_t other, int alpha, int beta);
    int SolveThree(uint64_t own, uint64_t other, uint64_t window, uint32_t squares);
    int SolveTwo(uint64_t own, uint64_t other, uint64_t window, uint32_t squares);
    int SolveLastEmpties(int empties, SearchSide own, SearchSide other, int alpha, int beta);

    void OrderEndgameMoves(uint64_t own, uint64_t other, int empties, uint64_t moves, EndgameMoveOrder* out) {
        orderEndgameKernel_(*this, own, other, empties, moves, out);
    }
    void OrderFastestFirst(uint64_t own, uint64_t other, uint64_t moves, EndgameMoveOrder* out) {
        orderFastestKernel_(*this, own, other, moves, out);
    }
    int BestEvalReply(int moveNumber, uint64_t own, uint64_t other, uint64_t moves);
    // Chooses the kernel family of this engine (tests and benchmarks compare them).
    void BindKernels(bool avx2);

    static int32_t RoundScoreToDiscs(int32_t v);
    static int32_t RoundScoreOutside(int32_t previous, int32_t alpha, int32_t beta, int32_t v);

    // The exact result of a finished position from own's side.
    static int32_t FinalScore(uint64_t own, uint64_t other);

    // ---- State read and written by the search drivers and workers ----
    int32_t cacheOwnerId = 0;
    int32_t cacheOwnerKey = 0;
    CReversiBoard board;
    CEvaluator evaluator;

    std::atomic<int32_t>* stopFlag;
    std::atomic<int32_t>* listStopFlag;
    std::atomic<int32_t>* colourUpper; // [colour], 1 and 2
    std::atomic<int32_t>* colourLower;

    int32_t rootDepth = 0;
    int32_t rootMoves = 0;
    int32_t profileIndex = 0;
    int32_t bookIndex = 0;
    int32_t hashGeneration = 0;
    int32_t hashCountPlies = 12;
    int32_t hashCountMinDepth = 13;
    int32_t exactMode = 0;
    int32_t endHashCountPlies = 12;
    int32_t useExactHits = 1;
    int32_t fullNearRoot = 0;
    int32_t goodMoveMode = 0;
    double nodeCount = 0;
    // Parts of nodeCount that other engines leave out of their counts: the final
    // move into a full board, and the children a move ordering builds to score them.
    // Kept for comparisons only; nodeCount itself keeps both.
    double finalMoveNodes = 0;
    double orderChildNodes = 0;
    void ResetNodeCounts() { nodeCount = finalMoveNodes = orderChildNodes = 0; }
    double ComparableNodeCount() const { return nodeCount - finalMoveNodes - orderChildNodes; }
    double lastPassNodes = -1;
    int32_t discNodes = 0;      // node counter of the last six empties
    int32_t discFinalNodes = 0; // of those, final moves
    int32_t discPassMarker = -1;
    uint8_t pvLine[64];
    int32_t replyCount = 0;
    int32_t replyList[60];
    int32_t replyListReady = 0;
    SearchCounters counters;
    EngineSettings settings;

    int32_t noiseA[256];
    int32_t noiseB[256];
    uint8_t noiseCursor = 0;
    int32_t NextNoiseA() { return noiseA[noiseCursor++]; }
    int32_t NextNoiseB() { return noiseB[noiseCursor++]; }

    CReversiHash* hash = &g_ReversiHash;

    // ---- Requests, results and the search drivers ----
    using ResultCallback = int (*)(void* user, const SearchResult* result);
    using ProgressLinesCallback = void (*)(void* user, const ProgressLine* lines, int count);

    // Runs one request on the calling thread (kinds 1-5 and 7; others leave the
    // result as it was apart from the node count).
    SearchResult* Search(int kind, int tag, const CandidateSet* candidates, int ownerId, int ownerKey);
    // Asks the search master. wait != 0: blocks until the answer and returns the
    // engine's result (kind -2 when no master is running); wait = 0: returns null.
    SearchResult* RequestSearch(int kind, int tag, const CandidateSet* candidates, int timeLimitMs, int wait,
                                int progressMode, int splitFlag = 1);
    // Pushes SMREQ_SEARCH with a request built from this engine's settings and game;
    // false when no master is bound or memory ran out.
    bool PostSearchRequest(int kind, int tag, const CandidateSet* candidates, int timeLimitMs, int splitFlag,
                           int progressMode, CQue* replyQueue);
    // The game up to the current move as a GameRecord; returns the side to move.
    int GetMoveHistory(GameRecord& out) const;
    void SetProgressCallback(void* user, ResultCallback fn);
    void SetPartialResultCallback(void* user, ResultCallback fn);
    void SetProgressLinesCallback(void* user, ProgressLinesCallback fn);
    void ClearProgressLinesCallback();
    // Whether the current position is an evaluated book position (1) or not (0).
    int GetBookMoveFlag();

    void SearchBestMove();
    void SearchMoveValues();
    void SearchBookValues();
    void SearchPositionValue(int report);
    void OrderRootMoves(SearchSide own, SearchSide other, int depth, CandidateList& list);
    void SetResult(const CandidateList& list, int resultKind, int code, int depthDone);
    void BestMoveMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list);
    void MoveValuesMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list);
    void MoveValueMidgame(int depth, SearchSide own, SearchSide other, CandidateList& list, int32_t estimate);
    void BestMoveWld(SearchSide own, SearchSide other, CandidateList& list);
    void BestMoveExact(SearchSide own, SearchSide other, CandidateList& list);
    void MoveValuesWld(SearchSide own, SearchSide other, CandidateList& list);
    void MoveValuesExact(SearchSide own, SearchSide other, CandidateList& list);
    void MoveValueWld(SearchSide own, SearchSide other, CandidateList& list, int32_t estimate);
    void MoveValueExact(SearchSide own, SearchSide other, CandidateList& list, int32_t estimate);
    // Writes logLine to the console and the log file when the log is on.
    void PrintSearchLine();
    // The engine's 15-bit generator (first-move rule, opening choice).
    int NextRandom() { return random_.Next(); }

    SearchResult result{};
    ValueResult valueResult{};
    int32_t splitDone = 0;
    int32_t requestKind = 0; // 0 while idle
    int32_t requestTag = 0;
    CandidateSet candidates{};
    int32_t valueReportMode = 0;
    int32_t selectiveIteration = 0;
    // Search log: all off after construction.
    int32_t logOn = 0;
    int32_t logConsole = 0;
    std::FILE* logFile = nullptr;
    std::u16string logLine;
    uint32_t logStartTick = 0;
    // Callbacks run on the searching thread; their records are valid during the call.
    void* progressUser = nullptr;
    ResultCallback progressCallback = nullptr;
    void* partialUser = nullptr;
    ResultCallback partialCallback = nullptr;
    void* linesUser = nullptr;
    ProgressLinesCallback linesCallback = nullptr;

private:
    int EndgameNode(int e, SearchSide own, SearchSide other, int alpha, int beta, const uint64_t* moves);
    // The first of the ordered moves whose child the table or the stable-disc bound
    // already shows to fail low against -beta (the move makes a cut-off): its index,
    // with the value into *value, or -1.
    int ChildCutOff(int e, SearchSide own, SearchSide other, int beta, const EndgameMoveOrder& order, int n,
                    int* value);
    int MidgameLeafScore(uint64_t own, uint64_t other) const;
    void ReplayTo(int n);
    void TransformRecord(int (*map)(int));

    EndgameOrderKernel orderEndgameKernel_;
    FastestFirstKernel orderFastestKernel_;
    StableCounterFunction stableCounter_;
    LegalMovesFunction legalMoves_;
    bool avx2Kernels_ = false;

    std::atomic<int32_t> ownStop_{0};
    std::atomic<int32_t> ownListStop_{0};
    std::atomic<int32_t> ownUpper_[3];
    std::atomic<int32_t> ownLower_[3];

    platform::Random15 random_;

    int32_t initialSide_ = 0;
    BoardCells initialCells_{};
    int32_t currentMoveCount_ = 0;
    int32_t recordedMoveCount_ = 0;
    MoveList history_{};
};

// Process-wide engine state. profilePaths: up to three profile files, ended by a
// null entry (null itself means none). Returns the slots (bit j for slot j) whose
// file was named but could not be read; those start with the default profile.
int EngineStartup(const char16_t* const* profilePaths, const char16_t* moduleFolder, ISearchMasterLink* searchMaster);
void EngineShutdown();
// 1 when the table now has the size (recorded as the current size), 0 when the
// allocation failed. Waits for every running search to end first.
int ResizeSearchHash(int megabytes);
int CurrentSearchHashMegabytes();
ISearchMasterLink* EngineSearchMaster();
// The file a profile slot was loaded from at start-up ("" when none).
const char16_t* EngineProfileFilePath(int slot);
HybridSettings& EngineHybridSettings();

// Square maps of the board symmetries: 1 anti-diagonal, 2 transpose, 3 rotate 180.
constexpr int SYMMAP_ANTIDIAGONAL = 1;
constexpr int SYMMAP_TRANSPOSE = 2;
constexpr int SYMMAP_ROTATE180 = 3;
extern int32_t SymmetryMap[4][64];            // [type][square]; row 0 unused
extern uint64_t RowTransformTable[4][8][256]; // [type][row][byte]; type 0 unused
// Builds both tables (start-up; idempotent).
void BuildSymmetryTables();
void ApplySquareMap(const int32_t* map, uint64_t a, uint64_t b, uint64_t* outA, uint64_t* outB);
void RowsToBitboards(int type, const uint8_t rowsA[8], const uint8_t rowsB[8], uint64_t* outA, uint64_t* outB);
