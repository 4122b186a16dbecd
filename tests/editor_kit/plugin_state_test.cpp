/*
 * Checks the text form of a plugin's state from its smallest parts up: single numbers, then
 * strings and UTF-8, then the whole state object. Most number tests go through two helpers, one
 * that writes a float to text and one that exposes its bit pattern, so a round trip counts only if
 * every bit returns. The state tests build on that, since state equality also compares float bits.
 * The tests share no state and can run in any order.
 */
#include "editor_kit/presets/plugin_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "editor_kit/presets/json_text.h"

using namespace larkspur;

namespace {

// The writer appends to its target, so each call starts from a fresh string to get one number
// alone.
std::string f32_text(float v) {
    std::string out;
    json_text::append_f32(out, v);
    return out;
}

// Float comparison treats 0.0 and -0.0 as equal; comparing bits tells them apart.
std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

} // namespace

TEST(JsonNumbers, F32IsWrittenShortestWithThePlainOrScientificRule) {
    struct Case {
        float value;
        const char* text;
    };
    // The cases sit on both sides of each switch in notation: 0.000001 and 1e12 are still plain,
    // while 1e-7 and 1e13 go scientific. Plain whole numbers keep a ".0", and a positive exponent
    // gets a plus sign.
    const Case cases[] = {
        {0.3f, "0.3"},
        {120.0f, "120.0"},
        {0.0f, "0.0"},
        {-24.0f, "-24.0"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {1.5e-7f, "1.5e-7"},
        {1e13f, "1e+13"},
        {-1.5e-7f, "-1.5e-7"},
        {1e12f, "1000000000000.0"}, // leading digit 10^12: still plain
        {1.25e12f, "1250000000000.0"},
        {0.0000012345f, "0.0000012345"},
        {5000.0f, "5000.0"},
        {0.116161615f, "0.116161615"},
        {123456789.0f, "123456790.0"}, // the nearest f32 is 123456792; 9 digits suffice
        {3.4028235e38f, "3.4028235e+38"},
        {1e-45f, "1e-45"}, // the smallest subnormal
        {-0.0f, "-0.0"},   // keeps its sign so that it reads back as itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f32_text(c.value), c.text) << c.text;
        EXPECT_EQ(bits(json_text::number_to_f32(c.text)), bits(c.value)) << c.text;
    }
}

// JSON has no NaN or infinity, so NaN becomes zero and each infinity becomes the largest finite
// float of its sign.
TEST(JsonNumbers, ValuesJsonCannotHoldStayReadable) {
    EXPECT_EQ(f32_text(std::numeric_limits<float>::quiet_NaN()), "0.0");
    EXPECT_EQ(f32_text(std::numeric_limits<float>::infinity()), "3.4028235e+38");
    EXPECT_EQ(f32_text(-std::numeric_limits<float>::infinity()), "-3.4028235e+38");
}

TEST(JsonNumbers, RandomF32RoundTripThroughTheText) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(20261221);
    int checked = 0;
    while (checked < 20000) {
        // Drawing raw bit patterns reaches subnormals and extreme exponents, which a uniform range
        // of values would hardly hit.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        // NaN and infinities are written as substitutes and cannot round trip; they are skipped
        // without counting towards the 20000.
        if (!std::isfinite(v)) {
            continue;
        }
        const std::string text = f32_text(v);
        ASSERT_EQ(bits(json_text::number_to_f32(text)), bits(v)) << text;
        ++checked;
    }
}

TEST(JsonNumbers, ReadingRoundsToTheNearestF32) {
    struct Case {
        const char* text;
        float value;
    };
    // Out-of-range input is clamped and underflow keeps its sign. In the last case the digits
    // alone are too small for a float, but with e60 applied the value is 1e7, so the exponent must
    // count before any rounding to zero.
    const Case cases[] = {
        {"120", 120.0f},
        {"1E2", 100.0f},
        {"-0.5e-3", -0.0005f},
        {"0.30000001192092896", 0.3f},
        {"1e39", std::numeric_limits<float>::max()},    // beyond f32: the largest finite one
        {"-1e400", -std::numeric_limits<float>::max()}, // beyond even f64
        {"1e-400", 0.0f},
        {"-1e-400", -0.0f},
        {"1e-40", 1e-40f}, // subnormal
        {"99999999999999999999999999", 1e26f},
        {"0.00000000000000000000000000000000000000000000000000001e60", 1e7f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bits(json_text::number_to_f32(c.text)), bits(c.value)) << c.text;
    }
}

