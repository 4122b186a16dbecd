/*
 * Checks how a PluginParams block becomes the values the engine runs on, once with untouched
 * defaults and once with chosen settings. Each test fills its own block, converts it in one call
 * and compares the resulting fields, so the tests share no state.
 */
#include "plugin/engine_settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace larkspur {
namespace {

TEST(EngineSettings, DefaultsInEngineForm) {
    const PluginParams params;
    const EngineSettings s = EngineSettings::from_params(params);
    EXPECT_DOUBLE_EQ(s.input_gain, 1.0);
    EXPECT_DOUBLE_EQ(s.output_gain, 1.0);
    // 0.3 has no exact float; widened to double it reads about 0.300000012, so an exact comparison
    // would fail.
    EXPECT_NEAR(s.time, 0.3, 1e-7);
    EXPECT_DOUBLE_EQ(s.bpm, 120.0);
    EXPECT_NEAR(s.feedback, 0.38, 1e-7);
    EXPECT_NEAR(s.mix, 0.28, 1e-7);
    EXPECT_DOUBLE_EQ(s.tone, 5000.0);
    EXPECT_DOUBLE_EQ(s.drive, 0.0);
    EXPECT_NEAR(s.vol_attack, 0.005, 1e-9);
    EXPECT_NEAR(s.vol_decay, 0.4, 1e-7);
    EXPECT_DOUBLE_EQ(s.vol_sustain, 0.0);
    EXPECT_NEAR(s.vol_release, 0.25, 1e-9);
    EXPECT_NEAR(s.filter_attack, 0.005, 1e-9);
    EXPECT_NEAR(s.filter_decay, 0.3, 1e-7);
    EXPECT_NEAR(s.filter_release, 0.3, 1e-7);
    EXPECT_EQ(s.division, NoteDivision::Eighth);
    EXPECT_EQ(s.gate_division, NoteDivision::Eighth);
    EXPECT_EQ(s.pan_division, PanDivision::Quarter);
    EXPECT_EQ(s.pan_wave, PanWave::Sine);
    EXPECT_EQ(s.sidechain_source, SidechainSource::Auto);
    // 21845 is 0x5555: every other one of sixteen bits set, starting with the lowest.
    EXPECT_EQ(s.gate_pattern, 21845);
    EXPECT_DOUBLE_EQ(s.sidechain_amount, 6.0);
    EXPECT_DOUBLE_EQ(s.sidechain_attack, 8.0);
    EXPECT_DOUBLE_EQ(s.sidechain_release, 160.0);
    EXPECT_DOUBLE_EQ(s.sidechain_hp, 120.0);
    for (std::uint8_t flag :
         {s.sync, s.syncopated, s.sidechain_listen, s.ping_pong, s.reverse, s.gate, s.pan_sync}) {
        EXPECT_EQ(flag, 0);
    }
}

TEST(EngineSettings, Conversions) {
    PluginParams params;
    params.at(ParamIndex::InputGain).set_float(-24.0f);
    params.at(ParamIndex::OutputGain).set_float(24.0f);
    params.at(ParamIndex::Drive).set_float(1.0f);
    params.at(ParamIndex::GatePattern).set_int(65535);
    params.at(ParamIndex::PingPong).set_bool(true);
    params.at(ParamIndex::SidechainSource).set_int(2);
    params.at(ParamIndex::PanWave).set_int(5);
    const EngineSettings s = EngineSettings::from_params(params);
    // Decibels become linear gain as 10^(dB/20): -24 gives 10^-1.2, about 0.0631, and +24 gives
    // about 15.85.
    EXPECT_NEAR(s.input_gain, 0.0630957, 1e-7);
    EXPECT_NEAR(s.output_gain, 15.8489, 1e-4);
    // Drive is rescaled, not copied: 1.0 arrives as 4.0.
    EXPECT_DOUBLE_EQ(s.drive, 4.0);
    // All sixteen bits set; a signed 16-bit step on the way would turn this into -1.
    EXPECT_EQ(s.gate_pattern, 65535);
    EXPECT_EQ(s.ping_pong, 1);
    // Choices are set as plain integers, so 2 and 5 must keep mapping to these enumerators.
    EXPECT_EQ(s.sidechain_source, SidechainSource::External);
    EXPECT_EQ(s.pan_wave, PanWave::SampleHold);
}

} // namespace
} // namespace larkspur
