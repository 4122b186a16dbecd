// Waits for a condition that another thread or process brings about. Header-only.
#pragma once

#include <chrono>
#include <thread>

namespace larkspur::test {

// Waits (at most timeout_ms) until pred() holds; returns its last value.
template <typename Pred> bool wait_until(Pred pred, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace larkspur::test
