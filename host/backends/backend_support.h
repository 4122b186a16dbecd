// Pieces the backends share: logging through the host's logger, the
// constructors behind create_backend, and small portable helpers that the
// tests reach directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/backends/audio_backend.h"

namespace larkspur::backends {

// What the backends that choose their own rate and period accept: above
// these no device runs, and the period buffers alone would not fit in memory.
inline constexpr float kMaxSampleRate = 1.0e6f;
inline constexpr std::uint32_t kMaxPeriodSize = 1u << 20;

bool usable_sample_rate(float rate);
bool usable_period_size(std::uint32_t frames);
// A rate as the user gave it ("1e-30", "44100"), for messages.
std::string rate_text(float rate);

// Writes through the logger, or to standard error with the program's prefix.
void log(const BackendLogger& logger, LogLevel level, std::string_view message);

std::unique_ptr<AudioBackend> make_dummy_backend();
std::unique_ptr<AudioBackend> make_jack_backend();
std::unique_ptr<AudioBackend> make_system_backend();

// The value of --connect-jack-inputs: one port for every input, or a
// comma-separated list connected in order. Blank entries are dropped; spaces
// around a name are trimmed. The result has one name per input to connect
// (inputs past the list stay unconnected).
std::vector<std::string> jack_input_connections(std::string_view option, std::size_t input_count);

// "The available ... are:" followed by one indented name a line.
std::string device_list_message(std::string_view what, const std::vector<std::string>& names);

// The notices of a backend without a sidechain input (the system backend):
// the hint when no input device was chosen, then the sidechain warning.
void log_system_backend_notices(const BackendLogger& logger, bool input_connected);

// Calls process (and after_block) for a period of any length in blocks of at
// most max_block frames; in and out advance together. Returns false when the
// host asked to stop (the rest of the period is then silenced). Real-time safe.
bool process_period(const BackendCallbacks& callbacks, const AudioBlock& period, std::uint32_t max_block);

} // namespace larkspur::backends
