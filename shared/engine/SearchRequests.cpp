// CReversiEngine::Search (one request on the calling thread), the requests to the
// search master, the game record of a request, the callbacks and the search log.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/Path.h"
#include "platform/base/Tick.h"
#include "shared/datafile/TextConvert.h"
#include "shared/engine/ComparableNodes.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchLog.h"
#include "shared/msgqueue/Que.h"

// Sets up the profile, evaluator and per-search fields, lets the driver for the kind fill the
// result, then ends and releases what it began. The returned pointer is to the engine's own result
// member: the next search overwrites it, and the caller must not free it.
SearchResult* CReversiEngine::Search(int kind, int tag, const CandidateSet* requestCandidates, int ownerId,
                                     int ownerKey) {
    // Held for the whole run: a table resize waits for it, and it waits for a resize.
    CReversiHash::SearchUse tableUse(*hash);
    BeginProfileSearch(profileIndex);
    evaluator.AttachEvalFunctions();

    requestKind = kind;
    requestTag = tag;
    cacheOwnerId = ownerId;
    cacheOwnerKey = ownerKey;
    valueResult.taskId = tag;
    hashGeneration = hash->NewGeneration(static_cast<uint8_t>(ownerId), ownerKey);
    // A zeroed set has count 0, which means all legal moves. Without the clearing, the candidates
    // of an earlier request would restrict this one.
    if (requestCandidates)
        candidates = *requestCandidates;
    else
        std::memset(&candidates, 0, sizeof(candidates));

    ResetNodeCounts();
    counters.Reset();
    const uint64_t tableBytes = hash->GetSizeBytes();
    // A larger table allows a larger ply limit: below 256 MiB it is 10, below 1 GiB 12, otherwise
    // 14. A table of 512 MiB gets 12, one of exactly 1 GiB gets 14.
    endHashCountPlies = tableBytes < (uint64_t{256} << 20) ? 10 : tableBytes < (uint64_t{1} << 30) ? 12 : 14;
    // These members keep their values between calls, so a mode left over from an earlier search
    // would carry into this one without the resets.
    useExactHits = 1;
    fullNearRoot = 0;
    exactMode = 0;
    goodMoveMode = 0;
    hashCountPlies = 0;
    hashCountMinDepth = 0;
    selectiveIteration = 0;
    splitDone = 0;
    evaluator.ResetCache();

    switch (kind) {
    case SEARCH_BEST_MOVE: SearchBestMove(); break;
    case SEARCH_MOVE_VALUES: SearchMoveValues(); break;
    case SEARCH_BOOK_VALUES: SearchBookValues(); break;
    case SEARCH_POSITION_VALUE: SearchPositionValue(1); break;
    case SEARCH_POSITION_VALUE_QUIET: SearchPositionValue(0); break;
    // No search runs for this kind. The flag is returned as the code word of a kind 4 result, not
    // under the request's own number.
    case SEARCH_BOOK_MOVE:
        result.kind = 4;
        result.tag = tag;
        result.code = GetBookMoveFlag();
        break;
    default: break;
    }
    // Book values use the other layout, where squares start at offset 12. The node halves at
    // offsets 16 to 23 would overwrite the squares of entries 4 to 11.
    if (kind != SEARCH_BOOK_VALUES && kind != SEARCH_BOOK_MOVE) {
        SetResultNodes(result, nodeCount);
        valueResult.nodesHigh = result.nodesHigh;
        valueResult.nodesLow = result.nodesLow;
    }

    if (comparablenodes::Enabled()) comparablenodes::Add(finalMoveNodes, orderChildNodes);
    EndProfileSearch(profileIndex, nodeCount, &counters);
    evaluator.ReleaseEvalFunctions(false);
    requestKind = 0;
    return &result;
}

