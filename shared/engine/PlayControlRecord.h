#pragma once
// PlayControlRecord: the 352-byte play-control block ("Setup\playcontrol.bin", raw,
// little-endian): how computer players vary their moves by choosing non-best book
// moves, per colour, and the book-learning conditions of played games. The
// application loads it; the search master reads the variation fields of the side
// to move through the process-wide copy below.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// One colour's move-variation settings (book values in 1/500 disc).
struct MoveVariation {
    int32_t maxCount;    // variations per game, 1..60
    int32_t count;       // variations so far in this game (kept at 0 in the file)
    int32_t percent;     // chance per position, 1..100
    int32_t lowestValue; // lowest book value of a chosen move
    int32_t highestValue;
    int32_t firstMove; // move numbers 1..60 in which variations may happen
    int32_t lastMove;
    int32_t stopAfterMax; // after the maximum, play by the evaluation
};
static_assert(sizeof(MoveVariation) == 32);

struct PlayControlRecord {
    int32_t variationOn[2];     // [0] black, [1] white
    MoveVariation black;        // offset 8
    MoveVariation white;        // offset 40
    int32_t autoLearn;          // 72
    int32_t learnDepth;         // 76
    int32_t learnWldEmpties;    // 80
    int32_t learnExactEmpties;  // 84
    int32_t learnBookPositions; // 88
    int32_t learnToDatabase;    // 92
    uint8_t reserved[256];      // 96: kept as read

    // colour: 1 black, 2 white.
    MoveVariation& Variation(int colour) { return colour == 2 ? white : black; }
    bool VariationOn(int colour) const { return variationOn[colour == 2 ? 1 : 0] != 0; }
};
static_assert(sizeof(PlayControlRecord) == 352);
static_assert(offsetof(PlayControlRecord, black) == 8);
static_assert(offsetof(PlayControlRecord, white) == 40);
static_assert(offsetof(PlayControlRecord, autoLearn) == 72);
static_assert(offsetof(PlayControlRecord, learnDepth) == 76);
static_assert(offsetof(PlayControlRecord, reserved) == 96);

// The defaults of a missing or short file.
void ResetPlayControl(PlayControlRecord& record);
// Raw 352 bytes; false (and the defaults) when the file is missing or short.
bool LoadPlayControl(const std::string& path, PlayControlRecord& record);
bool SavePlayControl(const std::string& path, const PlayControlRecord& record);

// The copy the searches read. Written by the application at start-up and with
// every new game (SetEnginePlayControl); the search master updates the counts.
// Both hold the lock while they use it: a search being aborted may still read it.
PlayControlRecord& EnginePlayControl();
std::mutex& EnginePlayControlLock();
void SetEnginePlayControl(const PlayControlRecord& record);
