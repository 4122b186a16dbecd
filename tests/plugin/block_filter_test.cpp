/*
 * Compares the two filter paths the plugin's blocks can use: NativeFilter, which works through the
 * native library's shared function table, and the engine's double-precision section. The fixture
 * loads the real table and skips its tests where the libraries are not built. Repeatable noise
 * goes through both paths and the largest difference is bounded, while the counters designs() and
 * library_designs() show when a cutoff change led to a design and when that design reached the
 * library. The last test does the comparison on whole echo and duck blocks, where passing the
 * table to the constructor chooses the native path.
 */
#include "plugin/block_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "native_test_support.h"
#include "plugin/duck_block.h"
#include "plugin/echo_block.h"
#include "block_test_support.h"

namespace larkspur {
namespace {

// A fixed seed gives the same samples on every run and platform, so a failure can be repeated and
// two calls can be compared.
std::vector<double> noise(std::size_t frames) {
    std::vector<double> v(frames);
    std::uint32_t x = 12345;
    for (double& s : v) {
        // The 32-bit unsigned product wraps around by definition, and the generator relies on
        // that.
        x = x * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, as the low ones of such a generator vary least. Dividing by
        // 2^24 gives 0 up to but not including 1, so the samples run from -0.5 to just under 0.5.
        s = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    }
    return v;
}

struct NativeFilterFixture : ::testing::Test {
    SharedNativeDspTable table;
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies
        // can use the table without checking it.
        if (!test::native_libraries_built()) {
            GTEST_SKIP() << "native libraries not built";
        }
        table = test::load_real_table();
        ASSERT_TRUE(table);
    }
};

// The same section in the library (single precision) and in the engine
// (double precision) agree within single-precision rounding.
TEST_F(NativeFilterFixture, NativeAndEngineSectionsAgree) {
    struct Case {
        FilterType type;
        double rate;
        double cutoff;
    };
    for (const Case c :
         {Case{FilterType::LowPass, 48000.0, 6000.0}, Case{FilterType::HighPass, 48000.0, 120.0},
          Case{FilterType::LowPass, 44100.0, 1000.0}, Case{FilterType::HighPass, 96000.0, 500.0}}) {
        SCOPED_TRACE(c.cutoff);
        NativeFilter native(table, c.type, c.rate, c.cutoff);
        // The engine is told the Q of 0.707 while NativeFilter is given none, so the two agree
        // only if the native section works with the same value.
        engine::Biquad engine(c.type == FilterType::LowPass ? engine::BiquadKind::LowPass
                                                            : engine::BiquadKind::HighPass,
                              c.rate, c.cutoff, 0.707);
        double worst = 0.0;
        for (double x : noise(20000)) {
            // Both filters carry state from sample to sample, so each must see every sample
            // exactly once and in the same order.
            worst = std::max(worst, std::abs(native.process(x) - engine.process(x)));
        }
        EXPECT_LT(worst, 1e-4);
    }
}

// The rule measures the move from the last designed cutoff: a slow drift is
// redesigned as soon as it adds up to more than 0.5 Hz, not only every 32nd call.
TEST_F(NativeFilterFixture, RedesignsWhenTheDriftFromTheLastDesignPassesHalfAHertz) {
    NativeFilter f(table, FilterType::LowPass, 48000.0, 6000.0);
    const std::uint64_t base = f.designs();
    // The constructor makes the first design itself.
    EXPECT_EQ(base, 1u);
    std::vector<int> designed_at;
    double cutoff = 6000.0;
    for (int call = 1; call <= 20; ++call) {
        cutoff += 0.125; // exact in single precision
        const std::uint64_t before = f.designs();
        f.set_cutoff(cutoff);
        if (f.designs() != before) {
            designed_at.push_back(call);
            // last_cutoff() is the cutoff of the last design, the point from which the next drift
            // is measured.
            EXPECT_EQ(f.last_cutoff(), static_cast<float>(cutoff));
        }
    }
    // Four steps of 0.125 add up to exactly 0.5 Hz, which is not more than the limit. The fifth
    // makes 0.625 and redesigns, and the sum starts again from there.
    EXPECT_EQ(designed_at, (std::vector<int>{5, 10, 15, 20}));

    // Standing still: the forced redesign on every 32nd call.
    NativeFilter still(table, FilterType::LowPass, 48000.0, 6000.0);
    // 0.2 Hz is too small a move to count, so only the call counter can act: 32 calls pass and the
    // 33rd designs. From then on the move is zero, and the next design comes 32 calls later, at
    // 65.
    designed_at.clear();
    for (int call = 1; call <= 70; ++call) {
        const std::uint64_t before = still.designs();
        still.set_cutoff(6000.2);
        if (still.designs() != before) {
            designed_at.push_back(call);
        }
    }
    EXPECT_EQ(designed_at, (std::vector<int>{33, 65}));

    // A jump of 1 Hz is designed at once.
    const std::uint64_t before = still.designs();
    // Measured from 6000.2, the cutoff of the last forced design.
    still.set_cutoff(6001.2);
    EXPECT_EQ(still.designs(), before + 1);
}

// A design whose rate and limited cutoff equal the library's current design
// leaves the library alone: the rule still counts it, the sound is the same.
TEST_F(NativeFilterFixture, DesignsAtALimitReuseTheLibrarysDesign) {
    // 30000 Hz is above the limit of 0.49 x 48000 = 23520 Hz, so this filter starts with the same
    // design as the fixed one below.
    NativeFilter moving(table, FilterType::LowPass, 48000.0, 30000.0);
    NativeFilter fixed(table, FilterType::LowPass, 48000.0, 23520.0);
    EXPECT_EQ(moving.library_designs(), 1u);
    const std::vector<double> input = noise(400);
    for (std::size_t i = 0; i < input.size(); ++i) {
        moving.set_cutoff(30001.0 + static_cast<double>(i)); // above 0.49 x 48000 throughout
        // Compared exactly, not within a tolerance: the same coefficients and an undisturbed state
        // must give identical samples.
        ASSERT_EQ(moving.process(input[i]), fixed.process(input[i])) << i;
    }
    // The rule looks at the cutoff asked for, before the limit, so 400 calls add 400 to the first
    // design.
    EXPECT_EQ(moving.designs(), 1u + input.size()) << "every call moved by more than 0.5 Hz";
    EXPECT_EQ(moving.library_designs(), 1u);
    EXPECT_FLOAT_EQ(moving.designed_cutoff(), 23520.0f);

    // Off the limit every design reaches the library, as does a new rate.
    moving.set_cutoff(6000.0);
    EXPECT_EQ(moving.library_designs(), 2u);
    moving.set_sample_rate(44100.0);
    EXPECT_EQ(moving.library_designs(), 3u);
    // The same rate again is counted as a design but does not reach the library. With the cutoff
    // move and the first rate change that makes 1 + 400 + 3 designs.
    moving.set_sample_rate(44100.0);
    EXPECT_EQ(moving.library_designs(), 3u);
    EXPECT_EQ(moving.designs(), 4u + input.size());
}

TEST_F(NativeFilterFixture, CutoffLimitsOnBothPaths) {
    NativeFilter low(table, FilterType::HighPass, 44100.0, 80.0);
    low.set_cutoff(10.0);
    EXPECT_FLOAT_EQ(low.designed_cutoff(), 10.0f);
    // 2 Hz is raised to the native path's lower limit of 10 Hz, while 10 Hz itself passes
    // unchanged.
    low.set_cutoff(2.0);
    EXPECT_FLOAT_EQ(low.designed_cutoff(), 10.0f);
    BlockFilter engine_low(FilterType::HighPass, 44100.0, 1000.0, 0.707);
    // The engine path has a higher floor: the 10 Hz that the native path accepts becomes 20 Hz
    // here.
    engine_low.set_cutoff(10.0);
    EXPECT_DOUBLE_EQ(engine_low.biquad()->freq(), 20.0);

    NativeFilter high(table, FilterType::LowPass, 32000.0, 1000.0);
    high.set_cutoff(384000.0);
    // The upper limit is the same on both paths: 0.49 x 32000 = 15680 Hz.
    EXPECT_FLOAT_EQ(high.designed_cutoff(), 15680.0f);
    BlockFilter engine_high(FilterType::LowPass, 32000.0, 1000.0, 0.707);
    engine_high.set_cutoff(384000.0);
    EXPECT_DOUBLE_EQ(engine_high.biquad()->freq(), 15680.0);

    BlockFilter detector(FilterType::HighPass, 44100.0, 1000.0, 0.707);
    detector.set_detector_low_cut(500.0);
    EXPECT_DOUBLE_EQ(detector.biquad()->freq(), 500.0);
}

TEST_F(NativeFilterFixture, BelowTwentyHertzRateNothingIsDesigned) {
    // At a rate of 10 Hz the filter stays undesigned and reports a last cutoff of 0.
    NativeFilter f(table, FilterType::LowPass, 10.0, 1000.0);
    EXPECT_EQ(f.designs(), 0u);
    EXPECT_EQ(f.last_cutoff(), 0.0f);
    EXPECT_DOUBLE_EQ(f.process(0.25), 0.25) << "an undesigned filter passes through";
    // The cutoff given to the constructor was kept, and is designed as soon as the rate allows it.
    f.set_sample_rate(48000.0);
    EXPECT_EQ(f.designs(), 1u);
    EXPECT_EQ(f.last_cutoff(), 1000.0f);
}

TEST_F(NativeFilterFixture, ResetClearsTheStateAndKeepsTheDesign) {
    NativeFilter f(table, FilterType::LowPass, 48000.0, 1000.0);
    const double first = f.process(1.0);
    // Moves the state on, so that without the reset the next output would differ from the first
    // one.
    f.process(1.0);
    f.reset();
    EXPECT_DOUBLE_EQ(f.process(1.0), first);
}

// Whole blocks built with and without the native table give the same sound.
TEST_F(NativeFilterFixture, BlocksSoundTheSameOnBothPaths) {
    auto params = PluginParams::create();
    params->at(ParamIndex::FilterDepth).set_float(2.0f);
    params->at(ParamIndex::Time).set_float(0.02f);
    params->at(ParamIndex::Mix).set_float(1.0f);
    params->at(ParamIndex::SidechainSource).set_int(1);
    const auto n = noise(48000);
    test::Signal in{std::vector<float>(n.size()), std::vector<float>(n.size())};
    for (std::size_t i = 0; i < n.size(); ++i) {
        in.left[i] = static_cast<float>(n[i] * 0.01); // quiet: the envelopes stay idle
        in.right[i] = static_cast<float>(-n[i] * 0.01);
    }
    EchoBlock native_echo(params, 48000.0, table);
    EchoBlock engine_echo(params, 48000.0);
    // Without this check both blocks could be on the engine path, and the comparison would prove
    // nothing.
    ASSERT_TRUE(native_echo.filter_left().native() != nullptr);
    for (EchoBlock* b : {&native_echo, &engine_echo}) {
        b->prepare(48000.0);
        b->reset();
    }
    const auto a = test::run_block(native_echo, in, 120.0, 48000.0);
    const auto b = test::run_block(engine_echo, in, 120.0, 48000.0);
    double worst = 0.0;
    for (std::size_t i = 0; i < a.scratch.left.size(); ++i) {
        // The echo leaves its wet signal in the scratch pair, so that is where a filter difference
        // shows.
        worst = std::max(worst, static_cast<double>(std::abs(a.scratch.left[i] - b.scratch.left[i])));
    }
    EXPECT_LT(worst, 1e-5);

    const SidechainMeters meters = SidechainMeters::create();
    DuckBlock native_duck(params, 48000.0, meters, table);
    // A set of meters of its own, so the two duck blocks do not write to the same cells.
    DuckBlock engine_duck(params, 48000.0, SidechainMeters::create());
    ASSERT_TRUE(native_duck.detector_left().native() != nullptr);
    // Listen puts the filtered detector signal on the main pair, so comparing the main output
    // compares the detector filters. Both blocks share params, so one change reaches the two of
    // them.
    params->at(ParamIndex::SidechainListen).set_bool(true);
    for (DuckBlock* d : {&native_duck, &engine_duck}) {
        d->prepare(48000.0);
        d->reset();
    }
    const auto c = test::run_block(native_duck, in, 120.0, 48000.0);
    const auto d = test::run_block(engine_duck, in, 120.0, 48000.0);
    worst = 0.0;
    for (std::size_t i = 0; i < c.main.left.size(); ++i) {
        worst = std::max(worst, static_cast<double>(std::abs(c.main.left[i] - d.main.left[i])));
    }
    EXPECT_LT(worst, 1e-5);
}

} // namespace
} // namespace larkspur
