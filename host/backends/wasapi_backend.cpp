// The system audio backend on Windows: WASAPI in shared mode.
//   [x] --output-device (by friendly name) or the default output device
//   [x] an input device only with --input-device, through a preallocated FIFO
//   [x] --sample-rate and --period-size; the engine converts our float stereo when it must
//   [x] the sidechain warning; the sidechain reaches the host as silence
//   [x] device lists for an empty or unknown name (endpoints; WinMM for MIDI)
//   [x] event-driven output on a "Pro Audio" thread; a lost device ends run() with a message
//   [ ] MIDI is not opened (the effect reads none); the names are only checked
#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <combaseapi.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>
#include <propidl.h>
#include <propsys.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/backends/audio_audit.h"
#include "host/backends/backend_support.h"
#include "host/backends/sample_format.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace larkspur::backends {
namespace {

using platform::narrow;

// {a45c254e-df1c-4efd-8020-67d146a850e0}, 14: the endpoint's friendly name.
const PROPERTYKEY friendly_name_key = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT and _PCM.
const GUID subtype_float = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID subtype_pcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Drops one COM reference and nulls the caller's pointer, so a second call on the same pointer
// does nothing. The cleanup code relies on this and never checks what was opened.
template <typename T> void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// HRESULT is a signed long, so it is cast to unsigned for the hex print. The text is ten
// characters, for example 0x80070005, and fits the buffer easily.
std::string hresult_text(HRESULT hr) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

// Holds one plain COM reference and has no destructor. Copying an Endpoint does not add a
// reference, so exactly one copy may release the device or hand it on.
struct Endpoint {
    std::string name;
    IMMDevice* device = nullptr;
};

// Active endpoints of one direction with their friendly names; the caller releases them.
std::vector<Endpoint> endpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
    // A failed enumeration returns this list still empty, which callers cannot tell from a machine
    // without active devices.
    std::vector<Endpoint> list;
    IMMDeviceCollection* collection = nullptr;
    if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection))) return list;
    UINT count = 0;
    collection->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        IMMDevice* device = nullptr;
        if (FAILED(collection->Item(i, &device))) continue;
        // The name starts empty and stays so when the property cannot be read. The device is still
        // listed, but no wanted name can match it, because pick() does not search for an empty
        // name.
        Endpoint e{"", device};
        IPropertyStore* props = nullptr;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &props))) {
            PROPVARIANT value;
            PropVariantInit(&value);
            // The variant's type is checked before its string member is read, since pwszVal is
            // only meaningful for VT_LPWSTR.
            if (SUCCEEDED(props->GetValue(friendly_name_key, &value)) && value.vt == VT_LPWSTR &&
                value.pwszVal) {
                e.name = narrow(value.pwszVal);
            }
            // Frees the string held by the variant, so it has to come after the name has been
            // converted into e.name.
            PropVariantClear(&value);
            props->Release();
        }
        list.push_back(e);
    }
    collection->Release();
    return list;
}

