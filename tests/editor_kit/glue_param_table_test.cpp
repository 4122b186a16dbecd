/*
 * Checks the table that ties the plugin's parameters to the editor window, and the two conversions
 * that work from its rows. window_value() turns a normalised value into what the window holds, and
 * sent_value() turns a value from the window into the normalised one to send. The rows are
 * compared both with the plugin's parameter set and with a list written out here, then the
 * conversions are tried on edge values such as halves, out-of-range numbers and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_kit/param_table.h"
#include "plugin/plugin_params.h"

namespace larkspur::editor {
namespace {

// A row's index must equal its position in param_infos(), so both lists have to grow in step. The
// integer kind maps to gate_pattern alone: a new integer parameter with another meaning would need
// a kind of its own and a change here.
TEST(GlueParamTable, RowsFollowTheParameterSetInOrderAndKind) {
    const auto& rows = editor_params();
    const auto& infos = param_infos();
    ASSERT_EQ(rows.size(), infos.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, infos[i].id);
        EXPECT_EQ(rows[i].index, i);
        switch (infos[i].kind) {
        case ParamKind::Float: EXPECT_EQ(rows[i].kind, EditorParamKind::float_value) << rows[i].id; break;
        case ParamKind::Bool: EXPECT_EQ(rows[i].kind, EditorParamKind::boolean) << rows[i].id; break;
        case ParamKind::Int: EXPECT_EQ(rows[i].kind, EditorParamKind::gate_pattern) << rows[i].id; break;
        case ParamKind::Choice:
            EXPECT_EQ(rows[i].kind, EditorParamKind::choice) << rows[i].id;
            EXPECT_EQ(static_cast<std::size_t>(rows[i].variants), infos[i].variants.size()) << rows[i].id;
            break;
        }
    }
    // An unknown id gives null, and ids are case-sensitive: "time" exists but "Time" does not.
    EXPECT_EQ(find_editor_param("no_such_param"), nullptr);
    EXPECT_EQ(find_editor_param("Time"), nullptr);
}

// Each id's kind and variant count as the window holds it, written out here
// rather than read from the parameter set, so that a kind changed on either
// side shows up.
TEST(GlueParamTable, EveryIdHasItsWindowKind) {
    using K = EditorParamKind;
    // A variant count of 0 marks a parameter that is not a choice.
    struct Row {
        const char* id;
        K kind;
        std::int32_t variants;
    };
    const Row rows[] = {
        {"input_gain", K::float_value, 0},
        {"output_gain", K::float_value, 0},
        {"time", K::float_value, 0},
        {"bpm", K::float_value, 0},
        {"sync", K::boolean, 0},
        {"division", K::choice, 3},
        {"syncopated", K::boolean, 0},
        {"feedback", K::float_value, 0},
        {"mix", K::float_value, 0},
        {"tone", K::float_value, 0},
        {"drive", K::float_value, 0},
        {"reverse", K::boolean, 0},
        {"gate", K::boolean, 0},
        {"gate_division", K::choice, 3},
        {"gate_pattern", K::gate_pattern, 0},
        {"ping_pong", K::boolean, 0},
        {"vol_attack", K::float_value, 0},
        {"vol_decay", K::float_value, 0},
        {"vol_sustain", K::float_value, 0},
        {"vol_release", K::float_value, 0},
        {"vol_depth", K::float_value, 0},
        {"filter_attack", K::float_value, 0},
        {"filter_decay", K::float_value, 0},
        {"filter_sustain", K::float_value, 0},
        {"filter_release", K::float_value, 0},
        {"filter_depth", K::float_value, 0},
        {"pan_wave", K::choice, 6},
        {"pan_rate", K::float_value, 0},
        {"pan_sync", K::boolean, 0},
        {"pan_division", K::choice, 5},
        {"pan_depth", K::float_value, 0},
        {"sidechain_source", K::choice, 3},
        {"sidechain_amount", K::float_value, 0},
        {"sidechain_attack", K::float_value, 0},
        {"sidechain_release", K::float_value, 0},
        {"sidechain_hp", K::float_value, 0},
        {"sidechain_listen", K::boolean, 0},
        {"bypass", K::boolean, 0},
    };
    // A new parameter needs a row here at the same position as in the parameter list. The
    // assertion comes first because the next loop indexes that list by row number.
    ASSERT_EQ(std::size(rows), kEditorParamCount);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].id, param_infos()[i].id) << "row " << i << " against the parameter list";
    }
    for (const Row& r : rows) {
        const EditorParam* row = find_editor_param(r.id);
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_EQ(row->kind, r.kind) << r.id;
        EXPECT_EQ(row->variants, r.variants) << r.id;
        // The window value and the sent value of v = 1 for each kind.
        switch (r.kind) {
        case K::float_value:
            EXPECT_EQ(window_value(*row, 0.3f), WindowValue(0.3f)) << r.id;
            EXPECT_FLOAT_EQ(sent_value(*row, 0.3f), 0.3f) << r.id;
            break;
        // The threshold belongs to the on side, and the sent value snaps to 1 instead of staying
        // at 0.5.
        case K::boolean:
            EXPECT_EQ(window_value(*row, 0.5f), WindowValue(true)) << r.id;
            EXPECT_FLOAT_EQ(sent_value(*row, 0.5f), 1.0f) << r.id;
            break;
        // The top of the range is the last index, n - 1. A value of 2 with three variants rounds
        // to index 4, is held to index 2 and goes out as 2 / 2 = 1.
        case K::choice:
            EXPECT_EQ(window_value(*row, 1.0f), WindowValue(r.variants - 1)) << r.id;
            EXPECT_FLOAT_EQ(sent_value(*row, 2.0f), 1.0f) << r.id;
            break;
        // The window gets a whole mask but the sent value is not snapped to one: 0.5 * 65535 is
        // 32767.5, and 0.5 still goes out unchanged.
        case K::gate_pattern:
            EXPECT_EQ(window_value(*row, 1.0f), WindowValue(65535)) << r.id;
            EXPECT_FLOAT_EQ(sent_value(*row, 0.5f), 0.5f) << r.id;
            break;
        }
    }
}

struct WindowCase {
    const char* id;
    float v;
    WindowValue expected;
};

TEST(GlueParamTable, WindowValueTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers both sides of each threshold. With three variants 0.74 gives 1.48 and so index 1,
    // while a third of the gate range is exactly 65535 / 3 = 21845. NaN has to become 0 and not an
    // arbitrary integer.
    const WindowCase cases[] = {
        {"time", 0.25f, 0.25f},
        {"sidechain_hp", 1.0f, 1.0f},
        {"sync", 0.5f, true},
        {"sync", 0.49f, false},
        {"bypass", 1.0f, true},
        {"division", 0.75f, 2}, // round(1.5) = 2, half away from zero
        {"division", 0.74f, 1},
        {"gate_division", 0.0f, 0},
        {"sidechain_source", 0.5f, 1},
        {"pan_wave", 0.95f, 5},
        {"pan_wave", 0.2f, 1},
        {"pan_division", 0.5f, 2},
        {"pan_division", 0.875f, 4}, // round(3.5) = 4
        {"gate_pattern", 1.0f / 3.0f, 21845},
        {"gate_pattern", 1.0f, 65535},
        {"gate_pattern", nan, 0},
        {"division", nan, 0},
    };
    for (const WindowCase& c : cases) {
        const EditorParam* row = find_editor_param(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(window_value(*row, c.v), c.expected) << c.id << " " << c.v;
    }
}

struct SendCase {
    const char* id;
    float v;
    float expected;
};

TEST(GlueParamTable, SendTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Choices go out as index / (n - 1), so a value between two indices moves to the nearer one.
    // The clamp works at both ends: -0.4 * 2 rounds to -1 and is raised to 0. Floats and the gate
    // pattern pass through untouched.
    const SendCase cases[] = {
        {"pan_wave", 0.95f, 1.0f},
        {"pan_wave", 0.3f, 0.4f},         // round(1.5) = 2 -> 2/5
        {"sidechain_source", 1.7f, 1.0f}, // clamps to the last index
        {"sidechain_source", -0.4f, 0.0f},
        {"division", nan, 0.0f},
        {"division", 0.5f, 0.5f},
        {"pan_division", 0.6f, 0.5f}, // round(2.4) = 2 -> 2/4
        {"gate_pattern", 0.123456f, 0.123456f},
        {"time", 0.3f, 0.3f},
        {"sync", 0.5f, 1.0f},
        {"sync", 0.49f, 0.0f},
        {"reverse", 0.7f, 1.0f},
    };
    for (const SendCase& c : cases) {
        const EditorParam* row = find_editor_param(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_FLOAT_EQ(sent_value(*row, c.v), c.expected) << c.id << " " << c.v;
    }
}

// Halves go away from zero on both sides, so -2.5 gives -3 and not -2. Converting a double outside
// the range of a 32-bit integer, or NaN, is undefined in C++, so these inputs must be caught
// before the conversion.
TEST(GlueParamTable, RoundingSaturates) {
    EXPECT_EQ(round_to_int(2.5), 3);
    EXPECT_EQ(round_to_int(-2.5), -3);
    EXPECT_EQ(round_to_int(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(round_to_int(-1e20), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(round_to_int(std::nan("")), 0);
}

} // namespace
} // namespace larkspur::editor
