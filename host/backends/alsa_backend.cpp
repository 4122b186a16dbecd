// The system audio backend on Linux: ALSA, in the role WASAPI has on Windows
// and with the same options and behaviours.
//   [x] --output-device (or "default"); an input device only with --input-device
//   [x] --sample-rate and --period-size; float, 32- or 16-bit integer samples, interleaved
//   [x] the sidechain warning; the sidechain reaches the host as silence
//   [x] device lists for an empty or unknown device name (PCMs; sequencer ports for MIDI)
//   [x] under- and overruns recovered; a failed device ends run() with a message
//   [x] devices that take samples faster than real time (the "null" PCM) are paced by the clock
//   [ ] MIDI is not opened (the effect reads none); the names are only checked
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/backends/audio_audit.h"
#include "host/backends/backend_support.h"
#include "host/backends/sample_format.h"
#include "platform/platform.h"

namespace larkspur::backends {
namespace {

// Takes the place of ALSA's default error handler, which prints to standard error. Failures reach
// the user through the returned errors and the logger instead.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// PCM names from the configuration's hints, for one direction ("Output" or "Input").
std::vector<std::string> pcm_names(const char* direction) {
    std::vector<std::string> names;
    void** hints = nullptr;
    // A failed query gives an empty list, the same as a system with no PCMs.
    if (snd_device_name_hint(-1, "pcm", &hints) != 0 || !hints) return names;
    for (void** h = hints; *h; ++h) {
        char* name = snd_device_name_get_hint(*h, "NAME");
        char* io = snd_device_name_get_hint(*h, "IOID");
        // A hint without an IOID stands for a PCM that works in both directions, so it is listed
        // for either one.
        if (name && (!io || std::strcmp(io, direction) == 0)) names.emplace_back(name);
        // The hint strings are allocated for the caller, who must free them; free() accepts the
        // null of an absent one.
        std::free(name);
        std::free(io);
    }
    snd_device_name_free_hint(hints);
    return names;
}

// Sequencer ports as "client:port" names, readable (MIDI inputs) or writable.
std::vector<std::string> sequencer_ports(bool readable) {
    std::vector<std::string> names;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) return names;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    // The alloca forms take stack memory that goes when the function returns, so neither structure
    // has a matching free call.
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    unsigned want = readable ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                             : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    // The query looks for the next client above the one set, so -1 makes it begin with client 0.
    // The port search below starts from -1 again for each client for the same reason.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        int id = snd_seq_client_info_get_client(client);
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            // Both bits must be present: a port that can be read or written but takes no
            // subscriptions is left out.
            if ((snd_seq_port_info_get_capability(port) & want) != want) continue;
            names.push_back(std::string(snd_seq_client_info_get_name(client)) + ":" +
                            snd_seq_port_info_get_name(port));
        }
    }
    snd_seq_close(seq);
    return names;
}

// One open device and its transfer buffer. A null handle means not open. period and buffer hold
// what the device granted, which may differ from the period the backend asked for and moves.
struct Pcm {
    snd_pcm_t* handle = nullptr;
    SampleFormat format = SampleFormat::f32;
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    std::vector<std::uint8_t> interleaved; // one period, in the device's format

    // Setting the handle to null makes a second close harmless, as when start() closes the device
    // after an error and the destructor closes it again.
    void close() {
        if (handle) snd_pcm_close(handle);
        handle = nullptr;
    }
};

std::string alsa_error(int err) {
    return snd_strerror(err);
}

