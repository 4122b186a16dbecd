/*
 * Checks the block that turns the wet signal down while a detector signal is loud and then mixes
 * it with the dry one. The fixture's parameters and meter cells are shared with the blocks it
 * makes: a test sets parameters, runs audio through, and reads the result both in the samples and
 * in the cells. The wet signal travels in the scratch pair, which the echo block fills in the real
 * chain and run_block fills here. A block is prepared and reset once, and then update comes before
 * each round of processing because it takes over the current parameters.
 */
#include "plugin/duck_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "block_test_support.h"
#include "engine/rack.h"
#include "plugin/echo_block.h"

namespace larkspur {
namespace {

using test::Signal;

constexpr double kRate = 48000.0;
// About 43 ms, or four blocks of 512: long enough for the detector to settle before the last
// sample is looked at.
constexpr std::size_t kFrames = 2048;

struct DuckFixture : ::testing::Test {
    std::shared_ptr<PluginParams> params = PluginParams::create();
    SidechainMeters meters = SidechainMeters::create();
    Param& p(ParamIndex i) { return params->at(i); }

    std::unique_ptr<DuckBlock> make_block() {
        // Built at 44100 Hz but prepared at 48000 Hz, so a block that held on to its first rate
        // would fail the coefficient test.
        auto block = std::make_unique<DuckBlock>(params, 44100.0, meters);
        block->prepare(kRate);
        block->reset();
        return block;
    }
    // A loud 1 kHz tone (0.5 peak, well above the -24 dB threshold).
    static Signal tone(std::size_t frames, float amplitude = 0.5f) {
        Signal s{std::vector<float>(frames), std::vector<float>(frames)};
        for (std::size_t i = 0; i < frames; ++i) {
            s.left[i] = s.right[i] =
                amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));
        }
        return s;
    }
};

TEST(DuckReduction, FixedThresholdAndRatioLimitedByTheAmount) {
    const double minus_12_db = std::pow(10.0, -12.0 / 20.0); // 0.2512
    // The level is 12 dB above the threshold, and a ratio of 8 lets an eighth of that through: 12
    // - 12 / 8 = 10.5 dB.
    EXPECT_NEAR(duck_reduction_db(minus_12_db, -24.0, 8.0, 24.0), 10.5, 1e-9);
    // The same 10.5 dB, cut down to the amount of 6.
    EXPECT_NEAR(duck_reduction_db(minus_12_db, -24.0, 8.0, 6.0), 6.0, 1e-9);
    EXPECT_NEAR(duck_reduction_db(minus_12_db, -24.0, 8.0, 0.0), 10.5, 1e-9) << "no limit at 0";
    // 0.05 is about -26 dB, just under the threshold of -24 dB.
    EXPECT_EQ(duck_reduction_db(0.05, -24.0, 8.0, 24.0), 0.0) << "below the threshold";
    EXPECT_EQ(duck_reduction_db(1.0, -24.0, 1.0, 24.0), 0.0) << "ratio 1";
    // Silence has no finite level in decibels, and the result must still be a plain 0.
    EXPECT_EQ(duck_reduction_db(0.0, -24.0, 8.0, 24.0), 0.0);
}

struct SourceCase {
    const char* name;
    int mode; // SidechainSource index
    // Absent passes no sidechain at all, Silent passes zeros, and Seen passes a loud tone. The
    // first two give different results in external mode.
    enum { Absent, Silent, Seen } sidechain;
    EffectiveSource expected;
    bool ducks;
};

