/*
 * Checks the parameter set against a literal table, then checks the conversions between plain
 * values, normalized 0 to 1 values and choice indices. Each test builds its own PluginParams, so a
 * value changed in one test does not reach the next. The trace sink is the exception: it is
 * installed through a free function, outside the parameter set, and the test that uses it has to
 * remove it again.
 */
#include "plugin/plugin_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace larkspur {
namespace {

// One expected parameter. def_normalized is the default's place in a linear range, (def - min) /
// (max - min): for bpm that is (120 - 40) / 200 = 0.4. A choice runs from 0 to its last index, so
// division's default 1 of 0..2 gives 0.5.
struct Declared {
    const char* id;
    ParamKind kind;
    const char* name;
    float min;
    float max;
    float def;
    float def_normalized;
};

// The declaration table, literally.
const Declared kExpected[] = {
    {"input_gain", ParamKind::Float, "Input", -24, 24, 0, 0.5f},
    {"output_gain", ParamKind::Float, "Output", -24, 24, 0, 0.5f},
    {"time", ParamKind::Float, "Time", 0.02f, 2.0f, 0.3f, 0.141414f},
    {"bpm", ParamKind::Float, "BPM", 40, 240, 120, 0.4f},
    {"sync", ParamKind::Bool, "Sync", 0, 1, 0, 0},
    {"division", ParamKind::Choice, "Division", 0, 2, 1, 0.5f},
    {"syncopated", ParamKind::Bool, "Syncopated", 0, 1, 0, 0},
    {"feedback", ParamKind::Float, "Feedback", 0, 1.1f, 0.38f, 0.345455f},
    {"mix", ParamKind::Float, "Mix", 0, 1, 0.28f, 0.28f},
    {"tone", ParamKind::Float, "Tone", 200, 20000, 5000, 0.242424f},
    {"drive", ParamKind::Float, "Drive", 0, 1, 0, 0},
    {"reverse", ParamKind::Bool, "Reverse", 0, 1, 0, 0},
    {"gate", ParamKind::Bool, "Gate", 0, 1, 0, 0},
    {"gate_division", ParamKind::Choice, "Gate Division", 0, 2, 1, 0.5f},
    {"gate_pattern", ParamKind::Int, "Gate Pattern", 0, 65535, 21845, 1.0f / 3.0f},
    {"ping_pong", ParamKind::Bool, "Ping Pong", 0, 1, 0, 0},
    {"vol_attack", ParamKind::Float, "Vol Attack", 0.001f, 2.0f, 0.005f, 0.002001f},
    {"vol_decay", ParamKind::Float, "Vol Decay", 0.001f, 2.0f, 0.4f, 0.1996f},
    {"vol_sustain", ParamKind::Float, "Vol Sustain", 0, 1, 0, 0},
    {"vol_release", ParamKind::Float, "Vol Release", 0.001f, 2.0f, 0.25f, 0.124562f},
    {"vol_depth", ParamKind::Float, "Vol Depth", 0, 1, 0, 0},
    {"filter_attack", ParamKind::Float, "Filter Attack", 0.001f, 2.0f, 0.005f, 0.002001f},
    {"filter_decay", ParamKind::Float, "Filter Decay", 0.001f, 2.0f, 0.3f, 0.149575f},
    {"filter_sustain", ParamKind::Float, "Filter Sustain", 0, 1, 0, 0},
    {"filter_release", ParamKind::Float, "Filter Release", 0.001f, 2.0f, 0.3f, 0.149575f},
    {"filter_depth", ParamKind::Float, "Filter Depth", 0, 6, 0, 0},
    {"pan_wave", ParamKind::Choice, "Pan Wave", 0, 5, 0, 0},
    {"pan_rate", ParamKind::Float, "Pan Rate", 0.1f, 10, 1, 0.090909f},
    {"pan_sync", ParamKind::Bool, "Pan Sync", 0, 1, 0, 0},
    {"pan_division", ParamKind::Choice, "Pan Division", 0, 4, 2, 0.5f},
    {"pan_depth", ParamKind::Float, "Pan Depth", 0, 1, 0, 0},
    {"sidechain_source", ParamKind::Choice, "Sidechain", 0, 2, 0, 0},
    {"sidechain_amount", ParamKind::Float, "Amount", 0, 24, 6, 0.25f},
    {"sidechain_attack", ParamKind::Float, "Attack", 0.1f, 200, 8, 0.03952f},
    {"sidechain_release", ParamKind::Float, "Release", 10, 1000, 160, 0.151515f},
    {"sidechain_hp", ParamKind::Float, "SC Low Cut", 20, 500, 120, 0.208333f},
    {"sidechain_listen", ParamKind::Bool, "Listen", 0, 1, 0, 0},
    {"bypass", ParamKind::Bool, "Bypass", 0, 1, 0, 0},
};

// Position matters as much as content: row i of the table must match both entry i of the map and
// the parameter at index i, so adding or moving a parameter means editing the table at the same
// place.
TEST(PluginParams, DeclaresEveryParameterInOrderWithItsDefault) {
    const auto params = PluginParams::create();
    const auto map = params->param_map();
    // Fatal, because the loop indexes kExpected by the map's size and would run past its end if
    // the map were longer.
    ASSERT_EQ(map.size(), std::size(kExpected));
    std::set<std::string> seen;
    for (std::size_t i = 0; i < map.size(); ++i) {
        const Declared& e = kExpected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(map[i].id, e.id);
        EXPECT_EQ(map[i].group, "");
        EXPECT_EQ(map[i].handle.kind, e.kind);
        // Compares addresses, not values: a map entry pointing at a copy would pass the value
        // checks while changes made through it never reached the real parameter.
        ASSERT_EQ(map[i].handle.param, &params->at(i));
        const Param& p = params->at(i);
        EXPECT_EQ(p.info().display_name, e.name);
        EXPECT_FLOAT_EQ(p.info().min, e.min);
        EXPECT_FLOAT_EQ(p.info().max, e.max);
        EXPECT_FLOAT_EQ(p.float_value(), e.def);
        // The table holds rounded decimals, such as 0.141414 for 0.28 / 1.98 = 0.14141414..., so
        // this needs a small absolute tolerance where the lines above use EXPECT_FLOAT_EQ.
        EXPECT_NEAR(p.normalized(), e.def_normalized, 2e-6);
        EXPECT_EQ(params->find(e.id), &p);
        seen.insert(std::string(map[i].id));
    }
    // Ids are collected in a set, so a duplicate id would make it smaller than kParamCount.
    EXPECT_EQ(seen.size(), kParamCount);
    EXPECT_EQ(map.front().id, "input_gain");
    EXPECT_EQ(map.back().id, "bypass");
    EXPECT_EQ(params->find("no_such_param"), nullptr);
}

// Reads through ParamIndex and the typed getters instead of map positions, which ties the enum's
// names to the right parameters.
TEST(PluginParams, FreshSetReadsTheDocumentedValues) {
    PluginParams params;
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Bpm).float_value(), 120.0f);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Bpm).normalized(), 0.4f);
    EXPECT_EQ(params.at(ParamIndex::GatePattern).int_value(), 21845);
    EXPECT_FLOAT_EQ(params.at(ParamIndex::GatePattern).normalized(), 1.0f / 3.0f);
    EXPECT_EQ(params.at(ParamIndex::Division).int_value(), 1);
    EXPECT_EQ(params.at(ParamIndex::GateDivision).int_value(), 1);
    EXPECT_EQ(params.at(ParamIndex::PanDivision).int_value(), 2);
    EXPECT_EQ(params.at(ParamIndex::PanWave).int_value(), 0);
    EXPECT_EQ(params.at(ParamIndex::SidechainSource).int_value(), 0);
    // Walking the map by kind covers a newly added switch without naming it here.
    for (const auto& entry : params.param_map()) {
        if (entry.handle.kind == ParamKind::Bool) {
            EXPECT_FALSE(entry.handle.param->bool_value()) << entry.id;
        }
    }
}

