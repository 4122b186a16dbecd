/*
 * Turns the program's arguments into a StandaloneConfig, or into help or error text with an exit
 * code. One constexpr table of options drives the whole path: the parser finds a row by its long
 * or short name, apply_value converts and checks the text for that row, and both help screens and
 * the error messages are printed from the same row. Parsing stops at the first help flag or error,
 * and a config is handed out only when every argument was accepted. The audio layout is the
 * exception: its text is stored unchecked, so audio_layout_problem has to be called on the
 * finished config before the layout is used.
 */
#include "host/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

#include "plugin/plugin_identity.h"

namespace larkspur::host {
namespace {

constexpr std::string_view kAbout =
    "Configuration for a standalone plugin that would normally be provided by the DAW";

// The system backend's value and name differ by platform: WASAPI on Windows,
// ALSA on Linux (where "wasapi" is still accepted).
#if defined(_WIN32)
constexpr std::string_view kSystemValue = "wasapi";
constexpr std::string_view kSystemHelp = "Use WASAPI for audio and MIDI";
#else
// This name is what the help and the backend error list; whether a typed name is accepted is
// decided separately by backend_kind_from_name, so the two have to be kept in step.
constexpr std::string_view kSystemValue = "alsa";
constexpr std::string_view kSystemHelp = "Use ALSA for audio and MIDI";
#endif

struct PossibleValue {
    std::string_view name;
    std::string_view help;
};

// "auto" and one value per backend kind.
constexpr std::array<PossibleValue, 4> kBackendValues = {{
    {"auto", "Automatically pick the backend depending on what's available"},
    {"jack", "Use JACK for audio and MIDI"},
    {kSystemValue, kSystemHelp},
    {"dummy", "Does not playback or receive any audio or MIDI"},
}};
// The array size is fixed at 4, so a removed row would leave a value-initialised entry with an
// empty name at the end; this check turns that into a build error.
static_assert(std::ranges::none_of(kBackendValues, [](const PossibleValue& v) { return v.name.empty(); }));

// The numeric value of an enumerator is also its row in kOptions and its slot in the parser's
// `seen` array, so a new option needs an enumerator and a row at the same position.
enum class Opt : std::uint8_t {
    backend,
    audio_layout,
    sample_rate,
    period_size,
    input_latency,
    input_capacity,
    midi_capacity,
    input_device,
    output_device,
    midi_input,
    midi_output,
    connect_jack_inputs,
    connect_jack_midi_input,
    connect_jack_midi_output,
    dpi_scale,
    tempo,
    timesig_num,
    timesig_denom,
};

// One row holds everything the parser and the help texts know about an option. The views point at
// string literals, so rows can be kept by pointer and never own memory.
struct OptionInfo {
    Opt id;
    std::string_view long_name;
    char short_name; // 0: none
    std::string_view value_name;
    std::string_view help;
    std::array<std::string_view, 2> paragraphs; // of the long help; empty ones are skipped
};

constexpr std::string_view kJackIgnored = "This setting is ignored when using the JACK backend.";
constexpr std::string_view kJackOnly = "This option is only used with the JACK backend.";

// Counts on timesig_denom being the last enumerator (value 17, hence 18 rows). An enumerator added
// after it would not be counted unless this line changes too.
constexpr std::size_t kOptionCount = static_cast<std::size_t>(Opt::timesig_denom) + 1;

// The help strings carry no final full stop because long_help adds one, while short_help prints
// them as they are. The paragraphs are printed unchanged and so bring their own punctuation.
constexpr std::array<OptionInfo, kOptionCount> kOptions = {{
    {Opt::backend,
     "backend",
     'b',
     "BACKEND",
     "The audio and MIDI backend to use",
     {"The 'auto' option will try all backends in order, and falls back to the dummy backend with no audio "
      "input or output if the other backends are not available.",
      "The default value is `auto`."}},
    {Opt::audio_layout,
     "audio-layout",
     0,
     "AUDIO_LAYOUT",
     "The audio layout to use. Defaults to the first layout",
     {"Specifying an empty argument or other invalid value will list all available audio layouts.", ""}},
    {Opt::sample_rate,
     "sample-rate",
     'r',
     "SAMPLE_RATE",
     "The audio backend's sample rate",
     {kJackIgnored, "The default value is `48000`."}},
    {Opt::period_size,
     "period-size",
     'p',
     "PERIOD_SIZE",
     "The audio backend's period size",
     {kJackIgnored, "The default value is `512`."}},
    {Opt::input_latency,
     "input-latency",
     0,
     "INPUT_LATENCY",
     "The amount of latency added in seconds between the input and output audio streams. If this value is "
     "too "
     "small, then underflows may occur",
     {kJackIgnored, "The default value is `0.15` (150 ms)."}},
    {Opt::input_capacity,
     "input-capacity",
     0,
     "INPUT_CAPACITY",
     "The capacity of the input to output audio channel buffer in seconds. If this is too small, then "
     "overflows "
     "may occur. This should be at least twice as large as the `input_latency`",
     {kJackIgnored, "The default value is `0.4` (400 ms)."}},
    {Opt::midi_capacity,
     "midi-capacity",
     0,
     "MIDI_CAPACITY",
     "The capacity of the MIDI event queue. If this is too small, then MIDI messages may be dropped",
     {"The default value is `2048`.", ""}},
    {Opt::input_device,
     "input-device",
     0,
     "INPUT_DEVICE",
     "The input device for the ALSA, CoreAudio, and WASAPI backends. No input will be connected if this is "
     "not "
     "specified",
     {"Specifying an empty string or other invalid value will list all available input devices.", ""}},
    {Opt::output_device,
     "output-device",
     0,
     "OUTPUT_DEVICE",
     "The output device for the ALSA, CoreAudio, and WASAPI backends",
     {"Specifying an empty string or other invalid value will list all available output devices.", ""}},
    {Opt::midi_input,
     "midi-input",
     0,
     "MIDI_INPUT",
     "The input MIDI device for the ALSA, CoreAudio, and WASAPI backends",
     {"Specifying an empty string or other invalid value will list all available MIDI inputs.", ""}},
    {Opt::midi_output,
     "midi-output",
     0,
     "MIDI_OUTPUT",
     "The output output device for the ALSA, CoreAudio, and WASAPI backends",
     {"Specifying an empty string or other invalid value will list all available MIDI output.", ""}},
    {Opt::connect_jack_inputs,
     "connect-jack-inputs",
     0,
     "CONNECT_JACK_INPUTS",
     "If set to a port name ('foo:bar_1'), then all all inputs will be connected to that port. If the option "
     "is "
     "set to a comma separated list of port names ('foo:bar_1,foo:bar_2') then the input ports will be "
     "connected "
     "in that order. No inputs will be connected if the port option is not set",
     {kJackOnly, ""}},
    {Opt::connect_jack_midi_input,
     "connect-jack-midi-input",
     0,
     "CONNECT_JACK_MIDI_INPUT",
     "If set, then the plugin's MIDI input port will be connected to this JACK MIDI output port",
     {kJackOnly, ""}},
    {Opt::connect_jack_midi_output,
     "connect-jack-midi-output",
     0,
     "CONNECT_JACK_MIDI_OUTPUT",
     "If set, then the plugin's MIDI output port will be connected to this JACK MIDI input port",
     {kJackOnly, "The default value is `None`."}},
    {Opt::dpi_scale,
     "dpi-scale",
     0,
     "DPI_SCALE",
     "The editor's DPI scaling factor",
     {"This option is ignored on macOS.", "The default value is `1.0`."}},
    {Opt::tempo, "tempo", 0, "TEMPO", "The transport's tempo", {"The default value is `120`.", ""}},
    {Opt::timesig_num,
     "timesig-num",
     0,
     "TIMESIG_NUM",
     "The time signature's numerator",
     {"The default value is `4`.", ""}},
    {Opt::timesig_denom,
     "timesig-denom",
     0,
     "TIMESIG_DENOM",
     "The time signature's denominator",
     {"The default value is `4`.", ""}},
}};

// One row per option, in the order of Opt: a lost row stops the build.
constexpr bool options_in_order() {
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
        // A dropped row shifts the later ones up, so the id test fails at the gap. If the last row
        // is the one lost, its slot is value-initialised: id 0 is not 17, and the name is empty.
        if (kOptions[i].id != static_cast<Opt>(i) || kOptions[i].long_name.empty()) return false;
    }
    return true;
}
static_assert(options_in_order());

constexpr std::string_view kHelpShort = "Print help (see more with '--help')";
constexpr std::string_view kHelpLong = "Print help (see a summary with '-h')";
constexpr std::string_view kIndent = "          ";

// Options without a short name get four spaces, the width of "-b, ", so that the long names line
// up in one column.
std::string option_signature(const OptionInfo& o) {
    if (o.short_name != 0) {
        return fmt::format("-{}, --{} <{}>", o.short_name, o.long_name, o.value_name);
    }
    return fmt::format("    --{} <{}>", o.long_name, o.value_name);
}

// "--sample-rate <SAMPLE_RATE>", as errors name an option.
std::string option_title(const OptionInfo& o) {
    return fmt::format("--{} <{}>", o.long_name, o.value_name);
}

// Joins the names for the help and for errors; on Linux the result is "auto, jack, alsa, dummy".
std::string possible_values_list() {
    std::string list;
    for (const auto& v : kBackendValues) {
        if (!list.empty()) {
            list += ", ";
        }
        list += v.name;
    }
    return list;
}

std::string help_head(std::string_view command) {
    return fmt::format("{}\n\nUsage: {} [OPTIONS]\n\nOptions:\n", kAbout, command);
}

// Starts with a newline because the callers end their error line with one, which leaves a blank
// line before "Usage:".
std::string usage_tail(std::string_view command) {
    return fmt::format("\nUsage: {} [OPTIONS]\n\nFor more information, try '--help'.\n", command);
}

// std::from_chars accepts a minus sign for signed and floating types but no leading plus, so one
// plus is removed first to let "+5" read as 5.
std::string_view trim_plus(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    return text;
}

// Reads the whole text as a float, or sets `why` and returns nullopt. The text "inf" and "nan"
// parse successfully here, as std::from_chars knows both, so callers that need a finite number
// must test for it themselves.
std::optional<float> parse_f32(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "cannot parse float from empty string";
        return std::nullopt;
    }
    std::string_view digits = trim_plus(text);
    float value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comparing `end` with the end of the text refuses trailing characters: "48000Hz" stops at the
    // H and fails. A magnitude that float cannot hold, such as "1e99", arrives as an error code
    // and gets the same message.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        why = "invalid float literal";
        return std::nullopt;
    }
    return value;
}