// Which signal drives the detector, what the source cell says and whether the
// wet signal is ducked. The dry signal is silent, so only a sidechain ducks.
TEST_F(DuckFixture, SourceTableWithTheMeterCells) {
    const SourceCase cases[] = {
        {"auto, no sidechain", 0, SourceCase::Absent, EffectiveSource::Internal, false},
        {"auto, silent sidechain", 0, SourceCase::Silent, EffectiveSource::Internal, false},
        {"auto, sidechain seen", 0, SourceCase::Seen, EffectiveSource::External, true},
        {"internal, no sidechain", 1, SourceCase::Absent, EffectiveSource::Internal, false},
        {"internal, sidechain seen", 1, SourceCase::Seen, EffectiveSource::Internal, false},
        {"external, no sidechain", 2, SourceCase::Absent, EffectiveSource::NoInput, false},
        {"external, silent sidechain", 2, SourceCase::Silent, EffectiveSource::External, false},
        {"external, sidechain seen", 2, SourceCase::Seen, EffectiveSource::External, true},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        p(ParamIndex::SidechainSource).set_int(c.mode);
        p(ParamIndex::Mix).set_float(1.0f);
        p(ParamIndex::SidechainAmount).set_float(24.0f);
        // The cells outlive the block, so without this a case could pass on what the one before it
        // left there.
        meters.reset();
        auto block = make_block();
        const Signal dry = test::constant(kFrames, 0.0f);
        // With a dry signal of 0, a wet signal of 1 and a full mix, the output is the ducking gain
        // itself.
        const std::vector<float> wet(kFrames, 1.0f);
        const Signal sc = c.sidechain == SourceCase::Seen ? tone(kFrames) : test::constant(kFrames, 0.0f);
        const auto out = test::run_block(*block, dry, 120.0, kRate, 512,
                                         c.sidechain == SourceCase::Absent ? nullptr : &sc, &wet);
        EXPECT_EQ(meters.effective_source(), c.expected);
        EXPECT_EQ(block->effective_source(), c.expected);
        if (c.ducks) {
            // Below 0.5 means more than 6 dB of reduction, which matches the meter check that
            // follows.
            EXPECT_LT(out.main.left.back(), 0.5f);
            EXPECT_GT(meters.reduction_db(), 6.0f);
            EXPECT_FLOAT_EQ(block->meters()[0], meters.reduction_db());
        } else {
            EXPECT_FLOAT_EQ(out.main.left.back(), 1.0f);
            EXPECT_EQ(meters.reduction_db(), 0.0f);
        }
    }
}

TEST_F(DuckFixture, AutoLatchesOnTheFirstSidechainSampleUntilReset) {
    auto block = make_block();
    const Signal dry = test::constant(512, 0.0f);
    Signal sc = test::constant(512, 0.0f);
    test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_EQ(meters.effective_source(), EffectiveSource::Internal);
    // One sample just over the limit, on one side only and in the middle of the block, is enough
    // to switch to the sidechain.
    sc.left[300] = 0.00002f;
    test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_TRUE(block->sidechain_seen());
    EXPECT_EQ(meters.effective_source(), EffectiveSource::External);
    // The sidechain is silent again, yet the choice must hold: otherwise pauses in it would switch
    // the detector back and forth.
    sc.left[300] = 0.0f;
    test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_EQ(meters.effective_source(), EffectiveSource::External) << "stays until reset";
    // Reset is what lets go of the latch, so the same silence now gives the internal source again.
    block->reset();
    test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_EQ(meters.effective_source(), EffectiveSource::Internal);
    // Exactly 0.00001 is not signal.
    sc.right[7] = 0.00001f;
    // The left side is silent by now, so the right one decides alone, and a sample exactly at the
    // limit does not pass it.
    test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_FALSE(block->sidechain_seen());
}

TEST_F(DuckFixture, FollowerStandingAtMinus12dB) {
    for (const auto& [amount, expected] : {std::pair{24.0f, 10.5}, std::pair{6.0f, 6.0}}) {
        SCOPED_TRACE(amount);
        p(ParamIndex::SidechainAmount).set_float(amount);
        p(ParamIndex::SidechainSource).set_int(1);
        p(ParamIndex::Mix).set_float(1.0f);
        auto block = make_block();
        // Works out the release coefficient used below. cook is called directly here, so nothing
        // else would do it.
        block->update(engine::TransportInfo{120.0, kRate});
        const double level = std::pow(10.0, -12.0 / 20.0);
        // Places the follower at -12 dB at once instead of waiting for an attack to bring it
        // there.
        block->set_envelope_for_test(level);
        // One frame of silence on the dry pair: the follower releases by one step.
        std::vector<float> ml{0.0f}, mr{0.0f}, wl{1.0f}, wr{1.0f};
        block->cook(ml, mr, wl, wr, std::nullopt);
        // With silence coming in, the envelope falls by one factor. The release coefficient is so
        // close to 1 that the level is still almost -12 dB, hence the tolerance of 1e-3 on the
        // round numbers.
        const double env = block->release_coef() * level;
        const double want = duck_reduction_db(env, -24.0, 8.0, amount);
        EXPECT_NEAR(want, expected, 1e-3);
        EXPECT_NEAR(meters.reduction_db(), want, 1e-4);
        // Dry is 0, wet is 1 and the mix is full, so the sample is the gain, here the reduction
        // turned back from decibels.
        EXPECT_NEAR(ml[0], std::pow(10.0, -want / 20.0), 1e-6);
    }
}

