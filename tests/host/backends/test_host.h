// A stand-in for the host's side of the backend interface: it delays In L by
// a fixed number of frames into Out L, copies Sidechain L to Out R, and keeps
// what the tests ask about (counts, tempo, block sizes, ramp continuity).
// Everything on the audio path is preallocated.
#pragma once

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/backends/audio_backend.h"
#include "platform/thread_role.h"
#include "tests/support/wait_until.h"

namespace larkspur::test {

struct TestHost {
    explicit TestHost(std::uint32_t delay = 0) : ring(delay + 1, 0.0f), delay_frames(delay) {}

    std::vector<float> ring;
    std::uint32_t delay_frames;
    std::size_t ring_pos = 0;

    std::atomic<std::uint64_t> blocks{0}, frames{0}, after_blocks{0};
    std::atomic<double> tempo{0.0};
    std::atomic<std::uint32_t> largest_block{0};
    std::atomic<std::uint32_t> allowed_block{0}; // blocks larger than this are faults
    std::atomic<std::uint64_t> oversized_blocks{0};
    std::atomic<bool> nonsilent_input{false};
    std::atomic<bool> null_pointer{false};
    // In L carries a ramp 0, 1, 2, ... (mod ramp_period); a break is a lost frame.
    bool check_ramp = false;
    float ramp_period = 0.0f;
    float last_ramp = -1.0f; // audio thread only
    std::atomic<bool> ramp_seen{false};
    std::atomic<std::uint64_t> ramp_breaks{0};
    std::atomic<float> first_break_want{0.0f}, first_break_got{0.0f};
    std::atomic<std::uint32_t> first_break_block{0};
    std::atomic<std::int64_t> stop_after_blocks{-1};
    std::atomic<bool> allocate_in_callback{false};

    std::atomic<int> reconfigures{0};
    std::atomic<double> reconfigured_rate{0.0};
    std::atomic<std::uint32_t> reconfigured_block{0};
    std::atomic<bool> reconfigured_on_audio_thread{false};
    std::atomic<std::thread::id> audio_thread{};
    // Calls made outside the audio thread's role (the thread checks' marking;
    // always 0 where the checks are not compiled in).
    std::atomic<std::uint64_t> calls_outside_audio_role{0};
    std::atomic<bool> reconfigured_in_audio_role{false};

    backends::BackendCallbacks callbacks() {
        backends::BackendCallbacks cb;
        cb.user = this;
        cb.process = &TestHost::process;
        cb.after_block = &TestHost::after_block;
        cb.reconfigure = &TestHost::reconfigure;
        return cb;
    }

    static bool process(void* user, const backends::AudioBlock& block) {
        auto* self = static_cast<TestHost*>(user);
        self->audio_thread.store(std::this_thread::get_id());
        if (kThreadChecks && current_thread_role() != ThreadRole::audio)
            self->calls_outside_audio_role.fetch_add(1);
        std::int64_t limit = self->stop_after_blocks.load();
        if (limit >= 0 && self->blocks.load() >= static_cast<std::uint64_t>(limit)) return false;
        if (self->allocate_in_callback.exchange(false)) {
            // Through an atomic, so the optimiser cannot drop the pair.
            static std::atomic<int*> escape{nullptr};
            escape.store(new int(1));
            delete escape.exchange(nullptr);
        }
        for (const float* p : {block.in[0], block.in[1], block.sidechain[0], block.sidechain[1]}) {
            if (!p) {
                self->null_pointer.store(true);
                return true;
            }
        }
        for (std::uint32_t i = 0; i < block.frames; ++i) {
            if (block.in[0][i] != 0.0f || block.in[1][i] != 0.0f || block.sidechain[0][i] != 0.0f ||
                block.sidechain[1][i] != 0.0f) {
                self->nonsilent_input.store(true, std::memory_order_relaxed);
            }
            self->ring[self->ring_pos] = block.in[0][i];
            std::size_t read = (self->ring_pos + 1) % self->ring.size();
            block.out[0][i] = self->ring[read];
            self->ring_pos = read;
            block.out[1][i] = block.sidechain[0][i];
            if (self->check_ramp) {
                float v = block.in[0][i];
                // Checked from the first non-zero sample on: the source is
                // connected while the backend already runs.
                if (self->last_ramp > 0.0f) {
                    float want = std::fmod(self->last_ramp + 1.0f, self->ramp_period);
                    if (v != want && self->ramp_breaks.fetch_add(1, std::memory_order_relaxed) == 0) {
                        self->first_break_want.store(want);
                        self->first_break_got.store(v);
                        self->first_break_block.store(block.frames);
                    }
                }
                self->last_ramp = v;
                if (v > 0.0f) self->ramp_seen.store(true, std::memory_order_relaxed);
            }
        }
        std::uint32_t allowed = self->allowed_block.load();
        if (allowed && block.frames > allowed) self->oversized_blocks.fetch_add(1);
        if (block.frames > self->largest_block.load()) self->largest_block.store(block.frames);
        self->tempo.store(block.tempo_bpm);
        self->frames.fetch_add(block.frames);
        self->blocks.fetch_add(1);
        return true;
    }

    static void after_block(void* user) {
        auto* self = static_cast<TestHost*>(user);
        if (kThreadChecks && current_thread_role() != ThreadRole::audio)
            self->calls_outside_audio_role.fetch_add(1);
        self->after_blocks.fetch_add(1);
    }

    static void reconfigure(void* user, double rate, std::uint32_t max_block) {
        auto* self = static_cast<TestHost*>(user);
        if (std::this_thread::get_id() == self->audio_thread.load())
            self->reconfigured_on_audio_thread.store(true);
        if (current_thread_role() == ThreadRole::audio) self->reconfigured_in_audio_role.store(true);
        self->reconfigured_rate.store(rate);
        self->reconfigured_block.store(max_block);
        self->allowed_block.store(max_block);
        self->reconfigures.fetch_add(1);
    }
};

// Collects the backend's messages.
struct LogCapture {
    mutable std::mutex mutex;
    std::vector<std::pair<backends::LogLevel, std::string>> lines;
    backends::BackendLogger logger() {
        return {[](void* user, backends::LogLevel level, std::string_view text) {
                    auto* self = static_cast<LogCapture*>(user);
                    std::lock_guard lock(self->mutex);
                    self->lines.emplace_back(level, std::string(text));
                },
                this};
    }
    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& l) { return l.second.find(text) != std::string::npos; });
    }
};

} // namespace larkspur::test
