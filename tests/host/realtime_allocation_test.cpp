// Counts heap allocations on the thread that runs the audio callbacks. The
// global operator new of this test program is replaced; only an armed thread
// counts, so gtest's own allocations elsewhere do not disturb the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "host/standalone_host.h"
#include "platform/platform.h"

// The replacements pair malloc with free themselves; GCC cannot see that
// through inlined allocators and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
thread_local bool t_armed = false;
thread_local std::size_t t_allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (t_armed) {
        ++t_allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace fs = std::filesystem;
using namespace larkspur;
using namespace larkspur::host;

// The audio side of the host: blocks, editor changes and a whole-state load
// with unchanged rate and block size, without a single allocation.
TEST(RealtimeAllocation, BlocksEditorChangesAndStateLoadsAllocateNothing) {
    auto saved = platform::get_env("LOCALAPPDATA");
    fs::path dir = fs::temp_directory_path() / ("larkspur-alloc-" + std::to_string(platform::monotonic_ns()));
    fs::create_directories(dir);
    platform::set_env("LOCALAPPDATA", dir.string());
    {
        StandaloneConfig config;
        config.sample_rate = 48000.0f;
        config.period_size = 256;
        auto backend = backends::create_backend(backends::BackendKind::dummy);
        ASSERT_TRUE(backend->start(config.backend_config(), {}).ok());
        StandaloneHost host(config, std::move(backend));
        ASSERT_FALSE(host.prepare().has_value());
        auto& params = *host.plugin()->params();
        // Every feature on, so every path of the blocks runs.
        params.at(ParamIndex::Reverse).set_bool(true);
        params.at(ParamIndex::Gate).set_bool(true);
        params.at(ParamIndex::PingPong).set_bool(true);
        params.at(ParamIndex::PanDepth).set_float(1.0f);
        params.at(ParamIndex::VolDepth).set_float(1.0f);
        params.at(ParamIndex::FilterDepth).set_float(3.0f);
        params.at(ParamIndex::Drive).set_float(0.5f);

        std::vector<float> in(256), side(256), left(256), right(256);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] = (i % 32 < 16) ? 0.5f : -0.5f;
            side[i] = in[i];
        }
        backends::AudioBlock block{
            {in.data(), in.data()}, {side.data(), side.data()}, {left.data(), right.data()}, 256, 120.0};
        StateLoad load = host.make_state_load({{"feedback", {0, StateValue::Kind::f32, 0.9f}}}, {});
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(host.process_block(block));
            host.after_block();
        }

        t_allocations = 0;
        t_armed = true;
        for (int i = 0; i < 200; ++i) {
            if (i == 50) {
                (void)host.editor_changes().try_push({static_cast<std::uint32_t>(ParamIndex::Mix), 0.9f});
            }
            if (i == 100) {
                (void)host.state_channel().offer(&load);
            }
            (void)host.process_block(block);
            host.after_block();
        }
        t_armed = false;
        EXPECT_EQ(t_allocations, 0u);
        EXPECT_TRUE(load.done.load());
        EXPECT_FLOAT_EQ(params.at(ParamIndex::Feedback).float_value(), 0.9f);
    }
    platform::set_env("LOCALAPPDATA", saved);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
