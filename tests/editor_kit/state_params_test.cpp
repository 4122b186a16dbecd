/*
 * Checks the path between live parameters and a saved state: capture_plugin_state reads a
 * parameter set into typed values keyed by id, and param_values_from_state turns such a state back
 * into plain floats that set_float applies. The cases begin with a capture, go on to the limits
 * put on single values, then feed a hostile preset bank through the same route. The last one
 * captures, restores into a second set and captures again, so a loss in either direction shows up
 * as unequal states.
 */
#include "editor_kit/presets/state_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "editor_kit/presets/preset_bank.h"

using namespace larkspur;

namespace {

// An unknown id marks the test as failed but still yields a valid reference, Mix's entry, so the
// remaining table rows run instead of dereferencing null.
const ParamInfo& info(const char* id) {
    const ParamInfo* found = PluginParams::find_info(id);
    if (found == nullptr) {
        ADD_FAILURE() << "no parameter " << id;
        return param_info(ParamIndex::Mix);
    }
    return *found;
}

} // namespace

TEST(CaptureState, HoldsEveryParameterByKind) {
    auto params = PluginParams::create();
    params->at(ParamIndex::PanWave).set_int(4);
    params->at(ParamIndex::Bypass).set_bool(true);
    const PluginState state = capture_plugin_state(*params);
    EXPECT_EQ(state.version, "0.2.0");
    EXPECT_TRUE(state.fields.empty());
    // Adding or removing a parameter changes this count and the one in the restore test below.
    ASSERT_EQ(state.params.size(), 38u);
    // Entries iterate in id order, so the first and last ids pin both ends of the set.
    EXPECT_EQ(state.params.begin()->first, "bpm");
    EXPECT_EQ(state.params.rbegin()->first, "vol_sustain");
    // The ids not set above show their defaults; a choice such as division is stored as its i32
    // index, not as text.
    EXPECT_EQ(state.params.at("time"), ParamValue::f32(0.3f));
    EXPECT_EQ(state.params.at("tone"), ParamValue::f32(5000.0f));
    EXPECT_EQ(state.params.at("gate_pattern"), ParamValue::i32(21845));
    EXPECT_EQ(state.params.at("division"), ParamValue::i32(1));
    EXPECT_EQ(state.params.at("pan_wave"), ParamValue::i32(4));
    EXPECT_EQ(state.params.at("bypass"), ParamValue::boolean(true));
    EXPECT_EQ(state.params.at("sync"), ParamValue::boolean(false));
}

TEST(ClampStateValue, KeepsEveryValueInsideItsParameter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* id;
        ParamValue value;
        // The plain value as a float whatever the kind, so true is 1.0; nullopt means the value is
        // skipped.
        std::optional<float> expected;
    };
    const Case cases[] = {
        {"time", ParamValue::f32(0.5f), 0.5f},
        {"time", ParamValue::f32(5.0f), 2.0f},
        {"time", ParamValue::f32(-1.0f), 0.02f},
        {"time", ParamValue::f32(3.4028235e38f), 2.0f},
        {"time", ParamValue::f32(nan), 0.3f}, // the default
        {"feedback", ParamValue::f32(1.1f), 1.1f},
        {"feedback", ParamValue::f32(40.0f), 1.1f},
        {"input_gain", ParamValue::f32(-1000.0f), -24.0f},
        {"gate_pattern", ParamValue::i32(4369), 4369.0f},
        {"gate_pattern", ParamValue::i32(70000), 65535.0f},
        {"gate_pattern", ParamValue::i32(-5), 0.0f},
        {"division", ParamValue::i32(2), 2.0f},
        {"division", ParamValue::i32(3), 0.0f}, // outside the list: the first choice
        {"division", ParamValue::i32(-1), 0.0f},
        {"pan_wave", ParamValue::i32(5), 5.0f},
        {"pan_wave", ParamValue::i32(6), 0.0f},
        {"pan_division", ParamValue::i32(std::numeric_limits<std::int32_t>::max()), 0.0f},
        {"sidechain_source", ParamValue::i32(2), 2.0f},
        {"bypass", ParamValue::boolean(true), 1.0f},
        {"sync", ParamValue::boolean(false), 0.0f},
        // Kinds that do not fit are skipped, as the host's set-state does.
        {"bypass", ParamValue::f32(1.0f), std::nullopt},
        {"time", ParamValue::i32(1), std::nullopt},
        {"gate_pattern", ParamValue::f32(4369.0f), std::nullopt},
        {"division", ParamValue::string("Eighth"), std::nullopt},
    };
    for (const auto& c : cases) {
        // The comparison is exact, so a limit must come back as the same float, and a NaN let
        // through would fail because it equals nothing.
        EXPECT_EQ(clamp_state_value(info(c.id), c.value), c.expected) << c.id;
    }
}

TEST(ParamValuesFromState, ACraftedFileCannotPushValuesOutOfRange) {
    auto bank = preset_bank_from_json(
        R"({"presets":[{"name":"evil","state":{"params":{"time":{"f32":1e30},"feedback":{"f32":-3},)"
        R"("pan_wave":{"i32":99},"gate_pattern":{"i32":-2147483648},"bypass":{"f32":1},"unknown":{"i32":1}},)"
        R"("fields":{}}}]})");
    // Loading accepts the out-of-range numbers, the wrong kind and the unknown id; they are dealt
    // with only in the next call.
    ASSERT_TRUE(bank.ok()) << bank.error();
    const auto values = param_values_from_state(bank->presets.at(0).state);
    ASSERT_EQ(values.size(), 4u); // bypass (wrong kind) and the unknown id are skipped
    // The order is neither the file's, where pan_wave precedes gate_pattern, nor that of the ids,
    // where feedback precedes time.
    EXPECT_EQ(values[0].index, ParamIndex::Time);
    EXPECT_EQ(values[0].plain, 2.0f);
    EXPECT_EQ(values[1].index, ParamIndex::Feedback);
    EXPECT_EQ(values[1].plain, 0.0f);
    EXPECT_EQ(values[2].index, ParamIndex::GatePattern);
    EXPECT_EQ(values[2].plain, 0.0f);
    EXPECT_EQ(values[3].index, ParamIndex::PanWave);
    // 99 is outside the choice list, so it falls to index 0 rather than to the last choice.
    EXPECT_EQ(values[3].plain, 0.0f);

    auto params = PluginParams::create();
    for (const auto& v : values) {
        // Integer and boolean parameters also take their value through set_float, so the checks
        // below cover that conversion.
        params->at(v.index).set_float(v.plain);
    }
    EXPECT_EQ(params->at(ParamIndex::Time).float_value(), 2.0f);
    EXPECT_EQ(params->at(ParamIndex::PanWave).int_value(), 0);
}

TEST(ParamValuesFromState, ACapturedStateRestoresEveryValue) {
    auto source = PluginParams::create();
    source->at(ParamIndex::Time).set_float(1.25f);
    // 0x0F0F travels as 3855.0 and returns unchanged, since a float holds every integer up to
    // 65535 exactly.
    source->at(ParamIndex::GatePattern).set_int(0x0F0F);
    source->at(ParamIndex::PanDivision).set_int(4);
    source->at(ParamIndex::PingPong).set_bool(true);
    const PluginState state = capture_plugin_state(*source);

    auto target = PluginParams::create();
    const auto values = param_values_from_state(state);
    // All 38 captured entries must come back, so none was skipped for its kind.
    ASSERT_EQ(values.size(), 38u);
    for (const auto& v : values) {
        target->at(v.index).set_float(v.plain);
    }
    EXPECT_EQ(capture_plugin_state(*target), state);
}
