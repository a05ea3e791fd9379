#pragma once
// The user's standing choices about how games begin and how training runs: the
// start mode of new games (standard, a registered position, a random opening),
// the random-opening bounds and sequence, and the two training set-ups. They live
// in the document while the program runs and in the local settings between runs.
#include <cstdint>
#include <string>

#include "game/document/LocalSettings.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/Simulation.h"
#include "shared/engine/BoardTypes.h"

namespace gameplay {

class GameDocument;

enum : int32_t {
    START_REGISTERED = 0x1,     // new games start from the registered position
    START_RANDOM = 0x2,         // new games start from a random opening
    START_FIXED_SEQUENCE = 0x4, // the random openings follow the given sequence
};

struct StartModeSettings {
    // Bits above, bits 8 to 15 the lower and 16 to 23 the upper bound of the
    // random opening (the number of its position, 1 the start position).
    int32_t word = 0x0A0A00;
    int32_t sequence = 0;     // the given random sequence
    uint16_t gamesPlayed = 0; // random openings made in the sequence
    uint16_t repeatCount = 1; // games per random opening
    // The seed of this run's random openings; 0 until the first is made (then it
    // comes from the clock). The settings dialog resets it.
    uint32_t sessionSeed = 0;

    int LowerBound() const { return (word >> 8) & 0xFF; }
    int UpperBound() const { return (word >> 16) & 0xFF; }
};

// The two mode switches never leave both modes on. They return the new state.
bool ToggleRegisteredStart(StartModeSettings& s);
bool ToggleRandomStart(StartModeSettings& s);
// The random-start settings dialog's OK: the mode bits stay as they are.
void SetRandomStartSettings(StartModeSettings& s, int repeatCount, int sequence, bool fixedSequence, int lower,
                            int upper);

// The random opening: position k between the bounds (k advanced a random number
// of times from the lower bound, wrapping at the upper one), reached by k - 1
// random legal moves from the standard start. Same seed, same opening.
void MakeRandomOpening(uint32_t seed, int lower, int upper, BoardCells& cells, int& side);
// The seed of the next random opening; repeatCount consecutive games share one.
// Counts the game.
uint32_t NextRandomOpeningSeed(StartModeSettings& s, uint32_t clockTicks);

struct OpeningTrainingChoice {
    std::u16string openingText; // empty: the random choice
    int openingIndex = -1;
    int firstMove = 0; // 0 F5, 1 E6, 2 C4, 3 D3
    bool showAfterTime = true;
    bool showOnMistake = true;
    bool restartOnMistake = false;
    int seconds = 10;
};

struct EndgameTrainingChoice {
    int source = 0; // 0 positions made by the engine, 1 from the database
    int empties = 10;
    int targetDiscs = 0;
    bool showAfterTime = true;
    bool showOnMistake = true;
    bool restartOnMistake = false;
    int seconds = 10;
};

TrainingSettings ToTrainingSettings(const OpeningTrainingChoice& c);
TrainingSettings ToTrainingSettings(const EndgameTrainingChoice& c);

// What the document keeps of these choices.
struct PlayChoices {
    StartModeSettings start;
    OpeningTrainingChoice opening;
    EndgameTrainingChoice endgame;
    bool connectAsComputer = false;
    // The simulation game's settings last chosen (kept while the program runs).
    SimulationSettings simulation;
    int simulationSide = 0; // 0 the black player, 1 the white player
    bool simulationFromCurrent = false;
};

void ReadPlayChoices(const LocalPropRecord& record, PlayChoices& out);
void WritePlayChoices(const PlayChoices& choices, LocalPropRecord& record);

// The start of a new game, or of the next game of a series, by the chosen mode:
// the registered game file (a missing or damaged one gives the standard start)
// or a random opening. False when the standard start is to be set up.
bool SetUpNewGameByMode(GameDocument& doc, GameDriver& driver);

} // namespace gameplay
