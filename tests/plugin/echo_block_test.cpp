/*
 * Drives EchoBlock with impulses, ramps, noise and constants, and compares the rendered frames
 * with values worked out from the parameters. A test sets parameters in a shared PluginParams,
 * builds a block at 48 kHz, and passes it with a signal, a host tempo and a rate to
 * test::run_block, which returns a dry main pair and a wet scratch pair. Block state carries over
 * between runs of the same block, and several tests rely on that. PanLfo, pan_gains and
 * EchoEnvelope are also tested alone, so a failure there can be told apart from one in the block.
 */
#include "plugin/echo_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "block_test_support.h"

namespace larkspur {
namespace {

using test::Signal;

constexpr double kRate = 48000.0;
// NaN is how a host without a tempo appears here; the block must then fall back to the Bpm
// parameter.
constexpr double kNoTempo = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so parameters start from their defaults. Within
// one test the blocks share the same params object, and a value set for one block still holds for
// the next.
struct EchoFixture : ::testing::Test {
    std::shared_ptr<PluginParams> params = PluginParams::create();
    Param& p(ParamIndex i) { return params->at(i); }

    // Construction at 44100 is deliberately followed by prepare at 48000. Any length still
    // computed from the first rate would show up as a wrong frame: 0.3 s is 13230 frames at 44100
    // but 14400 at 48000.
    std::unique_ptr<EchoBlock> make_block() {
        auto block = std::make_unique<EchoBlock>(params, 44100.0);
        block->prepare(kRate);
        block->reset();
        return block;
    }
};

struct DelayCase {
    const char* name;
    bool sync;
    NoteDivision division;
    bool syncopated;
    // Takes priority over bpm unless it is NaN. The cases expect it to be held to 20..400 BPM.
    double host_tempo;
    float bpm;
    // Seconds, used when sync is false. The synced rows keep 0.3 here, and their expected frames
    // show that it has no effect.
    float time;
    // Counted at kRate. For a synced row it is 60 / tempo * 48000, scaled by the note: a sixteenth
    // at 20 BPM is 3 s / 4 = 0.75 s, or 36000 frames. Syncopation multiplies by 1.5, so an eighth
    // at 120 goes from 12000 to 18000.
    std::size_t expected_frames;
};

// The first echo of an impulse lands exactly one delay time later.
TEST_F(EchoFixture, DelayTimeByImpulseResponse) {
    // name, sync, division, syncopated, host tempo, bpm, time, where the echo lands
    const DelayCase cases[] = {
        {"free 0.3 s", false, NoteDivision::Eighth, false, 120.0, 120.0f, 0.3f, 14400},
        {"free 1.5 s, tempo ignored", false, NoteDivision::Eighth, false, 60.0, 120.0f, 1.5f, 72000},
        {"quarter at 120", true, NoteDivision::Quarter, false, 120.0, 120.0f, 0.3f, 24000},
        {"eighth at 120", true, NoteDivision::Eighth, false, 120.0, 120.0f, 0.3f, 12000},
        {"sixteenth at 120", true, NoteDivision::Sixteenth, false, 120.0, 120.0f, 0.3f, 6000},
        {"syncopated eighth", true, NoteDivision::Eighth, true, 120.0, 120.0f, 0.3f, 18000},
        {"syncopated quarter", true, NoteDivision::Quarter, true, 120.0, 120.0f, 0.3f, 36000},
        {"quarter at 25 BPM: 2.4 s clamped to 2 s", true, NoteDivision::Quarter, false, 25.0, 120.0f, 0.3f,
         96000},
        {"host tempo 10 used as 20", true, NoteDivision::Sixteenth, false, 10.0, 120.0f, 0.3f, 36000},
        {"host tempo 500 used as 400", true, NoteDivision::Quarter, false, 500.0, 120.0f, 0.3f, 7200},
        {"no host tempo: bpm parameter", true, NoteDivision::Quarter, false, kNoTempo, 90.0f, 0.3f, 32000},
        {"host tempo wins over bpm", true, NoteDivision::Quarter, false, 100.0, 90.0f, 0.3f, 28800},
        {"sixteenth at 400: 0.0375 s", true, NoteDivision::Sixteenth, false, 400.0, 120.0f, 0.3f, 1800},
    };
    // Parameters outlive an iteration, so each case writes all the ones it depends on. The block
    // is built anew, which keeps the tail of one case out of the next.
    for (const DelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        p(ParamIndex::Sync).set_bool(c.sync);
        p(ParamIndex::Division).set_int(static_cast<int>(c.division));
        p(ParamIndex::Syncopated).set_bool(c.syncopated);
        p(ParamIndex::Bpm).set_float(c.bpm);
        p(ParamIndex::Time).set_float(c.time);
        // With no feedback the impulse comes back once, so the peak can only be the first echo.
        p(ParamIndex::Feedback).set_float(0.0f);
        auto block = make_block();
        // The extra 600 frames leave room after the expected echo, so one that lands somewhat late
        // is still found and reported with its real position.
        const auto out = test::run_block(*block, test::impulse(c.expected_frames + 600), c.host_tempo, kRate);
        const std::size_t at = test::index_of_peak(out.scratch.left);
        EXPECT_EQ(at, c.expected_frames);
        EXPECT_NEAR(out.scratch.left[at], 1.0f, 1e-3);
        EXPECT_NEAR(out.scratch.right[at], 1.0f, 1e-3);
    }
}

// Input gain is applied ahead of the split into dry and wet, so both carry it. -24 dB is
// 10^(-24/20) = 0.0630957, and the echo sits at 0.02 s * 48000 = frame 960.
TEST_F(EchoFixture, InputGainReachesTheDryPairAndTheEcho) {
    p(ParamIndex::InputGain).set_float(-24.0f);
    p(ParamIndex::Time).set_float(0.02f);
    auto block = make_block();
    const auto out = test::run_block(*block, test::impulse(2000), 120.0, kRate);
    EXPECT_NEAR(out.main.left[0], 0.0630957f, 1e-6);
    EXPECT_NEAR(out.scratch.left[960], 0.0630957f, 1e-5);
}

// Reverse mode needs one full window recorded before it can play. With 0.5 s the window is 24000
// frames: output is silent for frames 0..23999, then the window is read from its newest sample to
// its oldest.
TEST_F(EchoFixture, ReverseOnPlaysWindowsBackwardsAndRestartsOnATimeChange) {
    p(ParamIndex::Reverse).set_bool(true);
    p(ParamIndex::Time).set_float(0.5f);
    p(ParamIndex::Feedback).set_float(0.0f);
    auto block = make_block();
    // A ramp as input: the first window plays it from its end.
    Signal ramp{std::vector<float>(48000), std::vector<float>(48000)};
    // Input frame i holds (i + 1) / 24000, so the value names its own position. Frame 23999 holds
    // 1.0 and must come out at 24000; frame 0 holds 1/24000 and must come out last, at 47999.
    for (std::size_t i = 0; i < 24000; ++i) {
        ramp.left[i] = ramp.right[i] = static_cast<float>(i + 1) / 24000.0f;
    }
    const auto out = test::run_block(*block, ramp, 120.0, kRate);
    for (std::size_t i = 0; i < 24000; ++i) {
        ASSERT_EQ(out.scratch.left[i], 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(out.scratch.left[24000], 1.0f);
    EXPECT_FLOAT_EQ(out.scratch.left[24001], 23999.0f / 24000.0f);
    EXPECT_FLOAT_EQ(out.scratch.left[47999], 1.0f / 24000.0f);
    EXPECT_TRUE(block->reverse().ready());
    // A new time restarts the first window's silence.
    p(ParamIndex::Time).set_float(0.25f);
    // The same block goes on, with its old window still full, so silence up to frame 11999 shows
    // that the old content is dropped. The new window is 0.25 s * 48000 = 12000 frames.
    const auto after = test::run_block(*block, test::constant(12512, 0.5f), 120.0, kRate);
    EXPECT_EQ(after.scratch.left[11999], 0.0f);
    EXPECT_FLOAT_EQ(after.scratch.left[12000], 0.5f);
}

// Bit k of the pattern opens step k, counting from the lowest bit. 21845 is 0x5555, so the even
// steps are open and the odd ones closed.
TEST_F(EchoFixture, GateStepsAndRamp) {
    p(ParamIndex::Gate).set_bool(true);
    p(ParamIndex::GateDivision).set_int(1);
    p(ParamIndex::GatePattern).set_int(21845);
    p(ParamIndex::Time).set_float(0.02f);
    p(ParamIndex::Feedback).set_float(0.0f);
    auto block = make_block();
    const auto out = test::run_block(*block, test::constant(12000 * 5, 1.0f), 120.0, kRate);
    // Division 1 gives steps of half a beat: 0.5 * 60 / 120 * 48000 = 12000 frames. Sixteen steps
    // make the pattern 192000 frames long.
    EXPECT_DOUBLE_EQ(block->gate().step, 12000.0);
    EXPECT_DOUBLE_EQ(block->gate().length, 192000.0);
    const auto& s = out.scratch.left;
    // Step 0 open (past the 20 ms of delay fill), 1 closed, 2 open, 3 closed.
    EXPECT_NEAR(s[11999], 1.0f, 1e-6);
    EXPECT_NEAR(s[23999], 0.0f, 1e-6);
    EXPECT_NEAR(s[35999], 1.0f, 1e-6);
    EXPECT_NEAR(s[47999], 0.0f, 1e-6);
    // A 1 ms one-pole ramp: one time constant (48 frames) after the step edge.
    EXPECT_NEAR(s[12000 + 47], std::exp(-1.0), 1e-3);
    // The edge frame already takes one ramp step, so offset 47 is the 48th. What is left of the
    // distance is then exp(-48/48), about 0.368: the closing step reads 0.368 and the opening one
    // 0.632.
    EXPECT_NEAR(s[24000 + 47], 1.0 - std::exp(-1.0), 1e-3);

    // Gate off: level 1, while the position keeps running.
    p(ParamIndex::Gate).set_bool(false);
    const auto open = test::run_block(*block, test::constant(13000, 1.0f), 120.0, kRate);
    EXPECT_NEAR(open.scratch.left[12999], 1.0f, 1e-6);
    EXPECT_NEAR(block->gate().level, 1.0, 1e-9);
}

// The gate's level frame by frame, as its step rule and ramp define it, on a
// step of no whole number of frames, through a wrap of the pattern, in host
// blocks that split steps anywhere.
TEST_F(EchoFixture, GateFollowsItsStepRuleOnEveryFrame) {
    p(ParamIndex::Gate).set_bool(true);
    p(ParamIndex::GateDivision).set_int(1);
    p(ParamIndex::GatePattern).set_int(0xB38D);
    p(ParamIndex::Time).set_float(0.02f);
    p(ParamIndex::Feedback).set_float(0.0f);
    // Both sizes are held against the same model, so the gate may not depend on where the host
    // cuts its blocks.
    for (const std::size_t block_size : {std::size_t{333}, std::size_t{64}}) {
        SCOPED_TRACE(block_size);
        auto block = make_block();
        constexpr double kTempo = 97.0;
        constexpr std::size_t kFrames = 260000;
        const auto out = test::run_block(*block, test::constant(kFrames, 1.0f), kTempo, kRate, block_size);
        // At 97 BPM a step is about 14845.36 frames and the pattern about 237526, so 260000 frames
        // run past the wrap and position comes back to a fraction, not to 0.
        const double step = 0.5 * 60.0 / kTempo * kRate;
        ASSERT_DOUBLE_EQ(block->gate().step, step);
        const double length = 16.0 * step;
        // One-pole coefficient for a 1 ms time constant, which is 48 frames at this rate.
        const double coef = 1.0 - std::exp(-1.0 / (0.001 * kRate));
        double position = 0.0;
        // The model has to start as a reset block does: at position 0 with the gate fully open.
        double level = 1.0;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kFrames; ++i) {
            // The step is looked up before position moves on, so frame 0 belongs to step 0. The
            // mask keeps the index in 0..15 even if the division rounds up to 16 at the end of the
            // pattern.
            const auto k = static_cast<std::uint64_t>(std::floor(position / step)) & 15u;
            const double target = ((0xB38Du >> k) & 1u) != 0 ? 1.0 : 0.0;
            position = std::fmod(position + 1.0, length);
            level += (target - level) * coef;
            // Past the delay's 20 ms fill the echo is the constant input itself.
            // The block flushes results below the normal floats to 0.
            const float want = level < std::numeric_limits<float>::min() ? 0.0f : static_cast<float>(level);
            // The comparison is exact, so the model must do the same double arithmetic in the same
            // order as the block. Mismatches are counted, which gives one failure instead of one
            // per frame.
            if (i >= 1000 && out.scratch.left[i] != want) {
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// Each wave's value at the phases 0, 1/4, 1/2 and 3/4, written out.
struct WaveAtQuarters {
    PanWave wave;
    std::array<double, 4> values;
};
constexpr WaveAtQuarters kWaveAtQuarters[] = {
    {PanWave::Sine, {0.0, 1.0, 0.0, -1.0}},
    {PanWave::Triangle, {-1.0, 0.0, 1.0, 0.0}},
    {PanWave::Square, {1.0, 1.0, -1.0, -1.0}},
    {PanWave::SawUp, {-1.0, -0.5, 0.0, 0.5}},
    {PanWave::SawDown, {1.0, 0.5, 0.0, -0.5}},
    {PanWave::SampleHold, {0.0, 0.0, 0.0, 0.0}}, // nothing drawn before the first wrap
};
// Ties the table to the list of wave names: a wave added there without a row here stops the build.
static_assert(std::size(kWaveAtQuarters) == std::size(kPanWaveNames));

// The continuous waves at the odd sixteenths of a cycle (1/16, 3/16 .. 15/16),
// away from the square's and the saws' jumps.
struct WaveAtSixteenths {
    PanWave wave;
    std::array<double, 8> values;
};
// Row order matters, since the block test indexes this table with the wave's integer value. The
// entries follow from the phase: at 1/16 the rising saw is 2/16 - 1 = -0.875 and the triangle is
// 4/16 - 1 = -0.75.
constexpr WaveAtSixteenths kWaveAtSixteenths[] = {
    {PanWave::Sine, {0.382683, 0.923880, 0.923880, 0.382683, -0.382683, -0.923880, -0.923880, -0.382683}},
    {PanWave::Triangle, {-0.75, -0.25, 0.25, 0.75, 0.75, 0.25, -0.25, -0.75}},
    {PanWave::Square, {1.0, 1.0, 1.0, 1.0, -1.0, -1.0, -1.0, -1.0}},
    {PanWave::SawUp, {-0.875, -0.625, -0.375, -0.125, 0.125, 0.375, 0.625, 0.875}},
    {PanWave::SawDown, {0.875, 0.625, 0.375, 0.125, -0.125, -0.375, -0.625, -0.875}},
};
static_assert(std::size(kWaveAtSixteenths) == std::size(kPanWaveNames) - 1); // all but sample and hold

TEST(PanLfo, EveryWaveAtTheQuarterPhases) {
    for (const auto& [wave, values] : kWaveAtQuarters) {
        SCOPED_TRACE(kPanWaveNames[static_cast<std::size_t>(wave)]);
        PanLfo lfo;
        lfo.set_wave(wave);
        for (std::size_t q = 0; q < values.size(); ++q) {
            lfo.set_phase(0.25 * static_cast<double>(q));
            EXPECT_NEAR(lfo.value(), values[q], 1e-12) << "phase " << 0.25 * static_cast<double>(q);
        }
    }
}

// At depth 1 the pan from -1 to 1 maps onto a quarter circle, so the centre gives cos(pi/4) =
// 0.7071 on both sides. At depth 0 both gains are 1, whatever the pan.
TEST(PanLaw, GainsAtTheCornersOfTheLaw) {
    const auto g0 = pan_gains(0.3, 0.0);
    EXPECT_DOUBLE_EQ(g0.left, 1.0);
    EXPECT_DOUBLE_EQ(g0.right, 1.0);
    const auto centre = pan_gains(0.0, 1.0);
    EXPECT_NEAR(centre.left, 0.7071, 1e-4);
    EXPECT_NEAR(centre.right, 0.7071, 1e-4);
    const auto hard_right = pan_gains(1.0, 1.0);
    EXPECT_NEAR(hard_right.left, 0.0, 1e-12);
    EXPECT_NEAR(hard_right.right, 1.0, 1e-12);
    const auto hard_left = pan_gains(-1.0, 1.0);
    EXPECT_NEAR(hard_left.left, 1.0, 1e-12);
    EXPECT_NEAR(hard_left.right, 0.0, 1e-12);
    const auto half = pan_gains(1.0, 0.5);
    // Depth acts twice: it scales the pan and blends the result with unity. Pan 1 at depth 0.5
    // gives an angle of (0.5 + 1) / 2 = 0.75 of a quarter turn, and cos of that, 0.3827, becomes
    // 0.3827 * 0.5 + 0.5 = 0.691.
    EXPECT_NEAR(half.left, std::cos(0.75 * std::numbers::pi / 2) * 0.5 + 0.5, 1e-12);
}

// Every wave through the whole block at depth 1 on a constant wet signal.
TEST_F(EchoFixture, PanLfoShapesTheWetSignalByWave) {
    p(ParamIndex::PanDepth).set_float(1.0f);
    p(ParamIndex::PanRate).set_float(10.0f); // 4800 frames per cycle
    p(ParamIndex::Time).set_float(0.02f);
    p(ParamIndex::Feedback).set_float(0.0f);
    for (int wave = 0; wave < 6; ++wave) {
        SCOPED_TRACE(wave);
        p(ParamIndex::PanWave).set_int(wave);
        auto block = make_block();
        const auto out = test::run_block(*block, test::constant(4800 * 3, 1.0f), 120.0, kRate);
        // Starts after the 960 frames of delay fill. As the input is a constant 1, a wet sample is
        // the pan gain itself. The stride of 97 shares no factor with 4800, so the three cycles
        // are sampled at different phases.
        for (std::size_t i = 960; i < out.scratch.left.size(); i += 97) {
            const double gl = out.scratch.left[i];
            const double gr = out.scratch.right[i];
            EXPECT_NEAR(gl * gl + gr * gr, 1.0, 1e-5) << "constant power at depth 1, frame " << i;
        }
        if (wave < 5) {
            const WaveAtSixteenths& expected = kWaveAtSixteenths[wave];
            ASSERT_EQ(static_cast<int>(expected.wave), wave);
            // Cycle 0 is left out because its first two points, frames 300 and 900, still fall in
            // the delay fill.
            for (std::size_t cycle = 1; cycle < 3; ++cycle) {
                for (std::size_t k = 0; k < expected.values.size(); ++k) {
                    // A sixteenth of a cycle is 4800 / 16 = 300 frames, so k = 0 in cycle 1 is
                    // frame 5100 and k = 7 is frame 9300.
                    const std::size_t i = 4800 * cycle + 300 * (2 * k + 1);
                    const auto want = pan_gains(expected.values[k], 1.0);
                    ASSERT_NEAR(out.scratch.left[i], want.left, 2e-3) << "frame " << i;
                    ASSERT_NEAR(out.scratch.right[i], want.right, 2e-3) << "frame " << i;
                }
            }
        }
        if (wave == 2) { // Square: (0, 1) for the first half of a cycle, (1, 0) for the second
            // A square value of 1 is hard right, hence left 0 and right 1. Frame 1000 of 4800 lies
            // in the first half of the cycle and frame 3000 in the second.
            EXPECT_NEAR(out.scratch.left[4800 + 1000], 0.0f, 1e-6);
            EXPECT_NEAR(out.scratch.right[4800 + 1000], 1.0f, 1e-6);
            EXPECT_NEAR(out.scratch.left[4800 + 3000], 1.0f, 1e-6);
            EXPECT_NEAR(out.scratch.right[4800 + 3000], 0.0f, 1e-6);
        }
        if (wave == 5) { // Sample and hold: 0 in the first cycle, then one value per cycle
            EXPECT_NEAR(out.scratch.left[2000], 0.7071f, 1e-4);
            EXPECT_EQ(out.scratch.left[4800 + 100], out.scratch.left[4800 + 4000]);
            EXPECT_NE(out.scratch.left[4800 + 100], out.scratch.left[9600 + 100]);
        }
    }
}

TEST(PanLfo, SampleAndHoldDrawsFromTheXorshiftAtEachWrap) {
    PanLfo lfo;
    lfo.set_wave(PanWave::SampleHold);
    lfo.set_rate(0.25, 1.0); // four steps per cycle
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lfo.next(), 0.0);
    }
    // The generator's starting state, advanced here by one xorshift round. Dividing by 2^32 - 1
    // brings the result to 0..1 before it is stretched to -1..1.
    std::uint32_t x = 0x12345679u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_DOUBLE_EQ(lfo.next(), 2.0 * x / 4294967295.0 - 1.0);
}

// The trigger turns on above 0.02 and off below 0.005. The feeds go through one block in a fixed
// order, since each expectation depends on the state the previous feed left.
TEST_F(EchoFixture, EnvelopeTriggerHasHysteresis) {
    p(ParamIndex::VolDepth).set_float(1.0f);
    auto block = make_block();
    const auto feed = [&](float level, std::size_t frames) {
        test::run_block(*block, test::constant(frames, level), 120.0, kRate);
    };
    feed(0.015f, 512);
    EXPECT_FALSE(block->triggered());
    EXPECT_EQ(block->volume_envelope().stage(), EnvelopeStage::Idle);
    feed(0.03f, 512);
    EXPECT_TRUE(block->triggered());
    EXPECT_NE(block->volume_envelope().stage(), EnvelopeStage::Idle);
    EXPECT_NE(block->filter_envelope().stage(), EnvelopeStage::Idle);
    feed(0.01f, 512); // between the two thresholds: still held
    EXPECT_TRUE(block->triggered());
    EXPECT_NE(block->volume_envelope().stage(), EnvelopeStage::Release);
    // One frame is enough to cross the lower threshold, and reading the stage right away catches
    // Release at its start.
    feed(0.004f, 1);
    EXPECT_FALSE(block->triggered());
    EXPECT_EQ(block->volume_envelope().stage(), EnvelopeStage::Release);
    feed(0.015f, 512); // back above 0.005 but not above 0.02: no restart
    EXPECT_FALSE(block->triggered());
    feed(0.025f, 1);
    EXPECT_TRUE(block->triggered());
    EXPECT_EQ(block->volume_envelope().stage(), EnvelopeStage::Attack);
}

TEST(EchoEnvelope, StagesAndCoefficients) {
    EchoEnvelope env;
    env.set_sample_rate(1000.0, 0.0001);
    env.set_times(0.01, 0.01, 0.5, 0.01, 0.0001);
    // The time constant is a fifth of the stage time: 0.01 s at 1000 Hz is 10 frames, so the
    // coefficient is 1 - exp(-5/10), about 0.393.
    EXPECT_DOUBLE_EQ(env.attack_coef(), 1.0 - std::exp(-5.0 / 10.0));
    env.enter_attack();
    int frames = 0;
    // The frame limit turns a stage that never ends into a failed expectation instead of a hang.
    // The count runs on through the later loops, so their limits are totals.
    while (env.stage() == EnvelopeStage::Attack && frames < 1000) {
        env.step();
        ++frames;
    }
    EXPECT_EQ(env.stage(), EnvelopeStage::Decay);
    // An exact comparison: the level has to land on the target when the stage ends, not merely
    // come close to it.
    EXPECT_EQ(env.level(), 1.0);
    while (env.stage() == EnvelopeStage::Decay && frames < 2000) {
        env.step();
        ++frames;
    }
    EXPECT_EQ(env.stage(), EnvelopeStage::Sustain);
    EXPECT_EQ(env.level(), 0.5);
    env.enter_release();
    while (env.stage() == EnvelopeStage::Release && frames < 4000) {
        env.step();
        ++frames;
    }
    EXPECT_EQ(env.stage(), EnvelopeStage::Idle);
    EXPECT_EQ(env.level(), 0.0);
    env.enter_release(); // an idle envelope stays idle
    EXPECT_EQ(env.stage(), EnvelopeStage::Idle);
}

TEST_F(EchoFixture, FilterRunsOnlyWithFilterDepth) {
    p(ParamIndex::Time).set_float(0.02f);
    p(ParamIndex::Feedback).set_float(0.0f);
    auto block = make_block();
    Signal noise{std::vector<float>(4096), std::vector<float>(4096)};
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < noise.left.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The top 24 bits of x fit a float exactly; dividing by 2^24 and subtracting 0.5 gives
        // noise in [-0.5, 0.5). The fixed seed repeats the same sequence on each run.
        noise.left[i] = noise.right[i] = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    const auto plain = test::run_block(*block, noise, 120.0, kRate);
    EXPECT_EQ(block->filter_left().native(), nullptr);
    for (std::size_t i = 960; i < 4096; ++i) {
        ASSERT_NEAR(plain.scratch.left[i], noise.left[i - 960], 1e-6) << "unfiltered at depth 0";
    }
    p(ParamIndex::FilterDepth).set_float(1.0f);
    auto filtered = make_block();
    // Silence keeps the envelopes idle, so the cutoff read below is the resting one with no
    // envelope added.
    test::run_block(*filtered, test::constant(600, 0.0f), 120.0, kRate);
    auto& biquad = const_cast<BlockFilter&>(filtered->filter_left());
    EXPECT_DOUBLE_EQ(biquad.biquad()->freq(), 6000.0) << "idle envelopes: 6 kHz low-pass";
}

// Up to a feedback of 1 the echo of a hot signal is not bent: a 0 dBFS
// impulse through +12 dB of input gain echoes at +12 dBFS at feedback 0, and a
// sustained 0.9 at feedback 0.9 builds its echo up to 9 (the loop's own sum).
TEST_F(EchoFixture, AHotSignalEchoesUnbentUpToAFeedbackOfOne) {
    p(ParamIndex::Time).set_float(0.02f);
    p(ParamIndex::Tone).set_float(20000.0f);
    p(ParamIndex::Drive).set_float(0.0f);
    {
        p(ParamIndex::InputGain).set_float(12.0f);
        p(ParamIndex::Feedback).set_float(0.0f);
        auto block = make_block();
        const auto out = test::run_block(*block, test::impulse(2000), 120.0, kRate);
        EXPECT_NEAR(out.scratch.left[960], 3.981072f, 1e-5);
        EXPECT_NEAR(out.scratch.right[960], 3.981072f, 1e-5);
    }
    {
        p(ParamIndex::InputGain).set_float(0.0f);
        p(ParamIndex::Feedback).set_float(0.9f);
        auto block = make_block();
        // The echo settles at 0.9 / (1 - 0.9) = 9. Two seconds hold about 100 passes of 960
        // frames, and 0.9^99 leaves an error near 0.0003, inside the tolerance of 0.001.
        const auto out = test::run_block(*block, test::constant(48000 * 2, 0.9f), 120.0, kRate);
        EXPECT_NEAR(out.scratch.left.back(), 9.0f, 1e-3);
        EXPECT_NEAR(out.scratch.right.back(), 9.0f, 1e-3);
    }
}

// With a loop gain of 1.1 the signal tends to grow on each 960-frame pass, and ten seconds make
// about 500 passes.
TEST_F(EchoFixture, RunawayFeedbackStaysFiniteThroughTheBlock) {
    p(ParamIndex::Feedback).set_float(1.1f);
    p(ParamIndex::Drive).set_float(0.0f);
    p(ParamIndex::Tone).set_float(20000.0f);
    p(ParamIndex::Time).set_float(0.02f);
    auto block = make_block();
    const auto out = test::run_block(*block, test::constant(48000 * 10, 0.9f), 120.0, kRate);
    for (float v : out.scratch.left) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

// A host rate below 1 is taken as 1 from construction on, not only after
// prepare: the LFO, the gate and the filters stay finite.
TEST_F(EchoFixture, RateBelowOneAtConstructionIsTakenAsOne) {
    p(ParamIndex::PanDepth).set_float(1.0f);
    p(ParamIndex::FilterDepth).set_float(2.0f);
    p(ParamIndex::Gate).set_bool(true);
    for (const double rate : {0.0, 0.5}) {
        SCOPED_TRACE(rate);
        // Built directly, because make_block would call prepare with 48 kHz and replace the rate
        // under test.
        EchoBlock block(params, rate);
        EXPECT_EQ(block.sample_rate(), 1.0);
        const auto out = test::run_block(block, test::constant(64, 0.5f), 120.0, rate, 16);
        for (std::size_t i = 0; i < out.scratch.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.scratch.left[i]) && std::isfinite(out.scratch.right[i])) << i;
        }
    }
}

TEST_F(EchoFixture, EmptyBlockChangesNothing) {
    auto block = make_block();
    std::vector<float> none;
    engine::BlockContext ctx(none, none, none, none);
    block->update(engine::TransportInfo{120.0, kRate});
    // Read after update, so the comparison covers process alone: with no frames to render, neither
    // the gate nor the LFO may advance.
    const double position = block->gate().position;
    block->process(ctx);
    EXPECT_EQ(block->gate().position, position);
    EXPECT_EQ(block->lfo().phase(), 0.0);
}

} // namespace
} // namespace larkspur
