/*
 * Collects figures on how a parallel search spends its time and prints them as a text report.
 * Callers measure spans with NowNs and ThreadCpuNs and pass them in; the recording functions add
 * them to shared atomic counters kept per worker, per stage and for the whole run. Those functions
 * do not test the on/off switch themselves, so a caller that wants no cost asks Enabled first. The
 * counters grow until Reset, so a run is measured by Reset, the search and then Print. All
 * accesses are relaxed and made one counter at a time, so totals agree with each other only once
 * the recording threads are at rest.
 */
#include "shared/distsearch/SearchProfile.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>

namespace searchprofile {
namespace {

constexpr int kStages = 256;

// Times are sums in nanoseconds except maxWaitNs, which is the longest single wait. Abandoned
// tasks and nodes are also part of the full counts, so the two must not be added together.
struct WorkerCounters {
    std::atomic<int64_t> busyNs{0}, cpuNs{0}, idleNs{0}, waitNs{0}, maxWaitNs{0};
    std::atomic<int64_t> tasks{0}, abandonedTasks{0};
    std::atomic<double> nodes{0}, abandonedNodes{0};
};
// created is counted by TaskCreated and run by WorkerTask, so the two differ when a created task
// does not reach a worker or is still under way.
struct StageCounters {
    std::atomic<int64_t> created{0}, run{0}, abandoned{0}, busyNs{0}, cpuNs{0};
    std::atomic<double> nodes{0}, abandonedNodes{0};
};

std::atomic<bool> g_on{false};
WorkerCounters g_workers[kWorkers];
StageCounters g_stages[kStages];
std::atomic<int64_t> g_taskSizes[kSizeBuckets];
std::atomic<int64_t> g_masterBusyNs{0}, g_masterIdleNs{0}, g_masterSearchNs{0}, g_masterEvents{0};
std::atomic<double> g_masterNodes{0};
std::atomic<int64_t> g_splitRequests{0}, g_splits{0}, g_splitMoves{0}, g_splitEmpty{0}, g_cut{0};
std::atomic<int64_t> g_splitAnswers{0}, g_splitDelayNs{0}, g_splitMaxDelayNs{0};
std::atomic<int64_t> g_answers{0}, g_answerWaitNs{0}, g_answerMaxWaitNs{0};
std::atomic<double> g_probes{0}, g_noEntry{0}, g_usableHits{0};
std::atomic<int64_t> g_stopTasks[kStopCauses];
std::atomic<double> g_stopNodes[kStopCauses];

// A stage outside the table is counted in the nearest end row, -1 in row 0 and 300 in row 255, so
// its work is not lost from the table.
int StageIndex(int stage) { return std::clamp(stage, 0, kStages - 1); }

// Raises a to v without a lock. A failed exchange reloads old, so the loop ends as soon as another
// thread has stored something as large: with 5 stored and v = 9, a 12 written meanwhile makes the
// next test false and the 12 stays.
void StoreMax(std::atomic<int64_t>& a, int64_t v) {
    int64_t old = a.load(std::memory_order_relaxed);
    while (v > old && !a.compare_exchange_weak(old, v, std::memory_order_relaxed)) {}
}

double Ms(int64_t ns) { return static_cast<double>(ns) / 1e6; }

} // namespace

void Enable(bool on) { g_on.store(on, std::memory_order_relaxed); }
// The relaxed load keeps this cheap enough for hot paths, but a thread may notice a switch
// slightly late.
bool Enabled() { return g_on.load(std::memory_order_relaxed); }

// Clears every counter and leaves the on/off switch as it is. An addition made while this runs may
// survive or be lost, so it belongs between searches. A counter added to this file has to be added
// here too, or it carries over into the next run.
void Reset() {
    for (auto& w : g_workers) {
        // The pointers in such a list must all have one type, which is why the double counters are
        // cleared separately.
        for (auto* a : {&w.busyNs, &w.cpuNs, &w.idleNs, &w.waitNs, &w.maxWaitNs, &w.tasks, &w.abandonedTasks})
            a->store(0, std::memory_order_relaxed);
        w.nodes.store(0, std::memory_order_relaxed);
        w.abandonedNodes.store(0, std::memory_order_relaxed);
    }
    for (auto& s : g_stages) {
        for (auto* a : {&s.created, &s.run, &s.abandoned, &s.busyNs, &s.cpuNs}) a->store(0, std::memory_order_relaxed);
        s.nodes.store(0, std::memory_order_relaxed);
        s.abandonedNodes.store(0, std::memory_order_relaxed);
    }
    for (auto& b : g_taskSizes) b.store(0, std::memory_order_relaxed);
    for (auto* a : {&g_masterBusyNs, &g_masterIdleNs, &g_masterSearchNs, &g_masterEvents, &g_splitRequests, &g_splits,
                    &g_splitMoves, &g_splitEmpty, &g_cut, &g_splitAnswers, &g_splitDelayNs, &g_splitMaxDelayNs,
                    &g_answers, &g_answerWaitNs, &g_answerMaxWaitNs})
        a->store(0, std::memory_order_relaxed);
    g_masterNodes.store(0, std::memory_order_relaxed);
    for (auto* a : {&g_probes, &g_noEntry, &g_usableHits}) a->store(0, std::memory_order_relaxed);
    for (int c = 0; c < kStopCauses; ++c) {
        g_stopTasks[c].store(0, std::memory_order_relaxed);
        g_stopNodes[c].store(0, std::memory_order_relaxed);
    }
}

// The steady clock has no relation to the time of day; only differences between two readings mean
// anything. It does not jump when the system time is set.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Measures the calling thread alone, so both readings of a span must be taken on the thread being
// measured. A failed reading gives 0.
int64_t ThreadCpuNs() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    // The cast comes before the multiplication so that the product is formed in 64 bits even where
    // time_t is narrower.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void WorkerIdle(int worker, int64_t ns) {
    if (worker < 0 || worker >= kWorkers) return;
    g_workers[worker].idleNs.fetch_add(ns, std::memory_order_relaxed);
}

