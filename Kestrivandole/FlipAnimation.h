#pragma once
// The turning over of the discs a move flipped. Each turned square runs through
// 37 picture codes, one per animation tick: a disc turning white from code 0 up
// to 36, a disc turning black from 36 down to 0. When a square starts depends on
// the options' flip order: in the wave the squares next to the played one start
// at once and each further square 9 ticks later (the distance along the row, or
// along the column for a square in the played column); all together starts every
// square at once; one after another starts each square when the one before has
// ended. The squares are listed column by column, each column from row 0 down.
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrivandole {

enum FlipOrder : int { FLIP_WAVE = 0, FLIP_ALL_TOGETHER = 1, FLIP_ONE_AFTER_ANOTHER = 2 };

class FlipAnimation {
public:
    static constexpr int kLastFrame = 36;
    static constexpr int kWaveDelayFactor = 45;

    struct Entry {
        int square = 0; // row * 8 + column
        int delay = 0;  // ticks before the first frame
        int frame = 0;  // index into the sequence
        int colour = 0; // the colour the disc turns to (1 black, 2 white)
        // The picture code of a frame index.
        int Code(int index) const { return colour == 1 ? kLastFrame - index : index; }
    };

    // shown: the colours on screen (0 empty, 1 black, 2 white); now: the board after
    // the move played on square. Every other square whose disc changed colour
    // turns (squares that empty or fill are left to the caller). Without animation each turned square shows its final disc
    // on the first step.
    void Start(const uint8_t (&shown)[64], const uint8_t (&now)[64], int square, bool animate, int order);
    // One tick: draw(square, code) for each square that shows a new picture.
    // True while any square still has to change.
    bool Step(const std::function<void(int square, int code)>& draw);
    void Clear() { entries_.clear(); }
    bool Running() const { return !entries_.empty(); }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

} // namespace kestrivandole
