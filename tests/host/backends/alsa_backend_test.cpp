// The ALSA backend on ALSA's "null" device, which needs no hardware.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "host/backends/audio_backend.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::backends;

namespace {
// The cases start from this configuration and change the fields they test. 441 frames at 44100 Hz
// last exactly 10 ms, so block counts turn straight into time: 60 blocks are 600 ms.
BackendConfig null_output() {
    BackendConfig config;
    config.output_device = "null";
    config.sample_rate = 44100.0f;
    config.period_size = 441;
    config.tempo_bpm = 101.0;
    return config;
}
} // namespace

TEST(AlsaBackend, RunsOnTheNullDeviceAtTheConfiguredRateWithTheNotices) {
    auto backend = create_backend(BackendKind::system);
    EXPECT_STREQ(backend->name(), "ALSA");
    test::LogCapture log;
    auto started = backend->start(null_output(), log.logger());
    ASSERT_TRUE(started.ok()) << started.error();
    // Rate and block size are read after a successful start and before run, so start alone has to
    // settle them. The notices below are likewise due before any audio flows.
    EXPECT_EQ(backend->sample_rate(), 44100.0);
    EXPECT_EQ(backend->max_block_size(), 441u);
    // This notice belongs to a configuration whose input_device is unset; InputDeviceOnRequest
    // names one and expects it to be absent.
    EXPECT_TRUE(log.contains("Audio inputs are not connected automatically to prevent feedback. Use the "
                             "'--input-device' option to choose an input device."));
    EXPECT_TRUE(log.contains("Sidechain inputs are not supported with this audio backend"));

    test::TestHost host;
    // run holds its thread until stop is called, so it goes to another thread while this one
    // watches the block count. The future later hands over why the run ended.
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() >= 60; }, 10000));
    // The time spans from just after the launch to the sixtieth block, nominally 0.6 s. The 0.3 s
    // bound checked below leaves half of that, 30 periods, for what the backend may run ahead.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    backend->stop();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(end.get(), RunEnd::stopped);
    // The null device takes samples at once; the backend still keeps real time
    // (60 periods of 10 ms, less the buffer it may run ahead).
    EXPECT_GT(elapsed, 0.3);
    // Equality checks both sides: no block exceeded the announced maximum, and at least one filled
    // it.
    EXPECT_EQ(host.largest_block.load(), 441u);
    // The two counters can be compared exactly because run has already returned; during a run, a
    // block could be counted before its after-block call.
    EXPECT_EQ(host.after_blocks.load(), host.blocks.load());
    EXPECT_FALSE(host.nonsilent_input.load()); // no input device, silent sidechain
    EXPECT_FALSE(host.null_pointer.load());
    EXPECT_EQ(host.tempo.load(), 101.0);
    EXPECT_EQ(host.calls_outside_audio_role.load(), 0u) << "every callback runs in the audio role";
}

TEST(AlsaBackend, InputDeviceOnRequest) {
    auto backend = create_backend(BackendKind::system);
    BackendConfig config = null_output();
    // Both directions now use the null device, so capture is opened as well as playback.
    config.input_device = "null";
    test::LogCapture log;
    auto started = backend->start(config, log.logger());
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_FALSE(log.contains("Audio inputs are not connected"));
    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() >= 5; }, 10000));
    backend->stop();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

// An empty or unknown device name lists the devices and fails the start.
TEST(AlsaBackend, EmptyOrUnknownDeviceNamesListTheDevices) {
    // An unset option and an empty string are different requests here: nullopt asks for no such
    // device, while "" is a name that has to be refused.
    struct Case {
        std::optional<std::string> output, input, midi_in, midi_out;
        const char* list_heading;
    };
    // Rows for inputs and MIDI ports keep the output at "null", which is known to open, so the
    // failure comes from the one name under test.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, std::nullopt, "The available output devices are:"},
        {"larkspur-no-such-device", std::nullopt, std::nullopt, std::nullopt,
         "The available output devices are:"},
        {"null", "", std::nullopt, std::nullopt, "The available input devices are:"},
        {"null", "larkspur-no-such-device", std::nullopt, std::nullopt, "The available input devices are:"},
        {"null", std::nullopt, "", std::nullopt, "The available MIDI inputs are:"},
        {"null", std::nullopt, "larkspur-no-such-port", std::nullopt, "The available MIDI inputs are:"},
        {"null", std::nullopt, std::nullopt, "", "The available MIDI outputs are:"},
    };
    for (const Case& c : cases) {
        BackendConfig config = null_output();
        config.output_device = c.output;
        config.input_device = c.input;
        config.midi_input = c.midi_in;
        config.midi_output = c.midi_out;
        test::LogCapture log;
        // The backend is a temporary destroyed at the end of this statement, so the error text
        // read below has to outlive it.
        auto started = create_backend(BackendKind::system)->start(config, log.logger());
        EXPECT_FALSE(started.ok()) << c.list_heading;
        EXPECT_TRUE(started.error().find("ALSA") != std::string::npos) << started.error();
        EXPECT_TRUE(log.contains(c.list_heading)) << c.list_heading;
    }
}

TEST(AlsaBackend, UnusableRateOrPeriodIsAStartError) {
    // Each row spoils one value and keeps the other usable. NaN needs its own row because it
    // compares false with everything: a test such as rate <= 0 would let it through.
    for (auto [rate, period] :
         {std::pair{0.0f, 256u}, std::pair{std::nanf(""), 256u}, std::pair{48000.0f, 0u}}) {
        BackendConfig config = null_output();
        config.sample_rate = rate;
        config.period_size = period;
        EXPECT_FALSE(create_backend(BackendKind::system)->start(config, {}).ok()) << rate << " " << period;
    }
}
