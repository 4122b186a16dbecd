// The JACK backend. libjack is loaded at run time from the system's library
// folders, so the program starts where JACK is absent; JACK's headers give
// only the declarations, and every call goes through the table below.
//   [x] never starts a server (JackNoStartServer); the client named after the plugin
//   [x] ports "In_1/2", "Sidechain_1/2", "Out_1/2", "MIDI_In", "MIDI_Out"
//   [x] --connect-jack-inputs (one port for all, or a list in order), MIDI connections
//   [x] outputs connected to the physical playback ports when there are any
//   [x] the server's rate and buffer size; the transport tempo when BBT is valid
//   [x] server shutdown: logged, run() returns, the client is closed
//   [x] buffer size growth: periods cut to the old maximum until the host re-initialised
//   [ ] MIDI is not read (the effect takes none); MIDI_Out is cleared every period
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/backends/audio_audit.h"
#include "host/backends/backend_support.h"
#include "platform/platform.h"

namespace larkspur::backends {
namespace {

// The libjack calls we use, bound by name: X(field, libjack function).
#define LARKSPUR_JACK_FUNCTIONS(X)                                                                           \
    X(client_open, jack_client_open)                                                                         \
    X(client_close, jack_client_close)                                                                       \
    X(get_sample_rate, jack_get_sample_rate)                                                                 \
    X(get_buffer_size, jack_get_buffer_size)                                                                 \
    X(port_register, jack_port_register)                                                                     \
    X(port_get_buffer, jack_port_get_buffer)                                                                 \
    X(port_name, jack_port_name)                                                                             \
    X(set_process_callback, jack_set_process_callback)                                                       \
    X(set_buffer_size_callback, jack_set_buffer_size_callback)                                               \
    X(set_sample_rate_callback, jack_set_sample_rate_callback)                                               \
    X(on_info_shutdown, jack_on_info_shutdown)                                                               \
    X(activate, jack_activate)                                                                               \
    X(deactivate, jack_deactivate)                                                                           \
    X(connect, jack_connect)                                                                                 \
    X(get_ports, jack_get_ports)                                                                             \
    X(free, jack_free)                                                                                       \
    X(transport_query, jack_transport_query)                                                                 \
    X(midi_clear_buffer, jack_midi_clear_buffer)                                                             \
    X(set_error_function, jack_set_error_function)                                                           \
    X(set_info_function, jack_set_info_function)

struct JackApi {
#define LARKSPUR_X(field, function) decltype(&::function) field = nullptr;
    LARKSPUR_JACK_FUNCTIONS(LARKSPUR_X)
#undef LARKSPUR_X
};

#if defined(_WIN32)
constexpr const char* jack_library_name = "libjack64.dll";
#else
constexpr const char* jack_library_name = "libjack.so.0";
#endif

std::vector<std::filesystem::path> jack_library_candidates() {
    std::vector<std::filesystem::path> dirs;
#if defined(_WIN32)
    if (auto root = platform::get_env("SystemRoot"))
        dirs.push_back(std::filesystem::path(*root) / "System32");
    for (const char* var : {"ProgramFiles", "ProgramW6432"}) {
        if (auto programs = platform::get_env(var)) {
            dirs.push_back(std::filesystem::path(*programs) / "JACK2");
            dirs.push_back(std::filesystem::path(*programs) / "Jack");
        }
    }
#else
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib", "/usr/local/lib"})
        dirs.emplace_back(dir);
#endif
    std::vector<std::filesystem::path> paths;
    for (const auto& dir : dirs) paths.push_back(dir / jack_library_name);
    return paths;
}

void ignore_jack_message(const char*) {}

template <typename F> bool bind(platform::LibraryHandle lib, F& slot, const char* name) {
    slot = reinterpret_cast<F>(platform::find_symbol(lib, name));
    return slot != nullptr;
}

std::string status_text(jack_status_t status) {
    if (status & JackServerFailed) return "Unable to connect to the JACK server";
    if (status & JackVersionError) return "The JACK server's protocol version does not match the client's";
    if (status & JackShmFailure) return "Unable to access the JACK server's shared memory";
    if (status & JackInvalidOption) return "The JACK server refused an option of the client";
    if (status & JackNameNotUnique) return "The JACK client name is in use";
    if (status & JackInitFailure) return "Unable to initialize the JACK client";
    return "The JACK client could not be opened (status " + std::to_string(static_cast<int>(status)) + ")";
}

// libjack stays loaded once it has been: it keeps process-wide state and
// threads of its own, and a second backend in the process reuses it.
// Main thread only (backends are started there).
Result<const JackApi*> load_jack() {
    static JackApi table;
    static std::string failure;
    if (table.client_open) return &table;
    if (!failure.empty()) return make_error(failure);

    platform::LibraryHandle lib;
    std::string tried;
    for (const auto& path : jack_library_candidates()) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) continue;
        auto loaded = platform::load_library(path);
        if (!loaded) {
            tried = loaded.error();
            continue;
        }
        lib = loaded.value();
        break;
    }
    if (!lib) {
        failure = tried.empty() ? std::string("The JACK library (") + jack_library_name + ") was not found"
                                : "The JACK library could not be loaded: " + tried;
        return make_error(failure);
    }
    bool all = true;
#define LARKSPUR_X(field, function) all = all && bind(lib, table.field, #function);
    LARKSPUR_JACK_FUNCTIONS(LARKSPUR_X)
#undef LARKSPUR_X
    if (!all) {
        table = JackApi{};
        failure = "The JACK library lacks a function this program needs";
        return make_error(failure);
    }
    // libjack's own chatter ("Cannot connect to server socket ...") would
    // repeat what our messages say; the automatic order drops it anyway.
    table.set_error_function(&ignore_jack_message);
    table.set_info_function(&ignore_jack_message);
    return &table;
}

