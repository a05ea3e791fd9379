#pragma once
// What the parts of the game driver share: the windows and the engine they talk
// to, the owner loop, the game with its analysed record, the play state and the
// running view job. The driver owns it; each part (the turn loop, training, record
// analysis, board input, record loading) keeps a reference to it and owns its own
// fields, so a further part (network play, the desktop link) can sit beside them.
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "game/document/OptionFile.h"
#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "platform/base/OwnerLoop.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

class GameDriver;

enum PlayState : int {
    PLAY_STOPPED = 0,
    PLAY_RUNNING = 1,
    PLAY_COMPUTER = 2,
    PLAY_HUMAN = 3,
    PLAY_NETWORK = 4,
    PLAY_NET_WAIT = 5,
    PLAY_BOARD_INPUT = 6,
};

// View timers of a game; 0 to 9 die with every move, stop and end.
enum ViewTimer : unsigned {
    TIMER_CLOCK = 0,
    TIMER_ANIMATION = 2,
    TIMER_AUTO_MARKS = 4,
    TIMER_TRAINING_BLINK = 5,
    TIMER_TRAINING_DELAY = 6,
    TIMER_BLINK = 8,
    TIMER_SHOW_RESULT = 9,
};

// Why a game ended.
enum EndReason : int { END_BOARD = 0, END_RESIGN = 1, END_TIME = 2 };

constexpr unsigned kClockIntervalMs = 200;
constexpr int kCandidateRequestBase = 100;
constexpr int kRecordLoadRequest = 5;
constexpr int kComputerMoveRequest = 0;
constexpr int kTrainingSetupJob = 4;
constexpr int kLookaheadJob = 1;
constexpr int kMoveAnalysisJob = 2;
constexpr int kLookaheadRequest = 1;
constexpr int kMoveAnalysisRequestBase = 1000;
constexpr int kPositionSearchJob = 3;
constexpr int kPositionSearchRequest = 3;
// At most this many position requests of the move analysis are in flight at once.
constexpr int kMoveAnalysisInFlight = 128;

struct DriverContext {
    DriverContext(GameDriver& facade, IBoardDisplay& boardDisplay, IInfoPanel& infoPanel, IGameFrame& gameFrame,
                  IEngineService& engineService, const OptionRecord& optionRecord)
        : driver(facade), board(boardDisplay), panel(infoPanel), frame(gameFrame), engine(engineService),
          options(optionRecord), loop(platform::OwnerLoop()) {}
    DriverContext(const DriverContext&) = delete;
    DriverContext& operator=(const DriverContext&) = delete;

    // The facade: the steps of the turn loop the other parts call.
    GameDriver& driver;
    IBoardDisplay& board;
    IInfoPanel& panel;
    IGameFrame& frame;
    IEngineService& engine;
    const OptionRecord& options;
    platform::IOwnerLoop& loop;

    CReversiEngine game;
    std::vector<MoveAnalysis> records; // [k]: the position before move k + 1
    int playState = PLAY_STOPPED;
    int viewJob = 0;
    int moves = 0;
    int side = COLOR_BLACK;
};

} // namespace gameplay
