// Runs the backends built with the allocation counter around their audio
// callbacks: after start-up nothing on the audio path may allocate.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "host/backends/audio_audit.h"
#include "host/backends/audio_backend.h"
#include "platform/platform.h"
#include "tests/support/jack_test_client.h"
#include "tests/host/backends/test_host.h"

using namespace larkspur;
using namespace larkspur::backends;

namespace {

// Runs the backend until blocks have flowed, clears the counter, runs more
// blocks and returns what was counted in between.
std::uint64_t allocations_while_running(AudioBackend& backend, test::TestHost& host, std::uint64_t blocks) {
    auto end = std::async(std::launch::async, [&] { return backend.run(host.callbacks()); });
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one. It also lets a timeout go on to the stop and wait
    // below.
    EXPECT_TRUE(test::wait_until([&] { return host.blocks.load() >= 3; }, 10000));
    // Clearing only after three blocks keeps allocations made during start-up and the first
    // callbacks out of the result.
    audit::reset();
    // Read after the reset, so the blocks waited for are counted from a cleared counter.
    std::uint64_t from = host.blocks.load();
    EXPECT_TRUE(test::wait_until([&] { return host.blocks.load() >= from + blocks; }, 20000));
    // Taken before stop, so that whatever shutting down allocates is not charged to the audio
    // path.
    std::uint64_t counted = audit::allocations();
    backend.stop();
    // The running lambda refers to the caller's backend and host, so it must have finished before
    // this function returns.
    end.wait();
    return counted;
}

} // namespace

// The counter itself works: an allocation in the callback is seen.
TEST(AudioCallbackAudit, CountsAnAllocationInTheCallback) {
    // This is the control for the other cases: their expected zero means something only if the
    // counter can also report an allocation.
    auto backend = create_backend(BackendKind::dummy);
    BackendConfig config;
    config.period_size = 64;
    ASSERT_TRUE(backend->start(config, {}).ok());
    test::TestHost host;
    auto end = std::async(std::launch::async, [&] { return backend->run(host.callbacks()); });
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() >= 2; }, 5000));
    audit::reset();
    host.allocate_in_callback.store(true);
    // The flag going back to false is the sign that the callback has taken up the request.
    ASSERT_TRUE(test::wait_until([&] { return !host.allocate_in_callback.load(); }, 5000));
    std::uint64_t blocks = host.blocks.load();
    // Waits for two further blocks: from 10 it needs 12, so the block that was under way when the
    // count was read has completed before the counter is checked.
    ASSERT_TRUE(test::wait_until([&] { return host.blocks.load() > blocks + 1; }, 5000));
    EXPECT_GE(audit::allocations(), 1u);
    backend->stop();
    end.wait();
}

TEST(AudioCallbackAudit, DummyPathAllocatesNothing) {
    auto backend = create_backend(BackendKind::dummy);
    BackendConfig config;
    config.period_size = 64;
    ASSERT_TRUE(backend->start(config, {}).ok());
    test::TestHost host(100);
    EXPECT_EQ(allocations_while_running(*backend, host, 50), 0u);
}

TEST(AudioCallbackAudit, JackPathAllocatesNothing) {
    if (!test::jack_tests_enabled())
        GTEST_SKIP() << "no JACK server for the tests (LARKSPUR_TEST_JACK unset, or not Linux)";
    auto backend = create_backend(BackendKind::jack);
    BackendConfig config;
    // The remainder has at most nine digits, so the name varies between runs yet stays within 18
    // characters.
    config.client_name = "lk-audit-" + std::to_string(platform::monotonic_ns() % 1000000000ull);
    ASSERT_TRUE(backend->start(config, {}).ok());
    test::TestHost host(100);
    EXPECT_EQ(allocations_while_running(*backend, host, 200), 0u);
}

#if !defined(_WIN32)
TEST(AudioCallbackAudit, AlsaPathAllocatesNothing) {
    auto backend = create_backend(BackendKind::system);
    BackendConfig config;
    config.output_device = "null";
    // With an input named as well, the capture side runs under the counter together with playback.
    config.input_device = "null";
    config.period_size = 256;
    ASSERT_TRUE(backend->start(config, {}).ok());
    test::TestHost host(100);
    EXPECT_EQ(allocations_while_running(*backend, host, 50), 0u);
}
#endif

#if defined(_WIN32)
// Under Wine this needs an audio device (the tests' private .asoundrc gives one).
TEST(AudioCallbackAudit, WasapiPathAllocatesNothing) {
    auto backend = create_backend(BackendKind::system);
    BackendConfig config;
    config.period_size = 480;
    auto started = backend->start(config, {});
    // A failed start skips the case instead of failing it, since a machine without an output
    // device says nothing about allocations.
    if (!started.ok()) GTEST_SKIP() << "no WASAPI output device here: " << started.error();
    test::TestHost host(100);
    EXPECT_EQ(allocations_while_running(*backend, host, 20), 0u);
}
#endif
