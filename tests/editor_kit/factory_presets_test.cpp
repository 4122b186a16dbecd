/*
 * Compares the built-in presets with a second copy of the table written out here, so a changed
 * name, order or stored value shows up as a failure. The expected table holds the normalised
 * number a preset stores beside the plain value it stands for, and decode() turns the first into
 * the second using the plugin's own parameter ranges. A slip in the number, or a range moved under
 * an unchanged preset, therefore fails as well. Further tests cover the gate masks, the lookup by
 * name and the order of the list that puts user presets after the built-in ones.
 */
#include "editor_kit/presets/factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "plugin/plugin_params.h"

using namespace larkspur;

namespace {

// One parameter of a preset, stated twice. The value is compared exactly with the stored one,
// while plain is compared with what decode() makes of it, so the two must be edited together.
struct ExpectedEntry {
    const char* id;
    float value;  // the stored normalised value
    double plain; // what it stands for: units, a choice index, 1 for on, a step mask
};

// Entries are matched by position and not by id, so they must stand in the same order as in the
// preset itself.
struct ExpectedPreset {
    const char* name;
    std::vector<ExpectedEntry> entries;
};

// The published table, entry by entry.
const std::vector<ExpectedPreset>& expected_presets() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The order of presets is that of FACTORY_PRESETS. A stored value follows from the
    // plain one as (plain - min) / (max - min): the tone rows fit a range of 200 to 20000, so 5500
    // gives 5300 / 19800 = 0.26767677. Widening a parameter's range changes what its stored
    // numbers mean, and the rows here then stop agreeing with each other.
    static const std::vector<ExpectedPreset> table = {
        {"CLASICO | Ducked Vocal",
         {
             {"time", 0.116161615f, 0.25},
             {"feedback", 0.38181818f, 0.42},
             {"mix", 0.3f, 0.3},
             {"tone", 0.26767677f, 5500.0},
             {"drive", 0.1f, 0.1},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.33333334f, 8.0},
             {"sidechain_attack", 0.03951976f, 8.0},
             {"sidechain_release", 0.17171717f, 180.0},
             {"sidechain_hp", 0.20833333f, 120.0},
         }},
        {"CLASICO | Dub Pocket",
         {
             {"time", 0.24242423f, 0.5},
             {"feedback", 0.5f, 0.55},
             {"mix", 0.38f, 0.38},
             {"tone", 0.13131313f, 2800.0},
             {"drive", 0.22f, 0.22},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.20833333f, 5.0},
             {"sidechain_attack", 0.09954978f, 20.0},
             {"sidechain_release", 0.27272728f, 280.0},
             {"sidechain_hp", 0.16666667f, 100.0},
         }},
        {"CLASICO | Ping Pong 1/8",
         {
             {"ping_pong", 1.0f, 1.0},
             {"sync", 1.0f, 1.0},
             {"division", 0.5f, 1.0},
             {"feedback", 0.4363636f, 0.48},
             {"mix", 0.4f, 0.4},
             {"tone", 0.2929293f, 6000.0},
             {"pan_wave", 0.0f, 0.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.5f, 2.0},
             {"pan_depth", 0.45f, 0.45},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.29166666f, 7.0},
         }},
        {"CLASICO | Wide Throw",
         {
             {"time", 0.20202018f, 0.42},
             {"feedback", 0.4363636f, 0.48},
             {"mix", 0.45f, 0.45},
             {"tone", 0.36868685f, 7500.0},
             {"drive", 0.0f, 0.0},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.5f, 12.0},
             {"sidechain_attack", 0.0045022513f, 1.0},
             {"sidechain_release", 0.23232323f, 240.0},
             {"sidechain_hp", 0.25f, 140.0},
         }},
        {"CLASICO | Tape Quarter",
         {
             {"sync", 1.0f, 1.0},
             {"division", 0.0f, 0.0},
             {"feedback", 0.4181818f, 0.46},
             {"mix", 0.32f, 0.32},
             {"tone", 0.15151516f, 3200.0},
             {"drive", 0.18f, 0.18},
             {"sidechain_amount", 0.125f, 3.0},
         }},
        {"CREATIVO | Syncopated 1/8",
         {
             {"sync", 1.0f, 1.0},
             {"division", 0.5f, 1.0},
             {"syncopated", 1.0f, 1.0},
             {"feedback", 0.39999998f, 0.44},
             {"mix", 0.36f, 0.36},
             {"tone", 0.21717171f, 4500.0},
             {"drive", 0.12f, 0.12},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.375f, 9.0},
             {"sidechain_attack", 0.019509755f, 4.0},
             {"sidechain_release", 0.21212122f, 220.0},
             {"sidechain_hp", 0.22916667f, 130.0},
         }},
        {"CREATIVO | Reverse Ambience",
         {
             {"reverse", 1.0f, 1.0},
             {"time", 0.24242423f, 0.5},
             {"feedback", 0.45454544f, 0.5},
             {"mix", 0.5f, 0.5},
             {"tone", 0.16666667f, 3500.0},
             {"vol_attack", 0.024512257f, 0.05},
             {"vol_decay", 0.39969987f, 0.8},
             {"vol_sustain", 0.2f, 0.2},
             {"vol_release", 0.39969987f, 0.8},
             {"vol_depth", 0.7f, 0.7},
             {"filter_attack", 0.009504752f, 0.02},
             {"filter_decay", 0.24962482f, 0.5},
             {"filter_sustain", 0.1f, 0.1},
             {"filter_release", 0.24962482f, 0.5},
             {"filter_depth", 0.33333334f, 2.0},
             {"pan_wave", 0.0f, 0.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.25f, 1.0},
             {"pan_depth", 0.55f, 0.55},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.16666667f, 4.0},
         }},
        {"CREATIVO | Filtered Dots",
         {
             {"sync", 1.0f, 1.0},
             {"division", 0.5f, 1.0},
             {"syncopated", 1.0f, 1.0},
             {"feedback", 0.47272724f, 0.52},
             {"mix", 0.42f, 0.42},
             {"tone", 0.3181818f, 6500.0},
             {"vol_attack", 0.014507254f, 0.03},
             {"vol_decay", 0.22461231f, 0.45},
             {"vol_sustain", 0.15f, 0.15},
             {"vol_release", 0.22461231f, 0.45},
             {"vol_depth", 0.55f, 0.55},
             {"filter_attack", 0.004502251f, 0.01},
             {"filter_decay", 0.1745873f, 0.35},
             {"filter_sustain", 0.0f, 0.0},
             {"filter_release", 0.19959982f, 0.4},
             {"filter_depth", 0.5f, 3.0},
             {"pan_wave", 0.2f, 1.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.5f, 2.0},
             {"pan_depth", 0.45f, 0.45},
         }},
        {"CREATIVO | Moving Echo",
         {
             {"ping_pong", 1.0f, 1.0},
             {"sync", 1.0f, 1.0},
             {"division", 0.5f, 1.0},
             {"feedback", 0.45454544f, 0.5},
             {"mix", 0.4f, 0.4},
             {"tone", 0.26767677f, 5500.0},
             {"pan_wave", 0.0f, 0.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.25f, 1.0},
             {"pan_depth", 0.65f, 0.65},
             {"sidechain_amount", 0.20833333f, 5.0},
         }},
        {"EXTRAVAGANTE | Gated Nebula",
         {
             {"sync", 1.0f, 1.0},
             {"division", 0.0f, 0.0},
             {"syncopated", 1.0f, 1.0},
             {"gate", 1.0f, 1.0},
             {"gate_division", 1.0f, 2.0},
             {"gate_pattern", 0.06666667f, 4369.0},
             {"feedback", 0.56363636f, 0.62},
             {"mix", 0.5f, 0.5},
             {"tone", 0.3939394f, 8000.0},
             {"reverse", 1.0f, 1.0},
             {"vol_depth", 0.65f, 0.65},
             {"filter_depth", 0.6666667f, 4.0},
             {"pan_wave", 0.6f, 3.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.75f, 3.0},
             {"pan_depth", 0.75f, 0.75},
             {"sidechain_source", 0.0f, 0.0},
             {"sidechain_amount", 0.41666666f, 10.0},
         }},
        {"EXTRAVAGANTE | Reverse Gate",
         {
             {"reverse", 1.0f, 1.0},
             {"gate", 1.0f, 1.0},
             {"gate_division", 1.0f, 2.0},
             {"gate_pattern", 0.05882353f, 3855.0},
             {"sync", 1.0f, 1.0},
             {"division", 0.0f, 0.0},
             {"feedback", 0.5272727f, 0.58},
             {"mix", 0.5f, 0.5},
             {"vol_depth", 0.8f, 0.8},
             {"filter_depth", 0.75f, 4.5},
             {"pan_wave", 0.6f, 3.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.75f, 3.0},
             {"pan_depth", 0.8f, 0.8},
         }},
        {"EXTRAVAGANTE | Panic Motion",
         {
             {"ping_pong", 1.0f, 1.0},
             {"sync", 1.0f, 1.0},
             {"division", 0.5f, 1.0},
             {"feedback", 0.54545456f, 0.6},
             {"mix", 0.46f, 0.46},
             {"gate", 1.0f, 1.0},
             {"gate_division", 1.0f, 2.0},
             {"gate_pattern", 0.2f, 13107.0},
             {"pan_wave", 0.6f, 3.0},
             {"pan_sync", 1.0f, 1.0},
             {"pan_division", 0.75f, 3.0},
             {"pan_depth", 0.9f, 0.9},
             {"sidechain_amount", 0.33333334f, 8.0},
         }},
    };
    return table;
}

