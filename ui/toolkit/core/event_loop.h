// The per-thread event loop: posted closures, timers, idle hooks, and the one
// cross-thread entry (`post`). A window backend plugs in its own LoopWaiter
// so that native events and posts from other threads both wake the loop.
//
// Threads: an EventLoop belongs to the thread that made it; only post(),
// quit() and EventLoopProxy may be used from other threads.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace larkspur::ui {

// Time source of a loop's timers, in nanoseconds from an arbitrary start.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t now_ns() const = 0;
};

// The monotonic clock of the platform.
Clock& system_clock();

// A clock that moves only when told (tests).
class ManualClock final : public Clock {
public:
    std::uint64_t now_ns() const override { return now_; }
    void advance_ms(std::uint64_t ms) { now_ += ms * 1'000'000; }
    void advance_ns(std::uint64_t ns) { now_ += ns; }

private:
    std::uint64_t now_ = 1'000'000'000;
};

// How a loop sleeps. The default waits on a condition variable; the X11 and
// Win32 backends wait on their display connection or message queue.
class LoopWaiter {
public:
    virtual ~LoopWaiter() = default;
    // UI thread. Returns when wake() was called (since the last return), when
    // native events arrived (dispatching them), or after `timeout_ns`
    // (nullopt: no limit).
    virtual void wait(std::optional<std::uint64_t> timeout_ns) = 0;
    // Any thread; must not block for long and must not call back into the loop.
    virtual void wake() = 0;
};

class Timer;

namespace detail {
struct PostQueue;

// The timers one round has fired: a few in place, more on the heap.
class FiredTimers {
public:
    void add(Timer* t) {
        if (count_ < inline_.size())
            inline_[count_++] = t;
        else
            more_.push_back(t);
    }
    bool contains(const Timer* t) const {
        for (std::size_t i = 0; i < count_; ++i)
            if (inline_[i] == t) return true;
        for (const Timer* m : more_)
            if (m == t) return true;
        return false;
    }

private:
    std::array<Timer*, 4> inline_{};
    std::size_t count_ = 0;
    std::vector<Timer*> more_;
};
} // namespace detail

// A copyable handle through which any thread can post to a loop. Posting to a
// loop that has been closed or destroyed answers false and drops the closure.
class EventLoopProxy {
public:
    EventLoopProxy() = default;
    bool post(std::function<void()> task) const;
    bool valid() const { return queue_ != nullptr; }

private:
    friend class EventLoop;
    explicit EventLoopProxy(std::shared_ptr<detail::PostQueue> q) : queue_(std::move(q)) {}
    std::shared_ptr<detail::PostQueue> queue_;
};

class EventLoop {
public:
    explicit EventLoop(Clock& clock = system_clock());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop of the calling thread, made on first use with the system clock.
    static EventLoop& current();
    // Makes `loop` the calling thread's loop (tests, or a backend that made its
    // own); nullptr returns to the default. The caller keeps ownership.
    static void set_current(EventLoop* loop);

    // Any thread. Queues `task` to run on the loop's thread; false (and the task
    // is dropped) once the loop is closed.
    bool post(std::function<void()> task) { return proxy().post(std::move(task)); }
    EventLoopProxy proxy() const { return EventLoopProxy(queue_); }

    // Runs until quit(): posted closures, due timers and idle hooks, then
    // sleeps in the waiter until the next timer or a wake.
    void run();
    // Any thread: makes run() return after the current round. A quit that
    // comes before run() starts is kept, and that run() returns at once (a
    // thread told to stop while it is still setting up would otherwise never
    // hear it); the loop can run again afterwards.
    void quit();
    // Refuses every later post (called before the loop's thread ends).
    void close();
    bool closed() const;

    // One round without sleeping: the closures posted so far, the timers due by
    // the clock, then the idle hooks. Answers whether a closure or timer ran.
    bool run_pending();
    // Test driver: rounds until nothing is left to do now (at most `max_rounds`).
    void run_until_idle(int max_rounds = 100);

    // Called after every round, before the loop sleeps (windows settle and
    // redraw here). Answers an id for remove_idle_hook.
    int add_idle_hook(std::function<void()> hook);
    void remove_idle_hook(int id);

    // The waiter stays owned by the caller and must outlive its use here.
    void set_waiter(LoopWaiter* waiter);

    Clock& clock() const { return *clock_; }
    // The deadline of the earliest running timer, if any.
    std::optional<std::uint64_t> next_timer_deadline() const;

private:
    friend class Timer;
    void register_timer(Timer* t);
    void unregister_timer(Timer* t);
    bool fire_due_timers();

    Clock* clock_;
    std::shared_ptr<detail::PostQueue> queue_;
    std::vector<Timer*> timers_;
    struct IdleHook {
        int id;
        std::function<void()> fn;
    };
    std::vector<IdleHook> idle_hooks_;
    std::vector<int> hook_ids_; // the ids of one round's hooks, kept between rounds
    bool running_hooks_ = false;
    int next_hook_id_ = 1;
    std::atomic<bool> quit_{false};
    std::unique_ptr<LoopWaiter> default_waiter_;
};

enum class TimerMode : std::uint8_t { single_shot, repeated };

// A timer of the calling thread's loop (or of the loop given). Destroying or
// stopping it removes it; a closure never runs after that.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // (Re)starts in place with a new interval and closure.
    void start(TimerMode mode, std::uint64_t interval_ms, std::function<void()> on_expiry,
               EventLoop& loop = EventLoop::current());
    // Starts again from now with its interval and closure (a never-started timer: nothing).
    void restart();
    void stop();
    bool running() const { return running_; }
    std::uint64_t interval_ms() const { return interval_ms_; }

private:
    friend class EventLoop;
    EventLoop* loop_ = nullptr;
    std::function<void()> on_expiry_;
    std::uint64_t interval_ms_ = 0;
    std::uint64_t deadline_ns_ = 0;
    TimerMode mode_ = TimerMode::repeated;
    bool running_ = false;
};

} // namespace larkspur::ui