TEST(PluginParams, VariantNamesInIndexOrder) {
    PluginParams params;
    // Copies the variants into a vector so that they can be compared with a literal list. The
    // order is the contract: a choice's integer value is the index into this list.
    const auto names = [&](ParamIndex i) {
        const auto v = params.at(i).info().variants;
        return std::vector<std::string_view>(v.begin(), v.end());
    };
    using V = std::vector<std::string_view>;
    EXPECT_EQ(names(ParamIndex::Division), (V{"Quarter", "Eighth", "Sixteenth"}));
    EXPECT_EQ(names(ParamIndex::GateDivision), (V{"Quarter", "Eighth", "Sixteenth"}));
    EXPECT_EQ(names(ParamIndex::PanWave),
              (V{"Sine", "Triangle", "Square", "SawUp", "SawDown", "SampleHold"}));
    EXPECT_EQ(names(ParamIndex::PanDivision), (V{"Whole", "Half", "Quarter", "Eighth", "Sixteenth"}));
    EXPECT_EQ(names(ParamIndex::SidechainSource), (V{"Auto", "Internal", "External"}));
    EXPECT_TRUE(params.at(ParamIndex::Time).info().variants.empty());
}

TEST(PluginParams, SetFromNormalisedUsesTheRange) {
    PluginParams params;
    Param& feedback = params.at(ParamIndex::Feedback);
    EXPECT_TRUE(feedback.set_normalized(1.0f));
    EXPECT_FLOAT_EQ(feedback.float_value(), 1.1f);
    // The return value reports a change, so setting the value it already has gives false.
    EXPECT_FALSE(feedback.set_normalized(1.0f)) << "same value: no change";
    Param& tone = params.at(ParamIndex::Tone);
    tone.set_normalized(0.0f);
    EXPECT_FLOAT_EQ(tone.float_value(), 200.0f);
    // Out of range and NaN fall back to the ends.
    tone.set_normalized(7.0f);
    EXPECT_FLOAT_EQ(tone.float_value(), 20000.0f);
    // NaN compares false with everything, so a plain clamp could let it through; here it must land
    // on the minimum.
    tone.set_normalized(NAN);
    EXPECT_FLOAT_EQ(tone.float_value(), 200.0f);
    // Plain setters clamp.
    tone.set_float(1e9f);
    EXPECT_FLOAT_EQ(tone.float_value(), 20000.0f);
    Param& sync = params.at(ParamIndex::Sync);
    // The threshold belongs to the upper side: 0.5 is already on, 0.49 still off.
    sync.set_normalized(0.5f);
    EXPECT_TRUE(sync.bool_value());
    sync.set_normalized(0.49f);
    EXPECT_FALSE(sync.bool_value());
}

