#pragma once
// The book editor's own tree: the positions of book 0 around a base position (the
// root and at most five further levels), rebuilt from book 0 after every change.
// A position that book 0 reaches by several paths appears under each of them. The
// tree also answers what the editor shows about a node: its line, the moves of its
// position that the book lacks, and the preview board's squares.
//
// Lines are move bytes (square, bit 7 for black) ended by 255, in the orientation the
// user typed; lookups in book 0 find a position under any start symmetry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/engine/BoardTypes.h"

namespace bookui {

constexpr uint8_t kEditMoveEvaluated = 0x40;

struct BookEditNode {
    uint8_t move = 0;  // square, bit 6 the book node's evaluated mark, bit 7 black moved
    int16_t value = 0; // the book node's value, black's point of view
    uint32_t parent = 0;
    std::vector<uint32_t> children; // in the fixed square order
};

// A position after a line: discs, and the side to move (0 when neither side can move).
struct LinePosition {
    uint64_t black = kStartBlack;
    uint64_t white = kStartWhite;
    int sideToMove = COLOR_BLACK;
    int lastMover = 0; // 0 at the start
};

// Preview board codes, one per square.
enum PreviewCode : uint8_t {
    kPreviewEmpty = 0,
    kPreviewBlack = 1,
    kPreviewWhite = 2,
    kPreviewStored = 3,
    kPreviewMissing = 4
};

int LineLength(const MoveList& line);
MoveList EmptyLine();
// Replays a coloured line from the start (moves that are not legal for their colour
// are skipped, as a replay of stored data).
LinePosition ReplayLine(const MoveList& line);
// The side to move after mover played in black/white: the other side, else mover
// again, else 0.
int SideAfter(int mover, uint64_t black, uint64_t white);

// The position text: pairs of column letter (either case) and row digit from the
// standard start; every move must be legal for the side to move (passes are taken
// as they come). False for anything else.
bool ParsePositionText(std::u16string_view text, MoveList& out);
// "F5D6..." of a line.
std::u16string FormatLine(const MoveList& line);

// The book node of the position after the line (0: not in book 0).
uint32_t BookNodeOfLine(const MoveList& line);
// True when the position after the whole line is in book 0 (nearest = line); else
// false with the longest proper prefix whose position is (possibly empty).
bool FindNearestBookLine(const MoveList& line, MoveList& nearest);

class BookEditTree {
public:
    static constexpr int kViewLevels = 5;

    // Rebuilds from book 0 around the position after baseLine (empty: the start).
    // Takes book 0's lock shared while it reads.
    void Rebuild(MoveList baseLine);
    void Clear();

    uint32_t Root() const { return root_; }
    const MoveList& BaseLine() const { return base_; }
    const BookEditNode& Node(uint32_t id) const { return nodes_[id - 1]; }
    size_t NodeCount() const { return nodes_.size(); }

    // The base line followed by the moves from the root to id (evaluated marks
    // cleared); id 0: the base line.
    MoveList NodeLine(uint32_t id) const;
    // Follows the line below the base line from the root: the ids of the nodes
    // passed (the first move without a child ends the walk).
    std::vector<uint32_t> WalkLine(const MoveList& line) const;

    // The legal moves of the node's position that book 0 lacks, columns A to H and
    // rows 1 to 8 within a column, as move bytes with the mover's colour.
    std::vector<uint8_t> MissingMoves(uint32_t id) const;
    // The preview: the node's discs, its children's squares as stored, the missing
    // moves as missing.
    void PreviewCells(uint32_t id, const std::vector<uint8_t>& missing, uint8_t out[64]) const;

    // "F5(1.0)" / "F5[1.0]": the move and the value seen by its mover.
    static std::u16string ItemText(const BookEditNode& node);

private:
    uint32_t Build(uint64_t black, uint64_t white, int side, int lastMover, int level);

    std::vector<BookEditNode> nodes_;
    uint32_t root_ = 0;
    MoveList base_ = EmptyLine();
    std::vector<int> order_; // the empty squares in the fixed order, during a build
};

// "リーフ: %d / ノード: %d" of book 0.
std::u16string BookCounterText();

} // namespace bookui
