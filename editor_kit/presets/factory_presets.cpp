/*
 * Holds the built-in presets as constant arrays of parameter ids with normalised values and joins
 * them to their names in one table. find_factory_preset searches that table, and preset_list
 * places its names between the opening state's entry and the user bank's names. The table's spans
 * point into the arrays above it, which have static storage, so a found preset and its entries
 * stay valid for the whole run. Nothing here sets a parameter; the entries are handed out for a
 * caller to apply.
 */
#include "editor_kit/presets/factory_presets.h"

#include <algorithm>

namespace larkspur {

namespace {

// Each value is the shortest text of the stored f32; the comment says what it
// stands for under the parameter's range.

constexpr PresetEntry kDuckedVocal[] = {
    {"time", 0, 0.116161615f},             // 0.25 s
    {"feedback", 0, 0.38181818f},          // 0.42
    {"mix", 0, 0.3f},                      // 0.3
    {"tone", 0, 0.26767677f},              // 5500 Hz
    {"drive", 0, 0.1f},                    // 0.1
    {"sidechain_source", 0, 0.0f},         // Auto
    {"sidechain_amount", 0, 0.33333334f},  // 8 dB
    {"sidechain_attack", 0, 0.03951976f},  // 8 ms
    {"sidechain_release", 0, 0.17171717f}, // 180 ms
    {"sidechain_hp", 0, 0.20833333f},      // 120 Hz
};

// The numbers fit a straight line over each parameter's range. Time fits 0.02 s to 2 s, so 0.5 s
// is 0.48 / 1.98 = 0.2424, and feedback fits 0 to 1.1, so 0.55 is 0.5. If a range changes, the
// same stored number stands for another value and has to be computed again.
constexpr PresetEntry kDubPocket[] = {
    {"time", 0, 0.24242423f},              // 0.5 s
    {"feedback", 0, 0.5f},                 // 0.55
    {"mix", 0, 0.38f},                     // 0.38
    {"tone", 0, 0.13131313f},              // 2800 Hz
    {"drive", 0, 0.22f},                   // 0.22
    {"sidechain_source", 0, 0.0f},         // Auto
    {"sidechain_amount", 0, 0.20833333f},  // 5 dB
    {"sidechain_attack", 0, 0.09954978f},  // 20 ms
    {"sidechain_release", 0, 0.27272728f}, // 280 ms
    {"sidechain_hp", 0, 0.16666667f},      // 100 Hz
};

// A choice is stored as its index divided by the last index. The same number can therefore name
// different things: 0.5 is Eighth in `division` but Quarter in `pan_division`, whose lists differ.
// Adding a variant to either list shifts these values.
constexpr PresetEntry kPingPongEighth[] = {
    {"ping_pong", 0, 1.0f},               // on
    {"sync", 0, 1.0f},                    // on
    {"division", 0, 0.5f},                // Eighth
    {"feedback", 0, 0.4363636f},          // 0.48
    {"mix", 0, 0.4f},                     // 0.4
    {"tone", 0, 0.2929293f},              // 6000 Hz
    {"pan_wave", 0, 0.0f},                // Sine
    {"pan_sync", 0, 1.0f},                // on
    {"pan_division", 0, 0.5f},            // Quarter
    {"pan_depth", 0, 0.45f},              // 0.45
    {"sidechain_source", 0, 0.0f},        // Auto
    {"sidechain_amount", 0, 0.29166666f}, // 7 dB
};

// Tone fits 200 Hz to 20000 Hz: 7300 / 19800 = 0.3687. The sidechain attack fits 0.1 ms to 200 ms:
// 0.9 / 199.9 = 0.0045. Drive is listed although it is 0, because an id left out would keep the
// drive set before.
constexpr PresetEntry kWideThrow[] = {
    {"time", 0, 0.20202018f},               // 0.42 s
    {"feedback", 0, 0.4363636f},            // 0.48
    {"mix", 0, 0.45f},                      // 0.45
    {"tone", 0, 0.36868685f},               // 7500 Hz
    {"drive", 0, 0.0f},                     // 0
    {"sidechain_source", 0, 0.0f},          // Auto
    {"sidechain_amount", 0, 0.5f},          // 12 dB
    {"sidechain_attack", 0, 0.0045022513f}, // 1 ms
    {"sidechain_release", 0, 0.23232323f},  // 240 ms
    {"sidechain_hp", 0, 0.25f},             // 140 Hz
};

// Sets the sidechain amount, 3 of 24 dB = 0.125, but lists no source, so the source chosen before
// stays in force.
constexpr PresetEntry kTapeQuarter[] = {
    {"sync", 0, 1.0f},               // on
    {"division", 0, 0.0f},           // Quarter
    {"feedback", 0, 0.4181818f},     // 0.46
    {"mix", 0, 0.32f},               // 0.32
    {"tone", 0, 0.15151516f},        // 3200 Hz
    {"drive", 0, 0.18f},             // 0.18
    {"sidechain_amount", 0, 0.125f}, // 3 dB
};

// The feedback 0.39999998 is a different float from 0.4f, so it must not be tidied up if the
// stored bits are to stay the same. The sidechain release fits 10 ms to 1000 ms: 210 / 990 =
// 0.2121. Its high-pass fits 20 Hz to 500 Hz: 110 / 480 = 0.2292.
constexpr PresetEntry kSyncopatedEighth[] = {
    {"sync", 0, 1.0f},                     // on
    {"division", 0, 0.5f},                 // Eighth
    {"syncopated", 0, 1.0f},               // on
    {"feedback", 0, 0.39999998f},          // 0.44
    {"mix", 0, 0.36f},                     // 0.36
    {"tone", 0, 0.21717171f},              // 4500 Hz
    {"drive", 0, 0.12f},                   // 0.12
    {"sidechain_source", 0, 0.0f},         // Auto
    {"sidechain_amount", 0, 0.375f},       // 9 dB
    {"sidechain_attack", 0, 0.019509755f}, // 4 ms
    {"sidechain_release", 0, 0.21212122f}, // 220 ms
    {"sidechain_hp", 0, 0.22916667f},      // 130 Hz
};

// The envelope times fit 0.001 s to 2 s: an attack of 0.05 s is 0.049 / 1.999 = 0.0245. Filter
// depth fits 0 to 6 octaves, so 2 octaves are 0.3333. This preset sets every stage of both
// envelopes and does not depend on the times left by an earlier one.
constexpr PresetEntry kReverseAmbience[] = {
    {"reverse", 0, 1.0f},                 // on
    {"time", 0, 0.24242423f},             // 0.5 s
    {"feedback", 0, 0.45454544f},         // 0.5
    {"mix", 0, 0.5f},                     // 0.5
    {"tone", 0, 0.16666667f},             // 3500 Hz
    {"vol_attack", 0, 0.024512257f},      // 0.05 s
    {"vol_decay", 0, 0.39969987f},        // 0.8 s
    {"vol_sustain", 0, 0.2f},             // 0.2
    {"vol_release", 0, 0.39969987f},      // 0.8 s
    {"vol_depth", 0, 0.7f},               // 0.7
    {"filter_attack", 0, 0.009504752f},   // 0.02 s
    {"filter_decay", 0, 0.24962482f},     // 0.5 s
    {"filter_sustain", 0, 0.1f},          // 0.1
    {"filter_release", 0, 0.24962482f},   // 0.5 s
    {"filter_depth", 0, 0.33333334f},     // 2 octaves
    {"pan_wave", 0, 0.0f},                // Sine
    {"pan_sync", 0, 1.0f},                // on
    {"pan_division", 0, 0.25f},           // Half
    {"pan_depth", 0, 0.55f},              // 0.55
    {"sidechain_source", 0, 0.0f},        // Auto
    {"sidechain_amount", 0, 0.16666667f}, // 4 dB
};

// The filter attack of 0.01 s, 0.009 / 1.999, is the float just below the 0.0045022513 that
// kWideThrow holds for 1 ms, so the two are not one shared number. No sidechain value is listed;
// all of them keep their present setting.
constexpr PresetEntry kFilteredDots[] = {
    {"sync", 0, 1.0f},                  // on
    {"division", 0, 0.5f},              // Eighth
    {"syncopated", 0, 1.0f},            // on
    {"feedback", 0, 0.47272724f},       // 0.52
    {"mix", 0, 0.42f},                  // 0.42
    {"tone", 0, 0.3181818f},            // 6500 Hz
    {"vol_attack", 0, 0.014507254f},    // 0.03 s
    {"vol_decay", 0, 0.22461231f},      // 0.45 s
    {"vol_sustain", 0, 0.15f},          // 0.15
    {"vol_release", 0, 0.22461231f},    // 0.45 s
    {"vol_depth", 0, 0.55f},            // 0.55
    {"filter_attack", 0, 0.004502251f}, // 0.01 s
    {"filter_decay", 0, 0.1745873f},    // 0.35 s
    {"filter_sustain", 0, 0.0f},        // 0
    {"filter_release", 0, 0.19959982f}, // 0.4 s
    {"filter_depth", 0, 0.5f},          // 3 octaves
    {"pan_wave", 0, 0.2f},              // Triangle
    {"pan_sync", 0, 1.0f},              // on
    {"pan_division", 0, 0.5f},          // Quarter
    {"pan_depth", 0, 0.45f},            // 0.45
};

// Half is 0.25 in `pan_division`, one step of 0.25 below Quarter. Drive and the sidechain source
// are not listed and stay as they were.
constexpr PresetEntry kMovingEcho[] = {
    {"ping_pong", 0, 1.0f},               // on
    {"sync", 0, 1.0f},                    // on
    {"division", 0, 0.5f},                // Eighth
    {"feedback", 0, 0.45454544f},         // 0.5
    {"mix", 0, 0.4f},                     // 0.4
    {"tone", 0, 0.26767677f},             // 5500 Hz
    {"pan_wave", 0, 0.0f},                // Sine
    {"pan_sync", 0, 1.0f},                // on
    {"pan_division", 0, 0.25f},           // Half
    {"pan_depth", 0, 0.65f},              // 0.65
    {"sidechain_amount", 0, 0.20833333f}, // 5 dB
};

// The mask 0x1111 is 4369, and 4369 / 65535 = 0.0666667; gate_mask rounds it back to 4369, with
// bits 0, 4, 8 and 12 set. The two depths are set without the envelope times, so the sound depends
// on the times already in place.
constexpr PresetEntry kGatedNebula[] = {
    {"sync", 0, 1.0f},                    // on
    {"division", 0, 0.0f},                // Quarter
    {"syncopated", 0, 1.0f},              // on
    {"gate", 0, 1.0f},                    // on
    {"gate_division", 0, 1.0f},           // Sixteenth
    {"gate_pattern", 0, 0.06666667f},     // step mask 0x1111
    {"feedback", 0, 0.56363636f},         // 0.62
    {"mix", 0, 0.5f},                     // 0.5
    {"tone", 0, 0.3939394f},              // 8000 Hz
    {"reverse", 0, 1.0f},                 // on
    {"vol_depth", 0, 0.65f},              // 0.65
    {"filter_depth", 0, 0.6666667f},      // 4 octaves
    {"pan_wave", 0, 0.6f},                // SawUp
    {"pan_sync", 0, 1.0f},                // on
    {"pan_division", 0, 0.75f},           // Eighth
    {"pan_depth", 0, 0.75f},              // 0.75
    {"sidechain_source", 0, 0.0f},        // Auto
    {"sidechain_amount", 0, 0.41666666f}, // 10 dB
};

// The mask 0x0F0F is 3855, stored as 3855 / 65535 = 0.0588, with bits 0 to 3 and 8 to 11 set.
// Tone, drive and the sidechain values are left alone.
constexpr PresetEntry kReverseGate[] = {
    {"reverse", 0, 1.0f},             // on
    {"gate", 0, 1.0f},                // on
    {"gate_division", 0, 1.0f},       // Sixteenth
    {"gate_pattern", 0, 0.05882353f}, // step mask 0x0F0F
    {"sync", 0, 1.0f},                // on
    {"division", 0, 0.0f},            // Quarter
    {"feedback", 0, 0.5272727f},      // 0.58
    {"mix", 0, 0.5f},                 // 0.5
    {"vol_depth", 0, 0.8f},           // 0.8
    {"filter_depth", 0, 0.75f},       // 4.5 octaves
    {"pan_wave", 0, 0.6f},            // SawUp
    {"pan_sync", 0, 1.0f},            // on
    {"pan_division", 0, 0.75f},       // Eighth
    {"pan_depth", 0, 0.8f},           // 0.8
};

// The mask 0x3333 is 13107, exactly a fifth of 65535, and sets the two low bits of each group of
// four. SawUp is index 3 of a last index 5, hence 0.6.
constexpr PresetEntry kPanicMotion[] = {
    {"ping_pong", 0, 1.0f},               // on
    {"sync", 0, 1.0f},                    // on
    {"division", 0, 0.5f},                // Eighth
    {"feedback", 0, 0.54545456f},         // 0.6
    {"mix", 0, 0.46f},                    // 0.46
    {"gate", 0, 1.0f},                    // on
    {"gate_division", 0, 1.0f},           // Sixteenth
    {"gate_pattern", 0, 0.2f},            // step mask 0x3333
    {"pan_wave", 0, 0.6f},                // SawUp
    {"pan_sync", 0, 1.0f},                // on
    {"pan_division", 0, 0.75f},           // Eighth
    {"pan_depth", 0, 0.9f},               // 0.9
    {"sidechain_amount", 0, 0.33333334f}, // 8 dB
};

} // namespace

// The row order is the order preset_list shows, so moving a row changes where stepping through the
// list leads. The names are lookup keys too and must stay distinct, since a search stops at the
// first match.
constexpr std::array<FactoryPreset, 12> FACTORY_PRESETS{{
    {"CLASICO | Ducked Vocal", kDuckedVocal},
    {"CLASICO | Dub Pocket", kDubPocket},
    {"CLASICO | Ping Pong 1/8", kPingPongEighth},
    {"CLASICO | Wide Throw", kWideThrow},
    {"CLASICO | Tape Quarter", kTapeQuarter},
    {"CREATIVO | Syncopated 1/8", kSyncopatedEighth},
    {"CREATIVO | Reverse Ambience", kReverseAmbience},
    {"CREATIVO | Filtered Dots", kFilteredDots},
    {"CREATIVO | Moving Echo", kMovingEcho},
    {"EXTRAVAGANTE | Gated Nebula", kGatedNebula},
    {"EXTRAVAGANTE | Reverse Gate", kReverseGate},
    {"EXTRAVAGANTE | Panic Motion", kPanicMotion},
}};
// Every one of the twelve rows written: a lost row stops the build.
static_assert(std::ranges::none_of(FACTORY_PRESETS, [](const FactoryPreset& p) {
    // The array size is fixed, so a missing row would be filled with an empty name and an empty
    // span and still compile.
    return p.name.empty() || p.entries.empty();
}));

const FactoryPreset* find_factory_preset(std::string_view name) {
    // Iterating by reference matters: the address returned is that of the table's row, not of a
    // loop copy.
    for (const auto& preset : FACTORY_PRESETS) {
        if (preset.name == name) {
            return &preset;
        }
    }
    return nullptr;
}

std::vector<std::string> preset_list(const std::vector<Preset>& bank) {
    std::vector<std::string> list;
    list.reserve(1 + FACTORY_PRESETS.size() + bank.size());
    // resolve_preset compares with the constant of the same name in the editor namespace. The two
    // texts must stay equal, or this entry would no longer resolve to the opening state.
    list.emplace_back(kInitPresetName);
    for (const auto& preset : FACTORY_PRESETS) {
        list.emplace_back(preset.name);
    }
    // User names are not filtered. One that equals a factory name is listed a second time, though
    // resolving either entry by name gives the factory preset.
    for (auto& name : preset_names(bank)) {
        list.push_back(std::move(name));
    }
    return list;
}

} // namespace larkspur
