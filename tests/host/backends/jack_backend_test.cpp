// The JACK backend against real JACK servers: the shared one that the test
// script starts, and private ones for the tests that stop a server, change its
// buffer size or set a transport master.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "host/backends/audio_backend.h"
#include "platform/platform.h"
#include "tests/support/jack_test_client.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::test;
using backends::BackendConfig;
using backends::BackendKind;
using backends::RunEnd;

namespace {

std::string unique_name(const std::string& stem) {
    return stem + "-" + std::to_string(platform::monotonic_ns() % 1000000000ull);
}

#define REQUIRE_JACK()                                                                                       \
    do {                                                                                                     \
        if (!jack_tests_enabled())                                                                           \
            GTEST_SKIP() << "no JACK server for the tests (LARKSPUR_TEST_JACK unset, or not Linux)";         \
    } while (0)

// A backend running on its own thread, stopped and joined on the way out.
struct RunningBackend {
    std::unique_ptr<backends::AudioBackend> backend = backends::create_backend(BackendKind::jack);
    std::future<RunEnd> end;
    void run(TestHost& host) {
        auto cb = host.callbacks();
        end = std::async(std::launch::async, [this, cb] { return backend->run(cb); });
    }
    ~RunningBackend() {
        backend->stop();
        if (end.valid()) end.wait();
    }
};

std::size_t first_above(const std::vector<float>& v, std::size_t n, float threshold) {
    for (std::size_t i = 0; i < n; ++i) {
        if (std::abs(v[i]) > threshold) return i;
    }
    return n;
}

} // namespace

TEST(JackBackend, NoServerIsAStartErrorAndNeverStartsOne) {
    ScopedJackServerName absent(unique_name("larkspur-absent"));
    auto backend = backends::create_backend(BackendKind::jack);
    EXPECT_STREQ(backend->name(), "JACK");
    LogCapture log;
    BackendConfig config;
    config.client_name = unique_name("lk-none");
    auto started = backend->start(config, log.logger());
    ASSERT_FALSE(started.ok());
    EXPECT_FALSE(started.error().empty());
    // Starting a server of our own would have made a second attempt succeed.
    auto again = backends::create_backend(BackendKind::jack)->start(config, log.logger());
    EXPECT_FALSE(again.ok());
}

TEST(JackBackend, ReportsTheServersRateAndBlockSizeAndTheInputNotice) {
    REQUIRE_JACK();
    auto backend = backends::create_backend(BackendKind::jack);
    LogCapture log;
    BackendConfig config;
    config.client_name = unique_name("lk-rate");
    config.sample_rate = 44100.0f; // ignored with JACK
    config.period_size = 64;       // ignored with JACK
    ASSERT_TRUE(backend->start(config, log.logger()).ok());
    EXPECT_EQ(backend->sample_rate(), 48000.0);
    EXPECT_EQ(backend->max_block_size(), 256u);
    EXPECT_TRUE(log.contains("Audio inputs are not connected automatically to prevent feedback. Use the "
                             "'--connect-jack-inputs' option to connect the input ports."));
}

