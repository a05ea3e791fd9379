#pragma once
// The records of a search: request kinds and result codes, the candidate argument,
// the request that travels to the search master, the result an engine fills, the
// progress line, and the two compact forms (MovesResult, packed progress lines) in
// which results and lines cross threads and processes.
//
// Every record here is laid out byte for byte as the peers expect it (little-endian,
// sizes and offsets checked below). Anything unpacked from a message is checked
// against the bytes actually received before it is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/engine/BoardTypes.h"
#include "shared/engine/EngineSettings.h"
#include "shared/msgqueue/NetPeerInfo.h"

class CQue;

enum SearchRequestKind : int32_t {
    SEARCH_BEST_MOVE = 1,
    SEARCH_MOVE_VALUES = 2,
    SEARCH_BOOK_VALUES = 3,
    SEARCH_POSITION_VALUE = 4,
    SEARCH_POSITION_VALUE_QUIET = 5,
    SEARCH_ABORT = 6, // search master only
    SEARCH_BOOK_MOVE = 7,
    SEARCH_PLAY_MOVE = 8, // search master only
};

// Code word of a result of kind 1 or 2; below 100 it is a depth in moves.
enum SearchResultCode : int32_t {
    SEARCHKIND_FIRST_MOVE = 100,
    SEARCHKIND_OPENING = 101,
    SEARCHKIND_BOOK = 102,
    SEARCHKIND_WLD = 103,
    SEARCHKIND_EXACT = 104,
    SEARCHKIND_NONE = 106,
};

// Result kinds beyond the answers 1 to 4.
constexpr int32_t SEARCHRESULT_PROGRESS = 100;
constexpr int32_t SEARCHRESULT_CANCELLED = -1;
constexpr int32_t SEARCHRESULT_REFUSED = -2;

enum ProgressKind : uint8_t {
    PROGRESS_NEW_LIST = 0,
    PROGRESS_MOVE_BEGIN = 1,
    PROGRESS_WLD_ESTIMATE = 2,
    PROGRESS_MOVE_VALUE = 3,
    PROGRESS_EXACT_VALUE = 4,
    PROGRESS_BEST_ENDGAME = 5,
    PROGRESS_BEST_MIDGAME = 6,
    PROGRESS_EXACT_MOVE_VALUE = 7,
    PROGRESS_NOT_BETTER_ENDGAME = 8,
    PROGRESS_NOT_BETTER_MIDGAME = 9,
    PROGRESS_PROVED_BOUND = 10,
    PROGRESS_PRINCIPAL_LINE = 18,
};

constexpr int32_t kNoBookValue = -32500;
constexpr int32_t kNoMoveValue = -1000000; // also the open lower window end
constexpr int32_t kInRunning = 1000000;    // also the open upper window end

// The optional candidate argument of a request (76 bytes).
struct CandidateSet {
    int32_t count;       // 0 = all legal moves
    uint8_t squares[64]; // kinds 4 and 5: [0] the move, [1..4] its estimate (int32 LE)
    int32_t alpha;
    int32_t beta;
};
static_assert(sizeof(CandidateSet) == 76);
static_assert(offsetof(CandidateSet, alpha) == 68);
static_assert(offsetof(CandidateSet, beta) == 72);

// The estimate of a one-move request, kept unaligned in the candidate bytes 1 to 4.
int32_t CandidateEstimate(const CandidateSet& set);
void SetCandidateEstimate(CandidateSet& set, int32_t estimate);

// Body of SMREQ_SEARCH (14264 bytes). Its first 233 bytes are the head of a worker
// task; the master may receive it from the network, so the head is a wire format.
struct SearchRequest {
    int32_t progressMode; // 1 = send progress lines
    int32_t splitFlag;    // 1 = the master may spread the root over workers
    int32_t priority;     // -1 = the master's default
    int32_t bookIndex;    // the master adds option bits
    int32_t profileIndex;
    EngineSettings settings;
    int32_t kind; // SearchRequestKind
    int32_t tag;
    int32_t timeLimitMs; // 0 = none
    GameRecord game;
    int32_t sideToMove;
    CandidateSet candidates;
    int32_t taskSerial;    // the master's
    int32_t cacheOwnerKey; // the master's
    uint8_t cacheOwnerId;  // the master's
    uint8_t padding0[3];
    NetPeerInfo requester; // all zero = the local program
    int32_t replyTag;
    uint8_t padding1[4];
    CQue* replyQueue; // in-process only; null for an asynchronous requester
    uint8_t masterState[13664];
};
static_assert(sizeof(SearchRequest) == 14264);
static_assert(offsetof(SearchRequest, settings) == 20);
static_assert(offsetof(SearchRequest, kind) == 68);
static_assert(offsetof(SearchRequest, tag) == 72);
static_assert(offsetof(SearchRequest, timeLimitMs) == 76);
static_assert(offsetof(SearchRequest, game) == 80);
static_assert(offsetof(SearchRequest, sideToMove) == 144);
static_assert(offsetof(SearchRequest, candidates) == 148);
static_assert(offsetof(SearchRequest, taskSerial) == 224);
static_assert(offsetof(SearchRequest, cacheOwnerKey) == 228);
static_assert(offsetof(SearchRequest, cacheOwnerId) == 232);
static_assert(offsetof(SearchRequest, requester) == 236);
static_assert(offsetof(SearchRequest, replyTag) == 584);
static_assert(offsetof(SearchRequest, replyQueue) == 592);
static_assert(offsetof(SearchRequest, masterState) == 600);

