#pragma once
// The search master's record of one search: a root request or a sub-search one ply
// deeper. Private to the master's sources.
#include "shared/distsearch/SearchMaster.h"

// The selectivity a search with precision -1 takes: the evaluation profile's table
// value for the move of the position (60 - empties), 100 when that is negative.
int ProfilePrecision(int profile, int empties);

struct CSearchMaster::SearchNode {
    WorkerTask head{};       // request head: settings, kind, position, candidates, window
    NetPeerInfo requester{}; // all 0: this program
    int32_t replyTag = 0;
    CQue* replyQueue = nullptr; // null: answer through the result callback
    int32_t slot = -1;
    bool tasksReleased = false;
    int32_t bookCount = 0;
    uint8_t bookMoves[32] = {};
    int16_t bookValues[32] = {};
    int32_t bestBookValue = kNoMoveValue;
    int32_t bestBookMove = -1;
    uint32_t startTick = 0;
    int32_t serial = 0;
    int32_t requesterSlot = -1;
    int32_t target = 0; // SEARCHKIND_EXACT, SEARCHKIND_WLD or the midgame depth
    int32_t empties = 0;
    int32_t side = COLOR_BLACK;
    int32_t kind = SEARCH_BEST_MOVE;
    int32_t moveCount = 0;
    MoveEntry moves[kMaxMoves];
    int32_t finished = 0;
    int32_t alpha = kNoMoveValue;
    int32_t beta = kInRunning;
    int32_t research = 0; // 0 none, 1 after a fail high, 2 after both, -1 after a fail low
    double nodes = 0;
    int32_t passMode = 0; // 0 not started, 1 pre-check, 2 final
    int32_t stage = 0;
    SearchResult best{};
    bool hasBest = false;
    SearchResult precheckBest{};
    bool hasPrecheckBest = false;
    int32_t depth = 0; // 0: root
    int32_t parent = -1;
    int32_t parentMove = -1;
    bool splitPending = false;
    bool targetMode = false;
    int32_t targetScore = 0;
    bool cancelled = false;
    bool whole = false; // sent as one task
    bool randomOpening = false;
    int32_t savedCount = 0;
    uint8_t savedSquares[kMaxMoves] = {};
    int32_t savedValues[kMaxMoves] = {};

    bool IsBestMove() const { return kind == SEARCH_BEST_MOVE; }
    bool EndgameTarget() const { return target == SEARCHKIND_EXACT || target == SEARCHKIND_WLD; }
    EngineSettings Settings() const { return TaskSettings(head); }
    bool Reports() const { return head.progressMode == 1; }
};

// Event sessionIndex of results the master posts to itself for a sub-search.
constexpr int32_t kSelfPostSession = -0x5350;
