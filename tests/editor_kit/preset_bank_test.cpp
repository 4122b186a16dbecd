/*
 * Checks the preset bank's JSON writer and reader and the in-memory operations on a list of
 * presets. Writer tests compare the text byte for byte with golden files, then read the
 * full-parameter and escaped-name banks back to show that nothing is lost. Reader tests run tables
 * of accepted and refused texts through preset_bank_from_json, then check decoded values and the
 * wording of errors. The remaining tests build small banks by hand to fix the rules for trimming,
 * replacing and numbering names. The tests share no mutable state, so they can run in any order.
 */
#include "editor_kit/presets/preset_bank.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>

#include "editor_kit/presets/state_params.h"
#include "plugin/plugin_params.h"

using namespace larkspur;

namespace {

// Reads in binary mode because the goldens are compared byte for byte, and text mode may translate
// line endings on some platforms. A missing file is a non-fatal failure that names the file; the
// helper then returns an empty string and the caller's comparison goes on.
std::string golden(const char* name) {
    std::ifstream in(std::string(LARKSPUR_TEST_DATA_DIR) + "/presets/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The smallest state the bank tests need: one version and one parameter. Each call builds a new
// value, so a test may change its copy freely.
PluginState small_state() {
    PluginState state;
    state.version = "0.2.0";
    state.params.emplace("mix", ParamValue::f32(0.5f));
    return state;
}

// The bank text with `inner` as the only preset's params member list.
std::string bank_with_params(const std::string& inner) {
    // The inner text is pasted in unchecked, so a case can pass malformed or repeated members.
    // With "mix":{"f32":1} the params object becomes {"mix":{"f32":1}}, and whatever surrounds it
    // stays valid, which leaves the inner text as the only reason for a refusal.
    return R"({"presets":[{"name":"p","state":{"version":"0.2.0","params":{)" + inner +
           R"(},"fields":{}}}]})";
}

// A depth of 2 gives [[]]. The enclosing object in the nesting cases adds one more level to this
// depth.
std::string nested_arrays(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

} // namespace

// ---- Writer goldens -----------------------------------------------------------------

TEST(PresetBankWriter, EmptyBankIsThreeLines) {
    EXPECT_EQ(preset_bank_to_json({}), golden("empty_bank.json"));
    // Spells the expected text out beside the golden, so a golden regenerated with a different
    // layout cannot pass unnoticed. There is no newline after the closing brace.
    EXPECT_EQ(preset_bank_to_json({}), "{\n  \"presets\": []\n}");
}

TEST(PresetBankWriter, OnePresetWithAllParametersMatchesTheGolden) {
    auto params = PluginParams::create();
    std::vector<Preset> bank{{"Default Echo", capture_plugin_state(*params)}};
    // The golden holds this whole parameter set, so adding or removing a parameter means updating
    // both this count and all_parameters.json. ASSERT stops here, before a long text mismatch
    // hides the simple cause.
    ASSERT_EQ(bank[0].state.params.size(), 38u);
    const std::string text = preset_bank_to_json(bank);
    EXPECT_EQ(text, golden("all_parameters.json"));
    EXPECT_NE(text.back(), '\n');
    auto back = preset_bank_from_json(text);
    // Must be an ASSERT: the next line reads through the result, which holds a bank only when
    // reading succeeded.
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->presets, bank);
}

TEST(PresetBankWriter, NameWithEveryKindOfEscapeMatchesTheGolden) {
    PluginState first;
    first.version = "0.2.0";
    // A small float and the lowest 32-bit integer test number formatting at its edges; both must
    // also come back equal in the round trip below.
    first.params.emplace("mix", ParamValue::f32(1e-7f));
    first.params.emplace("gate_pattern", ParamValue::i32(std::numeric_limits<std::int32_t>::min()));
    first.params.emplace("label", ParamValue::string("x\ty\x01"));
    first.fields.emplace("extra", "\x02\xC3\xA9");
    // A char array rather than a pointer, so that sizeof gives the full length. The space after
    // \x1f matters: a hex escape takes in all hex digits that follow, so without it the "de" of
    // "del" would become part of the escape.
    static const char raw_name[] =
        "Quote \" back \\ slash / bs \b ff \f nl \n cr \r tab \t nul \0 unit \x1f del \x7f "
        "\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    // The explicit length is needed because building from a pointer alone would stop at the NUL.
    // Subtracting 1 leaves out the terminator the compiler adds to the literal.
    const std::string name(raw_name, sizeof raw_name - 1); // holds a NUL
    std::vector<Preset> bank{{name, first}, {"Plain", PluginState{}}};
    const std::string text = preset_bank_to_json(bank);
    EXPECT_EQ(text, golden("escaped_name.json"));
    auto back = preset_bank_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->presets, bank);
}

// ---- Reader: what it accepts ----------------------------------------------------------

TEST(PresetBankReader, AcceptsWhatTheReadingRulesAllow) {
    // One accepted text, with the number of presets it must yield; the label identifies the case
    // in a failure message.
    struct Case {
        const char* what;
        std::string text;
        std::size_t presets;
    };
    // Records may be objects or positional arrays: a preset is [name, state] and a state is
    // [version, params, fields]. Repeats are allowed inside skipped members, params and fields,
    // but not among a record's own members. In the nesting case 126 arrays plus the root object
    // make 127 levels, the deepest accepted.
    const Case cases[] = {
        {"empty bank", R"({"presets":[]})", 0},
        {"whitespace of all four kinds", " \t\r\n{ \"presets\" :\t[ ]\r\n}\n ", 0},
        {"bank as array", R"([[]])", 0},
        {"preset and state as arrays", R"({"presets":[["a",["0.2.0",{"mix":{"f32":0.5}},{}]]]})", 1},
        {"members in any order",
         R"({"presets":[{"state":{"fields":{},"params":{},"version":"v"},"name":"a"}]})", 1},
        {"missing version", R"({"presets":[{"name":"a","state":{"params":{},"fields":{}}}]})", 1},
        {"unknown members are skipped",
         R"({"x":[1,{"y":null,"y":true}],"presets":[{"name":"a","n":-1.5e3,"state":{"params":{},"z":"s","fields":{}}}],"w":{}})",
         1},
        {"any parameter id and a repeated id",
         bank_with_params(R"("nope":{"bool":true},"mix":{"f32":1},"mix":{"f32":2})"), 1},
        {"every tag",
         bank_with_params(R"("a":{"f32":-0.0},"b":{"i32":-2147483648},"c":{"bool":false},"d":{"string":""})"),
         1},
        {"escapes in names",
         R"({"presets":[{"name":"\u00e9\ud83d\ude00\/\"","state":{"params":{},"fields":{}}}]})", 1},
        {"fields of text", R"({"presets":[{"name":"a","state":{"params":{},"fields":{"k":"v","k":"w"}}}]})",
         1},
        {"127 levels of nesting", R"({"presets":[],"deep":)" + nested_arrays(126) + "}", 0},
        {"two presets", R"({"presets":[["a",["",{},{}]],["b",["",{},{}]]]})", 2},
    };
    for (const auto& c : cases) {
        auto bank = preset_bank_from_json(c.text);
        ASSERT_TRUE(bank.ok()) << c.what << ": " << bank.error();
        EXPECT_EQ(bank->presets.size(), c.presets) << c.what;
    }
}