// The gate pattern travels as pattern / 65535; rounding must bring every one of
// the 65536 patterns back exactly (truncation loses about half of them).
TEST(PluginParams, EveryGatePatternSurvivesItsNormalisedForm) {
    PluginParams params;
    Param& pattern = params.at(ParamIndex::GatePattern);
    int wrong = 0;
    for (int p = 0; p <= 65535; ++p) {
        // Neighbouring patterns lie about 1.5e-5 apart here, while float rounding shifts the
        // scaled value by less than 0.01 of a step, so rounding to the nearest integer has ample
        // margin.
        pattern.set_normalized(static_cast<float>(p) / 65535.0f);
        // Mismatches are counted, so a broken conversion gives one failure and not tens of
        // thousands.
        wrong += pattern.int_value() != p;
        // For 16 of the patterns (0, 4099, ... 61485) the parameter's own normalized form is fed
        // back too, so both directions are covered.
        if (p % 4099 == 0) {
            pattern.set_normalized(pattern.normalized());
            wrong += pattern.int_value() != p;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Out-of-range integers clamp and do not wrap: cut to 16 bits, 70000 would become 4464.
    pattern.set_int(70000);
    EXPECT_EQ(pattern.int_value(), 65535);
    pattern.set_int(-3);
    EXPECT_EQ(pattern.int_value(), 0);
}

TEST(PluginParams, ChoicesRoundToTheNearestIndex) {
    PluginParams params;
    struct Case {
        ParamIndex index;
        float normalized;
        int expected;
    };
    // The index is the normalized value times the last index, rounded. For PanWave (0..5), 0.09
    // gives 0.45 and so 0, 0.11 gives 0.55 and so 1, and 0.3 gives 1.5, which rounds up to 2.
    // Input above 1 is clamped first, so 1.7 selects the last choice, and NaN selects the first.
    const Case cases[] = {
        {ParamIndex::PanWave, 0.95f, 5},       {ParamIndex::PanWave, 0.3f, 2},
        {ParamIndex::PanWave, 0.09f, 0},       {ParamIndex::PanWave, 0.11f, 1},
        {ParamIndex::PanDivision, 0.74f, 3},   {ParamIndex::Division, 0.26f, 1},
        {ParamIndex::Division, 0.24f, 0},      {ParamIndex::SidechainSource, 1.7f, 2},
        {ParamIndex::SidechainSource, NAN, 0},
    };
    for (const Case& c : cases) {
        Param& p = params.at(c.index);
        p.set_normalized(c.normalized);
        EXPECT_EQ(p.int_value(), c.expected) << p.id() << " from " << c.normalized;
    }
    Param& wave = params.at(ParamIndex::PanWave);
    // The way back is exact as well: index 2 of 0..5 must read as 0.4.
    for (int i = 0; i < 6; ++i) {
        wave.set_int(i);
        EXPECT_FLOAT_EQ(wave.normalized(), static_cast<float>(i) / 5.0f);
    }
}

// Collects the sink's messages; the test passes its address as the sink's user pointer.
struct Traced {
    std::vector<std::string> lines;
};

// Copies the text into a string of its own, since a string_view does not keep the characters alive
// after the call. The cast relies on user being the Traced given at registration.
void record_trace(std::string_view message, void* user) {
    static_cast<Traced*>(user)->lines.emplace_back(message);
}

TEST(PluginParams, StoredFieldsAreLoggedInKeyOrderAndDropped) {
    PluginParams params;
    EXPECT_TRUE(params.serialize_fields().empty());
    // Moved away from the default of 0.28, so the final check would notice both an overwrite and a
    // reset.
    params.at(ParamIndex::Mix).set_float(0.9f);
    const std::map<std::string, std::string> fields{{"zeta", "1"}, {"alpha", "x"}, {"mid", ""}};

    params.deserialize_fields(fields); // no sink: silent
    Traced traced;
    set_param_trace_sink(&record_trace, &traced);
    params.deserialize_fields(fields);
    // Must come before traced goes out of scope, or a later message would be written through a
    // dangling pointer.
    set_param_trace_sink(nullptr, nullptr);

    EXPECT_EQ(traced.lines, (std::vector<std::string>{"Unknown serialized field name: alpha",
                                                      "Unknown serialized field name: mid",
                                                      "Unknown serialized field name: zeta"}));
    EXPECT_FLOAT_EQ(params.at(ParamIndex::Mix).float_value(), 0.9f) << "fields never touch values";
}

TEST(PluginParams, ResetAndSmootherFollowTheValue) {
    PluginParams params;
    Param& time = params.at(ParamIndex::Time);
    EXPECT_FLOAT_EQ(time.smoother().current(), 0.3f);
    time.set_float(1.5f);
    // The new target is reached on the very next sample, with no ramp: next() gives 1.5 at once
    // and smoothing is already over.
    time.smoother().set_target(48000.0f, time.float_value());
    EXPECT_FLOAT_EQ(time.smoother().next(), 1.5f);
    EXPECT_FALSE(time.smoother().is_smoothing());
    params.reset_to_defaults();
    EXPECT_FLOAT_EQ(time.float_value(), 0.3f);
}

} // namespace
} // namespace larkspur