// The result of a request (4444 bytes), also handed to the result and progress
// callbacks. Result kind 3 (book values) and 100 (progress) use other layouts after
// the code word; read and write those through the helpers below.
struct SearchResult {
    int32_t kind;
    int32_t tag;
    int32_t code;
    int32_t depthDone;
    uint32_t nodesHigh;
    uint32_t nodesLow;
    int32_t count;
    uint8_t squares[64];
    int32_t values[64];
    uint8_t lines[64][64];
};
static_assert(sizeof(SearchResult) == 4444);
static_assert(offsetof(SearchResult, count) == 24);
static_assert(offsetof(SearchResult, squares) == 28);
static_assert(offsetof(SearchResult, values) == 92);
static_assert(offsetof(SearchResult, lines) == 348);

void SetResultNodes(SearchResult& result, double nodes);
double GetResultNodes(const SearchResult& result);

// Result kind 3: the count is the code word; 64 square bytes (bit 6 = evaluated book
// node) at offset 12, then 64 int32 book values at offset 76.
constexpr size_t kBookResultSquares = 12;
constexpr size_t kBookResultValues = 76;
uint8_t GetBookResultSquare(const SearchResult& result, int i);
int32_t GetBookResultValue(const SearchResult& result, int i);
void SetBookResultEntry(SearchResult& result, int i, uint8_t square, int32_t value);

// The unit of progress reports (165 bytes).
#pragma pack(push, 1)
struct ProgressLine {
    int32_t stage;      // 0 candidate list, 1 intermediate, 2 last iteration
    uint8_t kind;       // ProgressKind
    uint8_t moves[64];  // the move concerned, then 255
    uint8_t line[21];   // kind 18: principal line, at most 8 moves, then 255
    uint8_t options[3]; // kind 18: search type, depth, selectivity
    int32_t value;
    char16_t producer[32]; // empty for a local engine
    int32_t producerNumber;
};
#pragma pack(pop)
static_assert(sizeof(ProgressLine) == 165);
static_assert(offsetof(ProgressLine, kind) == 4);
static_assert(offsetof(ProgressLine, moves) == 5);
static_assert(offsetof(ProgressLine, line) == 69);
static_assert(offsetof(ProgressLine, options) == 90);
static_assert(offsetof(ProgressLine, value) == 93);
static_assert(offsetof(ProgressLine, producer) == 97);
static_assert(offsetof(ProgressLine, producerNumber) == 161);

// The producer name of a line. The field is unaligned: read and write it through these
// (never through a char16_t pointer to it).
std::u16string ProgressProducerName(const ProgressLine& line);
void SetProgressProducerName(ProgressLine& line, std::u16string_view name);

// A cleared line: moves and principal line all 255, everything else 0.
ProgressLine MakeProgressLine(int32_t stage, uint8_t kind, int square, int32_t value);

// Result kind 100: one progress line as a result record.
constexpr size_t kProgressRecordStage = 8;
constexpr size_t kProgressRecordKind = 12;
constexpr size_t kProgressRecordMoves = 13;
// Kind 18 only: the principal line and the three option bytes, where the line's
// own fields fall with the line laid from the stage on.
constexpr size_t kProgressRecordLine = 77;
constexpr size_t kProgressRecordOptions = 98;
constexpr size_t kProgressRecordValue = 101;
constexpr size_t kProgressRecordName = 105;
constexpr size_t kProgressRecordNumber = 169;
void FillProgressRecord(SearchResult& record, int32_t tag, const ProgressLine& line, const char16_t* producer,
                        int32_t producerNumber);
// The line of a kind-100 record (moves beyond the 32 carried are 255; the principal
// line and the options of kind 18 only).
ProgressLine ReadProgressRecord(const SearchResult& record);

// MovesResult: 32-byte head (length, kind, tag, packer tag, code, depth done, node
// halves) and a body. Pack writes into a block of kMovesResultBlockBytes and returns
// the length. Unpack returns the candidate count, or -1 (result untouched) when the
// length word disagrees with the bytes available or the block, or a square is not a
// board square.
constexpr size_t kMovesResultHead = 32;
int PackMovesResult(const SearchResult& result, int32_t packerTag, uint8_t* out);
int UnpackMovesResult(const uint8_t* in, size_t available, SearchResult& result);

// Packed progress lines: length, two identifying words, then the lines. The largest
// packed line takes 114 bytes.
constexpr size_t kProgressLinesHead = 12;
constexpr int kMaxProgressLines = 64;
constexpr size_t kMaxPackedProgressBytes = kProgressLinesHead + 114 * kMaxProgressLines;
int PackProgressLines(const ProgressLine* lines, int count, int32_t word1, int32_t word2, uint8_t* out);
// False (count 0) when the record does not fit the bytes available, a line runs past
// the length, or a move or line count is above 32.
bool UnpackProgressLines(const uint8_t* in, size_t available, ProgressLine* lines, int* outCount);

// Little-endian int32 at any address.
int32_t ReadInt32LE(const uint8_t* p);
void WriteInt32LE(uint8_t* p, int32_t v);

// The working list of every search driver.
struct CandidateList {
    int32_t count;
    uint8_t squares[64];
    int32_t values[64];
    uint8_t lines[64][64];
    int32_t alpha;
    int32_t beta;
};

// Orders by value, highest first (equal values keep their order); squares, values and
// lines move together. Then values beyond +-32000 are clamped, except the marks
// -1000000 and 1000000.
void SortCandidatesByValue(CandidateList& list);