// Opens and configures one PCM. The error text names the device and the reason.
Result<void> open_pcm(Pcm& pcm, const std::string& device, snd_pcm_stream_t stream, unsigned rate,
                      snd_pcm_uframes_t period) {
    const char* what = stream == SND_PCM_STREAM_PLAYBACK ? "output" : "input";
    // Mode 0 opens the device in blocking mode, so that reads and writes wait for it and set the
    // pace of run().
    int err = snd_pcm_open(&pcm.handle, device.c_str(), stream, 0);
    if (err < 0) {
        pcm.handle = nullptr;
        return make_error("The ALSA " + std::string(what) + " device '" + device +
                          "' could not be opened: " + alsa_error(err));
    }
    // From here on the handle is open, so every error goes through this helper, which closes it
    // first; the caller has nothing to undo for this device.
    auto fail = [&](const std::string& text) {
        pcm.close();
        return make_error("The ALSA " + std::string(what) + " device '" + device + "' " + text);
    };
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // Starts from everything the device can do; each call below narrows that set, and later calls
    // choose only from what is left.
    snd_pcm_hw_params_any(pcm.handle, hw);
    if (snd_pcm_hw_params_set_access(pcm.handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        return fail("does not take interleaved samples");
    }
    // Tried in order of preference: float, 32-bit, 16-bit. A refused format leaves the set as it
    // was, so the next one can still be tried.
    if (snd_pcm_hw_params_set_format(pcm.handle, hw, SND_PCM_FORMAT_FLOAT_LE) == 0) {
        pcm.format = SampleFormat::f32;
    } else if (snd_pcm_hw_params_set_format(pcm.handle, hw, SND_PCM_FORMAT_S32_LE) == 0) {
        pcm.format = SampleFormat::s32;
    } else if (snd_pcm_hw_params_set_format(pcm.handle, hw, SND_PCM_FORMAT_S16_LE) == 0) {
        pcm.format = SampleFormat::s16;
    } else {
        return fail("takes none of the sample formats this program writes");
    }
    if (snd_pcm_hw_params_set_channels(pcm.handle, hw, 2) < 0) return fail("has no stereo mode");
    // Lets ALSA's plugins convert the rate. The call after it asks for exactly this rate, not a
    // near one, because the host processes at that rate.
    snd_pcm_hw_params_set_rate_resample(pcm.handle, hw, 1);
    if (snd_pcm_hw_params_set_rate(pcm.handle, hw, rate, 0) < 0) {
        return fail("does not run at " + std::to_string(rate) + " Hz");
    }
    snd_pcm_uframes_t want_period = period;
    int dir = 0;
    // The nearest period is written back to want_period, and the buffer request builds on it: if
    // 512 is asked for and 480 granted, the buffer request is 1440 frames.
    snd_pcm_hw_params_set_period_size_near(pcm.handle, hw, &want_period, &dir);
    snd_pcm_uframes_t want_buffer = want_period * 3;
    snd_pcm_hw_params_set_buffer_size_near(pcm.handle, hw, &want_buffer);
    if ((err = snd_pcm_hw_params(pcm.handle, hw)) < 0)
        return fail("refused its settings: " + alsa_error(err));
    // Read back after the settings are installed, since both requests were only approximate; run()
    // derives its pacing from the real buffer size.
    snd_pcm_hw_params_get_period_size(hw, &pcm.period, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &pcm.buffer);
    // We always move whole periods of our own size; the device's period only
    // decides how often it wakes us.
    std::size_t bytes = pcm.format == SampleFormat::s16 ? 2 : 4;
    // Two channels per frame: a period of 512 takes 2048 bytes in 16-bit samples and 4096 in the
    // other formats.
    pcm.interleaved.assign(static_cast<std::size_t>(period) * 2 * bytes, 0);
    return {};
}

// start() opens the devices and sizes the buffers, then run() loops on the calling thread until
// stop(), a callback that ends it, or a device failure. Nothing sets stop_ back to false, so a
// stop() made before run() also keeps the loop from starting.
class AlsaBackend final : public AudioBackend {
public:
    ~AlsaBackend() override {
        playback_.close();
        capture_.close();
    }

    const char* name() const override { return "ALSA"; }

    Result<void> start(const BackendConfig& config, BackendLogger logger) override {
        logger_ = logger;
        tempo_ = config.tempo_bpm;
        snd_lib_error_set_handler(&quiet_alsa);
        if (!usable_sample_rate(config.sample_rate)) {
            return make_error("The sample rate " + rate_text(config.sample_rate) + " cannot be used");
        }
        if (!usable_period_size(config.period_size)) {
            return make_error("The period size " + std::to_string(config.period_size) + " cannot be used");
        }
        // Both must be set before open_device(), which reads them. The rate is rounded to whole
        // hertz, so 44100.4 becomes 44100, and sample_rate() reports the rounded value.
        rate_ = static_cast<unsigned>(std::lround(config.sample_rate));
        period_ = config.period_size;

        // Only an option that was not given becomes "default"; a given but empty name goes on to
        // open_device(), which refuses it and lists the devices.
        std::string output = config.output_device.value_or("default");
        if (auto r = open_device(playback_, output, SND_PCM_STREAM_PLAYBACK); !r) return r;
        if (config.input_device) {
            if (auto r = open_device(capture_, *config.input_device, SND_PCM_STREAM_CAPTURE); !r) {
                // open_pcm() leaves a device it failed on closed, but the output opened before it
                // must be closed here.
                playback_.close();
                return r;
            }
        }
        for (auto [option, readable, what] : {std::tuple{&config.midi_input, true, "MIDI inputs"},
                                              std::tuple{&config.midi_output, false, "MIDI outputs"}}) {
            if (!option->has_value()) continue;
            std::vector<std::string> ports = sequencer_ports(readable);
            // An empty name falls through to the list and the error even if it were to match a
            // port.
            if (!option->value().empty() &&
                std::find(ports.begin(), ports.end(), option->value()) != ports.end()) {
                continue;
            }
            log(logger_, LogLevel::info, device_list_message(what, ports));
            // The PCMs are already open when the MIDI names are checked, so a bad name has to
            // release them.
            playback_.close();
            capture_.close();
            return make_error(option->value().empty()
                                  ? std::string("No ALSA MIDI device was named")
                                  : "There is no ALSA MIDI device named '" + option->value() + "'");
        }

        // Sized once here, so that the loop in run() reuses the same memory. silence_ serves as
        // the sidechain, and as the input when no capture device is open.
        silence_.assign(period_, 0.0f);
        in_left_.assign(period_, 0.0f);
        in_right_.assign(period_, 0.0f);
        out_left_.assign(period_, 0.0f);
        out_right_.assign(period_, 0.0f);
        log_system_backend_notices(logger_, capture_.handle != nullptr);
        return {};
    }

    double sample_rate() const override { return rate_; }
    std::uint32_t max_block_size() const override { return period_; }

    RunEnd run(const BackendCallbacks& callbacks) override {
        if (!playback_.handle) return RunEnd::stopped;
        using clock = std::chrono::steady_clock;
        // For 512 frames at 48000 Hz this is about 10.7 ms; a granted buffer of 1536 frames gives
        // a buffer_time of 32 ms.
        const auto period_time = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(static_cast<double>(period_) / rate_));
        const auto buffer_time = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(static_cast<double>(playback_.buffer) / rate_));
        snd_pcm_prepare(playback_.handle);
        // Capture is started by hand so that samples gather before the first read; playback is
        // started by ALSA once samples are written.
        if (capture_.handle) {
            snd_pcm_prepare(capture_.handle);
            snd_pcm_start(capture_.handle);
        }
        RunEnd end = RunEnd::stopped;
        int failure = 0;
        const char* failed = "";
        auto deadline = clock::now();
        // The acquire load pairs with the release store in stop(), which may come from another
        // thread.
        while (!stop_.load(std::memory_order_acquire)) {
            bool go_on;
            int err = 0;
            {
                // The inner braces end this scope before the pacing below, so the sleep is not
                // part of the audited stretch.
                audit::Scope audio;
                if (capture_.handle && (err = read_period()) < 0) {
                    failure = err;
                    failed = "input";
                    break;
                }
                AudioBlock block{
                    {capture_.handle ? in_left_.data() : silence_.data(),
                     capture_.handle ? in_right_.data() : silence_.data()},
                    {silence_.data(), silence_.data()},
                    {out_left_.data(), out_right_.data()},
                    period_,
                    tempo_,
                };
                go_on = process_period(callbacks, block, period_);
                // The block is dropped unwritten, and failure is still 0, so the run ends as
                // stopped and not as a lost device.
                if (!go_on) break;
                if ((err = write_period()) < 0) {
                    failure = err;
                    failed = "output";
                    break;
                }
            }
            // A device that takes everything at once (the "null" PCM) would
            // otherwise run us flat out: keep at most a buffer ahead of the clock.
            deadline += period_time;
            auto now = clock::now();
            // After a stall longer than the buffer, the schedule restarts from now, so the lost
            // time is not made up by a burst of unpaced periods.
            if (now > deadline + buffer_time) {
                deadline = now;
            } else if (now + buffer_time < deadline) {
                // With 10.7 ms periods and a 32 ms buffer, a device that takes all at once gets
                // three periods immediately; after the fourth the deadline is 42.7 ms, so the loop
                // waits until about 10.7 ms.
                auto until = deadline - buffer_time;
                while (!stop_.load(std::memory_order_acquire) && clock::now() < until) {
                    // Slices of at most 10 ms let a stop() be noticed soon. If the time passes
                    // between the check and this subtraction, the negative duration returns at
                    // once.
                    std::this_thread::sleep_for(
                        std::min<clock::duration>(until - clock::now(), std::chrono::milliseconds(10)));
                }
            }
        }
        // Drop discards what is still queued instead of playing it out, so the end does not wait
        // for the buffer.
        snd_pcm_drop(playback_.handle);
        if (capture_.handle) snd_pcm_drop(capture_.handle);
        if (failure < 0) {
            log(logger_, LogLevel::error,
                std::string("The ALSA ") + failed + " device failed: " + alsa_error(failure));
            end = RunEnd::server_gone;
            platform::request_interrupt(); // nothing will play any more
        }
        return end;
    }

    // Only sets the flag: run() sees it once the read, callback or write in progress returns, or
    // at the next slice of the pacing wait.
    void stop() override { stop_.store(true, std::memory_order_release); }

