/*
 * Keeps a reversi position as two bitboards plus a linked list of the empty squares, and plays,
 * previews and takes back moves on it. LoadCells and SetCell change the bitboards only, so
 * RebuildEmptyList has to follow before moves are played; the other setters do this themselves.
 * Moves go through DoMove, to which PlayMove adds the choice of the next side and PlayMoveUndoable
 * a record for UndoMove. A played square's node keeps its own links, which lets it return to its
 * place in constant time.
 */
#include "shared/engine/ReversiBoard.h"

#include "shared/engine/BitCount.h"

#include <bit>
#include <new>

CReversiBoard::CReversiBoard() {
    // The AVX2 code loads the block as one vector; a cache line of its own keeps the
    // two bitboards together.
    planes = new (::operator new (64, std::align_val_t{64})) BoardPlanes{0, COLOR_BLACK, 0, COLOR_WHITE};
    // The list starts out empty, with the sentinels joined directly. The square nodes have null
    // links until a position is set and the list is rebuilt.
    head = {nullptr, &tail, 255, 0, 0, 0};
    tail = {&head, &tail, 255, kEmptyListTailColumn, 0, 0};
    for (int i = 0; i < 64; ++i)
        nodes[i] = {nullptr,
                    nullptr,
                    static_cast<uint8_t>(i),
                    static_cast<uint8_t>(i % 8),
                    static_cast<uint8_t>(i / 8),
                    static_cast<uint8_t>(1u << (i % 8))};
}

// The storage came from the aligned operator new, so it has to be released with the same
// alignment.
CReversiBoard::~CReversiBoard() { ::operator delete (planes, std::align_val_t{64}); }

void CReversiBoard::InitTables() { InitFlipTables(); }

void CReversiBoard::EnsureTables() { EnsureFlipTables(); }

void CReversiBoard::SetStartPosition() {
    *planes = {kStartBlack, COLOR_BLACK, kStartWhite, COLOR_WHITE};
    RebuildEmptyList();
    startFlag_ = 1;
}

void CReversiBoard::SetCells(const BoardCells& cells) {
    LoadCells(cells);
    RebuildEmptyList();
    UpdateStartFlag();
}

void CReversiBoard::SetBitboards(const uint64_t* black, const uint64_t* white) {
    *planes = {*black, COLOR_BLACK, *white, COLOR_WHITE};
    RebuildEmptyList();
    UpdateStartFlag();
}

void CReversiBoard::LoadCells(const BoardCells& cells) {
    uint64_t black, white;
    CellsToBitboards(cells, black, white);
    *planes = {black, COLOR_BLACK, white, COLOR_WHITE};
}

void CReversiBoard::UpdateStartFlag() {
    startFlag_ = planes->black == kStartBlack && planes->white == kStartWhite ? 1 : 0;
}

// Derives the list from the bitboards alone and discards all earlier links. Nodes of occupied
// squares end up with null links, so undo records made before a rebuild must not be used after it.
void CReversiBoard::RebuildEmptyList() {
    head.square = 255;
    head.previous = nullptr;
    head.next = &tail;
    const uint64_t occupied = planes->black | planes->white;
    for (int i = 0; i < 64; ++i) {
        EmptyNode& n = nodes[i];
        n.square = static_cast<uint8_t>(i);
        n.column = static_cast<uint8_t>(i % 8);
        n.row = static_cast<uint8_t>(i / 8);
        n.bit = static_cast<uint8_t>(1u << (i % 8));
        n.previous = n.next = nullptr;
        if (!(occupied >> i & 1)) {
            // Inserting each empty square at the front leaves the list in descending order.
            n.previous = &head;
            n.next = head.next;
            head.next->previous = &n;
            head.next = &n;
        }
    }
    // The tail points to itself, so a walker that steps once too often stays on the sentinel
    // instead of following a null pointer.
    tail.next = &tail;
    tail.square = 255;
    tail.column = kEmptyListTailColumn;
    tail.row = 0;
    tail.bit = 0;
}

void CReversiBoard::GetCells(BoardCells& out) const { BitboardsToCells(planes->black, planes->white, out); }

int CReversiBoard::GetCell(int column, int row) const {
    if (column < 0 || column > 7 || row < 0 || row > 7) return 0;
    const int s = row * 8 + column;
    return (planes->black >> s & 1) ? COLOR_BLACK : (planes->white >> s & 1) ? COLOR_WHITE : 0;
}

// Clears the square in both bitboards first, so it can never hold two colours; any colour value
// other than black or white leaves it empty. Column 2 on row 3 is bit 26.
void CReversiBoard::SetCell(int column, int row, int colour) {
    if (column < 0 || column > 7 || row < 0 || row > 7) return;
    const uint64_t bit = 1ull << (row * 8 + column);
    planes->black &= ~bit;
    planes->white &= ~bit;
    if (colour == COLOR_BLACK)
        planes->black |= bit;
    else if (colour == COLOR_WHITE)
        planes->white |= bit;
}

int CReversiBoard::GetDiscCount(int colour) const {
    switch (colour) {
    case 0: return 64 - BitCount(planes->black | planes->white);
    case COLOR_BLACK: return BitCount(planes->black);
    case COLOR_WHITE: return BitCount(planes->white);
    default: return 0;
    }
}