// What a normalised value stands for when the editor applies it: a choice index
// round(v (n - 1)), a switch on from 0.5, the gate mask round(v 65535), a float
// min + v (max - min).
double decode(const ParamInfo& info, float v) {
    // A choice with n variants spreads its indices over 0 to 1 in n - 1 equal steps, so 0.5 of
    // three variants gives round(0.5 * 2) = 1. The integer kind is rounded too, since a step mask
    // has to be whole: 0.2 of 65535 gives 13107.
    switch (info.kind) {
    case ParamKind::Choice: return std::round(v * static_cast<double>(info.variants.size() - 1));
    case ParamKind::Bool: return v >= 0.5f ? 1.0 : 0.0;
    case ParamKind::Int: return std::round(info.min + v * static_cast<double>(info.max - info.min));
    case ParamKind::Float: break;
    }
    // Only the float kind breaks out of the switch to reach this line, and it is left unrounded.
    // With a range of 0 to 24, a sidechain_amount of 0.125 comes out as 3.
    return info.min + v * static_cast<double>(info.max - info.min);
}

} // namespace

// Walks both tables side by side. The traces name the preset and the id in a failure message,
// which the bare numbers would not reveal.
TEST(FactoryPresets, TableMatchesThePublishedPresets) {
    const auto& expected = expected_presets();
    // This has to stop the test and not merely record a failure, because the loop uses one index
    // for both tables. The check on the entry counts further down does the same for the inner
    // loop.
    ASSERT_EQ(FACTORY_PRESETS.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const FactoryPreset& preset = FACTORY_PRESETS[p];
        const ExpectedPreset& want = expected[p];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(preset.name, want.name);
        ASSERT_EQ(preset.entries.size(), want.entries.size());
        // Starts empty for each preset, as different presets may set the same parameter. Comparing
        // ids with the expected table would not catch an id repeated in both tables, but a failed
        // insert does.
        std::set<std::string_view> seen;
        for (std::size_t e = 0; e < want.entries.size(); ++e) {
            const PresetEntry& entry = preset.entries[e];
            SCOPED_TRACE(want.entries[e].id);
            EXPECT_EQ(entry.id, want.entries[e].id);
            EXPECT_EQ(entry.index, 0);
            EXPECT_EQ(entry.value, want.entries[e].value); // bit-exact f32
            EXPECT_TRUE(seen.insert(entry.id).second) << "listed twice";
            // The id must also be known to the plugin's parameter set, whose info supplies the
            // kind and range for decoding. The assertion keeps the null result for an unknown id
            // from being dereferenced below.
            const ParamInfo* info = PluginParams::find_info(entry.id);
            ASSERT_NE(info, nullptr) << "not a parameter id";
            EXPECT_GE(entry.value, 0.0f);
            EXPECT_LE(entry.value, 1.0f);
            const double plain = decode(*info, entry.value);
            // The tolerance is a thousandth of the plain value, but not less than 0.001. A tone of
            // 5500 may be off by 5.5 and a mix of 0.3 by 0.001, which leaves room for float
            // rounding at both ends of the scale.
            EXPECT_NEAR(plain, want.entries[e].plain, 1e-3 * std::max(1.0, std::fabs(want.entries[e].plain)));
            // Rounding in decode() would hide a choice value that is slightly wrong. With the six
            // variants of pan_wave, 0.55 gives 2.75 and still decodes to 3, yet it fails here
            // because 2.75 is not 3; the proper value is 3 / 5 = 0.6.
            if (info->kind == ParamKind::Choice) {
                // A choice value sits on its index exactly, not between two.
                EXPECT_NEAR(entry.value * (info->variants.size() - 1), plain, 1e-6);
            }
        }
        // The part before the separator is the family. When the separator is missing, find()
        // returns npos and substr() yields the whole name, so a name such as "Ducked Vocal" fails
        // the check below.
        const auto family = preset.name.substr(0, preset.name.find(" | "));
        EXPECT_TRUE(family == "CLASICO" || family == "CREATIVO" || family == "EXTRAVAGANTE") << preset.name;
    }
}