constexpr std::size_t audio_in_ports = 4; // In_1, In_2, Sidechain_1, Sidechain_2
constexpr const char* in_port_names[] = {"In_1", "In_2", "Sidechain_1", "Sidechain_2"};
constexpr const char* out_port_names[] = {"Out_1", "Out_2"};
constexpr std::size_t audio_out_ports = 2;
static_assert(std::size(in_port_names) == audio_in_ports);
static_assert(std::size(out_port_names) == audio_out_ports);

class JackBackend final : public AudioBackend {
public:
    ~JackBackend() override { close_client(); }

    const char* name() const override { return "JACK"; }

    Result<void> start(const BackendConfig& config, BackendLogger logger) override {
        logger_ = logger;
        config_tempo_ = config.tempo_bpm;
        auto loaded = load_jack();
        if (!loaded) return make_error(loaded.error());
        jack_ = *loaded.value();

        jack_status_t status{};
        client_ = jack_.client_open(config.client_name.c_str(), JackNoStartServer, &status);
        if (!client_) return make_error(status_text(status));

        rate_.store(jack_.get_sample_rate(client_));
        std::uint32_t frames = jack_.get_buffer_size(client_);
        max_block_.store(frames);
        known_block_.store(frames);

        for (std::size_t i = 0; i < audio_in_ports; ++i) {
            in_ports_[i] =
                jack_.port_register(client_, in_port_names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        for (std::size_t i = 0; i < out_ports_.size(); ++i) {
            out_ports_[i] =
                jack_.port_register(client_, out_port_names[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        }
        midi_in_ = jack_.port_register(client_, "MIDI_In", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        midi_out_ = jack_.port_register(client_, "MIDI_Out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        for (jack_port_t* port : in_ports_) {
            if (!port) return fail_start("The JACK server refused to register the client's input ports");
        }
        for (jack_port_t* port : out_ports_) {
            if (!port) return fail_start("The JACK server refused to register the client's output ports");
        }
        if (!midi_in_ || !midi_out_)
            return fail_start("The JACK server refused to register the client's MIDI ports");

        if (jack_.set_process_callback(client_, &JackBackend::on_process, this) != 0 ||
            jack_.set_buffer_size_callback(client_, &JackBackend::on_buffer_size, this) != 0 ||
            jack_.set_sample_rate_callback(client_, &JackBackend::on_sample_rate, this) != 0) {
            return fail_start("The JACK server refused the client's callbacks");
        }
        jack_.on_info_shutdown(client_, &JackBackend::on_shutdown, this);

        if (config.connect_jack_inputs) {
            input_connections_ = jack_input_connections(*config.connect_jack_inputs, audio_in_ports);
        } else {
            log(logger_, LogLevel::info,
                "Audio inputs are not connected automatically to prevent feedback. Use the "
                "'--connect-jack-inputs' option to connect the input ports.");
        }
        midi_input_connection_ = config.connect_jack_midi_input.value_or("");
        midi_output_connection_ = config.connect_jack_midi_output.value_or("");
        return {};
    }

    double sample_rate() const override { return rate_.load(); }
    std::uint32_t max_block_size() const override { return max_block_.load(); }

    RunEnd run(const BackendCallbacks& callbacks) override {
        if (!client_) return RunEnd::stopped;
        callbacks_ = callbacks;
        if (jack_.activate(client_) != 0) {
            log(logger_, LogLevel::error, "Could not activate the JACK client");
            close_client();
            platform::request_interrupt();
            return RunEnd::server_gone;
        }
        connect_ports();

        RunEnd end = RunEnd::stopped;
        while (true) {
            if (shutdown_.load(std::memory_order_acquire)) {
                std::string reason(shutdown_reason_.data());
                log(logger_, LogLevel::error,
                    reason.empty() ? std::string("The JACK server has shut down")
                                   : "The JACK server has shut down: " + reason);
                end = RunEnd::server_gone;
                // Nothing will play any more: the program ends as on Ctrl-C.
                platform::request_interrupt();
                break;
            }
            if (stop_.load(std::memory_order_acquire) || host_stopped_.load(std::memory_order_acquire)) break;
            apply_server_changes();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close_client();
        return end;
    }

    void stop() override { stop_.store(true, std::memory_order_release); }

private:
    Result<void> fail_start(const char* text) {
        close_client();
        return make_error(text);
    }

    void close_client() {
        if (!client_) return;
        jack_client_t* client = std::exchange(client_, nullptr);
        if (!shutdown_.load()) {
            if (jack_.deactivate) jack_.deactivate(client);
            jack_.client_close(client);
            return;
        }
        // After a shutdown the server is gone and the client is only freed, but
        // libjack can block in that for good (its threads wait for a server that
        // will never answer). It is freed beside, waited for a little, and
        // otherwise left to it: the program is ending. libjack stays loaded.
        auto freed = std::make_shared<std::promise<void>>();
        std::future<void> done = freed->get_future();
        std::thread([close = jack_.client_close, client, freed] {
            close(client);
            freed->set_value();
        }).detach();
        (void)done.wait_for(std::chrono::seconds(2));
    }

    void connect_one(const char* from, const char* to) {
        if (jack_.connect(client_, from, to) != 0) {
            log(logger_, LogLevel::error,
                std::string("Could not connect the JACK port '") + from + "' to '" + to + "'");
        }
    }

    void connect_ports() {
        for (std::size_t i = 0; i < input_connections_.size() && i < audio_in_ports; ++i) {
            connect_one(input_connections_[i].c_str(), jack_.port_name(in_ports_[i]));
        }
        if (!midi_input_connection_.empty())
            connect_one(midi_input_connection_.c_str(), jack_.port_name(midi_in_));
        if (!midi_output_connection_.empty())
            connect_one(jack_.port_name(midi_out_), midi_output_connection_.c_str());
        if (const char** playback = jack_.get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                                    JackPortIsPhysical | JackPortIsInput)) {
            for (std::size_t i = 0; i < out_ports_.size() && playback[i]; ++i) {
                connect_one(jack_.port_name(out_ports_[i]), playback[i]);
            }
            jack_.free(playback);
        }
    }

    // On the run() thread: a larger buffer or a new rate reaches the plugin
    // here, and only afterwards do process calls use it.
    void apply_server_changes() {
        std::uint32_t frames = known_block_.load(std::memory_order_acquire);
        double rate = known_rate_.load(std::memory_order_acquire);
        bool grow = frames > max_block_.load();
        bool new_rate = rate > 0.0 && rate != rate_.load();
        if (!grow && !new_rate) return;
        std::uint32_t target = grow ? frames : max_block_.load();
        double target_rate = new_rate ? rate : rate_.load();
        if (callbacks_.reconfigure) {
            callbacks_.reconfigure(callbacks_.user, target_rate, target);
            rate_.store(target_rate);
            max_block_.store(target, std::memory_order_release);
        } else {
            rate_.store(target_rate);
        }
    }

    // ---- JACK's threads --------------------------------------------------

    static int on_process(jack_nframes_t frames, void* arg) {
        audit::Scope audio;
        auto* self = static_cast<JackBackend*>(arg);
        const JackApi& jack = self->jack_;
        std::array<float*, 2> out{};
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<float*>(jack.port_get_buffer(self->out_ports_[i], frames));
        }
        jack.midi_clear_buffer(jack.port_get_buffer(self->midi_out_, frames));
        if (self->host_stopped_.load(std::memory_order_relaxed) ||
            self->stop_.load(std::memory_order_relaxed)) {
            for (float* o : out) std::memset(o, 0, sizeof(float) * frames);
            return 0;
        }
        std::array<const float*, audio_in_ports> in{};
        for (std::size_t i = 0; i < audio_in_ports; ++i) {
            in[i] = static_cast<const float*>(jack.port_get_buffer(self->in_ports_[i], frames));
        }
        jack_position_t pos;
        jack.transport_query(self->client_, &pos);
        double tempo = self->config_tempo_;
        if ((pos.valid & JackPositionBBT) && std::isfinite(pos.beats_per_minute) &&
            pos.beats_per_minute > 0.0) {
            tempo = pos.beats_per_minute;
        }
        AudioBlock period{{in[0], in[1]}, {in[2], in[3]}, {out[0], out[1]}, frames, tempo};
        if (!process_period(self->callbacks_, period, self->max_block_.load(std::memory_order_acquire))) {
            self->host_stopped_.store(true, std::memory_order_release);
        }
        return 0;
    }

    static int on_buffer_size(jack_nframes_t frames, void* arg) {
        static_cast<JackBackend*>(arg)->known_block_.store(frames, std::memory_order_release);
        return 0;
    }

    static int on_sample_rate(jack_nframes_t rate, void* arg) {
        static_cast<JackBackend*>(arg)->known_rate_.store(rate, std::memory_order_release);
        return 0;
    }

    static void on_shutdown(jack_status_t, const char* reason, void* arg) {
        auto* self = static_cast<JackBackend*>(arg);
        auto& text = self->shutdown_reason_;
        std::size_t n = reason ? std::strlen(reason) : 0;
        if (n >= text.size()) n = text.size() - 1;
        if (n) std::memcpy(text.data(), reason, n);
        text[n] = '\0';
        self->shutdown_.store(true, std::memory_order_release);
    }

    JackApi jack_;
    jack_client_t* client_ = nullptr;
    std::array<jack_port_t*, audio_in_ports> in_ports_{};
    std::array<jack_port_t*, audio_out_ports> out_ports_{};
    jack_port_t* midi_in_ = nullptr;
    jack_port_t* midi_out_ = nullptr;
    BackendLogger logger_;
    BackendCallbacks callbacks_; // set before activation, read by the process thread
    double config_tempo_ = 120.0;
    std::vector<std::string> input_connections_;
    std::string midi_input_connection_, midi_output_connection_;

    std::atomic<double> rate_{0.0};
    std::atomic<std::uint32_t> max_block_{0};   // what the plugin was initialised with
    std::atomic<std::uint32_t> known_block_{0}; // the server's latest buffer size
    std::atomic<double> known_rate_{0.0};       // the server's latest rate; 0 until it changes
    std::atomic<bool> stop_{false};
    std::atomic<bool> host_stopped_{false};
    std::atomic<bool> shutdown_{false};
    std::array<char, 256> shutdown_reason_{};
};

} // namespace

std::unique_ptr<AudioBackend> make_jack_backend() {
    return std::make_unique<JackBackend>();
}

} // namespace larkspur::backends

#if defined(__SANITIZE_ADDRESS__)
// libjack leaks two small objects of its own when no server answers
// jack_client_open; the automatic backend order meets that on every machine
// without JACK, so the leak checker is told to look past libjack.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjack.so";
}
#endif