void CReversiBoard::GetDiscCounts(int* black, int* white) const {
    *black = BitCount(planes->black);
    *white = BitCount(planes->white);
}

void CReversiBoard::GetMobility(int* black, int* white) const {
    *black = BitCount(LegalMoves(planes->black, planes->white));
    *white = BitCount(LegalMoves(planes->white, planes->black));
}

int CReversiBoard::GetMoveListFor(uint8_t* out, int colour) const {
    if (colour == COLOR_BLACK) return GetMoveList(out, &planes->black, &planes->white);
    if (colour == COLOR_WHITE) return GetMoveList(out, &planes->white, &planes->black);
    return 0;
}

// A move is legal when the square is empty and ComputeFlips returns a non-zero set for it.
int CReversiBoard::IsLegalMove(int square, int colour) const {
    if (square < 0 || square > 63 || (colour != COLOR_BLACK && colour != COLOR_WHITE)) return 0;
    if (((planes->black | planes->white) >> square & 1)) return 0;
    const uint64_t P = colour == COLOR_BLACK ? planes->black : planes->white;
    const uint64_t O = colour == COLOR_BLACK ? planes->white : planes->black;
    return ComputeFlips(static_cast<uint32_t>(square), P, O) != 0 ? 1 : 0;
}

// All checks come before the first write, so a refused move returns 0 with bitboards and list
// unchanged. The side to move is not updated here.
int CReversiBoard::DoMove(int square, int colour) {
    if (square < 0 || square > 63) return 0;
    if (((planes->black | planes->white) >> square & 1)) return 0;
    uint64_t* mover;
    uint64_t* other;
    if (colour == COLOR_BLACK) {
        mover = &planes->black;
        other = &planes->white;
    } else if (colour == COLOR_WHITE) {
        mover = &planes->white;
        other = &planes->black;
    } else {
        return 0;
    }
    const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), *mover, *other);
    // The flip set is also what places the new disc: no other statement sets the played square, so
    // the set has to include it.
    if (!flips) return 0;
    *mover |= flips;
    *other &= ~flips;
    EmptyNode& n = nodes[square];
    // Only the neighbours are changed. The node still remembers them, and UndoMove depends on
    // that.
    n.previous->next = n.next;
    n.next->previous = n.previous;
    return 1;
}

// The opponent moves next if it can; otherwise the turn returns to the mover if it can move, and 0
// means that neither side can. After a black move that leaves white without a reply, black is to
// move again.
void CReversiBoard::ApplyPassRule(int mover) {
    const uint64_t black = planes->black, white = planes->white;
    auto canMove = [&](int colour) {
        if (colour == COLOR_BLACK) return LegalMoves(black, white) != 0;
        if (colour == COLOR_WHITE) return LegalMoves(white, black) != 0;
        return false;
    };
    const int o = OpponentColour(mover);
    if (canMove(o)) {
        sideToMove_ = o;
        return;
    }
    const int m = OpponentColour(o);
    sideToMove_ = canMove(m) ? m : 0;
}

int CReversiBoard::PlayMove(uint8_t square, uint8_t colour) {
    const int done = DoMove(square, colour);
    if (done) ApplyPassRule(colour);
    return done;
}

// Treats the side to move as if it had just moved. The turn therefore comes straight back when the
// opponent has no move.
int CReversiBoard::PassTurn() {
    ApplyPassRule(sideToMove_);
    return sideToMove_;
}

// The record is filled before the move is tried, so it is usable even when the result is 0.
// Neither this nor UndoMove touches the side to move.
int CReversiBoard::PlayMoveUndoable(uint8_t square, int colour, BoardUndo& undo) {
    undo.black = planes->black;
    undo.white = planes->white;
    undo.node = square < 64 ? &nodes[square] : nullptr;
    undo.blackCount = static_cast<uint8_t>(BitCount(planes->black));
    undo.whiteCount = static_cast<uint8_t>(BitCount(planes->white));
    return DoMove(square, colour);
}

// Moves must be taken back last first: relinking is correct only while the node's remembered
// neighbours are adjacent in the list again, as they were when it was removed.
void CReversiBoard::UndoMove(const BoardUndo& undo) {
    planes->black = undo.black;
    planes->white = undo.white;
    // A record of a move refused on an occupied square must not relink that square's
    // stale node; for a refused move on an empty square relinking changes nothing.
    EmptyNode* n = undo.node;
    if (!n || ((undo.black | undo.white) >> n->square & 1)) return;
    n->previous->next = n;
    n->next->previous = n;
}

// Writes the resulting bitboards to out and leaves the board and its list alone. On a result of 0
// out is unchanged, and its colour fields are never set here.
int CReversiBoard::PreviewMove(int square, int colour, BoardPlanes& out) const {
    if (square < 0 || square > 63) return 0;
    const uint64_t black = planes->black, white = planes->white;
    if (colour == COLOR_BLACK) {
        const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), black, white);
        if (!flips) return 0;
        out.black = black | flips;
        out.white = white & ~flips;
        return 1;
    }
    if (colour == COLOR_WHITE) {
        const uint64_t flips = ComputeFlips(static_cast<uint32_t>(square), white, black);
        if (!flips) return 0;
        out.white = white | flips;
        out.black = black & ~flips;
        return 1;
    }
    return 0;
}