// Reads the whole text as a decimal number from 0 to 4294967295, or sets `why` and returns
// nullopt. Zero passes, so an option that needs at least 1 checks that itself.
std::optional<std::uint32_t> parse_u32(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "cannot parse integer from empty string";
        return std::nullopt;
    }
    std::string_view digits = trim_plus(text);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Tested before the general failure so that an overflow gets its own message: "4294967296" is
    // too large, while "-1", "12x" and a lone "+" are reported as invalid digits.
    if (ec == std::errc::result_out_of_range) {
        why = "number too large to fit in target type";
        return std::nullopt;
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        why = "invalid digit found in string";
        return std::nullopt;
    }
    return value;
}

// Stores one option's value; false with `why` (and possibly a list of
// allowed values) when the value cannot be used.
bool apply_value(StandaloneConfig& c, const OptionInfo& o, const std::string& value, std::string& why,
                 bool& list_values) {
    // Both helpers write to the config field only after a successful parse and leave the reason in
    // `why` otherwise. The range checks in the cases below therefore run on a value already
    // stored; that does no harm, because the parser drops the whole config when this function
    // returns false.
    auto f32 = [&](float& out) {
        auto v = parse_f32(value, why);
        if (v) {
            out = *v;
        }
        return v.has_value();
    };
    auto u32 = [&](std::uint32_t& out) {
        auto v = parse_u32(value, why);
        if (v) {
            out = *v;
        }
        return v.has_value();
    };
    switch (o.id) {
    case Opt::backend:
        if (value == "auto") {
            // An empty optional is how the config expresses "auto", so the word is handled here
            // and never reaches the name lookup.
            c.backend.reset();
            return true;
        }
        if (auto kind = backends::backend_kind_from_name(value)) {
            c.backend = kind;
            return true;
        }
        // `why` stays empty on this path; the flag makes the caller print the list of backend
        // names instead of a reason.
        list_values = true;
        return false;
    // The text is kept even when it is empty or no number, because a bad layout is answered later
    // with a list of layouts rather than with a parse error.
    case Opt::audio_layout: c.audio_layout = value; return true;
    case Opt::sample_rate:
        // A rate of 0, below 0 or not a number would make the dummy backend's
        // period endless or empty; it is refused here like any unparsable value.
        if (!f32(c.sample_rate)) {
            return false;
        }
        // Written as a negated conjunction so that NaN is refused as well: the finite test fails
        // for it, and "0" and "-44100" fail the second test.
        if (!(std::isfinite(c.sample_rate) && c.sample_rate > 0.0f)) {
            why = "the sample rate must be a positive finite number";
            return false;
        }
        return true;
    case Opt::period_size:
        if (!u32(c.period_size)) {
            return false;
        }
        if (c.period_size == 0) {
            why = "the period size must be at least 1";
            return false;
        }
        return true;
    // The system backend turns both into frame counts; a value that is not a
    // number or infinite has no such count.
    case Opt::input_latency:
        if (!f32(c.input_latency)) {
            return false;
        }
        if (!std::isfinite(c.input_latency)) {
            why = "the input latency must be a finite number of seconds";
            return false;
        }
        return true;
    case Opt::input_capacity:
        if (!f32(c.input_capacity)) {
            return false;
        }
        if (!std::isfinite(c.input_capacity)) {
            why = "the input capacity must be a finite number of seconds";
            return false;
        }
        return true;
    case Opt::midi_capacity: return u32(c.midi_capacity);
    // The device and port options store their text as given. An empty argument gives an engaged
    // optional holding "", which stays distinct from nullopt, the state when the option is absent.
    case Opt::input_device: c.input_device = value; return true;
    case Opt::output_device: c.output_device = value; return true;
    case Opt::midi_input: c.midi_input = value; return true;
    case Opt::midi_output: c.midi_output = value; return true;
    case Opt::connect_jack_inputs: c.connect_jack_inputs = value; return true;
    case Opt::connect_jack_midi_input: c.connect_jack_midi_input = value; return true;
    case Opt::connect_jack_midi_output: c.connect_jack_midi_output = value; return true;
    // A scale past kMaxDpiScale asks for a window larger than the display
    // system can make (or than memory holds for its image); a typed
    // percentage such as 150 is the usual way to get there.
    case Opt::dpi_scale:
        if (!f32(c.dpi_scale)) {
            return false;
        }
        if (!std::isfinite(c.dpi_scale)) {
            why = "the DPI scale must be a finite number";
            return false;
        }
        if (c.dpi_scale > kMaxDpiScale) {
            why = fmt::format("the DPI scale must be at most {}", kMaxDpiScale);
            return false;
        }
        return true;
    case Opt::tempo:
        if (!f32(c.tempo)) {
            return false;
        }
        if (!std::isfinite(c.tempo)) {
            why = "the tempo must be a finite number";
            return false;
        }
        return true;
    case Opt::timesig_num: return u32(c.timesig_num);
    case Opt::timesig_denom: return u32(c.timesig_denom);
    }
    // Every enumerator returns inside the switch, so this is reached only by a value outside Opt.
    return false;
}