TEST(JsonNumbers, I32AcceptsOnlyIntegersInRange) {
    EXPECT_EQ(json_text::number_to_i32("21845").value(), 21845);
    EXPECT_EQ(json_text::number_to_i32("-2147483648").value(), -2147483648LL);
    EXPECT_EQ(json_text::number_to_i32("2147483647").value(), 2147483647);
    EXPECT_EQ(json_text::number_to_i32("-0").value(), 0);
    // A fraction or exponent is refused even where the value is whole, as in 1.0 or 1e2; the last
    // three are integers just or far outside the range.
    for (const char* bad :
         {"1.5", "1.0", "1e2", "1E0", "2147483648", "-2147483649", "99999999999999999999"}) {
        EXPECT_FALSE(json_text::number_to_i32(bad).ok()) << bad;
    }
}

TEST(JsonStrings, EscapesFollowTheFileFormat) {
    std::string out;
    // The explicit length of 13 keeps the embedded NUL and the z after it, which a plain C string
    // would cut off.
    json_text::append_string(out, std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f\0z", 13));
    EXPECT_EQ(out, "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\\u0000z\"");
    out.clear();
    json_text::append_string(out, "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80");
    EXPECT_EQ(out, "\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\"");
    // Bytes that are not UTF-8 never reach the file as they are.
    out.clear();
    // The literal is split because a hex escape would otherwise take in the following b. Each bad
    // byte, the stray FF and the unfinished C3, becomes U+FFFD, written as EF BF BD.
    json_text::append_string(out, "a\xFF"
                                  "b\xC3");
    EXPECT_EQ(out, "\"a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD\"");
}

TEST(JsonUtf8, ValidationRefusesMalformedSequences) {
    EXPECT_TRUE(json_text::is_valid_utf8("plain \xC3\xA9 \xE3\x80\x80 \xF4\x8F\xBF\xBF"));
    // In order: a lone continuation byte, overlong two- and three-byte forms, a surrogate, a code
    // point above U+10FFFF, a cut-off sequence and a five-byte form.
    for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3",
                            "\xF8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(json_text::is_valid_utf8(bad)) << bad;
    }
}

TEST(PluginStateJson, CompactFormHasNoWhitespaceAndReadsBack) {
    PluginState state;
    state.version = "0.2.0";
    state.params.emplace("time", ParamValue::f32(0.3f));
    state.params.emplace("gate_pattern", ParamValue::i32(21845));
    state.params.emplace("bypass", ParamValue::boolean(false));
    state.params.emplace("label", ParamValue::string("a b"));
    state.fields.emplace("k", "v");
    const std::string text = plugin_state_to_compact_json(state);
    // Parameters come out sorted by name, not in the order added: time goes in first and is
    // written last.
    EXPECT_EQ(
        text,
        "{\"version\":\"0.2.0\",\"params\":{\"bypass\":{\"bool\":false},\"gate_pattern\":{\"i32\":21845},"
        "\"label\":{\"string\":\"a b\"},\"time\":{\"f32\":0.3}},\"fields\":{\"k\":\"v\"}}");
    auto back = plugin_state_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, state);
    EXPECT_EQ(plugin_state_to_compact_json(PluginState{}), "{\"version\":\"\",\"params\":{},\"fields\":{}}");
}

TEST(PluginStateJson, CloneIsDeepAndEqualityComparesFloatBits) {
    PluginState state;
    state.version = "0.2.0";
    state.params.emplace("mix", ParamValue::f32(0.0f));
    PluginState copy = state.clone();
    EXPECT_EQ(copy, state);
    // The two zeros compare equal as floats, so the inequality below holds only if bits are
    // compared and the copy shares no storage with the original.
    copy.params.at("mix") = ParamValue::f32(-0.0f);
    EXPECT_NE(copy, state);
    EXPECT_EQ(state.params.at("mix").as_f32(), 0.0f);
    // The kind of value is part of equality, even when the numbers match.
    EXPECT_NE(ParamValue::i32(1), ParamValue::f32(1.0f));
    EXPECT_EQ(ParamValue::string("x").tag(), "string");
}
