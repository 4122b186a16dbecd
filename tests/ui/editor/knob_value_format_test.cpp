/*
 * Checks the text, unit and opacity shown for a knob at a given value. Each knob has an entry in
 * KNOB_VALUE_FORMATS, and knob_readout combines that entry with the value and the tempo state.
 * Most tests use a state with tempo sync off, where readouts are plain numbers; one test switches
 * sync on, where time and pan rate show a note division and dim. The decimal separator is shared
 * by the whole program, so the test that changes it must put it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/editor/knobs/knob_value_format.h"

namespace larkspur::ui::knobs {
namespace {

// The index comes from the knob order but is used on the format table, so this is right only while
// both tables run in the same order, which FollowKnobOrder checks.
const KnobValueFormat& format(std::string_view id) {
    return KNOB_VALUE_FORMATS[static_cast<std::size_t>(knob_index(id).value())];
}

// The sync flags keep their defaults. Both division texts are filled in all the same, so a readout
// that used one by mistake would show it.
KnobSyncState free_running() {
    KnobSyncState s;
    s.division_text = "1/8";
    s.pan_division_text = "1/4";
    return s;
}

TEST(KnobReadouts, FollowKnobOrder) {
    for (std::size_t i = 0; i < KNOB_ORDER.size(); ++i) EXPECT_EQ(KNOB_VALUE_FORMATS[i].id, KNOB_ORDER[i].id);
}

TEST(KnobReadouts, EveryKnobAtItsEndsAndMiddle) {
    struct Row {
        const char* id;
        const char* at0;
        const char* at_half;
        const char* at1;
    };
    // Readouts are linear between the ends, then rounded. The envelope times run from 1 to 2000,
    // so their middle is 1000.5 and shows as 1001; pan_rate's middle is 5.05 and shows as 5.1. The
    // spacing is part of the check: the envelope percentages and times have no space before the
    // unit.
    const Row rows[] = {
        {"time", "20 ms", "1010 ms", "2000 ms"},
        {"feedback", "0 %", "55 %", "110 %"},
        {"mix", "0 %", "50 %", "100 %"},
        {"tone", "200 Hz", "10100 Hz", "20000 Hz"},
        {"drive", "0 %", "50 %", "100 %"},
        {"input_gain", "-24 dB", "0 dB", "24 dB"},
        {"output_gain", "-24 dB", "0 dB", "24 dB"},
        {"sidechain_amount", "0 dB", "12 dB", "24 dB"},
        {"sidechain_attack", "0 ms", "100 ms", "200 ms"},
        {"sidechain_release", "10 ms", "505 ms", "1000 ms"},
        {"sidechain_hp", "20 Hz", "260 Hz", "500 Hz"},
        {"pan_rate", "0.1 Hz", "5.1 Hz", "10 Hz"},
        {"pan_depth", "0 %", "50 %", "100 %"},
        {"vol_attack", "1ms", "1001ms", "2000ms"},
        {"vol_decay", "1ms", "1001ms", "2000ms"},
        {"vol_sustain", "0%", "50%", "100%"},
        {"vol_release", "1ms", "1001ms", "2000ms"},
        {"vol_depth", "0%", "50%", "100%"},
        {"filter_attack", "1ms", "1001ms", "2000ms"},
        {"filter_decay", "1ms", "1001ms", "2000ms"},
        {"filter_sustain", "0%", "50%", "100%"},
        {"filter_release", "1ms", "1001ms", "2000ms"},
        {"filter_depth", "0 oct", "3 oct", "6 oct"},
    };
    // A knob added to the format table without a row here fails at this line instead of going
    // untested.
    ASSERT_EQ(std::size(rows), KNOB_VALUE_FORMATS.size());
    const KnobSyncState s = free_running();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(knob_readout(format(r.id), 0, s).full(), r.at0);
        EXPECT_EQ(knob_readout(format(r.id), 0.5f, s).full(), r.at_half);
        EXPECT_EQ(knob_readout(format(r.id), 1, s).full(), r.at1);
        EXPECT_EQ(knob_readout(format(r.id), 0.5f, s).opacity, 1.0f);
    }
}

TEST(KnobReadouts, RoundingAndNumberEdges) {
    struct Anchor {
        const char* id;
        float v;
        const char* text;
    };
    // Halves round up in size: 0.25 * 110 = 27.5 gives 28. A gain of -24 + 48 * 0.49 = -0.48
    // rounds to zero but keeps its minus sign. The rate 4.951 rounds to 5.0 and loses the trailing
    // zero. Values are not clamped, so time at 1.5 gives 20 + 1980 * 1.5 = 2990.
    const Anchor anchors[] = {
        {"feedback", 0.25f, "28 %"},        {"input_gain", 0.25f, "-12 dB"}, {"input_gain", 0.49f, "-0 dB"},
        {"output_gain", 0.49f, "-0 dB"},    {"sidechain_attack", 0, "0 ms"}, {"pan_rate", 0.49f, "5 Hz"},
        {"filter_depth", 0.49f, "2.9 oct"}, {"tone", 1, "20000 Hz"},         {"time", 1.5f, "2990 ms"},
    };
    const KnobSyncState s = free_running();
    for (const Anchor& a : anchors) {
        SCOPED_TRACE(testing::Message() << a.id << " at " << a.v);
        EXPECT_EQ(knob_readout(format(a.id), a.v, s).full(), a.text);
    }
}

// A setting stored as its parameter's normalised value (f32, as the host
// stores it) reads back as the setting, also where the span does not start
// at zero (the envelope times start at 1 ms).
TEST(KnobReadouts, StoredSettingsReadBackWhole) {
    struct Setting {
        const char* id;
        float lo, hi; // the parameter's range in its stored unit
        float value;
        const char* text;
    };
    const Setting settings[] = {
        {"vol_attack", 0.001f, 2.0f, 0.005f, "5ms"},    {"vol_decay", 0.001f, 2.0f, 0.4f, "400ms"},
        {"vol_release", 0.001f, 2.0f, 0.25f, "250ms"},  {"filter_attack", 0.001f, 2.0f, 0.02f, "20ms"},
        {"filter_decay", 0.001f, 2.0f, 0.3f, "300ms"},  {"filter_release", 0.001f, 2.0f, 0.8f, "800ms"},
        {"vol_attack", 0.001f, 2.0f, 0.001f, "1ms"},    {"filter_release", 0.001f, 2.0f, 2.0f, "2000ms"},
        {"time", 0.02f, 2.0f, 0.3f, "300 ms"},          {"tone", 200, 20000, 5000, "5000 Hz"},
        {"sidechain_release", 10, 1000, 160, "160 ms"}, {"sidechain_hp", 20, 500, 120, "120 Hz"},
    };
    const KnobSyncState s = free_running();
    for (const Setting& c : settings) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.value);
        // The arithmetic stays in float so that its rounding error is part of the test. Time at
        // 0.3 is stored in seconds: 0.28 / 1.98 is about 0.14141, and the readout turns this into
        // 20 + 1980 * 0.14141, about 300 ms.
        const float v = (c.value - c.lo) / (c.hi - c.lo);
        EXPECT_EQ(knob_readout(format(c.id), v, s).full(), c.text);
    }
}

TEST(KnobReadouts, TimeAndRateFollowTheTempoAndDim) {
    struct Case {
        bool sync, syncopated, pan_sync;
        const char* time_text;
        const char* time_unit;
        float time_opacity;
        const char* rate_text;
        const char* rate_unit;
        float rate_opacity;
    };
    // Number and unit are compared apart; the unit carries its own leading space and is empty when
    // a division is shown. The dot for a syncopated time appears only together with sync. The two
    // sync flags act separately, one on time and the other on rate.
    const Case cases[] = {
        {false, false, false, "1010", " ms", 1, "5.1", " Hz", 1},
        {true, false, false, "1/8", "", 0.4f, "5.1", " Hz", 1},
        {true, true, false, "1/8\u00B7", "", 0.4f, "5.1", " Hz", 1},
        {false, true, true, "1010", " ms", 1, "1/16", "", 0.4f}, // syncopated alone changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sync << c.syncopated << c.pan_sync);
        KnobSyncState s = free_running();
        s.sync = c.sync;
        s.syncopated = c.syncopated;
        s.pan_sync = c.pan_sync;
        // Differs from the 1/8 used for time, so a rate readout that took the wrong division would
        // be noticed.
        s.pan_division_text = "1/16";
        const KnobReadout time = knob_readout(format("time"), 0.5f, s);
        EXPECT_EQ(time.value_text, c.time_text);
        EXPECT_EQ(time.unit, c.time_unit);
        EXPECT_EQ(time.opacity, c.time_opacity);
        // The helper functions must give the same text as the knob's own readout, so that two
        // places showing one setting cannot disagree.
        EXPECT_EQ(echo_time_text(0.5f, s), time.full());
        const KnobReadout rate = knob_readout(format("pan_rate"), 0.5f, s);
        EXPECT_EQ(rate.value_text, c.rate_text);
        EXPECT_EQ(rate.unit, c.rate_unit);
        EXPECT_EQ(rate.opacity, c.rate_opacity);
        EXPECT_EQ(pan_rate_text(0.5f, s), rate.full());
        // The other knobs never dim.
        EXPECT_EQ(knob_readout(format("feedback"), 0.5f, s).opacity, 1.0f);
    }
}

TEST(KnobReadouts, TheDecimalSeparatorReplacesThePoint) {
    // The texts are built into plain strings and the point is restored before anything is
    // compared, so later tests do not inherit the comma.
    set_decimal_separator(',');
    const KnobSyncState s = free_running();
    const std::string rate = knob_readout(format("pan_rate"), 0.5f, s).full().str();
    const std::string depth = knob_readout(format("filter_depth"), 0.49f, s).full().str();
    const std::string tone = knob_readout(format("tone"), 0.5f, s).full().str();
    set_decimal_separator('.');
    EXPECT_EQ(rate, "5,1 Hz");
    EXPECT_EQ(depth, "2,9 oct");
    // There is no fraction and no digit grouping here, so the separator must not show up.
    EXPECT_EQ(tone, "10100 Hz");
}

// The tempo is linear from 40 to 240, so 0.4 gives 40 + 200 * 0.4 = 120.
TEST(KnobReadouts, Tempo) {
    EXPECT_EQ(bpm_text(0.4f), "BPM 120");
    EXPECT_EQ(bpm_text(0), "BPM 40");
    EXPECT_EQ(bpm_text(1), "BPM 240");
}

} // namespace
} // namespace larkspur::ui::knobs
