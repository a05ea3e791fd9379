#pragma once
// The opening book: two process-wide books (0 basic, 1 extended), each a tree of
// positions from the standard start with a position index that finds a position
// whatever the path or the start-preserving symmetry under which it is stored.
// Every line of a book begins with F5 (square 37).
//
// Locking: each book has a reader-writer lock (BookLock). The engine's service takes
// it shared once per request; the editing operations below that change a book take
// it exclusively themselves (a thread that already holds it may call them again).
// The lookups (LookupBookPosition, GetBookMoves, ...) take no lock: a caller outside
// the book's own operations holds BookLock(n) shared while it uses them.
#include <cstddef>
#include <cstdint>
#include <shared_mutex>

#include "shared/engine/BoardTypes.h"

#pragma pack(push, 1)
struct BookNode {
    uint8_t check;   // byte sum of the black bitboard of the position
    uint8_t move;    // bits 0-5 square, bit 6 evaluated mark, bit 7 black made the move
    uint8_t flags;   // bits 0-5 child count, bit 6 visit mark, bit 7 transposition-check mark
    int16_t value;   // 500 per disc, black's point of view
    uint32_t child;  // one child: its id; two or more: child-list handle; 0: none
    uint32_t parent; // 0 at the root
    int32_t next;    // next id of the bucket chain, or the chain's end marker
};
#pragma pack(pop)
static_assert(sizeof(BookNode) == 17);
static_assert(offsetof(BookNode, value) == 3 && offsetof(BookNode, child) == 5);
static_assert(offsetof(BookNode, parent) == 9 && offsetof(BookNode, next) == 13);

constexpr uint8_t kBookMoveSquare = 0x3F;
constexpr uint8_t kBookMoveEvaluated = 0x40;
constexpr uint8_t kBookMoveBlack = 0x80;
constexpr uint8_t kBookChildCount = 0x3F;
constexpr uint8_t kBookVisitMark = 0x40;
constexpr uint8_t kBookTranspositionMark = 0x80;

constexpr int kBookNoNodeValue = -1000000; // GetBookValue: the position is not held
constexpr int16_t kBookNoCandidateValue = -32500;

constexpr uint32_t kBucketsSmall = 428839;
constexpr uint32_t kBucketsMedium = 2303763;
constexpr uint32_t kBucketsLarge = 13094549;
constexpr int32_t kMediumIndexNodes = 10000000;
constexpr int32_t kLargeIndexNodes = 25000000;
// Bucket count for a book of that many nodes (internal nodes + leaves).
uint32_t BucketCountForNodes(int64_t nodes);

struct BookInfo {
    char16_t format[16];
    char16_t name[64];
    char16_t comment[64];
    int32_t editAllowed;
    int32_t internalCount; // as read from the file header (informational)
    int32_t leafCount;
    int32_t createdTime; // seconds since 1970, -1 after 2038
};
static_assert(sizeof(BookInfo) == 304);

struct BookOptions {
    int indexOn = 1; // 0: memory-saving mode (no position index)
    int survey = 1;  // structure survey of new and all nodes
    int autoEvaluatedMark = 0;
    int evaluatedLeafCut = 0;
    int workerCount = 1;    // book worker threads (0: everything on the caller)
    int workerPriority = 3; // 0 idle .. 6 time-critical
    int compression = 2;    // saving the default basic book: 0 plain, 1 compressed, 2 as set
    char16_t defaultBookPath[512] = {};
};

struct BookProgress {
    int32_t phase = -1; // 0 adding lines, 2 structure survey, 3 value propagation, -1 idle
    int32_t total = 0;
    int32_t done = 0;
};

extern BookOptions g_BookOptions;
extern int g_BookLineLimit; // moves AddBookLine follows from one line (64)
extern int g_BookFullError; // 0, or -1 after AddBookLine ran out of storage

// The progress of the long jobs, read by displays on other threads.
BookProgress GetBookProgress();
// Back to idle (phase -1, no counts), before a job that reports its own.
void ResetBookProgress();

// The book's reader-writer lock.
std::shared_mutex& BookLock(int n);

class CReversiBook {
public:
    virtual ~CReversiBook() = default;
    // The book values of candidate moves (the engine's free GetBookMoves dispatches to
    // the installed service, which answers with this).
    static void GetBookMoves(int n, const BoardCells* start, const uint8_t* moves, const uint8_t* candidates, int count,
                             int sideToMove, int16_t* outValues, uint8_t* outMarks);
};