// Enters one finished or abandoned task under its worker, its stage and its size. A worker number
// out of range drops the task from all three, so the stage and size tables cover the same tasks as
// the worker table.
void WorkerTask(int worker, int stage, int64_t waitNs, int64_t busyNs, int64_t cpuNs, double nodes, bool abandoned,
                int stopCause) {
    if (worker < 0 || worker >= kWorkers) return;
    WorkerCounters& w = g_workers[worker];
    w.busyNs.fetch_add(busyNs, std::memory_order_relaxed);
    w.cpuNs.fetch_add(cpuNs, std::memory_order_relaxed);
    w.waitNs.fetch_add(waitNs, std::memory_order_relaxed);
    StoreMax(w.maxWaitNs, waitNs);
    w.tasks.fetch_add(1, std::memory_order_relaxed);
    w.nodes.fetch_add(nodes, std::memory_order_relaxed);
    StageCounters& s = g_stages[StageIndex(stage)];
    s.run.fetch_add(1, std::memory_order_relaxed);
    s.busyNs.fetch_add(busyNs, std::memory_order_relaxed);
    s.cpuNs.fetch_add(cpuNs, std::memory_order_relaxed);
    s.nodes.fetch_add(nodes, std::memory_order_relaxed);
    if (abandoned) {
        w.abandonedTasks.fetch_add(1, std::memory_order_relaxed);
        w.abandonedNodes.fetch_add(nodes, std::memory_order_relaxed);
        s.abandoned.fetch_add(1, std::memory_order_relaxed);
        s.abandonedNodes.fetch_add(nodes, std::memory_order_relaxed);
        // An unknown cause is counted as other, which keeps the causes adding up to all abandoned
        // tasks.
        const int c = stopCause >= 0 && stopCause < kStopCauses ? stopCause : kStopOther;
        g_stopTasks[c].fetch_add(1, std::memory_order_relaxed);
        g_stopNodes[c].fetch_add(nodes, std::memory_order_relaxed);
    }
    // Sizes are grouped by powers of two: 1000 nodes have a logarithm of about 9.97 and go to
    // bucket 9, which holds 512 to 1023. Tasks below one node skip the logarithm, which has no
    // finite value at 0, and the last bucket takes everything larger.
    const int bucket = nodes < 1 ? 0 : std::min(kSizeBuckets - 1, static_cast<int>(std::log2(nodes)));
    g_taskSizes[bucket].fetch_add(1, std::memory_order_relaxed);
}