TEST_F(DuckFixture, FollowerCoefficientsFromAttackAndRelease) {
    p(ParamIndex::SidechainAttack).set_float(10.0f);
    p(ParamIndex::SidechainRelease).set_float(100.0f);
    auto block = make_block();
    block->update(engine::TransportInfo{120.0, kRate});
    // The time is counted in frames: 10 ms at 48000 Hz is 480, so the coefficient is exp(-1 /
    // 480), about 0.9979. The release of 100 ms takes 4800 frames.
    EXPECT_DOUBLE_EQ(block->attack_coef(), std::exp(-1.0 / (kRate * 0.010)));
    EXPECT_DOUBLE_EQ(block->release_coef(), std::exp(-1.0 / (kRate * 0.100)));
}

TEST_F(DuckFixture, AmountZeroNeverDucks) {
    // Zero means two things: duck_reduction_db takes it as no limit, while for the block it turns
    // ducking off. The block must therefore not simply pass the zero on.
    p(ParamIndex::SidechainAmount).set_float(0.0f);
    p(ParamIndex::Mix).set_float(0.5f);
    auto block = make_block();
    const Signal dry = tone(kFrames);
    const std::vector<float> wet(kFrames, 0.25f);
    const auto out = test::run_block(*block, dry, 120.0, kRate, 512, nullptr, &wet);
    EXPECT_EQ(meters.reduction_db(), 0.0f);
    // Half of the dry sample plus half of the wet 0.25, which is 0.125: the loud dry tone has
    // lowered nothing.
    EXPECT_NEAR(out.main.left[1000], dry.left[1000] * 0.5f + 0.125f, 1e-6);
}

TEST_F(DuckFixture, MixZeroGivesTheDrySignalButStillMeters) {
    p(ParamIndex::Mix).set_float(0.0f);
    p(ParamIndex::OutputGain).set_float(6.0f);
    p(ParamIndex::SidechainSource).set_int(1);
    auto block = make_block();
    const Signal dry = tone(kFrames);
    const std::vector<float> wet(kFrames, 1.0f);
    const auto out = test::run_block(*block, dry, 120.0, kRate, 512, nullptr, &wet);
    // The output gain applies to the dry signal as well: 6 dB is a factor of about 1.995.
    const double gain = std::pow(10.0, 6.0 / 20.0);
    // The tone repeats every 48 frames and 111 is not a multiple of that, so the checks land on
    // different points of the wave.
    for (std::size_t i = 0; i < kFrames; i += 111) {
        ASSERT_NEAR(out.main.left[i], dry.left[i] * gain, 1e-6);
    }
    // The detector keeps running although no wet signal is heard, so the meter still moves.
    EXPECT_GT(meters.reduction_db(), 0.0f);
}

TEST_F(DuckFixture, ListenOutputsTheHighPassedDetectorSignal) {
    p(ParamIndex::SidechainListen).set_bool(true);
    p(ParamIndex::SidechainSource).set_int(2);
    p(ParamIndex::SidechainHp).set_float(500.0f);
    // Listen replaces the mix: the output is the detector signal at full level, with neither the
    // dry tone nor the factor of one half in it.
    p(ParamIndex::Mix).set_float(0.5f);
    auto block = make_block();
    const Signal dry = tone(kFrames);
    const Signal sc = test::constant(kFrames, 0.5f); // DC: removed by the low cut
    const auto out = test::run_block(*block, dry, 120.0, kRate, 512, &sc);
    EXPECT_NEAR(out.main.left.back(), 0.0f, 1e-3);
    // A section with the same design is fed the same constant. After ten samples its output must
    // equal frame 9, which checks the start of the signal and not only its decay to zero.
    engine::Biquad reference(engine::BiquadKind::HighPass, kRate, 500.0, 0.707);
    double y = 0.0;
    for (int i = 0; i < 10; ++i) {
        y = reference.process(0.5);
    }
    EXPECT_NEAR(out.main.left[9], y, 1e-6);
}

