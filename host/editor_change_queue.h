// Parameter changes from the editor to the audio thread. The host's editor
// context pushes (any thread); the audio thread drains it after every block.
// A change that finds the queue full is dropped without a message. Every
// change pushed is awaited until the audio thread has answered it, and wakes
// the main thread, which then looks for the answer (main_thread_tasks.h).
#pragma once

#include <cstdint>
#include <optional>

#include "host/bounded_queue.h"
#include "host/main_thread_tasks.h"

namespace larkspur::host {

struct EditorChange {
    std::uint32_t param_index = 0; // dense index into the parameter set's declaration order
    float normalized = 0.0f;       // 0 .. 1
};

inline constexpr std::size_t kEditorChangeCapacity = 2048;

class EditorChangeQueue {
public:
    static constexpr std::size_t capacity() { return kEditorChangeCapacity; }
    // Raised by every push; none: nobody is woken. Set before any push.
    void set_wake(MainThreadWake* wake) { wake_ = wake; }

    // False when the queue is full; the change is then dropped by the caller.
    bool try_push(const EditorChange& change) {
        awaited_.handed_over();
        if (!queue_.try_push(change)) {
            awaited_.taken_back();
            return false;
        }
        if (wake_ != nullptr) wake_->raise();
        return true;
    }
    // Audio thread: the next change; answered() once it is dealt with.
    std::optional<EditorChange> try_pop() { return queue_.try_pop(); }
    void answered() { awaited_.answered(); }
    // Changes pushed and not yet answered.
    bool awaited() const { return awaited_.any(); }

private:
    BoundedQueue<EditorChange, kEditorChangeCapacity> queue_;
    AwaitedAnswers awaited_;
    MainThreadWake* wake_ = nullptr;
};

} // namespace larkspur::host
