/*
 * Builds, reads and checks the records that carry search tasks between a master and its workers.
 * The accessors pack a move, its estimate, the settings and the position into the fixed byte
 * layout of WorkerTask and take them out again. Received tasks are brought into range in place,
 * and the copies and events used inside the process live in message pool blocks, each freed with
 * the size it was allocated with.
 */
#include "shared/distsearch/WorkerProtocol.h"

#include "shared/distsearch/NetEventBlock.h"
#include "shared/msgqueue/MsgBlockPool.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

// Joined byte by byte, so neither alignment nor the machine's byte order matters: 9C FF FF FF
// gives -100.
int32_t TaskEstimate(const WorkerTask& task) {
    const uint8_t* p = task.candidates + 1;
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// The count of 5 is one byte for the move and four for the estimate, lowest first: square 19 with
// 300 is stored as 19, 44, 1, 0, 0.
void SetTaskMove(WorkerTask& task, int square, int32_t estimate) {
    task.candidateCount = 5;
    std::memset(task.candidates, 0, sizeof task.candidates);
    task.candidates[0] = static_cast<uint8_t>(square);
    const uint32_t u = static_cast<uint32_t>(estimate);
    for (int i = 0; i < 4; ++i) task.candidates[1 + i] = static_cast<uint8_t>(u >> (8 * i));
}

EngineSettings TaskSettings(const WorkerTask& task) {
    EngineSettings s;
    // The size is that of EngineSettings, so its array must not outgrow the record's 12 integers,
    // or the copy would run on into kind.
    std::memcpy(s.value, task.settings, sizeof s.value);
    return s;
}

void SetTaskSettings(WorkerTask& task, const EngineSettings& settings) {
    std::memcpy(task.settings, settings.value, sizeof task.settings);
}

GameRecord TaskPosition(const WorkerTask& task) {
    GameRecord r;
    std::memcpy(r.square, task.position, sizeof r.square);
    return r;
}

int32_t ClampRemoteWindow(int32_t value) { return std::clamp(value, kNoMoveValue, -kNoMoveValue); }

// The kind is tested first, so a refused task stays unchanged. Bad values do not refuse a task: a
// midgame depth of 200 becomes 60.
bool CheckRemoteTask(WorkerTask& task) {
    switch (task.kind) {
    case SEARCH_BEST_MOVE:
    case SEARCH_MOVE_VALUES:
    case SEARCH_BOOK_VALUES:
    case SEARCH_POSITION_VALUE:
    case SEARCH_POSITION_VALUE_QUIET:
    case SEARCH_BOOK_MOVE: break;
    default: return false; // the master's own requests, or none at all
    }
    struct Range {
        int index, low, high;
    };
    // The noise percentages scale a table of +-5000 and the precision drives the
    // pass ramp: beyond these ranges they overflow or never end.
    static constexpr Range kSettingRanges[] = {
        {ES_MIDGAME_DEPTH, 0, 60},    {ES_WLD_EMPTIES, 0, 60},    {ES_EXACT_EMPTIES, 0, 60},
        {ES_SELECTIVITY, -1, 100},    {ES_USE_OPENINGS, 0, 1},    {ES_USE_BOOK, 0, 1},
        {ES_RANDOM_PERCENT, 0, 100},  {ES_NOISE_B, 0, 100},       {ES_NOISE_A, 0, 100},
        {ES_MARGIN_FROM_MOVE, 0, 60}, {ES_MARGIN_OPENING, 0, 64}, {ES_MARGIN_ENDGAME, 0, 64},
    };
    // A setting added without a range stops the build here.
    static_assert(std::size(kSettingRanges) == ES_COUNT);
    for (const Range& r : kSettingRanges) task.settings[r.index] = std::clamp(task.settings[r.index], r.low, r.high);
    // Workers compare both flags with exactly 1, so another nonzero value such as 7 has to become
    // 1 to count as set.
    task.progressMode = task.progressMode != 0 ? 1 : 0;
    task.splitFlag = task.splitFlag != 0 ? 1 : 0;
    task.candidateCount = std::clamp(task.candidateCount, 0, 64);
    task.alpha = ClampRemoteWindow(task.alpha);
    task.beta = ClampRemoteWindow(task.beta);
    return true;
}

uint8_t RemoteCacheOwnerId(uint8_t ownerId, uint32_t requesterAddress) {
    if (ownerId != 0) return ownerId;
    // The address is kept in network order: its first byte in memory is the first octet.
    uint8_t bytes[4];
    std::memcpy(bytes, &requesterAddress, 4);
    return bytes[0];
}

// The window words start fully open; the task's own alpha and beta are not carried into them.
// Relaxed stores suffice, as no other thread has the copy yet.
LocalTask* NewLocalTask(const WorkerTask& task) {
    auto* t = new (AllocMsgBlock(sizeof(LocalTask))) LocalTask;
    t->task = task;
    for (int c = 0; c < 3; ++c) {
        t->alpha[c].store(-1000000, std::memory_order_relaxed);
        t->beta[c].store(1000000, std::memory_order_relaxed);
    }
    return t;
}

void DeleteLocalTask(LocalTask* task) {
    if (!task) return;
    // No destructor is run before the block goes back, which is right only while the record needs
    // none.
    static_assert(std::is_trivially_destructible_v<LocalTask>);
    FreeMsgBlock(task, sizeof(LocalTask));
}

NetEvent* NewMsgEvent(int32_t code, int32_t value, void* data) {
    auto* e = static_cast<NetEvent*>(AllocMsgBlock(sizeof(NetEvent)));
    std::memset(e, 0, sizeof *e);
    e->code = code;
    e->value = value;
    e->data = data;
    return e;
}

// The data pointer is lost with the block, so the data must be freed or taken over first.
void DeleteMsgEvent(NetEvent* event) { FreeMsgBlock(event, sizeof(NetEvent)); }
