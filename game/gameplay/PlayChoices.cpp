/*
 * Turns the player's start and training choices into stored settings, training set-ups and actual
 * game starts. ReadPlayChoices unpacks a settings record and WritePlayChoices packs it again, so
 * the two must agree on every slot. In between, the toggles and SetRandomStartSettings edit
 * StartModeSettings, whose word holds mode flags and opening bounds together. SetUpNewGameByMode
 * acts on that state: for a random start it feeds the seed from NextRandomOpeningSeed to
 * MakeRandomOpening and hands the position to the driver.
 */
#include "game/gameplay/PlayChoices.h"

#include <algorithm>

#include "game/document/GameFile.h"
#include "game/gameplay/GameDocument.h"
#include "platform/base/OwnerLoop.h"
#include "platform/base/Random15.h"
#include "shared/engine/ReversiBoard.h"

namespace gameplay {

// Both mode bits are cleared before its own is set, so switching this mode on switches the random
// one off, and switching it off leaves the standard start. The sequence flag and the bounds in
// word stay.
bool ToggleRegisteredStart(StartModeSettings& s) {
    const bool wasOn = (s.word & START_REGISTERED) != 0;
    s.word &= ~(START_REGISTERED | START_RANDOM);
    if (!wasOn) s.word |= START_REGISTERED;
    return !wasOn;
}

bool ToggleRandomStart(StartModeSettings& s) {
    const bool wasOn = (s.word & START_RANDOM) != 0;
    s.word &= ~(START_REGISTERED | START_RANDOM);
    if (!wasOn) {
        s.word |= START_RANDOM;
        // A given sequence starts again from its first opening.
        if (s.word & START_FIXED_SEQUENCE) s.gamesPlayed = 0;
    }
    return !wasOn;
}

void SetRandomStartSettings(StartModeSettings& s, int repeatCount, int sequence, bool fixedSequence, int lower,
                            int upper) {
    // Zero makes NextRandomOpeningSeed take a new seed from the clock.
    s.sessionSeed = 0;
    s.repeatCount = static_cast<uint16_t>(std::clamp(repeatCount, 1, 0xFFFF));
    s.gamesPlayed = 0;
    s.sequence = sequence;
    if (fixedSequence)
        s.word |= START_FIXED_SEQUENCE;
    else
        s.word &= ~START_FIXED_SEQUENCE;
    lower = std::clamp(lower, 1, 60);
    // Clamping against the lower bound already clamped keeps the range from being empty: 20 and 5
    // become 20 and 20, stored as 0x141400.
    upper = std::clamp(upper, lower, 60);
    s.word = (s.word & ~0xFFFF00) | (lower << 8) | (upper << 16);
}

void MakeRandomOpening(uint32_t seed, int lower, int upper, BoardCells& cells, int& side) {
    platform::Random15 random(seed);
    lower = std::clamp(lower, 1, 60);
    upper = std::clamp(upper, lower, 60);
    int k = lower;
    if (upper != lower) {
        // Steps k round the range: with bounds 10 and 12, four steps go 11, 12, 10, 11. Equal
        // bounds skip this draw, so the first random number then picks the first move.
        const int steps = random.Next() * 100 / platform::Random15::kMax;
        for (int i = 0; i < steps; ++i) k = k == upper ? lower : k + 1;
    }
    CReversiBoard board;
    board.SetStartPosition();
    board.SetSideToMove(COLOR_BLACK);
    for (int i = 0; i < k - 1; ++i) {
        const int mover = board.GetSideToMove();
        if (mover == 0) break;
        uint8_t moves[64];
        const int count = board.GetMoveListFor(moves, mover);
        if (count <= 0) break;
        // Sorting ties each pick to the squares themselves and not to the order in which the board
        // lists them.
        std::sort(moves, moves + count);
        const int pick = std::min(count - 1, count * random.Next() / platform::Random15::kMax);
        board.PlayMove(moves[pick], static_cast<uint8_t>(mover));
    }
    board.GetCells(cells);
    side = board.GetSideToMove();
}

uint32_t NextRandomOpeningSeed(StartModeSettings& s, uint32_t clockTicks) {
    // 0 stands for a seed not drawn yet, so a clock reading of 0 is stored as 1.
    if (s.sessionSeed == 0) s.sessionSeed = clockTicks == 0 ? 1 : clockTicks;
    const uint32_t base = (s.word & START_FIXED_SEQUENCE) ? static_cast<uint32_t>(s.sequence) : s.sessionSeed;
    const uint32_t perOpening = s.repeatCount == 0 ? 1 : s.repeatCount;
    // Integer division holds the seed for a block of games: with repeatCount 3 and base 100, games
    // 0 to 2 get 100 and games 3 to 5 get 103.
    const uint32_t seed = (s.gamesPlayed / perOpening) * perOpening + base;
    ++s.gamesPlayed;
    return seed;
}

TrainingSettings ToTrainingSettings(const OpeningTrainingChoice& c) {
    TrainingSettings t;
    t.openingIndex = c.openingIndex;
    t.orientation = std::clamp(c.firstMove, 0, 3);
    t.blinkAnswer = c.showOnMistake;
    t.delayAnswer = c.showAfterTime;
    t.delaySeconds = std::clamp(c.seconds, 0, 60);
    t.restartOnMistake = c.restartOnMistake;
    return t;
}

TrainingSettings ToTrainingSettings(const EndgameTrainingChoice& c) {
    TrainingSettings t;
    t.blinkAnswer = c.showOnMistake;
    t.delayAnswer = c.showAfterTime;
    t.delaySeconds = std::clamp(c.seconds, 0, 60);
    t.restartOnMistake = c.restartOnMistake;
    t.empties = std::clamp(c.empties, 2, 20);
    t.source = c.source == 0 ? 0 : 1;
    t.generatorDiscs = std::clamp(c.targetDiscs, -64, 64);
    return t;
}

// Opening training: index, first move, show after a time, show on a mistake,
// restart on a mistake, seconds. Endgame training: source, empties, target,
// show after a time, show on a mistake, restart on a mistake, seconds.
void ReadPlayChoices(const LocalPropRecord& r, PlayChoices& out) {
    StartModeSettings& s = out.start;
    s.word = r.newGameStart;
    s.sequence = r.randomSequence;
    s.gamesPlayed = static_cast<uint16_t>(r.randomProgress & 0xFFFF);
    // The mask drops the sign bits that shifting a negative value brings in, so repeat counts from
    // 0x8000 up come back whole.
    s.repeatCount = static_cast<uint16_t>((r.randomProgress >> 16) & 0xFFFF);
    if (s.repeatCount == 0) s.repeatCount = 1;
    // The default of 10 and 10 applies only when both bounds are zero.
    if ((s.word & 0xFFFF00) == 0) s.word |= 0x0A0A00;
    // Both modes at once is not a state the switches make.
    if ((s.word & START_REGISTERED) && (s.word & START_RANDOM)) s.word &= ~START_RANDOM;

    OpeningTrainingChoice& o = out.opening;
    o.openingText = TextOf(r.openingText);
    // Without an opening text the stored index is ignored and -1 goes with the random choice.
    o.openingIndex = o.openingText.empty() ? -1 : r.openingTraining[0];
    o.firstMove = std::clamp(r.openingTraining[1], 0, 3);
    o.showAfterTime = r.openingTraining[2] != 0;
    o.showOnMistake = r.openingTraining[3] != 0;
    o.restartOnMistake = r.openingTraining[4] != 0;
    o.seconds = std::clamp(r.openingTraining[5], 0, 60);

    EndgameTrainingChoice& e = out.endgame;
    e.source = r.endgameTraining[0] == 0 ? 0 : 1;
    e.empties = std::clamp(r.endgameTraining[1], 2, 20);
    e.targetDiscs = std::clamp(r.endgameTraining[2], -64, 64);
    e.showAfterTime = r.endgameTraining[3] != 0;
    e.showOnMistake = r.endgameTraining[4] != 0;
    e.restartOnMistake = r.endgameTraining[5] != 0;
    e.seconds = std::clamp(r.endgameTraining[6], 0, 60);

    out.connectAsComputer = r.netComputerOn != 0;
}

void WritePlayChoices(const PlayChoices& c, LocalPropRecord& r) {
    r.newGameStart = c.start.word;
    r.randomSequence = c.start.sequence;
    // A repeat count of 2 with 5 games played packs to 0x00020005. The session seed is not
    // written, so a fixed sequence can go on from its count in a later run.
    r.randomProgress = static_cast<int32_t>((static_cast<uint32_t>(c.start.repeatCount) << 16) | c.start.gamesPlayed);
    SetText(r.openingText, c.opening.openingText);
    r.openingTraining[0] = c.opening.openingText.empty() ? -1 : c.opening.openingIndex;
    r.openingTraining[1] = c.opening.firstMove;
    r.openingTraining[2] = c.opening.showAfterTime ? 1 : 0;
    r.openingTraining[3] = c.opening.showOnMistake ? 1 : 0;
    r.openingTraining[4] = c.opening.restartOnMistake ? 1 : 0;
    r.openingTraining[5] = c.opening.seconds;
    r.endgameTraining[0] = c.endgame.source;
    r.endgameTraining[1] = c.endgame.empties;
    r.endgameTraining[2] = c.endgame.targetDiscs;
    r.endgameTraining[3] = c.endgame.showAfterTime ? 1 : 0;
    r.endgameTraining[4] = c.endgame.showOnMistake ? 1 : 0;
    r.endgameTraining[5] = c.endgame.restartOnMistake ? 1 : 0;
    r.endgameTraining[6] = c.endgame.seconds;
    r.netComputerOn = c.connectAsComputer ? 1 : 0;
}

bool SetUpNewGameByMode(GameDocument& doc, GameDriver& driver) {
    StartModeSettings& s = doc.choices.start;
    if (s.word & START_REGISTERED) {
        GameFileData data;
        const std::u16string path = doc.Path(DATAPATH_SETUP, 8);
        // A failed load or a refused state returns false at once and does not fall through to the
        // random start.
        if (LoadGameFile(path.c_str(), 0, data, nullptr) == 1 && driver.SetGameState(data, false)) return true;
        return false;
    }
    if (s.word & START_RANDOM) {
        BoardCells cells;
        int side = COLOR_BLACK;
        const uint32_t ticks = static_cast<uint32_t>(platform::OwnerLoop().NowMs());
        // Taking the seed also advances gamesPlayed in the document's own settings, so each call
        // counts as a game.
        MakeRandomOpening(NextRandomOpeningSeed(s, ticks), s.LowerBound(), s.UpperBound(), cells, side);
        driver.SetupGame(&cells, side);
        return true;
    }
    return false;
}

} // namespace gameplay
