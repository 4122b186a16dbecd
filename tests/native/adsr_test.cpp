/*
 * Tests the ADSR envelope of the mira library through its C interface, where floats travel as bit
 * patterns and objects as handles. A small owner class hides both, and a step helper compares
 * level and stage after each sample. The rate is 100 Hz wherever one is set, so that a stage lasts
 * a few samples and its levels can be worked out by hand. The tests go from note on to release,
 * then change settings in the middle of a stage, and end with the envelope applied to a buffer.
 */
#include "tests/native/native_test_support.h"

#include <gtest/gtest.h>
#include <mira/audio_basics.h>
#include <vector>

namespace {

using mira_test::bits;
using mira_test::Buffer;
using mira_test::value;

// Owns one envelope handle. Copying is forbidden because two owners would destroy the same handle
// twice.
class Envelope {
public:
    Envelope() : handle_(mc_env_create()) {}
    ~Envelope() { mc_env_destroy(handle_); }
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    mc_handle handle() const { return handle_; }
    void set(float a, float d, float s, float r, float rate) const {
        EXPECT_EQ(mc_env_set(handle_, bits(a), bits(d), bits(s), bits(r), bits(rate)), 0);
    }
    // Advances by one sample and returns the level reached, while level() and stage() only look.
    float step() const { return value(mc_env_step(handle_)); }
    float level() const { return value(mc_env_level(handle_)); }
    int64_t stage() const { return mc_env_state(handle_); }

private:
    mc_handle handle_;
};

struct Expected {
    float level;
    int64_t stage;
};

// Each row holds the level a step returns and the stage the envelope is in after that step, so the
// row that reaches a target already names the next stage.
void expect_steps(const Envelope& env, const std::vector<Expected>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(env.step(), steps[i].level) << "step " << i;
        EXPECT_EQ(env.stage(), steps[i].stage) << "step " << i;
    }
}

TEST(Adsr, WorkedSequenceThroughEveryStage) {
    Envelope env;
    // At 100 Hz the attack takes 1 sample and the decay 2, falling by (1 - 0.5) / 2 = 0.25 each.
    // The release takes 1 sample from 0.5 to 0.
    env.set(0.01f, 0.02f, 0.5f, 0.01f, 100.0f);
    EXPECT_EQ(env.stage(), MC_ENV_IDLE);
    mc_env_note_on(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_ATTACK);
    expect_steps(
        env, {{1.0f, MC_ENV_DECAY}, {0.75f, MC_ENV_DECAY}, {0.5f, MC_ENV_SUSTAIN}, {0.5f, MC_ENV_SUSTAIN}});
    mc_env_note_off(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_RELEASE);
    expect_steps(env, {{0.0f, MC_ENV_IDLE}, {0.0f, MC_ENV_IDLE}});
}

// Without any settings the stages have no length and the sustain is 0, so note on passes attack
// and decay without a step.
TEST(Adsr, FreshEnvelopeGoesStraightToSustainAtZero) {
    Envelope env;
    mc_env_note_on(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_SUSTAIN);
    EXPECT_EQ(env.level(), 0.0f);
    EXPECT_EQ(env.step(), 0.0f);
}

TEST(Adsr, NoteOffWhileIdleOrWithoutRelease) {
    Envelope env;
    mc_env_note_off(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_IDLE);
    // With only a sustain level set, both notes act at once: note on jumps to 0.7 and note off to
    // 0, with no step in between.
    env.set(0.0f, 0.0f, 0.7f, 0.0f, 100.0f);
    mc_env_note_on(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_SUSTAIN);
    EXPECT_EQ(env.level(), 0.7f);
    mc_env_note_off(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_IDLE);
    EXPECT_EQ(env.level(), 0.0f);
}

// A zero attack puts the level at 1 in the note on itself, so the first step already belongs to
// the decay.
TEST(Adsr, ZeroAttackStartsTheDecayAtOne) {
    Envelope env;
    env.set(0.0f, 0.02f, 0.5f, 0.01f, 100.0f);
    mc_env_note_on(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_DECAY);
    EXPECT_EQ(env.level(), 1.0f);
    expect_steps(env, {{0.75f, MC_ENV_DECAY}});
}

TEST(Adsr, NoteOnDuringReleaseRisesFromTheReleaseLevel) {
    Envelope env;
    env.set(0.04f, 0.0f, 1.0f, 0.04f, 100.0f); // attack step 0.25, release step 0.25 from 1
    mc_env_note_on(env.handle());
    expect_steps(
        env, {{0.25f, MC_ENV_ATTACK}, {0.5f, MC_ENV_ATTACK}, {0.75f, MC_ENV_ATTACK}, {1.0f, MC_ENV_SUSTAIN}});
    mc_env_note_off(env.handle());
    expect_steps(env, {{0.75f, MC_ENV_RELEASE}});
    // A new note keeps the current level, so the attack needs only one step from 0.75 to 1 and
    // there is no jump down to 0.
    mc_env_note_on(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_ATTACK);
    EXPECT_EQ(env.level(), 0.75f);
    expect_steps(env, {{1.0f, MC_ENV_SUSTAIN}});
}

// The release step comes from the level at note off, not from the sustain: 0.5 over 2 samples
// gives 0.25, although the sustain is 1.
TEST(Adsr, ReleaseTakesTheReleaseTimeFromAnyLevel) {
    Envelope env;
    env.set(0.04f, 0.0f, 1.0f, 0.02f, 100.0f);
    mc_env_note_on(env.handle());
    env.step();                    // 0.25
    env.step();                    // 0.5
    mc_env_note_off(env.handle()); // two samples from 0.5
    expect_steps(env, {{0.25f, MC_ENV_RELEASE}, {0.0f, MC_ENV_IDLE}});
}

