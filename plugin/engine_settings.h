// A plain snapshot of every parameter the engine uses, already in the form it
// computes with. Each rack block takes one at construction and at the start of
// every audio block, then reads only its own copy, so a change in the middle
// of a block takes effect at the next one.
//
// Threads: from_params reads each parameter once with one atomic load; no
// lock, no allocation (audio thread).
#pragma once

#include <cstdint>

#include "plugin/plugin_params.h"

namespace larkspur {

struct EngineSettings {
    double vol_attack = 0.0;     // s, at least 0.0001
    double vol_decay = 0.0;      // s, at least 0.0001
    double vol_sustain = 0.0;    // 0 .. 1
    double vol_release = 0.0;    // s, at least 0.0001
    double filter_attack = 0.0;  // s, at least 0.0001
    double filter_decay = 0.0;   // s, at least 0.0001
    double filter_sustain = 0.0; // 0 .. 1
    double filter_release = 0.0; // s, at least 0.0001
    double input_gain = 1.0;     // linear factor
    double output_gain = 1.0;    // linear factor
    double time = 0.0;           // s
    double bpm = 0.0;
    double feedback = 0.0;
    double mix = 0.0;
    double tone = 0.0;              // Hz
    double drive = 0.0;             // 0 .. 4
    double sidechain_amount = 0.0;  // dB
    double sidechain_attack = 0.0;  // ms
    double sidechain_release = 0.0; // ms
    double sidechain_hp = 0.0;      // Hz
    double vol_depth = 0.0;
    double filter_depth = 0.0;
    double pan_rate = 0.0; // Hz
    double pan_depth = 0.0;
    std::uint16_t gate_pattern = 0; // bit k: step k open
    PanWave pan_wave = PanWave::Sine;
    PanDivision pan_division = PanDivision::Whole;
    NoteDivision division = NoteDivision::Quarter;
    SidechainSource sidechain_source = SidechainSource::Auto;
    NoteDivision gate_division = NoteDivision::Quarter;
    std::uint8_t sync = 0;
    std::uint8_t syncopated = 0;
    std::uint8_t sidechain_listen = 0;
    std::uint8_t ping_pong = 0;
    std::uint8_t reverse = 0;
    std::uint8_t gate = 0;
    std::uint8_t pan_sync = 0;

    static EngineSettings from_params(const PluginParams& params);
};

} // namespace larkspur
