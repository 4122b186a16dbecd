// The delay line and the reverse echo work on runs of frames in spans (between
// the ring's wrap, a window's end, and for the delay line the reach of its
// reads). Whatever the run lengths, the result must be the frame-by-frame
// result bit for bit: these cases put the splits at every awkward place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/delay_line.h"
#include "engine/reverse_echo.h"

namespace larkspur::engine {
namespace {

// A deterministic test signal with some noise in it.
std::vector<double> signal(std::size_t n, double freq, std::uint32_t seed) {
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.6 * std::sin(freq * static_cast<double>(i)) +
               0.2 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

// Run lengths cycled through: single frames, short and long runs, lengths
// that straddle the ring's wrap at different offsets.
constexpr std::size_t kRuns[] = {1, 64, 3, 257, 17, 1000, 2, 63, 511};

struct DelayCase {
    const char* name;
    DelayConfig config;
    double rate;
    bool move_time; // a new time every few runs: the glide is in motion
};

TEST(RunForms, DelayLineRunsEqualFrameSteps) {
    const DelayCase cases[] = {
        {"plain", {0.25, 0.5, 1.0, 4000.0, 0.0, false}, 48000.0, false},
        {"driven ping-pong", {0.11, 0.9, 1.0, 900.0, 2.5, true}, 48000.0, false},
        {"shorter than a run", {0.0004, 0.7, 0.5, 3000.0, 0.0, false}, 48000.0, false},
        {"one sample", {0.0, 0.99, 1.0, 0.0, 0.0, false}, 8000.0, false},
        // The longest delay reads just ahead of the write position, where the run writes later.
        {"two seconds", {2.0, 0.8, 1.0, 2500.0, 0.5, true}, 8000.0, false},
        {"gliding", {0.3, 0.6, 1.0, 6000.0, 1.0, false}, 44100.0, true},
        {"runaway", {0.01, 1.1, 1.0, 20000.0, 0.0, true}, 48000.0, false},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        DelayLine stepped(c.rate);
        DelayLine runs(c.rate);
        stepped.configure(c.config);
        runs.configure(c.config);
        // Several passes over the ring so that every wrap offset comes by.
        const std::size_t total = 3 * runs.length() + 777;
        const auto left = signal(total, 0.013, 7);
        const auto right = signal(total, 0.021, 11);
        std::vector<double> out_left(total), out_right(total);
        std::size_t start = 0;
        for (std::size_t k = 0; start < total; ++k) {
            const std::size_t m = std::min(kRuns[k % std::size(kRuns)], total - start);
            if (c.move_time && k % 5 == 4) {
                DelayConfig moved = c.config;
                moved.time = 0.02 + 0.3 * static_cast<double>(k % 7) / 7.0;
                stepped.configure(moved);
                runs.configure(moved);
            }
            runs.process(&left[start], &right[start], &out_left[start], &out_right[start], m);
            for (std::size_t i = start; i < start + m; ++i) {
                const StereoFrame y = stepped.step(left[i], right[i]);
                ASSERT_EQ(y.left, out_left[i]) << "frame " << i;
                ASSERT_EQ(y.right, out_right[i]) << "frame " << i;
            }
            start += m;
        }
        EXPECT_EQ(stepped.current_delay(), runs.current_delay());
    }
}

TEST(RunForms, ReverseEchoRunsEqualFrameSteps) {
    for (const double feedback : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(feedback);
        ReverseEcho stepped(48000.0);
        ReverseEcho runs(48000.0);
        for (ReverseEcho* r : {&stepped, &runs}) {
            r->allocate();
            r->set_window_seconds(0.0213);
            r->set_feedback(feedback);
        }
        const std::size_t total = 2 * runs.length() + 4321;
        const auto left = signal(total, 0.017, 3);
        const auto right = signal(total, 0.029, 5);
        std::vector<double> out_left(total), out_right(total);
        std::size_t start = 0;
        for (std::size_t k = 0; start < total; ++k) {
            const std::size_t m = std::min(kRuns[k % std::size(kRuns)], total - start);
            if (k % 40 == 39) { // a new window: cleared before the next frame
                const double seconds = k % 80 == 79 ? 0.05 : 0.0213;
                stepped.set_window_seconds(seconds);
                runs.set_window_seconds(seconds);
            }
            runs.process(&left[start], &right[start], &out_left[start], &out_right[start], m);
            for (std::size_t i = start; i < start + m; ++i) {
                const StereoFrame y = stepped.step(left[i], right[i]);
                ASSERT_EQ(y.left, out_left[i]) << "frame " << i;
                ASSERT_EQ(y.right, out_right[i]) << "frame " << i;
            }
            start += m;
        }
    }
}

} // namespace
} // namespace larkspur::engine