// Describes the game by square instead of by move: each byte says that the square was never
// played, held an initial disc, or which move filled it. The side that began is carried as a flag
// on the initial discs, while the return value is the side to move now.
int CReversiEngine::GetMoveHistory(GameRecord& out) const {
    std::memset(out.data(), kRecordNeverPlayed, sizeof(out));
    BoardCells cells;
    uint8_t side = 0;
    GetInitialPosition(&cells, &side);
    const uint8_t firstFlag = side == COLOR_WHITE ? kRecordWhiteFirst : 0;
    for (int s = 0; s < 64; ++s) {
        if (cells[s] == COLOR_BLACK)
            out[s] = kRecordInitialBlack | firstFlag;
        else if (cells[s] == COLOR_WHITE)
            out[s] = kRecordInitialWhite | firstFlag;
    }
    const int n = std::clamp(GetCurrentMoveCount(), 0, kMaxMoves);
    const MoveList& moves = GetHistory();
    for (int i = 0; i < n; ++i) {
        const uint8_t m = moves[i];
        // The number is the move's place in the history and bit 7 is copied from the move: the
        // fifth move, on square 19 with bit 7 set, stores 0x85. Entries whose low seven bits are
        // not a square are skipped but still use up their number.
        if ((m & 0x7F) < 64) out[m & 0x7F] = static_cast<uint8_t>((m & 0x80) | (i + 1));
    }
    return board.GetSideToMove();
}

// Packs the engine's current profile, settings and game into one heap request and queues it for
// the search master. Returns false, with nothing queued, if there is no master queue or an
// allocation fails.
bool CReversiEngine::PostSearchRequest(int kind, int tag, const CandidateSet* requestCandidates, int timeLimitMs,
                                       int splitFlag, int progressMode, CQue* replyQueue) {
    logStartTick = platform::GetTickCount32();
    CQue* master = GetSearchMasterQueue();
    if (!master) return false;
    // The zero fill matters: a requester of all zeros means the local program, and a candidate
    // count of 0 means all legal moves.
    auto* request = static_cast<SearchRequest*>(std::calloc(1, sizeof(SearchRequest)));
    if (!request) return false;
    request->progressMode = progressMode;
    request->splitFlag = splitFlag;
    request->priority = -1;
    request->bookIndex = bookIndex;
    request->profileIndex = profileIndex;
    request->settings = settings;
    request->kind = kind;
    request->tag = tag;
    request->timeLimitMs = timeLimitMs;
    request->sideToMove = GetMoveHistory(request->game);
    if (requestCandidates) request->candidates = *requestCandidates;
    request->replyQueue = replyQueue;
    NetEvent* event = MakeQueueMessage(SMREQ_SEARCH, request, static_cast<int32_t>(sizeof(SearchRequest)));
    // Without a message to carry it the request still belongs to this method and has to be freed
    // here. Once pushed, neither may be touched again.
    if (!event) {
        std::free(request);
        return false;
    }
    master->Push(event);
    return true;
}

// With wait set, blocks until the master answers and returns the engine's result member. Without
// it, returns null at once, whether or not the request could be queued, and the null reply queue
// marks the requester as asynchronous.
SearchResult* CReversiEngine::RequestSearch(int kind, int tag, const CandidateSet* requestCandidates, int timeLimitMs,
                                            int wait, int progressMode, int splitFlag) {
    if (!wait) {
        PostSearchRequest(kind, tag, requestCandidates, timeLimitMs, splitFlag, progressMode, nullptr);
        return nullptr;
    }
    CQue reply;
    std::memset(&result, 0, sizeof(result));
    if (!PostSearchRequest(kind, tag, requestCandidates, timeLimitMs, splitFlag, progressMode, &reply)) {
        result.kind = SEARCHRESULT_REFUSED;
        result.tag = tag;
        return &result;
    }
    // The reply queue lives on this stack frame and the master holds its address, so the method
    // must not return before the answer has arrived.
    auto* event = static_cast<NetEvent*>(reply.Pop(CQue::kWaitForever));
    if (event && event->code == SMREQ_SEARCH_REPLY && event->data) {
        const auto* answer = static_cast<const SearchReply*>(event->data);
        // A failed unpack leaves the result as it was, so a refusal is written explicitly with the
        // caller's tag.
        if (UnpackMovesResult(answer->movesResult, sizeof(answer->movesResult), result) < 0) {
            std::memset(&result, 0, sizeof(result));
            result.kind = SEARCHRESULT_REFUSED;
            result.tag = tag;
        }
    }
    FreeQueueMessage(event);
    return &result;
}

