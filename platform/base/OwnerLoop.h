#pragma once
// Timers and posted calls of objects that live on one owner thread (the program's
// user-interface thread) without being windows. A program installs its loop at
// start-up; the user-interface layer brings one driven by its own clock and
// dispatcher, and ManualLoop is a headless one for tests.
//
// Timers run on the owner thread only. Posts may come from any thread: they run on
// the owner thread in the order they were posted. A post to a queue whose owner has
// gone away is dropped, so a worker that outlives its owner posts into nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// The timers of one owner; destroying the set kills them all.
class ITimerSet {
public:
    virtual ~ITimerSet() = default;
    // Starts timer id (replacing one with the same id that runs): callback runs
    // every periodMs until the timer is killed. A period of 0 starts nothing.
    virtual void Repeat(unsigned id, unsigned periodMs, std::function<void()> callback) = 0;
    // The same for one run: the timer is killed just before callback runs.
    virtual void Once(unsigned id, unsigned delayMs, std::function<void()> callback) = 0;
    // False when no timer of that id runs.
    virtual bool Kill(unsigned id) = 0;
    virtual bool IsRunning(unsigned id) const = 0;
};

// The loop of the owner thread.
class IOwnerLoop {
public:
    virtual ~IOwnerLoop() = default;
    // Milliseconds of the loop's clock (the one its timers run on).
    virtual uint64_t NowMs() const = 0;
    virtual std::unique_ptr<ITimerSet> CreateTimers() = 0;
    // Any thread: call runs on the owner thread after every call handed in before
    // it. False when the loop cannot deliver it (it is then dropped).
    virtual bool Dispatch(std::function<void()> call) = 0;
};

// Installs the loop of this process (null removes it); it must outlive its use.
void SetOwnerLoop(IOwnerLoop* loop);
// The installed loop; aborts with a message when a program installed none.
IOwnerLoop& OwnerLoop();
bool HasOwnerLoop();

namespace detail {
struct PostState {
    IOwnerLoop* loop = nullptr;
    std::atomic<bool> open{true};
};
} // namespace detail

// A copyable handle any thread may keep to post to a queue; posting after the
// queue was closed (its owner destroyed) is a no-op that returns false.
class PostHandle {
public:
    PostHandle() = default;
    explicit PostHandle(std::shared_ptr<detail::PostState> state) : state_(std::move(state)) {}
    bool Post(std::function<void()> call) const;
    bool IsOpen() const { return state_ && state_->open.load(); }

private:
    std::shared_ptr<detail::PostState> state_;
};

// The post queue of one owner: a member of the object the calls run on, so the
// queue closes before the object goes away. Calls still queued then are dropped.
class PostQueue {
public:
    explicit PostQueue(IOwnerLoop& loop = OwnerLoop());
    ~PostQueue() { Close(); }
    PostQueue(const PostQueue&) = delete;
    PostQueue& operator=(const PostQueue&) = delete;

    bool Post(std::function<void()> call) const { return Handle().Post(std::move(call)); }
    PostHandle Handle() const { return PostHandle(state_); }
    // Drops what is queued and everything posted from now on.
    void Close() { state_->open.store(false); }

private:
    std::shared_ptr<detail::PostState> state_;
};

// A loop without a window system: a manual clock, the timers and posts of its
// owners, and RunUntilIdle to deliver what is due. Timers due at the same moment
// fire in the order they were set; a late timer fires once, not once per missed
// period.
class ManualLoop final : public IOwnerLoop {
public:
    ManualLoop();
    ~ManualLoop() override;

    uint64_t NowMs() const override { return now_.load(std::memory_order_relaxed); }
    std::unique_ptr<ITimerSet> CreateTimers() override;
    bool Dispatch(std::function<void()> call) override;

    // Moves the clock; due timers fire at the next RunUntilIdle.
    void Advance(uint64_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }
    // Runs posted calls and due timers until a whole round finds nothing; returns
    // how many ran.
    int RunUntilIdle();
    int PendingCalls() const;

private:
    struct State;
    class Timers;
    std::atomic<uint64_t> now_{1000};
    std::shared_ptr<State> state_;
};

} // namespace platform