TEST(PresetBankReader, ReadsTheValuesAsWritten) {
    // The two raw literals join into one text. State comes before name and version is left out, so
    // this also shows that order is free and a missing version reads as empty.
    auto bank = preset_bank_from_json(
        R"({"presets":[{"state":{"params":{"mix":{"f32":1},"mix":{"f32":0.25},"n":{"i32":-7},)"
        R"("b":{"bool":true},"s":{"string":"t"}},"fields":{"f":"1"}},"name":"\u00e9"}]})");
    ASSERT_TRUE(bank.ok()) << bank.error();
    const Preset& p = bank->presets.at(0);
    EXPECT_EQ(p.name, "\xC3\xA9");
    EXPECT_EQ(p.state.version, "");
    EXPECT_EQ(p.state.params.at("mix"), ParamValue::f32(0.25f)); // the last of a repeated id
    EXPECT_EQ(p.state.params.at("n"), ParamValue::i32(-7));
    EXPECT_EQ(p.state.params.at("b"), ParamValue::boolean(true));
    EXPECT_EQ(p.state.params.at("s"), ParamValue::string("t"));
    EXPECT_EQ(p.state.fields.at("f"), "1");
}

// ---- Reader: what it refuses ----------------------------------------------------------

TEST(PresetBankReader, RefusesWhatTheReadingRulesForbid) {
    // A refused text needs no expected count, only a label and the input.
    struct Case {
        const char* what;
        std::string text;
    };
    // Each text departs from an accepted form in one respect where possible, so a pass points at a
    // single rule. Several sit just past a limit: 127 arrays plus the root make 128 levels, and
    // 2147483648 is one above the largest 32-bit integer. Cases that need real control or invalid
    // bytes use ordinary literals, since a raw string would keep the backslash escapes as text.
    const Case cases[] = {
        {"empty text", ""},
        {"byte-order mark", "\xEF\xBB\xBF{\"presets\":[]}"},
        {"root is a string", R"("presets")"},
        {"root is a number", "3"},
        {"root is null", "null"},
        {"text after the root", R"({"presets":[]} x)"},
        {"second root", R"({"presets":[]}{})"},
        {"second presets member", R"({"presets":[],"presets":[]})"},
        {"no presets member", R"({"preset":[]})"},
        {"presets not an array", R"({"presets":{}})"},
        {"bank array of two", R"([[],[]])"},
        {"bank array empty", R"([])"},
        {"preset not a record", R"({"presets":[1]})"},
        {"preset without name", R"({"presets":[{"state":{"params":{},"fields":{}}}]})"},
        {"preset without state", R"({"presets":[{"name":"a"}]})"},
        {"name given twice", R"({"presets":[{"name":"a","name":"b","state":{"params":{},"fields":{}}}]})"},
        {"name not a string", R"({"presets":[{"name":1,"state":{"params":{},"fields":{}}}]})"},
        {"preset array of one", R"({"presets":[["a"]]})"},
        {"preset array of three", R"({"presets":[["a",["",{},{}],1]]})"},
        {"state without params", R"({"presets":[{"name":"a","state":{"fields":{}}}]})"},
        {"state without fields", R"({"presets":[{"name":"a","state":{"version":"0.2.0","params":{}}}]})"},
        {"version twice",
         R"({"presets":[{"name":"a","state":{"version":"","version":"","params":{},"fields":{}}}]})"},
        {"version null", R"({"presets":[{"name":"a","state":{"version":null,"params":{},"fields":{}}}]})"},
        {"state array of two", R"({"presets":[["a",["",{}]]]})"},
        {"state array of four", R"({"presets":[["a",["",{},{},{}]]]})"},
        {"params as array", R"({"presets":[["a",["",[],{}]]]})"},
        {"fields as array", R"({"presets":[["a",["",{},[]]]]})"},
        {"field value not text", R"({"presets":[["a",["",{},{"k":1}]]]})"},
        {"bare tag", bank_with_params(R"("mix":"f32")")},
        {"unknown tag", bank_with_params(R"("mix":{"f64":1.0})")},
        {"two tags", bank_with_params(R"("mix":{"f32":1.0,"i32":1})")},
        {"no tag", bank_with_params(R"("mix":{})")},
        {"tag in an array", bank_with_params(R"("mix":["f32",1.0])")},
        {"i32 with a fraction", bank_with_params(R"("gate_pattern":{"i32":1.5})")},
        {"i32 with an exponent", bank_with_params(R"("gate_pattern":{"i32":1e2})")},
        {"i32 above the range", bank_with_params(R"("gate_pattern":{"i32":2147483648})")},
        {"i32 below the range", bank_with_params(R"("gate_pattern":{"i32":-2147483649})")},
        {"i32 as text", bank_with_params(R"("gate_pattern":{"i32":"1"})")},
        {"f32 as text", bank_with_params(R"("mix":{"f32":"0.5"})")},
        {"f32 as boolean", bank_with_params(R"("mix":{"f32":true})")},
        {"bool as number", bank_with_params(R"("bypass":{"bool":1})")},
        {"string as number", bank_with_params(R"("label":{"string":1})")},
        {"128 levels of nesting", R"({"presets":[],"deep":)" + nested_arrays(127) + "}"},
        {"invalid UTF-8 in a name", "{\"presets\":[[\"\xC3\",[\"\",{},{}]]]}"},
        {"overlong UTF-8", "{\"presets\":[],\"x\":\"\xC0\xAF\"}"},
        {"lone surrogate escape", R"({"presets":[],"x":"\ud800"})"},
        {"lone trailing surrogate", R"({"presets":[],"x":"\udc00"})"},
        {"raw control character", "{\"presets\":[],\"x\":\"a\tb\"}"},
        {"unknown escape", R"({"presets":[],"x":"\q"})"},
        {"trailing comma", R"({"presets":[],})"},
        {"single quotes", R"({'presets':[]})"},
        {"leading zero", R"({"presets":[],"x":01})"},
        {"number without fraction digits", R"({"presets":[],"x":1.})"},
        {"NaN", R"({"presets":[],"x":NaN})"},
        {"plus sign", R"({"presets":[],"x":+1})"},
        {"unterminated", R"({"presets":[)"},
        {"vertical tab is not whitespace", "{\"presets\":[]}\v"},
    };
    for (const auto& c : cases) {
        auto bank = preset_bank_from_json(c.text);
        // EXPECT lets the loop go on, so one run reports every text that was wrongly accepted.
        EXPECT_FALSE(bank.ok()) << c.what;
    }
}