// Builds the outcome for a rejected command line: exit code 2, text for standard error, and no
// config, which tells the caller not to start.
ParseOutcome fail(std::string text) {
    ParseOutcome out;
    out.exit_code = 2;
    out.err_text = std::move(text);
    return out;
}

} // namespace

// Copies the settings a backend needs into its own struct. The chosen backend kind, the audio
// layout and the DPI scale are not part of it, so the caller has to read those from this config
// directly.
backends::BackendConfig StandaloneConfig::backend_config() const {
    backends::BackendConfig b;
    // The client name is the plugin's fixed name, not the command name, so renaming the executable
    // does not change it.
    b.client_name = std::string(kPluginName);
    b.sample_rate = sample_rate;
    b.period_size = period_size;
    b.input_latency_s = input_latency;
    b.input_capacity_s = input_capacity;
    b.midi_capacity = midi_capacity;
    b.input_device = input_device;
    b.output_device = output_device;
    b.midi_input = midi_input;
    b.midi_output = midi_output;
    b.connect_jack_inputs = connect_jack_inputs;
    b.connect_jack_midi_input = connect_jack_midi_input;
    b.connect_jack_midi_output = connect_jack_midi_output;
    b.tempo_bpm = tempo;
    b.timesig_num = timesig_num;
    b.timesig_denom = timesig_denom;
    return b;
}

