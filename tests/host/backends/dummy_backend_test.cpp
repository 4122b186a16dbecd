// The dummy backend: one process call per period with silent inputs and a
// silent sidechain, at the configured rate, until stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "host/backends/audio_backend.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::backends;

TEST(DummyBackend, CallsOncePerPeriodWithSilenceUntilStopped) {
    auto backend = create_backend(BackendKind::dummy);
    EXPECT_STREQ(backend->name(), "dummy");
    BackendConfig config;
    config.sample_rate = 44100.0f;
    config.period_size = 441; // 10 ms
    config.tempo_bpm = 87.5;
    test::LogCapture log;
    ASSERT_TRUE(backend->start(config, log.logger()).ok());
    EXPECT_EQ(backend->sample_rate(), 44100.0);
    EXPECT_EQ(backend->max_block_size(), 441u);
    EXPECT_TRUE(log.lines.empty());

    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() >= 30; }, 5000));
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    backend->stop();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(end.get(), RunEnd::stopped);
    // It sleeps to each deadline: 30 periods of 10 ms cannot come much sooner.
    EXPECT_GT(elapsed, 0.2);
    EXPECT_EQ(host.largest_block.load(), 441u);
    EXPECT_EQ(host.frames.load(), host.blocks.load() * 441);
    EXPECT_EQ(host.after_blocks.load(), host.blocks.load());
    EXPECT_FALSE(host.nonsilent_input.load());
    EXPECT_FALSE(host.null_pointer.load());
    EXPECT_EQ(host.tempo.load(), 87.5);
    EXPECT_EQ(host.calls_outside_audio_role.load(), 0u) << "every callback runs in the audio role";
}

TEST(DummyBackend, TheHostStopFlagLeavesTheLoop) {
    auto backend = create_backend(BackendKind::dummy);
    ASSERT_TRUE(backend->start({}, {}).ok());
    test::TestHost host;
    host.stop_after_blocks.store(2);
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(host.blocks.load(), 2u);
    EXPECT_EQ(host.after_blocks.load(), 2u);
}

// A long period is slept in slices: stop() is seen well before its deadline.
TEST(DummyBackend, StopInterruptsALongPeriod) {
    auto backend = create_backend(BackendKind::dummy);
    BackendConfig config;
    config.sample_rate = 1000.0f;
    config.period_size = 60000; // one minute
    ASSERT_TRUE(backend->start(config, {}).ok());
    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() == 1; }, 5000));
    backend->stop();
    EXPECT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(DummyBackend, UnusableRateOrPeriodFallsBackWithAWarning) {
    struct Case {
        float rate;
        std::uint32_t period;
        double want_rate;
        std::uint32_t want_period;
    };
    const Case cases[] = {
        {0.0f, 256, 48000.0, 256},
        {-5.0f, 256, 48000.0, 256},
        {std::numeric_limits<float>::quiet_NaN(), 256, 48000.0, 256},
        {std::numeric_limits<float>::infinity(), 256, 48000.0, 256},
        {44100.0f, 0, 44100.0, 512},
        // Beyond what any device runs at: buffers that do not fit in memory.
        {3e9f, 256, 48000.0, 256},
        {1e30f, 256, 48000.0, 256},
        {44100.0f, 4294967295u, 44100.0, 512},
        {44100.0f, (1u << 20) + 1, 44100.0, 512},
        // The largest usable values are kept.
        {1e6f, 1u << 20, 1e6, 1u << 20},
    };
    for (const Case& c : cases) {
        auto backend = create_backend(BackendKind::dummy);
        BackendConfig config;
        config.sample_rate = c.rate;
        config.period_size = c.period;
        test::LogCapture log;
        ASSERT_TRUE(backend->start(config, log.logger()).ok());
        EXPECT_EQ(backend->sample_rate(), c.want_rate) << c.rate;
        EXPECT_EQ(backend->max_block_size(), c.want_period) << c.period;
        const bool kept = c.want_rate == c.rate && c.want_period == c.period;
        EXPECT_EQ(log.lines.size(), kept ? 0u : 1u) << c.rate << " " << c.period;
    }
}
