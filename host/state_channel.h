// Whole-state loads from the host's main thread (or the editor) to the audio
// thread. The requester builds a StateLoad, with every value already matched
// to its dense parameter index, hands it over and waits for the reply; the
// audio thread polls once after every block, applies the load and replies by
// setting `done`. The audio thread never allocates or frees a load: the
// requester owns it from start to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/main_thread_tasks.h"

namespace larkspur::host {

struct StateValue {
    enum class Kind : std::uint8_t { f32, i32, boolean };
    std::uint32_t param_index = 0;
    Kind kind = Kind::f32;
    float f32 = 0.0f;     // float parameters: the plain value in its unit
    std::int32_t i32 = 0; // integer parameters, and choices by index
    bool boolean = false;
};

struct StateLoad {
    StateLoad() = default;
    // Moving is for building a load; a load in flight never moves.
    StateLoad(StateLoad&& other) noexcept : values(std::move(other.values)) {}
    StateLoad& operator=(StateLoad&&) = delete;

    std::vector<StateValue> values;
    // Set by the audio thread (release) when the load has been applied.
    std::atomic<bool> done{false};
};

// One load in flight at a time. An offered load is awaited until the audio
// thread has applied it and queued its notice (answered), and the offer wakes
// the main thread, which then looks for the notice (main_thread_tasks.h).
class StateChannel {
public:
    // Raised by every offer; none: nobody is woken. Set before any offer.
    void set_wake(MainThreadWake* wake) { wake_ = wake; }

    // Requester: false while another load is still waiting.
    bool offer(StateLoad* load) {
        awaited_.handed_over();
        StateLoad* expected = nullptr;
        if (!pending_.compare_exchange_strong(expected, load, std::memory_order_acq_rel)) {
            awaited_.taken_back();
            return false;
        }
        if (wake_ != nullptr) wake_->raise();
        return true;
    }
    // Requester: takes an offered load back if the audio thread has not taken
    // it yet; true when it was withdrawn.
    bool withdraw(StateLoad* load) {
        StateLoad* expected = load;
        if (!pending_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
            return false;
        }
        awaited_.taken_back();
        return true;
    }
    // Audio thread: the waiting load, or nullptr.
    StateLoad* poll() {
        if (pending_.load(std::memory_order_relaxed) == nullptr) {
            return nullptr;
        }
        return pending_.exchange(nullptr, std::memory_order_acq_rel);
    }
    // Audio thread: the reply.
    static void complete(StateLoad* load) { load->done.store(true, std::memory_order_release); }
    // Audio thread: the polled load is applied and its notice queued.
    void answered() { awaited_.answered(); }
    // Loads offered and not yet answered.
    bool awaited() const { return awaited_.any(); }

private:
    std::atomic<StateLoad*> pending_{nullptr};
    AwaitedAnswers awaited_;
    MainThreadWake* wake_ = nullptr;
};

} // namespace larkspur::host