// Goes through the plugin's own denormalize_value() instead of the local decode(), so the masks
// are checked by a second route.
TEST(FactoryPresets, GateMasksDecodeToTheirSteps) {
    struct Case {
        const char* preset;
        unsigned mask;
    };
    // The masks are the plain values of the expected table in hexadecimal: 4369 is 0x1111, with
    // one step on in four, 3855 is 0x0F0F, with runs of four on and four off, and 13107 is 0x3333,
    // with pairs.
    for (const Case c :
         {Case{"EXTRAVAGANTE | Gated Nebula", 0x1111}, Case{"EXTRAVAGANTE | Reverse Gate", 0x0F0F},
          Case{"EXTRAVAGANTE | Panic Motion", 0x3333}}) {
        const FactoryPreset* preset = find_factory_preset(c.preset);
        ASSERT_NE(preset, nullptr);
        // Without this flag, a preset that lost its gate_pattern entry would pass, as the
        // comparison inside the loop would simply not run.
        bool found = false;
        for (const auto& entry : preset->entries) {
            if (entry.id == "gate_pattern") {
                const ParamInfo* info = PluginParams::find_info("gate_pattern");
                ASSERT_NE(info, nullptr);
                // The cast drops any fraction, so the result must not fall just below the whole
                // number. For Gated Nebula 0.06666667 * 65535 is a hair above 4369, which gives
                // 0x1111.
                EXPECT_EQ(static_cast<unsigned>(denormalize_value(*info, entry.value)), c.mask) << c.preset;
                found = true;
            }
        }
        EXPECT_TRUE(found) << c.preset;
    }
}