// Both slash kinds count as separators on every platform. "C:\tools\synth.exe" gives "synth", and
// a path that is empty or ends in a slash has no file name and falls back to the plugin's name.
std::string command_name(std::string_view program_path) {
    std::size_t slash = program_path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
    // Requiring more than four characters keeps a file called just ".exe" from being cut down to
    // nothing.
    if (name.size() > 4) {
        std::string_view ext = name.substr(name.size() - 4);
        if (ext == ".exe" || ext == ".EXE") {
            name.remove_suffix(4);
        }
    }
    return name.empty() ? std::string(kPluginName) : std::string(name);
}

// Prints one line per option. The first pass finds the widest signature, so that the second can
// pad each of them and start all help texts in the same column.
std::string short_help(std::string_view command) {
    std::string text = help_head(command);
    std::size_t width = 0;
    for (const auto& o : kOptions) {
        width = std::max(width, option_signature(o).size());
    }
    // Help is not a row in kOptions, since the parser handles it before the table lookup, so its
    // line is added by hand here and in long_help.
    const std::string help_sig = "-h, --help";
    for (const auto& o : kOptions) {
        std::string line = fmt::format("  {:<{}}  {}", option_signature(o), width, o.help);
        if (o.id == Opt::backend) {
            line += fmt::format(" [possible values: {}]", possible_values_list());
        }
        text += line + "\n";
    }
    text += fmt::format("  {:<{}}  {}\n", help_sig, width, kHelpShort);
    return text;
}