// Each call counts as one event, so the time should be passed once per event handled.
void MasterBusy(int64_t ns) {
    g_masterBusyNs.fetch_add(ns, std::memory_order_relaxed);
    g_masterEvents.fetch_add(1, std::memory_order_relaxed);
}
void MasterIdle(int64_t ns) { g_masterIdleNs.fetch_add(ns, std::memory_order_relaxed); }
void MasterSearch(int64_t ns, double nodes) {
    g_masterSearchNs.fetch_add(ns, std::memory_order_relaxed);
    g_masterNodes.fetch_add(nodes, std::memory_order_relaxed);
}
void TaskCreated(int stage) { g_stages[StageIndex(stage)].created.fetch_add(1, std::memory_order_relaxed); }
void SplitRequested() { g_splitRequests.fetch_add(1, std::memory_order_relaxed); }
// One call is one split, whatever the number of moves, so moves divided by splits gives the
// average width.
void SplitCreated(int moves) {
    g_splits.fetch_add(1, std::memory_order_relaxed);
    g_splitMoves.fetch_add(moves, std::memory_order_relaxed);
}
void SplitEmpty() { g_splitEmpty.fetch_add(1, std::memory_order_relaxed); }
// ns is the delay from the request to the split point; Print shows its average and its maximum.
void SplitAnswered(int64_t ns) {
    g_splitAnswers.fetch_add(1, std::memory_order_relaxed);
    g_splitDelayNs.fetch_add(ns, std::memory_order_relaxed);
    StoreMax(g_splitMaxDelayNs, ns);
}
void MovesCut(int count) { g_cut.fetch_add(count, std::memory_order_relaxed); }
// The counts are added as given. Print shows the last two as shares of probes, so all three must
// cover the same lookups.
void TableUse(double probes, double noEntry, double usableHits) {
    g_probes.fetch_add(probes, std::memory_order_relaxed);
    g_noEntry.fetch_add(noEntry, std::memory_order_relaxed);
    g_usableHits.fetch_add(usableHits, std::memory_order_relaxed);
}
void AnswerWaited(int64_t ns) {
    g_answers.fetch_add(1, std::memory_order_relaxed);
    g_answerWaitNs.fetch_add(ns, std::memory_order_relaxed);
    StoreMax(g_answerMaxWaitNs, ns);
}

// Reads through the same clamping as the recording side, so a stage number finds the row it was
// counted in.
int64_t StageTasksCreated(int stage) { return g_stages[StageIndex(stage)].created.load(std::memory_order_relaxed); }
int64_t StageTasksRun(int stage) { return g_stages[StageIndex(stage)].run.load(std::memory_order_relaxed); }
double StageNodes(int stage) { return g_stages[StageIndex(stage)].nodes.load(std::memory_order_relaxed); }
// An unknown worker gives 0 instead of being clamped, matching WorkerTask, which ignores it.
double WorkerNodes(int worker) {
    return worker < 0 || worker >= kWorkers ? 0 : g_workers[worker].nodes.load(std::memory_order_relaxed);
}

