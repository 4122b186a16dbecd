// The backend factory and the helpers every backend uses.
#include "host/backends/audio_backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <string>

#include "host/backends/backend_support.h"
#include "platform/platform.h"

namespace larkspur::backends {

// Turns a backend kind or name into a backend object and holds the stateless helpers the backends
// share for checking settings, wording messages and feeding the host. A backend typically
// validates or parses its configuration in start(), reporting through log(), and then hands each
// period to process_period from its audio callback or loop. That last helper cuts the period into
// blocks the plugin can take and passes the host's wish to stop back as false.
std::unique_ptr<AudioBackend> create_backend(BackendKind kind) {
    switch (kind) {
    case BackendKind::jack: return make_jack_backend();
    case BackendKind::system: return make_system_backend();
    case BackendKind::dummy: return make_dummy_backend();
    }
    // Reached only if kind holds a value outside the enumerators, as a cast can produce.
    return make_dummy_backend();
}

std::optional<BackendKind> backend_kind_from_name(std::string_view name) {
    if (name == "jack") return BackendKind::jack;
    if (name == "wasapi") return BackendKind::system;
#if !defined(_WIN32)
    if (name == "alsa") return BackendKind::system;
#endif
    if (name == "dummy") return BackendKind::dummy;
    return std::nullopt;
}

const char* system_backend_name() {
#if defined(_WIN32)
    return "WASAPI";
#else
    return "ALSA";
#endif
}

bool usable_sample_rate(float rate) {
    // NaN and infinity are refused; the lower bound also keeps the dummy backend's division of
    // period by rate away from zero.
    return std::isfinite(rate) && rate >= 1.0f && rate <= kMaxSampleRate;
}

bool usable_period_size(std::uint32_t frames) {
    return frames != 0 && frames <= kMaxPeriodSize;
}

std::string rate_text(float rate) {
    // The shortest text that reads back as the same float: what was typed,
    // in the usual cases ("44100", "1e-30"), never "0.000000".
    return fmt::format("{}", rate);
}

void log(const BackendLogger& logger, LogLevel level, std::string_view message) {
    if (logger.write) {
        logger.write(logger.user, level, message);
        return;
    }
    std::string line = "[LarkspurNeo] ";
    line += level == LogLevel::error ? "ERROR " : level == LogLevel::warning ? "WARN " : "INFO ";
    line += message;
    line += '\n';
    platform::write_stderr(line);
}

// The result is a view into the caller's text, so it must not outlive it; text of only spaces and
// tabs becomes empty.
static std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> jack_input_connections(std::string_view option, std::size_t input_count) {
    std::vector<std::string> names;
    if (option.find(',') == std::string_view::npos) {
        std::string_view one = trim(option);
        if (!one.empty()) names.assign(input_count, std::string(one));
        return names;
    }
    // Dropped blanks do not hold a place: "a,,b" gives a and b, so b goes to the second input.
    // Names beyond input_count are ignored.
    while (names.size() < input_count) {
        std::size_t comma = option.find(',');
        std::string_view item = trim(option.substr(0, comma));
        if (!item.empty()) names.emplace_back(item);
        if (comma == std::string_view::npos) break;
        option.remove_prefix(comma + 1);
    }
    return names;
}

std::string device_list_message(std::string_view what, const std::vector<std::string>& names) {
    std::string text = "The available ";
    text += what;
    text += " are:";
    for (const std::string& name : names) {
        text += "\n  ";
        text += name;
    }
    if (names.empty()) text += "\n  (none)";
    return text;
}

void log_system_backend_notices(const BackendLogger& logger, bool input_connected) {
    if (!input_connected) {
        log(logger, LogLevel::info,
            "Audio inputs are not connected automatically to prevent feedback. Use the '--input-device' "
            "option to choose an input device.");
    }
    log(logger, LogLevel::warning, "Sidechain inputs are not supported with this audio backend");
}

bool process_period(const BackendCallbacks& callbacks, const AudioBlock& period, std::uint32_t max_block) {
    // Zero means no limit; left at zero, n would stay 0 and the loop below would never end.
    if (max_block == 0) max_block = period.frames;
    if (!callbacks.process) {
        // Without a process function the period is silent but still counts as success, so the
        // backend keeps running.
        for (float* out : period.out) std::memset(out, 0, sizeof(float) * period.frames);
        return true;
    }
    std::uint32_t done = 0;
    while (done < period.frames) {
        // The last block may be shorter: 1000 frames with a maximum of 512 give 512, then 488.
        std::uint32_t n = std::min(max_block, period.frames - done);
        AudioBlock block{
            {period.in[0] + done, period.in[1] + done},
            {period.sidechain[0] + done, period.sidechain[1] + done},
            {period.out[0] + done, period.out[1] + done},
            n,
            period.tempo_bpm,
        };
        if (!callbacks.process(callbacks.user, block)) {
            // Silence starts at the refused block; blocks already processed keep their sound, and
            // after_block is not called for the refused one.
            for (float* out : period.out) {
                std::memset(out + done, 0, sizeof(float) * (period.frames - done));
            }
            return false;
        }
        if (callbacks.after_block) callbacks.after_block(callbacks.user);
        done += n;
    }
    return true;
}

} // namespace larkspur::backends
