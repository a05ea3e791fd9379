#pragma once
// CReversiBoard: the reversi position of the whole system. Two bitboards in an aligned
// BoardPlanes block, a doubly linked list of the empty squares (the engine's static
// move order: the search walks it from the front and unlinks / relinks squares in
// constant time), the side to move and the standard-start flag.
#include "shared/engine/BoardTypes.h"
#include "shared/engine/FlipKernels.h"
#include "shared/engine/MoveGen.h"

#include <cstdint>

struct EmptyNode {
    EmptyNode* previous;
    EmptyNode* next;
    uint8_t square; // 255 in the head sentinel
    uint8_t column; // 9 in the tail sentinel, which is how list walkers find the end
    uint8_t row;
    uint8_t bit; // 1 << column: tests the square in byte `row` of a bitboard
};

// The tail sentinel: its column is 9 and its next pointer points to itself.
constexpr uint8_t kEmptyListTailColumn = 9;

// Searches take a square out of the empty list while they play it and put it
// back, in the same place, when they take the move back.
inline void UnlinkEmpty(EmptyNode* n) {
    n->previous->next = n->next;
    n->next->previous = n->previous;
}
inline void RelinkEmpty(EmptyNode* n) {
    n->previous->next = n;
    n->next->previous = n;
}

struct BoardUndo {
    uint64_t black;
    uint64_t white;
    EmptyNode* node;
    uint8_t blackCount;
    uint8_t whiteCount;
};

class CReversiBoard {
public:
    CReversiBoard();
    virtual ~CReversiBoard();
    CReversiBoard(const CReversiBoard&) = delete;
    CReversiBoard& operator=(const CReversiBoard&) = delete;

    // Builds the process-wide flip tables and binds the kernel family (see
    // FlipKernels.h). Start-up only.
    static void InitTables();
    // Builds them when nothing has built them yet, and otherwise leaves them
    // alone: for objects made at any time, while searches may be reading them.
    static void EnsureTables();

    // Position setting. The side to move is left alone by all of them.
    void SetStartPosition();
    void SetCells(const BoardCells& cells);
    void SetBitboards(const uint64_t* black, const uint64_t* white);
    void LoadCells(const BoardCells& cells); // bitboards only: list and start flag stale
    void RebuildEmptyList();

    void GetCells(BoardCells& out) const;
    int GetCell(int column, int row) const;        // 0 outside the board
    void SetCell(int column, int row, int colour); // no list update
    int GetDiscCount(int colour) const;            // 0: empties, 1 / 2: discs
    void GetDiscCounts(int* black, int* white) const;
    void GetMobility(int* black, int* white) const;
    int GetMoveListFor(uint8_t* out, int colour) const; // GetMoveList for the colour
    int GetSideToMove() const { return sideToMove_; }
    void SetSideToMove(int colour) { sideToMove_ = colour; }
    int GetStartFlag() const { return startFlag_; }

    // Moves. Squares must be 0..63 (callers validate); an illegal move changes nothing.
    int IsLegalMove(int square, int colour) const;
    int DoMove(int square, int colour);
    int PlayMove(uint8_t square, uint8_t colour); // DoMove, then the pass rule
    int PassTurn();                               // the pass rule without a move
    int PlayMoveUndoable(uint8_t square, int colour, BoardUndo& undo);
    void UndoMove(const BoardUndo& undo); // in the reverse order of playing
    int PreviewMove(int square, int colour, BoardPlanes& out) const;

    // Squares of the stable discs of both colours (display marking) in ascending order
    // into out (64 bytes); returns their count.
    int GetStableDiscs(uint8_t* out) const;

    uint64_t Black() const { return planes->black; }
    uint64_t White() const { return planes->white; }

    // Read directly by the search: the bitboards and the empty list. The list runs from
    // head.next to &tail; after RebuildEmptyList it is in descending square order.
    BoardPlanes* planes;
    EmptyNode head;
    EmptyNode tail;
    EmptyNode nodes[64];

private:
    void ApplyPassRule(int mover);
    void UpdateStartFlag();

    int sideToMove_ = 0;
    int startFlag_ = 0;
};
