#pragma once
// Where a search through the master spends its time: busy and idle time of every
// virtual worker and of the master thread, how long handed-over tasks wait before
// a worker starts them, tasks, nodes and abandoned nodes per pass of the root
// search, and splits. Off by default (one relaxed load per hook); the endgame
// benchmark switches it on and prints it.
#include <cstdint>
#include <cstdio>

namespace searchprofile {

constexpr int kWorkers = 32;
constexpr int kWholeStage = 255; // a request sent whole to one worker
constexpr int kSizeBuckets = 40; // task nodes by powers of two

void Enable(bool on);
bool Enabled();
void Reset();
int64_t NowNs();
// Processor time of the calling thread: on a shared machine the wall time of a task
// also counts the time the thread waited for a core.
int64_t ThreadCpuNs();

// Why the master stopped a running task, for the abandoned work.
enum StopCause : int {
    kStopOther = 0,     // the search ended, was cancelled or the worker left
    kStopCut = 1,       // a sibling made it needless (fail high, a win)
    kStopNewPass = 2,   // the next stage or a re-search of the same search
    kStopSubSearch = 3, // its sub-search ended with the parent's move
    kStopCauses = 4
};

// Virtual workers.
void WorkerIdle(int worker, int64_t ns);
void WorkerTask(int worker, int stage, int64_t waitNs, int64_t busyNs, int64_t cpuNs, double nodes, bool abandoned,
                int stopCause = kStopOther);
// Master thread: handling one event (searchNs of it in the master's own engine).
void MasterBusy(int64_t ns);
void MasterIdle(int64_t ns);
void MasterSearch(int64_t ns, double nodes);
// Tasks and splits.
void TaskCreated(int stage);
void SplitRequested();
void SplitCreated(int moves);
void SplitEmpty(); // the split found nothing: the move runs whole again
// A worker stopped at a split point ns after the split was asked for.
void SplitAnswered(int64_t ns);
void MovesCut(int count);
// An answer of a virtual worker waited ns in the master's queue before the master
// took it.
void AnswerWaited(int64_t ns);
// Table use of one task: probes, probes that got no entry (the position's entry was
// in use by another search, its stripe locked, or the bucket protected), usable hits.
void TableUse(double probes, double noEntry, double usableHits);

// Readings: tasks created and run, and nodes searched, in a pass; nodes of a worker.
int64_t StageTasksCreated(int stage);
int64_t StageTasksRun(int stage);
double StageNodes(int stage);
double WorkerNodes(int worker);

// Writes the counters as "profile:" lines.
void Print(std::FILE* out, double seconds);

} // namespace searchprofile