// The address is compared, so the lookup must hand back the table's own element and not a copy.
// This also proves the names unique, because one name cannot lead to two addresses.
TEST(FactoryPresets, LookupIsByExactName) {
    for (const auto& preset : FACTORY_PRESETS) {
        EXPECT_EQ(find_factory_preset(preset.name), &preset);
    }
    // Near misses must not match: other letter case, a trailing space, and a mere beginning of a
    // name.
    EXPECT_EQ(find_factory_preset("clasico | dub pocket"), nullptr);
    EXPECT_EQ(find_factory_preset("CLASICO | Dub Pocket "), nullptr);
    EXPECT_EQ(find_factory_preset("CLASICO | Dub"), nullptr);
    // Init Echo heads the preset list but is not an element of the factory table, so code that
    // selects a preset by name has to treat it separately from this lookup.
    EXPECT_EQ(find_factory_preset("Init Echo"), nullptr);
    EXPECT_EQ(find_factory_preset(""), nullptr);
}

// With an empty bank the list holds Init Echo and the twelve factory names, which makes 13. User
// presets follow in bank order, so the first of them is at index 13.
TEST(PresetList, InitEchoThenFactoryThenUserPresets) {
    std::vector<Preset> bank;
    auto list = preset_list(bank);
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list.front(), "Init Echo");
    EXPECT_EQ(list[1], "CLASICO | Ducked Vocal");
    EXPECT_EQ(list.back(), "EXTRAVAGANTE | Panic Motion");

    bank.push_back({"Mine", {}});
    bank.push_back({"CLASICO | Dub Pocket", {}}); // a user preset may share a factory name
    list = preset_list(bank);
    // The user preset with the factory name is added and not merged: the name is at index 2 for
    // the factory preset and again at index 14 for the user's. A name alone therefore does not
    // tell which of the two is meant.
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[13], "Mine");
    EXPECT_EQ(list[14], "CLASICO | Dub Pocket");
    EXPECT_EQ(std::count(list.begin(), list.end(), "CLASICO | Dub Pocket"), 2);
}
