#pragma once
// The setup of an endgame training on a worker thread: a position with the wanted
// number of empty squares, taken from a game of the database or generated, solved
// exactly. The worker owns its engine, stop word and result; the owner reads the
// result only after the ready call, when the thread has finished.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Thread.h"
#include "shared/engine/BoardTypes.h"
#include "shared/engine/EngineSettings.h"

class CGameDatabase;
class CReversiEngine;

namespace gameplay {

class TrainingSetupWorker {
public:
    struct Request {
        int empties = 12;       // 1..59
        int source = 1;         // 0 a generated position, 1 a game of the database
        int generatorDiscs = 0; // source 0: the lead for black the generator aims at
        uint32_t seed = 0;
        const CGameDatabase* database = nullptr; // source 1; read-locked while searched
    };
    struct Result {
        bool picked = false; // a position was chosen: cells and side hold it
        BoardCells cells{};
        int side = 0;
        bool solved = false; // the solve answered: line (maybe empty), value, name
        std::vector<uint8_t> line;
        int value = 0; // from black's side
        std::u16string name;
        bool found = false; // a position with a solution line
    };

    TrainingSetupWorker();
    ~TrainingSetupWorker(); // stops and joins
    TrainingSetupWorker(const TrainingSetupWorker&) = delete;
    TrainingSetupWorker& operator=(const TrainingSetupWorker&) = delete;

    // Starts the worker (after stopping one that runs). onReady runs on the worker
    // thread as its last step unless the worker was stopped; it should post.
    void Start(const Request& request, std::function<void()> onReady);
    // Stops the search through the engine's stop word and joins the thread.
    void Stop();
    // Joins a worker that has finished (it has called onReady).
    void Join() { thread_.Join(); }
    const Result& GetResult() const { return result_; }
    // The settings of an exact solve, also used to judge a training move.
    static EngineSettings ExactSolve();

private:
    void Run(const Request& request, const std::function<void()>& onReady);

    std::unique_ptr<CReversiEngine> engine_;
    std::atomic<bool> stop_{false};
    Result result_;
    platform::Thread thread_;
};

} // namespace gameplay