// Prints each option as a block: signature, indented help sentence, then the non-empty paragraphs,
// with a blank line between blocks. The backend block also explains each value.
std::string long_help(std::string_view command) {
    std::string text = help_head(command);
    for (const auto& o : kOptions) {
        text += fmt::format("  {}\n{}{}.\n", option_signature(o), kIndent, o.help);
        for (std::string_view p : o.paragraphs) {
            if (!p.empty()) {
                text += fmt::format("\n{}{}\n", kIndent, p);
            }
        }
        if (o.id == Opt::backend) {
            text += fmt::format("\n{}Possible values:\n", kIndent);
            std::size_t width = 0;
            for (const auto& v : kBackendValues) {
                // The extra 1 is for the colon, which is joined to the name before padding:
                // "dummy:" takes 6 columns, so "jack:" is filled up to 6 as well, or to 7 where
                // "wasapi:" is listed.
                width = std::max(width, v.name.size() + 1);
            }
            for (const auto& v : kBackendValues) {
                text += fmt::format("{}- {:<{}} {}\n", kIndent, fmt::format("{}:", v.name), width, v.help);
            }
        }
        text += "\n";
    }
    text += fmt::format("  -h, --help\n{}{}\n", kIndent, kHelpLong);
    return text;
}

// Walks the arguments once, left to right. Each one must resolve to a table row, must not repeat,
// and must bring a value, which apply_value then stores. With no arguments beyond the program path
// the loop body never runs and the defaults are returned.
ParseOutcome parse_command_line(std::span<const std::string> args) {
    const std::string command = command_name(args.empty() ? std::string_view() : std::string_view(args[0]));
    StandaloneConfig config;
    std::array<bool, kOptions.size()> seen{};

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help ends parsing at once with exit code 0 and no config. Arguments after it are not
        // looked at, but an error in an earlier one has already been returned.
        if (arg == "-h" || arg == "--help") {
            ParseOutcome out;
            out.out_text = arg == "-h" ? short_help(command) : long_help(command);
            return out;
        }
        const OptionInfo* option_info = nullptr;
        // Engaged when the value is part of the same argument. It is an optional rather than a
        // plain string so that "--input-device=" passes on an empty value instead of taking the
        // next argument.
        std::optional<std::string> inline_value;
        if (arg.size() > 2 && arg.starts_with("--")) {
            std::string_view body = std::string_view(arg).substr(2);
            std::size_t eq = body.find('=');
            // Without an equals sign `eq` is npos and the name is the entire body. Only the first
            // sign splits, so "--midi-input=a=b" yields the value "a=b".
            std::string_view name = body.substr(0, eq);
            if (eq != std::string_view::npos) {
                inline_value = std::string(body.substr(eq + 1));
            }
            for (const auto& o : kOptions) {
                if (o.long_name == name) {
                    option_info = &o;
                }
            }
        } else if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
            for (const auto& o : kOptions) {
                if (o.short_name == arg[1]) {
                    option_info = &o;
                }
            }
            // A value may be attached to the short form directly or after an equals sign:
            // "-r44100" and "-r=44100" both give "44100". Only one equals sign is removed.
            if (arg.size() > 2) {
                std::string_view rest = std::string_view(arg).substr(2);
                if (rest.starts_with('=')) {
                    rest.remove_prefix(1);
                }
                inline_value = std::string(rest);
            }
        }
        // Also catches positional arguments, a lone "-" and a lone "--", since neither branch
        // above gives them a row.
        if (option_info == nullptr) {
            return fail(fmt::format("error: unexpected argument '{}' found\n{}", arg, usage_tail(command)));
        }
        // The distance from the start of the table is the row number, so the short and long forms
        // of an option share one slot: "-r 44100 --sample-rate 48000" is refused as a repeat.
        const std::size_t index = static_cast<std::size_t>(option_info - kOptions.data());
        if (seen[index]) {
            return fail(fmt::format("error: the argument '{}' cannot be used multiple times\n{}",
                                    option_title(*option_info), usage_tail(command)));
        }
        seen[index] = true;
        std::string value;
        if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--input-latency
            // -0.1" reads -0.1. The increment keeps the loop from treating that value as an option
            // afterwards.
            value = args[++i];
        } else {
            std::string text = fmt::format("error: a value is required for '{}' but none was supplied\n",
                                           option_title(*option_info));
            if (option_info->id == Opt::backend) {
                text += fmt::format("  [possible values: {}]\n", possible_values_list());
            }
            return fail(text + "\nFor more information, try '--help'.\n");
        }
        std::string why;
        bool list_values = false;
        if (!apply_value(config, *option_info, value, why, list_values)) {
            std::string text =
                fmt::format("error: invalid value '{}' for '{}'", value, option_title(*option_info));
            if (list_values) {
                text += fmt::format("\n  [possible values: {}]\n", possible_values_list());
            } else {
                text += fmt::format(": {}\n", why);
            }
            return fail(text + "\nFor more information, try '--help'.\n");
        }
    }
    ParseOutcome out;
    out.config = std::move(config);
    return out;
}

// Layouts are numbered from 1 for the user, so "0", a number past the last layout, an empty string
// and plain words all lead to the list. The reason from parse_u32 is dropped because the list is
// the whole answer.
std::optional<std::string> audio_layout_problem(const StandaloneConfig& config) {
    if (!config.audio_layout) {
        return std::nullopt;
    }
    std::string why;
    auto number = parse_u32(*config.audio_layout, why);
    if (number && *number >= 1 && *number <= kAudioLayouts.size()) {
        return std::nullopt;
    }
    std::string text = "The available audio layouts are:";
    for (std::size_t i = 0; i < kAudioLayouts.size(); ++i) {
        const AudioLayout& l = kAudioLayouts[i];
        // Prints i + 1 so that the number shown is the one the option accepts.
        text += fmt::format("\n  {}: {} ({}: {} channels, {}: {} channels, {}: {} channels)", i + 1, l.name,
                            l.main_input.name, l.main_input.channels, l.main_output.name,
                            l.main_output.channels, l.aux_input.name, l.aux_input.channels);
    }
    return text;
}

} // namespace larkspur::host
