// The per-block figures that the audio thread adds up and the metrics thread
// takes out once a second. Every field is an atomic: the audio thread is the
// only writer (adds, compare-and-swap maxima, plain stores), the metrics thread
// the only reader (it swaps each field back to 0).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

namespace larkspur {

// Holds a float as its bit pattern so it can be swapped and maximised atomically.
class AtomicF32 {
public:
    float load() const { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }
    void store(float v) { bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed); }
    float exchange(float v) {
        return std::bit_cast<float>(
            bits_.exchange(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed));
    }
    // Raises the value to v. Both are never negative, so comparing the bit
    // patterns as unsigned integers orders them as floats.
    void fetch_max(float v) {
        const std::uint32_t want = std::bit_cast<std::uint32_t>(v);
        std::uint32_t seen = bits_.load(std::memory_order_relaxed);
        while (want > seen && !bits_.compare_exchange_weak(seen, want, std::memory_order_relaxed)) {
        }
    }

private:
    std::atomic<std::uint32_t> bits_{0};
};

inline void atomic_fetch_max(std::atomic<std::uint64_t>& cell, std::uint64_t v) {
    std::uint64_t seen = cell.load(std::memory_order_relaxed);
    while (v > seen && !cell.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
}

// One second's figures as the metrics thread took them.
struct MetricsSnapshot {
    std::uint64_t blocks = 0;
    std::uint64_t frames = 0;
    std::uint64_t busy_ns = 0;
    std::uint64_t max_ns = 0;
    float peak = 0, rms = 0, gr_db = 0, sample_rate = 0, delay_ms = 0, mix = 0, tone_hz = 0;
};

struct ProcessMetrics {
    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> busy_ns{0};
    std::atomic<std::uint64_t> max_ns{0};
    AtomicF32 peak;        // largest absolute output sample over the blocks
    AtomicF32 rms;         // of the last block, both channels together
    AtomicF32 gr_db;       // largest gain reduction over the blocks, dB
    AtomicF32 sample_rate; // Hz
    AtomicF32 delay_ms;    // 1000 x the time parameter
    AtomicF32 mix;
    AtomicF32 tone_hz;

    // Takes everything out when at least one block was counted; otherwise
    // leaves the other fields alone and returns blocks 0.
    MetricsSnapshot take() {
        MetricsSnapshot s;
        s.blocks = blocks.exchange(0, std::memory_order_relaxed);
        if (s.blocks == 0) {
            return s;
        }
        s.frames = frames.exchange(0, std::memory_order_relaxed);
        s.busy_ns = busy_ns.exchange(0, std::memory_order_relaxed);
        s.max_ns = max_ns.exchange(0, std::memory_order_relaxed);
        s.peak = peak.exchange(0);
        s.rms = rms.exchange(0);
        s.gr_db = gr_db.exchange(0);
        s.sample_rate = sample_rate.exchange(0);
        s.delay_ms = delay_ms.exchange(0);
        s.mix = mix.exchange(0);
        s.tone_hz = tone_hz.exchange(0);
        return s;
    }
};

} // namespace larkspur