// ---- Store ----
// paths: up to two file paths (basic first) ended by an empty entry or null.
// Returns the books (bit n for book n) whose file was named but could not be
// read; those start empty.
int InitBooks(const char16_t* const* paths);
void FreeBooks();
void ClearBook(int n);
void ResetBookTree(int n);
void FreeBookNodes();
void BuildPositionIndex(int n, uint32_t bucketCount);
uint32_t UnlinkFromPositionIndex(uint32_t node);
uint32_t FindPositionExact(int n, uint64_t black, uint64_t white, int lastMover);
uint32_t FindPositionQuick(int n, uint64_t black, uint64_t white, int lastMover);
uint32_t AddBookChild(uint32_t parent);
uint32_t GetBookChild(int n, uint32_t node, int i);
int SetBookChild(uint32_t node, int i, uint32_t child);
void DeleteBookSubtree(uint32_t node);
int GetBookNodeLine(int n, uint32_t node, uint8_t* out);
uint32_t GetBookNodeOccupancy(int n, uint32_t node, uint8_t out[8]);
void MarkBookPathSquares(uint32_t node, uint8_t out[64]);
void MarkBookEmptySquares(int n, uint32_t node, uint8_t out[64]);
void CountBookNodes(int n, int32_t* internal, int32_t* leaves);
void CountBookSubtree(int n, uint32_t node, int32_t* internal, int32_t* leaves);
void ClearBookVisitMarks(int n, uint32_t node);
void ClearVisitMarksCounted();
int NormalizeOpeningMoves(const uint8_t* src, uint8_t* dst);
uint8_t MapSquareByFirstMove(int firstSquare, uint8_t moveByte);

// Book state for the callers that show it.
uint32_t GetBookRoot(int n);
BookInfo& GetBookInfo(int n);
void GetBookCounts(int n, int32_t* internal, int32_t* leaves);
uint32_t GetBucketCount(int n);
int32_t GetBucketHead(int n, uint32_t bucket);
// A copy of a node (zeroed for id 0); reads marks and values atomically.
BookNode ReadBookNode(int n, uint32_t node);
// Child ids in stored order into out (64 entries); returns their count.
int GetBookChildren(int n, uint32_t node, uint32_t* out);
// The edit-only setters of a node of book 0 (the book editor's marks and values).
void SetBookNodeValue(uint32_t node, int16_t value);
void SetBookNodeMove(uint32_t node, uint8_t move);
void SetBookNodeFlags(uint32_t node, uint8_t flags);

// ---- Symmetries of the start position: 0 identity, 1 half turn, 2 A1-H8 reflection,
// 3 H1-A8 reflection; each its own inverse. ----
int MapSquare(int symmetry, int square);
uint64_t MapBitboard(int symmetry, uint64_t b);

// ---- Lookups ----
// copy, when given, is a 32-byte buffer that takes the two disc sets as given, each
// with its colour word (black, 1, white, 2: a BoardPlanes block, little-endian), when a
// node is found.
uint32_t LookupBookPosition(int n, uint64_t black, uint64_t white, int lastMover, uint8_t* symmetry,
                            uint8_t* copy = nullptr);
uint32_t BookPositionExists(int n, uint64_t black, uint64_t white, int lastMover);
uint32_t FindBookNode(int n, const BoardCells* start, const uint8_t* moves);
// Disc sets in either order, each with its colour word (1 black, 2 white).
int GetBookValue(int n, uint64_t discsA, int colourA, uint64_t discsB, int colourB);
int IsEvaluatedBookPosition(int n, const BoardCells* start, const uint8_t* moves);
uint32_t FindBookPositionPath(uint32_t startNode, const BoardCells& cells, int sideToMove, int discCount,
                              int startDepth, uint8_t line[64]);

// ---- Adding lines ----
int AddBookLine(int book, int value, const uint8_t* moves, int evaluate);
bool ReplayAndColourMoves(const uint8_t* src, uint8_t* dst);

// ---- Values ----
void UpdateBookValues(int survey, int* stop);

// ---- Files ----
int SaveBook(int n, const char16_t* path, const char16_t* password, int editAllowed, int* cancel);
int LoadBook(int n, const char16_t* path, const char16_t* password);
int LoadOrMergeBook(int book, const char16_t* path, const char16_t* password, int* cancel);

// ---- Tree operations ----
int CountEvaluatedMarks(uint32_t node, int depth);
void ClearEvaluatedMarks(uint32_t node, int depth);
void SetEvaluatedMarks(uint32_t node, int depth);
void DeleteEvaluatedLeaves(uint32_t node, int fromDepth, int toDepth, int low, int high);
int ExtendLineByBook(int book, const uint8_t* line, uint8_t* out);
int ListBestLines(int book, const uint8_t* line, int extraDepth, int withText, char16_t** text);

// ---- Pruning and counts ----
int PruneBookAtDepth(uint32_t node, int depth, int* stop);
int PruneBookByValue(uint32_t node, double threshold, int* stop);
void CollectBookLeaves(int n, uint32_t node, int depth, int32_t* internal, int32_t* leaves, int32_t limit);
