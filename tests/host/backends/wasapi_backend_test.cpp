// The WASAPI backend under Wine: it either runs on Wine's audio or fails to
// start with a message; both are what the host expects.
#include <gtest/gtest.h>

#include <iostream>

#include <chrono>
#include <future>

#include "host/backends/audio_backend.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::backends;

// A failed start ends in a skip, but only after its message is checked. Otherwise run() goes on
// its own thread, so that this thread can watch the block count and call stop().
TEST(WasapiBackend, RunsOnTheDefaultDeviceOrFailsWithAMessage) {
    auto backend = create_backend(BackendKind::system);
    EXPECT_STREQ(backend->name(), "WASAPI");
    test::LogCapture log;
    BackendConfig config;
    config.sample_rate = 48000.0f;
    config.period_size = 480;
    auto started = backend->start(config, log.logger());
    if (!started.ok()) {
        EXPECT_FALSE(started.error().empty());
        GTEST_SKIP() << "no WASAPI output device here: " << started.error();
    }
    EXPECT_EQ(backend->sample_rate(), 48000.0);
    // The block limit is the configured period, 480 frames or 10 ms at 48000 Hz, and the largest
    // block seen is held to it below.
    EXPECT_EQ(backend->max_block_size(), 480u);
    EXPECT_TRUE(log.contains("Audio inputs are not connected automatically to prevent feedback. Use the "
                             "'--input-device' option to choose an input device."));
    EXPECT_TRUE(log.contains("Sidechain inputs are not supported with this audio backend"));
    // Declared before the future on purpose: a future from std::async waits in its destructor, and
    // locals go in reverse order, so the host outlives the callbacks that use it.
    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    // The result is not checked here; if the wait times out, the block count after stop() reports
    // it.
    test::wait_until([&] { return host.blocks.load() >= 10; }, 5000);
    backend->stop();
    // The counters are compared only once run() has returned. While it runs, process() has counted
    // a block before after_block() does, so the two may differ by one.
    ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(host.blocks.load(), 10u);
    EXPECT_EQ(host.after_blocks.load(), host.blocks.load());
    EXPECT_LE(host.largest_block.load(), 480u);
    EXPECT_FALSE(host.null_pointer.load());
    // No input device was configured, so the input and sidechain buffers must exist but hold
    // zeros.
    EXPECT_FALSE(host.nonsilent_input.load());
}

TEST(WasapiBackend, EmptyOrUnknownDeviceNamesListTheDevices) {
    struct Case {
        // An unset option leaves the choice to the backend, while an empty string counts as a name
        // and must fail with the list like an unknown one.
        std::optional<std::string> output, input, midi_in, midi_out;
        const char* list_heading;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, std::nullopt, "The available output devices are:"},
        {"larkspur-no-such-device", std::nullopt, std::nullopt, std::nullopt,
         "The available output devices are:"},
        {std::nullopt, "larkspur-no-such-device", std::nullopt, std::nullopt,
         "The available input devices are:"},
        {std::nullopt, std::nullopt, "", std::nullopt, "The available MIDI inputs are:"},
        {std::nullopt, std::nullopt, std::nullopt, "larkspur-no-such-port",
         "The available MIDI outputs are:"},
    };
    for (const Case& c : cases) {
        BackendConfig config;
        config.output_device = c.output;
        config.input_device = c.input;
        config.midi_input = c.midi_in;
        config.midi_output = c.midi_out;
        test::LogCapture log;
        // The backend is a temporary, gone after this statement; the result and the log keep what
        // the checks need.
        auto started = create_backend(BackendKind::system)->start(config, log.logger());
        EXPECT_FALSE(started.ok()) << c.list_heading;
        // Without any device at all the start fails before it gets to list.
        if (log.lines.empty()) continue;
        EXPECT_TRUE(log.contains(c.list_heading)) << c.list_heading;
    }
}

// An input device chosen by the name the device list shows: its signal goes
// through the FIFO into the host's input pair.
TEST(WasapiBackend, InputDeviceByItsListedName) {
    BackendConfig config;
    config.period_size = 480;
    // The empty name makes this first start fail on purpose, just to get the device list into the
    // log.
    config.input_device = "";
    test::LogCapture list;
    EXPECT_FALSE(create_backend(BackendKind::system)->start(config, list.logger()).ok());
    std::string first;
    // Takes the first entry under the heading: a list of "Mic A" and "Mic B" gives "Mic A".
    // Without a further newline the count is huge and substr stops at the end of the text.
    for (const auto& [level, text] : list.lines) {
        const std::string heading = "The available input devices are:\n  ";
        if (text.rfind(heading, 0) == 0)
            first = text.substr(heading.size(), text.find('\n', heading.size()) - heading.size());
    }
    if (first.empty() || first == "(none)") GTEST_SKIP() << "no WASAPI input device here";
    config.input_device = first;
    auto backend = create_backend(BackendKind::system);
    test::LogCapture log;
    auto started = backend->start(config, log.logger());
    if (!started.ok())
        GTEST_SKIP() << "the input device '" << first << "' did not start: " << started.error();
    // The notice that the first test expects without an input device must be gone now that one is
    // chosen.
    EXPECT_FALSE(log.contains("Audio inputs are not connected"));
    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    EXPECT_TRUE(test::wait_until([&] { return host.blocks.load() >= 10; }, 5000));
    backend->stop();
    ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Only the pointers are checked, not silence, as a real input may deliver any signal.
    EXPECT_FALSE(host.null_pointer.load());
}
