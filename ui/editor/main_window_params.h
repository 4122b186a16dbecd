// The main window's parameter value properties, in the parameter set's order:
// X(id, type, initial value, has an automation flag). Types: float holds the
// normalised value, bool the switch state, std::int32_t a choice index or
// (gate_pattern) the 16-step mask. The editor host checks this list against
// the parameter list at compile time (ids, order, kinds, initial values).
#pragma once

// Expands X once per parameter and puts nothing between the expansions, so the X passed in
// supplies its own semicolons or commas. The backslashes join the rows into one macro, and a
// double-slash comment inside would swallow the rows after it. Choice defaults index the
// selectors' option lists: division and gate_division 1 is 1/8, pan_division 2 is 1/4, pan_wave 0
// is SINE and sidechain_source 0 is AUTO, so reordering options changes what a default means. The
// gate_pattern default 21845 is 0x5555, which sets bits 0, 2, 4 up to 14, eight of the sixteen. It
// is the one entry whose automation flag is false.
#define LARKSPUR_MAIN_WINDOW_PARAMS(X)                                                                       \
    X(input_gain, float, 0.5f, true)                                                                         \
    X(output_gain, float, 0.5f, true)                                                                        \
    X(time, float, 0.1414f, true)                                                                            \
    X(bpm, float, 0.4f, true)                                                                                \
    X(sync, bool, false, true)                                                                               \
    X(division, std::int32_t, 1, true)                                                                       \
    X(syncopated, bool, false, true)                                                                         \
    X(feedback, float, 0.3455f, true)                                                                        \
    X(mix, float, 0.28f, true)                                                                               \
    X(tone, float, 0.2424f, true)                                                                            \
    X(drive, float, 0.0f, true)                                                                              \
    X(reverse, bool, false, true)                                                                            \
    X(gate, bool, false, true)                                                                               \
    X(gate_division, std::int32_t, 1, true)                                                                  \
    X(gate_pattern, std::int32_t, 21845, false)                                                              \
    X(ping_pong, bool, false, true)                                                                          \
    X(vol_attack, float, 0.002f, true)                                                                       \
    X(vol_decay, float, 0.2f, true)                                                                          \
    X(vol_sustain, float, 0.0f, true)                                                                        \
    X(vol_release, float, 0.125f, true)                                                                      \
    X(vol_depth, float, 0.0f, true)                                                                          \
    X(filter_attack, float, 0.002f, true)                                                                    \
    X(filter_decay, float, 0.15f, true)                                                                      \
    X(filter_sustain, float, 0.0f, true)                                                                     \
    X(filter_release, float, 0.15f, true)                                                                    \
    X(filter_depth, float, 0.0f, true)                                                                       \
    X(pan_wave, std::int32_t, 0, true)                                                                       \
    X(pan_rate, float, 0.0909f, true)                                                                        \
    X(pan_sync, bool, false, true)                                                                           \
    X(pan_division, std::int32_t, 2, true)                                                                   \
    X(pan_depth, float, 0.0f, true)                                                                          \
    X(sidechain_source, std::int32_t, 0, true)                                                               \
    X(sidechain_amount, float, 0.25f, true)                                                                  \
    X(sidechain_attack, float, 0.0395f, true)                                                                \
    X(sidechain_release, float, 0.1515f, true)                                                               \
    X(sidechain_hp, float, 0.2083f, true)                                                                    \
    X(sidechain_listen, bool, false, true)                                                                   \
    X(bypass, bool, false, true)
