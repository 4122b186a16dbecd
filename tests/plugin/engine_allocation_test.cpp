// Proves that the audio path allocates nothing: this file replaces the global
// operator new of the whole test program with one that counts, but only while
// a test switches counting on, so the other tests here are not disturbed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/rack.h"
#include "native_test_support.h"
#include "plugin/duck_block.h"
#include "plugin/echo_block.h"

namespace {

// Both globals are constant-initialised, so they are usable even when operator new runs during the
// start-up of other translation units.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

// A request for 0 bytes becomes 1, because malloc(0) may return null while operator new must not.
// Nothing in here may use operator new itself, or it would recurse.
void* counted_allocation(std::size_t size) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size);
}
void* operator new[](std::size_t size) {
    return counted_allocation(size);
}
// This form reports failure as null. The exception has to be caught here, since letting it leave a
// noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size);
    } catch (...) {
        return nullptr;
    }
}
// Replaced together with operator new, because the memory comes from malloc and has to go back
// through free.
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

namespace larkspur {
namespace {

// Counts for as long as the object lives, across all threads. Use one at a time: a second one
// would zero the running count, and its destructor would stop counting for both.
class CountAllocations {
public:
    CountAllocations() {
        g_allocations.store(0);
        g_counting.store(true);
    }
    ~CountAllocations() { g_counting.store(false); }
    long count() const { return g_allocations.load(); }
};

// Runs an echo and a duck block in a rack and stores the number of allocations made during blocks
// 1 to blocks. Setup, buffers and block 0 stay outside the count. A null native table selects the
// engine's own filters.
void run_rack_blocks(const SharedNativeDspTable& native, int blocks, long& allocations) {
    auto params = PluginParams::create();
    const SidechainMeters meters = SidechainMeters::create();
    engine::Rack rack;
    rack.set_block(0, std::make_unique<EchoBlock>(params, 44100.0, native));
    rack.set_block(1, std::make_unique<DuckBlock>(params, 44100.0, meters, native));
    rack.append_order(0);
    rack.append_order(1);
    rack.prepare(48000.0);
    rack.reset();

    // Every feature on.
    params->at(ParamIndex::Drive).set_float(0.5f);
    params->at(ParamIndex::PingPong).set_bool(true);
    params->at(ParamIndex::PanDepth).set_float(1.0f);
    params->at(ParamIndex::VolDepth).set_float(0.8f);
    params->at(ParamIndex::FilterDepth).set_float(3.0f);
    params->at(ParamIndex::Gate).set_bool(true);
    params->at(ParamIndex::SidechainSource).set_int(2);
    params->at(ParamIndex::Sync).set_bool(true);
    params->at(ParamIndex::PanSync).set_bool(true);

    constexpr std::size_t n = 512;
    std::vector<float> ml(n), mr(n), sl(n), sr(n), scl(n), scr(n);
    std::uint32_t x = 7;
    const auto fill = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            x = x * 1664525u + 1013904223u;
            ml[i] = mr[i] = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
            scl[i] = scr[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        }
    };
    // Parameters change from block to block so that the code reacting to a change is counted too.
    // Time steps from 0.02 to 0.51 s, Sync flips every 7 blocks and Reverse every 20, so they meet
    // in varying combinations.
    const auto one_block = [&](int b) {
        params->at(ParamIndex::Time).set_float(0.02f + 0.01f * static_cast<float>(b % 50));
        params->at(ParamIndex::PanWave).set_int(b % 6);
        params->at(ParamIndex::Reverse).set_bool((b / 20) % 2 == 1);
        params->at(ParamIndex::Sync).set_bool((b / 7) % 2 == 1);
        params->at(ParamIndex::SidechainHp).set_float(20.0f + static_cast<float>(b));
        params->at(ParamIndex::SidechainAttack).set_float(1.0f + static_cast<float>(b % 9));
        fill();
        engine::BlockContext ctx(ml, mr, sl, sr, engine::SidechainPair{scl, scr});
        // Every third block reports no tempo, which takes the fallback to the Bpm parameter into
        // the counted run.
        rack.begin_block(engine::TransportInfo{b % 3 == 0 ? std::nan("") : 128.0, 48000.0});
        rack.process(ctx);
    };
    // A first block runs uncounted, so one-time work at the start does not enter the result.
    one_block(0);
    CountAllocations counter;
    for (int b = 1; b <= blocks; ++b) {
        one_block(b);
    }
    allocations = counter.count();
}

// A control for the tests below: their zero means something only if the replaced operator new is
// really the one in use.
TEST(EngineAllocation, CountingSeesAnAllocation) {
    static void* volatile sink = nullptr;
    CountAllocations counter;
    sink = ::operator new(16); // a direct call: never elided
    EXPECT_GE(counter.count(), 1);
    ::operator delete(sink);
}

TEST(EngineAllocation, RackBlocksAllocateNothingWithEngineFilters) {
    // Starts at -1 so that a run that never stored its count cannot pass as zero.
    long allocations = -1;
    run_rack_blocks(nullptr, 400, allocations);
    EXPECT_EQ(allocations, 0);
}

TEST(EngineAllocation, RackBlocksAllocateNothingWithNativeFilters) {
    LARKSPUR_REQUIRE_NATIVE();
    SharedNativeDspTable table = test::load_real_table();
    // A null table would quietly repeat the engine-filter test, so it must be ruled out before the
    // run.
    ASSERT_TRUE(table);
    long allocations = -1;
    run_rack_blocks(table, 400, allocations);
    EXPECT_EQ(allocations, 0);
}

} // namespace
} // namespace larkspur
