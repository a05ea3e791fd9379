/*
 * Turns flipped discs over tick by tick. Start compares the two boards and lists the discs that
 * changed colour with their delays; Step is then called once per tick until it returns false,
 * counting delays down and passing the caller the pictures to draw.
 */
#include "Kestrivandole/FlipAnimation.h"

#include <cstdlib>

namespace kestrivandole {

void FlipAnimation::Start(const uint8_t (&shown)[64], const uint8_t (&now)[64], int square, bool animate, int order) {
    entries_.clear();
    const int playedColumn = square % 8, playedRow = square / 8;
    for (int column = 0; column < 8; ++column) {
        for (int row = 0; row < 8; ++row) {
            const int sq = row * 8 + column;
            // A square that empties or fills is no disc turning over: the caller draws it.
            if (sq == square || shown[sq] == now[sq] || shown[sq] == 0 || now[sq] == 0) continue;
            Entry e;
            e.square = sq;
            e.colour = now[sq];
            if (!animate) {
                e.frame = kLastFrame;
            } else {
                const int distance =
                    column == playedColumn ? std::abs(row - playedRow) : std::abs(column - playedColumn);
                e.delay = distance > 0 ? (distance - 1) * kWaveDelayFactor / 5 : 0;
                // This disc is not in entries_ yet, so one after another gives delays 0, 36, 72: a
                // disc's first picture falls on the tick of the previous disc's last one.
                if (order == FLIP_ALL_TOGETHER)
                    e.delay = 0;
                else if (order == FLIP_ONE_AFTER_ANOTHER)
                    e.delay = kLastFrame * static_cast<int>(entries_.size());
            }
            entries_.push_back(e);
        }
    }
}

bool FlipAnimation::Step(const std::function<void(int square, int code)>& draw) {
    bool changing = false;
    for (Entry& e : entries_) {
        if (e.frame > kLastFrame) continue; // ended on an earlier step
        if (e.delay > 0) {
            // A square still waiting for its turn keeps the animation going.
            --e.delay;
            changing = true;
            continue;
        }
        draw(e.square, e.Code(e.frame));
        ++e.frame;
        if (e.frame <= kLastFrame) changing = true;
    }
    // Drawing the last picture raises frame to 37, so false is returned on that same tick and
    // Running turns false with it.
    if (!changing) entries_.clear();
    return changing;
}

} // namespace kestrivandole
