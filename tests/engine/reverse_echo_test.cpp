#include "engine/reverse_echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace larkspur::engine {
namespace {

TEST(ReverseEcho, SilenceForOneWindowThenEachWindowBackwards) {
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_window_seconds(0.01); // 10 frames
    ASSERT_EQ(echo.window(), 10u);
    std::vector<double> out;
    for (int i = 0; i < 40; ++i) {
        // A ramp up to +6 dB over full scale: below the loop's soft limit.
        out.push_back(echo.step((i + 1.0) / 20.0, -(i + 1.0) / 20.0).left);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i], 0.0) << i;
    }
    EXPECT_TRUE(echo.ready());
    // Frames 10..19 play inputs 10, 9, ..., 1; frames 20..29 play 20 .. 11 (in twentieths).
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(out[10 + i], (10.0 - i) / 20.0) << i;
        EXPECT_DOUBLE_EQ(out[20 + i], (20.0 - i) / 20.0) << i;
    }
}

TEST(ReverseEcho, WindowOfHalfASecondAt48k) {
    ReverseEcho echo(48000.0);
    echo.allocate();
    echo.set_window_seconds(0.5);
    EXPECT_EQ(echo.window(), 24000u);
    int silent = 0;
    while (!echo.ready()) {
        EXPECT_EQ(echo.step(1.0, 1.0).left, 0.0);
        ++silent;
    }
    EXPECT_EQ(silent, 24000);
    EXPECT_DOUBLE_EQ(echo.step(0.0, 0.0).left, 1.0);
}

TEST(ReverseEcho, SmallTimeChangesKeepPlayingLargerOnesRestart) {
    ReverseEcho echo(48000.0);
    echo.allocate();
    echo.set_window_seconds(0.5);
    for (int i = 0; i < 24005; ++i) {
        echo.step(0.5, 0.5);
    }
    ASSERT_TRUE(echo.ready());
    echo.set_window_seconds(0.5 + 0.4 / 48000.0); // under half a sample
    EXPECT_TRUE(echo.ready());
    EXPECT_EQ(echo.window(), 24000u);
    echo.set_window_seconds(0.5 + 1.0 / 48000.0);
    EXPECT_FALSE(echo.ready());
    EXPECT_EQ(echo.window(), 24001u);
    EXPECT_EQ(echo.step(1.0, 1.0).left, 0.0);
    // Clamped to 10 ms .. 2 s.
    echo.set_window_seconds(0.0);
    EXPECT_EQ(echo.window(), 480u);
    echo.set_window_seconds(9.0);
    EXPECT_EQ(echo.window(), 96000u);
}

TEST(ReverseEcho, FeedbackIsClampedAndItsSumStaysFinite) {
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_feedback(1.7);
    EXPECT_DOUBLE_EQ(echo.feedback(), 1.0);
    echo.set_feedback(-1.0);
    EXPECT_DOUBLE_EQ(echo.feedback(), 0.0);
    echo.set_window_seconds(0.01);
    // At 1 every window adds onto the next up to the hard bound; a feedback
    // set above 1 (held to 1) is a runaway and meets the soft limit instead.
    const struct {
        double feedback;
        LoopBound bound;
        double lowest, highest;
    } rows[] = {{1.0, LoopBound::clamp, kFeedbackLimit, kFeedbackLimit},
                {1.7, LoopBound::bend, kLoopKnee, kLoopCeiling}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.feedback);
        echo.set_feedback(r.feedback);
        EXPECT_DOUBLE_EQ(echo.feedback(), 1.0);
        EXPECT_EQ(echo.bound(), r.bound);
        echo.reset();
        double largest = 0.0;
        for (int i = 0; i < 200000; ++i) {
            const double y = echo.step(1.0, 1.0).left;
            ASSERT_TRUE(std::isfinite(y));
            largest = std::max(largest, y);
        }
        EXPECT_GE(largest, r.lowest);
        EXPECT_LE(largest, r.highest);
    }
}

// What a window plays is fed back into the capture one frame after it is
// played, so an impulse returns once per window, backwards and scaled.
TEST(ReverseEcho, OutputIsFedBackIntoTheNextCapture) {
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_window_seconds(0.01); // 10 frames
    echo.set_feedback(0.5);
    std::vector<double> out;
    for (int i = 0; i < 80; ++i) {
        out.push_back(echo.step(i == 0 ? 1.0 : 0.0, 0.0).left);
    }
    for (int i = 0; i < 80; ++i) {
        const double expected = i == 19 ? 1.0 : i == 39 ? 0.5 : i == 59 ? 0.25 : i == 79 ? 0.125 : 0.0;
        EXPECT_DOUBLE_EQ(out[i], expected) << "frame " << i;
    }
}

// A window sized at a high rate used to stay as it was when the rings were
// reallocated for a lower rate, and capturing it wrote past the window buffers.
TEST(ReverseEcho, ReallocatingKeepsTheWindowWithinTheRings) {
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_window_seconds(0.01);
    echo.allocate();
    EXPECT_EQ(echo.window(), 10u) << "the window length stays";

    ReverseEcho high(96000.0);
    high.allocate();
    high.set_window_seconds(2.0);
    ASSERT_EQ(high.window(), 192000u);
    high.set_sample_rate(1000.0);
    high.allocate();
    EXPECT_EQ(high.length(), 2004u);
    EXPECT_EQ(high.window(), 2002u);
    for (int i = 0; i < 6000; ++i) {
        ASSERT_TRUE(std::isfinite(high.step(1.0, 1.0).left));
    }
    EXPECT_TRUE(high.ready());
    high.set_window_seconds(2.0);
    EXPECT_EQ(high.window(), 2000u);
}

TEST(ReverseEcho, ResetRefillsTheFirstWindow) {
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_window_seconds(0.01);
    for (int i = 0; i < 15; ++i) {
        echo.step(1.0, 1.0);
    }
    echo.reset();
    EXPECT_FALSE(echo.ready());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(echo.step(1.0, 1.0).left, 0.0);
    }
    EXPECT_DOUBLE_EQ(echo.step(0.0, 0.0).left, 1.0);
}

// A rate no device runs at (a typo on the command line, a host's garbage) is
// held to the engine's range, so no size or window in frames is ever a
// float-to-integer conversion out of range.
TEST(ReverseEcho, UnusableRatesAreHeldToTheEngineRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {1e30, 3e9, inf, nan, -inf, 0.0}) {
        ReverseEcho echo(rate);
        echo.allocate();
        EXPECT_LE(echo.length(), 2'000'004u) << rate;
        EXPECT_GE(echo.length(), 6u) << rate;
        echo.set_window_seconds(2.0);
        EXPECT_LE(echo.window(), echo.length() - 2) << rate;
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(echo.step(1.0, -1.0).left)) << rate;
        }
    }
}

} // namespace
} // namespace larkspur::engine
