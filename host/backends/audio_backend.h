// The audio and MIDI backends of the standalone host: one small interface,
// one source per backend (jack, alsa, wasapi, dummy). The host fills a
// BackendConfig from the command line, creates a backend by kind, starts it
// (which connects to the server or opens the devices and fixes the sample rate
// and block size), constructs and initialises the plugin with those, and then
// calls run() on its audio thread until the editor closes.
//
// Thread rules:
//   - create_backend, start, sample_rate, max_block_size: the host's main thread.
//   - run: one thread of the host (its audio thread); returns after stop() or
//     when the server or device goes away.
//   - stop: any thread, any time, also before run or after it returned.
//   - BackendCallbacks::process and ::after_block: the backend's audio thread
//     (which, for the dummy, ALSA and WASAPI backends, is the thread in run()).
//     They must not allocate, lock (other than the plugin lock), or log.
//   - BackendCallbacks::reconfigure: the run() thread, never the audio thread;
//     blocks may go on being processed meanwhile (at the old maximum), so the
//     host takes the plugin lock for the re-initialisation.
//   - BackendLogger: start() and run() only, never from an audio callback.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace larkspur::backends {

// "wasapi" names the system audio backend: WASAPI on Windows, ALSA on Linux.
enum class BackendKind : std::uint8_t { jack, system, dummy };

// The configuration from the command line. An optional text that is set but
// empty (or names no device) makes the backend list the available devices.
struct BackendConfig {
    std::string client_name = "Kelvar Larkspur Neo"; // JACK client name
    float sample_rate = 48000.0f;                    // Hz; not used by JACK
    std::uint32_t period_size = 512;                 // frames; not used by JACK
    double input_latency_s = 0.15;                   // not used by JACK
    double input_capacity_s = 0.4;                   // not used by JACK
    std::uint32_t midi_capacity = 2048;
    std::optional<std::string> input_device;  // none: no input is connected
    std::optional<std::string> output_device; // none: the default output
    std::optional<std::string> midi_input;
    std::optional<std::string> midi_output;
    // One port for every input, or a comma-separated list connected in order
    // (In L, In R, Sidechain L, Sidechain R).
    std::optional<std::string> connect_jack_inputs;
    std::optional<std::string> connect_jack_midi_input;
    std::optional<std::string> connect_jack_midi_output;
    double tempo_bpm = 120.0; // used whenever the backend has no valid transport tempo
    std::uint32_t timesig_num = 4;
    std::uint32_t timesig_denom = 4;
};

enum class LogLevel : std::uint8_t { info, warning, error };

// Where the backend's own messages go (the host's logging facade). With no
// write function they go to standard error with the program's prefix.
struct BackendLogger {
    void (*write)(void* user, LogLevel level, std::string_view message) = nullptr;
    void* user = nullptr;
};

// One audio block. Channel pointers are valid for the call only; the output
// buffers never alias the inputs. The sidechain pointers are never null: the
// JACK backend passes its "Sidechain" ports, the dummy and system backends a
// silent pair.
struct AudioBlock {
    const float* in[2];
    const float* sidechain[2];
    float* out[2];
    std::uint32_t frames; // never more than the max_block_size last reported
    double tempo_bpm;     // the transport's tempo when valid, else the configured one
};

struct BackendCallbacks {
    void* user = nullptr;
    // Processes one block (the host copies in to out and runs the plugin in
    // place). Returns false when the host's stop flag is set: the backend then
    // writes silence, stops delivering blocks and run() returns.
    bool (*process)(void* user, const AudioBlock& block) = nullptr;
    // The host's work after each processed block (queued editor changes,
    // a pending state load). May be null.
    void (*after_block)(void* user) = nullptr;
    // The server's buffer size grew (or its rate changed) while running: the
    // host re-initialises the plugin under its lock with these. Until it
    // returns the backend cuts longer periods into blocks of the old maximum,
    // so no frame is lost. May be null (then the old maximum stays).
    void (*reconfigure)(void* user, double sample_rate, std::uint32_t max_block_size) = nullptr;
};

enum class RunEnd : std::uint8_t {
    stopped,     // stop() was called or process returned false
    server_gone, // the JACK server shut down or the device failed; already logged.
                 // The backend has also called platform::request_interrupt(), so
                 // the host ends the program as after Ctrl-C (exit code 0).
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // "JACK", "ALSA", "WASAPI" or "dummy".
    virtual const char* name() const = 0;

    // Connects to the server or opens the devices. The error text is what the
    // host prints after "Could not initialize the JACK backend: " and the like.
    // The backend's own notices (inputs not connected, sidechain unsupported,
    // device lists) are logged here.
    virtual Result<void> start(const BackendConfig& config, BackendLogger logger) = 0;

    // Valid after a successful start; may change while running, in which case
    // reconfigure is called first.
    virtual double sample_rate() const = 0;
    virtual std::uint32_t max_block_size() const = 0;

    // Delivers blocks until stop() or the server goes away; requires a
    // successful start. Called at most once.
    virtual RunEnd run(const BackendCallbacks& callbacks) = 0;

    // Makes run() return soon; safe from any thread, also from a signal-free
    // context such as the Ctrl-C poll.
    virtual void stop() = 0;
};

std::unique_ptr<AudioBackend> create_backend(BackendKind kind);

// Parses "auto"-free backend names: "jack", "wasapi" (and on Linux "alsa"),
// "dummy". nullopt for anything else, "auto" included (the host's choice).
std::optional<BackendKind> backend_kind_from_name(std::string_view name);

// The user-facing name of the system backend on this platform: "WASAPI" on
// Windows, "ALSA" on Linux; for the host's messages in the automatic order.
const char* system_backend_name();

} // namespace larkspur::backends