// The chain as the plugin builds it: echo in slot 0, duck in slot 1. An
// impulse comes out as the dry part at once and the wet part one delay later,
// both carrying the input and output gains; a quiet impulse is not ducked.
TEST_F(DuckFixture, AfterTheEchoBlockInTheRack) {
    p(ParamIndex::InputGain).set_float(6.0f);
    p(ParamIndex::OutputGain).set_float(-6.0f);
    p(ParamIndex::Time).set_float(0.25f);
    p(ParamIndex::Feedback).set_float(0.0f);
    engine::Rack rack;
    rack.set_block(0, std::make_unique<EchoBlock>(params, 44100.0));
    rack.set_block(1, std::make_unique<DuckBlock>(params, 44100.0, meters));
    // The blocks run in the order they are appended: the echo first, so that its wet signal is
    // there for the duck block.
    ASSERT_TRUE(rack.append_order(0));
    ASSERT_TRUE(rack.append_order(1));
    rack.prepare(kRate);
    rack.reset();
    // 25 blocks of 512, enough to reach past the echo at 0.25 x 48000 = frame 12000.
    constexpr std::size_t kTotal = 12800;
    std::vector<float> out;
    std::vector<float> ml(512), mr(512), sl(512), sr(512);
    for (std::size_t start = 0; start < kTotal; start += 512) {
        // The rack writes its output into these buffers, so they are cleared before each block or
        // the output would come in again as input.
        std::fill(ml.begin(), ml.end(), 0.0f);
        std::fill(mr.begin(), mr.end(), 0.0f);
        if (start == 0) {
            ml[0] = mr[0] = 0.01f;
        }
        engine::BlockContext ctx(ml, mr, sl, sr);
        // Gives the blocks the tempo and rate before each round, as update does for a single
        // block.
        rack.begin_block(engine::TransportInfo{120.0, kRate});
        rack.process(ctx);
        out.insert(out.end(), ml.begin(), ml.end());
    }
    const double in_gain = std::pow(10.0, 6.0 / 20.0);
    const double out_gain = std::pow(10.0, -6.0 / 20.0);
    // This test does not set the mix, so 0.28 has to be what the parameters start with. It is
    // written as a float first to carry the same rounding.
    const double mix = static_cast<double>(0.28f);
    EXPECT_NEAR(out[0], 0.01 * in_gain * (1.0 - mix) * out_gain, 1e-7);
    EXPECT_NEAR(out[12000], 0.01 * in_gain * mix * out_gain, 1e-7);
    // Halfway between the dry impulse and its echo there must be nothing.
    EXPECT_NEAR(out[6000], 0.0f, 1e-9);
    // The impulse enters at 0.01 x 1.995, about -34 dB, which stays under the threshold of -24 dB.
    EXPECT_EQ(meters.reduction_db(), 0.0f);
    EXPECT_EQ(meters.effective_source(), EffectiveSource::Internal);
}

TEST_F(DuckFixture, EmptyBlockLeavesTheCellsAlone) {
    auto block = make_block();
    // Both cells are set by hand to values that processing silence without a sidechain would not
    // leave, so that any write to them would show.
    meters.source->store(2);
    meters.gain_reduction_db->store(3.0f);
    // An empty vector gives spans of length zero, as when a host calls with no frames.
    std::vector<float> none;
    engine::BlockContext ctx(none, none, none, none);
    block->update(engine::TransportInfo{120.0, kRate});
    block->process(ctx);
    EXPECT_EQ(meters.effective_source(), EffectiveSource::NoInput);
    EXPECT_EQ(meters.reduction_db(), 3.0f);
}

} // namespace
} // namespace larkspur
