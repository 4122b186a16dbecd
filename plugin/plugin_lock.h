// The lock the host keeps the plugin instance behind: one byte. The audio
// thread holds it for each block; the host's main thread around the editor
// factory and the start-up initialise and reset; the audio thread again for
// the initialise and reset of a state load. A contended acquire spins a
// little and then sleeps until the holder lets go.
#pragma once

#include <atomic>

namespace larkspur {

class PluginLock {
public:
    void lock() noexcept {
        for (int spin = 0; spin < 64; ++spin) {
            if (try_lock()) {
                return;
            }
        }
        while (locked_.exchange(true, std::memory_order_acquire)) {
            locked_.wait(true, std::memory_order_relaxed);
        }
    }
    bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept {
        locked_.store(false, std::memory_order_release);
        locked_.notify_one();
    }

private:
    std::atomic<bool> locked_{false};
};

} // namespace larkspur