TEST(PresetBankReader, ErrorsNameWhatWasExpected) {
    // Only a fragment of each message is matched, so position details or other wording around it
    // may change without breaking the test.
    EXPECT_NE(preset_bank_from_json("3").error().find("struct PresetBank"), std::string::npos);
    EXPECT_NE(preset_bank_from_json(R"({"presets":[1]})").error().find("struct Preset"), std::string::npos);
    EXPECT_NE(preset_bank_from_json(R"({"presets":{}})").error().find("a sequence"), std::string::npos);
    EXPECT_NE(preset_bank_from_json(R"({"presets":[["a",["",[],{}]]]})").error().find("a map"),
              std::string::npos);
}

// ---- The bank in memory -----------------------------------------------------------------

TEST(UpsertPreset, TrimsEveryKindOfUnicodeWhiteSpace) {
    // The UTF-8 bytes of the white-space characters. The run U+2000 to U+200A is sampled at its
    // two ends and at U+2005 in the middle.
    const char* spaces[] = {
        "\t",           "\n",           "\v",           "\f",           "\r",           " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x85", "\xE2\x80\x8A",
        "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const char* s : spaces) {
        std::vector<Preset> bank;
        // Two characters in front and one behind: trimming must repeat until it meets other text,
        // and must work at both ends.
        upsert_preset(bank, std::string(s) + s + "Word" + s, small_state());
        ASSERT_EQ(bank.size(), 1u) << s;
        EXPECT_EQ(bank[0].name, "Word") << "white space " << s;
    }
    // Not white space: the zero-width space and a byte that is not UTF-8 stay.
    std::vector<Preset> bank;
    upsert_preset(bank, "\xE2\x80\x8BWord\xFF", small_state());
    ASSERT_EQ(bank.size(), 1u);
    EXPECT_EQ(bank[0].name, "\xE2\x80\x8BWord\xFF");
    // Only the ends are trimmed; the space between a and b stays.
    EXPECT_EQ(trim_unicode_whitespace(" a b\xE3\x80\x80"), "a b");
    EXPECT_EQ(trim_unicode_whitespace("\xE3\x80\x80"), "");
    // C0 A0 would decode to 0x20, a plain space, if overlong forms were accepted. Trimming must
    // treat it as ordinary bytes.
    EXPECT_EQ(trim_unicode_whitespace("\xC0\xA0x\xC0\xA0"),
              "\xC0\xA0x\xC0\xA0"); // an overlong space is no space
}