// In L reaches the host delayed by exactly the host's own delay (the backend
// adds none), and the sidechain ports reach the host as its sidechain pair.
TEST(JackBackend, InputsAndSidechainReachTheHostAndItsOutputReachesOut) {
    REQUIRE_JACK();
    const std::uint32_t delay = 1000;
    TestHost host(delay);
    std::string src_name = unique_name("lk-src");
    auto src = JackTestClient::open(src_name, 4, 0, 0);
    const std::size_t length = 96000;
    auto sink = JackTestClient::open(unique_name("lk-sink"), 0, 3, length);
    ASSERT_TRUE(src && sink);
    // An impulse every half second, so that a cycle lost under load (an
    // xrun) leaves others to measure.
    std::vector<float> impulse(24000, 0.0f);
    impulse[100] = 1.0f;
    src->set_signal(0, impulse, true);
    src->set_signal(2, {0.5f}, true);
    ASSERT_TRUE(src->activate() && sink->activate());

    RunningBackend running;
    BackendConfig config;
    config.client_name = unique_name("lk-route");
    config.connect_jack_inputs =
        src_name + ":out_1," + src_name + ":out_2," + src_name + ":out_3," + src_name + ":out_4";
    LogCapture log;
    ASSERT_TRUE(running.backend->start(config, log.logger()).ok());
    running.run(host);
    ASSERT_TRUE(wait_until(
        [&] { return sink->connected(src_name + ":out_4", config.client_name + ":Sidechain_2"); }, 5000));
    EXPECT_TRUE(sink->connected(src_name + ":out_1", config.client_name + ":In_1"));
    EXPECT_TRUE(sink->connected(src_name + ":out_2", config.client_name + ":In_2"));
    EXPECT_TRUE(sink->connected(src_name + ":out_3", config.client_name + ":Sidechain_1"));
    EXPECT_FALSE(log.contains("Audio inputs are not connected"));
    EXPECT_FALSE(log.contains("Could not connect"));
    ASSERT_TRUE(sink->connect(src->output_name(0), sink->input_name(0)));
    ASSERT_TRUE(sink->connect(config.client_name + ":Out_1", sink->input_name(1)));
    ASSERT_TRUE(sink->connect(config.client_name + ":Out_2", sink->input_name(2)));
    // The sink records before the source plays, so it sees the impulse itself.
    sink->arm();
    ASSERT_TRUE(wait_until([&] { return sink->recorded() > 0; }, 5000));
    src->arm();
    ASSERT_TRUE(wait_until([&] { return sink->recorded() >= length; }, 20000));

    // Each impulse the sink saw directly, and how much later it came out of Out.
    std::vector<long> offsets;
    const auto& ref = sink->recording(0);
    const auto& out = sink->recording(1);
    for (std::size_t i = 0; i + delay + 2048 < length; ++i) {
        if (ref[i] < 0.5f) continue;
        std::size_t o = first_above(
            std::vector<float>(out.begin() + i + delay - 1024, out.begin() + i + delay + 1024), 2048, 0.5f);
        if (o < 2048) offsets.push_back(static_cast<long>(o) - 1024);
    }
    ASSERT_FALSE(offsets.empty()) << "xruns " << sink->xruns();
    // Under load the server may skip or reorder a cycle (an xrun) and move
    // what the sink sees by whole periods; without xruns the delay is exact.
    for (long late : offsets) {
        if (sink->xruns() == 0) {
            EXPECT_EQ(late, 0);
        } else {
            EXPECT_EQ(((late % 256) + 256) % 256, 0) << late;
        }
    }
    EXPECT_FLOAT_EQ(sink->recording(2)[length - 1], 0.5f);
    EXPECT_EQ(host.after_blocks.load(), host.blocks.load());
    EXPECT_DOUBLE_EQ(host.tempo.load(), 120.0);
    EXPECT_FALSE(host.null_pointer.load());
    EXPECT_EQ(host.calls_outside_audio_role.load(), 0u) << "every callback runs in the audio role";
}

// One port name connects every input to it.
TEST(JackBackend, OnePortNameFeedsEveryInput) {
    REQUIRE_JACK();
    TestHost host;
    std::string src_name = unique_name("lk-one");
    auto src = JackTestClient::open(src_name, 1, 0, 0);
    auto sink = JackTestClient::open(unique_name("lk-onesink"), 0, 2, 4800);
    ASSERT_TRUE(src && sink);
    src->set_signal(0, {0.25f}, true);
    ASSERT_TRUE(src->activate() && sink->activate());
    RunningBackend running;
    BackendConfig config;
    config.client_name = unique_name("lk-onebk");
    config.connect_jack_inputs = src_name + ":out_1";
    ASSERT_TRUE(running.backend->start(config, {}).ok());
    running.run(host);
    ASSERT_TRUE(wait_until(
        [&] { return sink->connected(src_name + ":out_1", config.client_name + ":Sidechain_2"); }, 5000));
    ASSERT_TRUE(sink->connect(config.client_name + ":Out_1", sink->input_name(0))); // In L
    ASSERT_TRUE(sink->connect(config.client_name + ":Out_2", sink->input_name(1))); // Sidechain L
    src->arm();
    sink->arm();
    ASSERT_TRUE(wait_until([&] { return sink->recorded() >= 4800; }, 10000));
    EXPECT_FLOAT_EQ(sink->recording(0)[4799], 0.25f);
    EXPECT_FLOAT_EQ(sink->recording(1)[4799], 0.25f);
}

TEST(JackBackend, AConnectionToAMissingPortIsLoggedAndTheBackendRunsOn) {
    REQUIRE_JACK();
    TestHost host;
    RunningBackend running;
    BackendConfig config;
    config.client_name = unique_name("lk-miss");
    config.connect_jack_inputs = "nobody:here";
    config.connect_jack_midi_input = "nobody:midi";
    LogCapture log;
    ASSERT_TRUE(running.backend->start(config, log.logger()).ok());
    running.run(host);
    ASSERT_TRUE(
        wait_until([&] { return log.contains("Could not connect the JACK port 'nobody:midi'"); }, 5000));
    EXPECT_TRUE(log.contains("Could not connect the JACK port 'nobody:here'"));
    EXPECT_TRUE(wait_until([&] { return host.blocks.load() > 4; }, 5000));
}

TEST(JackBackend, HostStopFlagEndsTheRun) {
    REQUIRE_JACK();
    TestHost host;
    host.stop_after_blocks.store(3);
    auto backend = backends::create_backend(BackendKind::jack);
    BackendConfig config;
    config.client_name = unique_name("lk-stop");
    ASSERT_TRUE(backend->start(config, {}).ok());
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(end.get(), RunEnd::stopped);
    EXPECT_EQ(host.blocks.load(), 3u);
}