// WinMM numbers devices from 0 to count - 1, with separate calls and structures for each
// direction, hence the two similar loops. A device that does not report its capabilities is left
// out, so a position in the result need not equal the device id.
std::vector<std::string> midi_names(bool input) {
    std::vector<std::string> names;
    if (input) {
        UINT n = midiInGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIINCAPSW caps{};
            if (midiInGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
                names.push_back(narrow(caps.szPname));
        }
    } else {
        UINT n = midiOutGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIOUTCAPSW caps{};
            if (midiOutGetDevCapsW(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
                names.push_back(narrow(caps.szPname));
        }
    }
    return names;
}

// One opened direction. Of render and capture at most one is set, depending on how open_stream()
// was called. The pointers are owned references without a destructor, so close() must run, and a
// copied Stream would release the same references twice.
struct Stream {
    IMMDevice* device = nullptr;
    IAudioClient* client = nullptr;
    IAudioRenderClient* render = nullptr;
    IAudioCaptureClient* capture = nullptr;
    SampleFormat format = SampleFormat::f32;
    UINT32 channels = 2;
    UINT32 buffer_frames = 0;

    // Stops the client before anything is released, then lets go of the services, the client that
    // gave them and finally the device. Every step tolerates null, so this also cleans up a stream
    // that was only partly opened.
    void close() {
        if (client) client->Stop();
        release(render);
        release(capture);
        release(client);
        release(device);
    }
};

// Describes interleaved 32-bit float stereo. A frame is 2 channels of 4 bytes, so the block align
// is 8, and 48000 Hz gives 384000 bytes per second. These derived fields must agree with the
// channel count and sample width.
WAVEFORMATEXTENSIBLE float_stereo(unsigned rate) {
    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = 2;
    f.Format.nSamplesPerSec = rate;
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = 8;
    f.Format.nAvgBytesPerSec = rate * 8;
    // Counts only the bytes that follow the basic WAVEFORMATEX header, not the whole structure.
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = 32;
    f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    f.SubFormat = subtype_float;
    return f;
}

// Reads what a mix format holds, when it is one we can write.
bool describe(const WAVEFORMATEX* f, SampleFormat& format) {
    bool is_float = f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    bool is_pcm = f->wFormatTag == WAVE_FORMAT_PCM;
    // An extensible format keeps its real sample type in SubFormat. The tag matches neither test
    // above, so both flags are decided again here.
    if (f->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
        is_float = IsEqualGUID(x->SubFormat, subtype_float);
        is_pcm = IsEqualGUID(x->SubFormat, subtype_pcm);
    }
    // Type and width must both fit one of the SampleFormat values. A 24-bit PCM format, for
    // instance, falls through to false, and the caller's format is left unchanged.
    if (is_float && f->wBitsPerSample == 32)
        format = SampleFormat::f32;
    else if (is_pcm && f->wBitsPerSample == 16)
        format = SampleFormat::s16;
    else if (is_pcm && f->wBitsPerSample == 32)
        format = SampleFormat::s32;
    else
        return false;
    return f->nChannels >= 1;
}

// The expected order is start(), then run() on the thread that does the audio work, with stop()
// ending it from another thread. The buffers and FIFO counters have no locks, because once run()
// has begun only its thread touches them. What the two threads share is stop_ and the event.
class WasapiBackend final : public AudioBackend {
public:
    // Also cleans up after a start() that returned early, as the members begin null and each step
    // accepts that. The streams go before the event their client signals, and the MTA reference
    // goes last because the COM objects need the apartment until they are released.
    ~WasapiBackend() override {
        output_.close();
        input_.close();
        if (event_) CloseHandle(event_);
        release(enumerator_);
        if (mta_) CoDecrementMTAUsage(mta_);
    }

    const char* name() const override { return "WASAPI"; }

    Result<void> start(const BackendConfig& config, BackendLogger logger) override {
        logger_ = logger;
        tempo_ = config.tempo_bpm;
        // Checked before the rounding below, so that a rejected value never reaches lround or the
        // buffer sizes.
        if (!usable_sample_rate(config.sample_rate)) {
            return make_error("The sample rate " + rate_text(config.sample_rate) + " cannot be used");
        }
        if (!usable_period_size(config.period_size)) {
            return make_error("The period size " + std::to_string(config.period_size) + " cannot be used");
        }
        // WASAPI formats carry whole rates, so 44100.4 becomes 44100. sample_rate() reports this
        // rounded value, and all later frame arithmetic uses it.
        rate_ = static_cast<unsigned>(std::lround(config.sample_rate));
        period_ = config.period_size;

        // The multithreaded apartment is kept alive without joining the
        // calling thread to it: the host's main thread stays free to become a
        // single-threaded apartment later (OLE drag and drop needs one).
        HRESULT hr = CoIncrementMTAUsage(&mta_);
        if (FAILED(hr))
            return make_error("The Windows audio service is not available (" + hresult_text(hr) + ")");
        hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator_));
        if (FAILED(hr))
            return make_error("The Windows audio service is not available (" + hresult_text(hr) + ")");

        // An early return here or below leaves whatever was already acquired in the members, where
        // the destructor releases it.
        if (auto r = pick(output_, eRender, config.output_device, "output devices"); !r) return r;
        if (config.input_device) {
            if (auto r = pick(input_, eCapture, config.input_device, "input devices"); !r) return r;
        }
        for (auto [option, input, what] : {std::tuple{&config.midi_input, true, "MIDI inputs"},
                                           std::tuple{&config.midi_output, false, "MIDI outputs"}}) {
            // An absent option means that no MIDI device was asked for, which differs from an
            // empty name: that one lists the devices and fails.
            if (!option->has_value()) continue;
            std::vector<std::string> names = midi_names(input);
            if (!option->value().empty() &&
                std::find(names.begin(), names.end(), option->value()) != names.end()) {
                continue;
            }
            log(logger_, LogLevel::info, device_list_message(what, names));
            return make_error(option->value().empty()
                                  ? std::string("No MIDI device was named")
                                  : "There is no MIDI device named '" + option->value() + "'");
        }

        // An auto-reset event, initially unsignalled: each successful wait consumes the signal. It
        // has to exist before the output stream is opened, because open_stream() hands it to the
        // client.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_) return make_error("Could not create the audio event");
        if (auto r = open_stream(output_, true, config.input_latency_s); !r) return r;
        if (input_.device) {
            if (auto r = open_stream(input_, false, config.input_capacity_s); !r) return r;
        }

        // Each of these holds one period and is sized here, so that run() can use them without
        // allocating. silence_ is never written again and can stand in for several channels at
        // once.
        silence_.assign(period_, 0.0f);
        in_left_.assign(period_, 0.0f);
        in_right_.assign(period_, 0.0f);
        out_left_.assign(period_, 0.0f);
        out_right_.assign(period_, 0.0f);
        // The input FIFO holds --input-capacity seconds; output starts taking
        // from it once --input-latency seconds have gathered.
        std::size_t capacity = std::max<std::size_t>(2 * period_, seconds_to_frames(config.input_capacity_s));
        // Two floats per frame, allocated once. The capacity is at least two periods: with a
        // period of 512 at 48000 Hz, a requested 0.005 seconds is only 240 frames, so 1024 are
        // used. It is therefore never zero for a nonzero period, which the modulo arithmetic on
        // the FIFO needs.
        fifo_.assign(2 * capacity, 0.0f);
        fifo_frames_ = capacity;
        // Capped at the capacity, since a larger threshold could never be reached and the input
        // would stay silent for good.
        latency_frames_ = std::min(capacity, seconds_to_frames(config.input_latency_s));

        log_system_backend_notices(logger_, static_cast<bool>(input_.device));
        return {};
    }

    double sample_rate() const override { return rate_; }
    std::uint32_t max_block_size() const override { return period_; }

    RunEnd run(const BackendCallbacks& callbacks) override {
        if (!output_.client) return RunEnd::stopped;
        // Remembers whether this thread's COM initialization succeeded, because only a successful
        // call may be balanced by CoUninitialize below.
        bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        DWORD task_index = 0;
        // Null when the scheduling class is refused. Playback then goes on at the thread's
        // ordinary priority, and there is nothing to revert at the end.
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);

        HRESULT failure = S_OK;
        const char* failed = "";
        // Silence first, so the device does not start on an underrun.
        if (FAILED(failure = fill_silence())) failed = "output";
        // Each start is tried only if everything before it succeeded, so failure and failed keep
        // describing the first error. The input starts first, so capture is already running when
        // the output begins to ask for periods.
        if (SUCCEEDED(failure) && input_.client && FAILED(failure = input_.client->Start())) failed = "input";
        if (SUCCEEDED(failure) && FAILED(failure = output_.client->Start())) failed = "output";

        // stop_ is never cleared, so a stop() made before run() gets here also ends the loop,
        // before any block is processed.
        while (SUCCEEDED(failure) && !stop_.load(std::memory_order_acquire)) {
            // Woken by the device when it wants data or by stop(). The timeout keeps the loop
            // turning when no signal comes: a timed-out pass still drains the input and queries
            // the output, which is how an error from a silent device is noticed.
            DWORD woke = WaitForSingleObject(event_, 100);
            if (stop_.load(std::memory_order_acquire)) break;
            if (woke != WAIT_OBJECT_0 && woke != WAIT_TIMEOUT) break;
            audit::Scope audio;
            // The input has no event of its own, so it is emptied on each wake-up, before the
            // blocks that consume it are built.
            if (input_.client && FAILED(failure = drain_input())) {
                failed = "input";
                break;
            }
            UINT32 padding = 0;
            if (FAILED(failure = output_.client->GetCurrentPadding(&padding))) {
                failed = "output";
                break;
            }
            bool go_on = true;
            // Padding is what the device has yet to play, so the difference is the free room. With
            // a 1536-frame buffer and 600 frames queued, 936 are free: one 512-frame period fits,
            // and the remaining 424 wait for the next wake-up. Only whole periods are produced.
            // Padding grows only after this test, so the unsigned subtraction does not wrap.
            while (output_.buffer_frames - padding >= period_) {
                take_input();
                AudioBlock block{
                    {input_.client ? in_left_.data() : silence_.data(),
                     input_.client ? in_right_.data() : silence_.data()},
                    {silence_.data(), silence_.data()},
                    {out_left_.data(), out_right_.data()},
                    period_,
                    tempo_,
                };
                // The answer is stored and acted on only after write_output(), so the last period
                // is still queued when the host asks to end.
                go_on = process_period(callbacks, block, period_);
                if (FAILED(failure = write_output())) {
                    failed = "output";
                    break;
                }
                if (!go_on) break;
                // Accounts for the frames just queued, which avoids asking the device again for
                // each period.
                padding += period_;
            }
            if (!go_on) break;
        }

        output_.client->Stop();
        if (input_.client) input_.client->Stop();
        if (task) AvRevertMmThreadCharacteristics(task);
        if (com) CoUninitialize();
        // Separates a device error from a requested end: stop() and a callback that ends the run
        // leave failure at a success code.
        if (FAILED(failure)) {
            log(logger_, LogLevel::error,
                std::string("The WASAPI ") + failed + " device failed (" + hresult_text(failure) + ")");
            platform::request_interrupt(); // nothing will play any more
            return RunEnd::server_gone;
        }
        return RunEnd::stopped;
    }

    void stop() override {
        // The flag is set before the event is signalled, so a thread woken by it finds the flag
        // already true. The release store pairs with the acquire loads in run().
        stop_.store(true, std::memory_order_release);
        if (event_) SetEvent(event_);
    }

