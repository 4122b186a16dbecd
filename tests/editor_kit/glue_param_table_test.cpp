#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor_kit/param_table.h"
#include "plugin/plugin_params.h"

namespace larkspur::editor {
namespace {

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
    EXPECT_EQ(find_editor_param("no_such_param"), nullptr);
    EXPECT_EQ(find_editor_param("Time"), nullptr);
}

struct WindowCase {
    const char* id;
    float v;
    WindowValue expected;
};

TEST(GlueParamTable, WindowValueTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const WindowCase cases[] = {
        {"time", 0.25f, 0.25f},
        {"sidechain_hp", 1.0f, 1.0f},
        {"sync", 0.5f, true},
        {"sync", 0.49f, false},
        {"bypass", 1.0f, true},
        {"division", 0.75f, 2},  // round(1.5) = 2, half away from zero
        {"division", 0.74f, 1},
        {"gate_division", 0.0f, 0},
        {"sidechain_source", 0.5f, 1},
        {"pan_wave", 0.95f, 5},
        {"pan_wave", 0.2f, 1},
        {"pan_division", 0.5f, 2},
        {"pan_division", 0.875f, 4},  // round(3.5) = 4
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
    const SendCase cases[] = {
        {"pan_wave", 0.95f, 1.0f},
        {"pan_wave", 0.3f, 0.4f},  // round(1.5) = 2 -> 2/5
        {"sidechain_source", 1.7f, 1.0f},  // clamps to the last index
        {"sidechain_source", -0.4f, 0.0f},
        {"division", nan, 0.0f},
        {"division", 0.5f, 0.5f},
        {"pan_division", 0.6f, 0.5f},  // round(2.4) = 2 -> 2/4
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

TEST(GlueParamTable, RoundingSaturates) {
    EXPECT_EQ(round_to_int(2.5), 3);
    EXPECT_EQ(round_to_int(-2.5), -3);
    EXPECT_EQ(round_to_int(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(round_to_int(-1e20), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(round_to_int(std::nan("")), 0);
}

} // namespace
} // namespace larkspur::editor
