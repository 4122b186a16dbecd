/*
 * Checks what argument lists turn into: a usable config, a help text or an error. The parse()
 * helper puts a program path in front of the arguments, and the tests then read the outcome: a
 * config on success, otherwise no config but an exit code with text for standard output (help,
 * code 0) or standard error (mistakes, code 2). The audio layout is judged in a second step, on a
 * config that has already parsed. Help texts are compared with stored files for the platform. No
 * backend is created, so no audio device is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "platform/platform.h"

using namespace larkspur;
using host::parse_command_line;

namespace {

// The path takes the place of argv[0], so test lists begin with the first real argument. The
// vector is taken by value, so the insertion leaves the caller's list alone.
host::ParseOutcome parse(std::vector<std::string> args) {
    args.insert(args.begin(), "/opt/bin/larkspur_neo_standalone");
    return parse_command_line(args);
}

// Builds the file name from the text's name and the platform: "help_short" on Windows reads
// host/help_short_windows.txt under the test data directory. Any platform other than Windows uses
// the Linux files.
std::string golden(const char* name) {
#if defined(_WIN32)
    const char* platform_name = "windows";
#else
    const char* platform_name = "linux";
#endif
    auto text = platform::read_file(std::filesystem::path(LARKSPUR_TEST_DATA_DIR) / "host" /
                                    (std::string(name) + "_" + platform_name + ".txt"));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // a string. A file that cannot be read is recorded as a failure here, and the caller goes on
    // with an empty string.
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? text.value() : std::string();
}

} // namespace

TEST(CommandLine, DefaultsWithoutArguments) {
    auto out = parse({});
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(out.config.has_value());
    const auto& c = *out.config;
    EXPECT_FALSE(c.backend.has_value()); // auto
    EXPECT_FALSE(c.audio_layout.has_value());
    EXPECT_EQ(c.sample_rate, 48000.0f);
    EXPECT_EQ(c.period_size, 512u);
    // 0.15 and 0.4 have no exact binary form, so these two allow a few units of rounding, while
    // the whole numbers around them are compared exactly.
    EXPECT_FLOAT_EQ(c.input_latency, 0.15f);
    EXPECT_FLOAT_EQ(c.input_capacity, 0.4f);
    EXPECT_EQ(c.midi_capacity, 2048u);
    // Tests whether the options are set, not whether their text is empty: an option holding ""
    // would fail here.
    EXPECT_FALSE(c.input_device || c.output_device || c.midi_input || c.midi_output);
    EXPECT_FALSE(c.connect_jack_inputs || c.connect_jack_midi_input || c.connect_jack_midi_output);
    EXPECT_EQ(c.dpi_scale, 1.0f);
    EXPECT_EQ(c.tempo, 120.0f);
    EXPECT_EQ(c.timesig_num, 4u);
    EXPECT_EQ(c.timesig_denom, 4u);
    EXPECT_EQ(c.backend_config().client_name, "Kelvar Larkspur Neo");
}

TEST(CommandLine, EveryOptionOverridesItsDefault) {
    // Each value differs from its default, so an ignored option shows up. The spellings are mixed
    // on purpose: short and long names, values as the next argument or after an equals sign
    // (-p=256), and a number with a leading plus.
    auto out = parse({"-b",
                      "dummy",
                      "--audio-layout",
                      "1",
                      "-r",
                      "44100",
                      "-p=256",
                      "--input-latency",
                      "0.2",
                      "--input-capacity=0.5",
                      "--midi-capacity",
                      "64",
                      "--input-device",
                      "in",
                      "--output-device",
                      "out",
                      "--midi-input",
                      "mi",
                      "--midi-output",
                      "mo",
                      "--connect-jack-inputs",
                      "a:b,c:d",
                      "--connect-jack-midi-input",
                      "x:y",
                      "--connect-jack-midi-output",
                      "z:w",
                      "--dpi-scale",
                      "1.5",
                      "--tempo",
                      "+90.5",
                      "--timesig-num",
                      "3",
                      "--timesig-denom",
                      "8"});
    ASSERT_TRUE(out.config.has_value()) << out.err_text;
    const auto& c = *out.config;
    // Comparing an optional with a plain value holds only if it is set and equal, so presence
    // needs no check of its own.
    EXPECT_EQ(c.backend, backends::BackendKind::dummy);
    EXPECT_EQ(c.audio_layout, "1");
    EXPECT_EQ(c.sample_rate, 44100.0f);
    EXPECT_EQ(c.period_size, 256u);
    EXPECT_FLOAT_EQ(c.input_latency, 0.2f);
    EXPECT_FLOAT_EQ(c.input_capacity, 0.5f);
    EXPECT_EQ(c.midi_capacity, 64u);
    EXPECT_EQ(c.input_device, "in");
    EXPECT_EQ(c.output_device, "out");
    EXPECT_EQ(c.midi_input, "mi");
    EXPECT_EQ(c.midi_output, "mo");
    EXPECT_EQ(c.connect_jack_inputs, "a:b,c:d");
    EXPECT_EQ(c.connect_jack_midi_input, "x:y");
    EXPECT_EQ(c.connect_jack_midi_output, "z:w");
    EXPECT_EQ(c.dpi_scale, 1.5f);
    EXPECT_EQ(c.tempo, 90.5f);
    EXPECT_EQ(c.timesig_num, 3u);
    EXPECT_EQ(c.timesig_denom, 8u);
    // The backend's settings are derived from the parsed ones. The tempo becomes a double on the
    // way; 90.5 is exact in binary, so widening adds no error.
    auto b = c.backend_config();
    EXPECT_EQ(b.sample_rate, 44100.0f);
    EXPECT_EQ(b.period_size, 256u);
    EXPECT_DOUBLE_EQ(b.tempo_bpm, 90.5);
}

TEST(CommandLine, BackendValues) {
    struct Case {
        const char* value;
        std::optional<backends::BackendKind> kind;
    };
    // "auto" gives the same unset value as leaving the option out, and "wasapi" selects the system
    // kind. The table has no platform conditions, so these names must parse on Linux as well as on
    // Windows.
    for (const Case& c :
         {Case{"auto", std::nullopt}, Case{"jack", backends::BackendKind::jack},
          Case{"wasapi", backends::BackendKind::system}, Case{"dummy", backends::BackendKind::dummy}}) {
        auto out = parse({"--backend", c.value});
        ASSERT_TRUE(out.config.has_value()) << c.value;
        EXPECT_EQ(out.config->backend, c.kind) << c.value;
    }
}

TEST(CommandLine, HelpTextsMatchTheirGoldenFiles) {
    auto s = parse({"-h"});
    EXPECT_FALSE(s.config.has_value());
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.out_text, golden("help_short"));
    EXPECT_TRUE(s.err_text.empty());

    // A valid option before --help does not turn the call into a normal start: help still wins and
    // no config comes back.
    auto l = parse({"--tempo", "100", "--help"});
    EXPECT_FALSE(l.config.has_value());
    EXPECT_EQ(l.exit_code, 0);
    EXPECT_EQ(l.out_text, golden("help_long"));
    // The short and the long help must stay distinct, even if both stored files were replaced by
    // the same text.
    EXPECT_NE(s.out_text, l.out_text);
}

TEST(CommandLine, UsageNamesTheProgramFile) {
    // A Windows path must be split on any platform, although std::filesystem on Linux does not
    // treat a backslash as a separator. The .exe ending is dropped too.
    EXPECT_EQ(host::command_name("C:\\Tools\\larkspur_neo_standalone.exe"), "larkspur_neo_standalone");
    EXPECT_EQ(host::command_name("./larkspur_neo_standalone"), "larkspur_neo_standalone");
    // With no program path the name falls back to the product name, the same text as the default
    // client name.
    EXPECT_EQ(host::command_name(""), "Kelvar Larkspur Neo");
}

// Unknown options, missing values and values that cannot be used are the
// parser's errors: a message on standard error and exit code 2.
TEST(CommandLine, ErrorsEndWithExitCodeTwo) {
    struct Case {
        std::vector<std::string> args;
        // Only the beginning of the expected text, so an entry may stop before the wording ends or
        // before a list of values.
        const char* message;
    };
    // Near pairs matter here: "--tempo=" supplies an empty value, while "-r" at the end supplies
    // none, and each has its own message. "-p -256" must be read as a bad value, not as an unknown
    // option. 99999999999 is all digits but exceeds 4294967295, the largest 32-bit count, and 8.01
    // lies just above the scale limit of 8.
    const std::vector<Case> cases = {
        {{"--frobnicate"}, "error: unexpected argument '--frobnicate' found"},
        {{"extra"}, "error: unexpected argument 'extra' found"},
        {{"-x", "1"}, "error: unexpected argument '-x' found"},
        {{"--backend"}, "error: a value is required for '--backend <BACKEND>' but none was supplied"},
        {{"-r"}, "error: a value is required for '--sample-rate <SAMPLE_RATE>' but none was supplied"},
        {{"-b", "coreaudio"},
         "error: invalid value 'coreaudio' for '--backend <BACKEND>'\n  [possible values: "},
        {{"-r", "fast"},
         "error: invalid value 'fast' for '--sample-rate <SAMPLE_RATE>': invalid float literal"},
        {{"-p", "1.5"}, "error: invalid value '1.5' for '--period-size <PERIOD_SIZE>': invalid digit"},
        {{"-p", "99999999999"},
         "error: invalid value '99999999999' for '--period-size <PERIOD_SIZE>': number too large"},
        {{"--midi-capacity", ""},
         "error: invalid value '' for '--midi-capacity <MIDI_CAPACITY>': cannot parse integer from empty "
         "string"},
        {{"--timesig-num", "+"},
         "error: invalid value '+' for '--timesig-num <TIMESIG_NUM>': invalid digit found"},
        {{"--tempo="}, "error: invalid value '' for '--tempo <TEMPO>': cannot parse float from empty string"},
        {{"--dpi-scale", "+"},
         "error: invalid value '+' for '--dpi-scale <DPI_SCALE>': invalid float literal"},
        {{"--tempo", "1", "--tempo", "2"},
         "error: the argument '--tempo <TEMPO>' cannot be used multiple times"},
        // A rate or period that would make the dummy loop spin or hang.
        {{"-r", "0"}, "error: invalid value '0' for '--sample-rate <SAMPLE_RATE>': the sample rate must be"},
        {{"-r", "-44100"},
         "error: invalid value '-44100' for '--sample-rate <SAMPLE_RATE>': the sample rate must"},
        {{"-r", "nan"}, "error: invalid value 'nan' for '--sample-rate <SAMPLE_RATE>': the sample rate must"},
        {{"-r", "inf"}, "error: invalid value 'inf' for '--sample-rate <SAMPLE_RATE>': the sample rate must"},
        {{"-p", "0"},
         "error: invalid value '0' for '--period-size <PERIOD_SIZE>': the period size must be at least 1"},
        {{"-p", "-256"}, "error: invalid value '-256' for '--period-size <PERIOD_SIZE>': invalid digit"},
        // Seconds that no frame count can hold.
        {{"--input-latency", "nan"},
         "error: invalid value 'nan' for '--input-latency <INPUT_LATENCY>': the input latency must be a "
         "finite"},
        {{"--input-capacity", "inf"},
         "error: invalid value 'inf' for '--input-capacity <INPUT_CAPACITY>': the input capacity must be a "
         "finite"},
        {{"--input-capacity=-inf"},
         "error: invalid value '-inf' for '--input-capacity <INPUT_CAPACITY>': the input capacity must be a "
         "finite"},
        // A scale no window can have (a percentage typed as a factor).
        {{"--dpi-scale", "150"},
         "error: invalid value '150' for '--dpi-scale <DPI_SCALE>': the DPI scale must be at most 8"},
        {{"--dpi-scale", "8.01"},
         "error: invalid value '8.01' for '--dpi-scale <DPI_SCALE>': the DPI scale must be at most 8"},
        {{"--dpi-scale", "inf"},
         "error: invalid value 'inf' for '--dpi-scale <DPI_SCALE>': the DPI scale must be a finite number"},
        {{"--dpi-scale", "nan"},
         "error: invalid value 'nan' for '--dpi-scale <DPI_SCALE>': the DPI scale must be a finite number"},
        {{"--tempo", "inf"},
         "error: invalid value 'inf' for '--tempo <TEMPO>': the tempo must be a finite number"},
        {{"--tempo", "-nan"},
         "error: invalid value '-nan' for '--tempo <TEMPO>': the tempo must be a finite number"},
    };
    for (const Case& c : cases) {
        auto out = parse(c.args);
        EXPECT_FALSE(out.config.has_value()) << c.message;
        EXPECT_EQ(out.exit_code, 2) << c.message;
        EXPECT_TRUE(out.out_text.empty());
        // rfind with position 0 can match only at the start, so this is a prefix test; on failure
        // the whole actual text is printed.
        EXPECT_EQ(out.err_text.rfind(c.message, 0), 0u) << out.err_text;
        // Whatever the mistake, the text must also carry the pointer to --help, with its newline.
        EXPECT_NE(out.err_text.find("For more information, try '--help'.\n"), std::string::npos);
    }
}

TEST(CommandLine, AudioLayoutOneIsAcceptedAnythingElseListsTheLayouts) {
    // "+1" passes like "1", so a leading plus is allowed here as it is for the tempo.
    for (const char* ok : {"1", "+1"}) {
        auto out = parse({"--audio-layout", ok});
        ASSERT_TRUE(out.config.has_value());
        EXPECT_FALSE(host::audio_layout_problem(*out.config).has_value()) << ok;
    }
    // Leaving the option out is fine as well. The temporary outcome lives until the end of this
    // statement, long enough for the call.
    EXPECT_FALSE(host::audio_layout_problem(*parse({}).config).has_value());
    // The empty string is a value that was given, so it is refused although a missing option is
    // accepted. "-1" must reach the layout check as a value too.
    for (const char* bad : {"2", "", "0", "one", "-1"}) {
        auto out = parse({"--audio-layout", bad});
        ASSERT_TRUE(out.config.has_value()) << bad; // the check comes later, before the plugin is built
        auto listing = host::audio_layout_problem(*out.config);
        ASSERT_TRUE(listing.has_value()) << bad;
        // Compared as a whole, unlike the parser's errors, and the same listing is expected for
        // each bad value.
        EXPECT_EQ(*listing, "The available audio layouts are:\n"
                            "  1: Larkspur (In: 2 channels, Out: 2 channels, Sidechain: 2 channels)");
    }
}