private:
    // Finds the named endpoint, or the default one when none is named; lists
    // the endpoints for an empty or unknown name.
    Result<void> pick(Stream& stream, EDataFlow flow, const std::optional<std::string>& wanted,
                      const char* what) {
        const char* direction = flow == eRender ? "output" : "input";
        // No option at all selects the default device, while an empty name goes on to the listing
        // and the error below.
        if (!wanted) {
            HRESULT hr = enumerator_->GetDefaultAudioEndpoint(flow, eConsole, &stream.device);
            if (FAILED(hr)) {
                return make_error(std::string("There is no default WASAPI ") + direction + " device (" +
                                  hresult_text(hr) + ")");
            }
            return {};
        }
        std::vector<Endpoint> list = endpoints(enumerator_, flow);
        std::vector<std::string> names;
        // Walks the whole list even after a match, both to collect the names for the message and
        // to release every device not kept. When two endpoints share a name, the first one wins.
        for (Endpoint& e : list) {
            names.push_back(e.name);
            if (!stream.device && !wanted->empty() && e.name == *wanted) {
                stream.device = e.device;
                // Ownership moves to the stream. Nulling the pointer makes the release below do
                // nothing for the chosen device.
                e.device = nullptr;
            }
            release(e.device);
        }
        if (stream.device) return {};
        log(logger_, LogLevel::info, device_list_message(what, names));
        return make_error(wanted->empty() ? std::string("No WASAPI ") + direction + " device was named"
                                          : std::string("There is no WASAPI ") + direction +
                                                " device named '" + *wanted + "'");
    }

    // The options are finite but unbounded: a minute is far beyond any useful
    // buffer and keeps the frame count (and the FIFO's memory) representable.
    static constexpr double max_buffer_seconds = 60.0;
    // Converts to whole frames, rounding down. At 48000 Hz, 0.25 seconds gives 12000 frames, a
    // negative value gives 0, and anything above a minute gives 2880000.
    std::size_t seconds_to_frames(double seconds) const {
        return static_cast<std::size_t>(std::clamp(seconds, 0.0, max_buffer_seconds) * rate_);
    }

    // Tries our own float stereo first and falls back to the device's mix format. On success the
    // client is initialized but not started, and format and channels describe what its buffers
    // really hold. The seconds argument is only used for input.
    Result<void> open_stream(Stream& stream, bool output, double seconds) {
        const char* direction = output ? "output" : "input";
        HRESULT hr = stream.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                             reinterpret_cast<void**>(&stream.client));
        if (FAILED(hr)) {
            return make_error(std::string("The WASAPI ") + direction + " device could not be opened (" +
                              hresult_text(hr) + ")");
        }
        // The output buffer holds three periods; the input one --input-capacity.
        double buffer_s = output ? 3.0 * period_ / rate_
                                 : std::max(std::min(seconds, max_buffer_seconds), 4.0 * period_ / rate_);
        // REFERENCE_TIME counts units of 100 ns. Three periods of 512 at 48000 Hz are 0.032
        // seconds, or about 320000 units. An input request of 0.01 seconds is raised to four
        // periods, about 0.043 seconds.
        auto duration = static_cast<REFERENCE_TIME>(buffer_s * 1.0e7);
        DWORD flags = output ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0;
        WAVEFORMATEXTENSIBLE wanted = float_stereo(rate_);
        hr = stream.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                       flags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                           AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                       duration, 0, &wanted.Format, nullptr);
        if (SUCCEEDED(hr)) {
            stream.format = SampleFormat::f32;
            stream.channels = 2;
        } else {
            // Older engines convert nothing: take the mix format when it runs at our rate.
            release(stream.client);
            // The fallback needs a newly activated client, as the one whose Initialize failed has
            // been released. The result is judged by the null check on the client below.
            stream.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                    reinterpret_cast<void**>(&stream.client));
            WAVEFORMATEX* mix = nullptr;
            if (!stream.client || FAILED(stream.client->GetMixFormat(&mix))) {
                return make_error(std::string("The WASAPI ") + direction + " device has no usable format");
            }
            // The rate is compared first because nothing is resampled on this path. Only then does
            // describe() set the stream's sample format.
            bool usable = mix->nSamplesPerSec == rate_ && describe(mix, stream.format);
            stream.channels = mix->nChannels;
            if (usable)
                hr = stream.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, mix, nullptr);
            // The format block belongs to us and is freed on both outcomes, but only after
            // Initialize has read it and the channel count has been copied.
            CoTaskMemFree(mix);
            if (!usable) {
                return make_error(std::string("The WASAPI ") + direction + " device does not run at " +
                                  std::to_string(rate_) + " Hz");
            }
            if (FAILED(hr)) {
                return make_error(std::string("The WASAPI ") + direction + " device refused its settings (" +
                                  hresult_text(hr) + ")");
            }
        }
        // An event-driven client must have its event between Initialize and Start. The input
        // stream was opened without the event flag, so it gets none.
        if (output && FAILED(hr = stream.client->SetEventHandle(event_))) {
            return make_error("The WASAPI output device refused its event (" + hresult_text(hr) + ")");
        }
        // The engine may grant a different size from the one requested, so the real one is read
        // back. run() uses it to compute the free room.
        stream.client->GetBufferSize(&stream.buffer_frames);
        // With a shorter buffer the free room could never reach one period, and run() would never
        // produce a block.
        if (output && stream.buffer_frames < period_) {
            return make_error("The WASAPI output buffer is shorter than one period");
        }
        hr = output ? stream.client->GetService(__uuidof(IAudioRenderClient),
                                                reinterpret_cast<void**>(&stream.render))
                    : stream.client->GetService(__uuidof(IAudioCaptureClient),
                                                reinterpret_cast<void**>(&stream.capture));
        if (FAILED(hr)) {
            return make_error(std::string("The WASAPI ") + direction + " device gave no stream (" +
                              hresult_text(hr) + ")");
        }
        return {};
    }

    // Claims the entire buffer, which is only possible while nothing is queued, so it runs before
    // the client starts. The silent flag tells the engine to ignore the contents, so no bytes are
    // written.
    HRESULT fill_silence() {
        BYTE* data = nullptr;
        UINT32 frames = output_.buffer_frames;
        HRESULT hr = output_.render->GetBuffer(frames, &data);
        if (FAILED(hr)) return hr;
        return output_.render->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT);
    }

    HRESULT write_output() {
        BYTE* data = nullptr;
        // run() has already made sure that a whole period fits. After a successful GetBuffer, the
        // matching ReleaseBuffer must follow before the next one.
        HRESULT hr = output_.render->GetBuffer(period_, &data);
        if (FAILED(hr)) return hr;
        const UINT32 ch = output_.channels;
        for (std::uint32_t i = 0; i < period_; ++i) {
            for (UINT32 c = 0; c < ch; ++c) {
                // Left and right go to the first two channels and any others get silence. A mono
                // device gets the average instead, so 0.5 and 0.25 become 0.375.
                float v = c == 0 ? out_left_[i] : c == 1 ? out_right_[i] : 0.0f;
                if (ch == 1) v = 0.5f * (out_left_[i] + out_right_[i]);
                // Samples are interleaved by frame: with 6 channels, frame 2, channel 1 lands at
                // index 13.
                store(data, i * ch + c, v);
            }
        }
        return output_.render->ReleaseBuffer(period_, 0);
    }

    // Uses the output's format while load() uses the input's. The two devices are opened
    // separately and may hold different sample types.
    void store(BYTE* data, std::size_t index, float v) { write_sample(output_.format, data, index, v); }

    float load(const BYTE* data, std::size_t index) const { return read_sample(input_.format, data, index); }

    // Moves every waiting capture packet into the FIFO; frames that find it
    // full are dropped (an overflow: --input-capacity is too small).
    HRESULT drain_input() {
        while (true) {
            UINT32 packet = 0;
            // Capture data comes in packets of the engine's choosing, so the loop runs until the
            // next packet size is zero.
            HRESULT hr = input_.capture->GetNextPacketSize(&packet);
            if (FAILED(hr)) return hr;
            if (packet == 0) return S_OK;
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            hr = input_.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
            if (FAILED(hr)) return hr;
            const UINT32 ch = input_.channels;
            for (UINT32 i = 0; i < frames && fifo_count_ < fifo_frames_; ++i) {
                float l = 0.0f, r = 0.0f;
                // With the silent flag set, the packet's data is not to be read, so zeros are
                // queued and the timing is kept.
                if (!(flags & AUDCLNT_BUFFERFLAGS_SILENT)) {
                    l = load(data, i * ch);
                    // A mono input is copied to both sides, and channels beyond the second are
                    // ignored.
                    r = ch > 1 ? load(data, i * ch + 1) : l;
                }
                // The write position is derived from the read position and the fill count, all in
                // frames. With 1024 frames, reading at 1000 with 100 queued, the next frame goes
                // to 1100 % 1024 = 76, that is floats 152 and 153.
                std::size_t at = (fifo_read_ + fifo_count_) % fifo_frames_;
                fifo_[2 * at] = l;
                fifo_[2 * at + 1] = r;
                ++fifo_count_;
            }
            // Returns the full packet even when the FIFO took only part of it, which is what
            // discards the excess.
            input_.capture->ReleaseBuffer(frames);
        }
    }

    // One period from the FIFO into the input pair; silence on an underflow.
    void take_input() {
        if (!input_.client) return;
        // A latch that is never reset: once the latency has gathered, a later underflow gives
        // silence only for the missing frames and does not wait for the threshold again.
        if (!input_started_ && fifo_count_ >= latency_frames_) input_started_ = true;
        for (std::uint32_t i = 0; i < period_; ++i) {
            // Decided per frame, so a period can begin with the last queued frames and end in
            // silence.
            if (input_started_ && fifo_count_ > 0) {
                in_left_[i] = fifo_[2 * fifo_read_];
                in_right_[i] = fifo_[2 * fifo_read_ + 1];
                fifo_read_ = (fifo_read_ + 1) % fifo_frames_;
                --fifo_count_;
            } else {
                in_left_[i] = 0.0f;
                in_right_[i] = 0.0f;
            }
        }
    }

    BackendLogger logger_;
    CO_MTA_USAGE_COOKIE mta_ = nullptr;
    IMMDeviceEnumerator* enumerator_ = nullptr;
    Stream output_, input_;
    HANDLE event_ = nullptr;
    double tempo_ = 120.0;
    unsigned rate_ = 48000;
    std::uint32_t period_ = 512;
    std::vector<float> silence_, in_left_, in_right_, out_left_, out_right_;
    // The input FIFO, interleaved stereo; the run() thread only.
    std::vector<float> fifo_;
    // All four count stereo frames, not floats, so indexes into fifo_ are doubled. The fill count
    // is kept separately from the read position, which lets a full FIFO be told from an empty one.
    std::size_t fifo_frames_ = 0, fifo_read_ = 0, fifo_count_ = 0, latency_frames_ = 0;
    bool input_started_ = false;
    std::atomic<bool> stop_{false};
};

} // namespace

std::unique_ptr<AudioBackend> make_system_backend() {
    return std::make_unique<WasapiBackend>();
}

} // namespace larkspur::backends
