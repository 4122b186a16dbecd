// The knobs' read-outs: one formula per knob in knob order, the tempo-synced
// texts of TIME and RATE (which also dim those knobs), and the texts outside
// the knobs that share their rules (the echo panel's time, the pan LFO's rate,
// the tempo).
#pragma once

#include <array>
#include <string_view>

#include "ui/editor/knobs/knob_order.h"
#include "ui/toolkit/core/shared_text.h"

namespace larkspur::ui::knobs {

// Which knob follows the tempo, and by which flag.
enum class KnobSyncRule : std::uint8_t { none, delay_sync, pan_sync };

// round((scale v + offset) * pre_round) / post_round, then the suffix. Every
// step in double precision in this order, so that the texts come out as the
// musician reads them in the reference ranges (0.1 Hz, 2.9 oct). scale and
// offset are the parameter's own span and start in the unit shown: the
// envelope times run from 1 to 2000 ms, so a stored 400 ms reads "400ms",
// not the 399 that 2000 v would give.
struct KnobValueFormat {
    std::string_view id;
    double scale;
    double offset;
    double pre_round;
    double post_round;
    std::string_view suffix; // joined to the number; the unit while not synced for TIME and RATE
    KnobSyncRule sync;
};

inline constexpr std::array<KnobValueFormat, knob_count> KNOB_VALUE_FORMATS{{
    {"time", 1980, 20, 1, 1, " ms", KnobSyncRule::delay_sync},
    {"feedback", 110, 0, 1, 1, " %", KnobSyncRule::none},
    {"mix", 100, 0, 1, 1, " %", KnobSyncRule::none},
    {"tone", 19800, 200, 1, 1, " Hz", KnobSyncRule::none},
    {"drive", 100, 0, 1, 1, " %", KnobSyncRule::none},
    {"input_gain", 48, -24, 1, 1, " dB", KnobSyncRule::none},
    {"output_gain", 48, -24, 1, 1, " dB", KnobSyncRule::none},
    {"sidechain_amount", 24, 0, 1, 1, " dB", KnobSyncRule::none},
    {"sidechain_attack", 199.9, 0.1, 1, 1, " ms", KnobSyncRule::none},
    {"sidechain_release", 990, 10, 1, 1, " ms", KnobSyncRule::none},
    {"sidechain_hp", 480, 20, 1, 1, " Hz", KnobSyncRule::none},
    {"pan_rate", 9.9, 0.1, 10, 10, " Hz", KnobSyncRule::pan_sync},
    {"pan_depth", 100, 0, 1, 1, " %", KnobSyncRule::none},
    {"vol_attack", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"vol_decay", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"vol_sustain", 100, 0, 1, 1, "%", KnobSyncRule::none},
    {"vol_release", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"vol_depth", 100, 0, 1, 1, "%", KnobSyncRule::none},
    {"filter_attack", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"filter_decay", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"filter_sustain", 100, 0, 1, 1, "%", KnobSyncRule::none},
    {"filter_release", 1999, 1, 1, 1, "ms", KnobSyncRule::none},
    {"filter_depth", 60, 0, 1, 10, " oct", KnobSyncRule::none},
}};

// The window state that the synced read-outs read.
struct KnobSyncState {
    bool sync = false;
    bool syncopated = false;
    bool pan_sync = false;
    SharedText division_text;     // "1/4", "1/8", "1/16"
    SharedText pan_division_text; // "1/1" ... "1/16"
};

// A knob's read-out properties: the text, the unit that follows it directly
// (only TIME and RATE have one; the others carry it in the text), and the
// knob's opacity (0.4 while TIME or RATE follows the tempo).
struct KnobReadout {
    SharedText value_text;
    SharedText unit;
    float opacity = 1;
    SharedText full() const;
};

inline constexpr float KNOB_SYNCED_OPACITY = 0.4f;
inline constexpr std::string_view SYNCOPATED_MARK = "\u00B7";

// The number of a knob's formula as text, without its suffix.
SharedText knob_number_text(const KnobValueFormat& format, float v);
KnobReadout knob_readout(const KnobValueFormat& format, float v, const KnobSyncState& state);

// The echo panel's time text: the TIME knob's whole read-out.
SharedText echo_time_text(float time, const KnobSyncState& state);
// The pan LFO title's rate text: the RATE knob's whole read-out.
SharedText pan_rate_text(float pan_rate, const KnobSyncState& state);
// "BPM " and the tempo from its normalised value.
SharedText bpm_text(float bpm);

} // namespace larkspur::ui::knobs
