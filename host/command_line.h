// The standalone host's command line: its options, their help texts, and the
// parser that turns the process arguments into a StandaloneConfig. The texts,
// value names and exit codes are part of the program's interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/backends/audio_backend.h"

namespace larkspur::host {

// The largest --dpi-scale: the editor at 8 times its size is already larger
// than any display, and its image still fits in memory.
inline constexpr float kMaxDpiScale = 8.0f;

struct StandaloneConfig {
    // nullopt is "auto": JACK, then the system backend, then the dummy.
    std::optional<backends::BackendKind> backend;
    // As given; checked against the layout list before the plugin is built.
    std::optional<std::string> audio_layout;
    float sample_rate = 48000.0f;    // Hz, positive and finite
    std::uint32_t period_size = 512; // frames, at least 1
    float input_latency = 0.15f;     // seconds
    float input_capacity = 0.4f;     // seconds
    std::uint32_t midi_capacity = 2048;
    std::optional<std::string> input_device;
    std::optional<std::string> output_device;
    std::optional<std::string> midi_input;
    std::optional<std::string> midi_output;
    std::optional<std::string> connect_jack_inputs;
    std::optional<std::string> connect_jack_midi_input;
    std::optional<std::string> connect_jack_midi_output;
    float dpi_scale = 1.0f; // finite, at most kMaxDpiScale
    float tempo = 120.0f;   // BPM, finite
    std::uint32_t timesig_num = 4;
    std::uint32_t timesig_denom = 4;

    backends::BackendConfig backend_config() const;
};

// What parsing decided: run with the config, or end with a code after
// printing the texts (help to standard output, errors to standard error).
struct ParseOutcome {
    std::optional<StandaloneConfig> config;
    int exit_code = 0;
    std::string out_text;
    std::string err_text;
};

// args[0] is the program path; its file name (without ".exe") is the command
// in the usage line.
ParseOutcome parse_command_line(std::span<const std::string> args);

std::string short_help(std::string_view command);
std::string long_help(std::string_view command);

// The usage-line command for a program path: its file name without ".exe".
std::string command_name(std::string_view program_path);

// The layout check: nullopt when --audio-layout is absent or names layout 1
// ("1" or "+1"); otherwise the text that lists every layout, which the caller
// logs before it ends the program with exit code 1.
std::optional<std::string> audio_layout_problem(const StandaloneConfig& config);

} // namespace larkspur::host
