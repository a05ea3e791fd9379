#pragma once
// Opening training: the line of a registered opening is replayed from the
// standard start; the human has to find its moves, the other side plays them.
// Endgame training: a position solved on a worker thread is offered, and moves as
// good as the solution count as right.
#include <cstdint>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"
#include "game/gameplay/DriverContext.h"
#include "game/gameplay/RecordTransform.h"
#include "game/gameplay/TrainingSetupWorker.h"

namespace gameplay {

// How opening training is run (the training settings dialog edits them).
struct TrainingSettings {
    int openingIndex = -1; // -1: a random opening
    int orientation = 0;   // first move 0 F5, 1 E6, 2 C4, 3 D3
    bool blinkAnswer = false;
    bool delayAnswer = false;
    int delaySeconds = 3;
    bool restartOnMistake = false;
    int empties = 12;       // endgame training
    int source = 1;         // endgame: 0 a generated position, 1 a game of the database
    int generatorDiscs = 0; // endgame source 0: the lead for black the generator aims at
};

class Training final {
public:
    Training(DriverContext& ctx, const platform::PostQueue& posts) : ctx_(ctx), posts_(posts) {}
    Training(const Training&) = delete;
    Training& operator=(const Training&) = delete;

    bool StartOpeningTraining(bool newLine, const TrainingSettings& settings);
    bool StartEndgameTraining(bool newPosition, const TrainingSettings& settings, const CGameDatabase* database);
    bool TrainingActive() const { return trainingActive_; }
    // The game stopped: the training is over.
    void EndTraining() { trainingActive_ = false; }
    int TrainingMistakes() const { return mistakes_; }
    const std::vector<uint8_t>& TrainingLine() const { return trainingLine_; }
    const std::u16string& TrainingName() const { return trainingName_; }
    int TrainingValue() const { return trainingValue_; }

    // A move of the human: true when it is right (or accepted as good as right).
    // A human's turn in training: the answer is shown after its delay when the
    // training asks for that, else the candidates' marks blink as in a game.
    void OnHumanTurn();
    bool CheckTrainingMove(int square);
    // True when the training has ended at this position (and was wound up).
    bool CheckTrainingEnd();
    void AbortTrainingSetup();
    void StopTrainingWorker();
    // The answer's mark blinks; the delay before the blinking.
    void OnBlinkTimer();
    void OnDelayTimer();
    // The record turned by t: the line and the position turn with it.
    void ApplyTransform(BaseTransform t);

private:
    void OnTrainingPositionReady();
    bool AcceptEquallyGoodMove(int square);

    DriverContext& ctx_;
    // The driver's queue: what the setup worker posts dies with the driver.
    const platform::PostQueue& posts_;
    bool trainingActive_ = false;
    int trainingKind_ = 0;
    int trainingValue_ = 0; // endgame: the solution's value from black's side
    BoardCells trainingCells_{};
    int trainingSide_ = 0;
    // The endgame setup: stopped and joined before anything it uses goes away.
    TrainingSetupWorker trainingWorker_;
    int mistakes_ = 0;
    std::vector<uint8_t> trainingLine_;
    std::u16string trainingName_;
    TrainingSettings training_;
    int answerBlink_ = 0;
};

} // namespace gameplay
