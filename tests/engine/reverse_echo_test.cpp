#include "engine/reverse_echo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace larkspur::engine {
namespace {

TEST(ReverseEcho, SilenceForOneWindowThenEachWindowBackwards)
{
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_window_seconds(0.01); // 10 frames
    ASSERT_EQ(echo.window(), 10u);
    std::vector<double> out;
    for (int i = 0; i < 40; ++i) {
        out.push_back(echo.step(i + 1.0, -(i + 1.0)).left);
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(out[i], 0.0) << i;
    }
    EXPECT_TRUE(echo.ready());
    // Frames 10..19 play inputs 10, 9, ..., 1; frames 20..29 play 20 .. 11.
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(out[10 + i], 10.0 - i) << i;
        EXPECT_DOUBLE_EQ(out[20 + i], 20.0 - i) << i;
    }
}

TEST(ReverseEcho, WindowOfHalfASecondAt48k)
{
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

TEST(ReverseEcho, SmallTimeChangesKeepPlayingLargerOnesRestart)
{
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

TEST(ReverseEcho, FeedbackIsClampedAndItsSumStaysFinite)
{
    ReverseEcho echo(1000.0);
    echo.allocate();
    echo.set_feedback(1.7);
    EXPECT_DOUBLE_EQ(echo.feedback(), 1.0);
    echo.set_feedback(-1.0);
    EXPECT_DOUBLE_EQ(echo.feedback(), 0.0);
    echo.set_feedback(1.0);
    echo.set_window_seconds(0.01);
    double largest = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double y = echo.step(1.0, 1.0).left;
        ASSERT_TRUE(std::isfinite(y));
        largest = std::max(largest, y);
    }
    EXPECT_LE(largest, kFeedbackLimit);
}

TEST(ReverseEcho, ResetRefillsTheFirstWindow)
{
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

} // namespace
} // namespace larkspur::engine