TEST(UpsertPreset, ReplacesByExactNameAndIgnoresBlankNames) {
    std::vector<Preset> bank;
    upsert_preset(bank, "  Lead  ", small_state());
    upsert_preset(bank, "Pad", small_state());
    PluginState changed = small_state();
    changed.params.at("mix") = ParamValue::f32(0.9f);
    // The typed name trims to "Lead" before the lookup, so it replaces the first entry in place:
    // the size stays 2 and "Pad" keeps its position.
    upsert_preset(bank, "\tLead\xE3\x80\x80", changed);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank[0].name, "Lead");
    EXPECT_EQ(bank[0].state, changed);
    EXPECT_EQ(bank[1].name, "Pad");
    upsert_preset(bank, "lead", small_state()); // byte-equal only: a new preset
    // Both this name and the empty one below are blank after trimming, so neither adds an entry;
    // the count of 3 comes from "lead" alone.
    upsert_preset(bank, " \t\xE3\x80\x80 ", small_state());
    upsert_preset(bank, "", small_state());
    ASSERT_EQ(bank.size(), 3u);
    EXPECT_EQ(preset_names(bank), (std::vector<std::string>{"Lead", "Pad", "lead"}));
}

TEST(NextPresetName, TakesTheFirstFreeNumber) {
    std::vector<Preset> bank;
    EXPECT_EQ(next_preset_name(bank), "Preset 1");
    // Pushed straight into the vector, so names skip the trimming that upsert_preset does. With 1
    // and 3 taken, the gap at 2 is the answer, not one past the highest number.
    bank.push_back({"Preset 1", {}});
    bank.push_back({"Preset 3", {}});
    EXPECT_EQ(next_preset_name(bank), "Preset 2");
    bank.push_back({"Preset 2", {}});
    bank.push_back({"preset 4", {}}); // another case blocks nothing
    // The trailing space makes this a different name, as names are compared untrimmed. With 1, 2
    // and 3 taken, "Preset 4" is still free.
    bank.push_back({"Preset 4 ", {}});
    EXPECT_EQ(next_preset_name(bank), "Preset 4");
}
