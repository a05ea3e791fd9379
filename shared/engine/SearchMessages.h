#pragma once
// Message codes and in-process records of the search master's request queue and of
// the worker protocol, shared by the engine's request functions, the search master
// and the workers.
//
// Every message on a queue of the distributed search is a NetEvent block (code, peer,
// value word, data pointer) taken with calloc; its data block is taken with malloc.
// The thread that pops a block owns it and frees both with std::free.
#include <cstddef>
#include <cstdint>

#include "shared/msgqueue/NetEvent.h"

class CQue;

// Requests to the search master (codes of its queue).
enum SearchMasterRequest : int32_t {
    SMREQ_ADD_WORKER = 16,
    SMREQ_REMOVE_WORKER = 17,
    SMREQ_SEARCH = 18,
    SMREQ_SEARCH_REPLY = 19,
    SMREQ_QUIT = 20,
    SMREQ_CANCEL_TASK = 21,
    SMREQ_ADD_CLIENT = 22,
    SMREQ_REMOVE_CLIENT = 23,
    SMREQ_ABORT_SEARCH = 24,
    SMREQ_RESET_STATS = 25,
    SMREQ_GET_STATS = 26,
    SMREQ_GET_TASKS = 27,
    SMREQ_RELEASE_CACHE = 28,
    SMREQ_GET_WORKER_TASKS = 29,
    SMREQ_SET_WORKER_ORDER = 30,
};

// Task traffic between the master and its workers; the same numbers are datagram
// message numbers between processes.
enum WorkerMessage : int32_t {
    WKMSG_TASK = 1027,
    WKMSG_MOVES_RESULT = 1028,
    WKMSG_TASK_STOP = 1029,
    WKMSG_CACHE_CLEAR = 1030,
    WKMSG_TASK_WINDOW = 1031,
    WKMSG_PROGRESS = 1032,
    WKMSG_WORKER_INFO = 1034,
    WKMSG_EVAL_DATA = 1035,
    WKMSG_TASK_SPLIT = 1036,
    WKMSG_VALUE_RESULT = 1037,
    WKMSG_TASK_CANCEL = 1038,
    WKMSG_CACHE_RELEASE = 1039,
    WKMSG_PARTIAL_RESULT = 1040,
    WKMSG_LOCAL_MOVES_RESULT = 1042,
    WKMSG_LOCAL_VALUE_RESULT = 1043,
};

// The block size that carries a MovesResult (the largest one packs to 4448 bytes).
constexpr size_t kMovesResultBlockBytes = 4468;

// Answer of a task that stopped at a split point (wire format, 152 bytes). The engine
// keeps one per request: the tag goes into taskId, the node count into the halves.
struct ValueResult {
    int32_t taskId;
    int32_t value;     // from the point of view of the side to move at the split
    int32_t moveCount; // moves still to search there, at most 32
    int32_t moves[32]; // square in the low byte
    int32_t taskSerial;
    uint32_t nodesHigh;
    uint32_t nodesLow;
};
static_assert(sizeof(ValueResult) == 152);
static_assert(offsetof(ValueResult, moves) == 12);
static_assert(offsetof(ValueResult, taskSerial) == 140);
static_assert(offsetof(ValueResult, nodesHigh) == 144);
static_assert(offsetof(ValueResult, nodesLow) == 148);

// Data of SMREQ_SEARCH_REPLY: the master's final answer to a synchronous requester.
struct SearchReply {
    int32_t replyTag;
    NetPeerInfo requester;
    uint8_t movesResult[kMovesResultBlockBytes];
};
static_assert(sizeof(SearchReply) == 4820);
static_assert(offsetof(SearchReply, requester) == 4);
static_assert(offsetof(SearchReply, movesResult) == 352);

// Data of SMREQ_ABORT_SEARCH: the requester whose unfinished searches end (address,
// port and remote session id; all 0 for the local program) and the queue that gets
// the acknowledgement.
struct AbortSearchRequest {
    NetPeerInfo requester;
    CQue* reply;
};

// Data of SMREQ_RELEASE_CACHE: the cache owner whose table entries are dropped.
struct ReleaseCacheRequest {
    uint8_t ownerId;
    CQue* reply;
};

// What the master pushes into the reply queue of an abort or cache-release request
// when it is done: the value 1, not a message block.
inline void* SearchMasterAck() { return reinterpret_cast<void*>(uintptr_t{1}); }

// The search master's request queue, bound by the master when it starts (null while
// there is none). The engine's request functions push onto it.
void SetSearchMasterQueue(CQue* queue);
CQue* GetSearchMasterQueue();

// A zeroed event block with the code and data; null when memory is exhausted.
NetEvent* MakeQueueMessage(int32_t code, void* data, int32_t value);
// Frees an event block and its data block.
void FreeQueueMessage(NetEvent* event);

// Ends every unfinished search of the local program and returns when the master has
// acknowledged it; at once when no master is bound.
void AbortLocalSearches();
// Drops the transposition entries of cache owner 0 (the local program) everywhere and
// returns when acknowledged; at once when no master is bound.
void ReleaseLocalCache();