TEST(JackBackend, StopBeforeRunReturnsAtOnce) {
    REQUIRE_JACK();
    TestHost host;
    auto backend = backends::create_backend(BackendKind::jack);
    BackendConfig config;
    config.client_name = unique_name("lk-early");
    ASSERT_TRUE(backend->start(config, {}).ok());
    backend->stop();
    EXPECT_EQ(backend->run(host.callbacks()), RunEnd::stopped);
}

// ---- private servers -----------------------------------------------------------

TEST(JackBackend, TransportTempoWhenBarAndBeatAreValidElseTheConfiguredOne) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-tempo"));
    ASSERT_TRUE(server);
    ScopedJackServerName scoped(server->name());
    TestHost host;
    RunningBackend running;
    BackendConfig config;
    config.tempo_bpm = 133.0;
    auto started = running.backend->start(config, {});
    ASSERT_TRUE(started.ok()) << started.error();
    running.run(host);
    ASSERT_TRUE(wait_until([&] { return host.blocks.load() > 4; }, 5000));
    EXPECT_DOUBLE_EQ(host.tempo.load(), 133.0);
    auto master = JackTestClient::open("lk-master", 0, 0, 0);
    ASSERT_TRUE(master && master->activate());
    ASSERT_TRUE(master->provide_tempo(90.0));
    EXPECT_TRUE(wait_until([&] { return host.tempo.load() == 90.0; }, 5000)) << host.tempo.load();
}

TEST(JackBackend, ServerShutdownIsLoggedAndRunEnds) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-gone"));
    ASSERT_TRUE(server);
    ScopedJackServerName scoped(server->name());
    TestHost host;
    auto backend = backends::create_backend(BackendKind::jack);
    LogCapture log;
    auto started = backend->start({}, log.logger());
    ASSERT_TRUE(started.ok()) << started.error();
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_TRUE(wait_until([&] { return host.blocks.load() > 4; }, 5000));
    server->stop();
    if (end.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        // Stuck: say where, then leave without waiting for the stuck thread.
        ADD_FAILURE() << "run() did not return; shutdown logged: "
                      << log.contains("The JACK server has shut down");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_EQ(end.get(), RunEnd::server_gone);
    EXPECT_TRUE(log.contains("The JACK server has shut down"));
    // The program is told to end as on Ctrl-C.
    EXPECT_TRUE(platform::interrupt_requested());
    platform::clear_interrupt();
    backend.reset(); // closing after the server went away must not hang or crash
}

// A larger buffer: blocks stay within what the plugin was initialised with
// until the host re-initialised it off the audio thread, and no frame is lost.
TEST(JackBackend, BufferSizeGrowthLosesNoFrame) {
    REQUIRE_JACK();
    auto server = PrivateJackServer::start(unique_name("larkspur-bufsize"), 256);
    ASSERT_TRUE(server);
    ScopedJackServerName scoped(server->name());
    TestHost host;
    host.check_ramp = true;
    host.ramp_period = 1 << 20;
    host.allowed_block.store(256);
    auto src = JackTestClient::open("lk-ramp", 1, 0, 0);
    ASSERT_TRUE(src);
    std::vector<float> ramp(1 << 20);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    src->set_signal(0, ramp, true);
    src->arm();
    ASSERT_TRUE(src->activate());

    RunningBackend running;
    BackendConfig config;
    config.connect_jack_inputs = "lk-ramp:out_1";
    auto started = running.backend->start(config, {});
    ASSERT_TRUE(started.ok()) << started.error();
    running.run(host);
    ASSERT_TRUE(wait_until([&] { return host.blocks.load() > 20 && host.ramp_seen.load(); }, 5000));
    ASSERT_TRUE(src->set_buffer_size(1024));
    ASSERT_TRUE(wait_until([&] { return host.reconfigures.load() > 0; }, 5000));
    std::uint64_t at_change = host.frames.load();
    ASSERT_TRUE(wait_until([&] { return host.frames.load() > at_change + 48000; }, 10000));
    EXPECT_EQ(host.reconfigured_block.load(), 1024u);
    EXPECT_EQ(host.reconfigured_rate.load(), 48000.0);
    EXPECT_FALSE(host.reconfigured_on_audio_thread.load());
    EXPECT_FALSE(host.reconfigured_in_audio_role.load());
    EXPECT_EQ(running.backend->max_block_size(), 1024u);
    EXPECT_EQ(host.largest_block.load(), 1024u);
    EXPECT_EQ(host.oversized_blocks.load(), 0u);
    // A cycle the server itself skipped (an xrun under load) breaks the ramp
    // without any fault of the backend; only a run without xruns is conclusive.
    if (src->xruns() > 0) GTEST_SKIP() << "the server reported xruns; the frame check is not conclusive";
    EXPECT_EQ(host.ramp_breaks.load(), 0u)
        << "wanted " << host.first_break_want.load() << ", got " << host.first_break_got.load()
        << " in a block of " << host.first_break_block.load();
}
