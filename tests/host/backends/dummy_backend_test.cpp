// The dummy backend: one process call per period with silent inputs and a
// silent sidechain, at the configured rate, until stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#endif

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

// What one run's periods were: how many, the first and last one's times, and
// how often the thread had gone to sleep by then (Linux only).
struct Pacing {
    std::atomic<std::uint64_t> blocks{0};
    std::chrono::steady_clock::time_point first, last; // the audio thread's; read after it ended
    long sleeps_at_first = 0, sleeps_at_last = 0;

    static long sleeps() {
#if defined(__linux__)
        rusage usage{};
        if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nvcsw;
#endif
        return 0;
    }
    static bool process(void* user, const AudioBlock&) {
        auto* self = static_cast<Pacing*>(user);
        const auto now = std::chrono::steady_clock::now();
        if (self->blocks.load() == 0) {
            self->first = now;
            self->sleeps_at_first = sleeps();
        }
        self->last = now;
        self->sleeps_at_last = sleeps();
        self->blocks.fetch_add(1);
        return true;
    }
};

// Fault mended: a period was slept in slices of 10 ms, so at 48 kHz and 512
// frames (10.7 ms) the thread woke twice for every period. It sleeps once per
// period now, to a deadline that moves by whole periods: over a second it
// calls as many times as periods have passed.
TEST(DummyBackend, KeepsItsPeriodCountOverASecondAndSleepsOncePerPeriod) {
    auto backend = create_backend(BackendKind::dummy);
    BackendConfig config;
    config.sample_rate = 48000.0f;
    config.period_size = 512;
    ASSERT_TRUE(backend->start(config, {}).ok());
    Pacing pacing;
    BackendCallbacks callbacks;
    callbacks.user = &pacing;
    callbacks.process = &Pacing::process;
    auto end = std::async(std::launch::async, [&] { return backend->run(callbacks); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    backend->stop();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const std::uint64_t blocks = pacing.blocks.load();
    ASSERT_GT(blocks, 50u);
    const double span = std::chrono::duration<double>(pacing.last - pacing.first).count();
    const double periods = span / (512.0 / 48000.0);
    EXPECT_NEAR(double(blocks - 1), periods, 2.0) << "over " << span << " s";
#if defined(__linux__)
    const double sleeps_per_period =
        double(pacing.sleeps_at_last - pacing.sleeps_at_first) / double(blocks - 1);
    EXPECT_LT(sleeps_per_period, 1.3) << "the thread woke more often than once per period";
    EXPECT_GT(sleeps_per_period, 0.7) << "the thread did not sleep between periods";
#endif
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

// stop() is seen well before a long period's deadline.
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