// Setting new values leaves the level where it is and replaces only the step, now taken from the
// new sustain. The level goes 0.8, 0.6, then 0.5.
TEST(Adsr, SetDuringReleaseRecomputesTheStepFromSustain) {
    Envelope env;
    env.set(0.0f, 0.0f, 0.8f, 0.04f, 100.0f);
    mc_env_note_on(env.handle());
    mc_env_note_off(env.handle()); // release step 0.8 / 4 = 0.2
    EXPECT_EQ(env.step(), 0.6f);
    env.set(0.0f, 0.0f, 0.4f, 0.04f, 100.0f); // release step := 0.4 / 4 = 0.1
    EXPECT_EQ(env.stage(), MC_ENV_RELEASE);
    EXPECT_FLOAT_EQ(env.step(), 0.5f);
    // With a sustain of 0 the new step is 0: the release is zero-length and ends at once.
    env.set(0.0f, 0.0f, 0.0f, 0.04f, 100.0f);
    EXPECT_EQ(env.stage(), MC_ENV_IDLE);
    EXPECT_EQ(env.level(), 0.0f);
}

TEST(Adsr, SetThatRemovesTheRunningStageMovesOn) {
    Envelope env;
    env.set(1.0f, 1.0f, 0.5f, 1.0f, 100.0f);
    mc_env_note_on(env.handle());
    // One step of a 100 sample attack, which leaves the level at 0.01.
    env.step();
    env.set(0.0f, 1.0f, 0.5f, 1.0f, 100.0f); // attack now zero-length
    EXPECT_EQ(env.stage(), MC_ENV_DECAY);
    env.set(0.0f, 1.0f, 0.9f, 1.0f, 100.0f); // level 0.01 is not above the sustain
    EXPECT_EQ(env.stage(), MC_ENV_SUSTAIN);
}

// A decay falls from 1 to the sustain, so with a sustain of 1.5 there is nothing to fall through.
// The attack still ends at 1, and the next step jumps to 1.5.
TEST(Adsr, SustainAboveOneSkipsTheDecay) {
    Envelope env;
    env.set(0.02f, 0.02f, 1.5f, 0.01f, 100.0f);
    mc_env_note_on(env.handle());
    expect_steps(env, {{0.5f, MC_ENV_ATTACK}, {1.0f, MC_ENV_SUSTAIN}, {1.5f, MC_ENV_SUSTAIN}});
}

// The reset in the middle of the attack goes straight to idle and does not run the release that is
// set.
TEST(Adsr, ResetGoesIdleAtZero) {
    Envelope env;
    env.set(0.02f, 0.02f, 0.5f, 0.01f, 100.0f);
    mc_env_note_on(env.handle());
    env.step();
    mc_env_reset(env.handle());
    EXPECT_EQ(env.stage(), MC_ENV_IDLE);
    EXPECT_EQ(env.level(), 0.0f);
}

TEST(Adsr, ApplyShapesEveryChannelOncePerFrame) {
    Envelope env;
    // Six frames in two channels, longer than the spans used first, so that frames outside a span
    // can be seen to stay as they were.
    Buffer b(6, 2);
    b.fill(2.0f);
    // Idle: the span becomes +0.0.
    EXPECT_EQ(mc_env_apply(env.handle(), b.handle(), 1, 2), 0);
    for (int64_t c = 0; c < 2; ++c) {
        EXPECT_EQ(b.channel(c)[0], 2.0f);
        // Compared as bits because -0.0 would also equal 0.0f.
        EXPECT_EQ(bits(b.channel(c)[1]), 0u);
        EXPECT_EQ(bits(b.channel(c)[2]), 0u);
        EXPECT_EQ(b.channel(c)[3], 2.0f);
    }
    // Running: one step per frame for all channels, crossing into the decay inside the span.
    b.fill(2.0f);
    // The attack rises by 0.5 a sample and the decay falls by 0.5 / 4 = 0.125. If each channel
    // took its own steps, the second would not match the same expected values.
    env.set(0.02f, 0.04f, 0.5f, 0.01f, 100.0f);
    mc_env_note_on(env.handle());
    EXPECT_EQ(mc_env_apply(env.handle(), b.handle(), 0, 4), 0);
    const float expected[] = {1.0f, 2.0f, 1.75f, 1.5f, 2.0f, 2.0f}; // levels 0.5, 1, 0.875, 0.75
    for (int64_t c = 0; c < 2; ++c) {
        for (int64_t f = 0; f < 6; ++f) {
            EXPECT_EQ(b.channel(c)[f], expected[f]) << c << "," << f;
        }
    }
    EXPECT_EQ(env.stage(), MC_ENV_DECAY);
    // Sustaining: multiplied by the sustain level, the envelope does not advance.
    env.set(0.0f, 0.0f, 0.25f, 0.01f, 100.0f);
    mc_env_note_on(env.handle());
    b.fill(2.0f);
    EXPECT_EQ(mc_env_apply(env.handle(), b.handle(), 0, 6), 0);
    EXPECT_EQ(b.channel(1)[5], 0.5f);
    EXPECT_EQ(env.stage(), MC_ENV_SUSTAIN);
    // A bad start changes nothing.
    b.fill(2.0f);
    // The return value is 0 here as in the good calls, so only the untouched samples show that
    // nothing was done.
    EXPECT_EQ(mc_env_apply(env.handle(), b.handle(), -1, 6), 0);
    EXPECT_EQ(b.channel(0)[0], 2.0f);
    // A zero handle, for the envelope or for the buffer, is accepted and also returns 0.
    EXPECT_EQ(mc_env_apply(0, b.handle(), 0, 6), 0);
    EXPECT_EQ(mc_env_apply(env.handle(), 0, 0, 6), 0);
    mc_env_destroy(0);
}

} // namespace