void CReversiEngine::SetProgressCallback(void* user, ResultCallback fn) {
    progressUser = user;
    progressCallback = fn;
}

void CReversiEngine::SetPartialResultCallback(void* user, ResultCallback fn) {
    partialUser = user;
    partialCallback = fn;
}

void CReversiEngine::SetProgressLinesCallback(void* user, ProgressLinesCallback fn) {
    linesUser = user;
    linesCallback = fn;
}

void CReversiEngine::ClearProgressLinesCallback() {
    linesUser = nullptr;
    linesCallback = nullptr;
}

void CReversiEngine::PrintSearchLine() {
    if (!logOn) return;
    std::string text = WideToAnsi(logLine.c_str());
    // A line beginning with '-' is printed as it stands; others, even an empty one, get time and
    // node figures added.
    if (logLine.empty() || logLine[0] != u'-') {
        const double seconds = platform::TicksSince(logStartTick, platform::GetTickCount32()) / 1000.0;
        // A duration of zero milliseconds gives rate 0 instead of a division by zero. For example,
        // 3000000 nodes in 2 seconds give 1500000 per second, shown as 1500kn/sec.
        const double rate = seconds > 0 ? nodeCount / seconds : 0;
        char rateText[64], tail[160];
        if (rate >= 1000)
            std::snprintf(rateText, sizeof(rateText), "%.0lfkn/sec", rate / 1000);
        else
            std::snprintf(rateText, sizeof(rateText), "%.0lfn/sec", rate);
        std::snprintf(tail, sizeof(tail), " .. %.1lfsec (%s-%s)", seconds, WideToAnsi(FormatNodeCount(nodeCount)),
                      rateText);
        text += tail;
    }
    text += '\n';
    if (logConsole) std::fputs(text.c_str(), stdout);
    if (logFile) {
        std::fputs(text.c_str(), logFile);
        // Flushing after each line keeps the log readable while the program runs and after it ends
        // abruptly.
        std::fflush(logFile);
    }
}

// Returns 0 with the identifier in *out, or -1 with *out zeroed when the index is not a profile
// slot.
int GetProfileEvalId(int profileIndex, int32_t* out) {
    if (profileIndex < 0 || profileIndex >= kEvalProfileSlots) {
        *out = 0;
        return -1;
    }
    // The header's modification time identifies the data; the magic text is the same
    // for every profile of a version and would make all of them look equal.
    *out = g_EvalProfiles[profileIndex].header.modifiedTime;
    return 0;
}

// On success returns the byte count and hands over a malloc buffer that the caller must free. On
// failure, an empty file included, returns 0 and *out stays null.
int32_t ReadModuleFile(int profileIndex, uint8_t** out) {
    *out = nullptr;
    const char16_t* path = EngineProfileFilePath(profileIndex);
    if (!path || !*path) return 0;
    std::FILE* file = std::fopen(platform::NativePath(path).c_str(), "rb");
    if (!file) return 0;
    // Stays -1 if the seek to the end fails, so the range test below rejects that case too.
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // The file travels in one message whose length is an int32.
    if (size <= 0 || size > INT32_MAX || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    // A short read counts as failure, so a caller never receives a partly filled buffer.
    const bool read = buffer && std::fread(buffer, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
    std::fclose(file);
    if (!read) {
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return static_cast<int32_t>(size);
}