private:
    // Adds the device list to open_pcm()'s errors. It is logged for every failure, also when the
    // device exists but refuses the rate or format.
    Result<void> open_device(Pcm& pcm, const std::string& device, snd_pcm_stream_t stream) {
        bool output = stream == SND_PCM_STREAM_PLAYBACK;
        auto list = [&] {
            log(logger_, LogLevel::info,
                device_list_message(output ? "output devices" : "input devices",
                                    pcm_names(output ? "Output" : "Input")));
        };
        if (device.empty()) {
            list();
            return make_error(std::string("No ALSA ") + (output ? "output" : "input") + " device was named");
        }
        auto opened = open_pcm(pcm, device, stream, rate_, period_);
        if (!opened) list();
        return opened;
    }

    // Both return 0 or a negative ALSA error that recovery could not mend.
    int read_period() {
        // A read may deliver fewer frames than asked, so the loop goes on until a whole period is
        // there.
        snd_pcm_uframes_t done = 0;
        while (done < period_) {
            // Bytes per stereo frame, not per sample: with 8, a read after 100 finished frames
            // continues at byte 800.
            std::size_t bytes = capture_.format == SampleFormat::s16 ? 4 : 8;
            snd_pcm_sframes_t n =
                snd_pcm_readi(capture_.handle, capture_.interleaved.data() + done * bytes, period_ - done);
            if (n < 0) {
                // A stop wins over a device error. The 0 keeps it from being reported as a
                // failure; in_left_ and in_right_ keep the previous period, and run() leaves at
                // its next check.
                if (stop_.load()) return 0;
                int err = snd_pcm_recover(capture_.handle, static_cast<int>(n), 1);
                if (err < 0) return err;
                // After an overrun, recovery only prepares the device, and a capture has to be
                // started again before it delivers samples. Frames already read stay, and the next
                // ones follow them.
                if (n == -EPIPE) snd_pcm_start(capture_.handle);
                continue;
            }
            done += static_cast<snd_pcm_uframes_t>(n);
        }
        // Left and right alternate: frame 3 has its samples at indices 6 and 7.
        for (std::uint32_t i = 0; i < period_; ++i) {
            in_left_[i] = sample_in(capture_, 2 * i);
            in_right_[i] = sample_in(capture_, 2 * i + 1);
        }
        return 0;
    }

    // Converts the whole period first, then writes it in as many parts as the device takes.
    int write_period() {
        for (std::uint32_t i = 0; i < period_; ++i) {
            sample_out(playback_, 2 * i, out_left_[i]);
            sample_out(playback_, 2 * i + 1, out_right_[i]);
        }
        std::size_t bytes = playback_.format == SampleFormat::s16 ? 4 : 8;
        snd_pcm_uframes_t done = 0;
        while (done < period_) {
            snd_pcm_sframes_t n =
                snd_pcm_writei(playback_.handle, playback_.interleaved.data() + done * bytes, period_ - done);
            if (n < 0) {
                if (stop_.load()) return 0;
                int err = snd_pcm_recover(playback_.handle, static_cast<int>(n), 1);
                if (err < 0) return err;
                // Tries the remaining frames again from done; after an underrun the device is
                // prepared, and this write sets it going.
                continue;
            }
            done += static_cast<snd_pcm_uframes_t>(n);
        }
        return 0;
    }

    // The index counts single samples across both channels, not frames or bytes.
    static float sample_in(const Pcm& pcm, std::size_t index) {
        return read_sample(pcm.format, pcm.interleaved.data(), index);
    }

    static void sample_out(Pcm& pcm, std::size_t index, float value) {
        write_sample(pcm.format, pcm.interleaved.data(), index, value);
    }

    BackendLogger logger_;
    double tempo_ = 120.0;
    unsigned rate_ = 48000;
    // The period processed per callback, as configured; the device's own is in Pcm::period.
    std::uint32_t period_ = 512;
    // A null capture_.handle means that no input device was asked for.
    Pcm playback_, capture_;
    std::vector<float> silence_, in_left_, in_right_, out_left_, out_right_;
    std::atomic<bool> stop_{false};
};

} // namespace

// Hands out a backend with no device open; until start() succeeds, run() returns at once as
// stopped.
std::unique_ptr<AudioBackend> make_system_backend() {
    return std::make_unique<AlsaBackend>();
}

} // namespace larkspur::backends