// Writes the whole report to out. seconds is the wall time of the measured run and serves only for
// the master's busy share. Each ratio is guarded, so a run with nothing recorded prints zeros.
void Print(std::FILE* out, double seconds) {
    auto get = [](const auto& a) { return a.load(std::memory_order_relaxed); };
    const double wallMs = seconds * 1000;
    std::fprintf(out,
                 "profile: master busy %.0f ms (%.1f%% of %.0f ms) over %lld events, own searches %.0f ms %.0f nodes, "
                 "idle %.0f ms\n",
                 Ms(get(g_masterBusyNs)), wallMs > 0 ? 100 * Ms(get(g_masterBusyNs)) / wallMs : 0.0, wallMs,
                 static_cast<long long>(get(g_masterEvents)), Ms(get(g_masterSearchNs)), get(g_masterNodes),
                 Ms(get(g_masterIdleNs)));
    std::fprintf(out, "profile: %6s %6s %9s %9s %9s %9s %9s %14s %10s %6s %14s\n", "worker", "tasks", "busy(ms)",
                 "cpu(ms)", "idle(ms)", "busy%", "wait(ms)", "nodes", "nodes/cpus", "aband", "aband.nodes");
    for (int i = 0; i < kWorkers; ++i) {
        const WorkerCounters& w = g_workers[i];
        // Workers that neither ran a task nor reported idle time took no part and get no row.
        if (get(w.tasks) == 0 && get(w.idleNs) == 0) continue;
        const double busy = Ms(get(w.busyNs)), idle = Ms(get(w.idleNs));
        const double cpu = Ms(get(w.cpuNs));
        // The busy share is taken of the worker's own busy and idle time, not of the wall time:
        // 900 ms busy and 100 ms idle give 90%. Nodes are divided by milliseconds and scaled by
        // 1000, so 2,000,000 nodes in 500 ms of processor time show as 4,000,000 per second.
        std::fprintf(out, "profile: %6d %6lld %9.0f %9.0f %9.0f %8.1f%% %9.1f %14.0f %10.0f %6lld %14.0f\n", i,
                     static_cast<long long>(get(w.tasks)), busy, cpu, idle,
                     busy + idle > 0 ? 100 * busy / (busy + idle) : 0.0, Ms(get(w.waitNs)), get(w.nodes),
                     cpu > 0 ? get(w.nodes) / cpu * 1000 : 0.0, static_cast<long long>(get(w.abandonedTasks)),
                     get(w.abandonedNodes));
    }
    std::fprintf(out, "profile: %6s %7s %7s %6s %10s %10s %14s %14s\n", "stage", "created", "run", "aband", "busy(ms)",
                 "cpu(ms)", "nodes", "aband.nodes");
    for (int st = 0; st < kStages; ++st) {
        const StageCounters& s = g_stages[st];
        if (get(s.created) == 0 && get(s.run) == 0) continue;
        // The stage is formatted as text first so that the named row shares a column with the
        // numbered ones.
        char name[16];
        if (st == kWholeStage)
            std::snprintf(name, sizeof name, "whole");
        else
            std::snprintf(name, sizeof name, "%d", st);
        std::fprintf(out, "profile: %6s %7lld %7lld %6lld %10.0f %10.0f %14.0f %14.0f\n", name,
                     static_cast<long long>(get(s.created)), static_cast<long long>(get(s.run)),
                     static_cast<long long>(get(s.abandoned)), Ms(get(s.busyNs)), Ms(get(s.cpuNs)), get(s.nodes),
                     get(s.abandonedNodes));
    }
    std::fprintf(out, "profile: splits requested %lld, made %lld (%lld moves), empty %lld; moves cut %lld\n",
                 static_cast<long long>(get(g_splitRequests)), static_cast<long long>(get(g_splits)),
                 static_cast<long long>(get(g_splitMoves)), static_cast<long long>(get(g_splitEmpty)),
                 static_cast<long long>(get(g_cut)));
    const int64_t answers = get(g_splitAnswers);
    std::fprintf(out,
                 "profile: split points reached %lld times, %.3f ms after the request on average, at most %.1f ms\n",
                 static_cast<long long>(answers), answers > 0 ? Ms(get(g_splitDelayNs)) / answers : 0.0,
                 Ms(get(g_splitMaxDelayNs)));
    // Task waits are kept per worker, so they are summed here for an average over all tasks.
    // Dividing by 1000 turns nanoseconds into microseconds.
    int64_t tasks = 0, waitNs = 0;
    for (const WorkerCounters& w : g_workers) {
        tasks += get(w.tasks);
        waitNs += get(w.waitNs);
    }
    const int64_t taken = get(g_answers);
    std::fprintf(out,
                 "profile: hand-over: a task waited %.1f us on average for its worker, an answer %.1f us (at most "
                 "%.1f ms) for the master\n",
                 tasks > 0 ? static_cast<double>(waitNs) / tasks / 1000 : 0.0,
                 taken > 0 ? static_cast<double>(get(g_answerWaitNs)) / taken / 1000 : 0.0, Ms(get(g_answerMaxWaitNs)));
    std::fprintf(out,
                 "profile: abandoned tasks (nodes) by cause: cut by a sibling %lld (%.0f), next pass or re-search "
                 "%lld (%.0f), sub-search ended %lld (%.0f), other %lld (%.0f)\n",
                 static_cast<long long>(get(g_stopTasks[kStopCut])), get(g_stopNodes[kStopCut]),
                 static_cast<long long>(get(g_stopTasks[kStopNewPass])), get(g_stopNodes[kStopNewPass]),
                 static_cast<long long>(get(g_stopTasks[kStopSubSearch])), get(g_stopNodes[kStopSubSearch]),
                 static_cast<long long>(get(g_stopTasks[kStopOther])), get(g_stopNodes[kStopOther]));
    const double probes = get(g_probes);
    std::fprintf(out, "profile: table: %.0f probes by the workers, %.2f%% without an entry, %.2f%% usable hits\n",
                 probes, probes > 0 ? 100 * get(g_noEntry) / probes : 0.0,
                 probes > 0 ? 100 * get(g_usableHits) / probes : 0.0);
    std::fprintf(out, "profile: task sizes (nodes < 2^k: count):");
    // The printed label is the upper bound's exponent, one more than the bucket number: bucket 9
    // appears as 10, meaning fewer than 2^10 nodes. The last bucket has no real upper bound, and
    // empty buckets are left out.
    for (int b = 0; b < kSizeBuckets; ++b)
        if (get(g_taskSizes[b]) > 0) std::fprintf(out, " %d:%lld", b + 1, static_cast<long long>(get(g_taskSizes[b])));
    std::fprintf(out, "\n");
}

} // namespace searchprofile
