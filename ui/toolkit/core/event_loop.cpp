#include "ui/toolkit/core/event_loop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/platform.h"
#include "platform/thread_owned.h"

namespace larkspur::ui {

namespace detail {

// The part of a loop that other threads reach: the queue of posted closures
// and the waiter to wake. Shared with every EventLoopProxy.
struct PostQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    LoopWaiter* waiter = nullptr;
    bool closed = false;
};

} // namespace detail

namespace {

class MonotonicClock final : public Clock {
public:
    std::uint64_t now_ns() const override { return platform::monotonic_ns(); }
};

// Sleeps on a condition variable; wake() may come from any thread.
class ConditionWaiter final : public LoopWaiter {
public:
    void wait(std::optional<std::uint64_t> timeout_ns) override {
        std::unique_lock lock(mutex_);
        if (timeout_ns)
            cv_.wait_for(lock, std::chrono::nanoseconds(*timeout_ns), [&] { return woken_; });
        else
            cv_.wait(lock, [&] { return woken_; });
        woken_ = false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

thread_local EventLoop* t_current = nullptr;
std::unique_ptr<EventLoop>& default_loop() {
    return platform::thread_owned<std::unique_ptr<EventLoop>>();
}

} // namespace

Clock& system_clock() {
    static MonotonicClock clock;
    return clock;
}

bool EventLoopProxy::post(std::function<void()> task) const {
    if (!queue_) return false;
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return false;
    queue_->tasks.push_back(std::move(task));
    if (queue_->waiter) queue_->waiter->wake();
    return true;
}

EventLoop::EventLoop(Clock& clock)
    : clock_(&clock), queue_(std::make_shared<detail::PostQueue>()),
      default_waiter_(std::make_unique<ConditionWaiter>()) {
    queue_->waiter = default_waiter_.get();
}

EventLoop::~EventLoop() {
    close();
    {
        std::lock_guard lock(queue_->mutex);
        queue_->waiter = nullptr;
        queue_->tasks.clear();
    }
    for (Timer* t : timers_) {
        t->loop_ = nullptr;
        t->running_ = false;
    }
    if (t_current == this) t_current = nullptr;
}

EventLoop& EventLoop::current() {
    if (t_current) return *t_current;
    auto& loop = default_loop();
    if (!loop) loop = std::make_unique<EventLoop>();
    return *loop;
}

void EventLoop::set_current(EventLoop* loop) {
    t_current = loop;
}

void EventLoop::set_waiter(LoopWaiter* waiter) {
    std::lock_guard lock(queue_->mutex);
    queue_->waiter = waiter ? waiter : default_waiter_.get();
}

void EventLoop::quit() {
    quit_.store(true);
    std::lock_guard lock(queue_->mutex);
    if (queue_->waiter) queue_->waiter->wake();
}

void EventLoop::close() {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
}

bool EventLoop::closed() const {
    std::lock_guard lock(queue_->mutex);
    return queue_->closed;
}

bool EventLoop::run_pending() {
    bool ran = false;
    // Only what was posted before this round: a closure that posts again runs
    // in the next round, so a self-reposting task cannot starve the timers.
    // Most rounds of an idle window have no post: they make no batch (an
    // empty deque allocates).
    std::unique_lock lock(queue_->mutex);
    if (!queue_->tasks.empty()) {
        std::deque<std::function<void()>> batch;
        batch.swap(queue_->tasks);
        lock.unlock();
        for (auto& task : batch) {
            task();
            ran = true;
        }
    } else {
        lock.unlock();
    }
    if (fire_due_timers()) ran = true;
    // Hooks may be added or removed by a hook; iterate over ids (in a list
    // kept between rounds, or a new one when a hook runs a round itself).
    std::vector<int> nested;
    std::vector<int>& ids = running_hooks_ ? nested : hook_ids_;
    const bool outer = !running_hooks_;
    running_hooks_ = true;
    ids.clear();
    for (auto& h : idle_hooks_) ids.push_back(h.id);
    for (int id : ids) {
        auto it = std::find_if(idle_hooks_.begin(), idle_hooks_.end(), [&](auto& h) { return h.id == id; });
        if (it != idle_hooks_.end()) {
            auto fn = it->fn;
            fn();
        }
    }
    if (outer) running_hooks_ = false;
    return ran;
}

void EventLoop::run_until_idle(int max_rounds) {
    for (int i = 0; i < max_rounds; ++i)
        if (!run_pending()) {
            std::lock_guard lock(queue_->mutex);
            if (queue_->tasks.empty()) return;
        }
}

void EventLoop::run() {
    while (!quit_.load()) {
        run_pending();
        if (quit_.load()) break;
        std::optional<std::uint64_t> timeout;
        bool posted;
        {
            std::lock_guard lock(queue_->mutex);
            posted = !queue_->tasks.empty();
        }
        // The waiter is where a window backend reads its events and paints:
        // it gets its turn in every round, without sleeping while posts are
        // queued, or a thread that keeps posting (a host moving a parameter)
        // would leave the windows unpainted and their input unread.
        if (posted) {
            timeout = 0;
        } else if (auto deadline = next_timer_deadline()) {
            std::uint64_t now = clock_->now_ns();
            timeout = *deadline > now ? *deadline - now : 0;
        }
        LoopWaiter* waiter;
        {
            std::lock_guard lock(queue_->mutex);
            waiter = queue_->waiter;
        }
        waiter->wait(timeout);
    }
    quit_.store(false);
}

int EventLoop::add_idle_hook(std::function<void()> hook) {
    int id = next_hook_id_++;
    idle_hooks_.push_back({id, std::move(hook)});
    return id;
}

void EventLoop::remove_idle_hook(int id) {
    std::erase_if(idle_hooks_, [&](auto& h) { return h.id == id; });
}

void EventLoop::register_timer(Timer* t) {
    if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) timers_.push_back(t);
}

void EventLoop::unregister_timer(Timer* t) {
    std::erase(timers_, t);
}

std::optional<std::uint64_t> EventLoop::next_timer_deadline() const {
    std::optional<std::uint64_t> best;
    for (Timer* t : timers_)
        if (t->running_ && (!best || t->deadline_ns_ < *best)) best = t->deadline_ns_;
    return best;
}

bool EventLoop::fire_due_timers() {
    bool fired = false;
    std::uint64_t now = clock_->now_ns();
    // One expiry per timer and round, earliest first; a closure may stop,
    // restart or destroy any timer, so the list is searched again each time.
    // A round fires one or two: they are kept in place, not in a new list.
    detail::FiredTimers done;
    for (;;) {
        Timer* due = nullptr;
        for (Timer* t : timers_)
            if (t->running_ && t->deadline_ns_ <= now && !done.contains(t) &&
                (!due || t->deadline_ns_ < due->deadline_ns_))
                due = t;
        if (!due) break;
        done.add(due);
        std::uint64_t interval_ns = std::max<std::uint64_t>(due->interval_ms_, 1) * 1'000'000;
        if (due->mode_ == TimerMode::repeated) {
            due->deadline_ns_ += interval_ns;
            if (due->deadline_ns_ <= now) due->deadline_ns_ = now + interval_ns; // fell behind: skip
        } else {
            due->running_ = false;
            unregister_timer(due);
        }
        auto fn = due->on_expiry_; // the closure may restart the timer with another
        fired = true;
        if (fn) fn();
    }
    return fired;
}

Timer::~Timer() {
    stop();
}

void Timer::start(TimerMode mode, std::uint64_t interval_ms, std::function<void()> on_expiry,
                  EventLoop& loop) {
    if (loop_ && loop_ != &loop) loop_->unregister_timer(this);
    loop_ = &loop;
    mode_ = mode;
    interval_ms_ = interval_ms;
    on_expiry_ = std::move(on_expiry);
    restart();
}

void Timer::restart() {
    if (!loop_) return;
    deadline_ns_ = loop_->clock().now_ns() + interval_ms_ * 1'000'000;
    running_ = true;
    loop_->register_timer(this);
}

void Timer::stop() {
    running_ = false;
    if (loop_) loop_->unregister_timer(this);
}

} // namespace larkspur::ui
